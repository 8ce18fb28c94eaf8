/*
 * Follows the member set of one LAG and reports each membership to LibSm::doOnLagMember as a yes
 * or no. The constructor attaches the reactor first; handleInitialized then sets initialized_,
 * which the handlers test before doing anything, and replays the members already present. Later
 * notifications reach the handleMember that takes a member, which reads the status again, so
 * joining and leaving share one path.
 */
#include "derivation/EthLagIntfStatusSm.h"

#include "derivation/LibSm.h"
#include "model/Trace.h"

namespace Durmel {

EthLagIntfStatusSm::EthLagIntfStatusSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Kavro::IntfId lagId,
                                       Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus, LibSm* libSm)
    : SubSm(moxFwkActivity, lagId, libSm) {
  moxInputMake(intfStatus_, intfStatus.ptr());
  handleInitialized();
}

Mox::Ptr<EthLagIntfStatusSm> EthLagIntfStatusSm::EthLagIntfStatusSmIs(
    Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Kavro::IntfId lagId,
    Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus, LibSm* libSm) {
  return moxStarted(new EthLagIntfStatusSm(moxFwkActivity, lagId, intfStatus, libSm));
}

EthLagIntfStatusSm::~EthLagIntfStatusSm() { moxRetireReactors(); }

void EthLagIntfStatusSm::intfStatusIs(Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus) {
  moxInputIs(intfStatus_, intfStatus.ptr());
}

void EthLagIntfStatusSm::intfStatusDel() { intfStatus_.drop(); }

void EthLagIntfStatusSm::handleInitialized() {
  DURMEL_TRACE(8, "handleInitialized", "void Durmel::EthLagIntfStatusSm::handleInitialized()");
  initialized_ = true;
  handleMember();
}

void EthLagIntfStatusSm::handleMember() {
  DURMEL_TRACE(8, "handleMember", "void Durmel::EthLagIntfStatusSm::handleMember()");
  if (!initialized_) return;
  Interface::EthLagIntfStatus const* status = intfStatus();
  // The replay visits only the members present now, so it reports joins and says nothing of a
  // member that has left.
  if (status) moxHandleEach(status->memberIteratorConst(), &EthLagIntfStatusSm::handleMember);
}

void EthLagIntfStatusSm::handleMember(Kavro::IntfId member) {
  DURMEL_TRACE(8, "handleMember",
               "void Durmel::EthLagIntfStatusSm::handleMember(Kavro::IntfId)"
                   << " intf " << member);
  if (!initialized_ || !libSm_) return;
  // The current membership decides, whatever the notification was about.
  Interface::EthLagIntfStatus const* status = intfStatus();
  // Without a status the last argument is false: the member is reported as gone, not skipped.
  libSm_->doOnLagMember(lagId(), member, status && status->member(member));
}

}  // namespace Durmel
