# Shared by the tool tests (sourced): a scratch directory that goes at exit
# with every background process registered in $pids, and the checks.
dir=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { grep -qxF -- "$2" "$1" || fail "$(basename "$1") lacks: $2"; }
lacks() { ! grep -qxF -- "$2" "$1" || fail "$(basename "$1") has: $2"; }
# Waits (a hang guard, not a timing check) until FILE has a line matching RE.
wait_for() {
  i=0
  while [ $i -lt 600 ] && ! grep -q -- "$2" "$1" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
  grep -q -- "$2" "$1" 2>/dev/null || fail "no line matching '$2' in $(basename "$1")"
}
# expect NAME RC STDERR-LINE PROGRAM ARGS...: that exit code, that one line
# on standard error, nothing on standard output.
expect() {
  name=$1 rc=$2 line=$3
  shift 3
  "$@" >"$dir/out" 2>"$dir/err" </dev/null
  got=$?
  [ $got -eq "$rc" ] || fail "$name: exit code $got, wanted $rc"
  [ "$(cat "$dir/err")" = "$line" ] || fail "$name: stderr '$(cat "$dir/err")', wanted '$line'"
  [ ! -s "$dir/out" ] || fail "$name: printed on stdout: $(head -3 "$dir/out")"
}
# start_server OUT ARGS...: the agent (serving) in the background, $server
# its pid, both output streams in OUT; standard input is the caller's.
start_server() {
  out=$1
  shift
  "$agent" "$@" >"$out" 2>&1 &
  server=$!
  pids="$pids $server"
}
# start_mirror OUT ERR ARGS...: the agent mirroring in the background with a
# 60 s wait for its server, $mirror its pid; ERR may be OUT.
start_mirror() {
  out=$1 err=$2
  shift 2
  if [ "$err" = "$out" ]; then
    "$agent" --wait 60 "$@" >"$out" 2>&1 &
  else
    "$agent" --wait 60 "$@" >"$out" 2>"$err" &
  fi
  mirror=$!
  pids="$pids $mirror"
}
# server_gone [WHAT]: the server interrupted; its mirror, told so, exits 3.
server_gone() {
  kill -INT $server
  wait $server || fail "${1:+$1: }server: exit code $?"
  wait $mirror
  rc=$?
  [ $rc -eq 3 ] || fail "${1:+$1: }mirror: exit code $rc"
}
