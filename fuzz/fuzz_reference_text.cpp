// Reading object references back from text: whatever the text, a reader
// yields null, a framework error with the cursor where it was, or a pointer
// to one of the live objects written at start-up, of the type asked for.
//
// Start-up writes a running library's objects (entities, a plain counted
// object, a non-destructing one with static storage) and two objects that
// are destroyed right after, so that live and stale handles both exist; the
// handles are #1 upwards in the order below (DURMEL_FUZZ_SHOW_REFERENCES=1
// prints the texts).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "derivation/LibSm.h"
#include "derivation/Root.h"
#include "model/LagVlanStatus.h"
#include "mox/Activity.h"
#include "mox/Strep.h"

namespace {

using Mox::Ptr;
using Mox::PtrInterface;
using Mox::String8;

struct World {
  Ptr<Bridging::VlanStatusDir> vlans = Bridging::vlanStatusDirFactory("vlanStatus");
  Ptr<Interface::EthLagIntfStatusDir> lags = Interface::ethLagIntfStatusDirFactory("ethLagIntfStatus");
  Ptr<Durmel::VlanPhyIntfStatusDir> published = Durmel::vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");
  Ptr<Durmel::Root> root = Durmel::rootFactory("durmel");
  Ptr<Durmel::LagVlanStatus> lagVlans = Durmel::lagVlanStatusFactory(Kavro::IntfId("Port-Channel1"));
  // The objects a reader may yield; an address anywhere else is a bug.
  std::vector<PtrInterface const*> live;
  std::vector<String8> texts;

  World() {
    lags->intfStatusIs(Kavro::IntfId("Port-Channel1"))->memberIs(Kavro::IntfId("Ethernet1"));
    Bridging::VlanPortStatus const tagged(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
    vlans->vlanStatusIs(Bridging::VlanId(10))->vlanPortStatusIs(Kavro::IntfId("Port-Channel1"), tagged);
    vlans->vlanStatusIs(Bridging::VlanId(20))->vlanPortStatusIs(Kavro::IntfId("Ethernet2"), tagged);
    root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", vlans, lags, published);
    Mox::activityManager()->runUntilIdle();
    if (!published->status(10) || !published->status(20)) abortWith("the library published nothing");

    static Durmel::LagVlanStatus onStatic(Kavro::IntfId("Port-Channel2"));
    onStatic.isNondestructingIs(true);

    write(published.ptr());
    write(published->status(10));
    // Written as its base type first: the table keeps the most derived one.
    write(published->status(20), Mox::Entity::_fwkType());
    write(root.ptr());
    write(root->libSm());
    write(root->libSm()->vlanPhyIntfCodef()->codefState());
    write(vlans.ptr());
    write(vlans->vlanStatus(10));
    write(lags.ptr());
    write(lagVlans.ptr());
    write(&onStatic);
    {
      // Stale handles: written, then destroyed.
      Ptr<Durmel::LagVlanStatus> gone = Durmel::lagVlanStatusFactory(Kavro::IntfId("Port-Channel3"));
      Ptr<Durmel::VlanPhyIntfStatusDir> goneDir = Durmel::vlanPhyIntfStatusDirFactory("gone");
      texts.push_back(Mox::valueToStrep(gone));
      texts.push_back(Mox::valueToStrep(goneDir));
    }
    if (std::getenv("DURMEL_FUZZ_SHOW_REFERENCES"))
      for (String8 const& t : texts) std::fprintf(stderr, "%s\n", t.c_str());
  }

  template <class T>
  void write(T const* p, Mox::MoxType const* as = nullptr) {
    live.push_back(p);
    if constexpr (std::derived_from<T, Mox::Entity>)
      texts.push_back(Mox::valueToStrepOfRawPtr(static_cast<Mox::Entity const*>(p), as));
    else texts.push_back(Mox::valueToStrepOfRawPtr(static_cast<PtrInterface const*>(p), as));
  }

  [[noreturn]] static void abortWith(char const* what, String8 const& text = "") {
    std::fprintf(stderr, "fuzz_reference_text: %s\n  text: %s\n", what, text.c_str());
    std::abort();
  }

  // The object among the live ones at `p`, or null.
  PtrInterface* find(PtrInterface const* p) const {
    for (PtrInterface const* o : live)
      if (o == p) return const_cast<PtrInterface*>(o);
    return nullptr;
  }

  // A pointer a reader returned: a live object, the very one at that
  // address seen as T (not some other part of another object).
  template <class T>
  void check(T* got, String8 const& text) const {
    if (!got) return;
    PtrInterface* known = find(static_cast<PtrInterface const*>(got));
    if (!known) abortWith("a reference read back names no live object", text);
    if (dynamic_cast<T*>(known) != got) abortWith("a reference read back has the wrong type", text);
    if (known->references() == 0 && !known->isNondestructing())
      abortWith("a reference read back names an object without references", text);
  }

  template <class T>
  void readAs(String8 const& text) const {
    Ptr<T> got;
    try {
      got = Mox::strepToValueOfPtr<T>(text);
    } catch (Mox::Exception const&) {
      return;
    }
    check(got.ptr(), text);
  }

  // The untyped readers at a cursor: on an error the cursor stays.
  template <class Tag>
  void readAtCursor(String8 const& text) const {
    Mox::TextIt it = text.begin();
    Ptr<Tag> got;
    try {
      got = Mox::sequenceToValueOfPtr(it, text.end(), static_cast<Tag*>(nullptr));
    } catch (Mox::Exception const&) {
      if (it != text.begin()) abortWith("a reader that failed moved the cursor", text);
      if (got) abortWith("a reader that failed yielded a pointer", text);
      return;
    }
    if (it == text.begin()) abortWith("a reader that succeeded did not move the cursor", text);
    check(got.ptr(), text);
  }
};

World& world() {
  static World* const w = new World;  // never destroyed: handles stay valid
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  world();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  World const& w = world();
  String8 const text(reinterpret_cast<char const*>(data), size);
  w.readAtCursor<Mox::Entity>(text);
  w.readAtCursor<PtrInterface>(text);
  w.readAs<PtrInterface>(text);
  w.readAs<Mox::Entity>(text);
  w.readAs<Durmel::VlanPhyIntfStatusDir>(text);
  w.readAs<Durmel::VlanPhyIntfStatus>(text);
  w.readAs<Durmel::VlanPhyIntfCodefState>(text);
  w.readAs<Durmel::Root>(text);
  w.readAs<Durmel::LibSm>(text);
  w.readAs<Durmel::LagVlanStatus>(text);
  w.readAs<Bridging::VlanStatusDir>(text);
  w.readAs<Bridging::VlanStatus>(text);
  w.readAs<Interface::EthLagIntfStatusDir>(text);
  return 0;
}
