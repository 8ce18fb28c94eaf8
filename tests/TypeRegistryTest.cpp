// The library's registration with the introspection registry, held against
// the published tables of types, attribute ids and flags, and the registry's
// own behaviour on good and bad calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bridging/VlanStatus.h"
#include "interface/EthLagIntfStatus.h"
#include "introspection/TypeRegistry.h"
#include "mox/Activity.h"
#include "mox/Description.h"
#include "mox/Registry.h"

#include "PublishedTables.h"

namespace {

using namespace PublishedTables;
using Mox::MoxAttr;
using Mox::MoxType;

// The table writes library types and built-ins without their namespace.
std::string qualified(std::string const& text) {
  // Built-ins are tested first because a name like Builtin<Mox::String8> contains "::" itself and
  // would otherwise pass unchanged. By the rules below, "VlanPort" becomes "Durmel::VlanPort" and
  // "Bridging::VlanId" stays as it is.
  if (text.starts_with("Builtin<")) return "Mox::" + text;
  if (text.find("::") == std::string::npos) return "Durmel::" + text;
  return text;
}

// Looks up a type by the table's short spelling; null if there is no such type.
MoxType const* typeNamed(std::string const& text) { return MoxType::typeNode(qualified(text)); }

Mox::Registry const& registry() {
  // Asked for at each call and not cached, because ScratchTarget changes the reactor's target for
  // the length of a test.
  Mox::Registry const* r = Mox::IntrospectionReactor::global()->target();
  if (!r) throw std::runtime_error("no registry");
  return *r;
}

std::string dumpOf(Mox::Name const& ns) {
  std::ostringstream os;
  Mox::dumpNamespace(os, ns);
  return os.str();
}

// The newline at the end of a text does not add an empty last line, so the number of lines equals
// the number of records.
std::vector<std::string> linesOf(std::string const& text) {
  std::vector<std::string> lines;
  std::istringstream is(text);
  for (std::string line; std::getline(is, line);) lines.push_back(line);
  return lines;
}

// The dump's documented line format, stated independently of its printer.
std::string hex(char const* pattern, unsigned v) {
  // Room enough for the longest use, "0x%08X", which takes ten characters and the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, pattern, v);
  return buf;
}

// Joins the arguments as name=type with ", " between them; no arguments print as a dash, as the
// other empty columns do.
std::string argText(std::vector<Pair> const& args) {
  if (args.empty()) return "-";
  std::string out;
  for (auto const& a : args) out += (out.empty() ? "" : ", ") + std::string(a.name) + "=" + a.type;
  return out;
}

std::string attrLine(std::string const& type, std::string const& name, int id, std::string const& valueType,
                     std::string const& key, unsigned w0, unsigned w1, unsigned intro, int keyPosition,
                     std::string const& index, std::string const& args) {
  // The twelve columns of an attribute line, in the order of the dump. An absent key, key position
  // or index prints as a dash, so no column is ever left blank.
  std::string const fields[] = {"attr",
                                type,
                                name,
                                std::to_string(id),
                                valueType,
                                key.empty() ? "-" : key,
                                hex("0x%08X", w0),
                                hex("0x%08X", w1),
                                hex("0x%02X", intro),
                                keyPosition == noKey ? "-" : std::to_string(keyPosition),
                                index.empty() ? "-" : index,
                                args};
  std::string line;
  // Takes an empty `line` to mean the first field, which works because that field is the fixed
  // word "attr".
  for (auto const& f : fields) line += (line.empty() ? "" : "\t") + f;
  return line;
}

std::string attrLine(std::string const& type, ExpectedAttr const& a) {
  // The empty key is passed on as it is: `qualified` would turn it into a bare "Durmel::". The
  // value type is qualified in every row.
  return attrLine(type, a.name, a.id, qualified(a.valueType), *a.key ? qualified(a.key) : "", a.flags.word0,
                  a.flags.word1, a.intro, a.keyPosition, a.index, argText(a.args));
}

// An inherited attribute prints as its base's does.
std::string attrLine(std::string const& type, MoxAttr const& a) {
  std::vector<Pair> args;
  for (auto const& arg : a.args()) args.push_back({arg.name.c_str(), arg.type.c_str()});
  // The type name comes from the caller, because an inherited attribute is listed under the
  // derived type, not under the base it was read from.
  return attrLine(type, a.name(), a.id(), a.valueType()->qualifiedName(),
                  a.keyType() ? a.keyType()->qualifiedName() : "", a.flags().word0, a.flags().word1,
                  a.introspectionFlags().value(), a.keyPosition(), a.indexAttrName(), argText(args));
}

// A plain substring search in the table's marks, so a mark must not be part of another one.
bool has(std::string const& marks, char const* mark) { return marks.find(mark) != std::string::npos; }

// ---- the published tables, row for row

TEST(TypeRegistryTable, TypesInRegistrationOrderWithKindBaseAndConstructorArguments) {
  Mox::Registry::NameSpace const* ns = registry().nameSpace("Durmel");
  ASSERT_NE(ns, nullptr);
  // Checked with ASSERT because the loop indexes both lists by the same number.
  ASSERT_EQ(ns->types().size(), expectedTypes.size());
  for (std::size_t i = 0; i < expectedTypes.size(); ++i) {
    ExpectedType const& e = expectedTypes[i];
    SCOPED_TRACE(e.name);
    // Position i in the registry is compared with row i of the table, so a changed registration
    // order fails even if the same types are there.
    Mox::Registry::Type const* entry = ns->types()[i];
    MoxType const* type = entry->type();
    EXPECT_EQ(type->name(), e.name);
    EXPECT_EQ(type->qualifiedName(), std::string("Durmel::") + e.name);
    EXPECT_EQ(entry->qualifiedName(), std::string("Durmel::") + e.name);
    EXPECT_EQ(type->isValue(), has(e.marks, "value"));
    EXPECT_EQ(type->isEntity(), has(e.marks, "entity"));
    EXPECT_EQ(type->hasGenericIfSupport(), has(e.marks, "generic interface"));
    // The table writes "none" for a type without a base, which both the registry entry and the
    // type object report as null.
    MoxType const* base = std::string(e.base) == "none" ? nullptr : MoxType::typeNode(e.base);
    EXPECT_EQ(entry->base(), base);
    EXPECT_EQ(type->base(), base);
    // The table's name and type pairs are split in two, because the type object keeps its argument
    // names and types as separate lists of equal order.
    std::vector<std::string> names, types;
    for (auto const& arg : e.constructorArgs) {
      names.push_back(arg.name);
      types.push_back(arg.type);
    }
    EXPECT_EQ(std::vector<std::string>(type->constructorArgNames().begin(), type->constructorArgNames().end()), names);
    EXPECT_EQ(std::vector<std::string>(type->constructorArgTypes().begin(), type->constructorArgTypes().end()), types);
    EXPECT_TRUE(type->isNondestructing());
    EXPECT_GT(type->size(), 0u);
  }
}

// The library's types, in registration order.
template <class... Types>
struct TypeList {};
using LibraryTypes =
    TypeList<Durmel::VlanPhyIntf, Durmel::VlanPhyIntfStatus, Durmel::VlanPhyIntfStatusDir, Durmel::VlanPort,
             Durmel::LagVidIntf, Durmel::LagVlanStatus, Durmel::VlanPhyIntfCodefState, Durmel::VlanPhyIntfCodef,
             Durmel::VlanStatusSm, Durmel::EthLagIntfStatusSm, Durmel::LibSm, Durmel::Root>;

using TypeFn = MoxType const* (*)();
// The unused parameter only carries the type list, from which the pack is deduced. Each function
// returns the type object of one type, and the order of the list is kept.
template <class... Types>
std::vector<TypeFn> typeFunctions(TypeList<Types...>) {
  return {&Types::_fwkType...};
}

template <class Type>
void expectObjectSize() {
  // Compares the size recorded at registration with what the compiler gives the class, so a size
  // entered for the wrong class is caught.
  EXPECT_EQ(Type::_fwkType()->size(), sizeof(Type)) << Type::_fwkType()->name();
}
template <class... Types>
void expectObjectSizes(TypeList<Types...>) {
  (expectObjectSize<Types>(), ...);
}

TEST(TypeRegistryTable, TypeObjectsHaveTheObjectSizeOfTheirType) { expectObjectSizes(LibraryTypes()); }

TEST(TypeRegistryTable, OwnAttributesFollowTheInheritedOnesRowForRow) {
  for (ExpectedType const& et : expectedTypes) {
    SCOPED_TRACE(et.name);
    Mox::Registry::Type const* entry = registry().type(std::string("Durmel::") + et.name);
    ASSERT_NE(entry, nullptr);
    MoxType const* type = entry->type();
    // Copies of the base's attributes come first in the derived type's lists, so its own rows
    // start at this offset; it is 0 without a base.
    std::size_t const inherited = type->base() ? type->base()->attributeQ().size() : 0;
    std::vector<ExpectedAttr> const own = ownRows(et.name);
    // The registry entry and the type object each keep a list, and both must have the full length
    // before either is indexed.
    ASSERT_EQ(entry->attrs().size(), inherited + own.size());
    ASSERT_EQ(type->attributeQ().size(), inherited + own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
      ExpectedAttr const& e = own[i];
      SCOPED_TRACE(e.name);
      // Taken by position, then held against the other three ways to reach it: the type's queue,
      // the type's lookup by name and the entry's lookup by name. All must give the same object,
      // not an equal one.
      MoxAttr const* a = entry->attrs()[inherited + i].ptr();
      EXPECT_EQ(a, type->attributeQ()[inherited + i].ptr());
      EXPECT_EQ(a, type->attr(e.name));  // handed out by name
      EXPECT_EQ(a, entry->attr(e.name));
      EXPECT_EQ(a->owner(), type);
      EXPECT_EQ(a->name(), e.name);
      EXPECT_EQ(a->id(), e.id);
      // Without this, a misspelt type in the table would give null and could match an attribute
      // that has no value type.
      ASSERT_NE(typeNamed(e.valueType), nullptr) << e.valueType;
      EXPECT_EQ(a->valueType(), typeNamed(e.valueType));
      // An empty key in the table stands for an attribute without a key, which reports a null key
      // type.
      EXPECT_EQ(a->keyType(), *e.key ? typeNamed(e.key) : nullptr);
      EXPECT_EQ(a->flags(), e.flags);
      EXPECT_EQ(a->introspectionFlags().value(), e.intro);
      std::vector<MoxAttr::Arg> args;
      for (auto const& p : e.args) args.push_back({p.name, p.type});
      EXPECT_EQ(a->args(), args);
      EXPECT_EQ(a->indexAttrName(), e.index);
      EXPECT_EQ(a->keyPosition(), e.keyPosition);
      // The owners have no attribute of the index's name, so no index
      // attribute is found for any of them.
      EXPECT_EQ(a->indexAttr(), nullptr);
      EXPECT_EQ(a->second(), nullptr);
    }
  }
}

TEST(TypeRegistryTable, DumpPrintsEveryTypeAndAttributeRowForRow) {
  // The dump opens with the namespace and its number of types, the twelve of LibraryTypes.
  std::vector<std::string> expected = {"namespace\tDurmel\t12"};
  for (ExpectedType const& et : expectedTypes) {
    std::string const name = std::string("Durmel::") + et.name;
    std::vector<std::string> marks;
    // The marks are gathered in a fixed order, value before entity before genericIf, whatever
    // order the table writes them in.
    if (has(et.marks, "value")) marks.push_back("value");
    if (has(et.marks, "entity")) marks.push_back("entity");
    if (has(et.marks, "generic interface")) marks.push_back("genericIf");
    std::string markText;
    for (auto const& m : marks) markText += (markText.empty() ? "" : ",") + m;
    std::string const base = std::string(et.base) == "none" ? "-" : et.base;
    expected.push_back("type\t" + name + "\t" + markText + "\t" + base + "\t" + argText(et.constructorArgs));
    // For a type without a base the table's "none" is looked up here and finds nothing, so no
    // inherited lines are added. Otherwise they come before the type's own, as in the registry.
    if (MoxType const* b = MoxType::typeNode(et.base))
      for (auto const& inherited : b->attributeQ()) expected.push_back(attrLine(name, *inherited));
    for (ExpectedAttr const& a : ownRows(et.name)) expected.push_back(attrLine(name, a));
  }
  std::vector<std::string> const actual = linesOf(dumpOf("Durmel"));
  // The line counts must agree first, since the loop reads both lists at the same index.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
}

TEST(TypeRegistryTable, DumpFormatOfOneValueType) {
  // Holds part of the dump against text written out in full. The row-for-row test builds its
  // expectation with helpers, so a mistake shared by helper and printer could pass there but not
  // here.
  std::string const dump = dumpOf("Durmel");
  std::string const block =
      "type\tDurmel::VlanPort\tvalue,genericIf\t-\t-\n"
      "attr\tDurmel::VlanPort\tvlanId\t2\tBridging::VlanId\t-\t0x00220107\t0x00000400\t0x02\t-\t-\t-\n"
      "attr\tDurmel::VlanPort\tintf\t3\tKavro::IntfId\t-\t0x00220107\t0x00000400\t0x02\t-\t-\t-\n"
      "attr\tDurmel::VlanPort\thash\t4\tMox::Builtin<unsigned int>\t-\t0x00020001\t0x00000400\t0x08\t-\t-\t-\n";
  EXPECT_NE(dump.find(block), std::string::npos) << dump;
  std::string const status =
      "attr\tDurmel::VlanPhyIntfStatusDir\tstatus\t258\tDurmel::VlanPhyIntfStatus\tBridging::VlanId\t0x09A20143\t"
      "0x11000400\t0x22\t0\tvlanId\tvlanId=Bridging::VlanId\n";
  EXPECT_NE(dump.find(status), std::string::npos);
}

// ---- ids and inheritance

TEST(TypeRegistry, EntityTypesAndLagVlanStatusCarryTheirBaseAttributesFirst) {
  struct Row {
    MoxType const* type;
    MoxType const* base;
  };
  // Each type with the base whose attributes it should carry: four entities, and LagVlanStatus
  // directly on PtrInterface.
  Row const rows[] = {
      {Durmel::VlanPhyIntfStatus::_fwkType(), Mox::Entity::_fwkType()},
      {Durmel::VlanPhyIntfStatusDir::_fwkType(), Mox::Entity::_fwkType()},
      {Durmel::VlanPhyIntfCodefState::_fwkType(), Mox::Entity::_fwkType()},
      {Durmel::Root::_fwkType(), Mox::Entity::_fwkType()},
      {Durmel::LagVlanStatus::_fwkType(), Mox::PtrInterface::_fwkType()},
  };
  // If a base had no attributes, the inner loop would run zero times and the test would pass
  // without checking anything.
  ASSERT_FALSE(Mox::Entity::_fwkType()->attributeQ().empty());
  ASSERT_FALSE(Mox::PtrInterface::_fwkType()->attributeQ().empty());
  for (auto const& r : rows) {
    SCOPED_TRACE(r.type->name());
    auto const& inherited = r.base->attributeQ();
    auto const& attrs = registry().type(r.type)->attrs();
    ASSERT_GT(attrs.size(), inherited.size());
    for (std::size_t i = 0; i < inherited.size(); ++i) {
      // Position i in the base matches position i in the derived type, because the copies are made
      // in order and ahead of the type's own attributes.
      MoxAttr const& from = *inherited[i];
      MoxAttr const& copy = *attrs[i];
      EXPECT_NE(&copy, &from);  // a copy of its own
      EXPECT_EQ(copy.owner(), r.type);
      EXPECT_EQ(copy.name(), from.name());
      EXPECT_EQ(copy.id(), from.id());
      EXPECT_EQ(copy.valueType(), from.valueType());
      EXPECT_EQ(copy.flags(), from.flags());
      EXPECT_EQ(copy.introspectionFlags(), from.introspectionFlags());
      EXPECT_EQ(copy.args(), from.args());
      // Looking up an inherited name on the derived type gives its copy, never the base's object.
      EXPECT_EQ(r.type->attr(from.name()), &copy);
    }
    // The link also runs the other way: the base lists the types derived from it.
    auto const& derived = r.base->derivedTypes();
    EXPECT_NE(std::find(derived.begin(), derived.end(), r.type), derived.end());
  }
}

TEST(TypeRegistry, PublishedIdsOfTheReplicatedEntities) {
  // Ids are written here as numbers, so that a shift in them fails even if it were made in the
  // table and the registration alike.
  MoxType const* status = Durmel::VlanPhyIntfStatus::_fwkType();
  ASSERT_NE(status->attr("vlanId"), nullptr);
  ASSERT_NE(status->attr("intf"), nullptr);
  EXPECT_EQ(status->attr("vlanId")->id(), 258);
  EXPECT_EQ(status->attr("intf")->id(), 259);
  for (MoxType const* entity : {Durmel::VlanPhyIntfStatus::_fwkType(), Durmel::VlanPhyIntfStatusDir::_fwkType(),
                                Durmel::VlanPhyIntfCodefState::_fwkType(), Durmel::Root::_fwkType()}) {
    ASSERT_NE(entity->attr("isNondestructing"), nullptr) << entity->name();
    EXPECT_EQ(entity->attr("isNondestructing")->id(), Mox::attrIdIsNondestructing) << entity->name();
  }
  // Root is an entity as well, but has no such attribute, unlike the replicated ones in the
  // descriptor cache list below.
  EXPECT_EQ(Durmel::Root::_fwkType()->attr("moxHasAttrLogInterface"), nullptr);
}

// ---- once only

TEST(TypeRegistry, RegistrationAndTypeObjectsHappenOnce) {
  std::vector<TypeFn> const fns = typeFunctions(LibraryTypes());

  // The full dump serves as a snapshot: a type or attribute added, dropped or moved by the
  // repeated registrations changes its text.
  std::string const before = dumpOf("Durmel");
  std::size_t const nameSpaces = registry().nameSpaces().size();
  std::vector<MoxType const*> first;
  for (TypeFn fn : fns) first.push_back(fn());
  // Called twice more on purpose; a registration that ran again would be refused for names already
  // taken or would lengthen the lists.
  Durmel::registerModuleTypes();
  Durmel::registerModuleTypes();
  for (std::size_t i = 0; i < fns.size(); ++i) {
    // Each type function must hand out the object it made the first time, and that object must
    // still be the one bound to the name.
    EXPECT_EQ(fns[i](), first[i]);
    EXPECT_EQ(MoxType::typeNode(first[i]->qualifiedName()), first[i]);
  }
  EXPECT_EQ(dumpOf("Durmel"), before);
  EXPECT_EQ(registry().nameSpaces().size(), nameSpaces);
}

TEST(TypeRegistry, EveryObjectTellsItsTypeObject) {
  auto vlans = Bridging::vlanStatusDirFactory("vlans");
  // VLAN 10 and the LAG exist before libSm is made, and the rows below ask libSm for its machines
  // for exactly these two.
  vlans->vlanStatusIs(10);
  auto lags = Interface::ethLagIntfStatusDirFactory("lags");
  Kavro::IntfId const pc1("Port-Channel1");
  lags->intfStatusIs(pc1);
  auto out = Durmel::vlanPhyIntfStatusDirFactory("out");
  auto root = Durmel::rootFactory("root");
  Mox::Ptr<Durmel::LibSm> libSm = root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", vlans, lags, out);
  ASSERT_TRUE(libSm);
  // A separate directory, so that this status is made by the test itself and not in the one handed
  // to libSm.
  auto other = Durmel::vlanPhyIntfStatusDirFactory("other");
  auto status = other->statusIs(10);
  auto lagVlan = Durmel::lagVlanStatusFactory(pc1);
  // A class without a type object of its own: it answers with the one of its base, PtrInterface.
  Mox::Ptr<Mox::NboAttrLog::Out> plain(new Mox::NboAttrLog::Out());

  struct Row {
    // A bare pointer to the common base, so that fwkType() has to find the type from the object
    // and not from the variable's declared type.
    Mox::PtrInterface const* object;
    MoxType const* type;
  };
  Row const rows[] = {
      {out.ptr(), Durmel::VlanPhyIntfStatusDir::_fwkType()},
      {status.ptr(), Durmel::VlanPhyIntfStatus::_fwkType()},
      {lagVlan.ptr(), Durmel::LagVlanStatus::_fwkType()},
      {libSm->vlanPhyIntfCodef(), Durmel::VlanPhyIntfCodef::_fwkType()},
      {libSm->vlanPhyIntfCodef()->codefState(), Durmel::VlanPhyIntfCodefState::_fwkType()},
      {libSm->vlanStatusSm(10), Durmel::VlanStatusSm::_fwkType()},
      {libSm->lagIntfStatusSm(pc1), Durmel::EthLagIntfStatusSm::_fwkType()},
      {libSm.ptr(), Durmel::LibSm::_fwkType()},
      {root.ptr(), Durmel::Root::_fwkType()},
      {vlans.ptr(), Bridging::VlanStatusDir::_fwkType()},
      {vlans->vlanStatus(10), Bridging::VlanStatus::_fwkType()},
      {lags.ptr(), Interface::EthLagIntfStatusDir::_fwkType()},
      {lags->intfStatus(pc1), Interface::EthLagIntfStatus::_fwkType()},
      {Mox::activityManager()->clock(), Mox::Clock::_fwkType()},
      {Mox::ActivityConfig::emptyConfig().ptr(), Mox::ActivityConfig::_fwkType()},
      {plain.ptr(), Mox::PtrInterface::_fwkType()},
  };
  for (auto const& r : rows) {
    // Stops at a missing object before it is used, which would also show that libSm did not make
    // one of its machines.
    ASSERT_NE(r.object, nullptr) << r.type->name();
    EXPECT_EQ(r.object->fwkType(), r.type) << r.type->name();
  }
  // Left to the end because the rows hold bare pointers to objects that were reached through
  // libSm.
  root->libSmDel();
}

TEST(TypeRegistry, FrameworkAndInputModelTypesAreFoundByQualifiedName) {
  struct Row {
    char const* name;
    MoxType const* type;
  };
  Row const rows[] = {
      {"Mox::PtrInterface", Mox::PtrInterface::_fwkType()},
      {"Mox::Entity", Mox::Entity::_fwkType()},
      {"Mox::ActivityConfig", Mox::ActivityConfig::_fwkType()},
      {"Mox::Clock", Mox::Clock::_fwkType()},
      {"Mox::Builtin<bool>", Mox::Builtin<bool>::_fwkType()},
      {"Mox::Builtin<unsigned int>", Mox::Builtin<unsigned int>::_fwkType()},
      {"Mox::Builtin<unsigned long long>", Mox::Builtin<unsigned long long>::_fwkType()},
      {"Mox::Builtin<double>", Mox::Builtin<double>::_fwkType()},
      {"Mox::Builtin<void*>", Mox::Builtin<void*>::_fwkType()},
      {"Mox::Builtin<Mox::String8>", Mox::Builtin<Mox::String8>::_fwkType()},
      {"Kavro::IntfId", Kavro::IntfId::_fwkType()},
      {"Bridging::VlanId", Bridging::VlanId::_fwkType()},
      {"Bridging::TagOnEgress", Mox::fwkTypeOf<Bridging::TagOnEgress>()},
      {"Bridging::AllowedTrafficDirection", Mox::fwkTypeOf<Bridging::AllowedTrafficDirection>()},
      {"Bridging::VlanPortStatus", Bridging::VlanPortStatus::_fwkType()},
      {"Bridging::VlanStatus", Bridging::VlanStatus::_fwkType()},
      {"Bridging::VlanStatusDir", Bridging::VlanStatusDir::_fwkType()},
      {"Interface::EthLagIntfStatus", Interface::EthLagIntfStatus::_fwkType()},
      {"Interface::EthLagIntfStatusDir", Interface::EthLagIntfStatusDir::_fwkType()},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.type, nullptr);
    // Goes both ways: the name finds the type object, and the type object gives the same name
    // back. The registry's own lookup must lead to that object too.
    EXPECT_EQ(MoxType::typeNode(r.name), r.type);
    EXPECT_EQ(r.type->qualifiedName(), r.name);
    EXPECT_TRUE(r.type->isNondestructing());
    Mox::Registry::Type const* entry = registry().type(r.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->type(), r.type);
  }
  // The short name leaves out the namespace but keeps the template argument.
  EXPECT_EQ(Mox::Builtin<bool>::_fwkType()->name(), "Builtin<bool>");
  EXPECT_EQ(Mox::Builtin<void*>::_fwkType()->name(), "Builtin<void*>");
  // An unknown name gives null in all three lookups and does not throw; callers have to test the
  // result.
  EXPECT_EQ(MoxType::typeNode("Durmel::NoSuchType"), nullptr);
  EXPECT_EQ(registry().type("Durmel::NoSuchType"), nullptr);
  EXPECT_EQ(registry().nameSpace("NoSuchNamespace"), nullptr);
}

// ---- descriptor cache

TEST(TypeRegistry, DescriptorCacheHoldsTheListedAttributesInOrder) {
  // Written out because these types cache only some of their attributes, and the position in the
  // cache is part of what is checked.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"VlanPhyIntfStatus", "isNondestructing"},
      {"VlanPhyIntfStatus", "moxNboAttrLogSaForMsgChannel"},
      {"VlanPhyIntfStatus", "moxHasAttrLogInterface"},
      {"VlanPhyIntfStatus", "vlanId"},
      {"VlanPhyIntfStatus", "intf"},
      {"VlanPhyIntfStatus", "fwkKey"},
      {"VlanPhyIntfStatusDir", "isNondestructing"},
      {"VlanPhyIntfStatusDir", "moxNboAttrLogSaForMsgChannel"},
      {"VlanPhyIntfStatusDir", "moxHasAttrLogInterface"},
      {"VlanPhyIntfStatusDir", "status"},
      {"LagVlanStatus", "intfId"},
      {"LagVlanStatus", "lagToVlanMap"},
      {"VlanPhyIntfCodefState", "isNondestructing"},
      {"VlanPhyIntfCodefState", "moxNboAttrLogSaForMsgChannel"},
      {"VlanPhyIntfCodefState", "moxHasAttrLogInterface"},
      {"VlanPhyIntfCodefState", "idle"},
  };
  // These four cache every attribute of their table.
  for (char const* type : {"VlanPhyIntfCodef", "VlanStatusSm", "EthLagIntfStatusSm", "LibSm"})
    for (auto const& a : ownRows(type)) expected.push_back({type, a.name});
  // Root is added after the loop because the cache lists it last.
  expected.push_back({"Root", "isNondestructing"});
  expected.push_back({"Root", "libSm"});

  auto const& cache = Durmel::cachedAttrDescriptors();
  ASSERT_EQ(cache.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto const& [type, attr] = expected[i];
    SCOPED_TRACE(type + "::" + attr);
    EXPECT_EQ(cache[i].type, type);
    EXPECT_EQ(cache[i].attr, attr);
    // The cached pointer has to be the very attribute that the registered type hands out by name,
    // not a copy of it.
    MoxAttr const* registered = MoxType::typeNode("Durmel::" + type)->attr(attr);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(cache[i].descriptor, registered);
    EXPECT_EQ(Durmel::cachedAttrDescriptor(type, attr), registered);
  }
  EXPECT_EQ(Durmel::cachedAttrDescriptor("VlanPhyIntf", "bridgingIntf"), nullptr);  // value types cache none
  // A name that is not cached gives null, whether the type caches nothing or the attribute does
  // not exist.
  EXPECT_EQ(Durmel::cachedAttrDescriptor("VlanPhyIntfStatus", "noSuchAttr"), nullptr);
}

// ---- framework checks

// The named flag pairs hold the registry's published words.
TEST(TypeRegistryFlags, NamedPairsHoldThePublishedWords) {
  struct Case {
    char const* name;
    MoxAttr::AttrFlags flags;
    std::uint32_t word0;
    std::uint32_t word1;
  };
  // The words are given as literals, not built from the flags, so any change to a named pair shows
  // here. Neighbours may differ by one bit: constructorField is field with 0x8 added in the first
  // word.
  Case const cases[] = {
      {"constructorField", AttrFlag::constructorField, 0x0022010F, 0x00000400},
      {"field", AttrFlag::field, 0x00220107, 0x00000400},
      {"keyData", AttrFlag::keyData, 0x00220109, 0x40000400},
      {"data", AttrFlag::data, 0x00220103, 0x00000400},
      {"readOnlyData", AttrFlag::readOnlyData, 0x00200001, 0x00000400},
      {"derivedData", AttrFlag::derivedData, 0x00220001, 0x00000400},
      {"counter", AttrFlag::counter, 0x00220101, 0x00000400},
      {"notifyingData", AttrFlag::notifyingData, 0x00220143, 0x01000400},
      {"startupData", AttrFlag::startupData, 0x00222103, 0x00000400},
      {"operation", AttrFlag::operation, 0x00020001, 0x00000400},
      {"function", AttrFlag::function, 0x00000001, 0x00000400},
      {"attrLogFunction", AttrFlag::attrLogFunction, 0x00022001, 0x00000400},
      {"isNondestructing", AttrFlag::isNondestructing, 0x00002043, 0x01000000},
      {"isNondestructingUnheard", AttrFlag::isNondestructingUnheard, 0x00002003, 0x01000000},
      {"reference", AttrFlag::reference, 0x08200001, 0x00000400},
      {"activity", AttrFlag::activity, 0x0800210F, 0x00000400},
      {"constructorReference", AttrFlag::constructorReference, 0x08220109, 0x00000400},
      {"keyReference", AttrFlag::keyReference, 0x08220109, 0x40000400},
      {"inputReference", AttrFlag::inputReference, 0x08222109, 0x00000400},
      {"ownerReference", AttrFlag::ownerReference, 0x0820010D, 0x00000400},
      {"internalReference", AttrFlag::internalReference, 0x08222103, 0x00000400},
      {"ownedObject", AttrFlag::ownedObject, 0x08220103, 0x10000400},
      {"internalOwnedObject", AttrFlag::internalOwnedObject, 0x08222103, 0x10000400},
      {"notifyingValues", AttrFlag::notifyingValues, 0x01A20143, 0x01000400},
      {"set", AttrFlag::set, 0x01A20103, 0x00000400},
      {"notifyingEntities", AttrFlag::notifyingEntities, 0x09A20143, 0x11000400},
      {"references", AttrFlag::references, 0x09A20103, 0x00000400},
      {"internalReferences", AttrFlag::internalReferences, 0x09A22103, 0x00000400},
      {"internalOwnedObjects", AttrFlag::internalOwnedObjects, 0x09A22103, 0x10000400},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.flags.word0, c.word0) << c.name;
    EXPECT_EQ(c.flags.word1, c.word1) << c.name;
  }
}

TEST(TypeRegistryFlags, IntrospectionFlagsHoldSixBits) {
  // 0x3f is the largest value of six bits and must pass unchanged.
  EXPECT_EQ(Mox::MoxAttrIntrospectionFlags(0x3f).value(), 0x3fu);
  using F = Mox::MoxAttrIntrospectionFlags;
  // 0x22 is 0x20 and 0x02 together, which ties the number used in the table to the two named
  // flags.
  EXPECT_EQ(F(0x22).value(), F::hasInternalIndex_ | F::isIndependentDomainAttr_);
  // 0x40 is the first value too large. 0x41 also has a valid low bit, so a constructor that masked
  // the value instead of refusing it would be found out.
  for (std::uint32_t bad : {0x40u, 0x41u, 0xffffffffu}) {
    try {
      Mox::MoxAttrIntrospectionFlags flags(bad);
      ADD_FAILURE() << "accepted " << flags.value();
    } catch (Mox::RangeException const& e) {
      // Compares the whole message, so its wording is fixed by this test too.
      EXPECT_STREQ(e.what(), "MoxAttrIntrospectionFlags::value > 0x3f not allowed");
      EXPECT_EQ(e.id(), Mox::ExceptionId::range);
    }
  }
}

// A type object that lives for the process, like every real one, held from
// a module-wide list as real ones are held from their module pointers.
MoxType* newScratchType(char const* name, MoxType const* base = nullptr) {
  // The list is allocated and never freed, so the types in it stay reachable and are not destroyed
  // at exit while something static might still refer to them.
  static std::vector<MoxType*>* const scratchTypes = new std::vector<MoxType*>();
  // The type has no qualified name yet; it gets one from typeNodeIs or when it is registered under
  // a namespace.
  auto* t = new MoxType(name, nullptr, base, Mox::MoxTypeFlags());
  t->isNondestructingIs(true);
  scratchTypes->push_back(t);
  return t;
}

// Turns a failure into one string of id number and message, so that a single comparison checks
// both. A call that does not throw gives "no error", which matches no expected text; exceptions
// outside Mox::Exception pass through.
std::string errorOf(std::function<void()> const& f) {
  try {
    f();
  } catch (Mox::Exception const& e) {
    return std::to_string(static_cast<int>(e.id())) + " " + e.what();
  }
  return "no error";
}

// Builds the text that errorOf gives for a range error, so the two must keep the same layout:
// number, blank, message.
std::string rangeError(std::string const& text) { return std::to_string(int(Mox::ExceptionId::range)) + " " + text; }
std::string nameInUse(std::string const& text) { return std::to_string(int(Mox::ExceptionId::nameInUse)) + " " + text; }

TEST(TypeRegistryNodes, AttributeNodesCreateFindDeleteAndCopy) {
  // Two types, the second derived from the first, so that an attribute can be copied from one to
  // the other and offered to the wrong one.
  MoxType* owner = newScratchType("NodeOwner");
  MoxType* derived = newScratchType("NodeDerived", owner);
  MoxAttr* node = owner->attrNode();
  // Creating an attribute makes it findable by name, but it joins the type's ordered queue only
  // through attributeQEnq below. The odd flags {1, 2} and id 300 are there to be recognised in the
  // copy.
  Mox::Ptr<MoxAttr> a = node->attrIs("a", Mox::Builtin<bool>::_fwkType(), nullptr, nullptr, {1, 2}, 300);
  a->keyTypeIs(Kavro::IntfId::_fwkType());
  a->argQEnq("x", "bool");
  a->indexAttrNameIs("x");
  a->keyPositionIs(0);
  a->introspectionFlagsIs(0x22);
  // An attribute nested under "a", to show later that copying takes the children along.
  Mox::Ptr<MoxAttr> child = a->attrIs("inner", nullptr, nullptr, nullptr, {}, 0);
  owner->attributeQEnq(a.ptr());
  owner->attributeQEnq(a.ptr());  // again: no change
  ASSERT_EQ(owner->attributeQ().size(), 1u);
  // The cast picks the const overload of the lookup; the next line uses the other one, and both
  // must find the same attribute.
  EXPECT_EQ(static_cast<MoxAttr const*>(node)->attr("a"), a.ptr());
  EXPECT_EQ(node->attr("a"), a.ptr());
  EXPECT_EQ(node->attr("b"), nullptr);
  EXPECT_EQ(a->owner(), owner);

  // The copy belongs to `derived` and is at once findable there by name, with key type, arguments,
  // index, key position and flags taken over.
  Mox::Ptr<MoxAttr> copy = a->copyFor(derived);
  EXPECT_EQ(copy->owner(), derived);
  EXPECT_EQ(derived->attr("a"), copy.ptr());
  EXPECT_TRUE(derived->attributeQ().empty());  // the caller queues it
  EXPECT_EQ(copy->id(), 300);
  EXPECT_EQ(copy->flags(), (MoxAttr::AttrFlags{1, 2}));
  EXPECT_EQ(copy->keyType(), Kavro::IntfId::_fwkType());
  EXPECT_EQ(copy->args(), a->args());
  EXPECT_EQ(copy->indexAttrName(), "x");
  EXPECT_EQ(copy->keyPosition(), 0);
  EXPECT_EQ(copy->introspectionFlags().value(), 0x22u);
  ASSERT_NE(copy->attr("inner"), nullptr);
  // The nested attribute is a new object owned by `derived`, so a change to the copy cannot reach
  // the original through a shared child.
  EXPECT_NE(copy->attr("inner"), child.ptr());
  EXPECT_EQ(copy->attr("inner")->owner(), derived);

  // A second copy is refused because the first already holds the name on `derived`, even though it
  // was never queued.
  EXPECT_EQ(errorOf([&] { a->copyFor(derived); }), nameInUse("attribute 'a' of NodeDerived defined already"));
  EXPECT_EQ(errorOf([&] { node->attrIs("a", nullptr, nullptr, nullptr, {}, 0); }),
            nameInUse("attribute 'a' of NodeOwner defined already"));
  EXPECT_EQ(errorOf([&] { node->attrIs("", nullptr, nullptr, nullptr, {}, 0); }),
            rangeError("MoxAttr: empty attribute name not allowed"));
  EXPECT_EQ(errorOf([&] { a->copyFor(nullptr); }), rangeError("MoxAttr::copyFor: null type"));
  // -1 is the lowest position allowed, so -2 is the first refused.
  EXPECT_EQ(errorOf([&] { a->keyPositionIs(-2); }), rangeError("MoxAttr::keyPosition -2 < -1 not allowed"));
  // Refused by owner and not by name: `a` belongs to NodeOwner, although `derived` has an
  // attribute called "a" too.
  EXPECT_EQ(errorOf([&] { derived->attributeQEnq(a.ptr()); }),
            rangeError("attribute 'a' belongs to NodeOwner, not NodeDerived"));
  EXPECT_EQ(errorOf([&] { derived->attributeQEnq(nullptr); }), rangeError("MoxType::attributeQEnq: null attribute"));
  // Made directly and not through the type's node, so it has the right owner and a name that the
  // copy already holds. The queue takes the attribute known under a name and no second one.
  Mox::Ptr<MoxAttr> stray(new MoxAttr("a", derived, nullptr, nullptr, nullptr, {}, 0));
  EXPECT_EQ(errorOf([&] { derived->attributeQEnq(stray.ptr()); }),
            nameInUse("attribute 'a' of NodeDerived defined already"));

  // Deleting from the type's node also takes it off the type's queue.
  EXPECT_EQ(node->attrDel("a"), a);
  EXPECT_TRUE(owner->attributeQ().empty());
  EXPECT_EQ(node->attr("a"), nullptr);
  // Deleting a name that is already gone gives null instead of an error.
  EXPECT_EQ(node->attrDel("a"), nullptr);
}

TEST(TypeRegistryNodes, QualifiedNamesBindOnce) {
  MoxType* one = newScratchType("One");
  MoxType* two = newScratchType("Two");
  // The binding is one to one. Repeating the same pair is allowed, but neither may a second type
  // take a bound name nor a bound type take a second name.
  MoxType::typeNodeIs(one, "Scratch::One");
  MoxType::typeNodeIs(one, "Scratch::One");  // again: no change
  EXPECT_EQ(MoxType::typeNode("Scratch::One"), one);
  EXPECT_EQ(one->qualifiedName(), "Scratch::One");
  EXPECT_EQ(errorOf([&] { MoxType::typeNodeIs(two, "Durmel::VlanPort"); }),
            nameInUse("type name 'Durmel::VlanPort' is bound to another type"));
  EXPECT_EQ(errorOf([&] { MoxType::typeNodeIs(one, "Scratch::Other"); }),
            rangeError("type One is bound to 'Scratch::One' already"));
  EXPECT_EQ(errorOf([&] { MoxType::typeNodeIs(nullptr, "Scratch::Null"); }),
            rangeError("MoxType::typeNodeIs: null type"));
  EXPECT_EQ(errorOf([&] { MoxType::typeNodeIs(two, ""); }), rangeError("MoxType::typeNodeIs: empty name"));
  // The refused calls must leave the type unbound, so a failure cannot end in half a binding.
  EXPECT_EQ(two->qualifiedName(), "");
  {
    // A type object that goes takes its name along.
    Mox::Ptr<MoxType> brief(new MoxType("Brief", nullptr, nullptr, Mox::MoxTypeFlags()));
    MoxType::typeNodeIs(brief.ptr(), "Scratch::Brief");
    EXPECT_EQ(MoxType::typeNode("Scratch::Brief"), brief.ptr());
  }
  // The name table must not keep a pointer to the destroyed type; the name is free again.
  EXPECT_EQ(MoxType::typeNode("Scratch::Brief"), nullptr);
}

// Sends registrations to a registry of the test's own, and restores the
// process's registry afterwards.
class ScratchTarget {
 public:
  // `saved_` is read through `reactor_`, so `reactor_` has to stay declared before it. `scratch_`
  // is ready before the body runs because members are built first.
  ScratchTarget() : reactor_(Mox::IntrospectionReactor::global()), saved_(reactor_->target()) {
    reactor_->targetIs(scratch_);
  }
  ~ScratchTarget() {
    // Close what a failed call left open.
    while (reactor_->scopeDepth() > 0) {
      // Tries to close an attribute context first, since handleScopeExit refuses while one is
      // open. If none is open that call throws, and the enclosing type or namespace scope is
      // closed instead. The loop ends when the depth is 0.
      try {
        reactor_->handleAttrContextExit();
      } catch (Mox::Exception const&) {
        reactor_->handleScopeExit();
      }
    }
    // Comes after the scopes are closed, so that the process's registry never sees the leftovers
    // of a failed test.
    reactor_->targetIs(saved_);
  }
  Mox::IntrospectionReactor& reactor() { return *reactor_; }
  Mox::Registry& registry() { return *scratch_; }

 private:
  // The reactor is the shared global one; only its target is exchanged. Two ScratchTargets must
  // therefore not overlap except strictly nested.
  Mox::Ptr<Mox::IntrospectionReactor> reactor_;
  Mox::Ptr<Mox::Registry> saved_;
  Mox::Ptr<Mox::Registry> scratch_{new Mox::Registry()};
};

TEST(TypeRegistryReactor, RejectsCallsOutOfScopeOrNotReady) {
  MoxType const* port = Durmel::VlanPort::_fwkType();
  MoxAttr const* hash = port->attr("hash");
  ASSERT_NE(hash, nullptr);
  // A type that owns no attributes, used to offer the reactor an attribute belonging to another
  // type.
  MoxType* scratch = newScratchType("ReactorScratch");
  using R = Mox::IntrospectionReactor;
  struct Case {
    char const* what;
    std::function<void(R&)> call;
    std::string error;
  };
  // A failing call made inside namespace T, or inside its type VlanPort.
  auto inNamespace = [](std::function<void(R&)> then) {
    // Captures `then` by value because the returned function is stored in the table and runs long
    // after this call has ended.
    return [then](R& r) {
      r.handleNameSpace("T");
      then(r);
    };
  };
  auto inPort = [&](std::function<void(R&)> then) {
    // Opens the namespace through inNamespace and then the type, so each nested case starts from
    // the same two open scopes.
    return inNamespace([port, then](R& r) {
      r.handleType(port, nullptr);
      then(r);
    });
  };
  // Opening namespace T fails after `first`.
  auto thenNamespace = [](std::function<void(R&)> first) {
    // The reverse order: something is done to the reactor first, and opening the namespace is the
    // call that must fail.
    return [first](R& r) {
      first(r);
      r.handleNameSpace("T");
    };
  };
  // The reactor names itself and the call that failed.
  auto refused = [](std::string const& text) { return rangeError("IntrospectionReactor::" + text); };
  std::vector<Case> const cases = {
      {"scope exit with none open", [](R& r) { r.handleScopeExit(); }, refused("handleScopeExit: no scope open")},
      {"attribute context exit with none open", [](R& r) { r.handleAttrContextExit(); },
       refused("handleAttrContextExit: no attribute context open")},
      {"type outside a namespace", [&](R& r) { r.handleType(port, nullptr); },
       refused("handleType: no namespace scope open")},
      {"null type", inNamespace([&](R& r) { r.handleType(nullptr, nullptr); }), refused("handleType: null type")},
      {"empty namespace name", [](R& r) { r.handleNameSpace(""); }, refused("handleNameSpace: empty name")},
      {"attribute outside a type", inNamespace([&](R& r) { r.handleAttr(hash); }),
       refused("handleAttr: no type scope open")},
      {"null attribute", inPort([&](R& r) { r.handleAttr(nullptr); }), refused("handleAttr: null attribute")},
      {"another type's attribute", inNamespace([&](R& r) {
         // The type is registered under T here, and the attribute offered next belongs to
         // VlanPort. The expected text names the type as T::ReactorScratch.
         r.handleType(scratch, nullptr);
         r.handleAttr(hash);
       }),
       refused("handleAttr: attribute 'hash' does not belong to T::ReactorScratch")},
      {"attribute recorded twice", inPort([&](R& r) {
         // The first record is made and its context closed, so the second one fails for the
         // repeated name and not for an open context.
         r.handleAttr(hash);
         r.handleAttrContextExit();
         r.handleAttr(hash);
       }),
       nameInUse("attribute 'hash' of T::VlanPort registered already")},
      {"namespace inside a type", inPort([&](R& r) { r.handleNameSpace("U"); }),
       refused("handleNameSpace: inside a type")},
      {"scope exit inside an attribute context", inPort([&](R& r) {
         // Leaves the attribute context open, so the scope exit has to be refused; the destructor
         // of ScratchTarget then closes all that remains.
         r.handleAttr(hash);
         r.handleScopeExit();
       }),
       refused("handleScopeExit: attribute context open")},
      {"type registered twice", inPort([&](R& r) {
         // The type's scope is left first, so that the second handleType is made directly in the
         // namespace and fails only because the type is there already.
         r.handleScopeExit();
         r.handleType(port, nullptr);
       }),
       nameInUse("type VlanPort registered already as T::VlanPort")},
      {"attribute of an unregistered type",
       [&](R& r) { r.defNoninstantiatingAttr(scratch, "x", nullptr, nullptr, {}, 0, 1); },
       refused("defNoninstantiatingAttr: type ReactorScratch not registered")},
      {"null owner", [&](R& r) { r.defNoninstantiatingAttr(nullptr, "x", nullptr, nullptr, {}, 0, 1); },
       refused("defNoninstantiatingAttr: null owner")},
      {"registry not ready", thenNamespace([](R& r) { r.targetReadyIs(false); }),
       refused("handleNameSpace: registry not ready")},
      {"no registry", thenNamespace([](R& r) { r.targetIs(nullptr); }), refused("handleNameSpace: registry not ready")},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh registry for each case, torn down at the end of the pass, so one case's open scopes
    // or registered types cannot affect the next.
    ScratchTarget target;
    EXPECT_EQ(errorOf([&] { c.call(target.reactor()); }), c.error);
  }
  // None of it reached the process's registry or the type objects.
  EXPECT_EQ(registry().nameSpace("T"), nullptr);
  EXPECT_TRUE(scratch->attributeQ().empty());
  // Two cases switched readiness off or took the registry away, and many left scopes open; both
  // must be back in order on the shared reactor.
  EXPECT_TRUE(Mox::IntrospectionReactor::global()->targetReady());
  EXPECT_EQ(Mox::IntrospectionReactor::global()->scopeDepth(), 0u);
}

MoxType const* waitingType() {
  // Built on the first call and kept from then on, so each later call returns the same type
  // object. It is a function because registerTypes takes a list of such functions.
  static MoxType* const type = [] {
    MoxType* t = Mox::newPlatformType("Waiting", "Late", nullptr, 1, Mox::MoxTypeFlags(Mox::MoxTypeFlags::isValue_));
    // Gives the type one attribute with id 2, which the test below looks for after the delayed
    // registration.
    Mox::platformAttrIs(t, "field", Mox::Builtin<int>::_fwkType(), nullptr, {0x1, 0x2}, 2, 2);
    return t;
  }();
  return type;
}

TEST(TypeRegistryReactor, ModuleRegistrationsWaitForAReadyRegistry) {
  ScratchTarget target;
  // Made not ready before the registration is handed in, which is what causes it to wait.
  target.registry().readyIs(false);
  int runs = 0;
  // Hands in a callback that counts its runs. `runs` is captured by reference, so it has to
  // outlive the callback's use in this test.
  target.reactor().moduleRegistrationIs([&](Mox::IntrospectionReactor& r) {
    ++runs;
    Mox::registerTypes(r, "Waiting", {&waitingType});
  });
  // Nothing may have run or been recorded yet.
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(target.registry().nameSpace("Waiting"), nullptr);
  // Becoming ready runs the waiting registration within this call, so the results can be checked
  // straight after it.
  target.reactor().targetReadyIs(true);
  EXPECT_EQ(runs, 1);
  Mox::Registry::NameSpace const* ns = target.registry().nameSpace("Waiting");
  ASSERT_NE(ns, nullptr);
  ASSERT_EQ(ns->types().size(), 1u);
  EXPECT_EQ(ns->types()[0]->type(), waitingType());
  ASSERT_EQ(ns->types()[0]->attrs().size(), 1u);
  EXPECT_EQ(ns->types()[0]->attr("field")->id(), 2);
  // Switching readiness off and on again must not repeat a registration that has already run; the
  // count stays at 1.
  target.reactor().targetReadyIs(false);
  target.reactor().targetReadyIs(true);
  EXPECT_EQ(runs, 1);
  // The registration has closed each scope that it opened.
  EXPECT_EQ(target.reactor().scopeDepth(), 0u);
}

TEST(TypeRegistryDump, UnknownNamespaceIsAClearError) {
  // An unknown namespace is an error here, whereas the registry's nameSpace lookup gives null for
  // one.
  EXPECT_EQ(errorOf([] { dumpOf("NoSuchNamespace"); }),
            rangeError("no namespace 'NoSuchNamespace' in the introspection registry"));
  std::ostringstream list;
  Mox::dumpNamespaceList(list);
  // The count for Durmel is fixed at its twelve types; for Mox only the name is checked, so
  // framework types can be added without touching this test.
  EXPECT_NE(list.str().find("Durmel\t12\n"), std::string::npos) << list.str();
  EXPECT_NE(list.str().find("Mox\t"), std::string::npos) << list.str();
}

}  // namespace
