#!/bin/sh
# The tools' command-line conventions, one behaviour per case.
# usage: cli-test.sh CASE VERSION AGENT SHELL REGISTRY JSON-CHECK
case_=$1 version=$2 agent=$3 shell=$4 registry=$5 jcheck=$6
. "$(dirname "$0")/tool-test-lib.sh"
# Topologies without a script: what a server serves is all there at once.
printf 'port 10-12 Ethernet1 tagged\n' >"$dir/topo1.txt"
printf 'port 10 Ethernet3 untagged egress\nport 40 Ethernet5 tagged\n' >"$dir/topo2.txt"
cp "$(dirname "$0")/small-scenario.txt" "$dir/mine.txt"

case $case_ in
version)
  for p in "$agent" "$shell" "$registry"; do
    n=$(basename "$p")
    "$p" --version >"$dir/out" 2>"$dir/err" </dev/null || fail "$n --version: exit code $?"
    [ "$(cat "$dir/out")" = "$n $version" ] || fail "$n --version printed '$(cat "$dir/out")'"
    [ ! -s "$dir/err" ] || fail "$n --version wrote on stderr"
    "$p" --help >"$dir/out" 2>&1 </dev/null || fail "$n --help: exit code $?"
    grep -q "^usage: $n" "$dir/out" || fail "$n --help: no usage line"
    grep -q "^Exit codes: 0 success; 1 " "$dir/out" || fail "$n --help: no exit codes"
  done
  ;;
unknown-option)
  for p in "$agent" "$shell" "$registry"; do
    n=$(basename "$p")
    line="$n: unknown option '--frob' (--help for usage)"
    expect "$n alone" 2 "$line" "$p" --frob
    expect "$n first" 2 "$line" "$p" --frob 1
  done
  # Given last, after options that are fine.
  expect "agent last" 2 "durmel-agent: unknown option '--frob' (--help for usage)" "$agent" --vlans 4 --ports 4 --frob
  expect "agent after a flag" 2 "durmel-agent: unknown option '-x' (--help for usage)" "$agent" --json -x
  expect "registry last" 2 "durmel-registry: unknown option '--frob' (--help for usage)" "$registry" Durmel --frob
  expect "agent stray word" 2 "durmel-agent: unexpected argument 'extra' (--help for usage)" "$agent" --json extra
  expect "value missing at the end" 2 "durmel-agent: --scenario needs a value (--help for usage)" "$agent" --scenario
  ;;
option-not-applying)
  expect "wait without mirror" 2 "durmel-agent: --wait applies only with --mirror (--help for usage)" "$agent" --wait 1
  expect "reconnect without mirror" 2 "durmel-agent: --reconnect applies only with --mirror (--help for usage)" "$agent" --reconnect
  expect "serve with mirror" 2 "durmel-agent: --serve does not apply to --mirror, which runs no library (--help for usage)" \
    "$agent" --mirror "$dir/s" --serve "$dir/t"
  expect "step interval with mirror" 2 "durmel-agent: --step-interval does not apply to --mirror, which runs no library (--help for usage)" \
    "$agent" --mirror "$dir/s" --step-interval 1
  expect "lags without a size" 2 "durmel-agent: --lags applies only with --vlans and --ports (--help for usage)" "$agent" --lags 2
  expect "json with shell" 2 "durmel-agent: --json does not apply with --shell, whose answers are text (--help for usage)" "$agent" --json --shell
  expect "registry list and namespace" 2 "durmel-registry: --list takes no NAMESPACE (--help for usage)" "$registry" --list Mox
  ;;
fractional-seconds)
  "$agent" --scenario "$dir/mine.txt" --step-interval 0.2 >"$dir/out" 2>&1 || fail "--step-interval 0.2: exit code $?"
  has "$dir/out" "Ethernet3.40 joins VLAN 40:"
  expect "not a number" 2 "durmel-agent: --step-interval wants seconds from 0 to 3600, not '1s' (--help for usage)" \
    "$agent" --step-interval 1s
  expect "negative" 2 "durmel-agent: --wait wants seconds from 0 to 3600, not '-1' (--help for usage)" \
    "$agent" --mirror "$dir/s" --wait -1
  expect "fractional wait, no server" 1 "durmel-agent: cannot connect to '$dir/none.sock': No such file or directory" \
    "$agent" --mirror "$dir/none.sock" --wait 0.3
  ;;
trace-spec)
  "$agent" --trace Durmel/9 --scenario "$dir/mine.txt" >/dev/null 2>"$dir/trace" || fail "Durmel/9: exit code $?"
  [ -s "$dir/trace" ] || fail "Durmel/9: no trace records"
  "$agent" --trace Durmel/1,9 --scenario "$dir/mine.txt" >/dev/null 2>"$dir/trace" || fail "Durmel/1,9: exit code $?"
  expect "level 10" 2 "durmel-agent: --trace: bad trace setting 'Durmel/10': levels are 0 to 9 (--help for usage)" "$agent" --trace Durmel/10
  for f in Other durmel; do
    expect "facility $f" 2 "durmel-agent: --trace: unknown facility '$f' in '$f/3' (the library's is Durmel: --trace Durmel/LEVEL) (--help for usage)" \
      "$agent" --trace "$f/3"
  done
  ;;
dev-full)
  for p in "$agent" "$registry"; do
    n=$(basename "$p")
    "$p" >/dev/full 2>"$dir/err" </dev/null
    rc=$?
    [ $rc -eq 1 ] || fail "$n > /dev/full: exit code $rc"
    [ "$(cat "$dir/err")" = "$n: cannot write to standard output: No space left on device" ] || fail "$n > /dev/full: stderr '$(cat "$dir/err")'"
  done
  printf 'pwd\n' | "$shell" >/dev/full 2>"$dir/err"
  rc=$?
  [ $rc -eq 1 ] || fail "durmel-shell > /dev/full: exit code $rc"
  [ "$(cat "$dir/err")" = "durmel-shell: cannot write to standard output: No space left on device" ] || fail "durmel-shell > /dev/full: stderr '$(cat "$dir/err")'"
  "$agent" --json >/dev/full 2>/dev/null && fail "durmel-agent --json > /dev/full: exit code 0"
  "$agent" --version >/dev/full 2>/dev/null && fail "durmel-agent --version > /dev/full: exit code 0"
  ;;
shell-failed-command)
  printf 'cd libSm\nget nothing\npwd\nfrobnicate\nup\npwd\n' | "$shell" >"$dir/out" 2>"$dir/err"
  rc=$?
  [ $rc -eq 1 ] || fail "script with failures: exit code $rc"
  [ "$(cat "$dir/out")" = "$(printf '/libSm\n/')" ] || fail "script with failures: stdout '$(cat "$dir/out")'"
  [ "$(cat "$dir/err")" = "$(printf 'durmel-shell: no attribute nothing on Durmel::LibSm (ls lists them)\ndurmel-shell: unknown command frobnicate (help lists the commands)')" ] ||
    fail "script with failures: stderr '$(cat "$dir/err")'"
  printf 'cd libSm\npwd\n' | "$shell" >"$dir/out" 2>"$dir/err" || fail "clean script: exit code $?"
  [ ! -s "$dir/err" ] || fail "clean script wrote on stderr"
  # The agent's shell follows the same rule.
  printf 'cd libSm\nget nothing\n' | "$agent" --shell >"$dir/out" 2>"$dir/err"
  rc=$?
  [ $rc -eq 1 ] || fail "agent shell with a failure: exit code $rc"
  has "$dir/err" "durmel-agent: no attribute nothing on Durmel::LibSm (ls lists them)"
  ;;
plurals-and-untitled-step)
  printf 'lag Port-Channel1 Ethernet1 Ethernet2\nport 5 Port-Channel1 tagged\nstep\nport 5 Ethernet3 untagged\nstep   \nport-del 5 Ethernet3\n' >"$dir/one.txt"
  "$agent" --scenario "$dir/one.txt" >"$dir/out" 2>&1 || fail "one of each: exit code $?"
  has "$dir/out" "Topology: 1 VLAN, 1 LAG"
  grep -q "^Published 1 VLAN, 2 entries; idle " "$dir/out" || fail "no 'Published 1 VLAN, 2 entries' line"
  has "$dir/out" "Step 1:"
  has "$dir/out" "Step 2:"
  lacks "$dir/out" ":"
  "$agent" --scenario "$dir/one.txt" --json >"$dir/json" 2>&1 || fail "--json: exit code $?"
  "$jcheck" lines --type step /title <"$dir/json" >"$dir/titles" || fail "step titles"
  [ "$(cat "$dir/titles")" = "$(printf '""\n""')" ] || fail "JSON titles '$(cat "$dir/titles")'"
  ;;
agent-json)
  "$agent" >"$dir/text" 2>&1 || fail "text run: exit code $?"
  "$agent" --json >"$dir/json" 2>"$dir/err" || fail "JSON run: exit code $?"
  [ ! -s "$dir/err" ] || fail "JSON run wrote on stderr: $(head -3 "$dir/err")"
  "$jcheck" lines <"$dir/json" >"$dir/all" || fail "the JSON lines do not parse"
  "$jcheck" lines --type topology <"$dir/json" >"$dir/topology"
  has "$dir/topology" '{"lags":4,"type":"topology","vlans":300}'
  # Each step: its title and number of changed entries, as the text says.
  grep -v '^VLANs ' "$dir/text" | sed -n 's/^\([^ ].*\):$/\1/p' >"$dir/text-titles"
  sed -n 's/^  (\([0-9]*\) entr.*/\1/p' "$dir/text" >"$dir/text-counts"
  "$jcheck" lines --type step /title <"$dir/json" | sed 's/^"\(.*\)"$/\1/' >"$dir/json-titles"
  "$jcheck" lines --type step /entries <"$dir/json" >"$dir/json-counts"
  [ -s "$dir/text-titles" ] && cmp -s "$dir/text-titles" "$dir/json-titles" || fail "step titles differ"
  [ -s "$dir/text-counts" ] && cmp -s "$dir/text-counts" "$dir/json-counts" || fail "step entry counts differ"
  # "+ Ethernet4 VLANs 101-200: tagged via Port-Channel2" is one change per VLAN.
  "$jcheck" lines --type step /changes <"$dir/json" >"$dir/changes"
  v=101
  while [ $v -le 200 ]; do
    has "$dir/changes" '{"after":{"allowedTrafficDirection":"both","bridgingIntf":"Port-Channel2","tagOnEgress":"tagged"},"before":null,"intf":"Ethernet4","op":"add","vlan":'$v'}'
    v=$((v + 1))
  done
  [ "$(grep -c '"intf":"Ethernet4","op":"add"' "$dir/changes")" -eq 100 ] || fail "Ethernet4 added to other VLANs"
  has "$dir/changes" '{"after":null,"before":{"allowedTrafficDirection":"both","bridgingIntf":"Ethernet13","tagOnEgress":"untagged"},"intf":"Ethernet13","op":"remove","vlan":10}'
  # The table's row "300        Et37:t Et38:t Et39:t Et40:t Et45:t,in Et48:t".
  "$jcheck" lines --type table /rows <"$dir/json" >"$dir/rows"
  m() { printf '{"allowedTrafficDirection":"%s","bridgingIntf":"Ethernet%s","intf":"Ethernet%s","tagOnEgress":"tagged"}' "$2" "$1" "$1"; }
  has "$dir/rows" "{\"first\":300,\"last\":300,\"members\":[$(m 37 both),$(m 38 both),$(m 39 both),$(m 40 both),$(m 45 ingress),$(m 48 both)]}"
  [ "$(grep -c '^[0-9]' "$dir/text")" -eq "$(wc -l <"$dir/rows")" ] || fail "the table has $(grep -c '^[0-9]' "$dir/text") rows, the JSON $(wc -l <"$dir/rows")"
  # The copier's counters.
  seen=$(sed -n 's/^Copier: \([0-9]*\) changes seen, \([0-9]*\) published.*/\1 \2/p' "$dir/text")
  [ "$("$jcheck" lines --type copier /updatesSeen <"$dir/json") $("$jcheck" lines --type copier /updatesProcessed <"$dir/json")" = "$seen" ] ||
    fail "the copier's counters differ from the text's ($seen)"
  [ "$("$jcheck" lines --type copier /idle <"$dir/json")" = true ] || fail "the copier is not idle"
  ;;
mirror-json)
  sock="$dir/json.sock"
  start_server "$dir/serve" --serve "$sock" --step-interval 1
  start_mirror "$dir/mirror" "$dir/mirror-err" --mirror "$sock" --json
  wait_for "$dir/mirror" '"vlan":10,"intf":"Ethernet13"\|"intf":"Ethernet13","op":"remove","vlan":10'
  kill -INT $server
  wait $server
  wait $mirror
  [ $? -eq 3 ] || fail "mirror: exit code not 3 when the server stopped"
  "$jcheck" lines <"$dir/mirror" >/dev/null || fail "the mirror's lines do not parse"
  "$jcheck" lines --type state <"$dir/mirror" >"$dir/state"
  grep -q '"batch":1,"copier":{"idle":true},"entries":1619,"rows":\[{"first":1,"last":9,' "$dir/state" || fail "state: $(cut -c1-200 "$dir/state")"
  grep -q '"time":[0-9.]*,"type":"state","vlans":300}$' "$dir/state" || fail "state without time"
  "$jcheck" lines --type batch <"$dir/mirror" >"$dir/batches"
  grep -q '^{"batch":[2-9][0-9]*,"changes":\[.*\],"copier":{"idle":true},"entries":[0-9]*,"time":[0-9.]*,"type":"batch"}$' "$dir/batches" || fail "batch: $(head -c 300 "$dir/batches")"
  "$jcheck" lines --type batch /changes <"$dir/mirror" >"$dir/changes"
  has "$dir/changes" '{"after":null,"before":{"allowedTrafficDirection":"both","bridgingIntf":"Ethernet13","tagOnEgress":"untagged"},"intf":"Ethernet13","op":"remove","vlan":10}'
  # Batch numbers count up by one.
  "$jcheck" lines /batch <"$dir/mirror" 2>/dev/null | awk 'NR != $1 { bad = 1 } END { exit bad }' || fail "batch numbers do not count up"
  ;;
registry-json)
  "$registry" --json >"$dir/json" 2>"$dir/err" || fail "--json: exit code $?"
  "$registry" >"$dir/text" || fail "text: exit code $?"
  "$jcheck" doc /namespace <"$dir/json" >"$dir/ns" || fail "the JSON does not parse"
  has "$dir/ns" '{"name":"Durmel","types":12}'
  # Every attribute line of the text is an attribute of the JSON, field by field.
  "$jcheck" doc /types <"$dir/json" >"$dir/types"
  [ "$(grep -c '^type	' "$dir/text")" -eq "$(wc -l <"$dir/types")" ] || fail "numbers of types differ"
  grep '^attr	' "$dir/text" | while IFS='	' read -r kind type name id value key f0 f1 fi pos index args; do
    n() { if [ "$1" = - ]; then echo null; else echo "$1"; fi; }
    s() { if [ "$1" = - ]; then echo null; else echo "\"$1\""; fi; }
    echo "{\"args\":$(s "$args"),\"flags0\":\"$f0\",\"flags1\":\"$f1\",\"id\":$id,\"indexAttr\":$(s "$index"),\"introspectionFlags\":\"$fi\",\"keyPosition\":$(n "$pos"),\"keyType\":$(s "$key"),\"name\":\"$name\",\"type\":\"$type\",\"valueType\":$(s "$value")}"
  done >"$dir/want-attrs"
  "$jcheck" doc /types <"$dir/json" | while read -r t; do echo "$t" | "$jcheck" doc /attributes; done >"$dir/attrs"
  [ -s "$dir/want-attrs" ] && cmp -s "$dir/want-attrs" "$dir/attrs" || fail "attributes differ: $(diff "$dir/want-attrs" "$dir/attrs" | head -4)"
  head -3 "$dir/text" | grep -q '^#attr	type	name	id	' || fail "the text has no header lines"
  "$registry" --list --json | "$jcheck" doc /namespaces >"$dir/list" || fail "--list --json"
  has "$dir/list" '{"name":"Durmel","types":12}'
  ;;
mirror-lost-server)
  sock="$dir/lost.sock"
  start_server "$dir/serve" --serve "$sock" --scenario "$dir/topo1.txt"
  start_mirror "$dir/mirror" "$dir/mirror-err" --mirror "$sock"
  wait_for "$dir/mirror" "^Received 3 VLANs, 3 entries$"
  kill -9 $server
  wait $mirror
  rc=$?
  [ $rc -eq 3 ] || fail "mirror: exit code $rc when its server died, wanted 3"
  [ "$(cat "$dir/mirror-err")" = "durmel-agent: lost the server on '$sock': peer closed the connection" ] ||
    fail "mirror stderr: '$(cat "$dir/mirror-err")'"
  ;;
server-reports-disconnect)
  sock="$dir/leave.sock"
  start_server "$dir/serve" --serve "$sock" --scenario "$dir/topo1.txt"
  start_mirror "$dir/mirror" "$dir/mirror" --mirror "$sock"
  wait_for "$dir/mirror" "^Received 3 VLANs"
  kill -INT $mirror
  wait $mirror || fail "an interrupted mirror: exit code $?"
  wait_for "$dir/serve" "^a mirror disconnected"
  has "$dir/serve" "a mirror connected"
  has "$dir/serve" "a mirror disconnected (peer closed the connection)"
  # The same as JSON; files of their own, so no wait reads the first run's.
  kill -INT $server
  wait $server
  sock="$dir/leave-json.sock"
  start_server "$dir/serve-json" --serve "$sock" --scenario "$dir/topo1.txt" --json
  start_mirror "$dir/mirror-json" "$dir/mirror-json" --mirror "$sock"
  wait_for "$dir/mirror-json" "^Received 3 VLANs"
  kill -INT $mirror
  wait $mirror
  wait_for "$dir/serve-json" '"disconnected"'
  "$jcheck" lines --type mirror <"$dir/serve-json" >"$dir/events"
  has "$dir/events" '{"event":"connected","mirrors":1,"type":"mirror"}'
  has "$dir/events" '{"event":"disconnected","mirrors":0,"reason":"peer closed the connection","type":"mirror"}'
  kill -INT $server
  wait $server
  ;;
mirror-reconnect)
  sock="$dir/again.sock"
  start_server "$dir/serve1" --serve "$sock" --scenario "$dir/topo1.txt"
  start_mirror "$dir/mirror" "$dir/mirror-err" --mirror "$sock" --reconnect
  wait_for "$dir/mirror" "^Received 3 VLANs, 3 entries$"
  kill -9 $server
  wait_for "$dir/mirror-err" "reconnecting$"
  # Another server on the same path, with another state: the mirror gets
  # it whole, and what the first one had and this one has not is gone.
  start_server "$dir/serve2" --serve "$sock" --scenario "$dir/topo2.txt"
  wait_for "$dir/mirror" "^Received 2 VLANs, 2 entries$"
  sed -n '/^Received 2 VLANs/,$p' "$dir/mirror" >"$dir/again"
  has "$dir/again" "10         Et3:u,out"
  has "$dir/again" "40         Et5:t"
  grep -q "^1[12]" "$dir/again" && fail "VLANs 11 and 12 are still in the mirror's table"
  # A killed server's listener can outlive its connections for a moment, so
  # the mirror may connect to it once more before the new server is there.
  [ "$(grep -c '^Mirroring ' "$dir/mirror")" -ge 2 ] || fail "the mirror did not say it connected again"
  has "$dir/mirror-err" "durmel-agent: lost the server on '$sock': peer closed the connection; reconnecting"
  has "$dir/mirror-err" "durmel-agent: reconnected to '$sock'"
  kill -INT $mirror
  wait $mirror || fail "an interrupted mirror: exit code $?"
  kill -INT $server
  wait $server || fail "the second server: exit code $?"
  ;;
*)
  echo "unknown case $case_"
  exit 2
  ;;
esac

if [ $failures -ne 0 ]; then
  for f in "$dir"/*; do [ -f "$f" ] && { echo "--- $(basename "$f")"; head -c 2000 "$f"; echo; }; done
  exit 1
fi
echo "passed: $case_"
