// Reactor plumbing: a notifiee nested in a state machine that watches one
// input for it. It holds the activity it runs in and that activity's state
// machine, a raw back pointer to its owner (the owner clears it before it
// lets go), its own notification switch and a marked-for-deletion flag, and
// offers keyed changes to the framework for deferred delivery.
//
// Derived supplies moxHandleKeyed(key) and moxHandleWhole(), which call the
// owner's handlers, and the watched collection's id as moxWatchedAttr.
#pragma once

#include "mox/Activity.h"
#include "mox/Notifiee.h"

namespace Mox {

template <class Derived, class Base, class OwnerType>
class Reactor : public Base {
 public:
  using Notifier = typename Base::Notifier;
  using Owner = OwnerType;

  Owner* owner() const noexcept { return owner_; }
  void ownerIs(Owner* owner) noexcept { owner_ = owner; }

  ActivityConfig* moxFwkActivity() override { return activity_.ptr(); }
  ActivityConfig const* moxFwkActivity() const override { return activity_.ptr(); }
  ActivitySm* actsm() override { return actsm_; }
  // Takes the activity and derives its state machine; a change still
  // waiting in the old activity moves to the new one (or is handled now).
  void moxFwkActivityIs(Ptr<ActivityConfig> const& activity) {
    Ptr<ActivityConfig> const old = activity_;  // lives until the change has moved
    activity_ = activity;
    actsm_ = moxActivitySmFor(activity.ptr());
    this->moxActivityChanged();
  }

  // Passed to the framework's notifiee only when the reactor's own flag
  // changes.
  void hasNotificationActiveIs(bool active) override {
    if (active_ == active) return;
    active_ = active;
    Base::hasNotificationActiveIs(active);
  }

  // A reactor marked for deletion ignores every notification; one that
  // watches something also switches its notifications off meanwhile.
  virtual void moxDoZombieReactors(bool on) {
    if (this->moxMarkedForDeletion() == on) return;
    if (this->moxNotifier()) hasNotificationActiveIs(!on);
    this->moxMarkedForDeletionIs(on);
  }

  // Re-pointing after construction: a new notifier brings a whole-collection
  // pass, then the reactor registers with it.
  void notifierIs(Ptr<PtrInterface const> const& p) override {
    Notifier const* typed = dynamic_cast<Notifier const*>(p.ptr());
    if (typed == this->notifier()) return;
    Base::notifierIs(p);
    if (typed && !this->moxMarkedForDeletion()) derived().moxHandleWhole();
    this->isRegisteredNotifieeIs(true);
  }

 protected:
  // Construction: the notifier is set through the base (no handler runs),
  // then the activity, then registration.
  Reactor(Ptr<ActivityConfig> const& activity, Notifier const* notifier, Owner* owner) : owner_(owner) {
    Base::notifierIs(Ptr<PtrInterface const>(notifier));
    moxFwkActivityIs(activity);
    this->isRegisteredNotifieeIs(true);
  }

  // A keyed change: deferred into the activity when the framework takes it,
  // handled now otherwise.
  template <class Key>
  void moxOnKeyed(Key const& key) {
    Key const waiting = this->moxKey_;
    this->moxKey_ = key;
    if (this->moxOnAttribute(Derived::moxWatchedAttr, this->moxPending_)) return;
    // Handled now: the stored key stays that of the change still waiting.
    this->moxKey_ = waiting;
    if (!this->moxMarkedForDeletion()) derived().moxHandleKeyed(key);
  }
  void moxOnWhole() {
    if (!this->moxMarkedForDeletion()) derived().moxHandleWhole();
  }

  // Deferred delivery of a keyed collection: one pending change replays the
  // keyed handler with the stored key, a burst the whole-collection handler.
  void moxHandleDeferred(ActivityConfig* activity) {
    AttributeId const id = this->moxPendingAttributeId();
    this->moxPendingAttributeIdIs(attributeIdNone);
    ActivitySm* sm = actsm();
    if (id != Derived::moxWatchedAttr && id != attributeIdUnspecified && id != attributeIdAll) {
      this->handleDefault(activity, id, true);
      return;
    }
    std::uint8_t const count = this->moxPending_;
    this->moxPending_ = 0;
    if (id == attributeIdAll || count >= 2) moxOnWhole();
    else if (count == 1) {
      auto const key = this->moxKey_;
      moxOnKeyed(key);
    }
    if (id == Derived::moxWatchedAttr) return;
    this->redispatch(sm);
    this->handleDefault(activity, id, false);
  }

 private:
  Derived& derived() noexcept { return static_cast<Derived&>(*this); }

  Owner* owner_;
  Ptr<ActivityConfig> activity_;
  ActivitySm* actsm_ = nullptr;
  bool active_ = true;  // mirrors the framework notifiee, which starts on
};

// An owner's input: at most one reactor, over one notifier, which the owner
// can re-point, drop, and keep in step with its own activity, notification
// switch and marked-for-deletion state.
template <class R>
class ReactorSlot {
 public:
  // The reactor class may still be incomplete where the slot is declared,
  // so its types appear only in templates and deduced return types.
  R* reactor() const noexcept { return reactor_.ptr(); }
  auto notifier() const noexcept { return reactor_ ? reactor_->notifier() : nullptr; }
  explicit operator bool() const noexcept { return bool(reactor_); }

  // At construction: watch `notifier` without running a handler.
  template <class Notifier, class Owner>
  void make(Ptr<ActivityConfig> const& activity, Notifier const* notifier, Owner* owner) {
    if (notifier) reactor_ = new R(activity, notifier, owner);
  }
  // The input mutator: the same notifier changes nothing and null drops the
  // reactor; otherwise the reactor is re-pointed or made, either way with a
  // whole-collection pass, and takes the owner's marked-for-deletion state.
  template <class Notifier, class Owner>
  void is(Notifier const* notifier, Owner* owner, Ptr<ActivityConfig> const& activity, bool active, bool marked) {
    if (reactor_ && reactor_->notifier() == notifier) return;
    if (!notifier) {
      drop();
      return;
    }
    if (reactor_) {
      reactor_->notifierIs(Ptr<PtrInterface const>(notifier));
    } else {
      reactor_ = new R(activity, notifier, owner);
      reactor_->hasNotificationActiveIs(active);
      if (!marked) reactor_->moxHandleWhole();
    }
    reactor_->moxDoZombieReactors(marked);
  }
  // A dropped reactor is marked for deletion and forgets its owner.
  void drop() {
    if (!reactor_) return;
    reactor_->moxDoZombieReactors(true);
    reactor_->ownerIs(nullptr);
    reactor_ = nullptr;
  }
  void ownerClear() noexcept {
    if (reactor_) reactor_->ownerIs(nullptr);
  }
  void activityIs(Ptr<ActivityConfig> const& activity) {
    if (reactor_) reactor_->moxFwkActivityIs(activity);
  }
  void notificationActiveIs(bool active) {
    if (reactor_) reactor_->hasNotificationActiveIs(active);
  }
  void zombieIs(bool on) {
    if (reactor_) reactor_->moxDoZombieReactors(on);
  }

 private:
  Ptr<R> reactor_;
};

}  // namespace Mox
