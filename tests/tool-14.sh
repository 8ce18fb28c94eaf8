# Sourced by the source checks: `tool_14 NAME` sets $tool to NAME-14, or to
# NAME when that is version 14. Another version finds or lays out other
# things, so the check is skipped there (exit 77); it fails where there is
# none at all.
tool_14() {
  tool=
  for candidate in "$1-14" "$1"; do
    if command -v "$candidate" >/dev/null 2>&1; then
      tool=$candidate
      break
    fi
  done
  if [ -z "$tool" ]; then
    echo "FAIL: $1 is not installed (scripts/dev test installs it)"
    exit 1
  fi
  if ! "$tool" --version | grep -q 'version 14\.'; then
    echo "SKIP: $("$tool" --version | grep version) is not $1 14"
    exit 77
  fi
}
