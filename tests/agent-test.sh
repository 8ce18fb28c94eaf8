#!/bin/sh
# The host agent from the command line: the default run, a scenario file, a
# bad one, the error paths, the shell and a serving/mirroring pair.
# usage: agent-test.sh AGENT
agent=$1
. "$(dirname "$0")/tool-test-lib.sh"

# The embedded switch and its script.
"$agent" >"$dir/default" 2>&1 || fail "default run: exit code $?"
has "$dir/default" "Topology: 300 VLANs, 4 LAGs"
has "$dir/default" "Ethernet4 moves from Port-Channel1 to Port-Channel2:"
has "$dir/default" "  + Ethernet4 VLANs 101-200: tagged via Port-Channel2"
has "$dir/default" "  - Ethernet4 VLANs 51-100: gone (was tagged via Port-Channel1)"
has "$dir/default" "  + Ethernet48 VLAN 300: tagged"
has "$dir/default" "300        Et37-40:t Et45:t,in Et48:t"
grep -q "^Copier: .* idle yes$" "$dir/default" || fail "default run: no idle copier line"

# A scenario of the user's own.
cp "$(dirname "$0")/small-scenario.txt" "$dir/mine.txt"
"$agent" --scenario "$dir/mine.txt" >"$dir/mine" 2>&1 || fail "scenario run: exit code $?"
has "$dir/mine" "Topology: 2 VLANs, 1 LAG"
has "$dir/mine" "  + Ethernet3 VLAN 40: tagged, ingress only"
has "$dir/mine" "  - Ethernet1, Ethernet2 VLANs 10,12: gone (was tagged via Port-Channel7)"
has "$dir/mine" "10         Et3:u,out"
has "$dir/mine" "40         Et3:t,in"

# A bad line anywhere: nothing runs, one line names file, line and reason.
printf 'lag Port-Channel1 Ethernet1\nport 10 Port-Channel1 tagged\nport 5000 Ethernet2 tagged\n' >"$dir/bad.txt"
expect "bad VLAN" 1 "durmel-agent: $dir/bad.txt:3: VLAN 5000 is out of range 1-4094" "$agent" --scenario "$dir/bad.txt"
printf 'step one\nlag Port-Channel1 Ethernet1\nlag Port-Channel2 Ethernet1\n' >"$dir/twice.txt"
expect "member twice" 1 "durmel-agent: $dir/twice.txt:3: Ethernet1 is a member of Port-Channel1 already" "$agent" --scenario "$dir/twice.txt"
printf 'port 10 Ethernet1 sideways\n' >"$dir/tag.txt"
expect "bad tagging" 1 "durmel-agent: $dir/tag.txt:1: 'sideways': expected tagged or untagged" "$agent" --scenario "$dir/tag.txt"
printf 'frobnicate 10\n' >"$dir/cmd.txt"
expect "unknown command" 1 "durmel-agent: $dir/cmd.txt:1: unknown command 'frobnicate' (lag, lag-del, member-del, port, port-del, vlan-del, step)" "$agent" --scenario "$dir/cmd.txt"
# A read that fails is an error, not the end of the file: nothing runs.
expect "directory as scenario" 1 "durmel-agent: cannot read scenario '$dir': Is a directory" "$agent" --scenario "$dir"
# A VLAN list is a set however long it is; a line has a bound.
{ printf 'port '; yes 1-4094, | head -n 9000 | tr -d '\n'; printf '1 Ethernet1 tagged\n'; } >"$dir/wide.txt"
"$agent" --scenario "$dir/wide.txt" >"$dir/wide" 2>&1 || fail "wide VLAN list: exit code $?"
has "$dir/wide" "Topology: 4094 VLANs, 0 LAGs"
{ printf 'port '; yes 1-4094, | head -n 200000 | tr -d '\n'; printf '1 Ethernet1 tagged\n'; } >"$dir/long.txt"
expect "long line" 1 "durmel-agent: $dir/long.txt:1: line longer than 65536 bytes" "$agent" --scenario "$dir/long.txt"

# Options.
expect "missing file" 1 "durmel-agent: cannot read scenario '$dir/none.txt': No such file or directory" "$agent" --scenario "$dir/none.txt"
expect "unknown option" 2 "durmel-agent: unknown option '--bogus' (--help for usage)" "$agent" --bogus 1
expect "bad size" 2 "durmel-agent: --vlans wants a number from 1 to 4094, not '5000' (--help for usage)" "$agent" --vlans 5000 --ports 4
expect "bad trace" 2 "durmel-agent: --trace: unknown facility 'Other' in 'Other/3' (the library's is Durmel: --trace Durmel/LEVEL) (--help for usage)" "$agent" --trace Other/3
expect "no server" 1 "durmel-agent: cannot connect to '$dir/nobody.sock': No such file or directory" "$agent" --mirror "$dir/nobody.sock" --wait 0
expect "bad socket path" 1 "durmel-agent: cannot listen on '$dir/no/such/dir.sock': No such file or directory" "$agent" --serve "$dir/no/such/dir.sock"

# A generated switch.
"$agent" --vlans 64 --ports 16 >"$dir/sized" 2>&1 || fail "sized run: exit code $?"
has "$dir/sized" "Topology: 64 VLANs, 2 LAGs"
has "$dir/sized" "  ~ Ethernet4 VLANs 1-64: tagged via Port-Channel1 -> tagged via Port-Channel2"

# Tracing on: the library's records go to standard error.
"$agent" --trace Durmel/1 >/dev/null 2>"$dir/trace" || fail "trace run: exit code $?"
[ -s "$dir/trace" ] || fail "trace run: no trace records"

# The shell on the running library, scripted.
printf 'cd libSm\nget vlanStatusSm\nquit\n' | "$agent" --shell >"$dir/shell" 2>&1 || fail "shell run: exit code $?"
grep -q "300" "$dir/shell" || fail "shell: no answer about the 300 VLAN state machines"

# A serving agent and a mirror.
sock="$dir/published.sock"
start_server "$dir/serve" --serve "$sock" --step-interval 1
start_mirror "$dir/mirror" "$dir/mirror" --mirror "$sock"
wait_for "$dir/mirror" "Ethernet13 VLAN 10: gone"
# The server went away: the mirror says so and fails.
server_gone
has "$dir/mirror" "Received 300 VLANs, 1619 entries"
has "$dir/mirror" "  - Ethernet13 VLAN 10: gone (was untagged)"
has "$dir/mirror" "durmel-agent: lost the server on '$sock': peer closed the connection"
[ ! -e "$sock" ] || fail "the server left its socket behind"

# The shell on a serving agent: while the shell waits on its input (a line
# half typed), the loop goes on serving and a mirror gets the whole table.
sock="$dir/shell.sock"
mkfifo "$dir/shell-in"
# Its input is a FIFO, opened by the background job: opened here, it would
# wait for the writer below.
"$agent" --serve "$sock" --step-interval 0 --shell <"$dir/shell-in" >"$dir/shell-serve" 2>&1 &
server=$!
pids="$pids $server"
exec 3>"$dir/shell-in"
printf 'cd libSm\nget vlanSta' >&3
start_mirror "$dir/shell-mirror" "$dir/shell-mirror" --mirror "$sock"
i=0
while [ $i -lt 100 ] && ! grep -q "^Received " "$dir/shell-mirror" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
grep -qxF "Received 299 VLANs, 1655 entries" "$dir/shell-mirror" || fail "shell with --serve: the mirror got no table while the shell waited"
printf 'tusSm\nquit\n' >&3
exec 3>&-
i=0
while [ $i -lt 100 ] && ! grep -q "^Serving until interrupted" "$dir/shell-serve"; do sleep 0.1; i=$((i + 1)); done
server_gone "shell with --serve"
has "$dir/shell-serve" "299 elements"
has "$dir/shell-serve" "Serving until interrupted (Ctrl-C)"
has "$dir/shell-mirror" "durmel-agent: lost the server on '$sock': peer closed the connection"

if [ $failures -ne 0 ]; then
  echo "--- mirror output"; cat "$dir/mirror"
  exit 1
fi
echo "all agent checks passed"
