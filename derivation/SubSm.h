// What LibSm's sub-state machines share: their key in LibSm's collection,
// the raw back pointer to LibSm (cleared when LibSm lets a machine go) and
// the start-up flag their handleInitialized sets.
#pragma once

#include "mox/HashMap.h"
#include "mox/StateMachine.h"

namespace Durmel {

class LibSm;

template <class Derived, class Key>
class SubSm : public Mox::StateMachine<Derived>, public Mox::HashMapLink<Key> {
 public:
  bool initialized() const noexcept { return initialized_; }
  LibSm* libSm() const noexcept { return libSm_; }
  void libSmIs(LibSm* libSm) noexcept { libSm_ = libSm; }

 protected:
  SubSm(Mox::Ptr<Mox::ActivityConfig> const& activity, Key key, LibSm* libSm)
      : Mox::StateMachine<Derived>(activity), Mox::HashMapLink<Key>(key), libSm_(libSm) {}
  ~SubSm() override = default;

  bool initialized_ = false;
  LibSm* libSm_;
};

}  // namespace Durmel
