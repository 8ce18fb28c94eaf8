/*
 * Writes plain values as text and reads them back from a cursor pair, for the reference forms in
 * Strep.cpp among others. Number and bool readers first cut one token with readToken, then parse
 * that token alone, while strings, names and fixed patterns are read straight from the cursor. The
 * readers skip leading blanks but leave whatever follows the value to the caller. Input that does
 * not fit ends in a range exception, and the cursor may by then have moved, so a caller that must
 * back out works on a copy.
 */
#include "mox/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>

namespace Mox {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void skipBlanks(TextIt& it, TextIt const& end) {
  while (it != end && isBlank(*it)) ++it;
}

// A short excerpt of what stands at the cursor, for error texts.
std::string excerpt(TextIt it, TextIt const& end) {
  if (it == end) return "end of input";
  std::string s;
  // The cursor came in by value, so quoting up to 20 characters does not move the caller's.
  for (int n = 0; it != end && n < 20; ++it, ++n) s += *it;
  return "\"" + s + "\"";
}
}  // namespace

// A blank in the pattern matches any run of blanks, even none; every other character must match
// exactly. So " (" accepts both "(" and "   (", but "( " also eats the blanks after the
// parenthesis.
void needString(TextIt& it, TextIt const& end, std::string_view pattern) {
  for (char p : pattern) {
    if (p == ' ') {
      skipBlanks(it, end);
      continue;
    }
    if (it == end || *it != p)
      throwRangeException("expected \"" + std::string(1, p) + "\" reading \"" + std::string(pattern) + "\" but found " +
                          excerpt(it, end));
    ++it;
  }
}

// Looks without consuming: the cursor ends on the character, but blanks before it are gone even
// when the answer is false.
bool atChar(TextIt& it, TextIt const& end, char c) {
  skipBlanks(it, end);
  return it != end && *it == c;
}

String8 valueToStrep(String8 const& s) {
  static char const hex[] = "0123456789abcdef";
  String8 out;
  out.reserve(s.size() + 2);
  out += '\'';
  // Bytes are taken unsigned, since a negative char would index before the hex table and fail the
  // range test. Everything outside printable ASCII is escaped, so byte 0xE9 becomes \xe9.
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '\'';
  return out;
}

// Accepts either quote character, and the closing one must be the same. The result is built aside,
// so an error leaves `out` as it was.
void sequenceToValue(TextIt& it, TextIt const& end, String8& out) {
  skipBlanks(it, end);
  if (it == end || (*it != '\'' && *it != '"'))
    throwRangeException("expected a quoted string but found " + excerpt(it, end));
  char const quote = *it++;
  String8 s;
  for (;;) {
    if (it == end) throwRangeException("unterminated quoted string");
    char c = *it++;
    if (c == quote) break;
    if (c != '\\') {
      s += c;
      continue;
    }
    if (it == end) throwRangeException("unterminated quoted string");
    char e = *it++;
    switch (e) {
      case 'n': s += '\n'; break;
      case 't': s += '\t'; break;
      case 'r': s += '\r'; break;
      case '\\':
      case '\'':
      case '"': s += e; break;
      case 'x': {
        // Exactly two digits are taken: \x414 gives 4 * 16 + 1 = 65, 'A', and then a plain '4'.
        int v = 0;
        for (int k = 0; k < 2; ++k) {
          if (it == end || !std::isxdigit(static_cast<unsigned char>(*it)))
            throwRangeException("bad \\x escape in quoted string");
          char h = *it++;
          v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
        }
        s += static_cast<char>(v);
        break;
      }
      default: throwRangeException(std::string("bad escape \\") + e + " in quoted string");
    }
  }
  out = std::move(s);
}

String8 valueToStrep(bool v) { return v ? "True" : "False"; }
String8 valueToStrep(std::int64_t v) { return std::to_string(v); }
String8 valueToStrep(std::uint64_t v) { return std::to_string(v); }
String8 valueToStrep(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::ostringstream os;
  // 17 significant digits are enough for any IEEE double to read back to the same value; 0.1 is
  // written as 0.10000000000000001.
  os << std::setprecision(17) << v;
  return os.str();
}

namespace {
// Letters are taken along with digits, so "12abc" is one token that fails as a number instead of
// reading as 12 with a rest.
std::string readToken(TextIt& it, TextIt const& end) {
  skipBlanks(it, end);
  std::string tok;
  while (it != end &&
         (std::isalnum(static_cast<unsigned char>(*it)) || *it == '-' || *it == '+' || *it == '.' || *it == '_')) {
    tok += *it++;
  }
  return tok;
}

std::uint64_t parseUnsigned(std::string const& tok, std::uint64_t max, char const* what) {
  if (tok.empty() || !std::all_of(tok.begin(), tok.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throwRangeException(std::string("expected ") + what + " but found \"" + tok + "\"");
  std::uint64_t v = 0;
  for (char c : tok) {
    unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so v never wraps. With max 65535 and v 6553, digit 5 passes
    // (65530 / 10 = 6553) and digit 6 does not (65529 / 10 = 6552).
    if (v > (max - d) / 10) throwRangeException(std::string(what) + " out of range: " + tok);
    v = v * 10 + d;
  }
  return v;
}

std::int64_t parseSigned(std::string const& tok, std::int64_t min, std::int64_t max, char const* what) {
  bool negative = !tok.empty() && tok[0] == '-';
  std::string digits = (negative || (!tok.empty() && tok[0] == '+')) ? tok.substr(1) : tok;
  // Negating min itself would overflow, so one is added before and again after in unsigned
  // arithmetic; for the 32-bit min this gives 2147483648.
  std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
  std::uint64_t m = parseUnsigned(digits, limit, what);
  // The subtraction wraps in unsigned arithmetic, so even a magnitude of 2^63 converts to the
  // smallest int64.
  return negative ? static_cast<std::int64_t>(0 - m) : static_cast<std::int64_t>(m);
}
}  // namespace

String8 readIdentifier(TextIt& it, TextIt const& end) {
  skipBlanks(it, end);
  String8 id;
  if (it == end || !(std::isalpha(static_cast<unsigned char>(*it)) || *it == '_'))
    throwRangeException("expected a name but found " + excerpt(it, end));
  while (it != end && (std::isalnum(static_cast<unsigned char>(*it)) || *it == '_')) id += *it++;
  return id;
}

void sequenceToValue(TextIt& it, TextIt const& end, bool& out) {
  TextIt start = it;
  std::string tok = readToken(it, end);
  if (tok == "True" || tok == "true" || tok == "1") out = true;
  else if (tok == "False" || tok == "false" || tok == "0") out = false;
  else {
    // The cursor goes back to before the skipped blanks, so the caller can try another reading.
    it = start;
    throwRangeException("expected a bool but found \"" + tok + "\"");
  }
}

void sequenceToValue(TextIt& it, TextIt const& end, std::int64_t& out) {
  out = parseSigned(readToken(it, end), std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max(), "an integer");
}
// The bounds go into the parse, so the narrowing cast cannot lose anything.
void sequenceToValue(TextIt& it, TextIt const& end, std::int32_t& out) {
  out = static_cast<std::int32_t>(parseSigned(readToken(it, end), std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max(), "a 32-bit integer"));
}
void sequenceToValue(TextIt& it, TextIt const& end, std::uint64_t& out) {
  out = parseUnsigned(readToken(it, end), std::numeric_limits<std::uint64_t>::max(), "an unsigned integer");
}
void sequenceToValue(TextIt& it, TextIt const& end, std::uint32_t& out) {
  out = static_cast<std::uint32_t>(
      parseUnsigned(readToken(it, end), std::numeric_limits<std::uint32_t>::max(), "an unsigned 32-bit integer"));
}
void sequenceToValue(TextIt& it, TextIt const& end, std::uint16_t& out) {
  out = static_cast<std::uint16_t>(
      parseUnsigned(readToken(it, end), std::numeric_limits<std::uint16_t>::max(), "an unsigned 16-bit integer"));
}
void sequenceToValue(TextIt& it, TextIt const& end, double& out) {
  std::string tok = readToken(it, end);
  if (tok == "nan") {
    out = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  if (tok == "inf" || tok == "+inf") {
    out = std::numeric_limits<double>::infinity();
    return;
  }
  if (tok == "-inf") {
    out = -std::numeric_limits<double>::infinity();
    return;
  }
  char* stop = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an older ERANGE would
  // be mistaken for this call's.
  errno = 0;
  out = std::strtod(tok.c_str(), &stop);
  // strtod reports underflow as ERANGE too, yet a subnormal result is the
  // value valueToStrep wrote; only overflow is out of range.
  if (tok.empty() || stop != tok.c_str() + tok.size() || (errno == ERANGE && std::isinf(out)))
    throwRangeException("expected a number but found \"" + tok + "\"");
}

// Keeps the id of the caught exception, so handlers can still tell the kinds of error apart.
void rethrowFromDeserializeAttr(std::string_view name, RangeException const& e) {
  throw RangeException(e.message() + " (reading attribute " + std::string(name) + ")", e.id());
}

void throwJunk(String8 const& text, long long column) {
  throwRangeException(format("junk at column %lld deserializing %s", column, text), ExceptionId::junk);
}

ValueStrepBuilder::ValueStrepBuilder(std::string_view qualifiedType) {
  text_ = "Value('";
  text_ += qualifiedType;
  text_ += "', ** {";
}

// The text goes in as it is, so it must already be in text form. Fields "a" with 1 and "b" with 2
// give {'a': 1, 'b': 2}.
ValueStrepBuilder& ValueStrepBuilder::rawField(std::string_view name, std::string_view text) {
  if (!first_) text_ += ", ";
  first_ = false;
  text_ += '\'';
  text_ += name;
  text_ += "': ";
  text_ += text;
  return *this;
}

// Closes the text and moves it out, so it is called once, after the last field.
String8 ValueStrepBuilder::str() {
  text_ += "})";
  return std::move(text_);
}

}  // namespace Mox
