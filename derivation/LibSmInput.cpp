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

namespace {
// What the handlers of one input trace: their name and their key's type
// and label.
struct HandlerTexts {
  char const* name;
  char const* keyType;
  char const* keyLabel;
};

// One input directory as the passes over it see it: its handlers' texts,
// the directory (null when none is watched), how its statuses are found by
// key and walked, and LibSm's machines of it, the status each watches, what
// a machine does before it leaves and the handler of one key.
template <class Dir, class Status, class Sm, class Key, class Entries>
struct Input {
  HandlerTexts texts;
  Dir const* dir;
  Mox::MemberAttribute<SubSmCollection<Key, Sm>, LibSm>& sms;
  Status const* (Dir::*lookup)(Key) const noexcept;
  Entries (Dir::*entries)() const;
  Status const* (Sm::*watched)() const noexcept;
  void (LibSm::*retire)(Sm&);
  void (LibSm::*keyed)(Key);

  Status const* status(Key key) const { return dir ? (dir->*lookup)(key) : nullptr; }
};

template <class Dir, class Status, class Sm, class Key, class Entries>
Input<Dir, Status, Sm, Key, Entries> inputOf(HandlerTexts texts, Dir const* dir,
                                             Mox::MemberAttribute<SubSmCollection<Key, Sm>, LibSm>& sms,
                                             Status const* (Dir::*lookup)(Key) const noexcept,
                                             Entries (Dir::*entries)() const,
                                             Status const* (Sm::*watched)() const noexcept, void (LibSm::*retire)(Sm&),
                                             void (LibSm::*keyed)(Key)) {
  return {texts, dir, sms, lookup, entries, watched, retire, keyed};
}
}  // namespace

// A whole pass. A burst may carry removals and replacements: first retire
// every state machine whose status is gone or whose status object changed,
// so that no stale machine or entry survives, then visit the keys present
// now.
template <class In>
void LibSm::doHandleInput(In const& in) {
  DURMEL_TRACE(8, in.texts.name, "void Durmel::LibSm::" << in.texts.name << "()");
  if (!initialized_) return;
  for (auto it = in.sms.iteratorConst(); it; ++it) {
    if (in.status(it.key()) != (it.ptr()->*in.watched)()) doRetire(in, it.ptr());
  }
  if (in.dir) moxHandleEach((in.dir->*in.entries)(), in.keyed);
}

// A pass over one key: `apply` takes the key's status, null when it has
// none.
template <class In, class Key, class Apply>
void LibSm::doHandleInput(In const& in, Key key, Apply apply) {
  DURMEL_TRACE(8, in.texts.name,
               "void Durmel::LibSm::" << in.texts.name << '(' << in.texts.keyType << ')' << in.texts.keyLabel << key);
  if (!initialized_) return;
  apply(in.status(key));
}

// The machine leaves LibSm after its own last step, held until it is out.
template <class In, class Sm>
void LibSm::doRetire(In const& in, Sm* sm) {
  Mox::Ptr<Sm> keep(sm);
  (this->*in.retire)(*sm);
  in.sms.removeMember(sm);
}

// The machine of `key`, if there is one, leaves.
template <class In, class Key>
void LibSm::doRetire(In const& in, Key key) {
  if (auto* sm = in.sms.get(key)) doRetire(in, sm);
}

auto LibSm::vlanInput() {
  return inputOf({"handleVlanStatus", "Bridging::VlanId", " VLAN "}, vlanStatusDir(), vlanStatusSm_,
                 &Bridging::VlanStatusDir::vlanStatus, &Bridging::VlanStatusDir::vlanStatusIteratorConst,
                 &VlanStatusSm::status, &LibSm::retireVlan, &LibSm::handleVlanStatus);
}

void LibSm::retireVlan(VlanStatusSm& sm) {
  sm.doPrepareToDie();
  // The VLAN's internal status is gone: it is not kept for the next write.
  if (lastStatusIn_ && !lastStatusIn_->moxLinked()) lastStatusIn_ = nullptr;
}

void LibSm::handleVlanStatus() { doHandleInput(vlanInput()); }

void LibSm::handleVlanStatus(Bridging::VlanId vlanId) {
  auto const in = vlanInput();
  doHandleInput(in, vlanId, [&](Bridging::VlanStatus const* status) {
    if (status) {
      vlanStatusSmIs(Mox::ActivityConfig::emptyConfig(), status);
      return;
    }
    // Nothing to retire for a VLAN that never had a state machine.
    doRetire(in, vlanId);
  });
}

auto LibSm::lagInput() {
  return inputOf({"handleEthLagIntfStatus", "Kavro::IntfId", " LAG "}, lagIntfStatusDir(), lagIntfStatusSm_,
                 &Interface::EthLagIntfStatusDir::intfStatus, &Interface::EthLagIntfStatusDir::intfStatusIteratorConst,
                 &EthLagIntfStatusSm::intfStatus, &LibSm::retireLag, &LibSm::handleEthLagIntfStatus);
}

// The LAG's members lose its entries.
void LibSm::retireLag(EthLagIntfStatusSm& sm) {
  Kavro::IntfId const lagId = sm.lagId();
  if (Interface::EthLagIntfStatus const* watched = sm.intfStatus()) {
    for (auto m = watched->memberIteratorConst(); m; ++m) doOnLagMember(lagId, m->intfId(), false);
  }
}

// As for VLANs, LAGs that are gone or whose status object changed go first.
void LibSm::handleEthLagIntfStatus() { doHandleInput(lagInput()); }

void LibSm::handleEthLagIntfStatus(Kavro::IntfId lagId) {
  auto const in = lagInput();
  doHandleInput(in, lagId, [&](Interface::EthLagIntfStatus const* status) {
    // Whether the status is new, unchanged or replaced, the LAG is rebuilt:
    // every member's entries go and come back, and the copier keeps the
    // published directory still where nothing changed.
    doRetire(in, lagId);
    if (status) lagIntfStatusSmIs(Mox::ActivityConfig::emptyConfig(), lagId, status);
  });
}

}  // namespace Durmel
