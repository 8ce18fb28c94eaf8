// A generic shell over a running library, with readers for the input
// models' value texts (their type objects have none of their own).
#pragma once

#include "bridging/VlanPortStatus.h"
#include "bridging/VlanStatus.h"
#include "derivation/Root.h"
#include "introspection/TypeRegistry.h"
#include "mox/Shell.h"

namespace ShellSetup {

inline void addInputModelReaders(Mox::GenericShell& shell) {
  shell.textReaderIs(Mox::fwkTypeOf<Bridging::VlanId>(), Mox::textReaderOf<Bridging::VlanId>());
  shell.textReaderIs(Mox::fwkTypeOf<Kavro::IntfId>(), Mox::textReaderOf<Kavro::IntfId>());
  shell.textReaderIs(Mox::fwkTypeOf<Bridging::TagOnEgress>(), Mox::textReaderOf<Bridging::TagOnEgress>());
  shell.textReaderIs(Mox::fwkTypeOf<Bridging::AllowedTrafficDirection>(),
                     Mox::textReaderOf<Bridging::AllowedTrafficDirection>());
  shell.textReaderIs(Mox::fwkTypeOf<Bridging::VlanPortStatus>(), Mox::textReaderOf<Bridging::VlanPortStatus>());
}

}  // namespace ShellSetup
