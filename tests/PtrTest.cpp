// Counted pointers: the count against a model of who holds what, deletion
// at zero and the zero-reference hook, non-destructing objects, the flag
// bits that share the count's word and thread-safe counting.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "mox/Ptr.h"

namespace {

class Counted : public Mox::PtrInterface {
 public:
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  void zeroReferencesIs(bool) override {
    ++zeroCalls;
    if (onZero) onZero(this);
  }
  int zeroCalls = 0;
  std::function<void(Counted*)> onZero;

 private:
  int* deaths_;
};

class Derived : public Counted {
 public:
  using Counted::Counted;
};

class Unrelated : public Mox::PtrInterface {};

// Takes the first reference to `obj` and drops it.
void holdBriefly(Mox::PtrInterface* obj) { Mox::Ptr<Mox::PtrInterface> hold(obj); }

// Restores the thread-safety switch whatever the test does.
struct ThreadSafePointers {
  bool const saved = Mox::VFPtrInterface::enableThreadSafePointers;
  ThreadSafePointers() { Mox::VFPtrInterface::enableThreadSafePointers = true; }
  ~ThreadSafePointers() { Mox::VFPtrInterface::enableThreadSafePointers = saved; }
};

// Random copies, moves, assignments, swaps and resets over a few slots; after
// every step each live object's count is the number of slots naming it, and
// an object dies exactly when no slot names it any more.
TEST(PtrTest, CountMatchesModelOfHolders) {
  constexpr int objects = 4, slots = 8;
  int deaths = 0;
  std::array<Counted*, objects> raw{};
  std::array<bool, objects> alive{};
  std::array<Mox::Ptr<Counted>, slots> slot;
  std::array<int, slots> model;  // object index per slot, -1 empty
  model.fill(-1);
  for (int o = 0; o < objects; ++o) {
    raw[o] = new Counted(&deaths);
    alive[o] = true;
    slot[o] = raw[o];
    model[o] = o;
  }

  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 4000; ++step) {
    int const i = pick(slots);
    int j = pick(slots);
    switch (pick(6)) {
      case 0:  // copy assignment, self-assignment included
        slot[i] = slot[j];
        model[i] = model[j];
        break;
      case 1:  // move assignment from another slot
        if (j == i) j = (i + 1) % slots;
        slot[i] = std::move(slot[j]);
        model[i] = model[j];
        model[j] = -1;
        break;
      case 2: {  // copy and move construction
        Mox::Ptr<Counted> copy(slot[j]);
        Mox::Ptr<Counted> moved(std::move(copy));
        EXPECT_EQ(copy, nullptr);
        slot[i] = moved;
        model[i] = model[j];
        break;
      }
      case 3:
        slot[i].swap(slot[j]);
        std::swap(model[i], model[j]);
        break;
      case 4:
        slot[i] = nullptr;
        model[i] = -1;
        break;
      case 5: {  // a raw pointer of a live object
        int const o = pick(objects);
        if (!alive[o]) break;
        slot[i] = raw[o];
        model[i] = o;
        break;
      }
    }
    int expectedDeaths = 0;
    for (int o = 0; o < objects; ++o) {
      int holders = 0;
      for (int s = 0; s < slots; ++s) holders += model[s] == o;
      if (alive[o] && holders == 0) alive[o] = false;
      expectedDeaths += !alive[o];
      if (alive[o]) {
        ASSERT_EQ(raw[o]->references(), static_cast<std::uint32_t>(holders)) << "step " << step;
      }
    }
    ASSERT_EQ(deaths, expectedDeaths) << "step " << step;
    for (int s = 0; s < slots; ++s) ASSERT_EQ(slot[s].ptr(), model[s] < 0 ? nullptr : raw[model[s]]);
  }
  for (auto& s : slot) s = nullptr;
  EXPECT_EQ(deaths, objects);
}

TEST(PtrTest, CompareAndCast) {
  int deaths = 0;
  Mox::Ptr<Derived> d(new Derived(&deaths));
  Mox::Ptr<Counted> c = d;  // converting copy
  Mox::Ptr<Counted> other(new Counted(&deaths));
  Mox::Ptr<Counted> none;

  EXPECT_TRUE(c == d);
  EXPECT_TRUE(d == c);
  EXPECT_TRUE(c == d.ptr());
  EXPECT_TRUE(d.ptr() == c);
  EXPECT_TRUE(c != other);
  EXPECT_TRUE(none == nullptr);
  EXPECT_TRUE(nullptr == none);
  EXPECT_TRUE(c != nullptr);
  EXPECT_FALSE(none);
  EXPECT_TRUE(!none);
  EXPECT_TRUE(static_cast<bool>(c));
  EXPECT_EQ(std::hash<Mox::Ptr<Counted>>()(c), std::hash<Counted*>()(d.ptr()));
  EXPECT_EQ(d->references(), 2u);

  {
    Mox::Ptr<Derived> down = Mox::ptrCast<Derived>(c);
    EXPECT_EQ(down, d);
    EXPECT_EQ(d->references(), 3u);
    EXPECT_EQ(Mox::ptrCast<Derived>(other), nullptr);
    EXPECT_EQ(Mox::ptrCast<Unrelated>(c), nullptr);
    EXPECT_EQ(Mox::ptrCast<Derived>(none), nullptr);
    Mox::Ptr<Derived> stat = Mox::ptrStaticCast<Derived>(c);
    Mox::Ptr<Counted const> constant = c;
    Mox::Ptr<Counted> unconst = Mox::ptrConstCast<Counted>(constant);
    EXPECT_EQ(stat, d);
    EXPECT_EQ(unconst, d);
    EXPECT_EQ(d->references(), 6u);
  }
  EXPECT_EQ(d->references(), 2u);
  EXPECT_EQ(other->references(), 1u);

  // Converting move and release hand the reference over without counting.
  Mox::Ptr<Counted> moved = std::move(d);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(moved->references(), 2u);
  Counted* released = moved.release();
  EXPECT_EQ(moved, nullptr);
  EXPECT_EQ(released->references(), 2u);
  released->delRef();
  c = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(PtrTest, ZeroReferenceHookRunsFirstAndMayKeepTheObject) {
  struct Case {
    char const* what;
    bool keeps;    // the hook stores a new reference
    bool touches;  // the hook takes and drops a temporary reference
  };
  for (Case const& c :
       {Case{"plain", false, false}, Case{"temporary reference", false, true}, Case{"kept reference", true, false}}) {
    SCOPED_TRACE(c.what);
    int deaths = 0;
    Mox::Ptr<Counted> keeper;
    auto* obj = new Counted(&deaths);
    obj->onZero = [&](Counted* self) {
      EXPECT_EQ(deaths, 0) << "told before it is deleted";
      if (c.touches) Mox::Ptr<Counted> temporary(self);
      if (c.keeps && self->zeroCalls == 1) keeper = self;
    };
    holdBriefly(obj);
    EXPECT_EQ(deaths, c.keeps ? 0 : 1);
    if (!c.keeps) continue;
    EXPECT_EQ(obj->zeroCalls, 1);
    EXPECT_EQ(obj->references(), 1u);
    keeper = nullptr;  // the second time nobody keeps it
    EXPECT_EQ(deaths, 1);
  }
}

TEST(PtrTest, NondestructingObjectsOutliveTheirCount) {
  int deaths = 0;
  {
    Counted onStack(&deaths);
    onStack.isNondestructingIs(true);
    for (int round = 0; round < 3; ++round) {
      Mox::Ptr<Counted> a(&onStack);
      Mox::Ptr<Counted> b = a;
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(onStack.zeroCalls, 3);
    EXPECT_EQ(onStack.references(), 0u);
  }
  EXPECT_EQ(deaths, 1);  // its own scope ended

  // A heap object is kept while flagged, and goes once the flag is off.
  auto* heap = new Counted(&deaths);
  heap->isNondestructingIs(true);
  holdBriefly(heap);
  EXPECT_EQ(deaths, 1);
  heap->isNondestructingIs(false);
  holdBriefly(heap);
  EXPECT_EQ(deaths, 2);
}

TEST(PtrTest, FlagsAndCountShareAWordWithoutDisturbingEachOther) {
  int deaths = 0;
  auto* obj = new Counted(&deaths);
  std::vector<Mox::Ptr<Counted>> holders(100000, Mox::Ptr<Counted>(obj));
  obj->isNondestructingIs(true);
  obj->moxMarkedForDeletionIs(true);
  EXPECT_EQ(obj->references(), 100000u);
  holders.resize(3);
  EXPECT_TRUE(obj->isNondestructing());
  EXPECT_TRUE(obj->moxMarkedForDeletion());
  obj->moxMarkedForDeletionIs(false);
  EXPECT_FALSE(obj->moxMarkedForDeletion());
  EXPECT_TRUE(obj->isNondestructing());
  EXPECT_EQ(obj->references(), 3u);
  obj->isNondestructingIs(false);
  holders.clear();
  EXPECT_EQ(deaths, 1);
}

// The destructor's own notifications take and drop a reference to the dying
// object; that must not start a second deletion.
TEST(PtrTest, ReferenceTakenInDestructorDoesNotDeleteTwice) {
  struct Observer {
    int calls = 0;
    void dying(Mox::PtrInterface* obj) {
      ++calls;
      holdBriefly(obj);
    }
  };
  struct Noisy : Counted {
    Noisy(int* deaths, Observer* o) : Counted(deaths), observer(o) {}
    ~Noisy() override { observer->dying(this); }
    Observer* observer;
  };
  int deaths = 0;
  Observer observer;
  holdBriefly(new Noisy(&deaths, &observer));
  EXPECT_EQ(observer.calls, 1);
  EXPECT_EQ(deaths, 1);
}

TEST(PtrTest, ThreadSafeCountingKeepsTheCountExact) {
  ThreadSafePointers on;
  int deaths = 0;
  Mox::Ptr<Counted> const shared(new Counted(&deaths));
  constexpr int threads = 4, rounds = 50000, kept = 10;
  std::vector<std::vector<Mox::Ptr<Counted>>> keep(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<Mox::Ptr<Counted>> local;
      for (int r = 0; r < rounds; ++r) {
        Mox::Ptr<Counted> copy = shared;
        local.push_back(copy);
        Mox::Ptr<Counted> moved = std::move(copy);
        if (local.size() > kept) local.erase(local.begin());
      }
      keep[t] = std::move(local);
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(shared->references(), 1u + threads * kept);
  keep.clear();
  EXPECT_EQ(shared->references(), 1u);
  EXPECT_EQ(deaths, 0);
}

}  // namespace
