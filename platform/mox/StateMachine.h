// State-machine plumbing: the activity a state machine runs in, its
// notification switch and its marked-for-deletion state, each changed only
// when the value changes and passed on to the reactors that watch its
// inputs; its input mutators, its whole passes over keyed inputs, its
// factory's last steps and the first steps of its teardown.
//
//   class Sm : public Mox::StateMachine<Sm> {
//    public:
//     struct MoxInput;  // a Mox::Reactor (mox/Reactor.h)
//     static Mox::Ptr<Sm> SmIs(Mox::Ptr<Mox::ActivityConfig> const& a, Input const* in) {
//       return moxStarted(new Sm(a, in));
//     }
//     ~Sm() override { moxRetireReactors(); }
//     void inputIs(Input const* in) { moxInputIs(input_, in); }
//     auto moxInputs() { return std::tie(input_); }
//
//    private:
//     Sm(Mox::Ptr<Mox::ActivityConfig> const& a, Input const* in) : StateMachine(a) { moxInputMake(input_, in); }
//     Mox::ReactorSlot<MoxInput> input_;
//   };
//
// Derived lists its input slots in moxInputs(); one that keeps reactors
// elsewhere too lists them all in moxForEachReactor instead. It may hand its
// notification switch to more than its reactors in
// moxNotificationActiveChanged(active).
#pragma once

#include <tuple>

#include "mox/Activity.h"
#include "mox/Base.h"
#include "mox/Ptr.h"
#include "mox/Reactor.h"

namespace Mox {

template <class Derived>
class StateMachine : public PtrInterface {
 public:
  // The factory's last step, on the machine it has just constructed: it is
  // switched on.
  static Ptr<Derived> moxStarted(Derived* made) {
    Ptr<Derived> sm(made);
    sm->hasNotificationActiveIs(true);
    return sm;
  }

  // Calls `f` with the reactor of each input slot moxInputs() lists.
  template <class F>
  void moxForEachReactor(F&& f) {
    std::apply([&f](auto&... slot) { (slot.apply(f), ...); }, derived().moxInputs());
  }

  ActivityConfig* moxFwkActivity() const noexcept { return activity_.ptr(); }
  bool hasNotificationActive() const noexcept { return notificationActive_; }

  void hasNotificationActiveIs(bool active) override {
    if (notificationActive_ == active) return;
    notificationActive_ = active;
    derived().moxForEachReactor([active](auto& reactor) { reactor.hasNotificationActiveIs(active); });
    derived().moxNotificationActiveChanged(active);
  }
  virtual void moxFwkActivityIs(Ptr<ActivityConfig> const& activity) {
    if (activity == activity_) return;
    activity_ = activity;
    derived().moxForEachReactor([&activity](auto& reactor) { reactor.moxFwkActivityIs(activity); });
  }
  virtual void moxDoZombieReactors(bool on) {
    if (moxMarkedForDeletion() == on) return;
    derived().moxForEachReactor([on](auto& reactor) { reactor.moxDoZombieReactors(on); });
    moxMarkedForDeletionIs(on);
  }

 protected:
  explicit StateMachine(Ptr<ActivityConfig> const& activity, bool notificationActive = false)
      : activity_(activity), notificationActive_(notificationActive) {}
  ~StateMachine() override = default;

  // Beyond the reactors, nothing takes the notification switch.
  void moxNotificationActiveChanged(bool) {}

  // At construction: the reactor over `notifier` (none when it is null),
  // with no handler run.
  template <class R, class Notifier>
  void moxInputMake(ReactorSlot<R>& slot, Notifier const* notifier) {
    slot.make(activity_, notifier, &derived());
  }
  // The input mutator: the reactor watches `notifier` with the machine's
  // activity, switch and marked-for-deletion state (ReactorSlot::is).
  template <class R, class Notifier>
  void moxInputIs(ReactorSlot<R>& slot, Notifier const* notifier) {
    slot.is(notifier, &derived(), activity_, notificationActive_, moxMarkedForDeletion());
  }
  // A whole pass over a keyed input: `handler`, one of the machine's keyed
  // handlers, takes the key of every entry `entries` walks, in order.
  template <class Entries, class Key>
  void moxHandleEach(Entries entries, void (Derived::*handler)(Key)) {
    for (; entries; ++entries) (derived().*handler)(entries.key());
  }
  // The destructor's first steps: the machine and its reactors are marked
  // for deletion and the reactors forget their owner, which is going.
  void moxRetireReactors() {
    moxDoZombieReactors(true);
    derived().moxForEachReactor([](auto& reactor) { reactor.ownerIs(nullptr); });
  }

 private:
  Derived& derived() noexcept { return static_cast<Derived&>(*this); }

  Ptr<ActivityConfig> activity_;
  bool notificationActive_;
};

}  // namespace Mox
