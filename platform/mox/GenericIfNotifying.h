// Adapters of notifying entities: the adapter owns a forwarder, a notifiee
// of the held entity that turns the entity's changes into generic
// notifications of the adapter, which generic clients observe (a described
// type's adapter is written by MOX_NOTIFYING_ADAPTER, mox/DescribedGenericIf.h):
//
//   class Shelf::GenericIf_ : public Mox::GenericIfNotifyingEntity<Shelf::GenericIf_, Shelf> {
//    public:
//     using GenericIfNotifyingEntity::GenericIfNotifyingEntity;
//     class GenericIf_Adapter_ : public Mox::GenericIfForwarder<Shelf::Notifiee> {
//      public:
//       void onItem(std::uint32_t key) override { forward(259, key); }
//       void onItem() override { forwardWhole(259); }
//     };
//   };
//
//   g->observerIs([](Mox::AttributeId id, Mox::Ptr<Mox::GenericIf const> const& key) { ... });
#pragma once

#include "mox/GenericConvert.h"
#include "mox/GenericIfCore.h"
#include "mox/GenericIfObject.h"
#include "mox/OwnedNotifiee.h"
#include "mox/Ptr.h"

namespace Mox {

// The notifiee a notifying entity's adapter owns (its GenericIf_Adapter_):
// it watches the held entity and turns the entity's changes into generic
// notifications of the adapter. `Notifiee` is the entity's notifiee class;
// each entity type's forwarder derives from this and states its callbacks
// with forward(). It holds no counted reference to the entity, which the
// adapter holds, and only a raw one to the adapter, which owns it.
template <class Notifiee>
class GenericIfForwarder : public OwnedNotifiee<Notifiee, GenericIf> {
  using Base = OwnedNotifiee<Notifiee, GenericIf>;

 public:
  // Its owner, which makes it, sets itself.
  GenericIfForwarder() { this->isWeakReferenceIs(true); }

  // Every entity notifies this one the same way.
  void onIsNondestructing() override { forward(attrIdIsNondestructing); }

  // Marked: stops listening; unmarked: listens again if the owner does.
  // The owner, which marks it, is not told back.
  void moxMarkedForDeletionIs(bool marked) const {
    if (marked == this->moxMarkedForDeletion()) return;
    auto* self = const_cast<GenericIfForwarder*>(this);
    GenericIf const* owner = this->owner();
    if (this->moxNotifier()) self->ownNotificationActiveIs(!marked && (!owner || owner->hasNotificationActive()));
    PtrInterface::moxMarkedForDeletionIs(marked);
  }

 protected:
  // Offers the change for deferred delivery, else delivers it now.
  void forward(AttributeId id) const {
    if (GenericIf* o = this->owner())
      if (!o->moxOnAttribute(id)) o->onAttribute(id);
  }
  // The same with the element's key, as a generic value as const as the
  // owner.
  template <class Key>
  void forward(AttributeId id, Key const& key) const {
    if (GenericIf* o = this->owner()) {
      Ptr<GenericIf const> const k = toGeneric(key, o->isConst());
      if (!o->moxOnAttribute(id, k)) o->onAttribute(id, k);
    }
  }
  // A change of the whole collection: delivered now.
  void forwardWhole(AttributeId id) const {
    if (GenericIf* o = this->owner()) o->onAttribute(id);
  }
};

// The adapter base of a notifying entity type T: an object adapter that
// owns a Self::GenericIf_Adapter_ (a GenericIfForwarder over T's notifiee
// class), made with it, registered on the held entity and kept on it, and
// switched and marked with it.
template <class Self, class T>
class GenericIfNotifyingEntity : public GenericIfObject<Self, T> {
  using Base = GenericIfObject<Self, T>;

 public:
  explicit GenericIfNotifyingEntity(Ptr<T> const& entity = nullptr, bool isConst = false)
      : Base(entity, isConst), forwarder_(newForwarder(this)) {
    forwarder_->notifierIs(Ptr<PtrInterface const>(entity.ptr()));
    forwarder_->isRegisteredNotifieeIs(true);
  }
  ~GenericIfNotifyingEntity() override {
    genericIf_Adapter_()->ownerIs(nullptr);
    forwarder_->notifierIs(nullptr);
  }

  auto* genericIf_Adapter_() const noexcept {
    return static_cast<typename Self::GenericIf_Adapter_*>(forwarder_.ptr());
  }

  void ptrIs(Ptr<PtrInterface> const& object) override {
    Base::ptrIs(object);
    forwarder_->notifierIs(object);
  }
  void notifierIs(Ptr<PtrInterface const> const& notifier) override { forwarder_->notifierIs(notifier); }
  void hasNotificationActiveIs(bool active) override {
    if (active == this->hasNotificationActive()) return;
    Base::hasNotificationActiveIs(active);
    forwarder_->hasNotificationActiveIs(active);
  }
  void moxMarkedForDeletionIs(bool marked) const override {
    if (marked == this->moxMarkedForDeletion()) return;
    genericIf_Adapter_()->moxMarkedForDeletionIs(marked);
    Base::moxMarkedForDeletionIs(marked);
  }

 private:
  static Ptr<PtrInterface::NotifieeConst> newForwarder(GenericIf* owner) {
    auto* forwarder = new typename Self::GenericIf_Adapter_();
    forwarder->ownerIs(owner);
    return Ptr<PtrInterface::NotifieeConst>(forwarder);
  }

  Ptr<PtrInterface::NotifieeConst> forwarder_;
};

}  // namespace Mox
