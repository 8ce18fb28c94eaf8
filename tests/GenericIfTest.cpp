// Generic access through an adapter written the way library adapters are:
// scalar, keyed collection and function attributes stated once each, the
// rest from the framework bases. Checked: values read back what was
// written, every rejected request names what it should and changes
// nothing, iterator records outlive what they iterate, and built-in values,
// value types and notifications travel as generic values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GenericAccess.h"
#include "mox/Description.h"
#include "mox/GenericIf.h"

namespace {

using Mox::String8;
using namespace TestSupport::Generic;

// ---- A small entity with a scalar, a counter, a keyed collection and a
// function, and its adapter.

class Shelf : public Mox::Entity {
 public:
  class GenericIf_;
  using Items = Mox::ValueCollection<std::uint32_t, String8>;
  using ItemIteratorConst = Mox::ValueIteratorConst<std::uint32_t, String8>;

  // The ids tie three places together: _fwkType registers them, attributeOp switches on them, and
  // the tests pass them to op. Changing a number means changing the literal ids in the name lookup
  // and observer tests too, such as 258 for label and 259 for item.
  static constexpr AttributeId attrIdLabel = 258;
  static constexpr AttributeId attrIdItem = 259;
  static constexpr AttributeId attrIdDoMove = 260;
  static constexpr AttributeId attrIdLoads = 261;
  static constexpr AttributeId attrIdBin = 262;

  // The type is built by a lambda that initializes a function-local static, so registration of the
  // type and its attributes runs once, on the first call, and later calls return the same pointer.
  static Mox::MoxType const* _fwkType() {
    static Mox::MoxType const* const type = [] {
      Mox::MoxType* t = Mox::newPlatformType("GenericIfTest", "Shelf", Mox::Entity::_fwkType(), sizeof(Shelf),
                                             Mox::MoxTypeFlags(Mox::MoxTypeFlags::isEntity_));
      Mox::MoxAttr::AttrFlags const flags = Mox::AttrFlag::data;
      auto text = Mox::Builtin<String8>::_fwkType();
      Mox::platformAttrIs(t, "label", text, nullptr, flags, 2, attrIdLabel);
      // The one attribute registered with a key type; the others pass null there. It is unsigned
      // int to match the std::uint32_t slots that the keyed operations convert to.
      Mox::platformAttrIs(t, "item", text, Mox::Builtin<unsigned int>::_fwkType(), flags, 2, attrIdItem);
      Mox::platformAttrIs(t, "doMove", Mox::Builtin<void*>::_fwkType(), nullptr, flags, 8, attrIdDoMove);
      Mox::platformAttrIs(t, "loads", Mox::Builtin<unsigned long long>::_fwkType(), nullptr, flags, 2, attrIdLoads);
      // The child's type is this same type, so t is passed directly. Calling _fwkType() here would
      // re-enter the static's own initialization, which is undefined behaviour.
      Mox::platformAttrIs(t, "bin", t, nullptr, flags, 2, attrIdBin);
      return t;
    }();
    return type;
  }
  Mox::MoxType const* fwkType() const override { return _fwkType(); }

  // The deaths counter is borrowed, not owned, and may be null. When given, it must outlive the
  // shelf, because the destructor writes through it.
  explicit Shelf(Mox::Name const& name, int* deaths = nullptr) : Entity(name), deaths_(deaths) {}
  ~Shelf() override {
    if (deaths_) ++*deaths_;
  }

  String8 label() const { return label_; }
  void labelIs(String8 const& label) { label_ = label; }
  std::uint64_t loads() const { return loads_; }

  // An absent slot reads as an empty string, so this alone cannot tell a missing item from an
  // empty one; hasItem looks for the entry itself and can.
  String8 item(std::uint32_t slot) const { return items_.get(slot); }
  bool hasItem(std::uint32_t slot) const { return items_.entry(slot) != nullptr; }
  std::uint32_t items() const { return items_.size(); }
  // The counter goes up on each store, whether the slot is new or overwritten, and doMove counts
  // as well because it stores through here. Deleting leaves it alone.
  void itemIs(std::uint32_t slot, String8 const& item) {
    items_.set(slot, item);
    ++loads_;
  }
  // The collection's remove gives an optional, and value_or turns an absent slot into an empty
  // string, so deleting twice is harmless.
  String8 itemDel(std::uint32_t slot) { return items_.remove(slot).value_or(String8()); }
  ItemIteratorConst itemIteratorConst() const { return ItemIteratorConst(items_.map()); }
  ItemIteratorConst itemIteratorConst(std::uint32_t from) const { return ItemIteratorConst(items_.map(), from); }

  // An instantiating single attribute: a child shelf made by name.
  Ptr<Shelf> bin() const { return bin_; }
  // Replaces whatever child was there: the shelf drops its reference to the old one and hands back
  // the new one, which it goes on sharing with the caller.
  Ptr<Shelf> binIs(Mox::Name const& name) {
    bin_ = new Shelf(name);
    return bin_;
  }
  // The exchange moves the reference out and leaves null behind in one step, so the caller
  // receives the old child, or null if there was none.
  Ptr<Shelf> binDel() { return std::exchange(bin_, nullptr); }

  // The item is copied before the source is deleted, since deleting first would lose the text.
  // With "3" in slot 3, doMove(3, 9, false) leaves slot 9 holding "3", slot 3 absent and loads one
  // higher. An absent source stores an empty string in the target.
  void doMove(std::uint32_t from, std::uint32_t to, bool keep) {
    itemIs(to, item(from));
    if (!keep) itemDel(from);
  }

 private:
  String8 label_;
  std::uint64_t loads_ = 0;
  Items items_;
  Ptr<Shelf> bin_;
  int* deaths_;
};

// Maps generic requests onto Shelf's ordinary accessors. The class passes itself and Shelf to its
// base, which supplies object() and handles what the overrides here do not.
class Shelf::GenericIf_ : public Mox::GenericIfObject<Shelf::GenericIf_, Shelf> {
 public:
  using GenericIfObject::GenericIfObject;

  // Picks the helper that fits the attribute's shape and gives it lambdas over the entity's
  // accessors; the helper checks the request, converts its values and chooses which lambda to run.
  // The lambdas capture by reference, so they are good only until this call returns.
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override {
    Request const r(op, argument, value);
    switch (op.attrId) {
      case attrIdLabel:
        return scalarOp(
            r, "label", [&] { return object().label(); }, [&](String8 const& v) { object().labelIs(v); });
      // With a getter and no setter the counter is read-only: an opSet is refused as not
      // supported, as the rejection test expects.
      case attrIdLoads: return scalarOp(r, "loads", [&] { return object().loads(); });
      // The contains lambda is separate from get because get answers an absent slot with a default
      // value and raises nothing.
      case attrIdItem:
        return keyedOp(r, "item",
                       Keyed<std::uint32_t, String8>{
                           .get = [&](std::uint32_t k) { return object().item(k); },
                           .contains = [&](std::uint32_t k) { return object().hasItem(k); },
                           .count = [&] { return object().items(); },
                           .set = [&](std::uint32_t k, String8 const& v) { object().itemIs(k, v); },
                           .del = [&](std::uint32_t k) { return object().itemDel(k); },
                       });
      // Creation takes a constructor argument in place of a finished value. The string "name"
      // labels that argument, so an error about a missing one can say which it was.
      case attrIdBin:
        return singleOp(r, "bin",
                        Single<Ptr<Shelf>>{
                            .get = [&] { return object().bin(); },
                            .create = Mox::withArgs([&](Mox::Name name) { return object().binIs(name); }, "name"),
                            .del = [&] { return object().binDel(); },
                        });
      // The labels follow the order of the lambda's parameters and appear in errors: a list of two
      // values is rejected with "keep", a null second value with "to".
      case attrIdDoMove:
        return callOp(
            r, "doMove",
            Mox::withArgs([&](std::uint32_t from, std::uint32_t to, bool keep) { object().doMove(from, to, keep); },
                          "from", "to", "keep"));
    }
    // Reached for ids the switch does not know, such as the entity's name and isNondestructing,
    // which the base answers. For an id it does not know either, it raises not supported.
    return GenericIfObject::attributeOp(op, argument, value);
  }

  // The id is stored in the record so that attrId() can tell which attribute it walks. An
  // attribute that is no collection falls through to the base, which refuses it.
  Ptr<Mox::GenericIterRecord> attributeIteratorConst(AttributeId id) const override {
    if (id == attrIdItem) return iterRecord(id, object().itemIteratorConst());
    return GenericIfObject::attributeIteratorConst(id);
  }
  Ptr<Mox::GenericIterRecord> attributeIteratorKeyConst(AttributeId id,
                                                        Ptr<GenericIf const> const& key) const override {
    // The key is converted before the iterator is made, so a key of the wrong type raises a type
    // error naming "slot" and no record is created.
    if (id == attrIdItem) return iterRecord(id, object().itemIteratorConst(keyArg<std::uint32_t>(key.ptr(), "slot")));
    return GenericIfObject::attributeIteratorKeyConst(id, key);
  }
};

// ---- A value type with two fields, == and != only.

struct Pair {
  class GenericIf_;
  static Mox::MoxType const* _fwkType() {
    static Mox::MoxType const* const type = Mox::newPlatformType("GenericIfTest", "Pair", nullptr, sizeof(Pair),
                                                                 Mox::MoxTypeFlags(Mox::MoxTypeFlags::isValue_));
    return type;
  }
  // Only == is declared; C++20 derives != from it. With no ordering operators, the adapter has to
  // refuse the ordering ops, which the value type test relies on.
  friend bool operator==(Pair const&, Pair const&) = default;
  int a = 0;
  int b = 0;
};
// Gives the text form that the adapter's strRep returns, for example "Pair(1, 2)".
String8 valueToStrep(Pair const& p) { return Mox::format("Pair(%d, %d)", p.a, p.b); }

// Unlike the shelf adapter, this one holds the Pair itself, so setting a field changes the copy
// inside the adapter and not the Pair it was made from.
class Pair::GenericIf_ : public Mox::GenericIfValue<Pair::GenericIf_, Pair> {
 public:
  using GenericIfValue::GenericIfValue;
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override {
    Request const r(op, argument, value);
    switch (op.attrId) {
      case 2:
        // The getter needs this-> because the parameter named value hides the member function of
        // the same name. Reads go through value() and writes through heldValue(), which gives a
        // modifiable reference.
        return scalarOp(
            r, "a", [&] { return this->value().a; }, [&](int v) { heldValue().a = v; });
      case 3:
        return scalarOp(
            r, "b", [&] { return this->value().b; }, [&](int v) { heldValue().b = v; });
    }
    return GenericIfValue::attributeOp(op, argument, value);
  }
};

// ---- Helpers

Ptr<GenericIf> adapterOver(Ptr<Shelf> const& shelf, bool isConst = false) {
  // A null shelf is accepted at this point. The error, a range error about a null ValidPtr, comes
  // when the adapter is first asked for something, and one rejection case depends on that.
  return Ptr<GenericIf>(new Shelf::GenericIf_(shelf, isConst));
}

// ---- Tests

TEST(GenericIfTest, ScalarsAndCollectionsReadBackWhatWasWritten) {
  Ptr<Shelf> shelf(new Shelf("s"));
  Ptr<GenericIf> a = adapterOver(shelf);

  // The empty braces stand for "no index": a scalar takes its new value in the last argument. A
  // successful set returns null.
  EXPECT_EQ(op(a, Shelf::attrIdLabel, GenericIf::opSet, {}, g(String8("top"))), nullptr);
  EXPECT_EQ(shelf->label(), "top");
  EXPECT_EQ(as<String8>(op(a, Shelf::attrIdLabel, GenericIf::opGet)), "top");

  // Set, get, contains, count and delete agree with each other and with the
  // entity's own accessors.
  for (std::uint32_t slot : {3u, 70000u, 5u})
    op(a, Shelf::attrIdItem, GenericIf::opSet, g(slot), g(String8(std::to_string(slot))));
  EXPECT_EQ(as<unsigned>(op(a, Shelf::attrIdItem, GenericIf::opCount)), 3u);
  // Slot 70000 does not fit in 16 bits; a key cut down to that width would become 4464 and the
  // lookup would miss.
  EXPECT_EQ(as<String8>(op(a, Shelf::attrIdItem, GenericIf::opGet, g(70000u))), "70000");
  EXPECT_EQ(as<String8>(op(a, Shelf::attrIdItem, GenericIf::opGet, g(4u))), "");  // absent: the default
  EXPECT_TRUE(as<bool>(op(a, Shelf::attrIdItem, GenericIf::opContains, g(5u))));
  // The delete op hands back the removed text, so the result proves which element went as well as
  // that one did.
  EXPECT_EQ(as<String8>(op(a, Shelf::attrIdItem, GenericIf::opDel, g(5u))), "5");
  EXPECT_FALSE(as<bool>(op(a, Shelf::attrIdItem, GenericIf::opContains, g(5u))));
  EXPECT_EQ(as<unsigned>(op(a, Shelf::attrIdItem, GenericIf::opCount)), shelf->items());
  // Three stores have run by now, so both sides are 3; the delete in between did not count.
  EXPECT_EQ(as<std::uint64_t>(op(a, Shelf::attrIdLoads, GenericIf::opGet)), shelf->loads());

  // A call converts its arguments in order.
  op(a, Shelf::attrIdDoMove, GenericIf::opGet, List::of(3u, 9u, false));
  // The list 3, 9, false arrives as from, to and keep, so the text moves from slot 3 to slot 9 and
  // the source is removed.
  EXPECT_FALSE(shelf->hasItem(3));
  EXPECT_EQ(shelf->item(9), "3");

  // An instantiating attribute is made from its constructor arguments and
  // comes back as the adapter of its type.
  EXPECT_EQ(op(a, Shelf::attrIdBin, GenericIf::opGet), nullptr);
  // For creation the argument list travels in the value position, while doMove above takes its
  // list in the index position. The rejection cases for both follow this difference.
  Ptr<GenericIf> bin = op(a, Shelf::attrIdBin, GenericIf::opSet, {}, List::of(Mox::Name("b")));
  EXPECT_NE(dynamic_cast<Shelf::GenericIf_*>(bin.ptr()), nullptr);
  EXPECT_EQ(Mox::fromGeneric<Ptr<Shelf>>(*bin), shelf->bin());
  // Two steps: the outer op asks the adapter returned for the child for attribute 1, its name.
  EXPECT_EQ(as<Mox::Name>(op(op(a, Shelf::attrIdBin, GenericIf::opGet), 1, GenericIf::opGet)), "b");
  // The delete returns the child that was removed, and bin still refers to it, so both sides must
  // be the same object although the shelf has let go of it.
  EXPECT_EQ(Mox::fromGeneric<Ptr<Shelf>>(*op(a, Shelf::attrIdBin, GenericIf::opDel)),
            Mox::fromGeneric<Ptr<Shelf>>(*bin));
  EXPECT_EQ(shelf->bin(), nullptr);

  // The framework's own entity attributes, and names to ids.
  EXPECT_EQ(as<Mox::Name>(op(a, 1, GenericIf::opGet)), "s");
  op(a, Mox::attrIdIsNondestructing, GenericIf::opSet, {}, g(true));
  EXPECT_TRUE(shelf->isNondestructing());
  EXPECT_TRUE(as<bool>(op(a, Mox::attrIdIsNondestructing, GenericIf::opGet)));
  shelf->isNondestructingIs(false);
  // The last pair checks that an unknown name yields id 0 and raises nothing.
  for (auto [name, id] : std::vector<std::pair<char const*, AttributeId>>{
           {"label", 258}, {"doMove", 260}, {"name", 1}, {"parent", 2}, {"isNondestructing", 6}, {"nothing", 0}})
    EXPECT_EQ(a->attributeId(name), id) << name;
}

TEST(GenericIfTest, RejectedRequestsNameTheirCauseAndChangeNothing) {
  Ptr<Shelf> shelf(new Shelf("s"));
  // A known starting state for the whole table. The loop below compares the shelf with it after
  // each request, so changing these values means changing those checks.
  shelf->labelIs("kept");
  shelf->itemIs(1, "one");
  shelf->itemIs(2, "two");
  Ptr<GenericIf> a = adapterOver(shelf);
  // A second adapter over the same shelf, const this time, so a modification that slipped through
  // it would show up in the same state checks.
  Ptr<GenericIf> c = adapterOver(shelf, true);
  auto const one = g(1u);
  auto const text = g(String8("x"));

  // Holds one request with the error it must raise; what labels the row when a check fails.
  struct Case {
    char const* what;
    std::function<void()> request;
    Raised expected;
  };
  // The lambdas capture the adapters and values by reference and run later, in the loop, so
  // everything they use has to stay alive until then.
  std::vector<Case> const cases = {
      // Scalars.
      {"scalar with an index", [&] { op(a, Shelf::attrIdLabel, GenericIf::opGet, one); }, {badIndex, "label"}},
      {"set without a value", [&] { op(a, Shelf::attrIdLabel, GenericIf::opSet); }, {typeError, "label"}},
      {"set of the wrong type",
       [&] { op(a, Shelf::attrIdLabel, GenericIf::opSet, {}, g(true)); },
       {typeError, "Builtin<bool>"}},
      {"set of a counter",
       [&] { op(a, Shelf::attrIdLoads, GenericIf::opSet, {}, g(7ull)); },
       {notSupported, "attribute loads does not support op 128 (iterator op: false)"}},
      // Collections.
      {"get without a key", [&] { op(a, Shelf::attrIdItem, GenericIf::opGet); }, {typeError, "mox_index"}},
      {"delete without a key", [&] { op(a, Shelf::attrIdItem, GenericIf::opDel); }, {typeError, "mox_index"}},
      {"key of the wrong type",
       [&] { op(a, Shelf::attrIdItem, GenericIf::opGet, text); },
       {typeError, "Builtin<Mox::String8>"}},
      {"store without a value", [&] { op(a, Shelf::attrIdItem, GenericIf::opSet, one); }, {typeError, "item"}},
      {"modification counter",
       [&] { op(a, Shelf::attrIdItem, GenericIf::opModificationCount); },
       {notSupported, "attribute item does not support op 2 (iterator op: false)"}},
      // Calls.
      {"call with no list",
       [&] { op(a, Shelf::attrIdDoMove, GenericIf::opGet); },
       {typeError, "Mox::GenericIf::List_"}},
      {"call with a value",
       [&] { op(a, Shelf::attrIdDoMove, GenericIf::opGet, one); },
       {typeError, "Mox::GenericIf::List_"}},
      {"call with a null list",
       [&] { op(a, Shelf::attrIdDoMove, GenericIf::opGet, List::nullList()); },
       {typeError, "List"}},
      {"missing argument",
       [&] { op(a, Shelf::attrIdDoMove, GenericIf::opGet, List::of(1u, 2u)); },
       {typeError, "keep"}},
      {"null argument",
       [&] { op(a, Shelf::attrIdDoMove, GenericIf::opGet, List::of(1u, Ptr<GenericIf>(), true)); },
       {typeError, "to"}},
      {"extra argument",
       [&] { op(a, Shelf::attrIdDoMove, GenericIf::opGet, List::of(1u, 2u, true, 4u)); },
       {unknownArg, "doMove"}},
      {"argument of the wrong type",
       [&] { op(a, Shelf::attrIdDoMove, GenericIf::opGet, List::of(1u, text, true)); },
       {typeError, "Builtin<Mox::String8>"}},
      {"call as a set",
       [&] { op(a, Shelf::attrIdDoMove, GenericIf::opSet, List::of(1u, 2u, true)); },
       {notSupported, "attribute doMove does not support op 128 (iterator op: false)"}},
      // Creation.
      {"create with no list", [&] { op(a, Shelf::attrIdBin, GenericIf::opSet); }, {typeError, "Mox::GenericIf::List_"}},
      {"create without its argument",
       [&] { op(a, Shelf::attrIdBin, GenericIf::opSet, {}, List::of()); },
       {typeError, "name"}},
      {"create with one too many",
       [&] { op(a, Shelf::attrIdBin, GenericIf::opSet, {}, List::of(String8("b"), 1u)); },
       {unknownArg, "bin"}},
      {"create with an index",
       [&] { op(a, Shelf::attrIdBin, GenericIf::opSet, one, List::of(String8("b"))); },
       {badIndex, "bin"}},
      {"const create",
       [&] { op(c, Shelf::attrIdBin, GenericIf::opSet, {}, List::of(String8("b"))); },
       {constError, constText}},
      // Const: every modifying op, whatever the attribute, before anything else.
      {"const set", [&] { op(c, Shelf::attrIdLabel, GenericIf::opSet, {}, text); }, {constError, constText}},
      {"const store", [&] { op(c, Shelf::attrIdItem, GenericIf::opSet, one, text); }, {constError, constText}},
      {"const delete", [&] { op(c, Shelf::attrIdItem, GenericIf::opDel, one); }, {constError, constText}},
      {"const modifying op on a call", [&] { op(c, Shelf::attrIdDoMove, 200); }, {constError, constText}},
      {"const set of an unknown id", [&] { op(c, 999, GenericIf::opSet); }, {constError, constText}},
      {"const flag set",
       [&] { op(c, Mox::attrIdIsNondestructing, GenericIf::opSet, {}, g(true)); },
       {constError, constText}},
      {"const clone", [&] { op(c->clone(), Shelf::attrIdLabel, GenericIf::opSet, {}, text); }, {constError, constText}},
      // Ids nobody handles go to the base with their name.
      {"unknown id",
       [&] { op(a, 999, GenericIf::opGet); },
       {notSupported, "attribute attribute999 does not support op 0 (iterator op: false)"}},
      {"iterator of a scalar",
       [&] { a->attributeIteratorConst(Shelf::attrIdLabel); },
       {notSupported, "attribute label does not support op 0 (iterator op: true)"}},
      {"iterator without a key",
       [&] { a->attributeIteratorKeyConst(Shelf::attrIdItem, {}); },
       {typeError, "mox_index"}},
      {"iterator with a key of the wrong type",
       [&] { a->attributeIteratorKeyConst(Shelf::attrIdItem, text); },
       {typeError, "slot"}},
      {"adapter over nothing",
       [&] { op(adapterOver(nullptr), Shelf::attrIdLabel, GenericIf::opGet); },
       {rangeError, "null ValidPtr"}},
  };
  // The shelf is shared by all rows and not rebuilt, so its state is checked after each request.
  // That ties a stray change to the row that caused it.
  for (Case const& k : cases) {
    EXPECT_EQ(raised(k.request), k.expected) << k.what;
    EXPECT_EQ(shelf->label(), "kept") << k.what;
    EXPECT_EQ(shelf->items(), 2u) << k.what;
    EXPECT_EQ(shelf->item(1), "one") << k.what;
    EXPECT_FALSE(shelf->isNondestructing()) << k.what;
    EXPECT_EQ(shelf->bin(), nullptr) << k.what;
  }

  // A const adapter still reads, counts and calls, and gives const results.
  EXPECT_EQ(as<String8>(op(c, Shelf::attrIdLabel, GenericIf::opGet)), "kept");
  EXPECT_TRUE(as<bool>(op(c, Shelf::attrIdItem, GenericIf::opContains, one)));
  // Constness passes from the adapter to its results: even a freshly computed count comes back
  // const.
  EXPECT_TRUE(op(c, Shelf::attrIdItem, GenericIf::opCount)->isConst());
  EXPECT_TRUE(c->clone()->isConst());
  EXPECT_FALSE(a->clone()->isConst());
  // A call travels as opGet, which is not a modifying op, so the const adapter lets it through
  // although doMove changes the shelf. It stands after the loop because it overwrites slot 2,
  // replacing "two" with "one".
  op(c, Shelf::attrIdDoMove, GenericIf::opGet, List::of(1u, 2u, true));
  EXPECT_EQ(shelf->item(2), "one");
}

TEST(GenericIfTest, ValuePtrAcceptsTheWrappedTypeAndItsBases) {
  Ptr<Shelf> shelf(new Shelf("s"));
  Ptr<GenericIf> a = adapterOver(shelf);
  // Asking for the type itself or for either base must give the same object, compared here as a
  // PtrInterface pointer.
  for (Mox::MoxType const* t : {Shelf::_fwkType(), Mox::Entity::_fwkType(), Mox::PtrInterface::_fwkType()})
    EXPECT_EQ(a->valuePtr(t), static_cast<Mox::PtrInterface*>(shelf.ptr())) << t->displayName();
  // An unrelated type and a null type fail alike, with a type error that names the wrapped type
  // and not the requested one.
  EXPECT_EQ(raised([&] { a->valuePtr(Mox::Builtin<bool>::_fwkType()); }), (Raised{typeError, "Shelf"}));
  EXPECT_EQ(raised([&] { a->valuePtr(nullptr); }), (Raised{typeError, "Shelf"}));
  EXPECT_EQ(Mox::fromGeneric<Ptr<Mox::Entity>>(*a), shelf);
  EXPECT_EQ(Mox::fromGeneric<Shelf*>(*a), shelf.ptr());

  // The plain wrappers: a counted object is not an entity.
  Ptr<GenericIf> plain(new Mox::GenericIfPtrInterface(Ptr<Mox::PtrInterface>(new Mox::GenericIf::List_())));
  EXPECT_EQ(raised([&] { Mox::fromGeneric<Ptr<Mox::Entity>>(*plain); }), (Raised{typeError, "PtrInterface"}));
  // Going down the hierarchy is checked as well: a plain Entity is no Shelf, and the error names
  // what the value really is.
  EXPECT_EQ(raised([&] { Mox::fromGeneric<Ptr<Shelf>>(*g(Ptr<Mox::Entity>(new Mox::Entity("e")))); }),
            (Raised{typeError, "Entity"}));
  auto* plainObject = static_cast<Mox::GenericIfPtrInterface*>(plain.ptr());
  auto* typed = static_cast<Shelf::GenericIf_*>(a.ptr());
  // The adapter refuses to be pointed at an object of another type and keeps its old reference,
  // which the next line confirms.
  EXPECT_EQ(raised([&] { typed->ptrIs(plainObject->ptr()); }), (Raised{typeError, "Shelf"}));
  EXPECT_EQ(typed->ptr(), shelf.ptr());

  // Generic values find their adapters, and a null reference is no value.
  EXPECT_NE(dynamic_cast<Shelf::GenericIf_*>(g(shelf).ptr()), nullptr);
  EXPECT_EQ(g(Ptr<Shelf>()), nullptr);
  EXPECT_TRUE(Mox::toGeneric(static_cast<Shelf const*>(shelf.ptr()))->isConst());

  // strRep of an object adapter is the reference's text form.
  EXPECT_EQ(Mox::strepToValueOfPtr<Shelf>(a->strRep()), shelf);
  EXPECT_EQ(Mox::strepToValueOfPtr<Mox::Entity>(Ptr<GenericIf>(new Mox::GenericIfEntity(shelf))->strRep()), shelf);
}

TEST(GenericIfTest, IteratorRecordsKeepTheirCollectionAliveAndSurviveRemovals) {
  // Declared before the shelf so that it is still there when the destructor increments it.
  int deaths = 0;
  Ptr<Shelf> shelf(new Shelf("s", &deaths));
  std::vector<std::uint32_t> const slots = {1, 2, 3, 4, 5, 6, 7, 8};
  for (std::uint32_t s : slots) shelf->itemIs(s, std::to_string(s));
  // The test does not assume that slots come out sorted. It records the order actually walked and
  // expresses the later expectations as positions in it.
  std::vector<std::uint32_t> order;  // the collection's own order
  for (auto it = shelf->itemIteratorConst(); it; ++it) order.push_back(it.key());

  Ptr<GenericIf> a = adapterOver(shelf);
  Ptr<Mox::GenericIterRecord> record = a->attributeIteratorConst(Shelf::attrIdItem);
  Ptr<Mox::GenericIterRecord> fromFourth = a->attributeIteratorKeyConst(Shelf::attrIdItem, g(order[3]));
  EXPECT_EQ(record->attrId(), Shelf::attrIdItem);
  // Not counted as a reference. It stays valid after the next two lines only because the two
  // records keep the shelf alive.
  Shelf* raw = shelf.ptr();
  shelf = nullptr;
  a = nullptr;
  EXPECT_EQ(deaths, 0);  // the records hold it

  // Walk with the generic operations; at every even step remove the element
  // stood on and the one after it. The walk goes on past both.
  Ptr<GenericIf> any(new Mox::GenericIfEntity(Ptr<Mox::Entity>(raw)));
  std::vector<std::uint32_t> seen;
  Ptr<Mox::GenericIterRecord> copy;
  // With positions 0 to 7 of order, step 0 visits 0 and removes 0 and 1, step 1 visits 2, step 2
  // visits 3 and removes 3 and 4, step 3 visits 5, and step 4 visits 6 and removes 6 and 7. The
  // walk therefore sees 0, 2, 3, 5 and 6.
  for (std::size_t step = 0; any->attributeIterator_nonNull(*record); ++step) {
    auto const key = as<unsigned>(any->attributeIterator_iterKey(*record));
    EXPECT_EQ(as<String8>(any->attributeIterator_iterObj(*record)), std::to_string(key));
    seen.push_back(key);
    // Taken before the increment, so the copy stands on the element of step 1, which is position
    // 2. Odd steps remove nothing, so that element survives the walk.
    if (step == 1) copy = any->attributeIterator_iterClone(*record);
    if (step % 2 == 0) {
      raw->itemDel(key);
      // The neighbour is looked up in the saved order, not in the shrinking collection. The end
      // check covers a walk that stands on the last element, which has none.
      auto const next = std::find(order.begin(), order.end(), key) + 1;
      if (next != order.end()) raw->itemDel(*next);
    }
    EXPECT_EQ(any->attributeIterator_iterInc(*record), nullptr);
  }
  // Predicts the walk without the iterator. Only the following element is erased from the model;
  // the current one stays so that index i keeps matching the step number.
  std::vector<std::uint32_t> modelled, left = order;
  for (std::size_t i = 0; i < left.size(); ++i) {
    modelled.push_back(left[i]);
    if (i % 2 == 0 && i + 1 < left.size()) left.erase(left.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  EXPECT_EQ(seen, modelled);
  EXPECT_EQ(any->attributeIterator_iterObj(*record), nullptr);  // at the end: null, no error
  EXPECT_EQ(any->attributeIterator_iterKey(*record), nullptr);

  // The clone, taken on the second element, walks what is left from there.
  ASSERT_TRUE(copy);
  // The survivors are positions 2 and 5, and the copy started at 2, so both lists should hold
  // those two. The filter drops anything that comes before the copy's starting element in the
  // saved order.
  std::vector<std::uint32_t> rest, remaining;
  for (; copy->nonNull(); copy->inc()) rest.push_back(as<unsigned>(copy->key(false)));
  for (auto it = raw->itemIteratorConst(); it; ++it)
    if (std::find(order.begin(), order.end(), it.key()) >= std::find(order.begin(), order.end(), seen[1]))
      remaining.push_back(it.key());
  EXPECT_EQ(rest, remaining);

  // The keyed record started at its key; elements read through the const
  // form are const.
  EXPECT_EQ(as<unsigned>(fromFourth->key(false)), order[3]);
  // The cast selects the const overload of iterObj, which is what makes the element come back
  // const.
  EXPECT_TRUE(any->attributeIterator_iterObj(static_cast<Mox::GenericIterRecord const&>(*fromFourth))->isConst());

  // Deleting the collection iterators lets the shelf go once nothing else
  // holds it.
  any = nullptr;
  // Even an adapter over no entity can delete an iterator, since the work is done on the record.
  EXPECT_EQ(Ptr<GenericIf>(new Mox::GenericIfEntity())->attributeIterator_iterDel(*record), nullptr);
  EXPECT_FALSE(record->nonNull());
  record->inc();  // harmless
  copy->del();
  // Two of the three records have let go, but the keyed one still holds the shelf. Releasing that
  // last one destroys it.
  EXPECT_EQ(deaths, 0);
  fromFourth->del();
  EXPECT_EQ(deaths, 1);
}

TEST(GenericIfTest, BuiltinValuesTravelAsTheirRegisteredTypes) {
  // Pairs a generic value with its expected type name, its text form and a check that converts it
  // back and compares.
  struct Case {
    Ptr<GenericIf> value;
    char const* type;
    char const* text;
    std::function<bool(GenericIf const&)> readsBack;
  };
  // The 1 << 40 row needs more than 32 bits, so a narrowed value would fail. The last row shows
  // that a Name travels as a String8 and has no registered type of its own.
  std::vector<Case> const cases = {
      {g(true), "Builtin<bool>", "True", [](GenericIf const& v) { return Mox::fromGeneric<bool>(v); }},
      {g(7u), "Builtin<unsigned int>", "7", [](GenericIf const& v) { return Mox::fromGeneric<unsigned>(v) == 7u; }},
      {g(std::uint64_t(1) << 40), "Builtin<unsigned long long>", "1099511627776",
       [](GenericIf const& v) { return Mox::fromGeneric<std::uint64_t>(v) == std::uint64_t(1) << 40; }},
      {g(std::int32_t(-3)), "Builtin<int>", "-3", [](GenericIf const& v) { return Mox::fromGeneric<int>(v) == -3; }},
      {g(0.25), "Builtin<double>", "0.25", [](GenericIf const& v) { return Mox::fromGeneric<double>(v) == 0.25; }},
      {g(String8("a'b")), "Builtin<Mox::String8>", "'a\\'b'",
       [](GenericIf const& v) { return Mox::fromGeneric<String8>(v) == "a'b"; }},
      {g(Mox::Name("n")), "Builtin<Mox::String8>", "'n'",
       [](GenericIf const& v) { return Mox::fromGeneric<Mox::Name>(v) == "n"; }},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.value->wrappedType()->name(), c.type);
    EXPECT_EQ(c.value->strRep(), c.text) << c.type;
    EXPECT_TRUE(c.readsBack(*c.value)) << c.type;
    // On a built-in value, id 0 addresses the value itself, so a get returns another adapter with
    // equal content.
    Ptr<GenericIf> got = op(c.value, 0, GenericIf::opGet);
    ASSERT_TRUE(got) << c.type;
    EXPECT_NE(got, c.value);  // a copy
    EXPECT_EQ(got->strRep(), c.text) << c.type;
    EXPECT_TRUE(c.readsBack(*c.value->clone())) << c.type;
    // Read as another built-in: the value's own type error.
    bool const isText = std::string(c.type) == "Builtin<Mox::String8>";
    EXPECT_EQ(
        raised([&] { isText ? (void)Mox::fromGeneric<bool>(*c.value) : (void)Mox::fromGeneric<String8>(*c.value); }),
        (Raised{typeError, c.type}));
  }
  // Op 128 on id 0 replaces the value, unless const.
  Ptr<GenericIf> v = g(1u);
  op(v, 0, GenericIf::opSet, {}, g(2u));
  EXPECT_EQ(as<unsigned>(v), 2u);
  // The second argument makes the wrapper const, so the set below must raise and leave the 1 in
  // place.
  Ptr<GenericIf> fixed = Mox::toGeneric(1u, true);
  EXPECT_EQ(raised([&] { op(fixed, 0, GenericIf::opSet, {}, g(2u)); }), (Raised{constError, constText}));
  EXPECT_EQ(as<unsigned>(fixed), 1u);
}

TEST(GenericIfTest, ValueTypesAnswerTheirFieldsAndOnlyTheirOwnOperators) {
  Ptr<GenericIf> v = g(Pair{1, 2});
  EXPECT_EQ(v->strRep(), "Pair(1, 2)");
  // Id 3 is field b, so the pair goes from (1, 2) to (1, 5), and the comparisons below are made
  // against that.
  op(v, 3, GenericIf::opSet, {}, g(5));
  EXPECT_EQ(as<Pair>(v), (Pair{1, 5}));
  EXPECT_EQ(as<int>(op(v, 2, GenericIf::opGet)), 1);

  auto compare = [&](std::int32_t opId, Pair p) { return as<bool>(op(v, 0, opId, g(p))); };
  EXPECT_TRUE(compare(GenericIf::opEq, Pair{1, 5}));
  EXPECT_FALSE(compare(GenericIf::opEq, Pair{1, 6}));
  EXPECT_TRUE(compare(GenericIf::opNe, Pair{1, 6}));
  // A comparison needs its operand: leaving it out is a type error naming moxOpArg, and one of
  // another type is a type error naming that type.
  EXPECT_EQ(raised([&] { op(v, 0, GenericIf::opEq); }), (Raised{typeError, "moxOpArg"}));
  EXPECT_EQ(raised([&] { op(v, 0, GenericIf::opEq, g(7)); }), (Raised{typeError, "Builtin<int>"}));
  // A valid Pair is passed so that the refusal comes from the missing operator and not from a
  // missing operand. Only the error id is compared, not its text.
  for (std::int32_t missing : {GenericIf::opGt, GenericIf::opLt, GenericIf::opGe, GenericIf::opLe, GenericIf::opNot})
    EXPECT_EQ(raised([&] { op(v, 0, missing, g(Pair{})); }).id, notSupported) << missing;

  // Built-ins have them all.
  Ptr<GenericIf> n = g(4u);
  EXPECT_TRUE(as<bool>(op(n, 0, GenericIf::opLt, g(5u))));
  EXPECT_TRUE(as<bool>(op(n, 0, GenericIf::opGe, g(4u))));
  // Not applied to 4 is false, as with the plain number.
  EXPECT_FALSE(as<bool>(op(n, 0, GenericIf::opNot)));
}

TEST(GenericIfTest, ObserversHearChangesAtOnceOrInTheWrappersActivity) {
  Ptr<Shelf> shelf(new Shelf("s"));
  Ptr<GenericIf> a = adapterOver(shelf);
  std::vector<std::string> heard;
  // Records the id and the key's text, with "-" when there is no key. The entry is added before
  // the throw, so the failing notification still leaves its trace. The handle is kept so this
  // observer can be removed later.
  auto const first = a->observerIs([&](AttributeId id, Ptr<GenericIf const> const& key) {
    heard.push_back(std::to_string(id) + ":" + (key ? key->strRep() : "-"));
    if (id == 666) throw std::runtime_error("observer failed");
  });
  a->observerIs([&](AttributeId id, Ptr<GenericIf const> const&) { heard.push_back("second " + std::to_string(id)); });

  // No activity: the caller delivers at once.
  EXPECT_FALSE(a->moxOnAttribute(259, g(3u)));
  a->onAttribute(259, g(3u));
  a->onAttribute(258);
  a->onAttribute(666);  // the failing observer does not stop the other
  EXPECT_EQ(heard, (std::vector<std::string>{"259:3", "second 259", "258:-", "second 258", "666:-", "second 666"}));

  // With an activity, changes wait for it; a key pending alone is told, two
  // collapse to the attribute.
  heard.clear();
  // Leaves the second observer alone, which notes ids but no keys, so the entries below simply
  // count deliveries.
  a->observerDel(first);
  Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::ActivityConfigIs("generic");
  a->activityIs(activity);
  // True means that the change was queued for the activity; nothing is heard until runPending
  // delivers it.
  EXPECT_TRUE(a->moxOnAttribute(259, g(3u)));
  EXPECT_TRUE(heard.empty());
  activity->activitySm()->runPending();
  EXPECT_TRUE(a->moxOnAttribute(259, g(4u)));
  EXPECT_TRUE(a->moxOnAttribute(259, g(5u)));
  activity->activitySm()->runPending();
  // Three changes give two entries: one for the key pending alone, and one for keys 4 and 5
  // together.
  EXPECT_EQ(heard, (std::vector<std::string>{"second 259", "second 259"}));

  // Inactive: nobody is told.
  heard.clear();
  // The observer and the activity are still in place, so the silence comes from this switch alone,
  // even for a direct onAttribute.
  a->hasNotificationActiveIs(false);
  a->onAttribute(258);
  EXPECT_TRUE(heard.empty());
}

}  // namespace
