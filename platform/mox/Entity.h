// Entities: named, reference-counted objects that sit in a tree (a raw,
// uncounted parent pointer, cleared by the parent before it lets go) and
// notify registered notifiees of their changes.
#pragma once

#include "mox/Base.h"
#include "mox/NboAttrLog.h"
#include "mox/Notifiee.h"
#include "mox/Ptr.h"

namespace Mox {

class Entity : public PtrInterface {
 public:
  class NotifieeConst;
  class MoxNboAttrLogSa;

  static MoxType const* _fwkType();

  explicit Entity(Name const& name) : name_(name) {}
  MoxType const* fwkType() const override;
  ~Entity() override = default;

  virtual Name name() const { return name_; }
  virtual Entity const* parent() const { return parent_; }
  virtual Entity* parent() { return parent_; }
  virtual void parentIs(Ptr<Entity> const& parent);
  virtual AttributeId parentAttrId() const { return parentAttrId_; }
  virtual void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }
  // Path of names from the root, separated by '/'.
  virtual String8 uriPath() const;
  virtual String8 fullName() const;
  // This entity's step in a path: its name, or for an element known by its
  // key (an unnamed one), the key's text.
  virtual String8 pathName() const { return name(); }
  // Name of one of this entity's attributes; the framework knows its own.
  virtual String8 attributeString(AttributeId id) const;
  virtual void moxNotifieeAdapterIs(Ptr<Entity const> const&) {}
  // Hook run after the parent changed.
  virtual void handleParent(Ptr<Entity> const&) {}

  // ---- attribute logs. Replicated types answer with their stream adapter
  // on a log; the others have none (mox/EntityAttrLogSa.h).
  //
  // The adapter bound to `out`, or null.
  virtual Ptr<MoxNboAttrLogSa const> moxNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const;
  virtual bool moxHasAttrLogInterface() const { return false; }
  virtual Ptr<MoxNboAttrLogSa> moxNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out);
  // Another adapter of this entity that shares `sa`'s message channel.
  virtual Ptr<MoxNboAttrLogSa> moxNboAttrLogSaForMsgChannel(Ptr<MoxNboAttrLogSa> const& sa) const;
  // The entity's adapter on `out`, made or adjusted; a type without an
  // attribute-log interface raises a range error.
  virtual Ptr<MoxNboAttrLogSa> moxNboAttrLogSaIs(PtrInterface::NotifieeConst::Mox_BitSet bits, unsigned flags,
                                                 Ptr<NboAttrLog::Out> const& out, PtrInterface* reactor);
  // Takes the adapter on `out` out of its log and returns it (null if none).
  virtual Ptr<MoxNboAttrLogSa> moxNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out);
  // The list of the entity's notifiees, where its adapters' listeners are;
  // null for an entity that notifies nobody.
  virtual NotifierList const* moxNotifieeList() const { return nullptr; }

 private:
  Name name_;
  Entity* parent_ = nullptr;
  AttributeId parentAttrId_ = 0;
};

class Entity::NotifieeConst : public PtrInterface::NotifieeConst {
 public:
  virtual void onParent() {}
  virtual void onVersion() {}
};

// The generated notifiee pattern for a notifier type T: watches only objects
// of type T (anything else counts as null) and names itself after it.
template <class T, class Base = Entity::NotifieeConst>
class NotifieeOf : public Base {
 public:
  using Notifier = T;

  T const* notifier() const noexcept { return static_cast<T const*>(this->moxNotifier()); }
  void notifierIs(Ptr<PtrInterface const> const& p) override {
    T const* typed = dynamic_cast<T const*>(p.ptr());
    if (typed == notifier()) return;
    this->moxNotifierIs(typed, typed ? &typed->moxNotifiees() : nullptr);
  }
  Name name() const override {
    T const* n = notifier();
    return n ? Name(n->name()) : Name();
  }
};

// A notifiee of a keyed collection: names the collection's key, which a
// reactor that defers changes keeps until their delivery (mox/Reactor.h).
template <class T, class Key, class Base = Entity::NotifieeConst>
class KeyedNotifieeOf : public NotifieeOf<T, Base> {
 public:
  using MoxKey = Key;
};

// The mutable notifiee: the same operations, with write access to the
// notifier.
template <class ConstNotifiee>
class MutableNotifiee : public ConstNotifiee {
 public:
  using Notifier = typename ConstNotifiee::Notifier;
  Notifier* notifier() const noexcept { return const_cast<Notifier*>(ConstNotifiee::notifier()); }
};

// Notifier side of the pattern: the list and the framework notifications
// every notifying entity delivers.
class NotifierBase {
 public:
  NotifierList& moxNotifiees() const noexcept { return notifiees_; }

 protected:
  template <class N, class Handler>
  void moxDeliver(AttributeId id, Handler&& handler) const {
    notifiees_.deliver<N>(id, static_cast<Handler&&>(handler));
  }

 private:
  mutable NotifierList notifiees_;
};

}  // namespace Mox
