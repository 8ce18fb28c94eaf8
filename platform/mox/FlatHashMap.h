// Keyed collection of plain values stored in place: no node per member.
//
// Order: the same as HashMap's, ascending by the bit-reversed key hash, ties
// by the key's less-than. The table is open-addressed with linear probing,
// and a member's home slot is the top bits of its reversed hash, so keeping
// every run of occupied slots sorted keeps the whole array sorted: walking
// the slots in index order visits the members in collection order, and a
// lower bound is found from the key's home like a lookup.
//
// Storage doubles when three quarters of the homes are taken (one ordered
// pass). The slots live in pages that go when their last member does: the
// copier's drain runs in collection order, so the pages behind it empty one
// by one and storage shrinks as it proceeds, with no rehash in any removal.
// The homes are never halved under members: after such a drain those left
// crowd one stretch of the order at their old density, and halving would
// pack that stretch into runs as long as itself. A table of one page keeps
// it, so small bursts neither free nor allocate. Inserting with room,
// removing and walking allocate nothing.
//
// Pointers to members are valid until the next change of the collection.
// Iterators hold a key, not a slot, so they survive any change: one standing
// on a removed member goes on to the member after its key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mox/HashMap.h"

namespace Mox {

template <class Key, class Value>
class FlatHashMap;

template <class Key, class Value>
class FlatHashMapEntry {
 public:
  FlatHashMapEntry() = default;
  Key const& key() const noexcept { return key_; }
  Value const& value() const noexcept { return value_; }

 private:
  friend class FlatHashMap<Key, Value>;
  std::uint32_t order_ = 0;
  bool used_ = false;
  Value value_{};
  Key key_{};
};

template <class Key, class Value>
class FlatHashMap {
 public:
  using Entry = FlatHashMapEntry<Key, Value>;

  FlatHashMap() = default;
  FlatHashMap(FlatHashMap const&) = delete;
  FlatHashMap& operator=(FlatHashMap const&) = delete;

  std::uint32_t size() const noexcept { return cur_.size; }
  bool empty() const noexcept { return size() == 0; }
  // Counts insertions and removals (not value changes).
  std::uint32_t modifications() const noexcept { return modifications_; }
  // Slots held, for checking that storage follows the size.
  std::size_t slotCount() const noexcept {
    std::size_t n = 0;
    for (auto const& p : cur_.pages) n += p ? cur_.pageSize() : 0;
    return n;
  }

  Entry const* find(Key const& key) const noexcept {
    return findIn(cur_, orderOf(key), key);
  }

  // Stores `value` under `key`; false (nothing changed) when an equal value
  // is there already.
  bool set(Key const& key, Value const& value) {
    Entry* e = findMutable(key);
    if (!e) return insertNew(key, value);
    if (e->value_ == value) return false;
    e->value_ = value;
    return true;
  }
  // Overwrites or inserts without comparing.
  void put(Key const& key, Value const& value) {
    if (Entry* e = findMutable(key)) e->value_ = value;
    else insertNew(key, value);
  }
  // Inserts under an absent key; false (nothing changes) if it is present.
  bool insert(Key const& key, Value const& value) {
    if (findMutable(key)) return false;
    return insertNew(key, value);
  }

  // The removed member, or none.
  std::optional<Entry> remove(Key const& key) {
    std::uint32_t const order = orderOf(key);
    std::optional<Entry> out;
    std::size_t const i = locate(cur_, order, key);
    if (!isAt(cur_, i, order, key)) return out;
    out = cur_.at(i);
    eraseAt(cur_, i);
    ++modifications_;
    // Drained, a table grown past the first lets its page list go too.
    if (cur_.size == 0 && cur_.shift < initialShift) cur_ = Table();
    return out;
  }

  void clear() noexcept {
    if (!empty()) ++modifications_;
    cur_ = Table();
  }

  // First member in collection order, or null.
  Entry const* first() const noexcept { return usedFrom(cur_, 0); }
  // The member with `key`, else the next one in collection order.
  Entry const* lowerBound(Key const& key) const noexcept { return seek(orderOf(key), key, true); }
  // The first member after `key` in collection order.
  Entry const* after(Key const& key) const noexcept { return seek(orderOf(key), key, false); }

 private:
  // The slots, in pages that exist only while some slot of theirs holds a
  // member: a drain in collection order empties the pages behind it one by
  // one and they go, so storage shrinks as the map drains, a page at a time.
  struct Table {
    std::vector<std::unique_ptr<Entry[]>> pages;
    std::vector<std::uint32_t> pageUsed;
    // Homes [0, 1 << (32 - shift)) and an overflow tail for the runs that
    // spill past the last home.
    std::size_t length = 0;
    unsigned pageBits = 0;
    unsigned shift = 32;
    std::uint32_t size = 0;
    // No member at or above this slot. Removals leave it high; a walk that
    // finds nothing up to it lowers it, so walking past the last member of
    // a drained table does not cross its empty rest twice.
    mutable std::size_t hi = 0;

    std::size_t homes() const noexcept { return shift >= 32 ? 0 : std::size_t{1} << (32 - shift); }
    std::size_t home(std::uint32_t order) const noexcept { return order >> shift; }
    std::size_t pageSize() const noexcept { return std::size_t{1} << pageBits; }
    std::size_t pageOf(std::size_t i) const noexcept { return i >> pageBits; }
    bool used(std::size_t i) const noexcept {
      Entry const* p = pages[pageOf(i)].get();
      return p && p[i & (pageSize() - 1)].used_;
    }
    // Only for a slot whose page exists.
    Entry& at(std::size_t i) const noexcept { return pages[pageOf(i)][i & (pageSize() - 1)]; }
    void lengthIs(std::size_t n) {
      length = n;
      std::size_t const count = (n + pageSize() - 1) >> pageBits;
      pages.resize(count);
      pageUsed.resize(count, 0);
    }
    // Makes free slot i a member's.
    Entry& occupy(std::size_t i) {
      std::size_t const p = pageOf(i);
      if (!pages[p]) pages[p] = std::make_unique<Entry[]>(pageSize());
      ++pageUsed[p];
      return at(i);
    }
    void vacate(std::size_t i) noexcept {
      std::size_t const p = pageOf(i);
      at(i) = Entry();
      if (--pageUsed[p] == 0 && pages.size() > 1) pages[p].reset();
    }
  };

  static constexpr unsigned initialShift = 29;  // 8 homes
  static constexpr unsigned maxPageBits = 12;

  static std::uint32_t orderOf(Key const& key) noexcept { return reverseBits32(keyHash(key)); }
  static bool less(Entry const& e, std::uint32_t order, Key const& key) noexcept {
    return e.order_ < order || (e.order_ == order && e.key_ < key);
  }
  static std::size_t tailFor(std::size_t homes) noexcept { return 16 + homes / 128; }
  static Table tableOf(unsigned shift) {
    Table t;
    t.shift = shift;
    std::size_t const n = t.homes() + tailFor(t.homes());
    while (t.pageBits < maxPageBits && t.pageSize() < n) ++t.pageBits;
    t.lengthIs(n);
    return t;
  }

  // The first slot at or after the key's home that is free or holds a
  // member not below (order, key).
  static std::size_t locate(Table const& t, std::uint32_t order, Key const& key) noexcept {
    std::size_t const n = t.length;
    if (n == 0) return 0;
    std::size_t i = t.home(order);
    while (i < n && t.used(i) && less(t.at(i), order, key)) ++i;
    return i;
  }
  static bool isAt(Table const& t, std::size_t i, std::uint32_t order, Key const& key) noexcept {
    return i < t.length && t.used(i) && t.at(i).order_ == order && t.at(i).key_ == key;
  }
  static Entry const* findIn(Table const& t, std::uint32_t order, Key const& key) noexcept {
    if (t.size == 0) return nullptr;
    std::size_t const i = locate(t, order, key);
    return isAt(t, i, order, key) ? &t.at(i) : nullptr;
  }
  static Entry const* usedFrom(Table const& t, std::size_t i) noexcept {
    if (t.size == 0) return nullptr;
    std::size_t const start = i;
    while (i < t.hi) {
      if (!t.pages[t.pageOf(i)]) {
        i = (t.pageOf(i) + 1) << t.pageBits;  // a page without members
        continue;
      }
      if (t.at(i).used_) return &t.at(i);
      ++i;
    }
    t.hi = std::min(t.hi, start);
    return nullptr;
  }

  Entry* findMutable(Key const& key) noexcept { return const_cast<Entry*>(find(key)); }

  Entry const* seek(std::uint32_t order, Key const& key, bool inclusive) const noexcept {
    if (cur_.size == 0) return nullptr;
    std::size_t i = locate(cur_, order, key);
    if (!inclusive && isAt(cur_, i, order, key)) ++i;
    return usedFrom(cur_, i);
  }

  bool insertNew(Key const& key, Value const& value) {
    if (cur_.length == 0) cur_ = tableOf(initialShift);
    if ((cur_.size + 1) * std::size_t{4} > cur_.homes() * 3) rebuild(cur_.shift - 1);
    Entry e;
    e.order_ = orderOf(key);
    e.used_ = true;
    e.value_ = value;
    e.key_ = key;
    place(cur_, std::move(e));
    ++modifications_;
    return true;
  }

  // Puts a member absent from `t` at its sorted place, shifting the rest of
  // its run up by one slot.
  static void place(Table& t, Entry&& e) {
    std::size_t const i = locate(t, e.order_, e.key_);
    std::size_t end = i;
    while (end < t.length && t.used(end)) ++end;
    // The run reaches past the tail: lengthen it a little.
    if (end == t.length) t.lengthIs(t.length + tailFor(t.homes()));
    t.occupy(end);
    for (std::size_t j = end; j > i; --j) t.at(j) = std::move(t.at(j - 1));
    t.at(i) = std::move(e);
    ++t.size;
    t.hi = std::max(t.hi, end + 1);
  }

  // Frees slot i and moves the rest of its run down while its members may
  // sit one slot nearer their home; sortedness stops that at the first that
  // may not.
  static void eraseAt(Table& t, std::size_t i) noexcept {
    while (i + 1 < t.length && t.used(i + 1) && t.home(t.at(i + 1).order_) <= i) {
      t.at(i) = std::move(t.at(i + 1));
      ++i;
    }
    t.vacate(i);
    --t.size;
  }

  // One ordered pass into a table of 1 << (32 - shift) homes.
  void rebuild(unsigned shift) {
    Table grown = tableOf(shift);
    std::size_t next = 0;
    for (std::size_t i = 0; i < cur_.hi; ++i) {
      if (!cur_.pages[cur_.pageOf(i)]) {
        i = ((cur_.pageOf(i) + 1) << cur_.pageBits) - 1;
        continue;
      }
      Entry& e = cur_.at(i);
      if (!e.used_) continue;
      std::size_t const at = std::max(grown.home(e.order_), next);
      if (at >= grown.length) grown.lengthIs(at + 1 + tailFor(grown.homes()));
      grown.occupy(at) = std::move(e);
      next = at + 1;
    }
    grown.size = cur_.size;
    grown.hi = next;
    cur_ = std::move(grown);
  }

  Table cur_;
  std::uint32_t modifications_ = 0;
};

// Iterator yielding key and value of a FlatHashMap. It holds the key it
// stands on, so it stays usable whatever changes meanwhile.
template <class Key, class Value>
class FlatHashMapIteratorConst {
 public:
  using Map = FlatHashMap<Key, Value>;
  FlatHashMapIteratorConst() = default;
  explicit FlatHashMapIteratorConst(Map const& map) : map_(&map) { standOn(map.first()); }
  FlatHashMapIteratorConst(Map const& map, Key const& from) : map_(&map) { standOn(map.lowerBound(from)); }

  explicit operator bool() const noexcept { return at_; }
  bool operator!() const noexcept { return !at_; }
  FlatHashMapIteratorConst& operator++() {
    if (at_) standOn(map_->after(key_));
    return *this;
  }
  Key const& key() const noexcept { return key_; }
  // The member's value now, or the last one seen if it was removed.
  Value value() const noexcept {
    typename Map::Entry const* e = map_ ? map_->find(key_) : nullptr;
    return e ? e->value() : value_;
  }
  Map const* map() const noexcept { return map_; }

 private:
  void standOn(typename Map::Entry const* e) {
    at_ = e != nullptr;
    if (!e) return;
    key_ = e->key();
    value_ = e->value();
  }
  Map const* map_ = nullptr;
  bool at_ = false;
  Key key_{};
  Value value_{};
};

}  // namespace Mox
