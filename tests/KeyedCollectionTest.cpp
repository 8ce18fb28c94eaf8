// What the keyed collections of the model do alike, the input models' and
// the published status's: every one its order, iterators that start at a
// key, removal through an iterator and of all, and its owner's marks; the
// collections of values their entries' changes; those of children the
// making, finding and removing of a child; those of entities what the end
// of their owner says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ModelCollections.h"
#include "ModelFixtures.h"

namespace {

using namespace TestSupport;
using Bridging::VlanId;
using Kavro::IntfId;

Bridging::VlanPortStatus const tagged(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
Bridging::VlanPortStatus const untagged(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionBoth);

// Each collection through its own accessors: its owner, the keys it is
// tried with, one key not among them, how a member is made, what its
// recorder hears of a key and whether what a removal hands back (the child,
// or the value) is the member made for a key. The accessor family every
// collection has is named after it (`vlanStatus` gives vlanStatusDel,
// vlanStatusIterator...), with its count.
#define KEYED_COLLECTION_ACCESSORS(name, count)                                                                \
  static auto del(Owner& o, Key k) { return o.name##Del(k); }                                                  \
  static auto del(Owner& o, decltype(std::declval<Owner&>().name##Iterator())& it) { return o.name##Del(it); } \
  static void delAll(Owner& o) { o.name##DelAll(); }                                                           \
  static std::size_t size(Owner const& o) { return o.count(); }                                                \
  static auto iteratorConst(Owner const& o) { return o.name##IteratorConst(); }                                \
  static auto iteratorConst(Owner const& o, Key k) { return o.name##IteratorConst(k); }                        \
  static auto iterator(Owner& o) { return o.name##Iterator(); }                                                \
  static auto iterator(Owner& o, Key k) { return o.name##Iterator(k); }

// And for a collection of children: making one and finding one.
#define KEYED_CHILD_ACCESSORS(name)                                \
  static auto is(Owner& o, Key k) { return o.name##Is(k); }        \
  static void add(Owner& o, Key k, std::size_t) { o.name##Is(k); } \
  static auto find(Owner& o, Key k) { return o.name(k); }          \
  static auto find(Owner const& o, Key k) { return o.name(k); }

// What a collection's traits name first: its owner, its key, the recorders
// of the owner (and of a child), and what a recorder hears of a key.
template <class OwnerT, class KeyT, class WatchT, class ChildWatchT = void>
struct Traits {
  using Owner = OwnerT;
  using Key = KeyT;
  using Watch = WatchT;
  using ChildWatch = ChildWatchT;
  static std::string heard(Key k) { return text(k); }
};

// The VLANs a collection keyed by them is tried with, and one not among them.
struct VlanKeys {
  static std::vector<VlanId> keys() { return someVlans(); }
  static VlanId absent() { return VlanId(2); }
};

struct VlanStatuses : Traits<Bridging::VlanStatusDir, VlanId, VlanDirRecorder, VlanRecorder>, VlanKeys {
  static Mox::Ptr<Owner> make() { return Bridging::vlanStatusDirFactory("vlanStatusDir"); }
  KEYED_COLLECTION_ACCESSORS(vlanStatus, vlanStatuses)
  KEYED_CHILD_ACCESSORS(vlanStatus)
  static std::vector<Key> made() { return {VlanId(10), VlanId(20)}; }
  static std::vector<Key> destroyed() { return keys(); }
  static Key notMade() { return VlanId(30); }
  static constexpr Mox::AttributeId attrId = Owner::attrIdVlanStatus;
  static std::string name(Key) { return ""; }
  static void fill(Bridging::VlanStatus& s) { s.vlanPortStatusIs(IntfId("Ethernet1"), tagged); }
  static bool filled(Bridging::VlanStatus const& s) { return s.vlanPortStatus(IntfId("Ethernet1")) == tagged; }
  static bool holds(auto const& s, Key k, std::size_t) { return s && s->vlanId() == k; }
};

struct VlanPortStatuses : Traits<Bridging::VlanStatus, IntfId, VlanRecorder> {
  static Mox::Ptr<Owner> make() { return Bridging::vlanStatusDirFactory("vlanStatusDir")->vlanStatusIs(VlanId(1)); }
  static std::vector<Key> keys() {
    std::vector<IntfId> intfs = somePorts();
    for (auto lag : someLags()) {
      intfs.push_back(lag);
      intfs.push_back(Kavro::SubIntfId::subIntfId(lag, 10));
    }
    return intfs;
  }
  static Key absent() { return IntfId("Ethernet99"); }
  static Bridging::VlanPortStatus value(std::size_t i) { return i % 2 ? tagged : untagged; }
  // Values told apart: one, a change of it, another, and one a handler never reads.
  static inline Bridging::VlanPortStatus const values[] = {
      tagged,
      untagged,
      {Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionIngress},
      {Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionEgress}};
  static void set(Owner& o, Key k, Bridging::VlanPortStatus const& v) { o.vlanPortStatusIs(k, v); }
  static void add(Owner& o, Key k, std::size_t i) { o.vlanPortStatusIs(k, value(i)); }
  KEYED_COLLECTION_ACCESSORS(vlanPortStatus, vlanPortStatuses)
  static auto nodeIterator(Owner const& o) { return o.moxVlanPortStatusIterator(); }
  static bool holds(Bridging::VlanPortStatus const& v, Key, std::size_t i) { return v == value(i); }
};

struct LagStatuses : Traits<Interface::EthLagIntfStatusDir, IntfId, LagDirRecorder, LagRecorder> {
  static Mox::Ptr<Owner> make() { return Interface::ethLagIntfStatusDirFactory("ethLagIntfStatusDir"); }
  static std::vector<Key> keys() { return someLags(); }
  static Key absent() { return IntfId("Port-Channel5"); }
  KEYED_COLLECTION_ACCESSORS(intfStatus, intfStatuses)
  KEYED_CHILD_ACCESSORS(intfStatus)
  static std::vector<Key> made() { return {IntfId("Port-Channel7"), IntfId("Port-Channel8")}; }
  static std::vector<Key> destroyed() { return keys(); }
  static Key notMade() { return IntfId("Port-Channel9"); }
  static constexpr Mox::AttributeId attrId = Owner::attrIdIntfStatus;
  static std::string name(Key k) { return k.name(); }  // named by its key
  static void fill(Interface::EthLagIntfStatus& s) { s.memberIs(IntfId("Ethernet1")); }
  static bool filled(Interface::EthLagIntfStatus const& s) { return s.member(IntfId("Ethernet1")) != nullptr; }
  static bool holds(auto const& s, Key k, std::size_t) { return s && s->intfId() == k; }
};

struct LagMembers : Traits<Interface::EthLagIntfStatus, IntfId, LagRecorder> {
  static Mox::Ptr<Owner> make() {
    return Interface::ethLagIntfStatusDirFactory("ethLagIntfStatusDir")->intfStatusIs(IntfId("Port-Channel3"));
  }
  static std::vector<Key> keys() { return somePorts(); }
  static Key absent() { return IntfId("Ethernet99"); }
  KEYED_COLLECTION_ACCESSORS(member, members)
  KEYED_CHILD_ACCESSORS(member)
  static std::vector<Key> made() { return {IntfId("Ethernet1"), IntfId("Ethernet49/1"), IntfId("Ethernet50/1/4")}; }
  static Key notMade() { return IntfId("Ethernet2"); }
  static bool holds(auto const& m, Key k, std::size_t) { return m && m->intfId() == k; }
};

struct PublishedStatuses : Traits<Durmel::VlanPhyIntfStatusDir, VlanId, DirRecorder, StatusRecorder>, VlanKeys {
  static Mox::Ptr<Owner> make() { return Durmel::vlanPhyIntfStatusDirFactory("out"); }
  KEYED_COLLECTION_ACCESSORS(status, statuses)
  KEYED_CHILD_ACCESSORS(status)
  static std::vector<Key> made() { return {VlanId(20), VlanId(10)}; }
  static std::vector<Key> destroyed() { return {VlanId(2), VlanId(1)}; }
  static Key notMade() { return VlanId(11); }
  static constexpr Mox::AttributeId attrId = 258;
  static std::string name(Key) { return ""; }
  static void fill(Durmel::VlanPhyIntfStatus& s) { s.intfIs(IntfId("Ethernet4"), record("Ethernet4")); }
  static bool filled(Durmel::VlanPhyIntfStatus const& s) { return s.intf(IntfId("Ethernet4")) == record("Ethernet4"); }
  static std::string heard(Key k) { return "status " + text(k); }
  static bool holds(auto const& s, Key k, std::size_t) { return s && s->vlanId() == k; }
};

struct PublishedIntfs : Traits<Durmel::VlanPhyIntfStatus, IntfId, StatusRecorder> {
  // The directory stays for the length of the test.
  static Mox::Ptr<Owner> make() {
    return dirs.emplace_back(Durmel::vlanPhyIntfStatusDirFactory("out"))->statusIs(VlanId(10));
  }
  static std::vector<Key> keys() {
    std::vector<IntfId> ids;
    for (int i = 1; i <= 30; ++i) ids.emplace_back("Ethernet" + std::to_string(i));
    return ids;
  }
  static Key absent() { return IntfId("Ethernet99"); }
  static void add(Owner& o, Key k, std::size_t) { o.intfIs(k, record("Ethernet1")); }
  static inline Durmel::VlanPhyIntf const values[] = {record("Ethernet1"),
                                                      record("Ethernet1", Bridging::tagOnEgressUntagged),
                                                      record("Port-Channel1"), record("Ethernet9")};
  static void set(Owner& o, Key k, Durmel::VlanPhyIntf const& v) { o.intfIs(k, v); }
  KEYED_COLLECTION_ACCESSORS(intf, intfs)
  static auto nodeIterator(Owner const& o) { return o.moxIntfIterator(); }
  static std::string heard(Key k) { return "intf " + text(k); }
  static bool holds(Durmel::VlanPhyIntf const& v, Key, std::size_t) { return v == record("Ethernet1"); }
  static inline std::vector<Mox::Ptr<Durmel::VlanPhyIntfStatusDir>> dirs;
};

template <class C>
class KeyedCollection : public ::testing::Test {
 protected:
  using Key = typename C::Key;
  ~KeyedCollection() override {
    if constexpr (requires { C::dirs; }) C::dirs.clear();
  }

  // An owner holding `keys`, made in that order.
  Mox::Ptr<typename C::Owner> filled(std::vector<Key> const& keys) {
    auto o = C::make();
    for (std::size_t i = 0; i < keys.size(); ++i) C::add(*o, keys[i], i);
    return o;
  }
  // Where `keys` stood when the owner was filled, for what a member holds.
  static std::size_t indexOf(Key k) {
    auto const all = C::keys();
    return static_cast<std::size_t>(std::find(all.begin(), all.end(), k) - all.begin());
  }
  template <class Iterator>
  static std::vector<Key> walk(Iterator it) {
    std::vector<Key> out;
    for (; it; ++it) out.push_back(it.key());
    return out;
  }
  // What an iterator started at `k` stands on: `k` or the key after it in
  // `order`; an iterator at the end stands on nothing.
  template <class Iterator>
  static void expectStartsAt(Iterator const& it, Key k, std::vector<Key> const& order) {
    std::vector<Key> withK = order;
    if (std::find(order.begin(), order.end(), k) == order.end()) {
      withK.push_back(k);
      withK = inCollectionOrder(withK);
    }
    auto const at = std::find(withK.begin(), withK.end(), k);
    auto const next = std::find(order.begin(), order.end(), k) != order.end() ? at : at + 1;
    if (next == withK.end()) {
      EXPECT_FALSE(it) << text(k);
    } else {
      ASSERT_TRUE(it) << text(k);
      EXPECT_EQ(it.key(), *next) << text(k);
    }
  }
};

using Collections =
    ::testing::Types<VlanStatuses, VlanPortStatuses, LagStatuses, LagMembers, PublishedStatuses, PublishedIntfs>;
TYPED_TEST_SUITE(KeyedCollection, Collections);

// Each iterator walks in collection order, and one started at a key stands
// on it, or, for a key not there, on the one after it.
TYPED_TEST(KeyedCollection, IteratorsFollowCollectionOrderAndStartAtAKey) {
  using C = TypeParam;
  auto const keys = C::keys();
  auto o = this->filled(keys);
  auto const expected = inCollectionOrder(keys);
  EXPECT_EQ(this->walk(C::iteratorConst(*o)), expected);
  EXPECT_EQ(this->walk(C::iterator(*o)), expected);
  if constexpr (requires { C::nodeIterator(*o); }) {
    EXPECT_EQ(this->walk(C::nodeIterator(*o)), expected);
  }
  for (auto it = C::iteratorConst(*o); it; ++it) {
    if constexpr (requires { it.value(); }) {
      EXPECT_TRUE(C::holds(it.value(), it.key(), this->indexOf(it.key()))) << text(it.key());
    } else {
      EXPECT_TRUE(C::holds(it.ptr(), it.key(), 0)) << text(it.key());
    }
  }
  for (auto const& k : expected) {
    this->expectStartsAt(C::iteratorConst(*o, k), k, expected);
    this->expectStartsAt(C::iterator(*o, k), k, expected);
  }
  this->expectStartsAt(C::iteratorConst(*o, C::absent()), C::absent(), expected);
  this->expectStartsAt(C::iterator(*o, C::absent()), C::absent(), expected);
  // Each key once gone: an iterator started at it stands on the next.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    C::del(*o, expected[i]);
    auto rest = expected;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
    this->expectStartsAt(C::iteratorConst(*o, expected[i]), expected[i], rest);
    this->expectStartsAt(C::iterator(*o, expected[i]), expected[i], rest);
    C::add(*o, expected[i], this->indexOf(expected[i]));
  }
  EXPECT_EQ(C::size(*o), keys.size());
}

// Removing all says one word per member, in collection order: of all the
// keys, of all but one, and of the first two thirds made.
TYPED_TEST(KeyedCollection, DeleteAllAnnouncesEachMemberInCollectionOrder) {
  using C = TypeParam;
  auto const keys = C::keys();
  auto const expected = inCollectionOrder(keys);
  auto allButOne = keys;
  allButOne.erase(std::find(allButOne.begin(), allButOne.end(), expected[4]));
  std::vector<typename C::Key> const firstTwoThirds(keys.begin(),
                                                    keys.begin() + static_cast<std::ptrdiff_t>(keys.size() * 2 / 3));
  for (auto const& held : {keys, allButOne, firstTwoThirds}) {
    SCOPED_TRACE(held.size());
    auto o = this->filled(held);
    Log log;
    auto r = watch<typename C::Watch>(o.ptr(), "r", log);
    C::delAll(*o);
    Log want;
    for (auto const& k : inCollectionOrder(held)) want.push_back("r " + C::heard(k));
    EXPECT_EQ(log, want);
    EXPECT_EQ(C::size(*o), 0u);
  }
}

// Removing the member under an iterator, through the iterator, then going
// on visits everything else once; the iterator keeps standing on the key it
// removed, and removes nothing there again. An iterator at the end, or of
// another owner, removes nothing.
TYPED_TEST(KeyedCollection, RemovalThroughAnIteratorVisitsEveryOtherMemberOnce) {
  using C = TypeParam;
  using Removed = decltype(C::del(std::declval<typename C::Owner&>(), std::declval<typename C::Key>()));
  auto const keys = C::keys();
  Mox::Ptr<typename C::Owner> o;
  // A member ahead goes first, by key.
  for (std::size_t ahead : {5u, 7u}) {
    SCOPED_TRACE(ahead);
    o = this->filled(keys);
    auto rest = inCollectionOrder(keys);
    C::del(*o, rest[ahead]);
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(ahead));
    std::vector<typename C::Key> visited;
    for (auto it = C::iterator(*o); it; ++it) {
      visited.push_back(it.key());
      EXPECT_TRUE(C::holds(C::del(*o, it), it.key(), this->indexOf(it.key()))) << text(it.key());
      EXPECT_EQ(it.key(), visited.back());
      if constexpr (!requires { it.value(); }) {
        EXPECT_TRUE(C::holds(it.ptr(), it.key(), 0)) << "still stands on it";
      }
      EXPECT_EQ(C::del(*o, it), Removed()) << "gone already";
    }
    EXPECT_EQ(visited, rest);
    EXPECT_EQ(C::size(*o), 0u);
    auto end = C::iterator(*o);
    EXPECT_EQ(C::del(*o, end), Removed());
  }

  auto other = this->filled({keys[0]});
  C::add(*o, keys[0], 0);
  auto foreign = C::iterator(*other);
  EXPECT_EQ(C::del(*o, foreign), Removed());
  EXPECT_EQ(C::size(*o), 1u);
  EXPECT_EQ(C::size(*other), 1u);
}

// An owner's nondestructing mark is announced when it changes, to the
// owner's notifiees alone.
TYPED_TEST(KeyedCollection, NondestructingChangesAreAnnouncedOnlyOnChange) {
  using C = TypeParam;
  auto o = C::make();
  auto other = C::make();
  Log log;
  auto r = watch<typename C::Watch>(o.ptr(), "r", log);
  auto q = watch<typename C::Watch>(other.ptr(), "other", log);
  for (bool on : {false, true, true, false}) o->isNondestructingIs(on);
  EXPECT_EQ(log, (Log{"r isNondestructing", "r isNondestructing"}));
}

// ---- collections of values

template <class C>
class ValueEntries : public KeyedCollection<C> {};
using ValueCollections = ::testing::Types<VlanPortStatuses, PublishedIntfs>;
TYPED_TEST_SUITE(ValueEntries, ValueCollections);

// Storing a value is announced only when it changes the entry, and the
// handler reads the new value; removing hands the value back, announced
// with the handler reading the default, and removing an absent key hands
// back the default, silently.
TYPED_TEST(ValueEntries, ChangesAreAnnouncedOnlyWhenTheyChangeTheEntry) {
  using C = TypeParam;
  using Value = std::remove_cvref_t<decltype(C::values[0])>;
  IntfId const k("Ethernet1");
  Log const twice{"r " + C::heard(k), "r " + C::heard(k)};
  {
    auto o = C::make();
    Log log;
    auto r = watch<typename C::Watch>(o.ptr(), "r", log);
    C::set(*o, k, C::values[0]);
    C::set(*o, k, C::values[0]);
    C::set(*o, k, C::values[1]);
    EXPECT_EQ(log, twice);
    EXPECT_EQ(r->seen, C::values[1]);  // already changed inside the handler
    EXPECT_EQ(C::size(*o), 1u);
  }
  auto o = C::make();
  Log log;
  auto r = watch<typename C::Watch>(o.ptr(), "r", log);
  EXPECT_EQ(C::del(*o, k), Value());
  EXPECT_TRUE(log.empty());
  C::set(*o, k, C::values[2]);
  r->seen = C::values[3];
  EXPECT_EQ(C::del(*o, k), C::values[2]);
  EXPECT_EQ(r->seen, Value());  // the handler reads the default already
  EXPECT_EQ(log, twice);
  EXPECT_EQ(C::size(*o), 0u);
}

// ---- collections of children

template <class C>
class ChildCollection : public KeyedCollection<C> {};
using ChildCollections = ::testing::Types<VlanStatuses, LagStatuses, LagMembers, PublishedStatuses>;
TYPED_TEST_SUITE(ChildCollection, ChildCollections);

// A child is made once, announced with the handler finding it in place, and
// found by its key; made again it is the same, and nothing is said. Removed,
// it is handed back, announced with the handler no longer finding it, and
// an entity child leaves with its link to the owner cut and its contents
// kept. A key never made finds and removes nothing, silently.
TYPED_TEST(ChildCollection, MadeOnceFoundByKeyAndRemovedWithItsLinkCut) {
  using C = TypeParam;
  auto o = C::make();
  auto const& owner = *o;
  Log log;
  auto r = watch<typename C::Watch>(o.ptr(), "r", log);
  auto const made = C::made();
  std::vector<decltype(C::is(*o, made[0]))> children;
  for (auto const& k : made) {
    SCOPED_TRACE(text(k));
    children.push_back(C::is(*o, k));
    EXPECT_TRUE(r->present);
    EXPECT_TRUE(C::holds(children.back(), k, 0));
    EXPECT_EQ(C::is(*o, k), children.back());
  }
  EXPECT_EQ(C::size(*o), made.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(text(made[i]));
    EXPECT_EQ(C::find(*o, made[i]), children[i].ptr());
    EXPECT_EQ(C::find(owner, made[i]), children[i].ptr());
    if constexpr (requires { C::attrId; }) {
      EXPECT_EQ(children[i]->parent(), o.ptr());
      EXPECT_EQ(children[i]->parentAttrId(), C::attrId);
      EXPECT_EQ(children[i]->name(), C::name(made[i]));
    }
  }
  EXPECT_EQ(C::find(*o, C::notMade()), nullptr);
  EXPECT_EQ(C::del(*o, C::notMade()), nullptr);

  if constexpr (requires { C::fill(*children[0]); }) C::fill(*children[0]);
  auto const removed = C::del(*o, made[0]);
  EXPECT_FALSE(r->present);
  EXPECT_EQ(removed, children[0]);
  if constexpr (requires { C::attrId; }) {
    EXPECT_EQ(removed->parent(), nullptr);
    EXPECT_TRUE(C::filled(*removed)) << "its contents stay";
  }
  EXPECT_EQ(C::find(*o, made[0]), nullptr);
  EXPECT_EQ(C::del(*o, made[0]), nullptr);
  EXPECT_EQ(C::size(*o), made.size() - 1);
  Log want;
  for (auto const& k : made) want.push_back("r " + C::heard(k));
  want.push_back("r " + C::heard(made[0]));
  EXPECT_EQ(log, want);
}

// ---- collections of entities

template <class C>
class EntityCollection : public KeyedCollection<C> {};
using EntityCollections = ::testing::Types<VlanStatuses, LagStatuses, PublishedStatuses>;
TYPED_TEST_SUITE(EntityCollection, EntityCollections);

// The owner's last reference announces its end and then each child's
// removal, in collection order, to notifiees that do not keep it alive; a
// child it held lives on with its link cut, and at its own end says only
// that. A notifiee released before hears nothing.
TYPED_TEST(EntityCollection, DestroyingTheOwnerAnnouncesEachChildDestroyingAChildNothing) {
  using C = TypeParam;
  auto const keys = C::destroyed();
  auto o = this->filled(keys);
  for (auto const& k : keys) C::fill(*C::find(*o, k));
  Mox::Ptr<std::remove_pointer_t<decltype(C::find(*o, keys[0]))>> kept = C::find(*o, keys[0]);
  Log log;
  auto d = watch<typename C::Watch>(o.ptr(), "d", log);
  auto s = watch<typename C::ChildWatch>(kept.ptr(), "s", log);
  auto gone = watch<typename C::Watch>(o.ptr(), "gone", log);
  // Weak notifiees, so that they do not keep what they watch alive.
  for (Mox::PtrInterface::NotifieeConst* n : {static_cast<Mox::PtrInterface::NotifieeConst*>(d.ptr()),
                                              static_cast<Mox::PtrInterface::NotifieeConst*>(s.ptr()),
                                              static_cast<Mox::PtrInterface::NotifieeConst*>(gone.ptr())})
    n->isWeakReferenceIs(true);
  gone = nullptr;

  o = nullptr;
  Log want{"d zeroReferences"};
  for (auto const& k : inCollectionOrder(keys)) want.push_back("d " + C::heard(k));
  EXPECT_EQ(log, want);
  EXPECT_EQ(d->notifier(), nullptr);
  EXPECT_EQ(kept->parent(), nullptr);
  EXPECT_TRUE(C::filled(*kept));

  log.clear();
  kept = nullptr;
  EXPECT_EQ(log, (Log{"s zeroReferences"}));
  EXPECT_EQ(s->notifier(), nullptr);
}

}  // namespace
