// The library's published tables of types and attributes, as written
// down for its users: the registry's tests hold the registration against
// them, in a process that links the library and in one that loads it late.
#pragma once

#include <string>
#include <vector>

#include "mox/Description.h"
#include "mox/Registry.h"

namespace PublishedTables {

namespace AttrFlag = Mox::AttrFlag;
using Mox::MoxAttr;

// Holds one argument as text. Its members, like the other char pointers in these tables, point at
// string literals, so a row can be copied freely, but == between two of them compares addresses;
// turn one side into a std::string to compare the characters.
struct Pair {
  char const* name;
  char const* type;
};

// ---- the published type table, in registration order

struct ExpectedType {
  // Written without a namespace, whereas the base and the argument types are qualified: the type
  // listed here as VlanPhyIntfStatusDir appears as Durmel::VlanPhyIntfStatusDir in the constructor
  // arguments of VlanPhyIntfCodef.
  char const* name;
  // Several marks share one string, joined by a comma and a space, with value or entity ahead of
  // generic interface. A type that is neither, such as LagVlanStatus, has the last mark alone.
  char const* marks;  // as written: "value", "entity", "generic interface"
  char const* base;   // "none" or the base's qualified name
  // In the order the constructor takes them; empty for a type listed without arguments, such as
  // VlanPort.
  std::vector<Pair> constructorArgs;
};

// Being inline, this is one object shared by all sources that include the header. It is filled at
// run time, so a static in another source that does not include this header must not count on
// finding it ready.
inline std::vector<ExpectedType> const expectedTypes = {
    {"VlanPhyIntf",
     "value, generic interface",
     "none",
     {{"bridgingIntf", "Kavro::IntfId"},
      {"tagOnEgress", "Bridging::TagOnEgress"},
      {"allowedTrafficDirection", "Bridging::AllowedTrafficDirection"}}},
    {"VlanPhyIntfStatus", "entity, generic interface", "Mox::Entity", {{"vlanId", "Bridging::VlanId"}}},
    {"VlanPhyIntfStatusDir", "entity, generic interface", "Mox::Entity", {{"name", "Mox::Name"}}},
    {"VlanPort", "value, generic interface", "none", {}},
    {"LagVidIntf", "value, generic interface", "none", {{"vlanId", "Bridging::VlanId"}, {"intfId", "Kavro::IntfId"}}},
    {"LagVlanStatus", "generic interface", "Mox::PtrInterface", {{"intfId", "Kavro::IntfId"}}},
    {"VlanPhyIntfCodefState", "entity, generic interface", "Mox::Entity", {{"name", "Mox::Name"}}},
    {"VlanPhyIntfCodef",
     "generic interface",
     "none",
     {{"moxFwkActivity", "Mox::ActivityConfig"},
      {"vlanPhyIntfStatusDirIn", "Durmel::VlanPhyIntfStatusDir"},
      {"vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"},
      {"clock", "Mox::Clock"}}},
    {"VlanStatusSm",
     "generic interface",
     "none",
     {{"moxFwkActivity", "Mox::ActivityConfig"}, {"status", "Bridging::VlanStatus"}, {"libSm", "Durmel::LibSm"}}},
    {"EthLagIntfStatusSm",
     "generic interface",
     "none",
     {{"moxFwkActivity", "Mox::ActivityConfig"},
      {"lagId", "Kavro::IntfId"},
      {"intfStatus", "Interface::EthLagIntfStatus"},
      {"libSm", "Durmel::LibSm"}}},
    {"LibSm",
     "generic interface",
     "none",
     {{"moxFwkActivity", "Mox::ActivityConfig"},
      {"name", "Mox::String"},
      {"vlanStatusDir", "Bridging::VlanStatusDir"},
      {"lagIntfStatusDir", "Interface::EthLagIntfStatusDir"},
      {"vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"}}},
    {"Root", "entity, generic interface", "Mox::Entity", {{"name", "Mox::Name"}}},
};

// ---- the published attribute table: each type's own rows, in order

inline constexpr int noKey = -1;

// Rows fill this aggregate by position, so moving or inserting a member shifts the meaning of the
// values in the tables below. Only trailing members can be left out: the vlanPhyIntfStatus row of
// VlanPhyIntfCodef has no arguments but must still write {} for args to reach index.
struct ExpectedAttr {
  char const* type;
  // Neither unique nor gapless within a type: the framework rows moxFwkActivity and fwkKey both
  // have 0, and VlanStatusSm goes from 132 to 134. Look a row up by its name as well, not by its
  // id alone.
  int id;
  char const* name;
  // The library's own types stand here without a namespace, unlike in args: LibSm has a value of
  // type VlanPhyIntfStatusDir, while the constructor argument for it is typed
  // Durmel::VlanPhyIntfStatusDir.
  char const* valueType;  // as written: "Builtin<bool>", "VlanPhyIntf", "Kavro::IntfId"
  // For a set this is the type of the members, and valueType is Builtin<bool>: lagToVlanMap has
  // the key LagVidIntf. For other collections it is the type that selects an element, as
  // Kavro::IntfId does for intf in VlanPhyIntfStatus.
  char const* key;        // "" when the table has none
  // The rows that name an index have 0x22 here, and those flagged as operation or function have 8;
  // keep this in step when a row changes its kind.
  unsigned intro;
  MoxAttr::AttrFlags flags;
  // For an element these can be fewer than its type's constructor takes: the vlanStatusSm row of
  // LibSm lists moxFwkActivity and status, while the type table gives VlanStatusSm a third
  // argument, libSm.
  std::vector<Pair> args = {};  // function or element constructor arguments
  char const* index = "";       // "indexed by the element's ..."
  // Position in args, counted from 0, of the argument that is the key. For lagIntfStatusSm the
  // args are moxFwkActivity, lagId, intfStatus and the key is lagId, hence 1. It stays noKey for
  // vlanStatusSm, whose index vlanId is not among its args.
  int keyPosition = noKey;
};

// Repeats the constructor arguments that expectedTypes gives VlanPhyIntfCodef, so a change to one
// must be made in both. It has to be defined above expectedAttrs, whose initializer copies it into
// the vlanPhyIntfCodef row of LibSm.
inline std::vector<Pair> const codefArgs = {{"moxFwkActivity", "Mox::ActivityConfig"},
                                            {"vlanPhyIntfStatusDirIn", "Durmel::VlanPhyIntfStatusDir"},
                                            {"vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"},
                                            {"clock", "Mox::Clock"}};
// The same five arguments as LibSm has in expectedTypes, to be kept equal to them. The libSm row
// of Root copies them, so this too must come before expectedAttrs.
inline std::vector<Pair> const libSmArgs = {{"moxFwkActivity", "Mox::ActivityConfig"},
                                            {"name", "Mox::String"},
                                            {"vlanStatusDir", "Bridging::VlanStatusDir"},
                                            {"lagIntfStatusDir", "Interface::EthLagIntfStatusDir"},
                                            {"vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"}};

using Rows = std::vector<ExpectedAttr>;

// Rows the framework gives a type, the same in every one of its kind: an
// entity with an attribute log begins with its mark and its log interface;
// a state machine begins with its activity and ends with the two calls
// every one has; a reactor LibSm owns names LibSm and its key before those.
inline Rows loggedEntityRows(char const* type, Rows const& own) {
  // The ids 6 and 154 are the same for each type built here. Root does not go through this
  // function: its first row has the flag isNondestructingUnheard and it has no
  // moxHasAttrLogInterface row, so its rows are written out in full.
  Rows all{{type, 6, "isNondestructing", "Builtin<bool>", "", 0, AttrFlag::isNondestructing},
           {type, 154, "moxHasAttrLogInterface", "Builtin<bool>", "", 8, AttrFlag::attrLogFunction}};
  // The own rows are copied unchanged, type name included. A row that names another type than the
  // one passed in would be listed under that other type by ownRows.
  all.insert(all.end(), own.begin(), own.end());
  return all;
}
inline ExpectedAttr activityRow(char const* type) {
  // The id is 0, so the own rows that follow can start at their own numbers, 130 in the state
  // machines below.
  return {type, 0, "moxFwkActivity", "Mox::ActivityConfig", "", 2, AttrFlag::activity};
}
inline Rows ownedReactorRows(char const* type, char const* key) {
  // The parameter key lands in valueType, not in the member called key: for VlanStatusSm the
  // fwkKey row has the value type Bridging::VlanId and no key, because the attribute is a single
  // value.
  return {{type, 0, "libSm", "LibSm", "", 2, AttrFlag::ownerReference},
          {type, 0, "fwkKey", key, "", 0, AttrFlag::readOnlyData}};
}
// clang-format off
inline Rows stateMachineCallRows(char const* type) {
  // The inner braces are the argument lists, one Pair each. The argument of the first call has the
  // same name as the call itself; that of the second is named on.
  return {{type, 0, "hasNotificationActiveIs", "Builtin<void*>", "", 8, AttrFlag::function,
           {{"hasNotificationActiveIs", "bool"}}},
          {type, 0, "moxDoZombieReactors", "Builtin<void*>", "", 8, AttrFlag::function, {{"on", "bool"}}}};
}
// A state machine's start-up rows: `initialized` at `id`, then its handler.
struct StartUp {
  // Only the first of two consecutive ids is given: {145} for VlanPhyIntfCodef puts initialized at
  // 145 and handleInitialized at 146. The id after it must therefore be free in the type's own
  // rows.
  int id;
  // Applies to initialized alone; the handler is an operation in any case. LibSm is the one that
  // overrides it, with startupData.
  MoxAttr::AttrFlags flags = AttrFlag::data;
};
// A state machine's rows: its activity, its own, its start-up's, the owner
// reactor's two when LibSm owns it (by `reactorKey`), and the two calls.
inline Rows stateMachineRows(char const* type, StartUp startUp, Rows const& own, char const* reactorKey = nullptr) {
  // The order of the appends below is the order of the finished table, as ownRows keeps it.
  // VlanStatusSm, for example, gets 1 activity row, 4 of its own, 2 for start-up, 2 for its owner
  // and 2 calls, 11 in all.
  Rows all{activityRow(type)};
  all.insert(all.end(), own.begin(), own.end());
  all.push_back({type, startUp.id, "initialized", "Builtin<bool>", "", 2, startUp.flags});
  all.push_back({type, startUp.id + 1, "handleInitialized", "Builtin<void*>", "", 8, AttrFlag::operation});
  // Null means that the type has no rows for an owner, as with VlanPhyIntfCodef and LibSm itself.
  // The key is the name of a type, such as Kavro::IntfId.
  if (reactorKey) {
    // Kept in a variable because begin and end must belong to the same vector; calling the
    // function once for each would pair iterators of two temporaries. The same goes for the calls
    // below.
    Rows const reactor = ownedReactorRows(type, reactorKey);
    all.insert(all.end(), reactor.begin(), reactor.end());
  }
  Rows const calls = stateMachineCallRows(type);
  all.insert(all.end(), calls.begin(), calls.end());
  return all;
}
// Joins any number of row lists, leaving the rows of each in their order. An empty list adds
// nothing.
template <class... Parts>
Rows concat(Parts const&... parts) {
  // The fold runs over the comma operator, which evaluates from left to right, so the parts land
  // in the order in which they are passed.
  Rows all;
  (all.insert(all.end(), parts.begin(), parts.end()), ...);
  return all;
}

// The types follow one another as in expectedTypes, with the rows of each kept together. Plain
// types are written out in Rows blocks; the helpers add the framework's rows around the others, so
// those must not be repeated in the own rows given to them.
inline std::vector<ExpectedAttr> const expectedAttrs = concat(Rows{
    {"VlanPhyIntf", 2, "bridgingIntf", "Kavro::IntfId", "", 2, AttrFlag::constructorField},
    {"VlanPhyIntf", 3, "tagOnEgress", "Bridging::TagOnEgress", "", 2, AttrFlag::constructorField},
    {"VlanPhyIntf", 4, "allowedTrafficDirection", "Bridging::AllowedTrafficDirection", "", 2, AttrFlag::constructorField},
    },

    loggedEntityRows("VlanPhyIntfStatus", Rows{
    {"VlanPhyIntfStatus", 258, "vlanId", "Bridging::VlanId", "", 2, AttrFlag::keyData},
    {"VlanPhyIntfStatus", 259, "intf", "VlanPhyIntf", "Kavro::IntfId", 2, AttrFlag::notifyingValues},
    {"VlanPhyIntfStatus", 0, "fwkKey", "Bridging::VlanId", "", 0, AttrFlag::readOnlyData}}),

    loggedEntityRows("VlanPhyIntfStatusDir", Rows{
    {"VlanPhyIntfStatusDir", 258, "status", "VlanPhyIntfStatus", "Bridging::VlanId", 0x22, AttrFlag::notifyingEntities,
     {{"vlanId", "Bridging::VlanId"}}, "vlanId", 0}}),

    Rows{
    {"VlanPort", 2, "vlanId", "Bridging::VlanId", "", 2, AttrFlag::field},
    {"VlanPort", 3, "intf", "Kavro::IntfId", "", 2, AttrFlag::field},
    {"VlanPort", 4, "hash", "Builtin<unsigned int>", "", 8, AttrFlag::operation},

    {"LagVidIntf", 2, "vlanId", "Bridging::VlanId", "", 2, AttrFlag::keyData},
    {"LagVidIntf", 3, "intfId", "Kavro::IntfId", "", 2, AttrFlag::keyData},
    {"LagVidIntf", 4, "hash", "Builtin<unsigned int>", "", 8, AttrFlag::operation},

    {"LagVlanStatus", 130, "intfId", "Kavro::IntfId", "", 2, AttrFlag::keyData},
    {"LagVlanStatus", 131, "lagToVlanMap", "Builtin<bool>", "LagVidIntf", 2, AttrFlag::set},
    },

    loggedEntityRows("VlanPhyIntfCodefState", Rows{
    {"VlanPhyIntfCodefState", 258, "idle", "Builtin<bool>", "", 2, AttrFlag::notifyingData}}),

    stateMachineRows("VlanPhyIntfCodef", {145}, Rows{
    {"VlanPhyIntfCodef", 130, "vlanPhyIntfStatusDirIn", "VlanPhyIntfStatusDir", "", 2, AttrFlag::constructorReference},
    {"VlanPhyIntfCodef", 131, "vlanPhyIntfStatusDirOut", "VlanPhyIntfStatusDir", "", 2, AttrFlag::keyReference},
    {"VlanPhyIntfCodef", 132, "clock", "Mox::Clock", "", 2, AttrFlag::constructorReference},
    {"VlanPhyIntfCodef", 133, "backlogQuantum", "Builtin<double>", "", 2, AttrFlag::data},
    {"VlanPhyIntfCodef", 134, "updatesSeen", "Builtin<unsigned long long>", "", 2, AttrFlag::counter},
    {"VlanPhyIntfCodef", 135, "updatesProcessed", "Builtin<unsigned long long>", "", 2, AttrFlag::counter},
    {"VlanPhyIntfCodef", 136, "timeUsed", "Builtin<double>", "", 2, AttrFlag::counter},
    {"VlanPhyIntfCodef", 137, "dispatchCount", "Builtin<unsigned long long>", "", 2, AttrFlag::counter},
    {"VlanPhyIntfCodef", 138, "yieldBeforeFinishingCount", "Builtin<unsigned long long>", "", 2, AttrFlag::counter},
    {"VlanPhyIntfCodef", 139, "backlog", "Builtin<bool>", "VlanPort", 2, AttrFlag::set},
    {"VlanPhyIntfCodef", 140, "bookmark", "VlanPort", "", 2, AttrFlag::data},
    {"VlanPhyIntfCodef", 141, "vlanPhyIntfStatus", "VlanPhyIntfStatus", "Bridging::VlanId", 0x22, AttrFlag::references, {}, "vlanId"},
    {"VlanPhyIntfCodef", 142, "doProcessBacklog", "Builtin<void*>", "", 8, AttrFlag::operation},
    {"VlanPhyIntfCodef", 143, "doAddToBacklog", "Builtin<void*>", "", 8, AttrFlag::operation,
     {{"vlanPort", "Durmel::VlanPort"}}},
    {"VlanPhyIntfCodef", 144, "codefState", "VlanPhyIntfCodefState", "", 2, AttrFlag::ownedObject,
     {{"name", "Mox::Name"}}},
    }),

    stateMachineRows("VlanStatusSm", {135}, Rows{
    {"VlanStatusSm", 130, "status", "Bridging::VlanStatus", "", 2, AttrFlag::constructorReference},
    {"VlanStatusSm", 131, "vlanId", "Bridging::VlanId", "", 0, AttrFlag::derivedData},
    {"VlanStatusSm", 132, "handleVlanPortStatus", "Builtin<void*>", "", 8, AttrFlag::operation,
     {{"intfId", "Kavro::IntfId"}}},
    {"VlanStatusSm", 134, "doPrepareToDie", "Builtin<void*>", "", 8, AttrFlag::operation},
    }, "Bridging::VlanId"),

    stateMachineRows("EthLagIntfStatusSm", {134}, Rows{
    {"EthLagIntfStatusSm", 130, "lagId", "Kavro::IntfId", "", 2, AttrFlag::keyData},
    {"EthLagIntfStatusSm", 131, "intfStatus", "Interface::EthLagIntfStatus", "", 2, AttrFlag::constructorReference},
    {"EthLagIntfStatusSm", 132, "handleMember", "Builtin<void*>", "", 8, AttrFlag::operation,
     {{"member", "Kavro::IntfId"}}},
    }, "Kavro::IntfId"),

    stateMachineRows("LibSm", {146, AttrFlag::startupData}, Rows{
    {"LibSm", 130, "name", "Builtin<Mox::String8>", "", 2, AttrFlag::keyData},
    {"LibSm", 131, "vlanStatusDir", "Bridging::VlanStatusDir", "", 2, AttrFlag::inputReference},
    {"LibSm", 132, "lagIntfStatusDir", "Interface::EthLagIntfStatusDir", "", 2, AttrFlag::inputReference},
    {"LibSm", 133, "vlanPhyIntfStatusDirOut", "VlanPhyIntfStatusDir", "", 2, AttrFlag::keyReference},
    {"LibSm", 134, "vlanPhyIntfStatusDirIn", "VlanPhyIntfStatusDir", "", 2, AttrFlag::internalReference},
    {"LibSm", 135, "lagVlanStatus", "LagVlanStatus", "Kavro::IntfId", 2, AttrFlag::internalReferences},
    {"LibSm", 136, "vlanPhyIntfCodef", "VlanPhyIntfCodef", "", 2, AttrFlag::internalOwnedObject, codefArgs},
    {"LibSm", 137, "vlanStatusSm", "VlanStatusSm", "Bridging::VlanId", 0x22, AttrFlag::internalOwnedObjects,
     {{"moxFwkActivity", "Mox::ActivityConfig"}, {"status", "Bridging::VlanStatus"}}, "vlanId"},
    {"LibSm", 138, "handleVlanStatus", "Builtin<void*>", "", 8, AttrFlag::operation,
     {{"vlanId", "Bridging::VlanId"}}},
    {"LibSm", 140, "lagIntfStatusSm", "EthLagIntfStatusSm", "Kavro::IntfId", 0x22, AttrFlag::internalOwnedObjects,
     {{"moxFwkActivity", "Mox::ActivityConfig"},
      {"lagId", "Kavro::IntfId"},
      {"intfStatus", "Interface::EthLagIntfStatus"}},
     "lagId", 1},
    {"LibSm", 141, "handleEthLagIntfStatus", "Builtin<void*>", "", 8, AttrFlag::operation,
     {{"lagId", "Kavro::IntfId"}}},
    {"LibSm", 143, "doOnLagMember", "Builtin<void*>", "", 8, AttrFlag::operation,
     {{"lag", "Kavro::IntfId"}, {"member", "Kavro::IntfId"}, {"add", "bool"}}},
    {"LibSm", 144, "doOnVlanPortStatus", "Builtin<void*>", "", 8, AttrFlag::operation,
     {{"vlanId", "Bridging::VlanId"},
      {"intf", "Kavro::IntfId"},
      {"status", "Bridging::VlanPortStatus"},
      {"add", "bool"}}},
    {"LibSm", 145, "doUpdateVlanPhyIntfStatus", "Builtin<void*>", "", 8, AttrFlag::operation,
     {{"vlanId", "Bridging::VlanId"},
      {"intf", "Kavro::IntfId"},
      {"bridgingIntf", "Kavro::IntfId"},
      {"status", "Bridging::VlanPortStatus"},
      {"add", "bool"}}},
    }),

    Rows{

    {"Root", 6, "isNondestructing", "Builtin<bool>", "", 0, AttrFlag::isNondestructingUnheard},
    {"Root", 258, "libSm", "LibSm", "", 2, AttrFlag::ownedObject, libSmArgs},
});
// clang-format on

// A type's own rows, in order.
inline std::vector<ExpectedAttr> ownRows(std::string const& type) {
  // A name that the table lacks gives an empty result, not an error, so a misspelt type looks like
  // one without rows. The rows of a base are not added.
  std::vector<ExpectedAttr> rows;
  // Compares characters, not addresses, since type is a std::string. The matches are copied out
  // together with their args, so a caller may change the result without touching the shared table.
  for (auto const& a : expectedAttrs)
    if (type == a.type) rows.push_back(a);
  return rows;
}

}  // namespace PublishedTables
