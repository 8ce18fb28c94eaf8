// Value collections in place: growth and shrinking across every resize point
// with an iterator held throughout, against a sorted reference; storage that
// follows the size both ways (also when a drain in collection order leaves
// the members crowding one stretch); entry marks that survive value changes
// and resizes; counted values released exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "AllocationCounter.h"
#include "CollectionOrder.h"
#include "mox/Collection.h"

namespace {

using namespace CollectionOrder;

template <class Key>
using Values = Mox::ValueCollection<Key, int>;
template <class Key>
using Iterator = IteratorOf<typename Values<Key>::Map>;

template <class Key>
class ValueCollectionTest : public ::testing::Test {};
TYPED_TEST_SUITE(ValueCollectionTest, KeyTypes);

// Up to a peak one member at a time and back down to nothing, the removals
// at random, with an iterator walking round and round all along. Every
// change of storage (a resize point) is checked whole against the
// reference; every step of the iterator lands on the reference's next key.
TYPED_TEST(ValueCollectionTest, GrowthAndShrinkWithAnIteratorHeld) {
  using Key = TypeParam;
  int const peak = colliding<Key> ? 700 : 6000;  // paged at the top
  Values<Key> values;
  Reference<Key> reference;
  std::mt19937 rng(23);
  Iterator<Key> it;
  int resizes = 0, steps = 0;
  std::size_t slots = values.map().slotCount(), largest = 0;

  auto afterChange = [&] {
    ASSERT_EQ(values.size(), reference.size());
    std::size_t const now = values.map().slotCount();
    if (now != slots) {
      ++resizes;
      slots = now;
      ASSERT_EQ(walk(values.map()), (std::vector<std::pair<Key, int>>(reference.begin(), reference.end())));
    }
    largest = std::max(largest, now);
    // Storage in proportion to the members now, plus the smallest table.
    EXPECT_LE(now, 16 * reference.size() + 64) << reference.size() << " members";
  };

  while (static_cast<int>(reference.size()) < peak) {
    Key const k = keyOf<Key>(static_cast<int>(rng() % (4u * static_cast<unsigned>(peak))));
    int const v = static_cast<int>(rng() % 1000u);
    bool const fresh = reference.find(k) == reference.end();
    ASSERT_EQ(values.insertNew(k, v) != nullptr, fresh);
    if (fresh) reference[k] = v;
    afterChange();
    stepHeld(it, values.map(), reference, steps);
  }
  while (!reference.empty()) {
    auto victim = reference.lower_bound(keyOf<Key>(static_cast<int>(rng() % (4u * static_cast<unsigned>(peak)))));
    if (victim == reference.end()) victim = reference.begin();
    Key const k = victim->first;
    std::optional<int> const removed = values.remove(k);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, victim->second);
    reference.erase(victim);
    // Now and then an update in place, which moves nothing.
    if (!reference.empty() && rng() % 4 == 0) {
      auto const pick = reference.begin();
      pick->second += 1;
      ASSERT_TRUE(values.set(pick->first, pick->second));
    }
    afterChange();
    stepHeld(it, values.map(), reference, steps);
  }
  EXPECT_GT(resizes, 12);  // every growth on the way up, shrinks down
  EXPECT_GT(largest, static_cast<std::size_t>(peak));
  EXPECT_EQ(values.map().slotCount(), 0u);  // empty, it holds nothing
  EXPECT_GT(steps, peak);
}

// A drain in collection order leaves the members crowding the end of the
// order; the table is not halved into long runs then, yet storage still
// goes once the members are few enough, and everything stays found.
TYPED_TEST(ValueCollectionTest, DrainInCollectionOrderStaysCorrectAndShrinks) {
  using Key = TypeParam;
  int const count = std::is_same_v<Key, int> ? 20000 : 1500;
  Values<Key> values;
  Reference<Key> reference;
  for (int k = 0; k < count; ++k) {
    values.insertNew(keyOf<Key>(k * 7919), k);
    reference[keyOf<Key>(k * 7919)] = k;
  }
  std::size_t const full = values.map().slotCount();
  Iterator<Key> it(values.map());
  while (reference.size() > 10) {
    Key const k = it.key();
    ++it;
    ASSERT_TRUE(values.remove(k));
    reference.erase(k);
    if (reference.size() % 997 == 0) {
      for (auto const& [key, v] : reference) ASSERT_EQ(values.get(key), v);
      ASSERT_TRUE(it.key() == reference.begin()->first);
    }
  }
  EXPECT_EQ(walk(values.map()), (std::vector<std::pair<Key, int>>(reference.begin(), reference.end())));
  EXPECT_LT(values.map().slotCount(), full / 8);
}

TEST(ValueCollectionMarks, MarksAreKeptByValueChangesAndResizesAndClearedOnNewEntries) {
  Mox::ValueCollection<int, int> values;
  for (int k = 0; k < 64; ++k) values.insertNew(k, k);
  for (int k = 0; k < 64; k += 2) EXPECT_TRUE(values.markIs(k, true));
  EXPECT_FALSE(values.markIs(1000, true));  // absent: nothing changes
  EXPECT_FALSE(values.marked(1000));
  EXPECT_EQ(values.size(), 64u);
  // In-place changes keep the mark.
  EXPECT_TRUE(values.set(2, 200));
  values.put(4, 400);
  // Growth through several doublings and back down by halvings.
  std::size_t const small = values.map().slotCount();
  for (int k = 1000; k < 9000; ++k) values.insertNew(k, k);
  EXPECT_GT(values.map().slotCount(), small);
  for (int k = 1000; k < 9000; ++k) values.remove(k);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(values.marked(k), k % 2 == 0) << k;
  for (Mox::ValueIteratorConst<int, int> it(values.map()); it; ++it) EXPECT_EQ(it.marked(), it.key() % 2 == 0);
  EXPECT_EQ(values.get(2), 200);
  // A removed entry takes its mark along; the key's next entry is unmarked.
  values.remove(6);
  values.insertNew(6, 6);
  EXPECT_FALSE(values.marked(6));
  EXPECT_TRUE(values.markIs(8, false));
  EXPECT_FALSE(values.marked(8));
}

// A counted object that reports its destruction.
class Counted : public Mox::PtrInterface {
 public:
  explicit Counted(int& live) : live_(live) { ++live_; }
  ~Counted() override { --live_; }

 private:
  int& live_;
};

TEST(ValueCollectionCountedValues, EveryValueIsReleasedOnceThroughMovesAndResizes) {
  int live = 0;
  {
    Mox::ValueCollection<int, Mox::Ptr<Counted>> values;
    for (int k = 0; k < 3000; ++k) values.insertNew(k, Mox::Ptr<Counted>(new Counted(live)));
    EXPECT_EQ(live, 3000);
    Mox::Ptr<Counted> kept = values.get(9);
    for (int k = 0; k < 3000; k += 3) EXPECT_TRUE(values.remove(k));
    EXPECT_EQ(live, 2001);  // 9 is held outside
    kept = nullptr;
    EXPECT_EQ(live, 2000);
    values.put(1, Mox::Ptr<Counted>(new Counted(live)));  // replaces one
    EXPECT_EQ(live, 2000);
    {
      Mox::ValueIteratorConst<int, Mox::Ptr<Counted>> it(values.map(), 2);
      ASSERT_TRUE(it);
      values.clear();
      EXPECT_EQ(live, 1);  // the iterator's copy of the value it stood on
    }
    EXPECT_EQ(live, 0);
    for (int k = 0; k < 100; ++k) values.insertNew(k, Mox::Ptr<Counted>(new Counted(live)));
  }
  EXPECT_EQ(live, 0);  // the destructor releases the rest
}

TEST(ValueCollectionHotPaths, LookupInsertWithRoomUpdateAndEraseAllocateNothing) {
  Mox::ValueCollection<int, int> values;
  values.reserve(2000);
  for (int k = 0; k < 1000; ++k) values.insertNew(k * 31, k);
  std::size_t allocations = 0;
  long sum = 0;
  {
    TestSupport::AllocationScope scope;
    for (int k = 0; k < 1000; ++k) sum += values.insertNew(k * 31 + 1, k) != nullptr;  // room reserved
    for (int k = 0; k < 1000; ++k) sum += values.set(k * 31, k + 1);
    for (int k = 0; k < 500; ++k) sum += values.remove(k * 31 + 1).has_value();
    for (int k = -10; k < 3000; ++k) sum += values.entry(k) != nullptr;
    values.prefetch(5);
    sum += values.markIs(31, true);
    allocations = scope.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(sum, 0);
}

}  // namespace

// What a resync does to a collection, against a reference map of value and
// mark: every entry marked at once, entries received (stored unmarked, with
// the admission asked only for absent keys), the marked rest found.
TEST(ValueCollectionMarks, ReceivingAfterMarkingAllMatchesAReference) {
  std::mt19937 rng(7);
  for (int round = 0; round < 8; ++round) {
    Mox::ValueCollection<int, int> values;
    std::map<int, std::pair<int, bool>> reference;  // value, mark
    int const n = 1 + static_cast<int>(rng() % 3000);
    for (int i = 0; i < n; ++i) {
      int const k = static_cast<int>(rng() % 5000);
      values.put(k, i);
      reference[k] = {i, false};
    }
    values.markAllIs(true);
    for (auto& r : reference) r.second.second = true;
    EXPECT_EQ(values.anyMarked(), !reference.empty());
    for (int i = 0; i < n; ++i) {
      int const k = static_cast<int>(rng() % 5000);
      int const v = static_cast<int>(rng() % 4);
      bool admitted = false;
      bool const changed = values.setUnmarked(k, v, [&] { admitted = true; });
      auto const was = reference.find(k);
      EXPECT_EQ(admitted, was == reference.end()) << k;
      EXPECT_EQ(changed, was == reference.end() || was->second.first != v) << k;
      reference[k] = {v, false};
    }
    // A refused admission leaves the collection as it was.
    int const absent = 6000 + round;
    EXPECT_THROW(values.setUnmarked(absent, 1, [] { throw std::range_error("full"); }), std::range_error);
    EXPECT_FALSE(values.entry(absent));
    bool anyMarked = false;
    for (auto const& [k, r] : reference) {
      EXPECT_EQ(values.get(k), r.first) << k;
      EXPECT_EQ(values.marked(k), r.second) << k;
      anyMarked |= r.second;
    }
    EXPECT_EQ(values.size(), reference.size());
    EXPECT_EQ(values.anyMarked(), anyMarked);
    values.markAllIs(false);
    EXPECT_FALSE(values.anyMarked());
  }
}

namespace {

// A collection's members in the reference's order, as a whole-collection
// send delivers them.
template <class Key>
std::vector<Key> inCollectionOrder(std::vector<int> const& ids) {
  std::vector<Key> keys;
  for (int id : ids) keys.push_back(keyOf<Key>(id));
  std::sort(keys.begin(), keys.end(), ReferenceLess());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace

// Entries received in collection order (a whole-collection send), into
// collections that hold other members before, after and among them, that
// lost their last members, and that grow on the way: the result is the
// reference's, whether each key lands after every member or not.
TYPED_TEST(ValueCollectionTest, ReceivingInCollectionOrderMatchesAReference) {
  using Key = TypeParam;
  struct Case {
    char const* name;
    int held;      // members there before, ids [0, held)
    int removed;   // of those, the last ones in collection order removed
    int received;  // ids [from, from + received) received in order
    int from;
  };
  Case const cases[] = {
      {"into an empty collection", 0, 0, 64, 0},
      {"past its first size", 0, 0, 700, 0},
      {"after members held", 40, 0, 300, 1000},
      {"among members held, updating some", 200, 0, 300, 100},
      {"after the last members went", 120, 60, 200, 5000},
      {"all again after every member went", 50, 50, 50, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Values<Key> values;
    Reference<Key> reference;
    std::vector<int> held;
    for (int id = 0; id < c.held; ++id) held.push_back(id);
    for (Key const& k : inCollectionOrder<Key>(held)) {
      values.put(k, -1);
      reference[k] = -1;
    }
    std::vector<Key> const order = inCollectionOrder<Key>(held);
    for (int i = 0; i < c.removed; ++i) {
      Key const& k = order[order.size() - 1 - static_cast<std::size_t>(i)];
      ASSERT_TRUE(values.remove(k));
      reference.erase(k);
    }
    std::vector<int> ids;
    for (int id = c.from; id < c.from + c.received; ++id) ids.push_back(id);
    int v = 0;
    for (Key const& k : inCollectionOrder<Key>(ids)) {
      bool admitted = false;
      bool const absent = reference.count(k) == 0;
      values.setUnmarked(k, ++v, [&] { admitted = true; });
      EXPECT_EQ(admitted, absent);
      reference[k] = v;
      ASSERT_TRUE(values.entry(k)) << v;
      EXPECT_EQ(values.get(k), v);
    }
    ASSERT_EQ(values.size(), reference.size());
    ASSERT_EQ(walk(values.map()), (std::vector<std::pair<Key, int>>(reference.begin(), reference.end())));
    for (auto const& [k, value] : reference) EXPECT_EQ(values.get(k), value);
  }
}

// Whether some entry is marked, against a walk of the marks, through every
// way a mark is set or cleared: all at once (on an empty and a filled
// collection), one by one, by receiving, by removal and by emptying.
TEST(ValueCollectionMarks, AnyMarkedFollowsEveryWayOfMarking) {
  Mox::ValueCollection<int, int> values;
  std::map<int, bool> reference;  // key, mark
  auto const check = [&](char const* step) {
    bool any = false;
    for (auto const& [k, m] : reference) {
      EXPECT_EQ(values.marked(k), m) << step << " " << k;
      any |= m;
    }
    EXPECT_EQ(values.anyMarked(), any) << step;
    EXPECT_EQ(values.anyMarked(), any) << step << ", asked again";
  };
  values.markAllIs(true);
  check("all marked while empty");
  for (int k = 0; k < 40; ++k) {
    values.setUnmarked(k, k, [] {});
    reference[k] = false;
  }
  check("received after marking an empty collection");
  EXPECT_TRUE(values.markIs(7, true));
  reference[7] = true;
  check("one marked by key");
  values.setUnmarked(7, 70, [] {});
  reference[7] = false;
  check("that one received");
  values.markAllIs(true);
  for (auto& r : reference) r.second = true;
  check("all marked");
  for (int k = 0; k < 40; k += 3) {
    values.setUnmarked(k, k, [] {});
    reference[k] = false;
  }
  check("some received");
  for (int k = 0; k < 40; ++k)
    if (reference[k]) {
      values.remove(k);
      reference.erase(k);
    }
  check("the marked ones removed");
  EXPECT_TRUE(values.markIs(3, true));
  reference[3] = true;
  check("one marked again");
  values.clear();
  reference.clear();
  check("emptied");
  values.put(5, 5);
  reference[5] = false;
  check("a new entry after emptying");
}
