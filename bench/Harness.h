// What the benchmarks share: the inputs of a generated switch, the library
// running over them, the event loop run to idle, and the results store the
// figures table is built from once every benchmark has run.
#pragma once

#include <malloc.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Topology.h"
#include "bridging/VlanStatus.h"
#include "derivation/LibSm.h"
#include "derivation/Root.h"
#include "interface/EthLagIntfStatus.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Activity.h"

namespace Bench {

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Called first by every row, the library's and the baselines' alike: what
// earlier rows freed goes back to the system, so that no row's figures
// depend on the heap a previous row left (its fragments, its grown top).
inline void freshRow() { malloc_trim(0); }

// Sizes: full, or tiny for the build's smoke run.
struct Scale {
  bool small = false;
};
Scale& scale();

// Untimed changes a row makes before its timed ones, so that the first timed
// change does not pay for cold caches and the heap's first growth; both
// sides of a comparison make the same number.
inline int warmUpChanges() { return scale().small ? 1 : 64; }

// name -> values, written by the benchmarks (once per repetition), read by
// the figures table as their median.
void record(std::string const& name, double value);
std::optional<double> recorded(std::string const& name);

struct Inputs {
  Mox::Ptr<Bridging::VlanStatusDir> vlans = Bridging::vlanStatusDirFactory("vlanStatus");
  Mox::Ptr<Interface::EthLagIntfStatusDir> lags = Interface::ethLagIntfStatusDirFactory("ethLagIntfStatus");
  explicit Inputs(Topology const& t) { t.build(*vlans, *lags); }
};

// Runs the event loop until nothing is queued or due and the copier has
// published everything.
inline void settle(Durmel::LibSm* sm) {
  Mox::ActivityManager* loop = Mox::activityManager();
  Durmel::VlanPhyIntfCodefState const* state = sm->vlanPhyIntfCodef()->codefState();
  while (!(loop->isIdle() && state->idle())) loop->runOnce(0.001);
}

// The library as a host embeds it: a Root, its LibSm over the inputs, and
// the published directory.
struct Library {
  Mox::Ptr<Durmel::VlanPhyIntfStatusDir> published = Durmel::vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");
  Mox::Ptr<Durmel::Root> root = Durmel::rootFactory("durmel");
  Durmel::LibSm* sm = nullptr;

  Library() = default;
  // Started over `in` and run to idle: the idle library a change is made on.
  explicit Library(Inputs const& in) {
    start(in);
    settle();
  }

  Durmel::LibSm* start(Inputs const& in) {
    sm = root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", in.vlans, in.lags, published).ptr();
    return sm;
  }
  void settle() const { Bench::settle(sm); }
  std::size_t entries() const {
    std::size_t n = 0;
    for (auto s = published->statusIteratorConst(); s; ++s) n += s->intfs();
    return n;
  }
  ~Library() {
    if (root) root->libSmDel();
    root = nullptr;
    published = nullptr;
    Mox::activityManager()->runUntilIdle(10.0);
  }
};

inline std::string sizeName(int vlans, int ports) { return std::to_string(vlans) + "x" + std::to_string(ports); }

}  // namespace Bench
