// A process whose registry is not ready when the library loads: the program
// links only the framework, switches the registry off, loads the library
// with dlopen and then brings the registry up. Everything runs in one test,
// in order, because the library can be loaded only once per process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "introspection/TypeRegistry.h"  // declarations only: the library is not linked
#include "mox/Registry.h"
#include "tests/PublishedTables.h"

namespace {

using Mox::MoxType;

// The base a type object names, as the published type table has it.
MoxType const* baseOf(PublishedTables::ExpectedType const& e) {
  return std::string(e.base) == "none" ? nullptr : MoxType::typeNode(e.base);
}

// Symbols of the loaded library, by their C++ names' link names.
void* librarySymbol(void* library, std::string const& name) {
  void* sym = dlsym(library, name.c_str());
  if (!sym) ADD_FAILURE() << "no symbol " << name << ": " << dlerror();
  return sym;
}

using TypeFn = MoxType const* (*)();
TypeFn fwkTypeOf(void* library, std::string const& type) {
  return reinterpret_cast<TypeFn>(
      librarySymbol(library, "_ZN6Durmel" + std::to_string(type.size()) + type + "8_fwkTypeEv"));
}

Mox::Registry const& registry() { return *Mox::IntrospectionReactor::global()->target(); }

TEST(TypeRegistryLateLoad, TypeObjectsWorkAtOnceAndRegistrationWaitsForTheRegistry) {
  auto reactor = Mox::IntrospectionReactor::global();
  ASSERT_TRUE(reactor->targetReady());
  ASSERT_EQ(MoxType::typeNode("Durmel::VlanPort"), nullptr) << "the library must not be linked in";
  reactor->targetReadyIs(false);

  void* library = dlopen(DURMEL_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(registry().nameSpace("Durmel"), nullptr);

  // Every type object exists, is bound to its name and knows its base, but
  // has no attributes yet.
  std::vector<TypeFn> fns;
  for (PublishedTables::ExpectedType const& e : PublishedTables::expectedTypes) {
    SCOPED_TRACE(e.name);
    TypeFn fn = fwkTypeOf(library, e.name);
    ASSERT_NE(fn, nullptr);
    fns.push_back(fn);
    MoxType const* type = fn();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(fn(), type);
    EXPECT_EQ(type->name(), e.name);
    EXPECT_EQ(type->qualifiedName(), std::string("Durmel::") + e.name);
    EXPECT_EQ(MoxType::typeNode(type->qualifiedName()), type);
    EXPECT_TRUE(type->isNondestructing());
    EXPECT_EQ(type->base(), baseOf(e));
    EXPECT_TRUE(type->attributeQ().empty());
  }

  // The cache was filled at load, with nothing to find.
  using CacheFn = decltype(&Durmel::cachedAttrDescriptors);
  auto cache = reinterpret_cast<CacheFn>(librarySymbol(library, "_ZN6Durmel21cachedAttrDescriptorsEv"));
  ASSERT_NE(cache, nullptr);
  ASSERT_FALSE(cache().empty());
  for (auto const& c : cache()) EXPECT_EQ(c.descriptor, nullptr) << c.type << "::" << c.attr;

  using RegisterFn = decltype(&Durmel::registerModuleTypes);
  auto registerModuleTypes = reinterpret_cast<RegisterFn>(librarySymbol(library, "_ZN6Durmel19registerModuleTypesEv"));
  ASSERT_NE(registerModuleTypes, nullptr);
  registerModuleTypes();  // still not ready: nothing
  EXPECT_EQ(registry().nameSpace("Durmel"), nullptr);

  reactor->targetReadyIs(true);
  // Every type object exists already, so asking for one registers nothing.
  for (TypeFn fn : fns) fn();
  EXPECT_EQ(registry().nameSpace("Durmel"), nullptr);

  registerModuleTypes();
  Mox::Registry::NameSpace const* ns = registry().nameSpace("Durmel");
  ASSERT_NE(ns, nullptr);
  ASSERT_EQ(ns->types().size(), PublishedTables::expectedTypes.size());
  for (std::size_t i = 0; i < PublishedTables::expectedTypes.size(); ++i) {
    PublishedTables::ExpectedType const& e = PublishedTables::expectedTypes[i];
    SCOPED_TRACE(e.name);
    MoxType const* type = ns->types()[i]->type();
    EXPECT_EQ(type, fns[i]());
    std::size_t const inherited = baseOf(e) ? baseOf(e)->attributeQ().size() : 0;
    std::size_t const own = PublishedTables::ownRows(e.name).size();
    EXPECT_EQ(ns->types()[i]->attrs().size(), inherited + own);
    EXPECT_EQ(type->attributeQ().size(), inherited + own);
  }
  MoxType const* status = fns[1]();
  ASSERT_NE(status->attr("intf"), nullptr);
  EXPECT_EQ(status->attr("vlanId")->id(), 258);
  EXPECT_EQ(status->attr("intf")->id(), 259);

  // The cache is not refreshed.
  for (auto const& c : cache()) EXPECT_EQ(c.descriptor, nullptr) << c.type << "::" << c.attr;

  // Once only.
  registerModuleTypes();
  EXPECT_EQ(registry().nameSpace("Durmel")->types().size(), PublishedTables::expectedTypes.size());
  EXPECT_EQ(status->attributeQ().size(), ns->types()[1]->attrs().size());
  EXPECT_EQ(reactor->scopeDepth(), 0u);
}

}  // namespace
