#!/bin/sh
# The tree keeps the layout of its .clang-format: every tracked C++ source
# and header, as clang-format 14 would write it. Another clang-format
# version lays some lines out otherwise, so the check is skipped there
# (exit 77), and fails where there is none at all.
#   format-test.sh SOURCE_DIR
set -eu
cd "$1"
tool=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  echo "FAIL: clang-format is not installed (scripts/dev test installs it)"
  exit 1
fi
if ! "$tool" --version | grep -q 'version 14\.'; then
  echo "SKIP: $("$tool" --version) is not clang-format 14"
  exit 77
fi
if ! command -v git >/dev/null 2>&1 || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: not a git checkout, so the tracked sources are unknown"
  exit 77
fi
git ls-files -z '*.h' '*.cpp' | xargs -0 "$tool" --dry-run --Werror
