// The generated collection pattern: value collections (entries in place in
// one table), entity collections (the entities themselves are the
// members), their iterators, and the framework notifications of notifying
// entities.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "mox/Entity.h"
#include "mox/FlatHashMap.h"
#include "mox/HashMap.h"
#include "mox/Text.h"

namespace Mox {

// A keyed collection of values, stored in place in one open-addressed table
// (FlatHashMap): a lookup reads the collection and the entry's line, an
// insert into a table with room, an in-place change and a removal allocate
// nothing. Absent keys read as the default value. Entry pointers are valid
// until the next change of the collection; iterators hold a key and survive
// any change.
template <class Key, class Value>
class ValueCollection {
 public:
  using Map = FlatHashMap<Key, Value, FlatStorage::follow>;
  using Entry = typename Map::Entry;

  Value get(Key const& key) const {
    Entry const* e = map_.find(key);
    return e ? e->value() : Value();
  }
  Entry const* entry(Key const& key) const noexcept { return map_.find(key); }
  Entry const* entry(Key const& key, std::uint32_t order) const noexcept { return map_.find(key, order); }
  // By a key's order (Map::orderOf), for a key looked up in several maps.
  Value get(Key const& key, std::uint32_t order) const {
    Entry const* e = map_.find(key, order);
    return e ? e->value() : Value();
  }
  // Removes `key`'s value when `wanted` accepts it, calling `before` between
  // the test and the removal: one probe for both. The removed value, or none.
  template <class Wanted, class Before>
  std::optional<Value> removeIf(Key const& key, Wanted&& wanted, Before&& before) {
    std::size_t const at = map_.slotOf(key);
    if (at == Map::none || !wanted(map_.atSlot(at).value())) return std::nullopt;
    before();
    return std::optional<Value>(map_.removeAt(at).value());
  }
  // The same by the key's order (Map::orderOf), when the removed value is
  // not wanted back: true if it removed one.
  template <class Wanted, class Before>
  bool eraseIf(Key const& key, std::uint32_t order, Wanted&& wanted, Before&& before) {
    std::size_t const at = map_.slotOf(key, order);
    if (at == Map::none || !wanted(map_.atSlot(at).value())) return false;
    before();
    map_.eraseSlot(at);
    return true;
  }
  // The slot of `key`'s member by its order, or Map::none, for one who reads
  // a value and may then remove it: valid until the next change.
  std::size_t slotOf(Key const& key, std::uint32_t order) const noexcept { return map_.slotOf(key, order); }
  Value const& valueAtSlot(std::size_t slot) const noexcept { return map_.atSlot(slot).value(); }
  void eraseSlot(std::size_t slot) { map_.eraseSlot(slot); }
  std::uint32_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }

  // Stores `value` under `key`; false (nothing changed) when an equal value
  // is there already.
  bool set(Key const& key, Value const& value) { return map_.set(key, value); }
  bool set(Key const& key, Value const& value, std::uint32_t order) { return map_.set(key, value, order); }
  // Overwrites or inserts without comparing.
  void put(Key const& key, Value const& value) { map_.put(key, value); }
  // Stores `value` with the key's mark cleared, `admit` running before an
  // absent key goes in (Map::setUnmarked); false when an equal value was
  // there.
  template <class Admit>
  bool setUnmarked(Key const& key, Value const& value, Admit&& admit) {
    return map_.setUnmarked(key, value, admit);
  }
  // Inserts under an absent key and returns the new entry; null (nothing
  // changes) when the key is present.
  Entry const* insertNew(Key const& key, Value const& value) {
    return map_.insert(key, value) ? map_.find(key) : nullptr;
  }
  // The removed value, or none.
  std::optional<Value> remove(Key const& key) {
    std::optional<Entry> removed = map_.remove(key);
    if (!removed) return std::nullopt;
    return std::optional<Value>(removed->value());
  }
  // A member's mark (a resync's deletion mark), by key: false for an absent
  // key, and setting it on one changes nothing.
  bool marked(Key const& key) const noexcept {
    Entry const* e = map_.find(key);
    return e && e->marked();
  }
  bool markIs(Key const& key, bool marked) noexcept { return map_.markIs(key, marked); }
  void markAllIs(bool marked) noexcept { map_.markAllIs(marked); }
  bool anyMarked() const noexcept { return map_.anyMarked(); }
  void clear() noexcept { map_.clear(); }
  void reserve(std::size_t count) { map_.reserve(count); }
  // Starts loading the line a lookup of `key` will read.
  void prefetch(Key const& key) const noexcept { map_.prefetch(key); }
  void prefetchOrder(std::uint32_t order) const noexcept { map_.prefetchOrder(order); }

  Map const& map() const noexcept { return map_; }

 private:
  Map map_;
};

// A keyed collection whose members are counted objects (entities or state
// machines) carrying their own HashMapLink<Key>.
template <class Key, class Elem>
class MemberCollection {
 public:
  using Map = HashMap<Key, Elem>;
  using KeyType = Key;
  using ElemType = Elem;

  Elem* get(Key const& key) const noexcept { return map_.find(key); }
  // By the key's order (Map::orderOf).
  Elem* get(Key const& key, std::uint32_t order) const noexcept { return map_.find(key, order); }
  std::uint32_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  bool insert(Elem* e) { return map_.insert(e); }
  Ptr<Elem> remove(Key const& key) { return map_.remove(key); }
  Ptr<Elem> removeMember(Elem* e) { return map_.removeMember(e); }
  void clear() noexcept { map_.clear(); }
  void reserve(std::size_t count) { map_.reserve(count); }
  // Starts loading the member a lookup of `key` will read first.
  void prefetch(Key const& key) const noexcept { map_.prefetch(key); }
  template <class Touch>
  void prefetch(Key const& key, Touch&& touch) const noexcept {
    map_.prefetch(key, std::forward<Touch>(touch));
  }
  template <class Touch>
  void prefetchOrder(std::uint32_t order, Touch&& touch) const noexcept {
    map_.prefetchOrder(order, std::forward<Touch>(touch));
  }
  // Starts loading the bucket slot a lookup of `key` reads first.
  void prefetchBucket(Key const& key) const noexcept { map_.prefetchBucket(key); }
  void prefetchBucketOrder(std::uint32_t order) const noexcept { map_.prefetchBucketOrder(order); }
  Map const& map() const noexcept { return map_; }

  // How the accessor family (MemberAttribute) puts members in and takes
  // them out; a storage with other rules for that declares its own.
  template <class Owner>
  void link(Owner&, AttributeId, Elem* e) {
    insert(e);
  }
  Ptr<Elem> unlink(Elem* e) { return removeMember(e); }
  // Whether the owner's `...DelAll` holds the owner while handlers run.
  static constexpr bool delAllHoldsOwner = true;

 private:
  Map map_;
};

// An instantiating collection of child entities: members have the owner as
// parent, under the collection's attribute id, while they are in it.
template <class Key, class Elem>
class ChildCollection : public MemberCollection<Key, Elem> {
 public:
  // False (nothing changes) when the key is taken.
  bool adopt(Entity* parent, AttributeId attrId, Elem* child) {
    if (this->get(child->moxKey())) return false;
    child->parentAttrIdIs(attrId);
    this->insert(child);
    child->parentIs(parent);
    return true;
  }
  // Unlinks a member and clears its parent; null if it was not a member.
  Ptr<Elem> disown(Elem* child) {
    Ptr<Elem> removed = this->removeMember(child);
    if (removed) removed->parentIs(nullptr);
    return removed;
  }
  void link(Entity& parent, AttributeId attrId, Elem* child) { adopt(&parent, attrId, child); }
  Ptr<Elem> unlink(Elem* child) { return disown(child); }
  // The owner's destructor empties it, so the owner is not held then.
  static constexpr bool delAllHoldsOwner = false;
};

// Iterator yielding key and value of a value collection.
template <class Key, class Value>
using ValueIteratorConst = FlatHashMapIteratorConst<Key, Value, FlatStorage::follow>;

// Iterator yielding the members of a collection themselves.
template <class Key, class Elem>
class MemberIteratorConst {
 public:
  using Map = HashMap<Key, Elem>;
  MemberIteratorConst() = default;
  explicit MemberIteratorConst(Map const& map) : cursor_(&map) {}
  MemberIteratorConst(Map const& map, Key const& from) : cursor_(&map, from) {}

  explicit operator bool() const noexcept { return !cursor_.atEnd(); }
  bool operator!() const noexcept { return cursor_.atEnd(); }
  MemberIteratorConst& operator++() {
    cursor_.advance();
    return *this;
  }
  Key const& key() const noexcept { return cursor_.member()->moxKey(); }
  Elem* ptr() const noexcept { return cursor_.member(); }
  // The collection it walks (null for a default-made iterator).
  Map const* map() const noexcept { return cursor_.map(); }
  Elem* operator->() const noexcept { return cursor_.member(); }
  Elem& operator*() const noexcept { return *cursor_.member(); }

 private:
  HashMapCursor<Key, Elem> cursor_;
};

// A mutable iterator also keeps its collection's owner alive.
template <class Iterator, class Owner>
class OwnerIterator : public Iterator {
 public:
  OwnerIterator() = default;
  template <class... Args>
  explicit OwnerIterator(Owner* owner, Args const&... args) : Iterator(args...), owner_(owner) {}
  Owner* owner() const noexcept { return owner_.ptr(); }

 private:
  Ptr<Owner> owner_;
};

// A factory's product: a new T owned by the returned pointer.
template <class T, class... Args>
Ptr<T> validPtr(Args&&... args) {
  return Ptr<T>(new T(std::forward<Args>(args)...));
}

// The error of a `new...` whose key is taken: nothing has changed. It names
// the attribute and the owner where the owner is an entity.
template <class Owner, class Key>
[[noreturn]] void throwKeyTaken(Owner const& owner, AttributeId attrId, Key const& key) {
  String8 what = valueToStrep(key);
  if constexpr (std::is_base_of_v<Entity, Owner>) {
    if (attrId) what = owner.attributeString(attrId) + " " + what;
    String8 const where = owner.pathName();
    if (!where.empty()) what += " of '" + where + "'";
  }
  throwNameInUseException(what + " exists already");
}

// Calls the owner's change forwarder (its `...Notify`) where it has one.
template <auto Notify, class Owner, class Key>
void notifyMember(Owner const& owner, Key const& key) {
  if constexpr (!std::is_null_pointer_v<decltype(Notify)>) (owner.*Notify)(key);
}

// ---- The accessor family of a collection attribute
//
// A collection attribute `intf` comes with `intfIs`, `newIntf`,
// `intfDel(key)`, `intfDel(iterator)`, `intfDelAll`, `intfNotify` and its
// iterators. The two templates below hold that family once, for a
// collection of values and for one of counted members; the owner keeps
// one-line forwarders under the attribute's names and passes itself (the
// macros of mox/Accessors.h write the usual set of them at once):
//
//   class Status : public Mox::NotifyingEntity<Status> {
//    public:
//     void intfIs(IntfId i, Value const& v) { intf_.is(*this, i, v); }
//     Value intfDel(IntfId i) { return intf_.del(*this, i); }
//     void intfNotify(IntfId i) const;  // delivers onIntf(i)
//    private:
//     Mox::ValueAttribute<IntfId, Value, Status, attrIdIntf, &Status::intfNotify> intf_;
//   };
//
// `attrId` is the attribute's id (0 for an owner that is not an entity),
// `Notify` the owner's forwarder delivering a change of one key (nullptr:
// the owner has no notifiees). Every mutator delivers after the change, so
// a handler reads the new state. A `new...` on a taken key is a name-in-use
// error and changes nothing.

// What the two families share: the iterators and the change forwarder.
template <class Storage, class Key, class Owner, class IteratorConstT, auto Notify>
class AttributeFamily : public Storage {
 public:
  using IteratorConst = IteratorConstT;
  using Iterator = OwnerIterator<IteratorConst, Owner>;

  void notify(Owner const& owner, Key const& key) const { notifyMember<Notify>(owner, key); }
  IteratorConst iteratorConst() const { return IteratorConst(this->map()); }
  // Stands on `from`, or on the next key in collection order.
  IteratorConst iteratorConst(Key const& from) const { return IteratorConst(this->map(), from); }
  Iterator iterator(Owner& owner) const { return Iterator(&owner, this->map()); }
  Iterator iterator(Owner& owner, Key const& from) const { return Iterator(&owner, this->map(), from); }
};

// Values under keys (ValueCollection): absent keys read as the default
// value, and a removal returns the removed value or the default one.
template <class Key, class Value, class Owner, AttributeId attrId = 0, auto Notify = nullptr>
class ValueAttribute
    : public AttributeFamily<ValueCollection<Key, Value>, Key, Owner, ValueIteratorConst<Key, Value>, Notify> {
 public:
  using Entry = typename ValueCollection<Key, Value>::Entry;
  using typename ValueAttribute::AttributeFamily::Iterator;
  using typename ValueAttribute::AttributeFamily::IteratorConst;

  // `...Is`: stores `value`; an equal value changes and delivers nothing.
  void is(Owner const& owner, Key const& key, Value const& value) {
    if (this->set(key, value)) this->notify(owner, key);
  }
  // `new...`: inserts without delivering.
  Entry const* make(Owner const& owner, Key const& key, Value const& value) {
    if (this->entry(key)) throwKeyTaken(owner, attrId, key);
    return this->insertNew(key, value);
  }
  // `...Del`: the removed value, or the default one (nothing delivered).
  Value del(Owner const& owner, Key const& key) {
    std::optional<Value> removed = this->remove(key);
    if (!removed) return Value();
    this->notify(owner, key);
    return std::move(*removed);
  }
  // The value under the iterator; the default one at the end or for an
  // iterator of another owner.
  Value del(Owner const& owner, Iterator& it) {
    if (!it || it.owner() != &owner) return Value();
    return del(owner, it.key());
  }
  // `...DelAll`: one removal after another, in collection order; the owner
  // is held while its handlers run.
  void delAll(Owner& owner) {
    for (Iterator it = this->iterator(owner); it; ++it) del(owner, it);
  }
  // The same without holding the owner.
  void delAllUnheld(Owner const& owner) {
    for (IteratorConst it = this->iteratorConst(); it; ++it) del(owner, it.key());
  }
};

// Counted members carrying their keys, over a storage that links and
// unlinks them: MemberCollection (plain members), ChildCollection (child
// entities, parented while they are members) or one of the owner's.
// `New` is the owner's `new...` forwarder that `...Is` creates through
// (nullptr: the owner has its own `...Is`).
template <class Storage, class Owner, AttributeId attrId = 0, auto New = nullptr, auto Notify = nullptr>
class MemberAttribute
    : public AttributeFamily<Storage, typename Storage::KeyType, Owner,
                             MemberIteratorConst<typename Storage::KeyType, typename Storage::ElemType>, Notify> {
 public:
  using Key = typename Storage::KeyType;
  using Elem = typename Storage::ElemType;
  using typename MemberAttribute::AttributeFamily::Iterator;
  using typename MemberAttribute::AttributeFamily::IteratorConst;

  // `...Is`: the member under `key`, created and announced if there is none.
  Ptr<Elem> is(Owner& owner, Key const& key) {
    if (Elem* existing = this->get(key)) return existing;
    Ptr<Elem> created = (owner.*New)(key);
    if (!created) throwRangeException("null ValidPtr");
    this->notify(owner, key);
    return created;
  }
  // `new...`: makes the member from its key and `args`, and links it
  // without delivering.
  template <class... Args>
  Ptr<Elem> make(Owner& owner, Key const& key, Args&&... args) {
    if (this->get(key)) throwKeyTaken(owner, attrId, key);
    Ptr<Elem> made(new Elem(key, std::forward<Args>(args)...));
    this->link(owner, attrId, made.ptr());
    return made;
  }
  // `...Del`: the removed member, or null (nothing delivered).
  Ptr<Elem> del(Owner const& owner, Key const& key) {
    Elem* member = this->get(key);
    return member ? unlinkAnnounced(owner, member) : nullptr;
  }
  // The member under the iterator; null at the end or for an iterator of
  // another owner.
  Ptr<Elem> del(Owner const& owner, Iterator& it) {
    if (!it || it.owner() != &owner) return nullptr;
    return unlinkAnnounced(owner, it.ptr());
  }
  // `...DelAll`: one removal after another, in collection order; the owner
  // is held while its handlers run.
  void delAll(Owner& owner) {
    for (Iterator it = this->iterator(owner); it; ++it) del(owner, it);
  }
  // The same without holding the owner: this one also runs from the
  // owner's destructor.
  void delAllUnheld(Owner const& owner) {
    for (IteratorConst it = this->iteratorConst(); it; ++it) unlinkAnnounced(owner, it.ptr());
  }
  // The owner's `...DelAll`: held or not as the storage says.
  void delAllOf(Owner& owner) {
    if constexpr (Storage::delAllHoldsOwner) delAll(owner);
    else delAllUnheld(owner);
  }

 private:
  Ptr<Elem> unlinkAnnounced(Owner const& owner, Elem* member) {
    Ptr<Elem> removed = this->unlink(member);
    if (!removed) return nullptr;
    this->notify(owner, removed->moxKey());
    return removed;
  }
};

// A collection attribute of counted members over `Storage` (MemberCollection
// or ChildCollection), read off the owner's `new...` forwarder
// `Ptr<Elem> (Owner::*)(Key)`: keyed by its argument, holding what it makes.
template <class F>
struct NewForwarderOf;
template <class O, class K, class E>
struct NewForwarderOf<Ptr<E> (O::*)(K)> {
  using Owner = O;
  using Key = std::remove_cvref_t<K>;
  using Elem = E;
};
template <template <class, class> class Storage, AttributeId attrId, auto New, auto Notify,
          class F = NewForwarderOf<decltype(New)>>
using MemberAttributeOf =
    MemberAttribute<Storage<typename F::Key, typename F::Elem>, typename F::Owner, attrId, New, Notify>;

// The framework notifications every notifying entity delivers: a change of
// its non-destructing flag and the loss of its last counted reference.
// `Self` is the entity type; Self::NotifieeConst its notifiee class.
template <class Self, class Base = Entity>
class NotifyingEntity : public Base, public NotifierBase {
 public:
  using Base::Base;

  NotifierList const* moxNotifieeList() const override { return &moxNotifiees(); }

  void isNondestructingIs(bool b) override {
    if (b == this->isNondestructing()) return;
    Base::isNondestructingIs(b);
    using N = typename Self::NotifieeConst;
    moxDeliver<N>(attrIdIsNondestructing, [](N& n) { n.onIsNondestructing(); });
  }
  void zeroReferencesIs(bool) override {
    using N = typename Self::NotifieeConst;
    moxDeliver<N>(attrIdZeroReferences, [](N& n) { n.onZeroReferences(); });
  }
};

// The notifiee of a notifying entity: besides its type's own changes it
// hears the framework's (NotifyingEntity). `Base` is NotifieeOf, or
// KeyedNotifieeOf for an entity that keeps a keyed collection.
template <class T, class Base = NotifieeOf<T>>
class EntityNotifieeOf : public Base {
 public:
  virtual void onIsNondestructing() {}
};
// That of a keyed collection may also take a run of its changes at once
// (NotifierList::takesRun, deliverRun): one that can says so, at the
// moment, for the attribute `id`, only where hearing the run as one is
// indistinguishable from hearing each key after its own change, and then
// handles keys[0..count), setting `done` to the keys handled before one
// that throws. By default every run goes key by key.
template <class T, class Key>
class KeyedEntityNotifieeOf : public EntityNotifieeOf<T, KeyedNotifieeOf<T, Key>> {
 public:
  virtual bool moxTakesRun(AttributeId) const { return false; }
  virtual void moxOnRun(AttributeId, Key const*, std::uint32_t, std::uint32_t& done) { done = 0; }
};

}  // namespace Mox
