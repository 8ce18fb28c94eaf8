#!/bin/sh
# The library's, the framework's and the tools' own sources hold to the
# committed .clang-tidy: clang-tidy 14 over each of them, with the build's
# compile commands, any finding (in a source or in one of the tree's
# headers) an error. Another clang-tidy version finds other things, so the
# check is skipped there (exit 77), and fails where there is none at all.
#   tidy-test.sh SOURCE_DIR BUILD_DIR JOBS
set -eu
source_dir=$1
build_dir=$2
jobs=$3
. "$(dirname "$0")/tool-14.sh"
tool_14 clang-tidy
commands=$build_dir/compile_commands.json
if [ ! -f "$commands" ]; then
  echo "FAIL: no $commands (CMAKE_EXPORT_COMPILE_COMMANDS is off)"
  exit 1
fi
# The tests, benchmarks, fuzz targets and example are left out.
sources=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$commands" | while read -r file; do
  case $file in
    "$source_dir"/platform/* | "$source_dir"/model/* | "$source_dir"/derivation/* | "$source_dir"/codef/* | \
      "$source_dir"/replication/* | "$source_dir"/introspection/* | "$source_dir"/tools/*)
      echo "$file"
      ;;
  esac
done)
if [ -z "$sources" ]; then
  echo "FAIL: $commands lists none of the library's sources"
  exit 1
fi
# The tools, which take the longest (their command-line and JSON headers),
# start first so that the others fill the processes around them.
sources=$(printf '%s\n' "$sources" | grep -F "$source_dir/tools/" || true; printf '%s\n' "$sources" | grep -v -F "$source_dir/tools/" || true)
# Headers are reached through the build's include roots too (links into the
# source tree). The g++ builds' commands carry warning options clang lacks.
if ! printf '%s\n' "$sources" | xargs -P "$jobs" -n 1 "$tool" -p "$build_dir" --quiet --warnings-as-errors='*' \
  --header-filter="^($source_dir|$build_dir)/" --extra-arg=-Wno-unknown-warning-option; then
  echo "FAIL: clang-tidy findings above (.clang-tidy says what is checked)"
  exit 1
fi
echo "clang-tidy: $(printf '%s\n' "$sources" | wc -l) sources clean"
