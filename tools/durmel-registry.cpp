// Prints what the introspection registry holds after the library loaded.
//
//   durmel-registry [--json]              the types and attributes of "Durmel"
//   durmel-registry [--json] NAMESPACE    those of another namespace
//   durmel-registry [--json] --list       the namespaces and their numbers of types
//
// The text is the framework's tab-separated dump (Mox::dumpNamespace) after
// one "#" header line per kind of line naming its columns; the JSON form has
// the same fields under the same names, read from that dump, so the two
// cannot drift apart.
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Cli.h"
#include "introspection/TypeRegistry.h"
#include "mox/Registry.h"

namespace {

using nlohmann::json;

char const* const usageText =
    "usage: durmel-registry [--json] [--list | NAMESPACE]\n"
    "Prints the types and attributes the library registered (namespace Durmel by default),\n"
    "one tab-separated line each after a '#' header line per kind, or as JSON.";

// The columns of each kind of line, after the kind itself.
struct Kind {
  char const* name;
  std::vector<char const*> columns;
};
Kind const namespaceLine{"namespace", {"name", "types"}};
Kind const typeLine{"type", {"name", "kind", "base", "constructor"}};
Kind const attrLine{"attr",
                    {"type", "name", "id", "valueType", "keyType", "flags0", "flags1", "introspectionFlags",
                     "keyPosition", "indexAttr", "args"}};
// The columns that are numbers; in any column "-" means none (null).
bool isNumber(std::string_view column) { return column == "types" || column == "id" || column == "keyPosition"; }

std::string header(Kind const& k) {
  std::string h = std::string("#") + k.name;
  for (char const* c : k.columns) h += std::string("\t") + c;
  return h;
}

std::vector<std::string> fields(std::string const& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    out.push_back(line.substr(start, tab - start));
  out.push_back(line.substr(start));
  return out;
}

// One dump line (without its kind) as an object of `k`'s columns.
json object(Kind const& k, std::vector<std::string> const& f, std::size_t first) {
  if (f.size() - first != k.columns.size())
    throw std::runtime_error(std::string("a registry ") + k.name + " line has " + std::to_string(f.size() - first) +
                             " fields, not " + std::to_string(k.columns.size()));
  json o = json::object();
  for (std::size_t i = 0; i < k.columns.size(); ++i) {
    std::string const& v = f[first + i];
    char const* c = k.columns[i];
    if (v == "-") o[c] = nullptr;
    else if (isNumber(c)) o[c] = std::stoll(v);
    else o[c] = v;
  }
  return o;
}

// {"namespace": {...}, "types": [{..., "attributes": [...]}]}
json namespaceJson(std::string const& dump) {
  json out = {{"types", json::array()}};
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> const f = fields(line);
    if (f[0] == namespaceLine.name) out["namespace"] = object(namespaceLine, f, 1);
    else if (f[0] == typeLine.name) {
      json t = object(typeLine, f, 1);
      t["attributes"] = json::array();
      out["types"].push_back(std::move(t));
    } else if (f[0] == attrLine.name && !out["types"].empty())
      out["types"].back()["attributes"].push_back(object(attrLine, f, 1));
    else throw std::runtime_error("a registry line of unknown kind '" + f[0] + "'");
  }
  return out;
}

Kind const listLine{"", {"name", "types"}};

}  // namespace

int main(int argc, char** argv) {
  return Cli::run("durmel-registry", [&] {
    CLI::App app;
    Cli::setUp(app, usageText);
    bool list = false, asJson = false;
    std::string name;
    app.add_flag("--list", list, "List the namespaces and their numbers of types");
    app.add_flag("--json", asJson, "Write JSON instead of tab-separated lines");
    app.add_option("NAMESPACE", name, "The namespace to print (default Durmel)");
    if (auto rc = Cli::parse(app, argc, argv)) return *rc;
    if (list && app.count("NAMESPACE")) throw Cli::UsageError("--list takes no NAMESPACE");
    if (name.empty()) name = "Durmel";

    // Normally done when the library loaded; this also makes sure it did.
    Durmel::registerModuleTypes();
    std::ostringstream dump;
    if (list) {
      Mox::dumpNamespaceList(dump);
      if (!asJson) {
        std::cout << "#name\ttypes\n" << dump.str();
        return int(Cli::exitOk);
      }
      json out = json::array();
      std::istringstream in(dump.str());
      for (std::string line; std::getline(in, line);) out.push_back(object(listLine, fields(line), 0));
      std::cout << json{{"namespaces", std::move(out)}}.dump(2) << '\n';
      return int(Cli::exitOk);
    }
    Mox::Registry const* registry = Mox::IntrospectionReactor::global()->target();
    if (!registry || !registry->nameSpace(Mox::Name(name)))
      throw std::runtime_error("no namespace '" + name + "' in the registry");
    Mox::dumpNamespace(dump, Mox::Name(name));
    if (asJson) std::cout << namespaceJson(dump.str()).dump(2) << '\n';
    else
      std::cout << header(namespaceLine) << '\n' << header(typeLine) << '\n' << header(attrLine) << '\n' << dump.str();
    return int(Cli::exitOk);
  });
}
