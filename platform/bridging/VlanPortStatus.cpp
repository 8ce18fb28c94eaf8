/*
 * Converts the two port-status enumerations, and the struct that pairs them, to text and wire form
 * and back. Three templates do the work for both enumerations; each takes a name table, whose
 * length is the bound for valid numbers, and the overloads after them only pick the table and type
 * name. On the way in, an unknown number or name raises a range error; on the way out to text, a
 * bad number becomes a marker. The struct's forms are built from those of its fields.
 */
#include "bridging/VlanPortStatus.h"

#include <iterator>
#include <string_view>
#include <utility>

namespace Bridging {

namespace {

// Names indexed by the enumerator's number; the numbers are dense from 0.
constexpr std::string_view tagOnEgressNames[] = {"tagOnEgressUnset", "tagOnEgressUntagged", "tagOnEgressTagged"};
// A new enumerator needs its name at the end of this table, or instance() refuses its number.
constexpr std::string_view allowedTrafficDirectionNames[] = {
    "allowedTrafficDirectionUnset", "allowedTrafficDirectionBoth", "allowedTrafficDirectionIngress",
    "allowedTrafficDirectionEgress"};

// Only the table's length is used, so the array parameter has no name. With the three tag names N
// is 3: 2 passes and 3 throws.
template <class E, std::size_t N>
E instance(std::uint32_t v, std::string_view const (&)[N], char const* type) {
  if (v >= N) Mox::throwRangeException(Mox::format("invalid Bridging::%s value %u", type, v));
  return static_cast<E>(v);
}

template <class E, std::size_t N>
Mox::String8 nameOf(E v, std::string_view const (&names)[N], char const* type) {
  auto const n = static_cast<std::uint32_t>(v);
  // Only a cast can make such a value; say so rather than index past the table.
  if (n >= N) return Mox::format("<invalid Bridging::%s %u>", type, n);
  return Mox::String8(names[n]);
}

// The index of the matching name is the enumerator's number: "tagOnEgressTagged" matches at i = 2.
// The comparison is exact, and the loop ends without a match only for an unknown name, which
// throws.
template <class E, std::size_t N>
E readName(Mox::TextIt& it, Mox::TextIt const& end, std::string_view const (&names)[N], char const* type) {
  Mox::String8 const id = Mox::readIdentifier(it, end);
  for (std::size_t i = 0; i < N; ++i)
    if (id == names[i]) return static_cast<E>(i);
  Mox::throwRangeException(Mox::format("invalid Bridging::%s name '%s'", type, id));
}

}  // namespace

TagOnEgress TagOnEgressInstance(std::uint32_t v) { return instance<TagOnEgress>(v, tagOnEgressNames, "TagOnEgress"); }
AllowedTrafficDirection AllowedTrafficDirectionInstance(std::uint32_t v) {
  return instance<AllowedTrafficDirection>(v, allowedTrafficDirectionNames, "AllowedTrafficDirection");
}

Mox::String8 valueToStrep(TagOnEgress v) { return nameOf(v, tagOnEgressNames, "TagOnEgress"); }
Mox::String8 valueToStrep(AllowedTrafficDirection v) {
  return nameOf(v, allowedTrafficDirectionNames, "AllowedTrafficDirection");
}

void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, TagOnEgress& out) {
  out = readName<TagOnEgress>(it, end, tagOnEgressNames, "TagOnEgress");
}
void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, AllowedTrafficDirection& out) {
  out = readName<AllowedTrafficDirection>(it, end, allowedTrafficDirectionNames, "AllowedTrafficDirection");
}

// Without these overloads an unscoped enum would print as its number.
std::ostream& operator<<(std::ostream& os, TagOnEgress v) { return os << valueToStrep(v); }
std::ostream& operator<<(std::ostream& os, AllowedTrafficDirection v) { return os << valueToStrep(v); }

// Fields are decoded in order: tag first, then direction.
VlanPortStatus::VlanPortStatus(Mox::NboAttrLog::In* in, Mox::StreamBogon)
    : tagOnEgress(decodeTagOnEgress(in)), allowedTrafficDirection(decodeAllowedTrafficDirection(in)) {}

Mox::String8 valueToStrep(VlanPortStatus const& v) {
  Mox::ValueStrepBuilder b("Bridging::VlanPortStatus");
  b.field("tagOnEgress", v.tagOnEgress).field("allowedTrafficDirection", v.allowedTrafficDirection);
  return std::move(b).str();
}

void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, VlanPortStatus& out) {
  static constexpr Mox::ValueTextForm form{" 'Bridging::VlanPortStatus'", "premature end of value type VlanPortStatus",
                                           "VlanPortStatus has no such attribute: "};
  // Parsing fills a local that starts unset: a field the callback is not called for stays unset,
  // and an error halfway leaves `out` untouched.
  VlanPortStatus v;
  Mox::readValueText(it, end, form, [&v](std::string_view name, Mox::TextIt& i, Mox::TextIt const& e) {
    // Fields are matched by name, so the callback does not depend on their order. Returning false
    // reports a name the type does not have.
    if (name == "tagOnEgress") Mox::deserializeAttr(i, e, name, v.tagOnEgress);
    else if (name == "allowedTrafficDirection") Mox::deserializeAttr(i, e, name, v.allowedTrafficDirection);
    else return false;
    return true;
  });
  out = v;
}

std::ostream& operator<<(std::ostream& os, VlanPortStatus const& v) { return os << valueToStrep(v); }

Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanPortStatus const& v) {
  // Two 32-bit numbers, in the order the stream constructor decodes them. The values are not
  // checked here, so a bad one would be refused only by the reader.
  return out << v.tagOnEgress << v.allowedTrafficDirection;
}

}  // namespace Bridging
