// Text forms of the library's value types: any text either fails to parse
// with a framework error, or parses to a value whose printed form parses
// back to an equal value and prints the same again.
//
// Input: the first byte picks the type (VlanPort, LagVidIntf, VlanPhyIntf),
// the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/LagVidIntf.h"
#include "model/VlanPhyIntf.h"
#include "model/VlanPort.h"

namespace {

[[noreturn]] void fail(char const* what, Mox::String8 const& input, Mox::String8 const& printed,
                       char const* detail = "") {
  std::fprintf(stderr, "fuzz_value_text: %s\n  input:   %s\n  printed: %s\n  %s\n", what, input.c_str(),
               printed.c_str(), detail);
  std::abort();
}

template <class T>
void roundTrip(Mox::String8 const& text) {
  T value;
  try {
    value = Mox::strepToValue<T>(text);
  } catch (Mox::Exception const&) {
    return;  // refused: the reader's only allowed way to say no
  }
  Mox::String8 const printed = Durmel::valueToStrep(value);
  T again;
  try {
    again = Mox::strepToValue<T>(printed);
  } catch (Mox::Exception const& e) {
    fail("the printed form does not parse", text, printed, e.what());
  }
  if (again != value) fail("the printed form parses to another value", text, printed);
  if (Durmel::valueToStrep(again) != printed) fail("printing is not stable", text, printed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size == 0) return 0;
  Mox::String8 const text(reinterpret_cast<char const*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: roundTrip<Durmel::VlanPort>(text); break;
    case 1: roundTrip<Durmel::LagVidIntf>(text); break;
    default: roundTrip<Durmel::VlanPhyIntf>(text); break;
  }
  return 0;
}
