#!/bin/sh
# What the host agent prints of the published directory: the table wrapped
# to the width, its interface ranges, and one interface's VLANs.
# usage: view-test.sh AGENT wrap|ranges|interface
agent=$1
. "$(dirname "$0")/tool-test-lib.sh"
# The table of an agent's output: from its legend to the blank line after it.
table() { sed -n '/^VLANs      Interfaces/,/^$/p' "$1" | sed '/^$/d'; }

# The entries a scenario of lag and port lines makes, one "VLAN NAME:RECORD"
# line each, as the table shows them (Et/Po names; t/u, in/out, (LAG)).
scenario_entries() {
  awk '
    function short(n) { sub(/^Ethernet/, "Et", n); sub(/^Port-Channel/, "Po", n); return n }
    $1 == "lag" { for (i = 3; i <= NF; i++) members[$2] = members[$2] " " $i; next }
    $1 == "port" {
      rec = ":" ($4 == "tagged" ? "t" : "u") ($5 == "ingress" ? ",in" : $5 == "egress" ? ",out" : "")
      intf = $3; sub(/\.[0-9]+$/, "", intf)
      if ($3 in members) { n = split(members[$3], targets, " "); rec = rec "(" short($3) ")" }
      else { n = 1; targets[1] = intf }
      m = split($2, parts, ",")
      for (p = 1; p <= m; p++) {
        lo = parts[p]; hi = parts[p]
        if (parts[p] ~ /-/) { split(parts[p], r, "-"); lo = r[1]; hi = r[2] }
        for (v = lo + 0; v <= hi + 0; v++) for (t = 1; t <= n; t++) entry[v " " short(targets[t])] = rec
      }
    }
    END { for (k in entry) print k entry[k] }' "$1" | sort
}

# A reference expansion of a printed table: continuation lines joined to
# their row, VLAN ranges and interface ranges (Et3/1-4) expanded.
table_entries() {
  awk '
    NR == 1 { legend = 1; next }
    legend && /^ / { next }
    { legend = 0 }
    /^ / { row[rows] = row[rows] " " $0; next }
    { row[++rows] = $0 }
    END {
      for (r = 1; r <= rows; r++) {
        n = split(row[r], f, " ")
        lo = f[1]; hi = f[1]
        if (f[1] ~ /-/) { split(f[1], vr, "-"); lo = vr[1]; hi = vr[2] }
        for (i = 2; i <= n; i++) {
          c = index(f[i], ":"); names = substr(f[i], 1, c - 1); rec = substr(f[i], c)
          first = names; last = ""
          if (names ~ /-/) { d = index(names, "-"); first = substr(names, 1, d - 1); last = substr(names, d + 1) }
          match(first, /[0-9]+$/); stem = substr(first, 1, RSTART - 1); from = substr(first, RSTART) + 0
          to = last == "" ? from : last + 0
          if (to <= from && last != "") print "bad range " f[i]
          for (v = lo + 0; v <= hi + 0; v++) for (k = from; k <= to; k++) print v " " stem k rec
        }
      }
    }'
}

case $2 in
wrap)
  # A LAG, ports with overlapping VLAN sets and every tagging and
  # direction, and ports of another form (Ethernet7/N): rows far wider than
  # 80 columns.
  {
    echo "lag Port-Channel1 Ethernet1 Ethernet2 Ethernet3"
    echo "port 1-40 Port-Channel1 tagged"
    p=4
    while [ $p -le 140 ]; do
      case $((p % 3)) in 0) tag=tagged ;; 1) tag=untagged ;; 2) tag=tagged ;; esac
      case $((p % 4)) in 0) way=ingress ;; 1) way=egress ;; *) way=both ;; esac
      echo "port $((p % 5 + 1))-$((p % 5 + 30)),$((p % 7 + 35)) Ethernet$p $tag $way"
      p=$((p + 1))
    done
    for s in 1 2 3 4 5 6; do echo "port 5-9 Ethernet7/$s untagged"; done
    echo "port 12 Ethernet150.12 tagged"
  } >"$dir/wide.txt"
  COLUMNS=80 "$agent" --scenario "$dir/wide.txt" >"$dir/80" 2>&1 || fail "80 columns: exit code $?"
  COLUMNS=100000 "$agent" --scenario "$dir/wide.txt" >"$dir/wide" 2>&1 || fail "unwrapped: exit code $?"
  table "$dir/80" >"$dir/table80"
  table "$dir/wide" >"$dir/tablewide"
  long=$(awk 'length > 80' "$dir/table80" | wc -l)
  [ "$long" -eq 0 ] || fail "$long table lines over 80 columns: $(awk 'length > 80' "$dir/table80" | head -n 1)"
  [ "$(awk 'length > 80' "$dir/tablewide" | wc -l)" -gt 0 ] || fail "unwrapped: no row is wider than 80, nothing was wrapped"
  [ "$(wc -l <"$dir/table80")" -gt "$(wc -l <"$dir/tablewide")" ] || fail "80 columns: no more lines than unwrapped"
  scenario_entries "$dir/wide.txt" >"$dir/want"
  [ "$(wc -l <"$dir/want")" -gt 3000 ] || fail "the reference has only $(wc -l <"$dir/want") entries"
  table_entries <"$dir/table80" | sort >"$dir/got80"
  table_entries <"$dir/tablewide" | sort >"$dir/gotwide"
  cmp -s "$dir/want" "$dir/got80" || { fail "80 columns: the table's entries differ from the scenario's"; diff "$dir/want" "$dir/got80" | head; }
  cmp -s "$dir/want" "$dir/gotwide" || { fail "unwrapped: the table's entries differ from the scenario's"; diff "$dir/want" "$dir/gotwide" | head; }
  # Continuation lines sit under the interfaces column.
  grep -q '^           Et' "$dir/table80" || fail "80 columns: no continuation line indented under the interfaces"
  # A mirror prints the same table of what it receives.
  sock="$dir/wide.sock"
  start_server "$dir/serve" --scenario "$dir/wide.txt" --serve "$sock" --step-interval 0
  export COLUMNS=80
  start_mirror "$dir/mirror" "$dir/mirror" --mirror "$sock"
  unset COLUMNS
  wait_for "$dir/mirror" "^41 "
  # The server went away: the mirror says so and exits 3.
  server_gone
  sed -n '/^VLANs      Interfaces/,/^durmel-agent: lost the server/p' "$dir/mirror" | sed '$d' >"$dir/mirrortable"
  cmp -s "$dir/table80" "$dir/mirrortable" || { fail "the mirror's table differs"; diff "$dir/table80" "$dir/mirrortable" | head; }
  ;;
ranges)
  cat >"$dir/ranges.txt" <<'SCENARIO'
lag Port-Channel1 Ethernet1 Ethernet2 Ethernet3
port 10-11 Port-Channel1 tagged
port 10-12 Ethernet4 untagged
port 10-11 Ethernet5 untagged
port 10-11 Ethernet6 untagged ingress
port 10-11 Ethernet8 untagged
port 10-11 Ethernet9 untagged
port 10-11 Ethernet9/1 tagged
port 10-11 Ethernet10 untagged
port 10-11 Ethernet3/1 tagged
port 10-11 Ethernet3/2 tagged
port 10-11 Ethernet11.5 tagged
port 10-11 Ethernet12 tagged
SCENARIO
  COLUMNS=200 "$agent" --scenario "$dir/ranges.txt" >"$dir/out" 2>&1 || fail "exit code $?"
  table "$dir/out" >"$dir/table"
  cat >"$dir/want" <<'TABLE'
VLANs      Interfaces (t tagged, u untagged; in/out: ingress/egress only; (Po1): via that interface; Et1-3: Et1 to Et3)
10-11      Et1-3:t(Po1) Et3/1-2:t Et4-5:u Et6:u,in Et8-9:u Et9/1:t Et10:u Et11-12:t
12         Et4:u
TABLE
  cmp -s "$dir/want" "$dir/table" || { fail "the table differs"; diff "$dir/want" "$dir/table"; }
  ;;
interface)
  cat >"$dir/intf.txt" <<'SCENARIO'
lag Port-Channel2 Ethernet5 Ethernet6
port 1-9 Port-Channel2 tagged
port 11-20 Port-Channel2 tagged ingress
port 40-41 Ethernet7 untagged
step Ethernet5 leaves Port-Channel2
member-del Port-Channel2 Ethernet5
port 30-31 Ethernet5 untagged egress
SCENARIO
  "$agent" --scenario "$dir/intf.txt" --interface Ethernet6 >"$dir/six" 2>&1 || fail "Ethernet6: exit code $?"
  cat >"$dir/want6" <<'VIEW'
Ethernet6 is in 19 VLANs
VLANs      Tagging, direction and bridging interface
1-9        tagged via Port-Channel2
11-20      tagged, ingress only via Port-Channel2
VIEW
  sed -n '/^Ethernet6 is in/,/^$/p' "$dir/six" | sed '/^$/d' >"$dir/got6"
  cmp -s "$dir/want6" "$dir/got6" || { fail "Ethernet6 differs"; diff "$dir/want6" "$dir/got6"; }
  ! grep -q '^VLANs      Interfaces' "$dir/six" || fail "Ethernet6: the whole table is printed too"
  has "$dir/six" "  - Ethernet5 VLANs 1-9: gone (was tagged via Port-Channel2)"
  "$agent" --scenario "$dir/intf.txt" --interface Ethernet5 >"$dir/five" 2>&1 || fail "Ethernet5: exit code $?"
  has "$dir/five" "Ethernet5 is in 2 VLANs"
  has "$dir/five" "30-31      untagged, egress only"
  "$agent" --scenario "$dir/intf.txt" --interface Ethernet9 >"$dir/nine" 2>&1 || fail "Ethernet9: exit code $?"
  has "$dir/nine" "Ethernet9 is in no VLAN"
  "$agent" --interface Port-Channel2 >"$dir/lag" 2>"$dir/lagerr"
  [ $? -eq 2 ] || fail "a LAG: exit code not 2"
  has "$dir/lagerr" "durmel-agent: --interface wants a physical interface such as Ethernet5: Port-Channel2 is a LAG, whose VLANs show on its physical interfaces (--help for usage)"
  # A mirror shows the same view of what it receives.
  sock="$dir/view.sock"
  start_server "$dir/serve" --scenario "$dir/intf.txt" --serve "$sock" --step-interval 0
  start_mirror "$dir/mirror" "$dir/mirror" --mirror "$sock" --interface Ethernet6
  wait_for "$dir/mirror" "^11-20 "
  # The server went away: the mirror says so and exits 3.
  server_gone
  sed -n '/^Ethernet6 is in/,/^11-20 /p' "$dir/mirror" >"$dir/gotmirror"
  cmp -s "$dir/want6" "$dir/gotmirror" || { fail "the mirror's Ethernet6 differs"; diff "$dir/want6" "$dir/gotmirror"; }
  ;;
*)
  echo "usage: view-test.sh AGENT wrap|ranges|interface" >&2
  exit 2
  ;;
esac

if [ $failures -ne 0 ]; then exit 1; fi
echo "view checks passed: $2"
