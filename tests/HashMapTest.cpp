// The keyed collection: order against a sorted reference (also with many
// colliding hashes and across growth), lower bounds, cursors on removed
// members, foreign members, allocation-free lookups and release on clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "AllocationCounter.h"
#include "CollectionOrder.h"
#include "mox/Collection.h"
#include "mox/HashMap.h"

namespace {

using namespace CollectionOrder;

int liveMembers = 0;

template <class Key>
class Member : public Mox::PtrInterface, public Mox::HashMapLink<Key> {
 public:
  explicit Member(Key const& key) : Mox::HashMapLink<Key>(key) { ++liveMembers; }
  ~Member() override { --liveMembers; }
};

template <class Key>
using Map = Mox::HashMap<Key, Member<Key>>;
template <class Key>
using Cursor = Mox::HashMapCursor<Key, Member<Key>>;
template <class Key>
using Reference = std::set<Key, ReferenceLess>;

template <class Key>
std::vector<Key> walk(Map<Key> const& map) {
  std::vector<Key> out;
  for (auto* m = map.first(); m; m = map.next(m)) out.push_back(m->moxKey());
  return out;
}

template <class Key>
std::vector<Key> distinctRandomKeys(int count, std::uint32_t seed, int range) {
  std::mt19937 rng(seed);
  std::set<int> seen;
  std::vector<Key> keys;
  while (static_cast<int>(keys.size()) < count) {
    int const v = static_cast<int>(rng() % static_cast<unsigned>(range)) - range / 2;
    if (seen.insert(v).second) keys.push_back(keyOf<Key>(v));
  }
  return keys;
}

// Members with `keys` in the map, and the same keys in the reference.
template <class Key>
void fillWith(Map<Key>& map, Reference<Key>& reference, std::vector<Key> const& keys) {
  for (Key const& k : keys) {
    map.insert(new Member<Key>(k));
    reference.insert(k);
  }
}

template <class Key>
class HashMapTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(liveMembers, 0); }
};
TYPED_TEST_SUITE(HashMapTest, KeyTypes);

TYPED_TEST(HashMapTest, OrderMatchesSortedReferenceAcrossGrowth) {
  using Key = TypeParam;
  Map<Key> map;
  Reference<Key> reference;
  std::vector<Key> const keys = distinctRandomKeys<Key>(4000, 11, 1 << 30);
  std::size_t nextCheck = 1;
  for (Key const& k : keys) {
    ASSERT_TRUE(map.insert(new Member<Key>(k)));
    reference.insert(k);
    if (reference.size() != nextCheck && reference.size() != keys.size()) continue;
    nextCheck *= 2;
    ASSERT_EQ(map.size(), reference.size());
    ASSERT_EQ(walk(map), std::vector<Key>(reference.begin(), reference.end())) << reference.size() << " members";
  }
  for (Key const& k : keys) {
    ASSERT_NE(map.find(k), nullptr);
    EXPECT_TRUE(map.find(k)->moxKey() == k);
  }

  // A second member for a present key is refused and left alone.
  Mox::Ptr<Member<Key>> duplicate(new Member<Key>(keys[17]));
  EXPECT_FALSE(map.insert(duplicate.ptr()));
  EXPECT_FALSE(duplicate->moxLinked());
  EXPECT_EQ(duplicate->references(), 1u);
  EXPECT_EQ(map.size(), keys.size());
  EXPECT_NE(map.find(keys[17]), duplicate.ptr());
}

// Room made beforehand, empty or part filled: the table grows no more while
// it fills to that size, and the order is the reference's throughout.
TYPED_TEST(HashMapTest, ReservedRoomKeepsOrderAndIsNotOutgrown) {
  using Key = TypeParam;
  std::vector<Key> const keys = distinctRandomKeys<Key>(1000, 23, 1 << 30);
  for (std::size_t before : {std::size_t{0}, std::size_t{300}}) {
    SCOPED_TRACE(before);
    Map<Key> map;
    Reference<Key> reference;
    for (std::size_t i = 0; i < before; ++i) {
      map.insert(new Member<Key>(keys[i]));
      reference.insert(keys[i]);
    }
    map.reserve(keys.size());
    std::size_t const buckets = map.bucketCount();
    EXPECT_GE(buckets, keys.size());
    EXPECT_LT(buckets, 2 * keys.size());
    ASSERT_EQ(walk(map), std::vector<Key>(reference.begin(), reference.end()));
    for (std::size_t i = before; i < keys.size(); ++i) {
      ASSERT_TRUE(map.insert(new Member<Key>(keys[i])));
      reference.insert(keys[i]);
    }
    EXPECT_EQ(map.bucketCount(), buckets);
    ASSERT_EQ(walk(map), std::vector<Key>(reference.begin(), reference.end()));
    for (Key const& k : keys) ASSERT_NE(map.find(k), nullptr);
    map.reserve(10);  // never shrinks
    EXPECT_EQ(map.bucketCount(), buckets);
  }
}

TYPED_TEST(HashMapTest, LowerBoundIsTheKeyOrTheNextOne) {
  using Key = TypeParam;
  Map<Key> map;
  Reference<Key> reference;
  // A narrow range, so that probes hit present and absent keys alike.
  fillWith(map, reference, distinctRandomKeys<Key>(1500, 5, 4000));
  for (int v = -2100; v <= 2100; ++v) {
    Key const probe = keyOf<Key>(v);
    auto const expected = reference.lower_bound(probe);
    auto* found = map.lowerBound(probe);
    if (expected == reference.end()) {
      ASSERT_EQ(found, nullptr) << v;
      continue;
    }
    ASSERT_NE(found, nullptr) << v;
    ASSERT_TRUE(found->moxKey() == *expected) << v;
    Cursor<Key> cursor(&map, probe);
    ASSERT_EQ(cursor.member(), found);
  }
  map.clear();
  EXPECT_EQ(map.lowerBound(keyOf<Key>(3)), nullptr);
}

// A cursor's member is removed (and others removed and inserted) before
// every step; the step still lands on the first member after it.
TYPED_TEST(HashMapTest, CursorOnRemovedMemberAdvancesToTheNextMember) {
  using Key = TypeParam;
  Map<Key> map;
  Reference<Key> reference;
  fillWith(map, reference, distinctRandomKeys<Key>(1500, 3, 10000));
  std::mt19937 rng(9);
  auto randomKey = randomKeys<Key>(rng, 10000, -5000);
  int steps = 0, removedUnderCursor = 0, churned = 0;
  for (Cursor<Key> cursor(&map); !cursor.atEnd(); ++steps) {
    Key const at = cursor.member()->moxKey();
    if (rng() % 3 == 0) {
      ASSERT_NE(map.remove(at), nullptr);
      reference.erase(at);
      ++removedUnderCursor;
    }
    for (int churn = static_cast<int>(rng() % 10); churn > 0; --churn) {
      Key const k = randomKey();
      ++churned;
      if (rng() % 2) {
        if (map.remove(k)) reference.erase(k);
        continue;
      }
      Mox::Ptr<Member<Key>> fresh(new Member<Key>(k));  // released here if refused
      if (map.insert(fresh.ptr())) reference.insert(k);
    }
    cursor.advance();
    auto const expected = reference.upper_bound(at);
    if (expected == reference.end()) {
      ASSERT_TRUE(cursor.atEnd()) << "step " << steps;
    } else {
      ASSERT_FALSE(cursor.atEnd()) << "step " << steps;
      ASSERT_TRUE(cursor.member()->moxKey() == *expected) << "step " << steps;
    }
  }
  EXPECT_GT(removedUnderCursor, 100);
  EXPECT_GT(churned, 5000);
  EXPECT_EQ(map.size(), reference.size());
  EXPECT_EQ(walk(map), std::vector<Key>(reference.begin(), reference.end()));
  // The cursor's reference was the last one to the members removed under it.
  EXPECT_EQ(liveMembers, static_cast<int>(map.size()));
}

TYPED_TEST(HashMapTest, RemovingAMemberOfAnotherMapChangesNothing) {
  using Key = TypeParam;
  Map<Key> mine, theirs;
  for (int v = 0; v < 50; ++v) mine.insert(new Member<Key>(keyOf<Key>(v)));
  Mox::Ptr<Member<Key>> foreign(new Member<Key>(keyOf<Key>(7)));  // the same key as one of mine
  theirs.insert(foreign.ptr());
  Mox::Ptr<Member<Key>> loose(new Member<Key>(keyOf<Key>(8)));
  std::vector<Key> const before = walk(mine);

  EXPECT_EQ(mine.removeMember(foreign.ptr()), nullptr);
  EXPECT_EQ(mine.removeMember(loose.ptr()), nullptr);
  EXPECT_EQ(theirs.removeMember(loose.ptr()), nullptr);
  EXPECT_EQ(walk(mine), before);
  EXPECT_EQ(mine.size(), 50u);
  EXPECT_TRUE(foreign->moxLinked());
  EXPECT_EQ(foreign->references(), 2u);
  EXPECT_EQ(theirs.find(keyOf<Key>(7)), foreign.ptr());

  // By key, each map removes its own member.
  Mox::Ptr<Member<Key>> mineSeven = mine.remove(keyOf<Key>(7));
  ASSERT_NE(mineSeven, nullptr);
  EXPECT_NE(mineSeven, foreign);
  EXPECT_EQ(mineSeven->references(), 1u);
  EXPECT_TRUE(foreign->moxLinked());
}

TYPED_TEST(HashMapTest, ClearReleasesEveryMember) {
  using Key = TypeParam;
  Mox::Ptr<Member<Key>> kept;
  {
    Map<Key> map;
    for (int round = 0; round < 2; ++round) {
      for (int v = 0; v < 1000; ++v) map.insert(new Member<Key>(keyOf<Key>(v * 3 + round)));
      if (round == 0) kept = map.find(keyOf<Key>(30));
      EXPECT_EQ(liveMembers, 1000 + (round == 1 && kept ? 1 : 0));
      map.clear();
      EXPECT_TRUE(map.empty());
      EXPECT_EQ(map.first(), nullptr);
      EXPECT_EQ(liveMembers, 1);  // only the one held outside
      EXPECT_FALSE(kept->moxLinked());
      EXPECT_EQ(kept->references(), 1u);
    }
    // The map is usable after clear, and its destructor releases too.
    for (int v = 0; v < 100; ++v) map.insert(new Member<Key>(keyOf<Key>(v)));
    EXPECT_EQ(map.size(), 100u);
  }
  EXPECT_EQ(liveMembers, 1);
  kept = nullptr;
}

// The prefetch hints, for present and absent keys, on an empty map, across
// growth and after clear: they allocate nothing and change nothing.
TEST(HashMapPrefetchTest, HintsChangeNothing) {
  Map<int> map;
  std::size_t allocations = 0;
  auto const hint = [&map, &allocations](int key) {
    TestSupport::AllocationScope scope;
    map.prefetchBucket(key);
    map.prefetch(key);
    map.prefetch(key, [](Member<int> const* m) { Mox::prefetchLine(m); });
    allocations += scope.allocations();
  };
  hint(1);
  Reference<int> reference;
  for (int v = 1; v <= 4094; v += 3) {
    map.insert(new Member<int>(v));
    reference.insert(v);
    for (int k : {v, v + 1, -v, 1 << 30}) hint(k);
  }
  EXPECT_EQ(walk(map), std::vector<int>(reference.begin(), reference.end()));
  EXPECT_EQ(map.size(), reference.size());
  map.clear();
  hint(4);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(liveMembers, 0);
}

TEST(HashMapValuesTest, LookupsAndInPlaceChangesAllocateNothing) {
  Mox::ValueCollection<int, int> values;
  for (int k = 0; k < 1000; ++k) values.set(k, k * 2);
  std::size_t allocations = 0;
  long long sum = 0;
  bool equalValueChanged = false, newValueChanged = true;
  {
    TestSupport::AllocationScope scope;
    for (int k = -50; k < 1050; ++k) sum += values.get(k);
    for (int k = 0; k < 1000; k += 7) {
      equalValueChanged = values.set(k, k * 2) || equalValueChanged;
      newValueChanged = values.set(k, k * 2 + 1) && newValueChanged;
      sum += values.entry(k) != nullptr;
    }
    sum += values.map().lowerBound(500)->value();
    for (Mox::ValueIteratorConst<int, int> it(values.map()); it; ++it) sum += it.value();
    allocations = scope.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_FALSE(equalValueChanged);
  EXPECT_TRUE(newValueChanged);
  EXPECT_EQ(values.get(7), 15);
  EXPECT_NE(sum, 0);
}

}  // namespace
