// Keyed collection of plain values stored in place: no node per member.
//
// Order: the same as HashMap's, ascending by the bit-reversed key hash, ties
// by the key's less-than. The table is open-addressed with linear probing,
// and a member's home slot is its reversed hash scaled to the number of
// homes, (order * homes) >> 32, which never decreases as the order grows;
// so keeping every run of occupied slots sorted keeps the whole array
// sorted: walking the slots in index order visits the members in collection
// order, and a lower bound is found from the key's home like a lookup.
//
// Growth is one ordered pass into more homes. The drain kind keeps a power
// of two and doubles when three quarters are taken. The follow kind has
// any number of homes: it grows by half when seven eighths are taken, and
// reserve(n) makes n / 0.875 of them, so a table of a known size is not
// half empty. A small or medium table is one block of slots held by the map
// itself, so a lookup reads the map and the slot's line and nothing else. A
// big table keeps its slots in pages that go when their last member does.
// How storage shrinks is the map's kind (FlatStorage):
// - drain (the copier's backlog): its drain runs in collection order, so the
//   pages behind it empty one by one and storage shrinks as it proceeds, with
//   no rehash in any removal. The homes are never halved under members:
//   after such a drain those left crowd one stretch of the order at their
//   old density, and halving would pack that stretch into runs as long as
//   itself. The first, smallest table is kept when it empties, so small
//   bursts neither free nor allocate.
// - follow (value collections, changed at random keys): a table whose
//   members fill less than an eighth of its homes is rebuilt at four homes
//   a member, unless that would make long runs (members crowding one stretch
//   of the order, as a drain in collection order leaves them); then it waits
//   until the size has halved again, and at a few dozen members it shrinks
//   whatever the crowding. An empty map holds no storage.
// Inserting with room, removing without a resize, updating in place and
// walking allocate nothing.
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
#include <type_traits>
#include <utility>
#include <vector>

#include "mox/HashMap.h"

namespace Mox {

enum class FlatStorage { drain, follow };

template <class Key, class Value, FlatStorage Kind>
class FlatHashMap;
template <class Key, class Value, FlatStorage Kind>
class FlatHashMapIteratorConst;

// One slot: the order word, the key, the value and a flag byte, which goes
// into the key's or the value's tail padding where they have some.
template <class Key, class Value>
class FlatHashMapEntry {
 public:
  FlatHashMapEntry() = default;
  Key const& key() const noexcept { return key_; }
  Value const& value() const noexcept { return value_; }
  // The member's mark (a resync's deletion mark): kept by in-place value
  // changes, clear on a new member.
  bool marked() const noexcept { return (flags_ & markedBit) != 0; }

 private:
  template <class, class, FlatStorage>
  friend class FlatHashMap;
  static constexpr std::uint8_t usedBit = 1;
  static constexpr std::uint8_t markedBit = 2;
  bool used() const noexcept { return (flags_ & usedBit) != 0; }

  std::uint32_t order_ = 0;
  // The value and flag byte may go into the key's tail padding too.
  [[no_unique_address]] Key key_{};
  [[no_unique_address]] Value value_{};
  std::uint8_t flags_ = 0;
};

template <class Key, class Value, FlatStorage Kind = FlatStorage::drain>
class FlatHashMap {
 public:
  using Entry = FlatHashMapEntry<Key, Value>;

  static constexpr std::size_t none = ~std::size_t{0};

  FlatHashMap() = default;
  FlatHashMap(FlatHashMap const&) = delete;
  FlatHashMap& operator=(FlatHashMap const&) = delete;

  std::uint32_t size() const noexcept { return cur_.size; }
  bool empty() const noexcept { return size() == 0; }
  // Counts insertions and removals (not value changes).
  std::uint32_t modifications() const noexcept { return modifications_; }
  // Slots held, for checking that storage follows the size.
  std::size_t slotCount() const noexcept {
    if (cur_.one) return cur_.length;
    std::size_t n = 0;
    if (cur_.paged)
      for (auto const& p : cur_.paged->pages) n += p ? pageSize : 0;
    return n;
  }

  Entry const* find(Key const& key) const noexcept { return findIn(cur_, orderOf(key), key); }
  // The order a key is kept in: one who looks a key up in several maps of
  // its type hashes it once and hands the order to each.
  static std::uint32_t orderOf(Key const& key) noexcept { return reverseBits32(keyHash(key)); }
  Entry const* find(Key const& key, std::uint32_t order) const noexcept { return findIn(cur_, order, key); }

  // The slot of `key`'s member, or none: valid until the next change, so
  // that a look at the member and its removal take one probe.
  std::size_t slotOf(Key const& key) const noexcept { return slotOf(key, orderOf(key)); }
  std::size_t slotOf(Key const& key, std::uint32_t order) const noexcept {
    if (cur_.size == 0) return none;
    std::size_t const i = locate(cur_, order, key);
    return isAt(cur_, i, order, key) ? i : none;
  }
  Entry const& atSlot(std::size_t i) const noexcept { return cur_.at(i); }
  // For a walk by slot that removes as it goes (a drain): the slot of the
  // first member at or after slot i, or none. Right after removeAt(i), that
  // is the removed member's successor.
  std::size_t slotFrom(std::size_t i) const noexcept { return usedFrom(cur_, i); }
  // The slot of `key`'s member, else of the next one in collection order,
  // or none; and of the first member after `key`.
  std::size_t lowerBoundSlot(Key const& key) const noexcept { return seek(orderOf(key), key, true); }
  std::size_t slotAfter(Key const& key) const noexcept { return seek(orderOf(key), key, false); }
  // Removes the member at a slot that slotOf gave with no change since.
  Entry removeAt(std::size_t i) {
    Entry out(std::move(cur_.at(i)));
    eraseSlot(i);
    return out;
  }
  // The same for a caller that has read what it needs of the member.
  void eraseSlot(std::size_t i) {
    eraseAt(cur_, i);
    ++modifications_;
    afterRemoval();
  }

  // Starts loading the lines of the key's home slot, for a lookup soon after.
  void prefetch(Key const& key) const noexcept { prefetchOrder(orderOf(key)); }
  // By the key's order (orderOf). A lookup reads the home slot and often
  // the one after it: where those two reach into the next line, that line
  // is requested as well, or the lookup would wait on it after the first.
  void prefetchOrder(std::uint32_t order) const noexcept {
    if (cur_.size == 0) return;
    std::size_t const i = cur_.home(order);
    Entry const* s = cur_.slot(i);
    if (!s) return;
    prefetchLine(s);
    bool const nextHere = i + 1 < cur_.length && (cur_.one || ((i + 1) & (pageSize - 1)) != 0);
    if (nextHere) prefetchLine(reinterpret_cast<char const*>(s + 2) - 1);
  }

  // Stores `value` under `key`; false (nothing changed) when an equal value
  // is there already.
  bool set(Key const& key, Value const& value) { return set(key, value, orderOf(key)); }
  bool set(Key const& key, Value const& value, std::uint32_t order) {
    std::size_t const i = locate(cur_, order, key);
    if (!isAt(cur_, i, order, key)) return insertNew(key, value, order, i);
    Entry& e = cur_.at(i);
    if (e.value_ == value) return false;
    e.value_ = value;
    return true;
  }
  // Overwrites or inserts without comparing.
  void put(Key const& key, Value const& value) { put(key, value, orderOf(key)); }
  void put(Key const& key, Value const& value, std::uint32_t order) {
    std::size_t const i = locate(cur_, order, key);
    if (isAt(cur_, i, order, key)) cur_.at(i).value_ = value;
    else insertNew(key, value, order, i);
  }
  // Inserts under an absent key and gives none, or gives the slot of the
  // present member (as slotOf does), in one probe either way.
  std::size_t insertOrSlot(Key const& key, Value const& value, std::uint32_t order) {
    std::size_t const i = locate(cur_, order, key);
    if (isAt(cur_, i, order, key)) return i;
    insertNew(key, value, order, i);
    return none;
  }
  // Overwrites the value of the member at a slot that slotOf gave with no
  // change since.
  void valueAtIs(std::size_t i, Value const& value) noexcept { cur_.at(i).value_ = value; }
  // Inserts under an absent key; false (nothing changes) if it is present.
  bool insert(Key const& key, Value const& value) { return insert(key, value, orderOf(key)); }
  bool insert(Key const& key, Value const& value, std::uint32_t order) {
    std::size_t const i = locate(cur_, order, key);
    if (isAt(cur_, i, order, key)) return false;
    return insertNew(key, value, order, i);
  }
  // Stores `value` under `key` with its mark cleared (what a resync
  // received): one probe for a present key. `admit` runs before an absent
  // key is inserted and may throw, leaving the map as it was. False when an
  // equal value was there already.
  template <class Admit>
  bool setUnmarked(Key const& key, Value const& value, Admit&& admit) {
    std::uint32_t const order = orderOf(key);
    // A key past the last member (a whole-collection send arrives in
    // collection order) has its place without a probe.
    if (std::size_t const at = appendSlot(order, key); at != none) {
      admit();
      Entry& e = cur_.one[at];
      e.order_ = order;
      e.key_ = key;
      e.value_ = value;
      e.flags_ = Entry::usedBit;
      ++cur_.size;
      cur_.hi = at + 1;
      ++modifications_;
      return true;
    }
    // One probe finds the member or the place of an absent one.
    std::size_t const i = locate(cur_, order, key);
    if (isAt(cur_, i, order, key)) {
      Entry& e = cur_.at(i);
      e.flags_ = static_cast<std::uint8_t>(e.flags_ & ~Entry::markedBit);
      if (e.value_ == value) return false;
      e.value_ = value;
      return true;
    }
    admit();
    return insertNew(key, value, order, i);
  }
  // Sets or clears every member's mark in one walk of the slots, with no
  // lookup per member.
  void markAllIs(bool marked) noexcept {
    maybeMarked_ = marked && cur_.size != 0;
    for (std::size_t i = usedFrom(cur_, 0); i != none; i = usedFrom(cur_, i + 1)) {
      Entry& e = cur_.at(i);
      e.flags_ = static_cast<std::uint8_t>(marked ? e.flags_ | Entry::markedBit : e.flags_ & ~Entry::markedBit);
    }
  }
  // Whether some member is marked, found in one walk of the slots.
  bool anyMarked() const noexcept {
    // Nothing marked since the last walk that found no mark: no walk (a
    // resync of a collection that was empty when it opened).
    if (cur_.size == 0 || !maybeMarked_) return false;
    if (Entry const* s = cur_.one.get()) {
      // One block: a plain pass over its slots (a resync closing walks it).
      for (std::size_t i = 0; i < cur_.hi; ++i)
        if (s[i].used() && s[i].marked()) return true;
    } else {
      for (std::size_t i = usedFrom(cur_, 0); i != none; i = usedFrom(cur_, i + 1))
        if (cur_.at(i).marked()) return true;
    }
    maybeMarked_ = false;
    return false;
  }
  // Sets or clears a member's mark; false when the key is absent.
  bool markIs(Key const& key, bool marked) noexcept {
    Entry* e = findMutable(key);
    if (!e) return false;
    e->flags_ = static_cast<std::uint8_t>(marked ? e->flags_ | Entry::markedBit : e->flags_ & ~Entry::markedBit);
    maybeMarked_ = maybeMarked_ || marked;
    return true;
  }

  // The removed member, or none.
  std::optional<Entry> remove(Key const& key) { return remove(key, orderOf(key)); }
  std::optional<Entry> remove(Key const& key, std::uint32_t order) {
    std::optional<Entry> out;
    std::size_t const i = locate(cur_, order, key);
    if (!isAt(cur_, i, order, key)) return out;
    out.emplace(std::move(cur_.at(i)));
    eraseAt(cur_, i);
    ++modifications_;
    afterRemoval();
    return out;
  }

  void clear() noexcept {
    if (!empty()) ++modifications_;
    cur_ = Table();
    shrinkBelow_ = 0;
    maybeMarked_ = false;
  }

  // Makes room for `count` members at once, so that filling the map to a
  // size known beforehand rebuilds it at most once.
  void reserve(std::size_t count) {
    if (count > std::size_t{1} << 30) count = std::size_t{1} << 30;
    std::size_t const homes = homesFor(count);
    if (cur_.length == 0) {
      cur_ = tableOf(homes);
      shrinkBelow_ = static_cast<std::uint32_t>(homes / 8);
    } else if (homes > cur_.homes()) {
      rebuild(homes);
    }
  }

  // First member in collection order, or null.
  Entry const* first() const noexcept { return entryAt(usedFrom(cur_, 0)); }
  // The member with `key`, else the next one in collection order.
  Entry const* lowerBound(Key const& key) const noexcept { return entryAt(seek(orderOf(key), key, true)); }
  // The first member after `key` in collection order.
  Entry const* after(Key const& key) const noexcept { return entryAt(seek(orderOf(key), key, false)); }

 private:
  friend class FlatHashMapIteratorConst<Key, Value, Kind>;
  static constexpr std::size_t initialHomes = 8;
  // One home per order: (order * homes) >> 32 stays below the homes and
  // the product within 64 bits.
  static constexpr std::size_t maxHomes = std::size_t{1} << 32;
  static constexpr unsigned pageBits = 12;
  static constexpr std::size_t pageSize = std::size_t{1} << pageBits;
  // A shrink that makes runs longer than this, and longer than twice
  // those there are, waits.
  static constexpr std::size_t longRun = 64;

  // A big table's slots, in pages that exist only while some slot of theirs
  // holds a member.
  struct Pages {
    std::vector<std::unique_ptr<Entry[]>> pages;
    std::vector<std::uint32_t> used;
  };

  // Homes [0, homeCount) and an overflow tail for the runs that
  // spill past the last home. Exactly one of `one` (all `length` slots in
  // one block) and `paged` holds the slots of a table with storage.
  struct Table {
    std::unique_ptr<Entry[]> one;
    std::unique_ptr<Pages> paged;
    std::size_t length = 0;
    std::size_t homeCount = 0;
    std::uint32_t size = 0;
    // No member at or above this slot. Removals leave it high; a walk that
    // finds nothing up to it lowers it, so walking past the last member of
    // a drained table does not cross its empty rest twice.
    mutable std::size_t hi = 0;

    std::size_t homes() const noexcept { return homeCount; }
    std::size_t home(std::uint32_t order) const noexcept { return homeIn(order, homeCount); }
    // Slot i, or null where its page is absent; i < length.
    Entry* slot(std::size_t i) const noexcept {
      if (one) return &one[i];
      Entry* p = paged->pages[i >> pageBits].get();
      return p ? p + (i & (pageSize - 1)) : nullptr;
    }
    bool used(std::size_t i) const noexcept {
      Entry const* s = slot(i);
      return s && s->used();
    }
    // Only for a slot whose page exists.
    Entry& at(std::size_t i) const noexcept { return *slot(i); }
    void lengthIs(std::size_t n) {
      if (one) {
        // One block: a longer one takes the members over.
        std::unique_ptr<Entry[]> longer(new Entry[n]);
        std::move(one.get(), one.get() + std::min(length, n), longer.get());
        one = std::move(longer);
      } else {
        std::size_t const count = (n + pageSize - 1) >> pageBits;
        paged->pages.resize(count);
        paged->used.resize(count, 0);
      }
      length = n;
    }
    // Makes free slot i a member's.
    Entry& occupy(std::size_t i) {
      if (one) return one[i];
      std::size_t const p = i >> pageBits;
      if (!paged->pages[p]) paged->pages[p].reset(new Entry[pageSize]);
      ++paged->used[p];
      return at(i);
    }
    void vacate(std::size_t i) noexcept {
      at(i) = Entry();
      if (one) return;
      std::size_t const p = i >> pageBits;
      if (--paged->used[p] == 0) paged->pages[p].reset();
    }
  };

  static std::size_t homeIn(std::uint32_t order, std::size_t homes) noexcept {
    return static_cast<std::size_t>((std::uint64_t{order} * homes) >> 32);
  }
  // Whether `count` members may share `homes`: the drain kind's powers of
  // two at three quarters, the follow kind's tables at seven eighths (runs
  // average a few slots, and a lookup stops at the first slot past its key).
  static bool fits(std::size_t count, std::size_t homes) noexcept {
    if constexpr (Kind == FlatStorage::drain) return count * 4 <= homes * 3;
    else return count * 8 <= homes * 7;
  }
  // The fewest homes that fit `count` members.
  static std::size_t homesFor(std::size_t count) noexcept {
    if constexpr (Kind == FlatStorage::drain) {
      std::size_t homes = initialHomes;
      while (!fits(count, homes) && homes < maxHomes) homes *= 2;
      return homes;
    } else {
      return std::clamp((count * 8 + 6) / 7, initialHomes, maxHomes);
    }
  }
  // The homes of a full table's next growth: by half for the follow kind,
  // so that inserts stay amortised constant.
  std::size_t grownHomes() const noexcept {
    std::size_t const homes = cur_.homes();
    if constexpr (Kind == FlatStorage::drain) return std::min(homes * 2, maxHomes);
    else return std::max(homesFor(std::size_t{cur_.size} + 1), std::min(homes + homes / 2, maxHomes));
  }
  static bool less(Entry const& e, std::uint32_t order, Key const& key) noexcept {
    return e.order_ < order || (e.order_ == order && e.key_ < key);
  }
  // Runs spilling past the last home are rare and short; a longer one
  // lengthens the table.
  static std::size_t tailFor(std::size_t homes) noexcept { return 4 + homes / 128; }
  static Table tableOf(std::size_t homes) {
    Table t;
    t.homeCount = homes;
    std::size_t const n = t.homes() + tailFor(t.homes());
    if (n <= pageSize) {
      t.one.reset(new Entry[n]);
      t.length = n;
    } else {
      t.paged = std::make_unique<Pages>();
      t.lengthIs(n);
    }
    return t;
  }

  // The first slot at or after i that is free or where `stop(entry)` holds
  // (the table's length if none); a paged table is read a page at a time,
  // one page lookup for the slots of a run within it.
  template <class Stop>
  static std::size_t scanFrom(Table const& t, std::size_t i, Stop&& stop) noexcept {
    std::size_t const n = t.length;
    if (Entry const* s = t.one.get()) {
      while (i < n && s[i].used() && !stop(s[i])) ++i;
      return i;
    }
    while (i < n) {
      Entry const* page = t.paged->pages[i >> pageBits].get();
      if (!page) return i;
      std::size_t const first = i & ~(pageSize - 1);
      std::size_t const end = std::min(n, first + pageSize);
      for (; i < end; ++i) {
        Entry const& e = page[i - first];
        if (!e.used() || stop(e)) return i;
      }
    }
    return i;
  }
  // The first slot at or after the key's home that is free or holds a
  // member not below (order, key).
  static std::size_t locate(Table const& t, std::uint32_t order, Key const& key) noexcept {
    if (t.length == 0) return 0;
    // One block, the common case: the probe loop in place.
    if (Entry const* s = t.one.get()) {
      std::size_t i = t.home(order);
      while (i < t.length && s[i].used() && less(s[i], order, key)) ++i;
      return i;
    }
    return scanFrom(t, t.home(order), [&](Entry const& e) { return !less(e, order, key); });
  }
  // The first free slot at or after i (the table's length if none).
  static std::size_t freeFrom(Table const& t, std::size_t i) noexcept {
    return scanFrom(t, i, [](Entry const&) { return false; });
  }
  static bool isAt(Table const& t, std::size_t i, std::uint32_t order, Key const& key) noexcept {
    if (i >= t.length) return false;
    Entry const* s = t.slot(i);
    return s && s->used() && s->order_ == order && s->key_ == key;
  }
  static Entry const* findIn(Table const& t, std::uint32_t order, Key const& key) noexcept {
    if (t.size == 0) return nullptr;
    std::size_t const i = locate(t, order, key);
    return isAt(t, i, order, key) ? &t.at(i) : nullptr;
  }
  // The first member's slot at or after i, or none.
  static std::size_t usedFrom(Table const& t, std::size_t i) noexcept {
    if (t.size == 0) return none;
    std::size_t const start = i;
    std::size_t const found = firstUsed(t, i, [](std::size_t, Entry&) { return true; });
    if (found == none) t.hi = std::min(t.hi, start);
    return found;
  }
  // Calls `stop(slot, entry)` on the members at or after slot i, in slot
  // order, until it returns true; that member's slot, or none. A paged
  // table is read a page at a time, pages without members skipped whole.
  template <class Stop>
  static std::size_t firstUsed(Table const& t, std::size_t i, Stop&& stop) {
    std::size_t const hi = t.hi;
    if (Entry* s = t.one.get()) {
      for (; i < hi; ++i)
        if (s[i].used() && stop(i, s[i])) return i;
      return none;
    }
    while (i < hi) {
      std::size_t const first = i & ~(pageSize - 1);
      std::size_t const end = std::min(hi, first + pageSize);
      if (Entry* page = t.paged->pages[i >> pageBits].get()) {
        for (; i < end; ++i)
          if (page[i - first].used() && stop(i, page[i - first])) return i;
      }
      i = end;
    }
    return none;
  }
  Entry const* entryAt(std::size_t i) const noexcept { return i == none ? nullptr : &cur_.at(i); }
  // The free slot where an absent key after every member goes, in a table
  // of one block that has room for it without growing; none when that is
  // not known without a probe. The slots are sorted and a member's run
  // reaches back to its home with no free slot between, so behind the last
  // member (at hi - 1) nothing is free from the key's home on: its place is
  // its home or the slot after that member, whichever is later.
  std::size_t appendSlot(std::uint32_t order, Key const& key) const noexcept {
    Entry const* s = cur_.one.get();
    if (!s || cur_.hi == 0 || !fits(std::size_t{cur_.size} + 1, cur_.homes())) return none;
    Entry const& last = s[cur_.hi - 1];
    if (!last.used() || !less(last, order, key)) return none;
    std::size_t const at = std::max(cur_.home(order), cur_.hi);
    return at < cur_.length ? at : none;
  }

  Entry* findMutable(Key const& key) noexcept { return const_cast<Entry*>(find(key)); }
  Entry* findMutable(Key const& key, std::uint32_t order) noexcept { return const_cast<Entry*>(find(key, order)); }

  std::size_t seek(std::uint32_t order, Key const& key, bool inclusive) const noexcept {
    if (cur_.size == 0) return none;
    std::size_t i = locate(cur_, order, key);
    if (!inclusive && isAt(cur_, i, order, key)) ++i;
    return usedFrom(cur_, i);
  }
  // The slot of the member after `key`; `hint` is where `key` stood when it
  // was last seen, and if it stands there still, its successor is the next
  // member in the slots.
  std::size_t nextAfter(Key const& key, std::size_t hint) const noexcept {
    if (hint < cur_.length) {
      Entry const* s = cur_.slot(hint);
      if (s && s->used() && s->key_ == key) return usedFrom(cur_, hint + 1);
    }
    return seek(orderOf(key), key, false);
  }
  // The member with `key`, looked for first at `hint`.
  Entry const* findAt(Key const& key, std::size_t hint) const noexcept {
    if (hint < cur_.length) {
      Entry const* s = cur_.slot(hint);
      if (s && s->used() && s->key_ == key) return s;
    }
    return find(key);
  }

  bool insertNew(Key const& key, Value const& value, std::uint32_t order) { return insertNew(key, value, order, none); }
  // `at`: where locate put the absent key in the table as it is, or none.
  bool insertNew(Key const& key, Value const& value, std::uint32_t order, std::size_t at) {
    if (cur_.length == 0) {
      cur_ = tableOf(initialHomes);
      shrinkBelow_ = 0;
      at = none;
    }
    if (!fits(std::size_t{cur_.size} + 1, cur_.homes())) {
      rebuild(grownHomes());
      at = none;
    }
    Entry e;
    e.order_ = order;
    e.flags_ = Entry::usedBit;
    e.value_ = value;
    e.key_ = key;
    placeAt(cur_, at == none ? locate(cur_, order, key) : at, std::move(e));
    ++modifications_;
    return true;
  }

  void afterRemoval() {
    if constexpr (Kind == FlatStorage::drain) {
      // Drained, a table grown past the first lets its page list go too.
      if (cur_.size == 0 && cur_.homes() > initialHomes) cur_ = Table();
    } else {
      if (cur_.size == 0) {
        cur_ = Table();
        shrinkBelow_ = 0;
      } else if (cur_.size < shrinkBelow_ && cur_.homes() > initialHomes) {
        shrink();
      }
    }
  }

  // Rebuilds a sparse table at four homes a member (a quarter full, far
  // from growing again) unless that makes long runs: the members crowd one
  // stretch of the order (a drain in collection order leaves them so) and
  // would be packed denser than one a home. It then waits until the size
  // has halved again; a run no longer than a few dozen members is cheap
  // whatever the crowding.
  void shrink() {
    std::size_t const homes = std::max(initialHomes, std::size_t{cur_.size} * 4);
    Runs const runs = runsAt(homes);
    if (runs.shrunk > longRun && runs.shrunk > 2 * runs.now) {
      shrinkBelow_ = cur_.size / 2;
      return;
    }
    rebuild(homes);
  }

  // The longest run of the table now and of one rebuilt with `homes`,
  // without building it.
  struct Runs {
    std::size_t now = 0;
    std::size_t shrunk = 0;
  };
  Runs runsAt(std::size_t homes) const noexcept {
    Runs out;
    std::size_t next = 0, run = 0, last = none, runNow = 0;
    for (std::size_t i = 0; i < cur_.hi; ++i) {
      Entry const* s = cur_.slot(i);
      if (!s) {
        i = (((i >> pageBits) + 1) << pageBits) - 1;
        continue;
      }
      if (!s->used()) continue;
      runNow = last != none && i == last + 1 ? runNow + 1 : 1;
      last = i;
      std::size_t const at = std::max(homeIn(s->order_, homes), next);
      run = at == next && next != 0 ? run + 1 : 1;
      next = at + 1;
      out.now = std::max(out.now, runNow);
      out.shrunk = std::max(out.shrunk, run);
    }
    return out;
  }

  // Puts a member absent from `t` at its sorted place, shifting the rest of
  // its run up by one slot.
  // `i` is where locate puts it.
  static void placeAt(Table& t, std::size_t i, Entry&& e) {
    std::size_t const end = freeFrom(t, i);
    // The run reaches past the tail: lengthen it a little.
    if (end == t.length) t.lengthIs(t.length + tailFor(t.homes()));
    t.occupy(end);
    if (Entry* s = t.one.get()) {
      std::move_backward(s + i, s + end, s + end + 1);
    } else if ((i >> pageBits) == (end >> pageBits)) {
      Entry* page = &t.at(i) - (i & (pageSize - 1));
      std::move_backward(page + (i & (pageSize - 1)), page + (end & (pageSize - 1)), page + (end & (pageSize - 1)) + 1);
    } else {
      // Page by page from the top: each page's part of the run moves up
      // within it, and the member below a page's first slot crosses into it.
      std::size_t j = end;
      while (j > i) {
        std::size_t const first = j & ~(pageSize - 1);
        if (j == first) {
          t.at(j) = std::move(t.at(j - 1));
          --j;
          continue;
        }
        Entry* page = t.paged->pages[j >> pageBits].get();
        std::size_t const lo = std::max(i, first);
        std::move_backward(page + (lo - first), page + (j - first), page + (j - first) + 1);
        j = lo;
      }
    }
    t.at(i) = std::move(e);
    ++t.size;
    t.hi = std::max(t.hi, end + 1);
  }

  // Frees slot i and moves the rest of its run down while its members may
  // sit one slot nearer their home; sortedness stops that at the first that
  // may not.
  // The table's bounds are read once: the moves store flag bytes, which
  // could otherwise be taken to change them.
  static void eraseAt(Table& t, std::size_t i) noexcept {
    std::size_t const n = t.length;
    std::size_t const homes = t.homeCount;
    if (Entry* s = t.one.get()) {
      Entry* at = s + i;
      for (Entry* const last = s + (n - 1); at != last; ++at, ++i) {
        Entry& next = at[1];
        if (!next.used() || homeIn(next.order_, homes) > i) break;
        *at = std::move(next);
      }
      *at = Entry();
      --t.size;
      return;
    }
    // Within a page the next slot is the next entry; a page is looked up
    // only where the run crosses into it.
    Entry* at = &t.at(i);
    for (; i + 1 < n; ++i) {
      Entry* next = ((i + 1) & (pageSize - 1)) != 0 ? at + 1 : t.slot(i + 1);
      if (!next || !next->used() || homeIn(next->order_, homes) > i) break;
      *at = std::move(*next);
      at = next;
    }
    t.vacate(i);
    --t.size;
  }

  // One ordered pass into a table of `homes` homes.
  Table rebuilt(std::size_t homes) {
    Table out = tableOf(homes);
    std::size_t next = 0;
    firstUsed(cur_, 0, [&](std::size_t, Entry& e) {
      std::size_t const at = std::max(out.home(e.order_), next);
      if (at >= out.length) out.lengthIs(at + 1 + tailFor(out.homes()));
      out.occupy(at) = std::move(e);
      next = at + 1;
      return false;
    });
    out.size = cur_.size;
    out.hi = next;
    return out;
  }
  void rebuild(std::size_t homes) {
    cur_ = rebuilt(homes);
    if constexpr (Kind == FlatStorage::follow) shrinkBelow_ = static_cast<std::uint32_t>(cur_.homes() / 8);
  }

  Table cur_;
  std::uint32_t modifications_ = 0;
  // follow: a removal that leaves fewer members than this tries a shrink.
  std::uint32_t shrinkBelow_ = 0;
  // False when no member is marked; true when some may be.
  mutable bool maybeMarked_ = false;
};

// Iterator yielding key and value of a FlatHashMap. It holds the key it
// stands on, so it stays usable whatever changes meanwhile, and the slot it
// was found in, so that a step over an unchanged stretch goes to the next
// slot without a lookup.
template <class Key, class Value, FlatStorage Kind = FlatStorage::drain>
class FlatHashMapIteratorConst {
 public:
  using Map = FlatHashMap<Key, Value, Kind>;
  FlatHashMapIteratorConst() = default;
  explicit FlatHashMapIteratorConst(Map const& map) : map_(&map) { standOn(usedFrom(0)); }
  FlatHashMapIteratorConst(Map const& map, Key const& from) : map_(&map) {
    standOn(map.seek(Map::orderOf(from), from, true));
  }

  explicit operator bool() const noexcept { return at_; }
  bool operator!() const noexcept { return !at_; }
  FlatHashMapIteratorConst& operator++() {
    if (at_) standOn(map_->nextAfter(key_, slot_));
    return *this;
  }
  Key const& key() const noexcept { return key_; }
  // The member's value now, or the last one seen if it was removed.
  Value value() const {
    typename Map::Entry const* e = map_ && at_ ? map_->findAt(key_, slot_) : nullptr;
    return e ? e->value() : value_;
  }
  // The member's mark; false once it was removed.
  bool marked() const noexcept {
    typename Map::Entry const* e = map_ && at_ ? map_->findAt(key_, slot_) : nullptr;
    return e && e->marked();
  }
  // Whether `key` is in the map this iterator walks.
  bool isMemberOf(Key const& key) const noexcept { return map_ && map_->find(key); }
  Map const* map() const noexcept { return map_; }

 private:
  std::size_t usedFrom(std::size_t i) const noexcept { return Map::usedFrom(map_->cur_, i); }
  void standOn(std::size_t i) {
    at_ = i != Map::none;
    if (!at_) return;
    typename Map::Entry const& e = map_->cur_.at(i);
    slot_ = i;
    key_ = e.key();
    value_ = e.value();
  }
  Map const* map_ = nullptr;
  std::size_t slot_ = 0;
  bool at_ = false;
  Key key_{};
  Value value_{};
};

// The keys at and after the one a walk stands on, up to Depth of them, read
// by an iterator of its own: hints for requesting the lines of the members
// ahead, so that a loop bound by memory overlaps its misses. `from(key,
// at)` is called with the walk's key at each step; `at(key)` makes an
// iterator standing on a key. Changes of the collection under the walk only
// make it start again.
template <class Iterator, unsigned Depth>
class KeysAhead {
 public:
  using Key = std::decay_t<decltype(std::declval<Iterator const&>().key())>;

  template <class At>
  void from(Key const& key, At&& at) {
    if (count_ != 0) {
      head_ = (head_ + 1) % Depth;  // the previous step's
      --count_;
    }
    if (count_ == 0 || !(keys_[head_] == key)) {
      next_ = at(key);
      head_ = count_ = 0;
    }
    for (; count_ < Depth && next_; ++next_, ++count_) keys_[(head_ + count_) % Depth] = next_.key();
  }
  // Keys held, the walk's own first.
  unsigned count() const noexcept { return count_; }
  // The key d steps after the walk's.
  Key const& at(unsigned d) const noexcept { return keys_[(head_ + d) % Depth]; }

 private:
  Iterator next_;
  Key keys_[Depth];
  unsigned head_ = 0;
  unsigned count_ = 0;
};

}  // namespace Mox
