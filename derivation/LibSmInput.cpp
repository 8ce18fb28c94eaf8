// LibSm's start-up and the handlers of its two input directories: exactly
// one VlanStatusSm per VLAN and one EthLagIntfStatusSm per LAG.
#include "derivation/LibSm.h"
#include "model/Trace.h"

namespace Durmel {

void LibSm::handleInitialized() {
  DURMEL_TRACE(8, "handleInitialized", "void Durmel::LibSm::handleInitialized()");
  initializedIs(true);
  vlanPhyIntfStatusDirInIs(VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs("vlanPhyIntfStatusDirIn"));
  vlanPhyIntfCodefIs(Mox::ActivityConfig::emptyConfig(), vlanPhyIntfStatusDirIn_, vlanPhyIntfStatusDirOut_,
                     Mox::activityManager()->clock());
  // VLANs first, so that a LAG's records exist when its members are added;
  // the VLAN scan also gives the LAGs' members their entries, from the
  // input, and the LAG scan gives them again.
  // Every VLAN and LAG of the input gets its state machine, and every VLAN
  // with a member its internal status: their collections are made at once.
  if (Bridging::VlanStatusDir const* vlans = vlanStatusDir()) {
    vlanStatusSm_.reserve(vlans->vlanStatuses());
    vlanPhyIntfStatusDirIn_->statusReserve(vlans->vlanStatuses());
    doSizeStartUp(*vlans);
  }
  if (Interface::EthLagIntfStatusDir const* lags = lagIntfStatusDir()) lagIntfStatusSm_.reserve(lags->intfStatuses());
  startUpScan_ = true;
  handleVlanStatus();
  startUpLagScan_ = true;
  handleEthLagIntfStatus();
  startUpLagScan_ = false;
  startUpScan_ = false;
  std::vector<std::uint32_t>().swap(startUpEntries_);

  // Published pairs the scans may not have re-created (VLANs that are gone,
  // interfaces that left, LAG members, subinterface parents) are handed to
  // the copier, whose batches delete what is stale.
  if (!vlanPhyIntfStatusDirOut_ || !vlanPhyIntfCodef_) return;
  Bridging::VlanStatusDir const* vlans = vlanStatusDir();
  for (auto status = vlanPhyIntfStatusDirOut_->statusIteratorConst(); status; ++status) {
    Bridging::VlanId const v = status->vlanId();
    bool const vlanGone = !vlans || !vlans->vlanStatus(v);
    // The VLAN's port statuses as LibSm sees them (vlanPortStatus), found
    // once for all its published entries.
    VlanStatusSm const* sm = vlanGone ? nullptr : vlanStatusSm(v);
    Bridging::VlanStatus const* input = sm ? sm->status() : nullptr;
    for (auto entry = status->intfIteratorConst(); entry; ++entry) {
      if (!input || input->vlanPortStatus(entry.key()).isDefault()) {
        VlanPort pair;
        pair.vlanIdIs(v);
        pair.intfIs(entry.key());
        vlanPhyIntfCodef_->doAddToBacklog(pair);
      }
    }
  }
  // Every published pair that may be stale is pending now.
  // The copier is the one made above, over the new internal directory,
  // and has heard every change of it.
  vlanPhyIntfCodef_->moxBacklogCompleteIs(true);
}

namespace {
// The entries the start-up scan makes in one VLAN: one per port status, as
// many as the LAG has members for a LAG's or its subinterface's. A
// subinterface and its parent may count twice for one entry.
std::uint32_t startUpEntriesOf(Bridging::VlanStatus const& vlan, Interface::EthLagIntfStatusDir const* lags) {
  std::uint32_t n = 0;
  for (auto it = vlan.vlanPortStatusIteratorConst(); it; ++it) {
    Kavro::IntfId const intf = it.key();
    Kavro::IntfId const physical = Kavro::SubIntfId::isSubIntfId(intf) ? Kavro::SubIntfId::parentIntfId(intf) : intf;
    if (!Kavro::PortChannelIntfId::isPortChannelIntfId(physical)) {
      ++n;
      continue;
    }
    Interface::EthLagIntfStatus const* lag = lags ? lags->intfStatus(physical) : nullptr;
    n += lag ? lag->members() : 0;
  }
  return n;
}
}  // namespace

// Each VLAN's internal status gets room for the entries the scan makes in
// it at once, instead of doubling its way there. The copier's backlog is
// left to grow: reserved whole before the scans, its pages were made among
// the internal statuses' and, drained, left holes the published statuses
// did not fill (50 MB more peak at 4094 VLANs x 512 ports).
void LibSm::doSizeStartUp(Bridging::VlanStatusDir const& vlans) {
  Interface::EthLagIntfStatusDir const* lags = lagIntfStatusDir();
  startUpEntries_.assign(std::size_t{Bridging::VlanId::maxValue} + 1, 0);
  for (auto it = vlans.vlanStatusIteratorConst(); it; ++it) {
    std::size_t const at = it->vlanId().value();
    if (at >= startUpEntries_.size()) startUpEntries_.resize(at + 1, 0);
    startUpEntries_[at] = startUpEntriesOf(*it, lags);
  }
}

std::uint32_t LibSm::startUpEntries(Bridging::VlanId vlanId) const noexcept {
  std::size_t const at = vlanId.value();
  return at < startUpEntries_.size() ? startUpEntries_[at] : 0;
}

void LibSm::retireVlan(VlanStatusSm* sm) {
  Mox::Ptr<VlanStatusSm> keep(sm);
  sm->doPrepareToDie();
  // The VLAN's internal status is gone: it is not kept for the next write.
  if (lastStatusIn_ && !lastStatusIn_->moxLinked()) lastStatusIn_ = nullptr;
  vlanStatusSm_.removeMember(sm);
}

void LibSm::handleVlanStatus() {
  DURMEL_TRACE(8, "handleVlanStatus", "void Durmel::LibSm::handleVlanStatus()");
  if (!initialized_) return;
  Bridging::VlanStatusDir const* dir = vlanStatusDir();
  // A burst may carry removals and replacements: first retire every state
  // machine whose VLAN is gone or whose status object changed, so that no
  // stale machine or entry survives, then visit the VLANs present now.
  for (auto it = vlanStatusSmIteratorConst(); it; ++it) {
    Bridging::VlanStatus const* current = dir ? dir->vlanStatus(it->vlanId()) : nullptr;
    if (current != it->status()) retireVlan(it.ptr());
  }
  if (dir) moxHandleEach(dir->vlanStatusIteratorConst(), &LibSm::handleVlanStatus);
}

void LibSm::handleVlanStatus(Bridging::VlanId vlanId) {
  DURMEL_TRACE(8, "handleVlanStatus",
               "void Durmel::LibSm::handleVlanStatus(Bridging::VlanId)"
                   << " VLAN " << vlanId);
  if (!initialized_) return;
  Bridging::VlanStatusDir const* dir = vlanStatusDir();
  if (Bridging::VlanStatus const* status = dir ? dir->vlanStatus(vlanId) : nullptr) {
    vlanStatusSmIs(Mox::ActivityConfig::emptyConfig(), status);
    return;
  }
  // Nothing to retire for a VLAN that never had a state machine.
  if (VlanStatusSm* sm = vlanStatusSm_.get(vlanId)) retireVlan(sm);
}

void LibSm::retireLag(EthLagIntfStatusSm* sm) {
  Mox::Ptr<EthLagIntfStatusSm> keep(sm);
  Kavro::IntfId const lagId = sm->lagId();
  if (Interface::EthLagIntfStatus const* watched = sm->intfStatus()) {
    for (auto m = watched->memberIteratorConst(); m; ++m) doOnLagMember(lagId, m->intfId(), false);
  }
  lagIntfStatusSm_.removeMember(sm);
}

void LibSm::handleEthLagIntfStatus() {
  DURMEL_TRACE(8, "handleEthLagIntfStatus", "void Durmel::LibSm::handleEthLagIntfStatus()");
  if (!initialized_) return;
  Interface::EthLagIntfStatusDir const* dir = lagIntfStatusDir();
  // As for VLANs: LAGs that are gone or whose status object changed go first.
  for (auto it = lagIntfStatusSmIteratorConst(); it; ++it) {
    Interface::EthLagIntfStatus const* current = dir ? dir->intfStatus(it->lagId()) : nullptr;
    if (current != it->intfStatus()) retireLag(it.ptr());
  }
  if (dir) moxHandleEach(dir->intfStatusIteratorConst(), &LibSm::handleEthLagIntfStatus);
}

void LibSm::handleEthLagIntfStatus(Kavro::IntfId lagId) {
  DURMEL_TRACE(8, "handleEthLagIntfStatus",
               "void Durmel::LibSm::handleEthLagIntfStatus(Kavro::IntfId)"
                   << " LAG " << lagId);
  if (!initialized_) return;
  Interface::EthLagIntfStatusDir const* dir = lagIntfStatusDir();
  Interface::EthLagIntfStatus const* status = dir ? dir->intfStatus(lagId) : nullptr;
  // Whether the status is new, unchanged or replaced, the LAG is rebuilt:
  // every member's entries go and come back, and the copier keeps the
  // published directory still where nothing changed.
  if (EthLagIntfStatusSm* sm = lagIntfStatusSm_.get(lagId)) retireLag(sm);
  if (!status) return;
  lagIntfStatusSmIs(Mox::ActivityConfig::emptyConfig(), lagId, status);
}

}  // namespace Durmel
