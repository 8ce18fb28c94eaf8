// For a host that serves the published directory and the copier's state to
// other processes, or mirrors them from one: the attribute-log server and
// mirror on a Unix-domain socket and the library's adapters.
#pragma once

#include <durmel/Durmel.h>
#include <durmel/mox/AttrLogSocket.h>
#include <durmel/replication/VlanPhyIntfCodefStateSa.h>
#include <durmel/replication/VlanPhyIntfStatusDirSa.h>
#include <durmel/replication/VlanPhyIntfStatusSa.h>
