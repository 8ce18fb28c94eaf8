#!/bin/sh
# Compiles a source of one line, #include "HEADER", with the include
# directories of one of the library's layers (those its sources compile
# with):
#   layer-test.sh reaches HEADER CXX -I...   the header compiles by itself
#   layer-test.sh refuses HEADER CXX -I...   the header is not found, and
#                                            that is the only error
set -eu
mode=$1 header=$2 cxx=$3
shift 3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Alone in its directory: a quoted include finds nothing next to it.
printf '#include "%s"\n' "$header" >"$tmp/probe.cpp"
status=0
"$cxx" -std=c++20 -fsyntax-only "$@" "$tmp/probe.cpp" >"$tmp/out" 2>&1 || status=$?

case $mode in
  reaches)
    if [ $status -ne 0 ]; then
      cat "$tmp/out"
      echo "FAIL: $header does not compile by itself in this layer"
      exit 1
    fi
    ;;
  refuses)
    if [ $status -eq 0 ]; then
      echo "FAIL: $header is reachable from this layer"
      exit 1
    fi
    # g++: "HEADER: No such file or directory"; clang: "'HEADER' file not found".
    errors=$(grep -c 'error:' "$tmp/out" || true)
    if [ "$errors" -ne 1 ] ||
      ! { grep -Fq "$header: No such file or directory" "$tmp/out" || grep -Fq "'$header' file not found" "$tmp/out"; }; then
      cat "$tmp/out"
      echo "FAIL: $header failed otherwise than by not being found"
      exit 1
    fi
    ;;
  *)
    echo "FAIL: unknown mode $mode"
    exit 1
    ;;
esac
echo "$header: $mode"
