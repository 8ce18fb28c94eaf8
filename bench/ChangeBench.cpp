// Single changes on an idle library (B8) and a LAG's port-status removal
// against a plain port's (B9), on switches large enough that any cost which
// follows the table instead of the change shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Baseline.h"
#include "Benchmarks.h"
#include "Harness.h"
#include "Registration.h"

namespace Bench {

namespace {

constexpr std::uint64_t changeSeed = 4711;

// Another non-default status than the slot's current one.
unsigned nextStatus(ChangeGenerator const& gen, int v, int s) { return 1 + gen.state(v, s) % 6; }
int randomVlan(ChangeGenerator& gen, Topology const& t) {
  return 1 + static_cast<int>(gen.next() % static_cast<std::uint64_t>(t.vlans));
}

// ---- B8: one port-status change, then the loop run to idle

// The first port carried through a subinterface: one pair, and there at
// every size (the 8-port switch has no port outside a LAG or subinterface).
int onePairSlot(Topology const& t) { return t.lags + t.directPorts(); }

void onePairDurmel(benchmark::State& st, int vlans, int ports) {
  freshRow();
  Topology const t(vlans, ports);
  Inputs const in(t);
  Library lib(in);
  ChangeGenerator gen(t, changeSeed);
  int const s = onePairSlot(t);
  for (int i = 0; i < warmUpChanges(); ++i) {
    int const v = randomVlan(gen, t);
    applyToInputs(gen.portStatusChange(v, s, nextStatus(gen, v, s)), *in.vlans, *in.lags);
    lib.settle();
  }
  std::vector<double> times;
  for (auto _ : st) {
    int const v = randomVlan(gen, t);
    Change const c = gen.portStatusChange(v, s, nextStatus(gen, v, s));
    double const t0 = now();
    applyToInputs(c, *in.vlans, *in.lags);
    lib.settle();
    double const took = now() - t0;
    st.SetIterationTime(took);
    times.push_back(took);
  }
  requireSameAsInputs("one pair on an idle library", *in.vlans, *in.lags, *lib.published);
  record("B8.durmel." + sizeName(vlans, ports), median(times));
  st.counters["us_per_change"] = median(times) * 1e6;
}

// A baseline's single change takes about as long as reading the clock: it
// is timed over a run of `baselineRun` changes.
constexpr int baselineRun = 64;

// One iteration of a baseline row: `changes` applied, the time per change
// reported and kept.
template <class Base>
void timeBaselineRun(benchmark::State& st, Base& base, std::vector<Change> const& changes, std::vector<double>& times) {
  double const t0 = now();
  for (Change const& c : changes) base.apply(c);
  double const took = (now() - t0) / static_cast<double>(changes.size());
  benchmark::DoNotOptimize(&base);
  st.SetIterationTime(took);
  times.push_back(took);
}

template <class Kind>
void onePairBaseline(benchmark::State& st, int vlans, int ports) {
  freshRow();
  Topology const t(vlans, ports);
  Inputs const in(t);
  auto base = incrementalOf<Kind>(*in.vlans, *in.lags, t);
  ChangeGenerator gen(t, changeSeed);
  int const s = onePairSlot(t);
  for (int i = 0; i < warmUpChanges(); ++i) {
    int const v = randomVlan(gen, t);
    base.apply(gen.portStatusChange(v, s, nextStatus(gen, v, s)));
  }
  benchmark::DoNotOptimize(&base);
  std::vector<double> times;
  std::vector<Change> run(baselineRun);
  for (auto _ : st) {
    for (Change& c : run) {
      int const v = randomVlan(gen, t);
      c = gen.portStatusChange(v, s, nextStatus(gen, v, s));
    }
    timeBaselineRun(st, base, run, times);
  }
  record(std::string("B8.") + Kind::name + "." + sizeName(vlans, ports), median(times));
}

// ---- B9: a port status removed from one VLAN, a LAG's or a plain port's

// Port-Channel1 (not through a subinterface) and the first port outside
// LAGs and subinterfaces.
int removalSlot(Topology const& t, bool lag) { return lag ? 0 : t.lags; }

// The removal call alone: notifications are handled at once, so it is the
// derivation's work (the copier only records the pairs); the publishing
// and the restore run untimed. Always the same VLAN, so that what the
// removal does, not which VLAN happens to be in the cache, makes the
// difference between a LAG and a port.
void removalDurmel(benchmark::State& st, int vlans, int ports, bool lag) {
  freshRow();
  Topology const t(vlans, ports);
  Inputs const in(t);
  Library lib(in);
  ChangeGenerator gen(t, changeSeed);
  int const s = removalSlot(t, lag);
  Durmel::VlanPhyIntfCodef const* codef = lib.sm->vlanPhyIntfCodef();
  int const v = t.vlans / 2 + 1;
  for (int i = 0; i < warmUpChanges(); ++i) {
    unsigned const was = gen.state(v, s);
    applyToInputs(gen.portStatusChange(v, s, 0), *in.vlans, *in.lags);
    lib.settle();
    applyToInputs(gen.portStatusChange(v, s, was), *in.vlans, *in.lags);
    lib.settle();
  }
  std::vector<double> times;
  for (auto _ : st) {
    unsigned const was = gen.state(v, s);
    Change const del = gen.portStatusChange(v, s, 0);
    auto const seen = codef->updatesSeen();
    double const t0 = now();
    applyToInputs(del, *in.vlans, *in.lags);
    double const took = now() - t0;
    if (codef->updatesSeen() == seen) {
      std::fprintf(stderr, "durmel-bench: a port-status removal was not derived within the call\n");
      std::exit(3);
    }
    st.SetIterationTime(took);
    times.push_back(took);
    lib.settle();
    applyToInputs(gen.portStatusChange(v, s, was), *in.vlans, *in.lags);
    lib.settle();
  }
  requireSameAsInputs("port-status removal", *in.vlans, *in.lags, *lib.published);
  record(std::string("B9.durmel.") + (lag ? "lag" : "port"), median(times));
  st.counters["us_per_removal"] = median(times) * 1e6;
}

// The same removals, timed over a run of distinct VLANs; the restores
// untimed.
template <class Kind>
void removalBaseline(benchmark::State& st, int vlans, int ports, bool lag) {
  freshRow();
  Topology const t(vlans, ports);
  Inputs const in(t);
  auto base = incrementalOf<Kind>(*in.vlans, *in.lags, t);
  ChangeGenerator gen(t, changeSeed);
  int const s = removalSlot(t, lag);
  int const n = std::min(baselineRun, t.vlans);
  std::vector<double> times;
  std::vector<Change> dels, restores;
  auto prepare = [&] {
    int const first = randomVlan(gen, t);
    dels.clear();
    restores.clear();
    for (int i = 0; i < n; ++i) {
      int const v = 1 + (first + i) % t.vlans;
      unsigned const was = gen.state(v, s);
      dels.push_back(gen.portStatusChange(v, s, 0));
      restores.push_back(gen.portStatusChange(v, s, was));
    }
  };
  for (int done = 0; done < warmUpChanges(); done += n) {
    prepare();
    for (Change const& c : dels) base.apply(c);
    for (Change const& c : restores) base.apply(c);
  }
  benchmark::DoNotOptimize(&base);
  for (auto _ : st) {
    prepare();
    timeBaselineRun(st, base, dels, times);
    for (Change const& c : restores) base.apply(c);
  }
  record(std::string("B9.") + Kind::name + "." + (lag ? "lag" : "port"), median(times));
}

}  // namespace

std::vector<Size> onePairSizes() {
  int const v = scale().small ? 64 : 4094;
  return {{v, 8, 0}, {v, 512, 0}};
}

Size removalSize() { return {scale().small ? 64 : 4094, 512, 0}; }

void registerChangeBenchmarks() {
  bool const small = scale().small;
  // Each builds a large switch once per repetition and times many single
  // changes on it; the figure is the median over the repetitions, which
  // random interleaving spreads over the run.
  int const changes = small ? 3 : 1000;
  int const repetitions = small ? 1 : 3;
  auto fix = [&](benchmark::internal::Benchmark* b) { timedByHand(b, benchmark::kMicrosecond, changes, repetitions); };
  for (Size const& size : onePairSizes()) {
    registerSides("B8/onePair", sizeName(size.vlans, size.ports), fix, onePairDurmel, onePairBaseline<MapKind>,
                  onePairBaseline<DenseKind>, size.vlans, size.ports);
  }
  Size const r = removalSize();
  for (bool lag : {true, false}) {
    registerSides("B9/removal", std::string(lag ? "lag/" : "port/") + sizeName(r.vlans, r.ports), fix, removalDurmel,
                  removalBaseline<MapKind>, removalBaseline<DenseKind>, r.vlans, r.ports, lag);
  }
}

}  // namespace Bench
