// A host that includes every umbrella header: prints the version of the
// headers and fails if it is not the one given as the argument, if its parts
// disagree, or if the library's types are not in the registry once it runs.
#include <durmel/Durmel.h>
#include <durmel/Introspection.h>
#include <durmel/Mirroring.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::string const joined = std::to_string(Durmel::versionMajor) + "." + std::to_string(Durmel::versionMinor) + "." +
                             std::to_string(Durmel::versionPatch);
  std::cout << "Durmel " << Durmel::versionString << "\n";
  if (joined != Durmel::versionString || joined != DURMEL_VERSION_STRING) return 1;
  if (argc != 2 || joined != argv[1]) return 1;

  auto root = Durmel::rootFactory("durmel");
  Mox::Registry const* registry = Mox::IntrospectionReactor::global()->target();
  if (!registry || !registry->nameSpace(Mox::Name("Durmel"))) return 1;
  Mox::Ptr<Mox::AttrLogMirror> const mirror(new Mox::AttrLogMirror());
  return root && mirror ? 0 : 1;
}
