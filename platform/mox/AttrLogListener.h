// The listener of a replicated type's stream adapter: the notifiee the
// adapter makes and registers in its entity's list (at the head, since its
// reactor is the adapter), forwarding the entity's changes to the adapter
// while its back pointer is set. Each type's listener adds its change
// handler:
//
//   class Shelf::MoxNboAttrLogSa::MoxNboAttrLogSaAdapter_
//       : public Mox::AttrLogListener<Shelf, Shelf::MoxNboAttrLogSa> {
//    public:
//     void onLabel() override { toAdapter(&MoxNboAttrLogSa::onLabel); }
//   };
#pragma once

#include "mox/Notifiee.h"
#include "mox/OwnedNotifiee.h"
#include "mox/Ptr.h"

namespace Mox {

// The listener of an adapter: registered in the entity's notifiee list (at
// its head, since its reactor is the adapter), forwarding to the adapter
// while its back pointer is set. Each type's listener adds its change
// handler.
template <class T, class Sa>
class AttrLogListener : public OwnedNotifiee<typename T::NotifieeConst, Sa> {
 public:
  Sa* moxReactorAdapter() const noexcept { return this->owner(); }
  void moxReactorAdapterIs(Sa* sa) noexcept { this->ownerIs(sa); }

  void onIsNondestructing() override { toAdapter(&Sa::onIsNondestructing); }
  void moxDoZombieReactors(bool marked) {
    this->ownNotificationActiveIs(!marked);
    this->moxMarkedForDeletionIs(marked);
  }

  // Registers with `entity`, weakly, for the adapter `sa`. The listener's
  // class is the adapter's MoxNboAttrLogSaAdapter_, which adds the type's
  // change handler.
  static Ptr<AttrLogListener> MoxNboAttrLogSaAdapter_Is(T const* entity, Sa* sa) {
    Ptr<AttrLogListener> l(new typename Sa::MoxNboAttrLogSaAdapter_());
    l->moxReactorAdapterIs(sa);
    l->isWeakReferenceIs(true);
    l->isRegisteredNotifieeIs(true);
    l->notifierIs(Ptr<PtrInterface const>(entity));
    l->ownNotificationActiveIs(true);
    return l;
  }

 protected:
  // Hands a change to the adapter's handler while the back pointer is set.
  template <class Handler, class... A>
  void toAdapter(Handler handler, A const&... a) const {
    if (Sa* sa = this->owner()) (sa->*handler)(a...);
  }
};

}  // namespace Mox
