// The named accessors of a collection attribute. A collection attribute
// `x` of an entity is reached through `x(key)`, `xs()`, `xIs`, `xDel`,
// `xDelAll` and its iterators, all one-line forwarders to the attribute's
// template (mox/Collection.h). C++ cannot make member names from a
// template, so the forwarders are written once here as macros; the entity
// states one line per collection and keeps its own accessors (prefetches,
// reserves, resync marks) by hand.
#pragma once

#include <cstdint>

#include "mox/Collection.h"

// Iterators of member collection `Name` of `Owner`: NameIteratorConst walks
// the members, NameIterator also holds the owner.
#define MOX_MEMBER_ITERATORS(Owner, Elem, Name, Key)                 \
  /* Name##IteratorConst, Name##Iterator */                          \
  using Name##IteratorConst = ::Mox::MemberIteratorConst<Key, Elem>; \
  using Name##Iterator = ::Mox::OwnerIterator<Name##IteratorConst, Owner>

// Member collection `name` in `member` (a Mox::MemberAttributeOf):
// `name(key)` is the member or null; `count()` how many there are;
// `nameIs(key)` the member, created and announced if there is none (the
// owner's `newName` decides what keys are valid: range error, and nothing
// changes, for others); `nameDel(key)` and `nameDel(iterator)` remove one,
// announced, and return it, null when there was none; `nameDelAll()`
// removes them one after another (the owner held or not as the storage
// says: a ChildCollection's owner is not, so its destructor can call it);
// `nameIterator(from)` stands on `from`, or on the next member in
// collection order; `nameNotify(key)` is declared for the owner to define.
// The element type stands before a `*`, where parentheses cannot go.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define MOX_MEMBER_ACCESSORS(Elem, name, Name, count, Key, member)                                               \
  /* name const and not, count, name##Is, name##Del (key and iterator), name##DelAll, name##IteratorConst and */ \
  /* name##Iterator (from the start and from a key), name##Notify */                                             \
  Elem const* name(Key key) const noexcept { return (member).get(key); }                                         \
  Elem* name(Key key) noexcept { return (member).get(key); }                                                     \
  std::uint32_t count() const noexcept { return (member).size(); }                                               \
  ::Mox::Ptr<Elem> name##Is(Key key) { return (member).is(*this, key); }                                         \
  ::Mox::Ptr<Elem> name##Del(Key key) { return (member).del(*this, key); }                                       \
  ::Mox::Ptr<Elem> name##Del(Name##Iterator& it) { return (member).del(*this, it); }                             \
  void name##DelAll() { (member).delAllOf(*this); }                                                              \
  MOX_COLLECTION_ITERATOR_ACCESSORS(name, Name, Key, member)
// NOLINTEND(bugprone-macro-parentheses)

// Iterators of value collection `Name` of `Owner`: MoxName is an entry in
// place (key, value and deletion mark), NameIteratorConst walks key and
// value, NameIterator also holds the owner, MoxNameIterator walks the
// entries.
#define MOX_VALUE_ITERATORS(Owner, Value, Name, Key)                        \
  /* Mox##Name, Name##IteratorConst, Name##Iterator, Mox##Name##Iterator */ \
  using Mox##Name = ::Mox::ValueCollection<Key, Value>::Entry;              \
  using Name##IteratorConst = ::Mox::ValueIteratorConst<Key, Value>;        \
  using Name##Iterator = ::Mox::OwnerIterator<Name##IteratorConst, Owner>;  \
  using Mox##Name##Iterator = Name##IteratorConst

// Value collection `name` in `member` (a Mox::ValueAttribute): `name(key)`
// is the value, the default one for an absent key; `count()` how many keys
// hold one; `nameDel(key)` and `nameDel(iterator)` remove one, announced,
// and return it, the default value when there was none; `nameDelAll()`
// removes them one after another, the owner held; `nameIterator(from)`
// stands on `from`, or on the next key in collection order. The owner
// writes its own `nameIs`, which is where value collections differ, and
// defines the declared `nameNotify(key)`.
#define MOX_VALUE_ACCESSORS(Value, name, Name, count, Key, member)                                            \
  /* name, count, name##Del (key and iterator), name##DelAll, name##IteratorConst and name##Iterator (from */ \
  /* the start and from a key), name##Notify */                                                               \
  Value name(Key key) const { return (member).get(key); }                                                     \
  std::uint32_t count() const noexcept { return (member).size(); }                                            \
  Value name##Del(Key key) { return (member).del(*this, key); }                                               \
  Value name##Del(Name##Iterator& it) { return (member).del(*this, it); }                                     \
  void name##DelAll() { (member).delAll(*this); }                                                             \
  MOX_COLLECTION_ITERATOR_ACCESSORS(name, Name, Key, member)

// What both kinds share: the iterators from the start and from a key, and
// the change forwarder `nameNotify(key)`, which the owner defines where its
// NotifieeConst is complete (with moxDeliverKeyed, delivering onName(key)).
#define MOX_COLLECTION_ITERATOR_ACCESSORS(name, Name, Key, member)                                         \
  /* name##IteratorConst, name##IteratorConst(from), name##Iterator, name##Iterator(from), name##Notify */ \
  Name##IteratorConst name##IteratorConst() const { return (member).iteratorConst(); }                     \
  Name##IteratorConst name##IteratorConst(Key from) const { return (member).iteratorConst(from); }         \
  Name##Iterator name##Iterator() { return (member).iterator(*this); }                                     \
  Name##Iterator name##Iterator(Key from) { return (member).iterator(*this, from); }                       \
  void name##Notify(Key key) const

// The NotifieeConst of `Owner`, whose one keyed collection is `Name`:
// `onName(key)` hears a change of one key; `onNamemoxImmediate()` and
// `onName()` are for notifiees that handle the whole collection at once,
// and the owner never calls them.
#define MOX_KEYED_NOTIFIEE(Owner, Name, Key)                                      \
  /* Owner::NotifieeConst: on##Name(key), on##Name##moxImmediate(), on##Name() */ \
  class Owner::NotifieeConst : public ::Mox::KeyedEntityNotifieeOf<Owner, Key> {  \
   public:                                                                        \
    virtual void on##Name(Key) {}                                                 \
    virtual void on##Name##moxImmediate() {}                                      \
    virtual void on##Name() {}                                                    \
  }

// The data member `name_` holding member collection `name` over `Storage`
// (MemberCollection or ChildCollection), created through the owner's
// `newName` and announced through its `nameNotify`.
#define MOX_MEMBER_ATTRIBUTE(Storage, Owner, attrId, name, Name) \
  /* name##_ */                                                  \
  ::Mox::MemberAttributeOf<::Mox::Storage, attrId, &Owner::new##Name, &Owner::name##Notify> name##_

// The data member `name_` holding value collection `name`, announced
// through the owner's `nameNotify`.
#define MOX_VALUE_ATTRIBUTE(Owner, Value, attrId, name, Key) \
  /* name##_ */                                              \
  ::Mox::ValueAttribute<Key, Value, Owner, attrId, &Owner::name##Notify> name##_
