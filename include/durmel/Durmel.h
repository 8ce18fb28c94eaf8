// Everything a host needs to embed the library: the two input models it
// fills, the published directory it reads, the Root that starts the library,
// the framework's event loop and tracing, and the version.
#pragma once

#include <durmel/Version.h>
#include <durmel/bridging/VlanPortStatus.h>
#include <durmel/bridging/VlanStatus.h>
#include <durmel/codef/VlanPhyIntfCodef.h>
#include <durmel/derivation/LibSm.h>
#include <durmel/derivation/Root.h>
#include <durmel/interface/EthLagIntfStatus.h>
#include <durmel/kavro/IntfId.h>
#include <durmel/model/VlanPhyIntfCodefState.h>
#include <durmel/model/VlanPhyIntfStatusDir.h>
#include <durmel/mox/Activity.h>
#include <durmel/mox/Trace.h>
