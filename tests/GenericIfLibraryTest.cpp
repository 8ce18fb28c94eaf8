// Generic access to the library's own types, mostly over a running library:
// what each adapter answers and refuses, that ids it does not own reach the
// framework's base, creation from argument lists, iteration in collection
// order, reference texts and notifications forwarded as generic ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DerivationHarness.h"
#include "GenericAccess.h"
#include "introspection/TypeRegistry.h"
#include "mox/GenericIf.h"

namespace {

using Bridging::VlanId;
using Kavro::IntfId;
using Mox::String8;
using namespace Durmel;
using namespace TestSupport::Generic;

// The adapter an object's own type object makes.
template <class T>
Ptr<GenericIf> adapter(T* object, bool isConst = false) {
  // The const flag is given apart from the pointer's own type, so one mutable object can be
  // wrapped either way: a test can hold a const adapter and still change the object directly.
  return T::_fwkType()->genericIf_(object, isConst);
}
// Builds the complete message, so a comparison covers the text as well as the exception id. With
// "intf" and 200 it gives "attribute intf does not support op 200 (iterator op: false)". The last
// part is fixed at false, so the text fits attribute operations and creation from arguments, not
// refused iterators.
std::string notSupportedText(char const* attribute, int opId) {
  return std::string("attribute ") + attribute + " does not support op " + std::to_string(opId) +
         " (iterator op: false)";
}

// Tagging and direction are fixed, so two of these records differ just by the bridging interface.
// For a LAG member that is the LAG and not the member: the record of Ethernet5 equals
// record("Port-Channel1").
VlanPhyIntf record(char const* bridging) {
  return VlanPhyIntf(IntfId(bridging), Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
}

// A running library: VLAN 10 with a port and a LAG of two members, VLAN 20
// with a port, everything published.
struct Running : TestSupport::Host {
  // The ports and members are entered before start(), so the library finds them as existing state
  // and has to work through them. The tests count on settle() having finished that work before
  // their first statement.
  Running() {
    portStatusIs(10, "Ethernet1");
    portStatusIs(10, "Port-Channel1");
    portStatusIs(20, "Ethernet2");
    memberIs("Port-Channel1", "Ethernet5");
    memberIs("Port-Channel1", "Ethernet6");
    start();
    // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor does
    // not allow. A failure here is recorded and the test body still runs.
    EXPECT_TRUE(settle());
  }
  // Dereferences without a check, as internal() does through it, so both need the running library
  // and its state machine in place.
  LibSm& sm() { return *libSm(); }
  // The directory the state machine fills and the copier reads from. A handler called on the state
  // machine shows its effect here at once, with no settle(), whereas h.out gets it through the
  // copier.
  VlanPhyIntfStatusDir& internal() { return *sm().vlanPhyIntfStatusDirIn(); }
};

TEST(GenericIfLibrary, ConstAdaptersRefuseChangesButReadCountAndCall) {
  Running h;
  VlanPhyIntfCodef& codef = *h.sm().vlanPhyIntfCodef();
  VlanPhyIntfStatus* status = h.out->status(VlanId(10));
  ASSERT_NE(status, nullptr);
  struct Case {
    Ptr<GenericIf> on;
    AttributeId id;
    std::int32_t opId;
  };
  // Set and delete are tried on entities, on plain objects and on their scalar, keyed and owned
  // attributes. The last row goes through a clone, so cloning a const adapter must not give one
  // that can write.
  std::vector<Case> const refused = {
      {adapter(status, true), 259, GenericIf::opSet},
      {adapter(status, true), 259, GenericIf::opDel},
      {adapter(h.out.ptr(), true), 258, GenericIf::opSet},
      {adapter(h.out.ptr(), true), 258, GenericIf::opDel},
      {adapter(codef.codefState(), true), 258, GenericIf::opSet},
      {adapter(&codef, true), 133, GenericIf::opSet},
      {adapter(&codef, true), 144, GenericIf::opDel},
      {adapter(&h.sm(), true), 146, GenericIf::opSet},
      {adapter(&h.sm(), true), 137, GenericIf::opDel},
      {adapter(&h.sm(), true), 139, GenericIf::opSet},  // not its own: refused all the same
      {adapter(h.root.ptr(), true), 258, GenericIf::opDel},
      {adapter(h.root.ptr(), true)->clone(), 258, GenericIf::opSet},
  };
  // Taken before the loop and compared after it, so that a request which did its work first and
  // raised the error afterwards would still show up.
  auto const before = h.result();
  for (Case const& c : refused) {
    // An empty list is no fitting value for most of these attributes, and a key is passed even to
    // the scalar ones. That the const error comes back all the same shows that constness is judged
    // before key and value are looked at.
    Ptr<GenericIf> value = c.opId == GenericIf::opSet ? Ptr<GenericIf>(List::of()) : nullptr;
    EXPECT_EQ(raised([&] { op(c.on, c.id, c.opId, g(IntfId("Ethernet1")), value); }), (Raised{constError, constText}))
        << c.on->wrappedType()->name() << " " << c.id << " op " << c.opId;
  }
  EXPECT_EQ(h.result(), before);
  EXPECT_NE(h.sm().vlanStatusSm(VlanId(10)), nullptr);
  EXPECT_NE(h.root->libSm(), nullptr);

  // Reads, counts, contains and calls still go, and hand out const values.
  Ptr<GenericIf> c = adapter(status, true);
  EXPECT_EQ(as<unsigned>(op(c, 259, GenericIf::opCount)), status->intfs());
  EXPECT_TRUE(as<bool>(op(c, 259, GenericIf::opContains, g(IntfId("Ethernet5")))));
  Ptr<GenericIf> got = op(c, 259, GenericIf::opGet, g(IntfId("Ethernet5")));
  EXPECT_TRUE(got->isConst());
  EXPECT_EQ(as<VlanPhyIntf>(got), record("Port-Channel1"));
  Ptr<GenericIf> sm = adapter(&h.sm(), true);
  // Cleared directly on the object, so that the handler called next has something to change.
  // Finding the flag true again proves that the call ran, not just that it raised nothing.
  h.sm().initializedIs(false);
  EXPECT_EQ(op(sm, 147, GenericIf::opGet, List::of()), nullptr);  // a handler that changes state
  EXPECT_TRUE(h.sm().initialized());
  // Constness carries over to what is reached: a state machine handed out by a const adapter is
  // wrapped as const too, so it cannot be changed by going one step further.
  EXPECT_TRUE(op(sm, 137, GenericIf::opGet, g(VlanId(10)))->isConst());
}

TEST(GenericIfLibrary, ScalarsReadAsTheObjectsAccessorsAndWriteThroughTheirSetters) {
  Running h;
  VlanPhyIntfCodef& codef = *h.sm().vlanPhyIntfCodef();
  VlanStatusSm& vlanSm = *h.sm().vlanStatusSm(VlanId(10));
  EthLagIntfStatusSm& lagSm = *h.sm().lagIntfStatusSm(IntfId("Port-Channel1"));
  Ptr<GenericIf> codefIf = adapter(&codef), smIf = adapter(&h.sm()), vlanIf = adapter(&vlanSm), lagIf = adapter(&lagSm),
                 lagRecordIf = adapter(h.sm().lagVlanStatus(IntfId("Port-Channel1")));
  struct Read {
    Ptr<GenericIf> on;
    AttributeId id;
    String8 expected;
  };
  // Comparing texts lets one table hold numbers, flags, names and references. The text of a
  // reference includes its object's number, so another object of the same type would not match.
  // The expected texts are taken while the table is built, and nothing runs the library before
  // they are compared, so the counters stand still.
  std::vector<Read> const reads = {
      {codefIf, 130, Mox::valueToStrep(codef.vlanPhyIntfStatusDirIn())},
      {codefIf, 131, Mox::valueToStrep(h.out.ptr())},
      {codefIf, 132, Mox::valueToStrep(codef.clock())},
      {codefIf, 133, Mox::valueToStrep(codef.backlogQuantum())},
      {codefIf, 134, Mox::valueToStrep(codef.updatesSeen())},
      {codefIf, 135, Mox::valueToStrep(codef.updatesProcessed())},
      {codefIf, 137, Mox::valueToStrep(codef.dispatchCount())},
      {codefIf, 138, Mox::valueToStrep(codef.yieldBeforeFinishingCount())},
      {codefIf, 140, valueToStrep(codef.bookmark())},
      {codefIf, 144, Mox::valueToStrep(codef.codefState())},
      {codefIf, 145, "True"},
      {vlanIf, 130, Mox::valueToStrep(vlanSm.status())},
      {vlanIf, 131, "10"},
      {vlanIf, 135, "True"},
      {lagIf, 130, "'Port-Channel1'"},
      {lagIf, 131, Mox::valueToStrep(lagSm.intfStatus())},
      {lagIf, 134, "True"},
      {smIf, 130, "'libSm'"},
      {smIf, 131, Mox::valueToStrep(h.vlans.ptr())},
      {smIf, 132, Mox::valueToStrep(h.lags.ptr())},
      {smIf, 133, Mox::valueToStrep(h.out.ptr())},
      {smIf, 134, Mox::valueToStrep(&h.internal())},
      {smIf, 136, Mox::valueToStrep(&codef)},
      {smIf, 146, "True"},
      {adapter(h.root.ptr()), 258, Mox::valueToStrep(&h.sm())},
      {adapter(codef.codefState()), 258, "True"},
      {lagRecordIf, 130, "'Port-Channel1'"},
  };
  for (Read const& r : reads) EXPECT_EQ(op(r.on, r.id, GenericIf::opGet)->strRep(), r.expected) << r.id;
  // References the object only reads come back const.
  EXPECT_TRUE(op(codefIf, 130, GenericIf::opGet)->isConst());
  EXPECT_TRUE(op(codefIf, 132, GenericIf::opGet)->isConst());
  // The output directory is the one the copier writes to, so its reference stays mutable even
  // though it is read through the same adapter as the two const ones above.
  EXPECT_FALSE(op(codefIf, 131, GenericIf::opGet)->isConst());

  VlanPort bookmark;
  bookmark.vlanIdIs(VlanId(9));
  op(codefIf, 133, GenericIf::opSet, {}, g(0.5));
  op(codefIf, 140, GenericIf::opSet, {}, g(bookmark));
  op(vlanIf, 135, GenericIf::opSet, {}, g(false));
  op(lagIf, 134, GenericIf::opSet, {}, g(false));
  op(adapter(codef.codefState()), 258, GenericIf::opSet, {}, g(false));
  // These checks read the objects directly and not through the adapters, so a write that was kept
  // in the adapter alone would fail. The copier does not run between the writes and the checks, so
  // it cannot move the bookmark meanwhile.
  EXPECT_EQ(codef.backlogQuantum(), 0.5);
  EXPECT_EQ(codef.bookmark(), bookmark);
  EXPECT_FALSE(vlanSm.initialized());
  EXPECT_FALSE(lagSm.initialized());
  EXPECT_FALSE(codef.codefState()->idle());
  // One attribute without a setter from each object. The value 1u is no interface name, yet the
  // LAG's attribute 130 answers "not supported" and not a type error: the operation is refused
  // before the value is converted.
  for (auto const& c : std::vector<std::pair<Ptr<GenericIf>, AttributeId>>{{codefIf, 134}, {vlanIf, 131}, {lagIf, 130}})
    EXPECT_EQ(raised([&] { op(c.first, c.second, GenericIf::opSet, {}, g(1u)); }).id, notSupported) << c.second;
  // A bool is not widened to the floating-point quantum. The message names the type that was
  // offered, not the attribute, and the 0.5 written before stays in place.
  EXPECT_EQ(raised([&] { op(codefIf, 133, GenericIf::opSet, {}, g(true)); }), (Raised{typeError, "Builtin<bool>"}));
  EXPECT_EQ(codef.backlogQuantum(), 0.5);

  // The LAG's record set, and the copier's calls.
  LagVidIntf const pair(VlanId(10), IntfId("Port-Channel1"));
  EXPECT_TRUE(as<bool>(op(lagRecordIf, 131, GenericIf::opContains, g(pair))));
  EXPECT_EQ(as<unsigned>(op(lagRecordIf, 131, GenericIf::opCount)), 1u);
  VlanPort pending;
  pending.vlanIdIs(VlanId(10));
  pending.intfIs(IntfId("Ethernet1"));
  // A handler takes its arguments in a list, while the keyed attribute 139 takes the bare key as
  // its index. Handler 143 puts the pending port into the backlog, 139 then finds it, and handler
  // 142 works the backlog down to nothing within the call itself, with no settle() needed.
  op(codefIf, 143, GenericIf::opGet, List::of(pending));
  EXPECT_TRUE(as<bool>(op(codefIf, 139, GenericIf::opGet, g(pending))));
  op(codefIf, 142, GenericIf::opGet, List::of());
  EXPECT_EQ(codef.backlogs(), 0u);
}

// Uses a directory of its own with no library running, so nothing else adds or removes records and
// the counts of one and zero are exact.
TEST(GenericIfLibrary, StatusRecordsThroughTheAdapter) {
  Ptr<VlanPhyIntfStatusDir> dir = vlanPhyIntfStatusDirFactory("d");
  Ptr<VlanPhyIntfStatus> status = dir->statusIs(VlanId(7));
  Ptr<GenericIf> a = adapter(status.ptr());
  auto const e1 = g(IntfId("Ethernet1"));

  EXPECT_EQ(as<VlanId>(op(a, 258, GenericIf::opGet)), VlanId(7));
  // A scalar attribute takes no key: giving one is an index error that names the attribute. The
  // VLAN of a status is set by its constructor, so a later set is not supported.
  EXPECT_EQ(raised([&] { op(a, 258, GenericIf::opGet, e1); }), (Raised{badIndex, "vlanId"}));
  EXPECT_EQ(raised([&] { op(a, 258, GenericIf::opSet, {}, g(VlanId(8))); }).id, notSupported);

  // Compared for inequality only, after the set below. The test asks that a change moves the
  // count, not by how much.
  auto const mods = as<unsigned>(op(a, 259, GenericIf::opModificationCount));
  EXPECT_EQ(op(a, 259, GenericIf::opSet, e1, g(record("Ethernet1"))), nullptr);
  EXPECT_EQ(status->intf(IntfId("Ethernet1")), record("Ethernet1"));
  EXPECT_EQ(as<VlanPhyIntf>(op(a, 259, GenericIf::opGet, e1)), record("Ethernet1"));
  EXPECT_TRUE(as<bool>(op(a, 259, GenericIf::opContains, e1)));
  EXPECT_EQ(as<unsigned>(op(a, 259, GenericIf::opCount)), 1u);
  EXPECT_NE(as<unsigned>(op(a, 259, GenericIf::opModificationCount)), mods);
  // Delete hands back the record it removed, whereas set answers with null.
  EXPECT_EQ(as<VlanPhyIntf>(op(a, 259, GenericIf::opDel, e1)), record("Ethernet1"));
  EXPECT_FALSE(as<bool>(op(a, 259, GenericIf::opContains, e1)));
  EXPECT_EQ(as<unsigned>(op(a, 259, GenericIf::opCount)), 0u);

  // Rejected requests change nothing.
  std::vector<std::pair<std::function<void()>, Raised>> const rejected = {
      {[&] { op(a, 259, GenericIf::opGet); }, {typeError, "mox_index"}},
      {[&] { op(a, 259, GenericIf::opSet, e1); }, {typeError, "intf"}},
      {[&] { op(a, 259, GenericIf::opSet, e1, g(VlanId(3))); }, {typeError, "VlanId"}},
      {[&] { op(a, 259, GenericIf::opSet, g(VlanId(3)), g(record("Ethernet1"))); }, {typeError, "VlanId"}},
      {[&] { op(a, 259, 200); }, {notSupported, notSupportedText("intf", 200)}},
  };
  // The type errors follow a pattern. What is missing is named by its parameter, "mox_index" for
  // the key and "intf" for the value; what is present but unfit is named by its own type, so a
  // VlanId in either place gives "VlanId".
  for (auto const& [request, expected] : rejected) EXPECT_EQ(raised(request), expected);
  EXPECT_EQ(status->intfs(), 0u);

  // The directory makes statuses from their constructor arguments.
  Ptr<GenericIf> d = adapter(dir.ptr());
  // The value is the list of constructor arguments, and the key is derived from them: VlanId(9)
  // both builds the status and files it under 9. A key passed as well is therefore an index error,
  // even when it agrees with the arguments.
  Ptr<GenericIf> made = op(d, 258, GenericIf::opSet, {}, List::of(VlanId(9)));
  EXPECT_EQ(Mox::fromGeneric<Ptr<VlanPhyIntfStatus>>(*made), dir->status(VlanId(9)));
  EXPECT_NE(dynamic_cast<VlanPhyIntfStatus::GenericIf_*>(made.ptr()), nullptr);
  EXPECT_EQ(raised([&] { op(d, 258, GenericIf::opSet, g(VlanId(9)), List::of(VlanId(9))); }),
            (Raised{badIndex, "status"}));
  EXPECT_EQ(raised([&] { op(d, 258, GenericIf::opSet, {}, List::of()); }), (Raised{typeError, "vlanId"}));
  // VLAN 7 from the start of the test and VLAN 9 from the list; the two refused requests added
  // nothing.
  EXPECT_EQ(as<unsigned>(op(d, 258, GenericIf::opCount)), 2u);
}

TEST(GenericIfLibrary, CallsConvertTheirArgumentsBeforeCalling) {
  Running h;
  Ptr<GenericIf> sm = adapter(&h.sm());
  IntfId const lag("Port-Channel1"), member("Ethernet9");
  // Ethernet1 and the two members of the LAG. The LAG has no record of its own, since its members
  // stand for it.
  ASSERT_EQ(h.internal().status(VlanId(10))->intfs(), 3u);

  // Adds Ethernet9 as a member, taking VLAN 10 from three records to four. The first two rejected
  // rows concern the same member, and the second passes false, which asks for its removal: had
  // that call gone ahead despite its surplus argument, the count would be back at three.
  EXPECT_EQ(op(sm, 143, GenericIf::opGet, List::of(lag, member, true)), nullptr);
  EXPECT_EQ(h.internal().status(VlanId(10))->intf(member), record("Port-Channel1"));

  std::vector<std::pair<Ptr<GenericIf>, Raised>> const rejected = {
      {List::of(lag, member), {typeError, "add"}},
      {List::of(lag, member, false, 4u), {unknownArg, "doOnLagMember"}},
      {List::of(lag, VlanId(3), false), {typeError, "VlanId"}},
      {g(lag), {typeError, "Mox::GenericIf::List_"}},
      {List::nullList(), {typeError, "List"}},
  };
  for (auto const& c : rejected) {
    EXPECT_EQ(raised([&] { op(sm, 143, GenericIf::opGet, c.first); }), c.second);
    EXPECT_EQ(h.internal().status(VlanId(10))->intfs(), 4u);
  }

  // A handler without parameters still wants a list. No argument at all is a type error, while an
  // empty list makes the call.
  EXPECT_EQ(raised([&] { op(sm, 147, GenericIf::opGet); }), (Raised{typeError, "Mox::GenericIf::List_"}));
  h.sm().initializedIs(false);
  EXPECT_EQ(op(sm, 147, GenericIf::opGet, List::of()), nullptr);
  EXPECT_TRUE(h.sm().initialized());

  // A port status given as a generic value.
  op(sm, 144, GenericIf::opGet,
     List::of(VlanId(30), IntfId("Ethernet3"),
              Bridging::VlanPortStatus(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionIngress), true));
  // VLAN 30 is in none of the harness's inputs, so its status exists because of this call.
  // Untagged and ingress differ from the usual record, which shows that both fields of the port
  // status came through the conversion.
  EXPECT_EQ(h.internal().status(VlanId(30))->intf(IntfId("Ethernet3")),
            VlanPhyIntf(IntfId("Ethernet3"), Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionIngress));
}

// An adapter passes on an id it has no case for, and the base either answers it or raises the
// error. The tests use numbers inside a type's own range as well as the framework's low ones, as
// gaps in the range must be passed on too.
TEST(GenericIfLibrary, IdsATypeDoesNotOwnGoToTheBase) {
  Running h;
  VlanStatusSm* vlanSm = h.sm().vlanStatusSm(VlanId(10));
  EthLagIntfStatusSm* lagSm = h.sm().lagIntfStatusSm(IntfId("Port-Channel1"));
  ASSERT_TRUE(vlanSm && lagSm);
  struct Case {
    Ptr<GenericIf> on;
    AttributeId id;
    std::int32_t opId;
    char const* name;
  };
  std::vector<Case> const cases = {
      {adapter(&h.sm()), 139, GenericIf::opGet, "attribute139"},
      {adapter(&h.sm()), 142, GenericIf::opGet, "attribute142"},
      {adapter(vlanSm), 133, GenericIf::opGet, "attribute133"},
      {adapter(lagSm), 133, GenericIf::opGet, "attribute133"},
      {g(record("Ethernet1")), 0, GenericIf::opGt, "attribute0"},
      {g(record("Ethernet1")), 0, GenericIf::opLe, "attribute0"},
      {adapter(h.root.ptr()), 259, GenericIf::opGet, "attribute259"},
      // The framework's own attributes keep their names.
      {adapter(h.out.ptr()), Mox::attrIdIsNondestructing, 200, "isNondestructing"},
      {adapter(h.out.ptr()), 154, GenericIf::opGet, "moxHasAttrLogInterface"},
  };
  // An id the framework does not know is called "attribute" followed by its number. The comparison
  // operators that VlanPhyIntf lacks end here as attribute 0 with the operator as the operation.
  for (Case const& c : cases)
    EXPECT_EQ(raised([&] { op(c.on, c.id, c.opId); }), (Raised{notSupported, notSupportedText(c.name, c.opId)}))
        << c.on->wrappedType()->name() << " " << c.id;

  // What the base answers for them.
  EXPECT_EQ(as<bool>(op(adapter(h.out.ptr()), Mox::attrIdIsNondestructing, GenericIf::opGet)),
            h.out->isNondestructing());
  EXPECT_EQ(as<Mox::Name>(op(adapter(h.out.ptr()), 1, GenericIf::opGet)), "vlanPhyIntfStatus");
  Ptr<GenericIf> sm = adapter(&h.sm());
  EXPECT_EQ(as<unsigned>(op(sm, 4, GenericIf::opGet)), h.sm().references() - 1);

  // VlanPhyIntf has ==, != and !; VlanPort all seven.
  Ptr<GenericIf> v = g(record("Ethernet1"));
  EXPECT_TRUE(as<bool>(op(v, 0, GenericIf::opEq, g(record("Ethernet1")))));
  EXPECT_TRUE(as<bool>(op(v, 0, GenericIf::opNe, g(record("Ethernet2")))));
  EXPECT_FALSE(as<bool>(op(v, 0, GenericIf::opNot)));
  EXPECT_TRUE(as<bool>(op(g(VlanPhyIntf()), 0, GenericIf::opNot)));
  VlanPort low, high;
  // The two ports differ in their VLAN alone, so the order comes down to the default number
  // against 5.
  high.vlanIdIs(VlanId(5));
  EXPECT_TRUE(as<bool>(op(g(low), 0, GenericIf::opLt, g(high))));
  EXPECT_TRUE(as<bool>(op(g(high), 0, GenericIf::opGe, g(low))));
  // On a value attribute 4 is the hash, a call that takes an empty list. The same id on the state
  // machine above gave its reference count, so what a low id means depends on the kind of type it
  // is asked of.
  EXPECT_EQ(as<unsigned>(op(g(high), 4, GenericIf::opGet, List::of())), high.hash());
}

TEST(GenericIfLibrary, ClonesKeepTheConstFlagAndAdaptersPassTheirBases) {
  Running h;
  VlanPhyIntfCodef* codef = h.sm().vlanPhyIntfCodef();
  // Held for the whole test, since the loop below reads adapters back from their texts, and the
  // text of an object can be read back only while that object lives.
  Ptr<LagVlanStatus> lagRecord = lagVlanStatusFactory(IntfId("Port-Channel1"));
  std::vector<Ptr<GenericIf>> const all = {
      g(record("Ethernet1")),
      g(VlanPort()),
      g(LagVidIntf(VlanId(3), IntfId("Port-Channel1"))),
      adapter(h.out->status(VlanId(10))),
      adapter(h.out.ptr()),
      adapter(lagRecord.ptr()),
      adapter(codef->codefState()),
      adapter(codef),
      adapter(h.sm().vlanStatusSm(VlanId(10))),
      adapter(h.sm().lagIntfStatusSm(IntfId("Port-Channel1"))),
      adapter(&h.sm()),
      adapter(h.root.ptr()),
  };
  for (Ptr<GenericIf> const& a : all) {
    Mox::MoxType const* type = a->wrappedType();
    // The const one is read back from the text form.
    for (bool isConst : {false, true}) {
      // The text says nothing about constness, so the flag is passed alongside it. Going through
      // the qualified name also requires that the registry leads back to the same type object,
      // which the comparison of wrappedType() with type checks.
      Ptr<GenericIf> made =
          isConst ? Mox::MoxType::typeNode(type->qualifiedName())->genericIfFromStrep(a->strRep(), true) : a;
      EXPECT_EQ(made->isConst(), isConst) << type->name();
      Ptr<GenericIf> copy = made->clone();
      EXPECT_EQ(copy->isConst(), isConst) << type->name();
      EXPECT_EQ(copy->wrappedType(), type);
      EXPECT_EQ(copy->fwkType(), type) << type->name();
      EXPECT_EQ(copy->strRep(), a->strRep());
      // An object must not be duplicated by a clone of its adapter or by a trip through text: both
      // still have to point at the same instance. A value is exempt, being equal by content and
      // not by address.
      if (!type->isValue()) {
        EXPECT_EQ(copy->valuePtr(type), a->valuePtr(type)) << type->name();
      }
    }
    // Asking for an unrelated type raises an error that names the type really held, and does not
    // quietly give null.
    EXPECT_EQ(raised([&] { a->valuePtr(Mox::Builtin<bool>::_fwkType()); }), (Raised{typeError, type->name()}));
    EXPECT_EQ(a->fwkType(), type) << type->name();
    // An adapter handled as an object is wrapped as itself, whatever type
    // it reports.
    Ptr<GenericIf> wrapped = g(Ptr<Mox::PtrInterface>(a.ptr()));
    EXPECT_EQ(wrapped->valuePtr(Mox::PtrInterface::_fwkType()), static_cast<Mox::PtrInterface*>(a.ptr()))
        << type->name();
    if (type->isValue()) continue;
    // The request for a base must be answered with the object's own address, for PtrInterface here
    // and for Entity below. Values have no such base and have left the loop by now.
    EXPECT_EQ(a->valuePtr(Mox::PtrInterface::_fwkType()), a->valuePtr(type)) << type->name();
    if (type->isEntity()) {
      EXPECT_EQ(a->valuePtr(Mox::Entity::_fwkType()), a->valuePtr(type)) << type->name();
    }
  }
  // The copier is reference counted but no entity, so this base is refused although PtrInterface
  // was accepted for it in the loop.
  EXPECT_EQ(raised([&] { adapter(codef)->valuePtr(Mox::Entity::_fwkType()); }),
            (Raised{typeError, "VlanPhyIntfCodef"}));

  // Generic values of objects are their own type's adapter, whatever the
  // static type; a foreign object gives an adapter over nothing.
  Ptr<GenericIf> asEntity = g(Ptr<Mox::Entity>(h.out->status(VlanId(10))));
  EXPECT_NE(dynamic_cast<VlanPhyIntfStatus::GenericIf_*>(asEntity.ptr()), nullptr);
  EXPECT_NE(dynamic_cast<LibSm::GenericIf_*>(g(Ptr<Mox::PtrInterface>(&h.sm())).ptr()), nullptr);
  // Here the flag comes from the static pointer type, in contrast to the helper at the top, where
  // the caller states it.
  EXPECT_TRUE(Mox::toGeneric(static_cast<LibSm const*>(&h.sm()))->isConst());
  Ptr<GenericIf> foreign = LibSm::_fwkType()->genericIf_(h.root.ptr(), false);
  // Making the adapter for an object of the wrong type raises nothing. The mismatch shows at its
  // use: the pointer is null, and an attribute request ends in a range error.
  EXPECT_EQ(foreign->valuePtr(LibSm::_fwkType()), nullptr);
  EXPECT_EQ(raised([&] { op(foreign, 130, GenericIf::opGet); }), (Raised{rangeError, "null ValidPtr"}));
}

TEST(GenericIfLibrary, IteratorsWalkInCollectionOrderAndSurviveRemovals) {
  Running h;
  // Each walked collection needs at least four keys. With these the output has seven VLANs (10 to
  // 70) and VLAN 10 has seven interfaces: Ethernet1 and Ethernet5 to Ethernet10.
  for (std::uint16_t v : {30, 40, 50, 60, 70}) h.portStatusIs(v, "Ethernet1");
  for (char const* e : {"Ethernet7", "Ethernet8", "Ethernet9", "Ethernet10"}) h.memberIs("Port-Channel1", e);
  ASSERT_TRUE(h.settle());
  // A copier connected to no directories and no activity, so its backlog can be filled by hand
  // with six entries and nothing drains it during the walk.
  Ptr<VlanPhyIntfCodef> codef = vlanPhyIntfCodefFactory(nullptr, nullptr, nullptr, nullptr);
  for (std::uint16_t v : {1, 2, 3, 4, 5, 6}) {
    VlanPort p;
    p.vlanIdIs(VlanId(v));
    p.intfIs(IntfId("Ethernet4"));
    codef->backlogIs(p, true);
  }
  VlanPhyIntfStatus* status = h.out->status(VlanId(10));

  struct Case {
    char const* what;
    Ptr<GenericIf> on;
    AttributeId id;
    std::vector<std::string> keys;  // the collection's own order, as texts
    std::function<void(Ptr<GenericIf> const& key)> remove;
    std::function<std::string(Ptr<GenericIf> const& element)> keyOf;
  };
  // Walks the typed iterator, whose order is the measure for the generic one. The cases take their
  // keys from it while the table is built, so each list shows its collection before that case
  // removes anything.
  auto texts = [](auto it) {
    std::vector<std::string> out;
    for (; it; ++it) out.push_back(Mox::toGeneric(it.key())->strRep());
    return out;
  };
  std::vector<Case> const cases = {
      {"status", adapter(h.out.ptr()), 258, texts(h.out->statusIteratorConst()),
       [&](Ptr<GenericIf> const& k) { h.out->statusDel(Mox::fromGeneric<VlanId>(*k)); },
       [](Ptr<GenericIf> const& e) { return op(e, 258, GenericIf::opGet)->strRep(); }},
      {"intf", adapter(status), 259, texts(status->intfIteratorConst()),
       [&](Ptr<GenericIf> const& k) { status->intfDel(Mox::fromGeneric<IntfId>(*k)); }, nullptr},
      {"backlog", adapter(codef.ptr()), 139, texts(codef->backlogIteratorConst()),
       [&](Ptr<GenericIf> const& k) { codef->backlogDel(Mox::fromGeneric<VlanPort>(*k)); }, nullptr},
      {"vlanStatusSm", adapter(&h.sm()), 137, texts(h.sm().vlanStatusSmIteratorConst()),
       [&](Ptr<GenericIf> const& k) { h.vlans->vlanStatusDel(Mox::fromGeneric<VlanId>(*k)); },
       [](Ptr<GenericIf> const& e) { return op(e, 131, GenericIf::opGet)->strRep(); }},
  };
  // The state machines are removed by way of their input: deleting the VLAN status makes its state
  // machine go. Nothing settles in between, so that has to happen within the deletion.
  for (Case const& c : cases) {
    // The second walk starts at the second key and loses the second and third, so a fourth is
    // needed for it to have somewhere to go.
    ASSERT_GE(c.keys.size(), 4u) << c.what;
    // A plain walk sees every element once, in order.
    std::vector<std::string> seen;
    std::vector<Ptr<GenericIf>> keys;
    // The record keeps the position, and the adapter that made it does the rest: ask whether it
    // has ended, read key or element, then advance.
    for (auto r = c.on->attributeIteratorConst(c.id); c.on->attributeIterator_nonNull(*r);
         c.on->attributeIterator_iterInc(*r)) {
      keys.push_back(c.on->attributeIterator_iterKey(*r));
      seen.push_back(keys.back()->strRep());
      // Left null where the element does not tell its key. An interface record, for example, names
      // the bridging interface, which for Ethernet5 is Port-Channel1.
      if (c.keyOf) {
        EXPECT_EQ(c.keyOf(c.on->attributeIterator_iterObj(*r)), seen.back()) << c.what;
      }
    }
    EXPECT_EQ(seen, c.keys) << c.what;

    // Started at the second key: removing the element stood on and the one
    // after it leaves the walk going on with the rest.
    Ptr<Mox::GenericIterRecord> from = c.on->attributeIteratorKeyConst(c.id, keys[1]);
    std::vector<std::string> walked;
    // The key's text is taken before the removals, and the flag limits them to the first pass.
    // With keys k0 to k6 the walk starts on k1, k1 and k2 go, and the next step lands on k3,
    // giving k1, k3, k4, k5, k6.
    for (bool first = true; c.on->attributeIterator_nonNull(*from);
         c.on->attributeIterator_iterInc(*from), first = false) {
      walked.push_back(c.on->attributeIterator_iterKey(*from)->strRep());
      if (first) {
        c.remove(keys[1]);
        c.remove(keys[2]);
        EXPECT_FALSE(as<bool>(op(c.on, c.id, GenericIf::opContains, keys[1]))) << c.what;
      }
    }
    std::vector<std::string> expected = {c.keys[1]};
    expected.insert(expected.end(), c.keys.begin() + 3, c.keys.end());
    EXPECT_EQ(walked, expected) << c.what;
    // At the end of a walk the element and the delete operation both answer null instead of
    // raising an error, and the record reports the end itself.
    EXPECT_EQ(c.on->attributeIterator_iterObj(*from), nullptr) << c.what;
    EXPECT_EQ(c.on->attributeIterator_iterDel(*from), nullptr);
    EXPECT_FALSE(from->nonNull());
  }

  Ptr<GenericIf> dir = adapter(h.out.ptr());
  // Starting at a key needs one. An unfit key is reported here under the parameter's name,
  // "vlanId", where an attribute operation would have named the type that was offered.
  EXPECT_EQ(raised([&] { dir->attributeIteratorKeyConst(258, nullptr); }), (Raised{typeError, "mox_index"}));
  EXPECT_EQ(raised([&] { dir->attributeIteratorKeyConst(258, g(IntfId("Ethernet1"))); }),
            (Raised{typeError, "vlanId"}));
  // Attribute 6 is the framework's nondestructing flag, as the notification test shows, so there
  // is no collection to walk.
  EXPECT_EQ(raised([&] { dir->attributeIteratorConst(6); }).id, notSupported);
}

TEST(GenericIfLibrary, TypeObjectsMakeValuesAndObjectsFromArgumentLists) {
  Ptr<VlanPhyIntfStatusDir> in = vlanPhyIntfStatusDirFactory("in");
  Ptr<VlanPhyIntfStatusDir> out = vlanPhyIntfStatusDirFactory("out");
  Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::emptyConfig();
  Ptr<Mox::Clock> clock(Mox::activityManager()->clock());
  IntfId const e1("Ethernet1");
  auto const tagged = Bridging::tagOnEgressTagged;
  auto const both = Bridging::allowedTrafficDirectionBoth;

  struct Made {
    Mox::MoxType const* type;
    Ptr<GenericIf> arguments;
    std::string text;  // strRep of the result, or its prefix for references
  };
  std::vector<Made> const made = {
      {VlanPhyIntf::_fwkType(), List::of(e1, tagged, both), valueToStrep(record("Ethernet1"))},
      {VlanPort::_fwkType(), List::of(), valueToStrep(VlanPort())},
      {LagVidIntf::_fwkType(), List::of(VlanId(3), e1), valueToStrep(LagVidIntf(VlanId(3), e1))},
      {Root::_fwkType(), List::of(Mox::Name("r")), "Entity('Durmel::Root', '/r', #"},
      {VlanPhyIntfStatusDir::_fwkType(), List::of(Mox::Name("d")), "Entity('Durmel::VlanPhyIntfStatusDir', '/d', #"},
      {LagVlanStatus::_fwkType(), List::of(IntfId("Port-Channel2")), "Ptr('Durmel::LagVlanStatus', #"},
      {VlanPhyIntfCodef::_fwkType(), List::of(activity, in, out, clock), "Ptr('Durmel::VlanPhyIntfCodef', #"},
  };
  for (Made const& m : made) {
    Ptr<GenericIf> v = m.type->genericIf(m.arguments.ptr(), true);
    ASSERT_TRUE(v) << m.type->name();
    EXPECT_EQ(v->wrappedType(), m.type);
    // The second argument above is true, and still what is made from arguments comes back mutable.
    EXPECT_FALSE(v->isConst()) << m.type->name();
    // Compares as many characters as the expected text has. For a value that is its whole text;
    // for an object it stops at the "#", because the number after it is not known beforehand.
    EXPECT_EQ(v->strRep().substr(0, m.text.size()), m.text);
  }
  Ptr<GenericIf> root = Root::_fwkType()->genericIf(List::of(Mox::Name("r")).ptr(), false);
  EXPECT_EQ(Mox::fromGeneric<Root*>(*root)->name(), "r");
  Ptr<GenericIf> codef = VlanPhyIntfCodef::_fwkType()->genericIf(List::of(activity, in, out, clock).ptr(), false);
  // The input and output directories have the same type, so swapping them would pass each
  // conversion. Comparing the pointer with out shows that the list is read in the constructor's
  // order.
  EXPECT_EQ(Mox::fromGeneric<VlanPhyIntfCodef*>(*codef)->vlanPhyIntfStatusDirOut(), out.ptr());
  EXPECT_EQ(Mox::fromGeneric<VlanPhyIntfCodef*>(*codef)->clock(), clock.ptr());

  struct Refused {
    Mox::MoxType const* type;
    Ptr<GenericIf> arguments;
    Raised expected;
  };
  // Arguments are converted from left to right and the first one at fault is reported. With
  // direction and tagging swapped, the second argument is a direction, so the message is
  // "AllowedTrafficDirection". A missing argument is named by its parameter, and a surplus one by
  // the type being made.
  std::vector<Refused> const refused = {
      {VlanPhyIntf::_fwkType(), List::of(e1), {typeError, "tagOnEgress"}},
      {VlanPhyIntf::_fwkType(), List::of(e1, tagged, both, 1u), {unknownArg, "VlanPhyIntf"}},
      {VlanPhyIntf::_fwkType(), List::of(e1, both, tagged), {typeError, "AllowedTrafficDirection"}},
      {VlanPort::_fwkType(), List::of(VlanId(2)), {unknownArg, "VlanPort"}},
      {LagVidIntf::_fwkType(), g(VlanId(2)), {typeError, "Mox::GenericIf::List_"}},
      {Root::_fwkType(), List::of(), {typeError, "name"}},
      {Root::_fwkType(), List::nullList(), {typeError, "List"}},
      {Root::_fwkType(), nullptr, {typeError, "Mox::GenericIf::List_"}},
      {VlanPhyIntfStatusDir::_fwkType(),
       List::of(Mox::Name("d"), Mox::Name("e")),
       {unknownArg, "VlanPhyIntfStatusDir"}},
      {LagVlanStatus::_fwkType(), List::of(true), {typeError, "Builtin<bool>"}},
      {VlanPhyIntfCodef::_fwkType(), List::of(activity, in, out), {typeError, "clock"}},
      {VlanPhyIntfCodef::_fwkType(), List::of(activity, in, activity, clock), {typeError, "PtrInterface"}},
      // Types made only by their owners.
      {LibSm::_fwkType(), List::of(), {notSupported, notSupportedText("genericIf of Durmel::LibSm from arguments", 0)}},
      {VlanPhyIntfStatus::_fwkType(),
       List::of(VlanId(2)),
       {notSupported, notSupportedText("genericIf of Durmel::VlanPhyIntfStatus from arguments", 0)}},
  };
  for (Refused const& r : refused)
    EXPECT_EQ(raised([&] { r.type->genericIf(r.arguments.ptr(), false); }), r.expected) << r.type->name();
}

TEST(GenericIfLibrary, ReferenceTextsReadBackTheirObjectOnly) {
  Running h;
  VlanPhyIntfStatus* status = h.out->status(VlanId(10));
  VlanPhyIntfCodef* codef = h.sm().vlanPhyIntfCodef();
  Ptr<LagVlanStatus> lagRecord = lagVlanStatusFactory(IntfId("Port-Channel1"));

  // Entities in the entity form, other objects in the plain one.
  std::vector<std::pair<String8, std::string>> const forms = {
      {Mox::valueToStrep(status), "Entity('Durmel::VlanPhyIntfStatus', '/vlanPhyIntfStatus/status/"},
      {Mox::valueToStrep(Ptr<VlanPhyIntfStatusDir const>(h.out.ptr())), "Entity('Durmel::VlanPhyIntfStatusDir', "},
      {Mox::valueToStrep(codef->codefState()), "Entity('Durmel::VlanPhyIntfCodefState', "},
      {Mox::valueToStrep(h.root.ptr()), "Entity('Durmel::Root', '/durmel', #"},
      {Mox::valueToStrep(h.vlans->vlanStatus(VlanId(10))), "Entity('Bridging::VlanStatus', "},
      {Mox::valueToStrep(h.lags->intfStatus(IntfId("Port-Channel1"))), "Entity('Interface::EthLagIntfStatus', "},
      {Mox::valueToStrep(lagRecord.ptr()), "Ptr('Durmel::LagVlanStatus', #"},
      {Mox::valueToStrep(codef), "Ptr('Durmel::VlanPhyIntfCodef', #"},
      {Mox::valueToStrep(h.sm().vlanStatusSm(VlanId(10))), "Ptr('Durmel::VlanStatusSm', #"},
      {Mox::valueToStrep(h.sm().lagIntfStatusSm(IntfId("Port-Channel1"))), "Ptr('Durmel::EthLagIntfStatusSm', #"},
      {Mox::valueToStrep(Ptr<LibSm const>(&h.sm())), "Ptr('Durmel::LibSm', #"},
      {Mox::valueToStrep(static_cast<LibSm const*>(nullptr)), "None"},
  };
  for (auto const& [text, prefix] : forms) EXPECT_EQ(text.substr(0, prefix.size()), prefix);

  // Round trips, through the typed readers and the type objects.
  String8 const statusText = Mox::valueToStrep(status);
  String8 const smText = Mox::valueToStrep(&h.sm());
  EXPECT_EQ(Mox::strepToValue<Ptr<VlanPhyIntfStatus>>(statusText), status);
  EXPECT_EQ(Mox::strepToValue<Ptr<LibSm>>(smText), &h.sm());
  // "None" is the text of a null reference and reads back as null, not as an error.
  EXPECT_EQ(Mox::strepToValue<Ptr<LibSm>>("None"), nullptr);
  Ptr<GenericIf> fromText = VlanPhyIntfStatus::_fwkType()->genericIfFromStrep(statusText, false);
  EXPECT_NE(dynamic_cast<VlanPhyIntfStatus::GenericIf_*>(fromText.ptr()), nullptr);
  EXPECT_EQ(Mox::fromGeneric<VlanPhyIntfStatus*>(*fromText), status);
  EXPECT_EQ(Mox::fromGeneric<LibSm*>(*LibSm::_fwkType()->genericIfFromStrep(smText, true)), &h.sm());
  EXPECT_EQ(Mox::fromGeneric<LibSm*>(*LibSm::_fwkType()->genericIfFromStrep("None", true)), nullptr);
  Ptr<GenericIf> value = VlanPhyIntf::_fwkType()->genericIfFromStrep(valueToStrep(record("Ethernet3")), false);
  EXPECT_EQ(as<VlanPhyIntf>(value), record("Ethernet3"));

  // Stale, forged, of another type, or followed by more text: errors, and
  // never an object.
  String8 stale;
  {
    // The inner block drops the object at its closing brace while the text lives on, so the number
    // in it no longer belongs to anything.
    Ptr<LagVlanStatus> gone = lagVlanStatusFactory(IntfId("Port-Channel9"));
    stale = Mox::valueToStrep(gone.ptr());
  }
  String8 forged = smText;
  // Replaces all that follows the "#" and supplies the closing parenthesis again. The text stays
  // well formed, so it is the lookup of the number that refuses it, with a range error and not a
  // conversion one.
  forged.replace(forged.find('#') + 1, String8::npos, "999999)");
  String8 const junk = statusText + "x";
  std::vector<std::pair<std::function<void()>, Mox::ExceptionId>> const refused = {
      {[&] { Mox::strepToValue<Ptr<LagVlanStatus>>(stale); }, rangeError},
      {[&] { Mox::strepToValue<Ptr<LibSm>>(forged); }, rangeError},
      {[&] { Mox::strepToValue<Ptr<VlanPhyIntfStatusDir>>(statusText); }, conversion},
      {[&] { Mox::strepToValue<Ptr<VlanStatusSm>>(smText); }, conversion},
      {[&] { Mox::strepToValue<Ptr<VlanPhyIntfStatus>>(smText); }, rangeError},  // not an entity form
      {[&] { Mox::strepToValue<Ptr<VlanPhyIntfStatus>>(junk); }, Mox::ExceptionId::junk},
      {[&] { VlanPhyIntfStatusDir::_fwkType()->genericIfFromStrep(statusText, false); }, conversion},
      {[&] { LibSm::_fwkType()->genericIfFromStrep(smText + " ", false); }, Mox::ExceptionId::junk},
  };
  for (auto const& [request, id] : refused) EXPECT_EQ(raised(request).id, id);
  // The column is the zero-based position of the first surplus character, which is the length of
  // the valid text: after 60 valid characters it would be 60.
  EXPECT_EQ(raised([&] { Mox::strepToValue<Ptr<VlanPhyIntfStatus>>(junk); }).message,
            "junk at column " + std::to_string(statusText.size()) + " deserializing " + junk);
}

TEST(GenericIfLibrary, ReinstantiatingAStateMachineNamesBothReferences) {
  Running h;
  Ptr<Bridging::VlanStatusDir> other = Bridging::vlanStatusDirFactory("other");
  // Has the same VLAN number as the status in use but is another object from another directory.
  // The key derived from it therefore finds the existing state machine, and the reference it was
  // built with does not match.
  Ptr<Bridging::VlanStatus> imposter = other->vlanStatusIs(VlanId(10));
  Bridging::VlanStatus const* current = h.sm().vlanStatusSm(VlanId(10))->status();
  Ptr<GenericIf> sm = adapter(&h.sm());
  EXPECT_EQ(raised([&] { op(sm, 137, GenericIf::opSet, {}, List::of(h.activity, imposter)); }),
            (Raised{Mox::ExceptionId::nameInUse,
                    "Reinstantiating the pointer interface where constructor parameter attribute _status has a "
                    "different value of " +
                        Mox::valueToStrep(imposter.ptr()) + " than the current value of " + Mox::valueToStrep(current) +
                        " not allowed"}));
  // The refused request left the state machine on its old status; the pointer was read before the
  // attempt for this comparison.
  EXPECT_EQ(h.sm().vlanStatusSm(VlanId(10))->status(), current);
  // The same status again is no new one.
  Ptr<GenericIf> same = op(sm, 137, GenericIf::opSet, {},
                           List::of(h.activity, Ptr<Bridging::VlanStatus>(h.vlans->vlanStatus(VlanId(10)))));
  // Creation from matching arguments gives the state machine that is already there, so repeating
  // such a request is harmless to its state.
  EXPECT_EQ(Mox::fromGeneric<VlanStatusSm*>(*same), h.sm().vlanStatusSm(VlanId(10)));
}

TEST(GenericIfLibrary, NotificationsOfTheEntityArriveAsGenericOnes) {
  Ptr<VlanPhyIntfStatusDir> dir = vlanPhyIntfStatusDirFactory("d");
  Ptr<VlanPhyIntfStatus> status = dir->statusIs(VlanId(4));
  Ptr<VlanPhyIntfCodefState> state(new VlanPhyIntfCodefState("state"));
  std::vector<std::string> heard;
  auto listen = [&](Ptr<GenericIf> const& a, std::string const& who) {
    // The key is null for a scalar attribute, so its line is just the name and the id, as in
    // "state 258". Changes to a collection add the key's text.
    a->observerIs([&heard, who](AttributeId id, Ptr<GenericIf const> const& key) {
      heard.push_back(who + " " + std::to_string(id) + (key ? " " + key->strRep() : ""));
    });
    return a;
  };
  Ptr<GenericIf> s = listen(adapter(status.ptr(), true), "status");
  Ptr<GenericIf> d = listen(adapter(dir.ptr()), "dir");
  Ptr<GenericIf> c = listen(adapter(state.ptr()), "state");
  // Counted with the status adapter already listening, so one less than this means that the
  // adapter has left the entity's list.
  std::uint32_t const watchers = status->moxNotifiees().count();

  status->intfIs(IntfId("Ethernet2"), record("Ethernet2"));
  status->intfIs(IntfId("Ethernet2"), record("Ethernet2"));  // no change, no word
  dir->statusIs(VlanId(5));
  state->idleIs(true);
  // An attribute of the framework's base is forwarded like the type's own, without a key, and once
  // for each of the two changes.
  status->isNondestructingIs(true);
  status->isNondestructingIs(false);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"status 259 'Ethernet2'", "dir 258 5", "state 258", "status 6", "status 6"}));

  // Keys are as const as the adapter.
  std::vector<bool> keyConst;
  // Another observer joins the earlier one and does not replace it. The first goes on writing to
  // heard, which is why that is cleared below and why later changes still arrive there.
  s->observerIs([&](AttributeId, Ptr<GenericIf const> const& key) { keyConst.push_back(key && key->isConst()); });
  d->observerIs([&](AttributeId, Ptr<GenericIf const> const& key) { keyConst.push_back(key && key->isConst()); });
  status->intfDel(IntfId("Ethernet2"));
  dir->statusDel(VlanId(5));
  EXPECT_EQ(keyConst, (std::vector<bool>{true, false}));

  // Switched off or marked for deletion with its adapter, back on with it.
  heard.clear();
  // While switched off the adapter is not on the entity's list, so the change for Ethernet3 is
  // lost and is not made up for when it is switched on again.
  s->hasNotificationActiveIs(false);
  EXPECT_EQ(status->moxNotifiees().count(), watchers - 1);
  status->intfIs(IntfId("Ethernet3"), record("Ethernet3"));
  s->hasNotificationActiveIs(true);
  EXPECT_EQ(status->moxNotifiees().count(), watchers);
  // The state was left idle above. Going to false happens while the adapter is marked and is not
  // heard; going back to true comes after the mark is lifted and gives the single "state 258".
  c->moxMarkedForDeletionIs(true);
  state->idleIs(false);
  c->moxMarkedForDeletionIs(false);
  state->idleIs(true);
  status->intfIs(IntfId("Ethernet4"), record("Ethernet4"));
  EXPECT_EQ(heard, (std::vector<std::string>{"state 258", "status 259 'Ethernet4'"}));

  // The adapter leaves the entity's list when it goes.
  s = nullptr;
  EXPECT_EQ(status->moxNotifiees().count(), watchers - 1);

  // Deferred: a change waits for the adapter's activity, key included.
  heard.clear();
  Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::ActivityConfigIs("generic");
  // From here on the observer is called from the activity and not from within the change. That
  // keeps heard empty until runPending(), which then delivers the change with key 6 intact.
  d->activityIs(activity);
  dir->statusIs(VlanId(6));
  EXPECT_TRUE(heard.empty());
  activity->activitySm()->runPending();
  EXPECT_EQ(heard, (std::vector<std::string>{"dir 258 6"}));
}

}  // namespace
