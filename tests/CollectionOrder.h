// The keyed collections' order, stated independently of them: reversed
// hash, then the key's less-than; keys whose hashes mostly collide; and
// the flat tables' walks and held iterators, checked against that order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "mox/FlatHashMap.h"

namespace CollectionOrder {

// Few distinct hashes, so most members share their order and fall back to
// the key's less-than.
struct CollidingKey {
  int id = 0;
  std::uint32_t hash() const noexcept { return static_cast<std::uint32_t>(id % 5) * 0x9e3779b9u; }
  bool operator==(CollidingKey const& o) const noexcept { return id == o.id; }
  bool operator<(CollidingKey const& o) const noexcept { return id < o.id; }
};

// The key types every collection test runs over: plain keys, and keys
// whose hashes mostly collide.
using KeyTypes = ::testing::Types<int, CollidingKey>;
template <class Key>
inline constexpr bool colliding = !std::is_same_v<Key, int>;

inline std::uint32_t hashOf(int k) { return static_cast<std::uint32_t>(k); }
inline std::uint32_t hashOf(CollidingKey const& k) { return k.hash(); }

// Bit reversal written independently of the collections'.
inline std::uint32_t reversed(std::uint32_t v) {
  std::uint32_t r = 0;
  for (int b = 0; b < 32; ++b) r |= ((v >> b) & 1u) << (31 - b);
  return r;
}

// The collection order: reversed hash, then the key.
struct ReferenceLess {
  template <class Key>
  bool operator()(Key const& a, Key const& b) const {
    std::uint32_t const ra = reversed(hashOf(a)), rb = reversed(hashOf(b));
    return ra != rb ? ra < rb : a < b;
  }
};

// Test keys made from small integers.
template <class Key>
Key keyOf(int v) {
  if constexpr (std::is_same_v<Key, int>) return v;
  else return Key{v};
}

template <class Key>
using Reference = std::map<Key, int, ReferenceLess>;

// The reference's members in its order, as a walk lists them.
template <class Key>
std::vector<std::pair<Key, int>> contents(Reference<Key> const& ref) {
  return {ref.begin(), ref.end()};
}

// Keys drawn from `range` integers from `low` on, by the generator a test
// also rolls its other dice with.
template <class Key>
auto randomKeys(std::mt19937& rng, int range, int low) {
  return [&rng, range, low] { return keyOf<Key>(static_cast<int>(rng() % static_cast<unsigned>(range)) + low); };
}

// A collection's members in its iterator's order.
template <class Iterator, class Map>
auto walkWith(Map const& map) {
  std::vector<std::pair<std::decay_t<decltype(Iterator().key())>, int>> out;
  for (Iterator it(map); it; ++it) out.emplace_back(it.key(), it.value());
  return out;
}

// The flat tables' iterator, for a test to hold one across changes.
template <class Map>
struct IteratorOfMap;
template <class Key, class Value, Mox::FlatStorage Kind>
struct IteratorOfMap<Mox::FlatHashMap<Key, Value, Kind>> {
  using type = Mox::FlatHashMapIteratorConst<Key, Value, Kind>;
};
template <class Map>
using IteratorOf = typename IteratorOfMap<Map>::type;

// A flat table's members in its iterator's order.
template <class Key, class Value, Mox::FlatStorage Kind>
auto walk(Mox::FlatHashMap<Key, Value, Kind> const& map) {
  return walkWith<Mox::FlatHashMapIteratorConst<Key, Value, Kind>>(map);
}

// One step of an iterator held across changes, checked against the
// reference: a spent one starts again on the first member, a live one
// lands on the member after the key it stood on. `steps` counts the latter.
template <class Key, class Value, Mox::FlatStorage Kind>
void stepHeld(Mox::FlatHashMapIteratorConst<Key, Value, Kind>& it, Mox::FlatHashMap<Key, Value, Kind> const& map,
              Reference<Key> const& reference, int& steps) {
  if (!it) {
    it = Mox::FlatHashMapIteratorConst<Key, Value, Kind>(map);
    ASSERT_EQ(static_cast<bool>(it), !reference.empty());
    if (it) {
      ASSERT_TRUE(it.key() == reference.begin()->first);
    }
    return;
  }
  Key const at = it.key();
  ++it;
  ++steps;
  auto const next = reference.upper_bound(at);
  ASSERT_EQ(static_cast<bool>(it), next != reference.end());
  if (it) {
    ASSERT_TRUE(it.key() == next->first);
    ASSERT_EQ(it.value(), next->second);
  }
}

}  // namespace CollectionOrder
