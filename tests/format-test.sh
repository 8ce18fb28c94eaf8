#!/bin/sh
# The tree keeps the layout of its .clang-format: every tracked C++ source
# and header, as clang-format 14 would write it. Another clang-format
# version lays some lines out otherwise, so the check is skipped there
# (exit 77), and fails where there is none at all.
#   format-test.sh SOURCE_DIR
set -eu
. "$(dirname "$0")/tool-14.sh"
cd "$1"
tool_14 clang-format
if ! command -v git >/dev/null 2>&1 || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: not a git checkout, so the tracked sources are unknown"
  exit 77
fi
git ls-files -z '*.h' '*.cpp' | xargs -0 "$tool" --dry-run --Werror
