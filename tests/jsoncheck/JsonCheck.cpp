// Reads the tools' JSON and prints it back in a canonical form (keys sorted,
// no spaces), so that the command-line checks can hold it against texts
// written out in full, whatever order the tools write keys in.
//
//   json-check lines [--type TYPE] [POINTER]   JSON Lines: every non-empty line an object
//   json-check doc [POINTER]                   one JSON document
//
// POINTER (a JSON pointer, "/changes") selects a part of each object; an
// array is printed one element a line. With --type only objects whose
// "type" is TYPE count. Input that does not parse, or an object without
// the part, is an error (exit code 1).
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

void print(json const& value) {
  if (!value.is_array()) {
    std::cout << value.dump() << '\n';
    return;
  }
  for (json const& e : value) std::cout << e.dump() << '\n';
}

bool select(json const& j, std::string const& pointer, std::string const& where) {
  if (pointer.empty()) {
    print(j);
    return true;
  }
  json::json_pointer const p(pointer);
  if (!j.contains(p)) {
    std::cerr << "json-check: " << where << ": no " << pointer << '\n';
    return false;
  }
  print(j.at(p));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "", type, pointer;
  for (int i = 2; i < argc; ++i) {
    std::string const a = argv[i];
    if (a == "--type" && i + 1 < argc) type = argv[++i];
    else pointer = a;
  }
  try {
    if (mode == "doc") {
      json const j = json::parse(std::cin);
      return select(j, pointer, "the document") ? 0 : 1;
    }
    if (mode != "lines") {
      std::cerr << "usage: json-check lines [--type TYPE] [POINTER] | json-check doc [POINTER]\n";
      return 2;
    }
    int n = 0;
    bool ok = true;
    for (std::string line; std::getline(std::cin, line);) {
      ++n;
      if (line.empty()) continue;
      json j;
      try {
        j = json::parse(line);
      } catch (json::parse_error const& e) {
        std::cerr << "json-check: line " << n << ": " << e.what() << '\n';
        return 1;
      }
      if (!j.is_object()) {
        std::cerr << "json-check: line " << n << ": not an object\n";
        return 1;
      }
      if (!type.empty() && j.value("type", "") != type) continue;
      ok = select(j, pointer, "line " + std::to_string(n)) && ok;
    }
    return ok ? 0 : 1;
  } catch (std::exception const& e) {
    std::cerr << "json-check: " << e.what() << '\n';
    return 1;
  }
}
