#!/bin/sh
# The shells from the command line: keys in natural order and keys given
# without their quotes (a script piped in), and line editing on a terminal
# (a pty from script(1)): completion, history, and a serving agent that
# goes on serving while a line is edited.
# usage: shell-test.sh SHELL AGENT keys|unquoted|editing|editing-serve
shell=$1
agent=$2
. "$(dirname "$0")/tool-test-lib.sh"

# On a pty: the program's output (carriage returns dropped) is in
# $dir/tty; `press TEXT` sends keys, `prompts N` waits until N prompts have
# been shown, so each line is typed when the editor waits for it.
start_tty() {
  mkfifo "$dir/keys"
  : >"$dir/raw"
  TERM=xterm COLUMNS=200 script -qfec "echo \$\$ >'$dir/pid'; exec $*" /dev/null <"$dir/keys" >"$dir/raw" 2>&1 &
  tty=$!
  exec 3>"$dir/keys"
}
press() { printf "$1" >&3; }
seen() { tr -d '\r' <"$dir/raw" >"$dir/tty"; }
prompts() {
  i=0
  while [ $i -lt 100 ]; do
    seen
    [ "$(grep -o 'durmel> ' "$dir/tty" | wc -l)" -ge "$1" ] && return 0
    sleep 0.1
    i=$((i + 1))
  done
  fail "no prompt $1 after 10 s"
  return 1
}
stop_tty() {
  exec 3>&-
  wait $tty || fail "$1: exit code $?"
  seen
}

case $3 in
keys)
  # The demo's VLANs and interfaces, whose collections hold them in
  # another order.
  out=$(printf 'cd libSm\nkeys vlanStatusSm\ncd vlanPhyIntfStatusDirOut\ncd status 10\nkeys intf\n' | "$shell")
  want=$(printf "10\n20\n30\n'Ethernet1'\n'Ethernet2'\n'Ethernet3'")
  [ "$out" = "$want" ] || fail "keys: got '$out', wanted '$want'"
  ;;
unquoted)
  out=$(printf "cd libSm\ncd lagIntfStatusSm Port-Channel1\npwd\ncd /\ncd libSm\ncd vlanPhyIntfStatusDirOut\ncd status 30\nget intf Ethernet3\nget intf 'Ethernet3'\ndel intf Ethernet3\nget intf\n" | "$shell")
  value="Value('Durmel::VlanPhyIntf', ** {'bridgingIntf': 'Ethernet3', 'tagOnEgress': tagOnEgressTagged, 'allowedTrafficDirection': allowedTrafficDirectionIngress})"
  want=$(printf "%s\n" "/libSm/lagIntfStatusSm['Port-Channel1']" "$value" "$value" "$value" "0 elements")
  [ "$out" = "$want" ] || fail "unquoted keys: got '$out', wanted '$want'"
  ;;
editing)
  start_tty "$shell"
  prompts 1
  press 'cd li\t\n'          # completes libSm
  prompts 2
  press 'cd vlanPhyIntfC\t\n' # completes vlanPhyIntfCodef
  prompts 3
  press 'pwd\n'
  prompts 4
  press '\033[A\n'           # the line before again
  prompts 5
  press 'get backlogQ\t\n'
  prompts 6
  press 'quit\n'
  stop_tty "shell"
  [ "$(grep -cx '/libSm/vlanPhyIntfCodef' "$dir/tty")" -eq 2 ] || fail "editing: pwd did not run twice: $(cat -v "$dir/tty")"
  grep -qx '0.01' "$dir/tty" || fail "editing: backlogQuantum not completed: $(cat -v "$dir/tty")"
  ! grep -q 'error' "$dir/tty" || fail "editing: an error: $(grep error "$dir/tty")"
  ;;
editing-serve)
  # While a line is half typed in the editor the loop serves a mirror.
  sock="$dir/shell.sock"
  start_tty "$agent" --serve "$sock" --step-interval 0 --shell
  prompts 1
  press 'cd libSm\n'
  prompts 2
  press 'get vlanSta'
  "$agent" --mirror "$sock" --wait 60 >"$dir/mirror" 2>&1 &
  mirror=$!
  i=0
  while [ $i -lt 100 ] && ! grep -q "^Received " "$dir/mirror" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
  grep -qxF "Received 299 VLANs, 1655 entries" "$dir/mirror" || fail "editing with --serve: the mirror got no table while a line was edited"
  press 'tusSm\n'
  prompts 3
  press 'quit\n'
  i=0
  while [ $i -lt 100 ] && ! grep -q "^Serving until interrupted" "$dir/tty"; do sleep 0.1; i=$((i + 1)); seen; done
  kill -INT "$(cat "$dir/pid")"
  stop_tty "agent"
  wait $mirror; rc=$?
  [ $rc -eq 3 ] || fail "editing with --serve: mirror exit code $rc"
  grep -qx "299 elements" "$dir/tty" || fail "editing with --serve: no answer: $(cat -v "$dir/tty" | tail -5)"
  ;;
*)
  echo "usage: shell-test.sh SHELL AGENT keys|unquoted|editing|editing-serve" >&2
  exit 2
  ;;
esac

if [ $failures -ne 0 ]; then exit 1; fi
echo "shell checks passed: $3"
