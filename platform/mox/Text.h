// Text forms of values and the readers that parse them back.
//
// Each value type T offers valueToStrep(T) and one of
//   - a constructor T(String8::IteratorConst& it, String8::IteratorConst const& end), or
//   - a free function sequenceToValue(it, end, T& out),
// both reading one value at the cursor and leaving the cursor after it.
#pragma once

#include <cstdint>
#include <ostream>
#include <type_traits>

#include "mox/Base.h"

namespace Mox {

using TextIt = String8::IteratorConst;

// Consumes `pattern` at the cursor or throws a range error. A blank in the
// pattern accepts any run of white space, none included.
void needString(TextIt& it, TextIt const& end, std::string_view pattern);

// Skips white space; true when the cursor then stands at `c`.
bool atChar(TextIt& it, TextIt const& end, char c);

// Quoted text: 'abc' with \\, \', \n, \t and \xNN escapes (either quote kind
// accepted when reading).
String8 valueToStrep(String8 const& s);
void sequenceToValue(TextIt& it, TextIt const& end, String8& out);
inline void sequenceToValue(TextIt& it, TextIt const& end, Name& out) {
  sequenceToValue(it, end, static_cast<String8&>(out));
}

// Built-in scalars: decimal integers, 1/0 or True/False for bools, doubles
// with 17 significant digits so they read back exactly.
String8 valueToStrep(bool v);
String8 valueToStrep(std::int64_t v);
String8 valueToStrep(std::uint64_t v);
String8 valueToStrep(double v);
inline String8 valueToStrep(std::int32_t v) { return valueToStrep(static_cast<std::int64_t>(v)); }
inline String8 valueToStrep(std::uint32_t v) { return valueToStrep(static_cast<std::uint64_t>(v)); }
inline String8 valueToStrep(std::uint16_t v) { return valueToStrep(static_cast<std::uint64_t>(v)); }
void sequenceToValue(TextIt& it, TextIt const& end, bool& out);
void sequenceToValue(TextIt& it, TextIt const& end, std::int64_t& out);
void sequenceToValue(TextIt& it, TextIt const& end, std::uint64_t& out);
void sequenceToValue(TextIt& it, TextIt const& end, std::int32_t& out);
void sequenceToValue(TextIt& it, TextIt const& end, std::uint32_t& out);
void sequenceToValue(TextIt& it, TextIt const& end, std::uint16_t& out);
void sequenceToValue(TextIt& it, TextIt const& end, double& out);

// Reads an identifier ([A-Za-z_][A-Za-z0-9_]*), after optional white space.
String8 readIdentifier(TextIt& it, TextIt const& end);

// Rethrows a range error from reading attribute `name` with the name added.
[[noreturn]] void rethrowFromDeserializeAttr(std::string_view name, RangeException const& e);

namespace detail {
template <class T>
concept ReadsByConstructor = !std::is_base_of_v<std::string, T> && requires(TextIt & it, TextIt const& end) {
  T(it, end);
};
}  // namespace detail

// Reads one value of type T from the cursor, whichever reader T offers.
template <class T>
T readValue(TextIt& it, TextIt const& end) {
  if constexpr (detail::ReadsByConstructor<T>) {
    return T(it, end);
  } else {
    T v{};
    sequenceToValue(it, end, v);
    return v;
  }
}

// Reads the value of attribute `name` into `out`; a range error is reported
// with the attribute's name.
template <class T>
void deserializeAttr(TextIt& it, TextIt const& end, std::string_view name, T& out) {
  try {
    out = readValue<T>(it, end);
  } catch (RangeException const& e) {
    rethrowFromDeserializeAttr(name, e);
  }
}

[[noreturn]] void throwJunk(String8 const& text, long long column);

// Parses a whole text as one T; trailing characters are an error.
template <class T>
T strepToValue(String8 const& text) {
  TextIt it = text.begin();
  TextIt const end = text.end();
  T v = readValue<T>(it, end);
  if (it != end) throwJunk(text, static_cast<long long>(it - text.begin()));
  return v;
}

// Writes the "Value('Type', ** {'field': text, ...})" form of a value type.
class ValueStrepBuilder {
 public:
  explicit ValueStrepBuilder(std::string_view qualifiedType);
  template <class V>
  ValueStrepBuilder& field(std::string_view name, V const& value) {
    return rawField(name, valueToStrep(value));
  }
  ValueStrepBuilder& rawField(std::string_view name, std::string_view text);
  String8 str();

 private:
  String8 text_;
  bool first_ = true;
};

// Reads the text form above. `readField(name, it, end)` reads the value of a
// known attribute and returns true, or returns false for an unknown name.
// Attributes may come in any order and any subset; a repeated one takes the
// later value.
struct ValueTextForm {
  std::string_view namePattern;  // for example " 'Durmel::VlanPort'"
  std::string_view endOfInputText;
  std::string_view noSuchAttributeText;
};

template <class ReadField>
void readValueText(TextIt& it, TextIt const& end, ValueTextForm const& form, ReadField&& readField) {
  needString(it, end, " Value");
  needString(it, end, " (");
  needString(it, end, form.namePattern);
  needString(it, end, " ,");
  needString(it, end, " **");
  needString(it, end, " {");
  for (bool first = true;; first = false) {
    needString(it, end, " ");
    if (it == end) throwRangeException(std::string(form.endOfInputText));
    if (*it == '}') break;
    if (!first) needString(it, end, ", ");
    String8 name;
    sequenceToValue(it, end, name);
    needString(it, end, " : ");
    if (!readField(static_cast<std::string_view>(name), it, end))
      throwRangeException(std::string(form.noSuchAttributeText) + name);
  }
  needString(it, end, "} ");
  needString(it, end, ") ");
}

}  // namespace Mox
