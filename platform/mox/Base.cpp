/*
 * Turns printf-style patterns and type-tagged arguments into text, and holds the framework's throw
 * helpers and the per-thread state behind Expect. formatArgs walks the pattern once, parses a
 * conversion into a Spec and picks integerBody, floatBody or textBody by the conversion letter,
 * not by the argument's type. Those build the text with sign, prefix and precision applied, and
 * pad then brings it to the width. Arguments are consumed strictly left to right, '*' widths and
 * precisions included.
 */
#include "mox/Base.h"

#include <cstdio>
#include <iomanip>

namespace Mox {

void throwRangeException(std::string const& text) { throw RangeException(text); }
// The id replaces the default range id, but the thrown type stays RangeException, so handlers that
// catch by type still match.
void throwRangeException(std::string const& text, ExceptionId id) { throw RangeException(text, id); }
void throwInternalException(std::string const& text) { throw InternalException(text); }
// Callers rely on this not returning: ValueAttribute::make goes straight on to insert after its
// taken-key check.
void throwNameInUseException(std::string const& text) { throw NameInUseException(text); }

Expect::State& Expect::state() noexcept {
  // One state per thread, so regions need no locking. An Expect keeps a reference to it and must
  // therefore end on the thread that opened it.
  thread_local State state;
  return state;
}

namespace detail {

namespace {
// One parsed conversion. A width or precision of -1 means none was given, which differs from an
// explicit 0.
struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  int width = -1, precision = -1;
  char conv = 0;
};

// Appends body to out, filled to the width and never cut. The '-' flag wins over '0', and zeros
// are used for numeric bodies only.
void pad(std::string& out, std::string body, Spec const& s, bool numeric) {
  if (s.width < 0 || static_cast<int>(body.size()) >= s.width) {
    out += body;
    return;
  }
  std::size_t fill = static_cast<std::size_t>(s.width) - body.size();
  if (s.left) {
    out += body;
    out.append(fill, ' ');
  } else if (s.zero && numeric) {
    std::size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    // Zeros go between the prefix and the digits: "0x1f" at width 8 becomes "0x00001f".
    if (body.size() > signLen + 1 && body[signLen] == '0' && (body[signLen + 1] == 'x' || body[signLen + 1] == 'X'))
      signLen += 2;
    out += body.substr(0, signLen);
    out.append(fill, '0');
    out += body.substr(signLen);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

std::string integerBody(FormatArg const& a, Spec const& s) {
  bool negative = false;
  unsigned long long magnitude = 0;
  bool const isSigned = s.conv == 'd' || s.conv == 'i';
  // Unsigned conversions read the bits kept at the argument's own width, so a 32-bit int of -1
  // under %x gives ffffffff rather than sixteen digits.
  if (a.kind == FormatArg::Kind::unsignedInteger ||
      ((a.kind == FormatArg::Kind::integer || a.kind == FormatArg::Kind::character) && !isSigned)) {
    magnitude = a.u;
  } else if (a.kind == FormatArg::Kind::integer || a.kind == FormatArg::Kind::character) {
    negative = a.i < 0;
    // Negating in unsigned arithmetic keeps the most negative long long defined; its magnitude
    // does not fit the signed type.
    magnitude = negative ? 0ull - static_cast<unsigned long long>(a.i) : static_cast<unsigned long long>(a.i);
  } else if (a.kind == FormatArg::Kind::floating) {
    negative = a.d < 0;
    magnitude = static_cast<unsigned long long>(negative ? -a.d : a.d);
  } else if (a.kind == FormatArg::Kind::pointer) {
    magnitude = reinterpret_cast<std::uintptr_t>(a.p);
  }
  std::ostringstream os;
  switch (s.conv) {
    case 'x': os << std::hex << magnitude; break;
    case 'X': os << std::hex << std::uppercase << magnitude; break;
    case 'o': os << std::oct << magnitude; break;
    default: os << magnitude; break;
  }
  std::string digits = os.str();
  // Precision is a minimum digit count, applied before the sign is added: %.5d of -42 gives
  // -00042.
  if (s.precision >= 0 && static_cast<int>(digits.size()) < s.precision)
    digits.insert(0, static_cast<std::size_t>(s.precision) - digits.size(), '0');
  std::string prefix;
  if (s.conv == 'd' || s.conv == 'i') {
    if (negative) prefix = "-";
    else if (s.plus) prefix = "+";
    else if (s.space) prefix = " ";
  }
  if (s.alt && magnitude != 0) {
    if (s.conv == 'x') prefix += "0x";
    if (s.conv == 'X') prefix += "0X";
    if (s.conv == 'o') prefix += "0";
  }
  return prefix + digits;
}

std::string floatBody(FormatArg const& a, Spec const& s) {
  // Text and pointer arguments leave i at 0, so they print as zero here.
  double v = a.kind == FormatArg::Kind::floating          ? a.d
             : a.kind == FormatArg::Kind::unsignedInteger ? static_cast<double>(a.u)
                                                          : static_cast<double>(a.i);
  std::ostringstream os;
  if (s.plus) os << std::showpos;
  if (s.alt) os << std::showpoint;
  int precision = s.precision < 0 ? 6 : s.precision;
  switch (s.conv) {
    case 'f':
    case 'F': os << std::fixed << std::setprecision(precision) << v; break;
    case 'e': os << std::scientific << std::setprecision(precision) << v; break;
    case 'E': os << std::scientific << std::uppercase << std::setprecision(precision) << v; break;
    case 'G': os << std::uppercase << std::setprecision(precision == 0 ? 1 : precision) << v; break;
    // This is %g: with neither fixed nor scientific set, the stream chooses the notation by
    // magnitude, and precision counts significant digits.
    default: os << std::setprecision(precision == 0 ? 1 : precision) << v; break;
  }
  std::string body = os.str();
  if (s.space && !s.plus && !body.empty() && body[0] != '-') body.insert(0, " ");
  return body;
}

std::string textBody(FormatArg const& a, Spec const& s) {
  std::string body;
  switch (a.kind) {
    case FormatArg::Kind::text: body = std::string(a.s); break;
    case FormatArg::Kind::character: body = std::string(1, static_cast<char>(a.i)); break;
    // %c of a number is the character with that code, as in printf.
    case FormatArg::Kind::integer:
      body = s.conv == 'c' ? std::string(1, static_cast<char>(a.i)) : std::to_string(a.i);
      break;
    case FormatArg::Kind::unsignedInteger:
      body = s.conv == 'c' ? std::string(1, static_cast<char>(a.u)) : std::to_string(a.u);
      break;
    case FormatArg::Kind::floating: {
      std::ostringstream os;
      os << std::setprecision(12) << a.d;
      body = os.str();
      break;
    }
    case FormatArg::Kind::pointer: {
      std::ostringstream os;
      os << a.p;
      body = os.str();
      break;
    }
  }
  // Precision caps the length here, for numbers printed as text too: %.2s of 12345 gives "12".
  if (s.precision >= 0 && static_cast<int>(body.size()) > s.precision)
    body.resize(static_cast<std::size_t>(s.precision));
  return body;
}
}  // namespace

std::string formatArgs(std::string_view pattern, FormatArg const* args, std::size_t count) {
  std::string out;
  out.reserve(pattern.size() + 16 * count);
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Spec s;
    std::size_t j = i + 1;
    for (; j < pattern.size(); ++j) {
      char f = pattern[j];
      if (f == '-') s.left = true;
      else if (f == '0') s.zero = true;
      else if (f == '+') s.plus = true;
      else if (f == ' ') s.space = true;
      else if (f == '#') s.alt = true;
      else break;
    }
    // Reads a number or '*' at j and advances past it. With neither present the target keeps its
    // value, so "%.f" has precision 0.
    auto readNumber = [&](int& target) {
      if (j < pattern.size() && pattern[j] == '*') {
        // A '*' width takes the next argument, as printf does, of whatever
        // integer type it is.
        FormatArg const* w = next < count ? &args[next] : nullptr;
        target = !w ? 0 : static_cast<int>(w->kind == FormatArg::Kind::unsignedInteger ? w->u : w->i);
        ++next;
        ++j;
        return;
      }
      if (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
        target = 0;
        // The bound keeps target from overflowing: it is tested before each digit, so the largest
        // result is 999999.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && target < 100000)
          target = target * 10 + (pattern[j++] - '0');
      }
    };
    readNumber(s.width);
    if (j < pattern.size() && pattern[j] == '.') {
      ++j;
      s.precision = 0;
      readNumber(s.precision);
    }
    while (j < pattern.size() && std::string_view("hlLqjzt").find(pattern[j]) != std::string_view::npos) ++j;
    // The pattern ended inside a conversion, so its text is copied as it stands: "100%" prints
    // "100%".
    if (j >= pattern.size()) {
      out += pattern.substr(i);
      break;
    }
    s.conv = pattern[j];
    // The loop's own increment then moves past the conversion letter.
    i = j;
    // An unknown letter prints after a '%' without flags or width and takes no value argument:
    // "%5y" gives "%y".
    if (std::string_view("diuxXocsfFeEgGp").find(s.conv) == std::string_view::npos) {
      out += '%';
      out += s.conv;
      continue;
    }
    // A '*' may already have moved next past count, hence >= here. The width is dropped too, so
    // "%5d" without an argument adds no spaces.
    if (next >= count) continue;
    FormatArg const& a = args[next++];
    switch (s.conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': pad(out, integerBody(a, s), s, true); break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': pad(out, floatBody(a, s), s, true); break;
      case 'p': {
        std::ostringstream os;
        os << a.p;
        pad(out, os.str(), s, false);
        break;
      }
      default: pad(out, textBody(a, s), s, false); break;
    }
  }
  return out;
}

}  // namespace detail
}  // namespace Mox
