// The generated collection pattern: value collections (counted nodes holding
// key and value), entity collections (the entities themselves are the
// members), their iterators, and the framework notifications of notifying
// entities.
#pragma once

#include <cstdint>

#include "mox/Entity.h"
#include "mox/HashMap.h"

namespace Mox {

// A keyed collection of values. Absent keys read as the default value.
template <class Key, class Value, class Node = HashMapNode<Key, Value>>
class ValueCollection {
 public:
  using NodeType = Node;
  using Map = HashMap<Key, Node>;

  Value get(Key const& key) const {
    Node const* n = map_.find(key);
    return n ? n->value() : Value();
  }
  Node* node(Key const& key) const noexcept { return map_.find(key); }
  std::uint32_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }

  // Stores `value` under `key`; false (nothing changed) when an equal value
  // is there already. Only a new key allocates.
  bool set(Key const& key, Value const& value) {
    if (Node* n = map_.find(key)) {
      if (n->value() == value) return false;
      n->valueIs(value);
      return true;
    }
    insertAbsent(key, value);
    return true;
  }
  // Overwrites or inserts without comparing.
  void put(Key const& key, Value const& value) {
    if (Node* n = map_.find(key)) n->valueIs(value);
    else insertAbsent(key, value);
  }
  // Creates and inserts a member for an absent key; null (nothing changes)
  // when the key is present.
  Node* insertNew(Key const& key, Value const& value) {
    Ptr<Node> n(new Node(key, value));
    return map_.insert(n.ptr()) ? n.ptr() : nullptr;
  }
  Ptr<Node> remove(Key const& key) { return map_.remove(key); }
  Ptr<Node> removeMember(Node* n) { return map_.removeMember(n); }
  void clear() noexcept { map_.clear(); }
  void reserve(std::size_t count) { map_.reserve(count); }

  Map const& map() const noexcept { return map_; }

 private:
  // For a key just found absent: no second lookup.
  void insertAbsent(Key const& key, Value const& value) {
    Ptr<Node> n(new Node(key, value));
    map_.insertAbsent(n.ptr());
  }

  Map map_;
};

// A keyed collection whose members are counted objects (entities or state
// machines) carrying their own HashMapLink<Key>.
template <class Key, class Elem>
class MemberCollection {
 public:
  using Map = HashMap<Key, Elem>;

  Elem* get(Key const& key) const noexcept { return map_.find(key); }
  std::uint32_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  bool insert(Elem* e) { return map_.insert(e); }
  Ptr<Elem> remove(Key const& key) { return map_.remove(key); }
  Ptr<Elem> removeMember(Elem* e) { return map_.removeMember(e); }
  void clear() noexcept { map_.clear(); }
  void reserve(std::size_t count) { map_.reserve(count); }
  Map const& map() const noexcept { return map_; }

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
};

// Iterator yielding key and value of a value collection.
template <class Key, class Node>
class ValueIteratorConst {
 public:
  using Map = HashMap<Key, Node>;
  ValueIteratorConst() = default;
  explicit ValueIteratorConst(Map const& map) : cursor_(&map) {}
  ValueIteratorConst(Map const& map, Key const& from) : cursor_(&map, from) {}

  explicit operator bool() const noexcept { return !cursor_.atEnd(); }
  bool operator!() const noexcept { return cursor_.atEnd(); }
  ValueIteratorConst& operator++() {
    cursor_.advance();
    return *this;
  }
  Key const& key() const noexcept { return cursor_.member()->key(); }
  auto const& value() const noexcept { return cursor_.member()->value(); }
  Node* node() const noexcept { return cursor_.member(); }
  // Whether `key` is in the collection this iterator walks.
  bool isMemberOf(Key const& key) const noexcept { return cursor_.map() && cursor_.map()->find(key); }
  // The collection it walks (null for a default-made iterator).
  Map const* map() const noexcept { return cursor_.map(); }

 private:
  HashMapCursor<Key, Node> cursor_;
};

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

}  // namespace Mox
