// The agent's embedded switch: 48 ports, four LAGs, two subinterfaces and
// 300 VLANs of mixed tagging and direction, with a short script of changes.
// It is itself a scenario file, and the README's example of the format.
#pragma once

namespace Agent {

inline char const* const defaultSwitch = R"(# Uplinks: two LAGs carry VLANs 1-200.
lag Port-Channel1 Ethernet1 Ethernet2 Ethernet3 Ethernet4
lag Port-Channel2 Ethernet5 Ethernet6 Ethernet7 Ethernet8
lag Port-Channel3 Ethernet9 Ethernet10
lag Port-Channel4 Ethernet11 Ethernet12
port 1-100 Port-Channel1 tagged
port 101-200 Port-Channel2 tagged
port 1-50 Port-Channel2 tagged
port 150-250 Port-Channel3 tagged egress

# Access ports: Ethernet13-18 in VLAN 10, Ethernet19-24 in VLAN 20.
port 10 Ethernet13 untagged
port 10 Ethernet14 untagged
port 10 Ethernet15 untagged
port 10 Ethernet16 untagged
port 10 Ethernet17 untagged
port 10 Ethernet18 untagged
port 20 Ethernet19 untagged
port 20 Ethernet20 untagged
port 20 Ethernet21 untagged
port 20 Ethernet22 untagged
port 20 Ethernet23 untagged
port 20 Ethernet24 untagged

# Server trunks in VLANs 201-300, a monitor port, an egress-only port.
port 201-300 Ethernet37 tagged
port 201-300 Ethernet38 tagged
port 201-300 Ethernet39 tagged
port 201-300 Ethernet40 tagged
port 300 Ethernet45 tagged ingress
port 99 Ethernet47 untagged egress

# Subinterfaces: a routed port and a routed LAG.
port 100 Ethernet46.100 tagged
port 200 Port-Channel4.200 tagged

step Ethernet4 moves from Port-Channel1 to Port-Channel2
member-del Port-Channel1 Ethernet4
lag Port-Channel2 Ethernet4

step VLAN 20 is removed
vlan-del 20

step Subinterface Ethernet48.300 is added in VLAN 300
port 300 Ethernet48.300 tagged

step Ethernet13 leaves VLAN 10
port-del 10 Ethernet13
)";

}  // namespace Agent
