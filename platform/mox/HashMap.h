// Keyed collection of counted, intrusively linked members.
//
// Order: ascending by the bit-reversed 32-bit key hash, ties by the key's
// less-than. Buckets are indexed by the top bits of that reversed hash, so
// walking the buckets in index order and each sorted chain in turn visits the
// members in collection order, and doubling the table splits every chain in
// two without reordering anything.
//
// Members carry their own link (HashMapLink), so a lookup, an in-place value
// change or an iteration step allocates nothing. A member that is removed
// keeps its key and order, which is how an iterator standing on it finds the
// next member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "mox/Ptr.h"

namespace Mox {

// Asks for the cache line holding `p`, for a read soon after; never faults.
// Written as an instruction the compiler keeps: it drops some builtin
// prefetches once inlined.
inline void prefetchLine(void const* p) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 (%0)" : : "r"(p));
#else
  __builtin_prefetch(p);
#endif
}

// Asks for every line an object spans: one that straddles a line boundary
// (a map's header in the middle of its owner, say) is read in full soon after.
template <class T>
void prefetchObject(T const* p) noexcept {
  char const* const first = reinterpret_cast<char const*>(p);
  for (std::size_t at = 0; at < sizeof(T); at += 64) prefetchLine(first + at);
  prefetchLine(first + sizeof(T) - 1);
}

inline std::uint32_t reverseBits32(std::uint32_t v) noexcept {
#if defined(__clang__)
  return __builtin_bitreverse32(v);
#else
  // Bits within each byte, then the bytes: one instruction for the latter.
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(v);
#endif
}

// Hash of a collection key: the key's own hash(), or the value of an integer.
template <class Key>
std::uint32_t keyHash(Key const& k) noexcept {
  if constexpr (std::is_integral_v<Key> || std::is_enum_v<Key>) {
    return static_cast<std::uint32_t>(k);
  } else {
    return static_cast<std::uint32_t>(k.hash());
  }
}

template <class Key>
class HashMapLink {
 public:
  explicit HashMapLink(Key const& key) : moxKey_(key), moxOrder_(reverseBits32(keyHash(key))) {}
  HashMapLink(HashMapLink const&) = delete;
  HashMapLink& operator=(HashMapLink const&) = delete;

  Key const& moxKey() const noexcept { return moxKey_; }
  // The key's place in collection order, the same in every collection of
  // this key type (FlatHashMap's orderOf too): one who holds a member looks
  // its key up elsewhere without hashing it again.
  std::uint32_t moxOrder() const noexcept { return moxOrder_; }
  bool moxLinked() const noexcept { return moxLinked_; }

 private:
  template <class, class>
  friend class HashMap;
  Key moxKey_;
  std::uint32_t moxOrder_;
  bool moxLinked_ = false;
  HashMapLink* moxNext_ = nullptr;
};

// Elem derives from PtrInterface and HashMapLink<Key>; the map holds one
// counted reference to each member.
template <class Key, class Elem>
class HashMap {
  using Link = HashMapLink<Key>;

 public:
  HashMap() = default;
  HashMap(HashMap const&) = delete;
  HashMap& operator=(HashMap const&) = delete;
  ~HashMap() { clear(); }

  std::uint32_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Counts insertions and removals (not value changes), for generic clients
  // that want to notice a changed membership, and for caches of a member
  // found: 64 bits, so that it never comes round to a value a cache holds.
  std::uint64_t modifications() const noexcept { return modifications_; }

  // The order a key is kept in (HashMapLink::moxOrder): one who looks a key
  // up in several maps hashes it once and hands the order to each.
  static std::uint32_t orderOf(Key const& key) noexcept { return reverseBits32(keyHash(key)); }

  Elem* find(Key const& key) const noexcept { return find(key, orderOf(key)); }
  Elem* find(Key const& key, std::uint32_t order) const noexcept {
    if (buckets_.empty()) return nullptr;
    for (Link* l = buckets_[bucketOf(order)]; l; l = l->moxNext_) {
      if (l->moxOrder_ < order) continue;
      if (l->moxOrder_ > order) break;
      if (l->moxKey_ == key) return elem(l);
    }
    return nullptr;
  }

  // Starts loading the first member of the key's chain (the member itself
  // where chains are short), for a lookup soon after.
  void prefetch(Key const& key) const noexcept {
    prefetch(key, [](Elem const* e) { prefetchLine(link(e)); });
  }
  // Hands that first member to `touch`, which may only prefetch lines of it
  // (it may be another key's member, and it is not loaded yet).
  template <class Touch>
  void prefetch(Key const& key, Touch&& touch) const noexcept {
    prefetchOrder(orderOf(key), std::forward<Touch>(touch));
  }
  // By the key's order (orderOf).
  template <class Touch>
  void prefetchOrder(std::uint32_t order, Touch&& touch) const noexcept {
    if (buckets_.empty()) return;
    if (Link const* l = buckets_[bucketOf(order)]) touch(static_cast<Elem const*>(l));
  }

  // Starts loading the bucket slot a lookup of `key` reads first, reading
  // nothing: the first stage where the member's address is not known yet.
  void prefetchBucket(Key const& key) const noexcept { prefetchBucketOrder(orderOf(key)); }
  void prefetchBucketOrder(std::uint32_t order) const noexcept {
    if (!buckets_.empty()) prefetchLine(&buckets_[bucketOf(order)]);
  }

  // Makes room for `count` members at once, so that filling the map to a
  // size known beforehand splits no chain more than once.
  void reserve(std::size_t count) {
    if (count > std::size_t{1} << 30) count = std::size_t{1} << 30;
    while (buckets_.size() < count) grow();
  }

  // Inserts a member whose key is absent; false (and nothing changes) if a
  // member with that key exists already.
  bool insert(Elem* e) {
    Link* const l = link(e);
    if (l->moxLinked_ || find(l->moxKey_)) return false;
    insertAbsent(e);
    return true;
  }

  // As insert, for a member whose key the caller has just found absent.
  void insertAbsent(Elem* e) {
    Link* const l = link(e);
    if (size_ >= buckets_.size()) grow();
    Link** at = &buckets_[bucketOf(l->moxOrder_)];
    while (*at && before(*at, l)) at = &(*at)->moxNext_;
    l->moxNext_ = *at;
    *at = l;
    l->moxLinked_ = true;
    ++size_;
    ++modifications_;
    e->newRef();
  }

  // Unlinks the member with `key` and hands over the map's reference.
  Ptr<Elem> remove(Key const& key) {
    Elem* e = find(key);
    if (!e) return nullptr;
    return removeMember(e);
  }

  Ptr<Elem> removeMember(Elem* e) {
    Link* const l = link(e);
    if (!l->moxLinked_ || buckets_.empty()) return nullptr;
    Link** at = &buckets_[bucketOf(l->moxOrder_)];
    while (*at && *at != l) at = &(*at)->moxNext_;
    if (!*at) return nullptr;  // a member of another collection
    *at = l->moxNext_;
    l->moxNext_ = nullptr;
    l->moxLinked_ = false;
    --size_;
    ++modifications_;
    Ptr<Elem> out(e);
    e->delRef();
    return out;
  }

  void clear() noexcept {
    if (size_) ++modifications_;
    for (Link*& head : buckets_) {
      while (Link* l = head) {
        head = l->moxNext_;
        l->moxNext_ = nullptr;
        l->moxLinked_ = false;
        elem(l)->delRef();
      }
    }
    buckets_.clear();
    buckets_.shrink_to_fit();
    size_ = 0;
  }

  // First member in collection order, or null.
  Elem* first() const noexcept { return firstFromBucket(0); }

  // The member after `e` in collection order. `e` may have been removed:
  // its key and order still place it.
  Elem* next(Elem const* e) const noexcept {
    Link const* l = link(e);
    if (l->moxLinked_) {
      if (l->moxNext_) return elem(l->moxNext_);
      return firstFromBucket(bucketOf(l->moxOrder_) + 1);
    }
    return seek(l->moxOrder_, &l->moxKey_, false);
  }

  // The member with `key`, else the next one in collection order.
  Elem* lowerBound(Key const& key) const noexcept { return seek(reverseBits32(keyHash(key)), &key, true); }

  std::size_t bucketCount() const noexcept { return buckets_.size(); }

 private:
  static Link* link(Elem* e) noexcept { return static_cast<Link*>(e); }
  static Link const* link(Elem const* e) noexcept { return static_cast<Link const*>(e); }
  static Elem* elem(Link const* l) noexcept { return static_cast<Elem*>(const_cast<Link*>(l)); }

  static bool lessKey(std::uint32_t order, Key const& key, Link const* l) noexcept {
    return order < l->moxOrder_ || (order == l->moxOrder_ && key < l->moxKey_);
  }
  static bool before(Link const* a, Link const* b) noexcept { return lessKey(a->moxOrder_, a->moxKey_, b); }

  std::size_t bucketOf(std::uint32_t order) const noexcept { return order >> shift_; }

  Elem* firstFromBucket(std::size_t b) const noexcept {
    for (; b < buckets_.size(); ++b)
      if (buckets_[b]) return elem(buckets_[b]);
    return nullptr;
  }

  // First member at (order, key) or after it; `inclusive` false skips an
  // exact match.
  Elem* seek(std::uint32_t order, Key const* key, bool inclusive) const noexcept {
    if (buckets_.empty()) return nullptr;
    std::size_t const b = bucketOf(order);
    for (Link* l = buckets_[b]; l; l = l->moxNext_) {
      if (lessKey(order, *key, l)) return elem(l);
      if (inclusive && l->moxOrder_ == order && l->moxKey_ == *key) return elem(l);
    }
    return firstFromBucket(b + 1);
  }

  void grow() {
    std::size_t const oldCount = buckets_.size();
    if (oldCount == 0) {
      buckets_.assign(8, nullptr);
      shift_ = 29;
      return;
    }
    if (size_ == 0) {
      // Nothing to split: the larger table is simply made.
      buckets_.assign(oldCount * 2, nullptr);
      --shift_;
      return;
    }
    std::vector<Link*> grown(oldCount * 2, nullptr);
    --shift_;
    for (std::size_t b = 0; b < oldCount; ++b) {
      // The chain is sorted, so the members that go to the upper half of the
      // split (next order bit set) form its tail.
      Link* head = buckets_[b];
      Link** cut = &head;
      while (*cut && bucketOf((*cut)->moxOrder_) == 2 * b) cut = &(*cut)->moxNext_;
      grown[2 * b + 1] = *cut;
      *cut = nullptr;
      grown[2 * b] = head;
    }
    buckets_.swap(grown);
  }

  std::vector<Link*> buckets_;
  unsigned shift_ = 32;
  std::uint32_t size_ = 0;
  std::uint64_t modifications_ = 0;
};

// Cursor over a HashMap: holds a counted reference to the member it stands
// on, so removing that member leaves the cursor able to advance.
template <class Key, class Elem>
class HashMapCursor {
 public:
  using Map = HashMap<Key, Elem>;
  HashMapCursor() = default;
  explicit HashMapCursor(Map const* map) : map_(map), cur_(map ? map->first() : nullptr) {}
  HashMapCursor(Map const* map, Key const& from) : map_(map), cur_(map ? map->lowerBound(from) : nullptr) {}

  Elem* member() const noexcept { return cur_.ptr(); }
  Map const* map() const noexcept { return map_; }
  bool atEnd() const noexcept { return !cur_; }
  void advance() {
    if (cur_) cur_ = map_->next(cur_.ptr());
  }
  void rewind() { cur_ = map_ ? map_->first() : nullptr; }
  void seek(Key const& key) { cur_ = map_ ? map_->lowerBound(key) : nullptr; }

 private:
  Map const* map_ = nullptr;
  Ptr<Elem> cur_;
};

}  // namespace Mox
