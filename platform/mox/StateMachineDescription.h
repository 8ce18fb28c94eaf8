// What the descriptions of state machines share: the start-up flag and the
// handler that sets it, alike in every machine but for their ids.
#pragma once

#include "mox/Description.h"

namespace Mox::Describe {

// The flag `initialized`, read through initialized() and written by
// generic access as `write(machine, value)` does.
template <class Write>
constexpr auto initialized(AttributeId id, Flags flags, Write write) {
  return attr<Builtin<bool>>(id, "initialized", declared, intro::data, flags)
      .readWrite([](auto& sm) { return sm.initialized(); }, write);
}
// The same, written through the machine's initializedIs.
constexpr auto initialized(AttributeId id, Flags flags) {
  return initialized(id, flags, [](auto& sm, bool b) { sm.initializedIs(b); });
}
// The operation handleInitialized, the machine's start.
constexpr auto handleInitialized(AttributeId id) {
  return attr<Builtin<void*>>(id, "handleInitialized", declared, intro::function, AttrFlag::operation)
      .call([](auto& sm) { sm.handleInitialized(); });
}

}  // namespace Mox::Describe
