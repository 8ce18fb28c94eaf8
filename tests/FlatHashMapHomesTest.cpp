// Value tables sized to what they hold: any number of homes, not only
// powers of two. A table of sizes around and between the resize points is
// checked whole (lookups, bounds, walk) against a sorted reference; storage
// after a reserve is close to the members; growth and shrink with an
// iterator held resume on the reference's next key; churn right after a
// resize does not resize again.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "CollectionOrder.h"
#include "mox/FlatHashMap.h"

namespace {

using namespace CollectionOrder;

template <class Key>
using Map = Mox::FlatHashMap<Key, int, Mox::FlatStorage::follow>;

// Every member found, every probe's bounds those of the reference, the
// walk in the reference's order.
template <class Key>
void expectMatches(Map<Key> const& map, Reference<Key> const& reference, int range) {
  ASSERT_EQ(map.size(), reference.size());
  ASSERT_EQ(walk(map), contents(reference));
  for (auto const& [k, v] : reference) {
    auto const* e = map.find(k);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->value(), v);
  }
  for (int p = -1; p <= range; p += 3) {
    Key const probe = keyOf<Key>(p);
    auto const lower = reference.lower_bound(probe);
    auto const* bound = map.lowerBound(probe);
    ASSERT_EQ(bound != nullptr, lower != reference.end()) << p;
    if (bound) {
      ASSERT_TRUE(bound->key() == lower->first) << p;
    }
    auto const upper = reference.upper_bound(probe);
    auto const* next = map.after(probe);
    ASSERT_EQ(next != nullptr, upper != reference.end()) << p;
    if (next) {
      ASSERT_TRUE(next->key() == upper->first) << p;
    }
    ASSERT_EQ(map.find(probe) != nullptr, reference.count(probe) != 0) << p;
  }
}

template <class Key>
class FlatHashMapHomesTest : public ::testing::Test {};
TYPED_TEST_SUITE(FlatHashMapHomesTest, KeyTypes);

// Sizes that are no power of two, with and without a reserve beforehand;
// reserved, a one-block table keeps its storage while it fills and holds
// little more than a slot per member.
TYPED_TEST(FlatHashMapHomesTest, TablesOfSizesThatAreNoPowerOfTwo) {
  using Key = TypeParam;
  std::vector<int> sizes = {1, 3, 7, 9, 13, 48, 63, 64, 65, 100, 127, 129, 300, 1000, 1500};
  if (!colliding<Key>) {
    sizes.push_back(3500);   // one block, nearly full
    sizes.push_back(5000);   // paged
    sizes.push_back(12289);  // paged, well past a power of two
  }
  std::mt19937 rng(41);
  for (int const n : sizes) {
    for (bool const reserved : {true, false}) {
      SCOPED_TRACE(testing::Message() << n << " members, " << (reserved ? "reserved" : "grown"));
      int const range = 4 * n + 8;
      Map<Key> map;
      Reference<Key> reference;
      if (reserved) map.reserve(static_cast<std::size_t>(n));
      std::size_t const reservedSlots = map.slotCount();
      while (static_cast<int>(reference.size()) < n) {
        Key const k = keyOf<Key>(static_cast<int>(rng() % static_cast<unsigned>(range)));
        int const v = static_cast<int>(rng() % 1000u);
        ASSERT_EQ(map.insert(k, v), reference.count(k) == 0);
        reference.emplace(k, v);
      }
      expectMatches(map, reference, range);
      if (reserved) {
        // Seven eighths full at most (a slot per member and an eighth),
        // plus the short tail for runs past the last home; the smallest
        // table is eight homes. A run that spills past the tail lengthens
        // it a little; a growth would add half the homes.
        std::size_t const homes = std::max<std::size_t>(8, (static_cast<std::size_t>(n) * 8 + 6) / 7);
        std::size_t const tail = 4 + homes / 128;
        if (homes + tail <= 4096) {
          EXPECT_LE(reservedSlots, homes + tail);
          EXPECT_LE(map.slotCount(), reservedSlots + 2 * tail);
        } else {
          // Paged: the pages that hold members.
          EXPECT_LE(map.slotCount(), (homes + 2 * tail + 4095) / 4096 * 4096);
        }
      }
      // Removing half at random and putting back some keeps it whole.
      for (int i = 0; i < n / 2; ++i) {
        auto victim = reference.lower_bound(keyOf<Key>(static_cast<int>(rng() % static_cast<unsigned>(range))));
        if (victim == reference.end()) victim = reference.begin();
        ASSERT_TRUE(map.remove(victim->first));
        reference.erase(victim);
      }
      for (int i = 0; i < n / 4; ++i) {
        Key const k = keyOf<Key>(static_cast<int>(rng() % static_cast<unsigned>(range)));
        ASSERT_EQ(map.insert(k, i), reference.count(k) == 0);
        reference.emplace(k, i);
      }
      expectMatches(map, reference, range);
    }
  }
}

// Up and down across the resize points, several times, with an iterator
// held: each step lands on the reference's next key, and each resize is
// checked whole.
TYPED_TEST(FlatHashMapHomesTest, GrowthAndShrinkAcrossTheResizePointsWithAnIteratorHeld) {
  using Key = TypeParam;
  int const peak = colliding<Key> ? 600 : 7000;
  int const range = 4 * peak;
  Map<Key> map;
  Reference<Key> reference;
  std::mt19937 rng(7);
  IteratorOf<Map<Key>> it;
  int resizes = 0, steps = 0;
  std::size_t slots = 0;
  auto afterChange = [&] {
    ASSERT_EQ(map.size(), reference.size());
    if (map.slotCount() != slots) {
      ++resizes;
      slots = map.slotCount();
      ASSERT_EQ(walk(map), contents(reference));
    }
  };
  // Targets up and down: each leg crosses several growths or shrinks.
  int const targets[] = {peak, peak / 20, peak / 2, 3, peak / 3, 0};
  for (int const target : targets) {
    while (static_cast<int>(reference.size()) != target) {
      if (static_cast<int>(reference.size()) < target) {
        Key const k = keyOf<Key>(static_cast<int>(rng() % static_cast<unsigned>(range)));
        int const v = static_cast<int>(rng() % 1000u);
        ASSERT_EQ(map.insert(k, v), reference.count(k) == 0);
        reference.emplace(k, v);
      } else {
        // Either at random or the member the iterator stands on.
        auto victim = it && rng() % 4 == 0
                          ? reference.find(it.key())
                          : reference.lower_bound(keyOf<Key>(static_cast<int>(rng() % static_cast<unsigned>(range))));
        if (victim == reference.end()) victim = reference.begin();
        ASSERT_TRUE(map.remove(victim->first));
        reference.erase(victim);
      }
      afterChange();
      stepHeld(it, map, reference, steps);
    }
    ASSERT_EQ(walk(map), contents(reference));
  }
  EXPECT_GT(resizes, 20);
  EXPECT_GT(steps, peak);
  EXPECT_EQ(map.slotCount(), 0u);
}

// Right after each growth and each shrink, members taken out and put back
// (an eighth of the size) move no storage: the band between the resize
// points is wide at every size.
TEST(FlatHashMapHomesChurn, ChurnRightAfterAResizeDoesNotResizeAgain) {
  Map<int> map;
  std::vector<int> keys;
  std::size_t slots = 0;
  int checked = 0;
  auto churn = [&] {
    std::size_t const at = map.slotCount();
    int const count = static_cast<int>(keys.size() / 8);
    for (int round = 0; round < 4; ++round) {
      for (int i = 0; i < count; ++i) ASSERT_TRUE(map.remove(keys[keys.size() - 1 - static_cast<std::size_t>(i)]));
      for (int i = 0; i < count; ++i) ASSERT_TRUE(map.insert(keys[keys.size() - 1 - static_cast<std::size_t>(i)], 0));
      ASSERT_EQ(map.slotCount(), at) << keys.size() << " members, round " << round;
    }
    ++checked;
  };
  for (int k = 0; k < 3000; ++k) {
    ASSERT_TRUE(map.insert(k * 7, 0));
    keys.push_back(k * 7);
    if (map.slotCount() != slots) {
      slots = map.slotCount();
      churn();
    }
  }
  std::mt19937 rng(3);
  std::shuffle(keys.begin(), keys.end(), rng);
  while (keys.size() > 8) {
    ASSERT_TRUE(map.remove(keys.back()));
    keys.pop_back();
    if (map.slotCount() != slots) {
      slots = map.slotCount();
      churn();
    }
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
