// The accessor family of a collection attribute, on an owner of its own:
// random changes against a plain reference of what each one must do to the
// collection and which change it must announce.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CollectionOrder.h"
#include "mox/Collection.h"

namespace {

using Log = std::vector<std::string>;

class Box : public Mox::Entity, public Mox::HashMapLink<int> {
 public:
  explicit Box(int key) : Entity(Mox::Name()), HashMapLink(key) {}
};

// An owner with a collection of values and one of child entities; each
// change is logged with what a handler reads of the collection by then.
class Shelf : public Mox::Entity {
 public:
  static constexpr Mox::AttributeId attrIdItem = 300;
  static constexpr Mox::AttributeId attrIdBox = 301;

  explicit Shelf(Log& log) : Entity(Mox::Name("shelf")), log_(log) {}
  // Clearing announces through boxNotify, which reads boxes and log_, so it has to run in the
  // destructor body, while both members still exist.
  ~Shelf() override { boxes.delAllUnheld(*this); }
  Mox::String8 attributeString(Mox::AttributeId id) const override {
    return id == attrIdItem ? "item" : id == attrIdBox ? "box" : Entity::attributeString(id);
  }

  // Handlers and maker are template arguments of the attributes below, so they must be declared
  // before them.
  void itemNotify(int key) const;
  // Looks the key up at the time of the call, so "+" or "-" shows that the collection had already
  // changed when the handler ran.
  void boxNotify(int key) const { log_.push_back("box " + std::to_string(key) + (boxes.get(key) ? "+" : "-")); }
  Mox::Ptr<Box> newBox(int key) { return boxes.make(*this, key); }

  Mox::ValueAttribute<int, int, Shelf, attrIdItem, &Shelf::itemNotify> items;
  Mox::MemberAttribute<Mox::ChildCollection<int, Box>, Shelf, attrIdBox, &Shelf::newBox, &Shelf::boxNotify> boxes;

 private:
  // Not owned: the log has to outlive the shelf, whose destructor still writes to it. Both shelves
  // of a test share one log, so a change that reached the wrong shelf would show up too.
  Log& log_;
};

using Reference = std::map<int, int, CollectionOrder::ReferenceLess>;

// A removed key reads as 0, so removing a key and storing 0 under it give the same line; the size
// check after each step tells them apart.
std::string itemLine(int key, int value) { return "item " + std::to_string(key) + "=" + std::to_string(value); }

void Shelf::itemNotify(int key) const { log_.push_back(itemLine(key, items.get(key))); }

// Removal through an iterator started at `key`, which stands on the key or
// the next one in collection order: that member goes, handed back as the
// reference has it and announced as `gone` says; past the end nothing goes.
template <class Family, class Ref, class Gone>
void expectRemovalAt(Family& family, Shelf& shelf, Ref& ref, int key, Log& expected, Gone gone) {
  // Both positions are taken before anything is removed. If 5 is missing and 9 is the next key in
  // collection order, both stand on 9.
  auto it = family.iterator(shelf, key);
  auto const at = ref.lower_bound(key);
  // Past the end the expected result is a default mapped value: 0 for items, a null pointer for
  // boxes.
  EXPECT_EQ(family.del(shelf, it), at == ref.end() ? typename Ref::mapped_type() : at->second);
  if (at != ref.end()) {
    expected.push_back(gone(at->first));
    ref.erase(at);
  }
}

TEST(AttributeFamily, RandomChangesOfValuesMatchAReference) {
  Log log;
  Mox::Ptr<Shelf> shelf(new Shelf(log));
  Mox::Ptr<Shelf> other(new Shelf(log));
  // Gives the foreign iterator of case 11 a member to stand on; the line this logs is wiped by the
  // first step's clear.
  other->items.is(*other, 1, 1);
  Reference ref;
  std::mt19937 rng(7);
  for (int step = 0; step < 4000; ++step) {
    int const key = static_cast<int>(rng() % 40), value = static_cast<int>(rng() % 3);
    bool const present = ref.count(key) != 0;
    Log expected;
    log.clear();
    switch (rng() % 16) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        shelf->items.is(*shelf, key, value);
        // Writing the value already held is silent, but storing 0 under a missing key is
        // announced, although that key read as 0 before.
        if (!present || ref[key] != value) expected.push_back(itemLine(key, value));
        ref[key] = value;
        break;
      case 5:
      case 6:
        EXPECT_EQ(shelf->items.del(*shelf, key), present ? ref[key] : 0);
        if (present) expected.push_back(itemLine(key, 0));
        ref.erase(key);
        break;
      case 7:
      case 8: expectRemovalAt(shelf->items, *shelf, ref, key, expected, [](int k) { return itemLine(k, 0); }); break;
      case 9:
      case 10:
        try {
          // No line is expected whether this succeeds or throws: unlike is, make announces
          // nothing.
          shelf->items.make(*shelf, key, value);
          EXPECT_FALSE(present);
          ref[key] = value;
        } catch (Mox::NameInUseException const& e) {
          EXPECT_TRUE(present);
          EXPECT_EQ(std::string(e.what()), "item " + std::to_string(key) + " of 'shelf' exists already");
        }
        break;
      case 11: {
        auto foreign = other->items.iterator(*other);
        EXPECT_EQ(shelf->items.del(*shelf, foreign), 0);
        break;
      }
      default:
        // Four of the 16 draws land here and one in 20 of those goes on, so the collection is
        // emptied about 50 times in 4000 steps and has room to grow in between.
        if (rng() % 20) break;
        if (rng() % 2) shelf->items.delAll(*shelf);
        else shelf->items.delAllUnheld(*shelf);
        // Announcements must come in collection order, which the reference map shares through
        // ReferenceLess.
        for (auto const& [k, v] : ref) expected.push_back(itemLine(k, 0));
        ref.clear();
    }
    ASSERT_EQ(log, expected) << "step " << step;
    ASSERT_EQ(shelf->items.size(), ref.size()) << "step " << step;
  }
  using Pairs = std::vector<std::pair<int, int>>;
  Pairs walked;
  for (auto it = shelf->items.iteratorConst(); it; ++it) walked.emplace_back(it.key(), it.value());
  EXPECT_EQ(walked, Pairs(ref.begin(), ref.end()));
  EXPECT_EQ(other->items.size(), 1u);
}

TEST(AttributeFamily, RandomChangesOfChildrenMatchAReference) {
  Log log;
  Mox::Ptr<Shelf> shelf(new Shelf(log));
  Mox::Ptr<Shelf> other(new Shelf(log));
  other->boxes.is(*other, 1);
  // Holding a pointer to each box keeps it alive after the shelf lets go, so its cleared parent
  // can still be checked.
  std::map<int, Mox::Ptr<Box>, CollectionOrder::ReferenceLess> ref;
  std::mt19937 rng(11);
  auto const line = [](int key, bool in) { return "box " + std::to_string(key) + (in ? "+" : "-"); };
  for (int step = 0; step < 4000; ++step) {
    int const key = static_cast<int>(rng() % 40);
    // Looked up before any change, so it tells whether the key was there when the step began.
    auto const found = ref.find(key);
    Log expected;
    log.clear();
    switch (rng() % 12) {
      case 0:
      case 1:
      case 2: {
        // For a key already there, is hands back the same box and announces nothing.
        Mox::Ptr<Box> box = shelf->boxes.is(*shelf, key);
        if (found == ref.end()) {
          expected.push_back(line(key, true));
          ref[key] = box;
        } else {
          EXPECT_EQ(box, found->second);
        }
        EXPECT_EQ(box->parent(), shelf.ptr());
        EXPECT_EQ(box->parentAttrId(), Shelf::attrIdBox);
        break;
      }
      case 3:
      case 4: {
        Mox::Ptr<Box> removed = shelf->boxes.del(*shelf, key);
        EXPECT_EQ(removed, found == ref.end() ? nullptr : found->second);
        if (removed) {
          EXPECT_EQ(removed->parent(), nullptr);
          expected.push_back(line(key, false));
          ref.erase(found);
        }
        break;
      }
      case 5:
      case 6: expectRemovalAt(shelf->boxes, *shelf, ref, key, expected, [&](int k) { return line(k, false); }); break;
      case 7:
      case 8:
        try {
          Mox::Ptr<Box> made = shelf->boxes.make(*shelf, key);
          EXPECT_EQ(found, ref.end());
          EXPECT_EQ(made->parent(), shelf.ptr());
          ref[key] = made;
        } catch (Mox::NameInUseException const& e) {
          EXPECT_NE(found, ref.end());
          EXPECT_EQ(std::string(e.what()), "box " + std::to_string(key) + " of 'shelf' exists already");
        }
        break;
      case 9: {
        auto foreign = other->boxes.iterator(*other);
        EXPECT_EQ(shelf->boxes.del(*shelf, foreign), nullptr);
        break;
      }
      default:
        if (rng() % 20) break;
        if (rng() % 2) shelf->boxes.delAll(*shelf);
        else shelf->boxes.delAllUnheld(*shelf);
        for (auto const& [k, box] : ref) {
          expected.push_back(line(k, false));
          EXPECT_EQ(box->parent(), nullptr);
        }
        ref.clear();
    }
    ASSERT_EQ(log, expected) << "step " << step;
    ASSERT_EQ(shelf->boxes.size(), ref.size()) << "step " << step;
  }
  // Comparing addresses shows that the shelf still holds the very boxes it handed out, in
  // collection order.
  std::vector<Box*> walked, wanted;
  for (auto it = shelf->boxes.iteratorConst(); it; ++it) walked.push_back(it.ptr());
  for (auto const& [k, box] : ref) wanted.push_back(box.ptr());
  EXPECT_EQ(walked, wanted);
  EXPECT_EQ(other->boxes.size(), 1u);
  // The owner going away takes its members' parent from them, one
  // announcement each.
  log.clear();
  // Drops the last pointer to the shelf, so its destructor has run by the next line; the log was
  // cleared first so that only those announcements count.
  shelf = nullptr;
  EXPECT_EQ(log.size(), ref.size());
  for (auto const& [k, box] : ref) EXPECT_EQ(box->parent(), nullptr);
}

}  // namespace
