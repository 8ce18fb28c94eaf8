// A notifiee that an adapter makes and keeps to listen for it: registered in
// the watched object's notifiee list in the adapter's place, it holds only a
// raw back pointer to the adapter (its owner, itself a notifiee), which the
// owner clears before it lets go, and it passes on to the owner what
// concerns the owner as a notifiee: a change of the notification switch,
// a handler's exception and the watched object's last reference going.
// Each listener class adds the watched type's callbacks, each forwarding to
// the owner while the back pointer is set:
//
//   class Shelf::Adapter::Listener : public Mox::OwnedNotifiee<Shelf::NotifieeConst, Shelf::Adapter> {
//    public:
//     void onLabel() override {
//       if (Shelf::Adapter* adapter = owner()) adapter->onLabel();
//     }
//   };
//
//   // The adapter, at construction and in its destructor:
//   listener_ = new Shelf::Adapter::Listener;
//   listener_->ownerIs(this);
//   listener_->notifierIs(shelf);
//   listener_->isRegisteredNotifieeIs(true);
//   ...
//   listener_->isRegisteredNotifieeIs(false);
//   listener_->ownerIs(nullptr);
#pragma once

#include "mox/Base.h"
#include "mox/Notifiee.h"
#include "mox/Ptr.h"

namespace Mox {

// `Base` is the watched type's notifiee class, `Owner` the adapter.
template <class Base, class Owner>
class OwnedNotifiee : public Base {
 public:
  explicit OwnedNotifiee(Owner* owner = nullptr) noexcept : owner_(owner) {}

  Owner* owner() const noexcept { return owner_; }
  void ownerIs(Owner* owner) noexcept { owner_ = owner; }

  // A change made here (not one that marking made) goes to the owner too.
  void hasNotificationActiveIs(bool active) override {
    if (active == this->hasNotificationActive()) return;
    Base::hasNotificationActiveIs(active);
    if (owner_ && !this->moxMarkedForDeletion()) owner_->hasNotificationActiveIs(active);
  }
  // The notifier lists it where the owner belongs (an attribute-log
  // adapter at the head).
  PtrInterface::NotifieeConst* moxReactor() const override { return owner_ ? owner_ : Base::moxReactor(); }
  PtrInterface::NotifieeConst* moxRawReactor() const override { return moxReactor(); }
  using Base::onNotificationException;
  void onNotificationException(AttributeId id) override {
    if (owner_) owner_->onNotificationException(id);
  }
  // The owner hears of it first; then this notifiee stops listening.
  void onZeroReferences() override {
    if (owner_) owner_->onZeroReferences();
    Base::hasNotificationActiveIs(false);
  }

 protected:
  // Switches this notifiee alone, without telling the owner.
  void ownNotificationActiveIs(bool active) { Base::hasNotificationActiveIs(active); }

 private:
  Owner* owner_;
};

}  // namespace Mox
