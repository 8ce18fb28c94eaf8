// Reactor plumbing: a notifiee nested in a state machine that watches one
// input for it. It holds the activity it runs in and that activity's state
// machine, a raw back pointer to its owner (the owner clears it before it
// lets go), its own notification switch, a marked-for-deletion flag, and
// what a change offered to the framework for deferred delivery leaves
// behind until it is delivered.
//
//   struct Sm::MoxInput : Mox::Reactor<MoxInput, Input, Sm, Input::attrIdMember> {
//     MOX_REACTOR_ON(Member, handleMember);
//   };
//
// The second argument is the watched input, whose NotifieeConst the
// reactor is. The fourth is the watched attribute, under which changes are
// offered to the framework for deferred delivery; without it (none) they
// are handled as they happen and the reactor keeps nothing for later.
// MOX_REACTOR_ON names the owner's handler of the watched keyed collection
// (for a notifiee base that names its MoxKey): it is called with the key of
// one change and without a key for the whole input, only while the reactor
// has an owner and is not marked for deletion. A reactor that does more
// around the owner's handlers leaves the macro out and defines its
// overrides and moxHandleKeyed(owner, key) or moxHandleWhole(owner) itself.
// Keyed changes go through moxOnKeyed(key), a change of an input without
// keys through moxOnChange(), a whole-collection change through
// moxOnWhole(). The owner's ReactorSlot makes the reactor, so a reactor
// declares no constructor unless it keeps more than the framework does.
#pragma once

#include <cstdint>
#include <type_traits>

#include "mox/Activity.h"
#include "mox/Notifiee.h"

namespace Mox {

namespace reactor_detail {
// The key of a notifiee base that names one (MoxKey), else NoKey.
struct NoKey {};
template <class Base, class = void>
struct KeyOf {
  using type = NoKey;
};
template <class Base>
struct KeyOf<Base, std::void_t<typename Base::MoxKey>> {
  using type = typename Base::MoxKey;
};
}  // namespace reactor_detail

template <class R>
class ReactorSlot;

template <class Derived, class Input, class OwnerType, AttributeId watchedAttr = attributeIdNone>
class Reactor : public Input::NotifieeConst {
  using Base = typename Input::NotifieeConst;

 public:
  using Notifier = typename Base::Notifier;
  using Owner = OwnerType;
  using Key = typename reactor_detail::KeyOf<Base>::type;
  static constexpr bool keyed = !std::is_same_v<Key, reactor_detail::NoKey>;
  static constexpr bool defers = watchedAttr != attributeIdNone;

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
  // The owner lets go: marked for deletion, without an owner, switched off.
  void moxDetach() {
    moxDoZombieReactors(true);
    ownerIs(nullptr);
    hasNotificationActiveIs(false);
  }

  // Re-pointing after construction: a new notifier brings a whole-collection
  // pass, then the reactor registers with it.
  void notifierIs(Ptr<PtrInterface const> const& p) override {
    Notifier const* typed = dynamic_cast<Notifier const*>(p.ptr());
    if (typed == this->notifier()) return;
    Base::notifierIs(p);
    if (typed) moxOnWhole();
    this->isRegisteredNotifieeIs(true);
  }

  // Deferred delivery: one pending keyed change replays the keyed handler
  // with the stored key, a burst the whole-collection handler; a pending
  // change of an input without keys replays its handler.
  void handleNotification(ActivityConfig* activity) override {
    if constexpr (!defers) Base::handleNotification(activity);
    else moxHandleDeferred(activity);
  }

  // Made by its owner's input mutator (ReactorSlot::is): the owner takes in
  // the input it now watches. A reactor whose first look would find nothing
  // to do says so by hiding this.
  void moxOnWatchStart() { moxOnWhole(); }

 protected:
  Reactor() = default;
  Reactor(Ptr<ActivityConfig> const& activity, Notifier const* notifier, Owner* owner) {
    moxStart(activity, notifier, owner);
  }

  // A keyed change: deferred into the activity when the framework takes it,
  // handled now otherwise.
  void moxOnKeyed(Key const& key) requires(keyed&& defers) {
    Key const waiting = pendingKey_;
    pendingKey_ = key;
    if (this->moxOnAttribute(watchedAttr, pendingCount_)) return;
    // Handled now: the stored key stays that of the change still waiting.
    pendingKey_ = waiting;
    if (this->moxMarkedForDeletion()) return;
    if (Owner* o = owner_) derived().moxHandleKeyed(*o, key);
  }
  // A change of an input without keys, deferred or handled now alike.
  void moxOnChange() requires(!keyed && defers) {
    if (this->moxOnAttribute(watchedAttr, pendingCount_)) return;
    moxOnWhole();
  }
  void moxOnWhole() {
    if (this->moxMarkedForDeletion()) return;
    if (Owner* o = owner_) derived().moxHandleWhole(*o);
  }

 private:
  template <class R>
  friend class ReactorSlot;

  Derived& derived() noexcept { return static_cast<Derived&>(*this); }

  // Construction's steps: the notifier is set through the base (no handler
  // runs), then the activity, then registration.
  void moxStart(Ptr<ActivityConfig> const& activity, Notifier const* notifier, Owner* owner) {
    owner_ = owner;
    Base::notifierIs(Ptr<PtrInterface const>(notifier));
    moxFwkActivityIs(activity);
    this->isRegisteredNotifieeIs(true);
  }

  void moxHandleDeferred(ActivityConfig* activity) {
    AttributeId const id = this->moxPendingAttributeId();
    this->moxPendingAttributeIdIs(attributeIdNone);
    ActivitySm* sm = actsm();
    if (id != watchedAttr && id != attributeIdUnspecified && id != attributeIdAll) {
      if constexpr (!keyed) pendingCount_ = 0;
      this->handleDefault(activity, id, true);
      return;
    }
    std::uint8_t const count = pendingCount_;
    pendingCount_ = 0;
    if constexpr (keyed) {
      if (id == attributeIdAll || count >= 2) moxOnWhole();
      else if (count == 1) {
        Key const key = pendingKey_;
        moxOnKeyed(key);
      }
    } else {
      moxOnChange();
    }
    if (id == watchedAttr) return;
    this->redispatch(sm);
    this->handleDefault(activity, id, false);
  }

  // What a deferred change leaves behind until its delivery: how many came
  // (a burst counts 2 or more) and, of a keyed collection, the key of the
  // one that came alone.
  using PendingKey = std::conditional_t<keyed && defers, Key, reactor_detail::NoKey>;

  Owner* owner_ = nullptr;
  Ptr<ActivityConfig> activity_;
  ActivitySm* actsm_ = nullptr;
  [[no_unique_address]] PendingKey pendingKey_{};
  bool active_ = true;  // mirrors the framework notifiee, which starts on
  std::uint8_t pendingCount_ = 0;
};

// An owner's input: at most one reactor, over one notifier, which the owner
// can re-point and drop.
template <class R>
class ReactorSlot {
 public:
  // The reactor class may still be incomplete where the slot is declared,
  // so its types appear only in templates and deduced return types.
  R* reactor() const noexcept { return reactor_.ptr(); }
  auto notifier() const noexcept { return reactor_ ? reactor_->notifier() : nullptr; }
  explicit operator bool() const noexcept { return bool(reactor_); }
  // Calls `f` with the reactor, if there is one.
  template <class F>
  void apply(F&& f) const {
    if (reactor_) f(*reactor_);
  }

  // At construction: watch `notifier` without running a handler.
  template <class Notifier, class Owner>
  void make(Ptr<ActivityConfig> const& activity, Notifier const* notifier, Owner* owner) {
    if (notifier) reactor_ = made(activity, notifier, owner);
  }
  // The input mutator: the same notifier changes nothing and null drops the
  // reactor; otherwise the reactor is re-pointed (a whole-collection pass)
  // or made (its moxOnWatchStart), and takes the owner's marked-for-deletion
  // state.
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
      reactor_ = made(activity, notifier, owner);
      reactor_->hasNotificationActiveIs(active);
      if (!marked) reactor_->moxOnWatchStart();
    }
    reactor_->moxDoZombieReactors(marked);
  }
  // A dropped reactor is marked for deletion, forgets its owner and is
  // switched off.
  void drop() {
    if (!reactor_) return;
    reactor_->moxDetach();
    reactor_ = nullptr;
  }

 private:
  template <class Notifier, class Owner>
  static R* made(Ptr<ActivityConfig> const& activity, Notifier const* notifier, Owner* owner) {
    R* r = new R;
    r->moxStart(activity, notifier, owner);
    return r;
  }

  Ptr<R> reactor_;
};

}  // namespace Mox

// The notifiee overrides of a reactor on keyed collection `Member` of its
// input, and its handlers, which call the owner's `handler`: with the key
// of one change, and without one for the whole collection. C++ cannot make
// member names from a template, so they are written once here.
#define MOX_REACTOR_ON(Member, handler)                                                  \
  /* on##Member(key), on##Member(), moxHandleKeyed(owner, key), moxHandleWhole(owner) */ \
  void on##Member(Key key) override { moxOnKeyed(key); }                                 \
  void on##Member() override { moxOnWhole(); }                                           \
  void moxHandleKeyed(Owner& owner, Key const& key) { owner.handler(key); }              \
  void moxHandleWhole(Owner& owner) { owner.handler(); }                                 \
  static_assert(true)
