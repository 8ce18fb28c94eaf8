/*
 * Converts an interface id between its text, its parts and the packed 64-bit value. A name goes
 * through NameParser into Fields and then pack(); name() goes back through unpack(), and both
 * directions must agree for ids to survive a round trip. Raw values the header's inline test turns
 * down reach checkedFromValue(). The port, port channel and subinterface tests read the packed
 * bits without parsing text.
 */
#include "kavro/IntfId.h"

#include <string_view>

namespace Kavro {

namespace {

constexpr std::string_view ethernetPrefix = "Ethernet";
constexpr std::string_view portChannelPrefix = "Port-Channel";

struct Fields {
  std::uint32_t kind = IntfId::kindNone;
  std::uint32_t c[3] = {0, 0, 0};
  std::uint32_t count = 0;
  std::uint32_t sub = 0;
};

// Nothing is masked here, so a field past its width would spill into its neighbour; the parser's
// range checks prevent that. Ethernet3/1 has kind 1, components 3 and 1 and count 2, giving
// 0x1000300400800000.
std::uint64_t pack(Fields const& f) {
  return (std::uint64_t{f.kind} << IntfId::kindShift) | (std::uint64_t{f.c[0]} << IntfId::c1Shift) |
         (std::uint64_t{f.c[1]} << IntfId::c2Shift) | (std::uint64_t{f.c[2]} << IntfId::c3Shift) |
         (std::uint64_t{f.count} << IntfId::countShift) | f.sub;
}

Fields unpack(std::uint64_t v) {
  auto at = [v](unsigned shift, std::uint32_t mask) { return static_cast<std::uint32_t>(v >> shift) & mask; };
  Fields f;
  f.kind = at(IntfId::kindShift, IntfId::kindMax);
  f.c[0] = at(IntfId::c1Shift, IntfId::c1Max);
  f.c[1] = at(IntfId::c2Shift, IntfId::c2Max);
  f.c[2] = at(IntfId::c3Shift, IntfId::c3Max);
  f.count = at(IntfId::countShift, IntfId::countMax);
  f.sub = at(0, IntfId::subMax);
  return f;
}

// Why no accepted name packs to these fields, or nullptr when one does.
char const* fieldsProblem(Fields const& f) {
  switch (f.kind) {
    case IntfId::kindNone:
      if (f.c[0] || f.c[1] || f.c[2] || f.count || f.sub) return "no kind but other fields set";
      return nullptr;
    case IntfId::kindEthernet:
      if (f.count < 1 || f.count > 3) return "bad component count";
      break;
    case IntfId::kindPortChannel:
      if (f.count != 1) return "port channel with more than one component";
      if (f.c[0] == 0) return "port channel number 0";
      break;
    default: return "unknown kind";
  }
  // name() prints just the counted components, so a stray one would give two unequal ids the same
  // name.
  if (f.count < 2 && f.c[1]) return "second component set beyond the component count";
  if (f.count < 3 && f.c[2]) return "third component set beyond the component count";
  return nullptr;
}

// Parses one accepted name; the error names the name and what is wrong.
class NameParser {
 public:
  explicit NameParser(Mox::String8 const& name) : name_(name), rest_(name) {}

  std::uint64_t parse() {
    if (rest_.empty()) return 0;
    Fields f;
    if (take(ethernetPrefix)) {
      f.kind = IntfId::kindEthernet;
      std::uint32_t const max[3] = {IntfId::c1Max, IntfId::c2Max, IntfId::c3Max};
      // A slash is consumed before the next round, so "Ethernet1/" fails for want of a digit, and
      // a fourth component is refused before max or f.c is indexed past its end.
      do {
        if (f.count == 3) fail("more than three components");
        f.c[f.count] = number(0, max[f.count], "component");
        ++f.count;
      } while (take("/"));
    } else if (take(portChannelPrefix)) {
      f.kind = IntfId::kindPortChannel;
      f.c[0] = number(1, IntfId::c1Max, "port channel number");
      f.count = 1;
      if (!rest_.empty() && rest_.front() == '/') fail("a port channel has one number only");
    } else {
      fail("unknown interface kind (expected Ethernet or Port-Channel)");
    }
    // Starts at 1 because a stored 0 means no subinterface: "Ethernet1.0" would otherwise become
    // the id of Ethernet1.
    if (take(".")) f.sub = number(1, IntfId::subMax, "subinterface number");
    if (!rest_.empty()) fail("unexpected text at column " + std::to_string(name_.size() - rest_.size()));
    return pack(f);
  }

 private:
  [[noreturn]] void fail(std::string const& why) const {
    Mox::throwRangeException("invalid interface name " + Mox::valueToStrep(name_) + ": " + why);
  }

  bool take(std::string_view s) {
    if (rest_.substr(0, s.size()) != s) return false;
    rest_.remove_prefix(s.size());
    return true;
  }

  std::uint32_t number(std::uint32_t min, std::uint32_t max, char const* what) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string const column = std::to_string(name_.size() - rest_.size());
    if (rest_.empty() || !isDigit(rest_.front())) fail(std::string("expected a ") + what + " at column " + column);
    // A lone 0 passes on to the range test, but "Ethernet01" would pack like Ethernet1 and come
    // back as different text.
    if (rest_.front() == '0' && rest_.size() > 1 && isDigit(rest_[1]))
      fail(std::string("leading zero in ") + what + " at column " + column);
    std::uint64_t v = 0;
    // Needed because clamping leaves v equal to max, which the range test alone would accept.
    bool tooBig = false;
    while (!rest_.empty() && isDigit(rest_.front())) {
      v = v * 10 + static_cast<std::uint64_t>(rest_.front() - '0');
      if (v > max) {  // clamp so any run of digits stays bounded
        tooBig = true;
        v = max;
      }
      rest_.remove_prefix(1);
    }
    if (tooBig || v < min)
      fail(std::string(what) + " at column " + column + " out of range " + std::to_string(min) + ".." +
           std::to_string(max));
    return static_cast<std::uint32_t>(v);
  }

  Mox::String8 const& name_;
  std::string_view rest_;
};

}  // namespace

IntfId::IntfId(Mox::String8 const& name) : IntfId(NameParser(name).parse()) {}

// A null pointer reads as the empty name and so gives the zero id.
IntfId::IntfId(char const* name) : IntfId(name ? Mox::String8(name) : Mox::String8()) {}

// Among valid values, just zero gets here from fromValue(): the inline test ignores the
// subinterface number, so it passes subinterfaces too.
IntfId IntfId::checkedFromValue(std::uint64_t value) {
  if (char const* why = fieldsProblem(unpack(value)))
    Mox::throwRangeException(Mox::format("invalid IntfId value 0x%016llx: %s", value, why));
  return IntfId(value);
}

// Shifts rather than a memory copy keep the byte order the same on any host. Ethernet3/1 gives 00
// 00 80 00 04 30 00 10.
void IntfId::storedBytes(std::uint8_t out[8]) const noexcept {
  for (int w = 0; w < 2; ++w)
    for (int b = 0; b < 4; ++b) out[4 * w + b] = static_cast<std::uint8_t>(word_[w] >> (8 * b));
}

Mox::String8 IntfId::name() const {
  Fields const f = unpack(value());
  Mox::String8 s;
  switch (f.kind) {
    case kindEthernet: s = ethernetPrefix; break;
    case kindPortChannel: s = portChannelPrefix; break;
    default: return s;
  }
  for (std::uint32_t i = 0; i < f.count; ++i) {
    if (i) s += '/';
    s += std::to_string(f.c[i]);
  }
  if (f.sub) {
    s += '.';
    s += std::to_string(f.sub);
  }
  return s;
}

std::ostream& operator<<(std::ostream& os, IntfId const& id) { return os << id.name(); }

Mox::String8 valueToStrep(IntfId const& id) { return Mox::valueToStrep(id.name()); }

void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, IntfId& out) {
  Mox::String8 name;
  Mox::sequenceToValue(it, end, name);
  // Assigned after parsing, so a rejected name leaves out unchanged.
  out = IntfId(name);
}

bool EthernetIntfId::isEthernetIntfId(IntfId id) noexcept {
  return id.kind() == IntfId::kindEthernet && id.subIntfNumber() == 0;
}

bool PortChannelIntfId::isPortChannelIntfId(IntfId id) noexcept {
  return id.kind() == IntfId::kindPortChannel && id.subIntfNumber() == 0;
}

bool SubIntfId::isSubIntfId(IntfId id) noexcept { return id.subIntfNumber() != 0; }

// The mask is widened before it is inverted; a 32-bit inverse would zero-extend and wipe the kind
// and first component as well.
IntfId SubIntfId::parentIntfId(IntfId id) noexcept { return IntfId(id.value() & ~std::uint64_t{IntfId::subMax}); }

IntfId SubIntfId::subIntfId(IntfId parent, std::uint32_t number) {
  // The parent's low 22 bits must be zero for the OR below: adding 2 to Ethernet1.1 would yield
  // Ethernet1.3.
  if (!EthernetIntfId::isEthernetIntfId(parent) && !PortChannelIntfId::isPortChannelIntfId(parent))
    Mox::throwRangeException("invalid parent " + Mox::valueToStrep(parent.name()) +
                             " for a subinterface: not an Ethernet port or port channel");
  // 4194304 would set the lowest bit of the component count, and 0 would return the parent itself.
  if (number < 1 || number > maxNumber)
    Mox::throwRangeException(
        Mox::format("invalid subinterface number %u of '%s': not in 1..%u", number, parent.name(), maxNumber));
  return IntfId(parent.value() | number);
}

}  // namespace Kavro
