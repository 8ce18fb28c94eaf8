// The in-place keyed collection: every operation against a sorted reference
// through growth, shrinking and the moves in between (also with many
// colliding hashes), iterators across changes of any size, storage that
// follows the size both ways, and allocation-free hot paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "CollectionOrder.h"
#include "mox/FlatHashMap.h"

namespace {

using namespace CollectionOrder;

template <class Key>
using Map = Mox::FlatHashMap<Key, int>;

// A map and its reference, the keys drawn from four times as many integers
// as the members a test works up to, from `low` on.
template <class Key>
struct Subject {
  Subject(int members, unsigned seed, int low) : rng(seed), randomKey(randomKeys<Key>(rng, members * 4, low)) {}
  Subject(Subject const&) = delete;  // the key generator holds the dice

  Map<Key> map;
  Reference<Key> reference;
  std::mt19937 rng;
  decltype(randomKeys<Key>(rng, 0, 0)) randomKey;

  // Random members, all of `value`, until there are `count`.
  void fill(int count, int value) {
    while (static_cast<int>(reference.size()) < count) {
      Key const k = randomKey();
      if (map.insert(k, value)) reference[k] = value;
    }
  }
};

// Storage in proportion to the members at their largest since the map was
// last empty, with a fixed allowance for the smallest table.
template <class Key, class Value>
void expectStorageFollowsSize(Mox::FlatHashMap<Key, Value> const& map, std::size_t peak) {
  EXPECT_LE(map.slotCount(), 4 * peak + 64) << map.size() << " members, " << peak << " at most";
}

template <class Key>
class FlatHashMapTest : public ::testing::Test {};
TYPED_TEST_SUITE(FlatHashMapTest, KeyTypes);

// Phases of growth and drain, with random operations of every kind in each;
// every lookup, bound and walk is compared with the reference.
TYPED_TEST(FlatHashMapTest, EveryOperationMatchesTheReferenceThroughGrowthAndShrinking) {
  using Key = TypeParam;
  int const peak = colliding<Key> ? 1500 : 20000;
  Subject<Key> subject(peak, 17, -2 * peak);
  auto& [map, reference, rng, randomKey] = subject;
  std::uint32_t modifications = 0;
  std::size_t largestStorage = 0;
  std::size_t peakSize = 0;

  // (target size, operations biased towards it): grow, drain to a few,
  // regrow, drain to none.
  struct Phase {
    int target;
  };
  Phase const phases[] = {{peak}, {peak / 200}, {peak / 2}, {0}};
  int op = 0;
  for (Phase const& phase : phases) {
    while (static_cast<int>(reference.size()) != phase.target) {
      bool const growing = static_cast<int>(reference.size()) < phase.target;
      Key const k = randomKey();
      int const v = static_cast<int>(rng() % 1000u);
      unsigned const kind = rng() % 10;
      if (kind < 6) {
        // Mostly towards the target.
        if (growing) {
          bool const fresh = reference.find(k) == reference.end();
          ASSERT_EQ(map.insert(k, v), fresh);
          if (fresh) {
            reference[k] = v;
            ++modifications;
          }
        } else {
          auto const pick = reference.lower_bound(k);
          Key const victim = pick == reference.end() ? reference.begin()->first : pick->first;
          // By key, by key and precomputed order, or by the slot found.
          std::optional<typename Map<Key>::Entry> removed;
          if (op % 3 == 0) {
            removed = map.remove(victim);
          } else if (op % 3 == 1) {
            removed = map.remove(victim, Map<Key>::orderOf(victim));
          } else {
            std::size_t const slot = map.slotOf(victim);
            ASSERT_NE(slot, Map<Key>::none);
            EXPECT_TRUE(map.atSlot(slot).key() == victim);
            removed = map.removeAt(slot);
          }
          ASSERT_TRUE(removed);
          EXPECT_TRUE(removed->key() == victim);
          EXPECT_EQ(removed->value(), reference[victim]);
          reference.erase(victim);
          ++modifications;
        }
      } else if (kind < 8) {
        // Overwrite or insert; set reports whether anything changed.
        auto const at = reference.find(k);
        bool const changes = at == reference.end() || at->second != v;
        if (at == reference.end()) ++modifications;
        if (op % 3 == 0) ASSERT_EQ(map.set(k, v), changes);
        else if (op % 3 == 1) ASSERT_EQ(map.set(k, v, Map<Key>::orderOf(k)), changes);
        else map.put(k, v, Map<Key>::orderOf(k));
        reference[k] = v;
      } else {
        // Absent keys are neither found nor removed.
        bool const present = reference.count(k) != 0;
        auto const* found = map.find(k);
        ASSERT_EQ(found != nullptr, present);
        ASSERT_EQ(map.find(k, Map<Key>::orderOf(k)), found);
        std::size_t const slot = map.slotOf(k);
        ASSERT_EQ(slot != Map<Key>::none, present);
        if (present) {
          EXPECT_EQ(found->value(), reference[k]);
          EXPECT_EQ(&map.atSlot(slot), found);
        } else {
          EXPECT_FALSE(map.remove(k));
          EXPECT_FALSE(map.remove(k, Map<Key>::orderOf(k)));
        }
      }
      ASSERT_EQ(map.size(), reference.size());
      ASSERT_EQ(map.modifications(), modifications);
      largestStorage = std::max(largestStorage, map.slotCount());
      peakSize = reference.empty() ? 0 : std::max(peakSize, reference.size());

      if (++op % 211 == 0) {
        Key const probe = randomKey();
        auto const lower = reference.lower_bound(probe);
        auto const* bound = map.lowerBound(probe);
        ASSERT_EQ(bound != nullptr, lower != reference.end());
        if (bound) {
          ASSERT_TRUE(bound->key() == lower->first);
        }
        auto const upper = reference.upper_bound(probe);
        auto const* next = map.after(probe);
        ASSERT_EQ(next != nullptr, upper != reference.end());
        if (next) {
          ASSERT_TRUE(next->key() == upper->first);
        }
      }
      if (op % 1999 == 0) {
        ASSERT_EQ(walk(map), contents(reference)) << "after " << op << " operations";
      }
    }
    ASSERT_EQ(walk(map), contents(reference)) << "phase to " << phase.target;
    expectStorageFollowsSize(map, peakSize);
  }
  EXPECT_GT(largestStorage, std::size_t(peak));
  EXPECT_EQ(map.slotCount(), 0u);  // drained, it let its storage go
  EXPECT_EQ(map.first(), nullptr);
  EXPECT_EQ(map.lowerBound(keyOf<Key>(1)), nullptr);
}

// One probe for a change that either enters a key or acts on the member
// there: insertOrSlot inserts an absent key, or gives the present member's
// slot, whose value valueAtIs overwrites and eraseSlot removes. Through
// growth and a drain, the map matches the reference.
TYPED_TEST(FlatHashMapTest, InsertOrSlotEntersAnAbsentKeyOrGivesThePresentOnesSlot) {
  using Key = TypeParam;
  int const peak = colliding<Key> ? 1500 : 20000;
  Subject<Key> subject(peak, 29, 0);
  auto& [map, reference, rng, randomKey] = subject;
  std::uint32_t modifications = 0;
  for (int round = 0; round < 2; ++round) {
    int const target = round == 0 ? peak : 0;
    while (static_cast<int>(reference.size()) != target) {
      Key const k = randomKey();
      int const v = static_cast<int>(rng() % 1000u);
      bool const growing = static_cast<int>(reference.size()) < target;
      std::uint32_t const order = Map<Key>::orderOf(k);
      auto const at = reference.find(k);
      if (at == reference.end()) {
        if (!growing) continue;
        ASSERT_EQ(map.insertOrSlot(k, v, order), Map<Key>::none);
        reference[k] = v;
        ++modifications;
      } else {
        std::size_t const slot = map.insertOrSlot(k, v, order);
        ASSERT_EQ(slot, map.slotOf(k));
        EXPECT_TRUE(map.atSlot(slot).key() == k);
        EXPECT_EQ(map.atSlot(slot).value(), at->second);  // left as it was
        if (growing || rng() % 4 == 0) {
          map.valueAtIs(slot, v);
          at->second = v;
        } else {
          map.eraseSlot(slot);
          reference.erase(at);
          ++modifications;
        }
      }
      ASSERT_EQ(map.size(), reference.size());
      ASSERT_EQ(map.modifications(), modifications);
    }
    ASSERT_EQ(walk(map), contents(reference)) << "round " << round;
  }
  EXPECT_EQ(map.slotCount(), 0u);
}

// An iterator stands on a key; between its steps its member may go and
// bursts of insertions and removals (enough to resize) may pass. Each step
// still lands on the first member after the key.
TYPED_TEST(FlatHashMapTest, IteratorStepsToTheNextKeyWhateverChanged) {
  using Key = TypeParam;
  int const count = colliding<Key> ? 1000 : 8000;
  Subject<Key> subject(count, 5, -2 * count);
  auto& [map, reference, rng, randomKey] = subject;
  subject.fill(count, 1);
  int steps = 0, removedUnderIterator = 0;
  for (IteratorOf<Map<Key>> it(map); it; ++steps) {
    Key const at = it.key();
    if (rng() % 3 == 0) {
      ASSERT_TRUE(map.remove(at));
      reference.erase(at);
      ++removedUnderIterator;
    }
    // Now and then a burst that drains or refills much of the map.
    int const burst = rng() % 50 == 0 ? count / 2 : static_cast<int>(rng() % 8);
    bool const drain = rng() % 2 != 0 && reference.size() > 100;
    for (int i = 0; i < burst; ++i) {
      Key const k = randomKey();
      if (drain) {
        if (map.remove(k)) reference.erase(k);
      } else if (map.insert(k, 2)) {
        reference[k] = 2;
      }
    }
    ++it;
    auto const expected = reference.upper_bound(at);
    if (expected == reference.end()) {
      ASSERT_FALSE(it) << "step " << steps;
    } else {
      ASSERT_TRUE(it) << "step " << steps;
      ASSERT_TRUE(it.key() == expected->first) << "step " << steps;
      EXPECT_EQ(it.value(), expected->second);
    }
  }
  EXPECT_GT(removedUnderIterator, 100);
  EXPECT_EQ(walk(map), contents(reference));
}

// The copier's drain by slot: from a bookmark to the end, then from the
// start, each member removed where it stands; between steps, now and then,
// members ahead or behind come and go (a copy's observers). Each step lands
// on the member the reference names: the one after the last visited key,
// else the first.
TYPED_TEST(FlatHashMapTest, ADrainBySlotVisitsWhatTheReferenceNames) {
  using Key = TypeParam;
  int const count = colliding<Key> ? 1000 : 30000;
  Subject<Key> subject(count, 23, 0);
  auto& [map, reference, rng, randomKey] = subject;
  subject.fill(count, 1);
  Key const bookmark = randomKey();
  auto expectedFrom = [&in = subject.reference](auto it) { return it == in.end() ? in.begin() : it; };
  auto want = expectedFrom(reference.lower_bound(bookmark));
  std::size_t slot = map.lowerBoundSlot(bookmark);
  if (slot == Map<Key>::none) slot = map.slotFrom(0);
  int steps = 0, changedSteps = 0;
  while (slot != Map<Key>::none) {
    ASSERT_NE(want, reference.end()) << "step " << steps;
    Key const at = map.atSlot(slot).key();
    ASSERT_TRUE(at == want->first) << "step " << steps;
    map.removeAt(slot);
    reference.erase(at);
    std::uint32_t const modifications = map.modifications();
    if (rng() % 7 == 0) {
      ++changedSteps;
      for (int i = static_cast<int>(rng() % 4); i >= 0; --i) {
        Key const k = randomKey();
        if (rng() % 2) {
          if (map.insert(k, 2)) reference[k] = 2;
        } else if (map.remove(k)) {
          reference.erase(k);
        }
      }
    }
    slot = map.modifications() == modifications ? map.slotFrom(slot) : map.slotAfter(at);
    if (slot == Map<Key>::none) slot = map.slotFrom(0);
    want = expectedFrom(reference.upper_bound(at));
    ++steps;
  }
  EXPECT_TRUE(reference.empty());
  EXPECT_TRUE(map.empty());
  EXPECT_GT(changedSteps, 100);
}

TEST(FlatHashMapStorageTest, DrainingOrClearingReleasesStorage) {
  Mox::FlatHashMap<int, bool> map;
  EXPECT_EQ(map.slotCount(), 0u);  // nothing until the first member
  for (int k = 0; k < 100000; ++k) map.insert(k * 7919, true);
  std::size_t const full = map.slotCount();
  EXPECT_GE(full, 100000u);
  EXPECT_LE(full, 300000u);
  for (int k = 0; k < 100000; ++k) ASSERT_TRUE(map.remove(k * 7919));
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.slotCount(), 0u);
  EXPECT_EQ(map.first(), nullptr);
  for (int k = 0; k < 1000; ++k) map.insert(k, true);
  map.clear();
  EXPECT_EQ(map.slotCount(), 0u);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_TRUE(map.insert(3, false));  // usable after clear
  EXPECT_FALSE(map.find(3)->value());
}

// The copier's drain: from a key in the middle of the order to the end,
// then from the start. Storage goes down with the members left.
TEST(FlatHashMapStorageTest, StorageShrinksAsADrainInCollectionOrderProceeds) {
  Mox::FlatHashMap<int, bool> map;
  int const count = 100000;
  for (int k = 0; k < count; ++k) map.insert(k * 7919, true);
  double const full = static_cast<double>(map.slotCount());
  auto const* e = map.lowerBound(count / 2 * 7919);
  int removed = 0;
  while (e) {
    int const k = e->key();
    ASSERT_TRUE(map.remove(k));
    e = map.after(k);
    if (!e) e = map.first();
    if (++removed % 5000 == 0) {
      double const left = static_cast<double>(map.size()) / count;
      EXPECT_LE(static_cast<double>(map.slotCount()), full * left + 2 * 4096) << removed << " removed";
    }
  }
  EXPECT_EQ(removed, count);
  EXPECT_EQ(map.slotCount(), 0u);
}

TEST(FlatHashMapStorageTest, ChurnWithinTheBandDoesNotResize) {
  Mox::FlatHashMap<int, bool> map;
  for (int k = 0; k < 1000; ++k) map.insert(k, true);
  std::size_t const slots = map.slotCount();
  // Half taken out and put back, over and over: no resize either way.
  for (int round = 0; round < 20; ++round) {
    for (int k = 0; k < 500; ++k) ASSERT_TRUE(map.remove(k * 2));
    for (int k = 0; k < 500; ++k) ASSERT_TRUE(map.insert(k * 2, true));
    ASSERT_EQ(map.slotCount(), slots) << "round " << round;
  }
}

TEST(FlatHashMapStorageTest, HotPathsAllocateNothing) {
  Mox::FlatHashMap<int, bool> map;
  for (int k = 0; k < 1000; ++k) map.insert(k * 31, true);
  std::size_t allocations = 0;
  long sum = 0;
  {
    TestSupport::AllocationScope scope;
    for (int k = 0; k < 300; ++k) sum += map.remove(k * 31) ? 1 : 0;             // erase
    for (int k = 0; k < 300; ++k) sum += map.insert(k * 31 + 1, false) ? 1 : 0;  // insert with room
    map.put(1, true);
    for (int k = -10; k < 2000; ++k) sum += map.find(k) != nullptr;
    for (Mox::FlatHashMapIteratorConst<int, bool> it(map); it; ++it) sum += it.value();  // walk
    sum += map.lowerBound(500) != nullptr;
    allocations = scope.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(sum, 0);
}

// Runs longer than a page: inserts in their middle shift members across the
// pages' boundaries, removals pull them back, and walks and growth read
// them across; both kinds of storage keep the order.
template <Mox::FlatStorage Kind>
void expectOrderWithRunsAcrossPages() {
  using PagedMap = Mox::FlatHashMap<CollidingKey, int, Kind>;
  // Five orders only: 12,000 members make five runs of some 2,400 slots in
  // a table of three or more 4,096-slot pages.
  std::vector<int> ids(12000);
  for (int i = 0; i < 12000; ++i) ids[static_cast<std::size_t>(i)] = i;
  std::mt19937 rng(29);
  std::shuffle(ids.begin(), ids.end(), rng);
  PagedMap map;
  Reference<CollidingKey> reference;
  auto expectSame = [&] {
    ASSERT_EQ(map.size(), reference.size());
    EXPECT_EQ(walk(map), (std::vector<std::pair<CollidingKey, int>>(reference.begin(), reference.end())));
    for (int id = 0; id < 12000; id += 7) {
      Mox::FlatHashMapEntry<CollidingKey, int> const* e = map.find(CollidingKey{id});
      EXPECT_EQ(e != nullptr, reference.count(CollidingKey{id}) == 1) << id;
    }
  };
  for (int const id : ids) {
    ASSERT_TRUE(map.insert(CollidingKey{id}, id));
    reference.emplace(CollidingKey{id}, id);
  }
  ASSERT_GT(map.slotCount(), 2u * 4096u);
  expectSame();
  for (std::size_t i = 0; i < ids.size(); i += 3) {
    ASSERT_TRUE(map.remove(CollidingKey{ids[i]}).has_value());
    reference.erase(CollidingKey{ids[i]});
  }
  expectSame();
  for (std::size_t i = 0; i < ids.size(); i += 6) {
    ASSERT_TRUE(map.insert(CollidingKey{ids[i]}, -ids[i]));
    reference.emplace(CollidingKey{ids[i]}, -ids[i]);
  }
  expectSame();
}

TEST(FlatHashMapStorageTest, RunsAcrossPagesKeepTheOrder) {
  expectOrderWithRunsAcrossPages<Mox::FlatStorage::drain>();
  expectOrderWithRunsAcrossPages<Mox::FlatStorage::follow>();
}

// A prefetch reads the table only: at every home, the last one and those at
// a page's end included, in one-block and paged tables, in a table whose
// drain has freed pages, and in an empty one, it allocates nothing and
// leaves every member, value and the order as they were.
template <Mox::FlatStorage Kind>
void expectPrefetchesChangeNothing() {
  using KindMap = Mox::FlatHashMap<int, int, Kind>;
  for (int const members : {0, 1, 7, 100, 3000, 6000, 20000}) {
    KindMap map;
    for (int k = 0; k < members; ++k) ASSERT_TRUE(map.insert(k * 7, k));
    if (Kind == Mox::FlatStorage::drain && members > 0) {
      // The first half in collection order goes, and the pages behind it.
      for (int n = 0; n < members / 2; ++n) {
        std::size_t const slot = map.slotFrom(0);
        ASSERT_NE(slot, KindMap::none);
        map.eraseSlot(slot);
      }
    }
    auto const before = walk(map);
    std::size_t allocations = 0;
    {
      TestSupport::AllocationScope scope;
      for (int k = -5; k < 2 * members * 7 + 5; ++k) map.prefetch(k);
      for (std::uint32_t const order : {0u, 1u, 0x7fffffffu, 0xfffffffeu, 0xffffffffu}) map.prefetchOrder(order);
      for (std::uint32_t step = 0; step < 4096; ++step) map.prefetchOrder(step * 1048573u);
      allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u) << members;
    EXPECT_EQ(walk(map), before) << members;
    for (auto const& [key, value] : before) {
      Mox::FlatHashMapEntry<int, int> const* e = map.find(key);
      ASSERT_NE(e, nullptr) << key;
      EXPECT_EQ(e->value(), value) << key;
    }
  }
}

TEST(FlatHashMapStorageTest, PrefetchesChangeNothingAtAnyTableEdge) {
  expectPrefetchesChangeNothing<Mox::FlatStorage::drain>();
  expectPrefetchesChangeNothing<Mox::FlatStorage::follow>();
}

}  // namespace
