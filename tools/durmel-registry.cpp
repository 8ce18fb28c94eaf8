// Prints what the introspection registry holds after the library loaded.
//
//   durmel-registry              the types and attributes of "Durmel"
//   durmel-registry NAMESPACE    those of another namespace
//   durmel-registry --list       the namespaces and their numbers of types
//
// The line format is described with Mox::dumpNamespace.
#include <iostream>
#include <string_view>

#include "introspection/TypeRegistry.h"
#include "mox/Registry.h"

namespace {

int usage(std::ostream& os, int status) {
  os << "usage: durmel-registry [--list | NAMESPACE]\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) return usage(std::cerr, 2);
  std::string_view const arg = argc == 2 ? argv[1] : "Durmel";
  if (arg == "--help" || arg == "-h") return usage(std::cout, 0);
  // Normally done when the library loaded; this also makes sure it did.
  Durmel::registerModuleTypes();
  try {
    if (arg == "--list") {
      Mox::dumpNamespaceList(std::cout);
      return 0;
    }
    if (arg.starts_with("-")) return usage(std::cerr, 2);
    Mox::Registry const* registry = Mox::IntrospectionReactor::global()->target();
    if (!registry || !registry->nameSpace(Mox::Name(arg))) {
      std::cerr << "durmel-registry: no namespace '" << arg << "' in the registry\n";
      return 1;
    }
    Mox::dumpNamespace(std::cout, Mox::Name(arg));
  } catch (std::exception const& e) {
    std::cerr << "durmel-registry: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
