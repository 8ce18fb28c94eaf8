#include "mox/Notifiee.h"

#include "mox/Activity.h"

namespace Mox {

using Notifiee = PtrInterface::NotifieeConst;

// ---- NotifierList

void NotifierList::push(Notifiee* n, bool atHead) noexcept {
  // Both ends work alike with the links swapped: `outward` points past the
  // end n takes, `inward` into the list.
  Notifiee*& end = atHead ? head_ : tail_;
  Notifiee*& other = atHead ? tail_ : head_;
  Notifiee* Notifiee::*const outward = atHead ? &Notifiee::prev_ : &Notifiee::next_;
  Notifiee* Notifiee::*const inward = atHead ? &Notifiee::next_ : &Notifiee::prev_;
  n->*outward = nullptr;
  n->*inward = end;
  if (end) end->*outward = n;
  else other = n;
  end = n;
  n->linked_ = true;
}

void NotifierList::unlink(Notifiee* n) noexcept {
  if (!n->linked_) return;
  unlist(n);
  if (n->prev_) n->prev_->next_ = n->next_;
  else head_ = n->next_;
  if (n->next_) n->next_->prev_ = n->prev_;
  else tail_ = n->prev_;
  n->prev_ = n->next_ = nullptr;
  n->linked_ = false;
}

void NotifierList::list(Notifiee* n, bool atHead) noexcept {
  if (n->listed_) return;
  unlink(n);
  push(n, atHead);
  n->listed_ = true;
  ++count_;
  ++changes_;
}

void NotifierList::unlist(Notifiee* n) noexcept {
  if (!n->listed_) return;
  n->listed_ = false;
  --count_;
  ++changes_;
}

void NotifierList::unlinkAll() noexcept {
  while (Notifiee* n = head_) {
    unlink(n);
    // The notifier is going: nobody may reach it through this notifiee. One
    // that counted a reference (the notifier is non-destructing or deleted
    // outright) must not drop it later either.
    n->list_ = nullptr;
    n->notifier_ = nullptr;
    n->holdsNotifierRef_ = false;
  }
}

// ---- delivery

void reportNotificationException(Notifiee& n, AttributeId id) { n.onNotificationException(id); }

// ---- NotifieeConst

Notifiee::~NotifieeConst() {
  if (list_) list_->unlink(this);
  if (holdsNotifierRef_ && notifier_) notifier_->delRef();
}

void Notifiee::hasNotificationActiveIs(bool active) {
  if (active_ == active) return;
  active_ = active;
  syncMembership();
}

void Notifiee::isRegisteredNotifieeIs(bool registered) const {
  if (registered_ == registered) return;
  registered_ = registered;
  syncMembership();
}

void Notifiee::syncMembership() const {
  bool const want = shouldBeListed();
  if (want && !listed_) join();
  else if (!want && listed_) leave();
}

void Notifiee::join() const {
  Notifiee const* reactor = moxReactor();
  list_->list(const_cast<Notifiee*>(this), reactor && reactor->isStreamAdapter());
}

void Notifiee::leave() const {
  if (list_) list_->unlist(const_cast<Notifiee*>(this));
}

void Notifiee::notifierIs(Ptr<PtrInterface const> const& notifier) {
  // Untyped notifiees can watch nothing: they do not know a notifier's list.
  if (notifier) return;
  moxNotifierIs(nullptr, nullptr);
}

void Notifiee::moxNotifierIs(PtrInterface const* notifier, NotifierList* list) {
  if (notifier == notifier_) return;
  if (list_) list_->unlink(this);
  PtrInterface const* old = notifier_;
  bool const heldOld = holdsNotifierRef_;
  notifier_ = notifier;
  list_ = list;
  holdsNotifierRef_ = !weak_ && notifier;
  if (holdsNotifierRef_) notifier->newRef();
  if (list_) list_->push(this, false);
  syncMembership();
  if (heldOld && old) old->delRef();
}

void Notifiee::isWeakReferenceIs(bool weak) {
  if (weak_ == weak) return;
  weak_ = weak;
  if (!notifier_) return;
  if (weak && holdsNotifierRef_) {
    holdsNotifierRef_ = false;
    notifier_->delRef();
  } else if (!weak && !holdsNotifierRef_) {
    holdsNotifierRef_ = true;
    notifier_->newRef();
  }
}

ActivitySm* Notifiee::actsm() { return moxActivitySmFor(moxFwkActivity()); }

bool Notifiee::moxOnAttribute(AttributeId id, std::uint8_t& pending) {
  if (delivering_) return false;
  ActivitySm* sm = actsm();
  if (!sm || !sm->config()) return false;
  if (pendingAttr_ == attributeIdNone) pendingAttr_ = id;
  else if (pendingAttr_ != id && pendingAttr_ != attributeIdAll) pendingAttr_ = attributeIdUnspecified;
  if (pending < 255) ++pending;
  sm->enqueue(this);
  return true;
}

void Notifiee::moxActivityChanged() {
  if (!queuedIn_ && pendingAttr_ == attributeIdNone) return;
  ActivitySm* sm = actsm();
  if (sm && !sm->config()) sm = nullptr;  // an activity that went away defers nothing
  if (sm && queuedIn_ == sm) return;
  queuedIn_ = nullptr;
  if (sm) {
    sm->enqueue(this);
    return;
  }
  // Inside its own delivery the change being delivered is not waiting any
  // more, and anything new is handled at once anyway.
  if (!delivering_) moxDeliverPending(moxFwkActivity());
}

void Notifiee::moxDeliverPending(ActivityConfig* activity) {
  // The handler may drop the last outside reference to this notifiee.
  bool const counted = references() > 0;
  if (counted) {
    newRef();
    ++frameworkRefs_;
  }
  bool const nested = delivering_;
  delivering_ = true;
  try {
    handleNotification(activity);
  } catch (...) {
    try {
      handleNotificationException();
    } catch (...) {
      activityManager()->noteUncaught();
    }
  }
  delivering_ = nested;
  if (counted) {
    --frameworkRefs_;
    delRef();
  }
}

void Notifiee::redispatch(ActivitySm* sm) {
  if (sm && pendingAttr_ != attributeIdNone) sm->enqueue(this);
}

void Notifiee::handleNotification(ActivityConfig* activity) {
  AttributeId id = pendingAttr_;
  pendingAttr_ = attributeIdNone;
  handleDefault(activity, id, true);
}

void Notifiee::handleDefault(ActivityConfig*, AttributeId id, bool unhandled) {
  if (unhandled && id != attributeIdNone) onAttribute(id);
}

}  // namespace Mox
