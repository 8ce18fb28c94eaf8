// Start-up (B1), churn (B2) and LAG member join and leave (B3): the library
// against the baseline on the same inputs and the same changes.
#include <benchmark/benchmark.h>

#include "Baseline.h"
#include "Benchmarks.h"
#include "Harness.h"
#include "Registration.h"

namespace Bench {

namespace {

// ---- B1: from libSmIs to everything published

void startupDurmel(benchmark::State& st, int vlans, int ports) {
  freshRow();
  Topology const t(vlans, ports);
  Inputs const in(t);
  std::vector<double> times;
  bool verified = false;
  {
    // One untimed start-up: the first after the inputs are built pays for
    // the heap's growth, which no later one does.
    Library warm;
    warm.start(in);
    warm.settle();
  }
  for (auto _ : st) {
    Library lib;
    double const t0 = now();
    lib.start(in);
    lib.settle();
    double const took = now() - t0;
    st.SetIterationTime(took);
    times.push_back(took);
    if (!verified) {
      requireSameAsInputs("start-up", *in.vlans, *in.lags, *lib.published);
      verified = true;
    }
  }
  double const perEntry = median(times) / static_cast<double>(t.entries());
  record("B1.durmel." + sizeName(vlans, ports), perEntry);
  st.counters["entries"] = static_cast<double>(t.entries());
  st.counters["ns_per_entry"] = perEntry * 1e9;
}

template <class Kind>
void startupBaseline(benchmark::State& st, int vlans, int ports) {
  freshRow();
  Topology const t(vlans, ports);
  Inputs const in(t);
  std::vector<double> times;
  {
    // Untimed, as the library's first start-up is.
    typename Kind::Result warm = Kind::compute(*in.vlans, *in.lags, t);
    benchmark::DoNotOptimize(&warm);
  }
  for (auto _ : st) {
    double const t0 = now();
    typename Kind::Result r = Kind::compute(*in.vlans, *in.lags, t);
    double const took = now() - t0;
    benchmark::DoNotOptimize(&r);
    st.SetIterationTime(took);
    times.push_back(took);
  }
  double const perEntry = median(times) / static_cast<double>(t.entries());
  record(std::string("B1.") + Kind::name + "." + sizeName(vlans, ports), perEntry);
  st.counters["ns_per_entry"] = perEntry * 1e9;
}

// ---- B2: random changes applied to the inputs, then the loop run to idle

constexpr std::uint64_t churnSeed = 20240601;

void churnDurmel(benchmark::State& st, int vlans, int ports, Churn const& run) {
  freshRow();
  Topology const t(vlans, ports);
  Inputs const in(t);
  Library lib(in);
  ChangeGenerator gen(t, churnSeed);
  auto checkMap = incrementalOf<MapKind>(*in.vlans, *in.lags, t);
  auto checkDense = incrementalOf<DenseKind>(*in.vlans, *in.lags, t);
  std::vector<double> times;
  for (auto _ : st) {
    std::vector<Change> const changes = gen.churn(run.changes, run.memberEvery);
    double const t0 = now();
    for (Change const& c : changes) applyToInputs(c, *in.vlans, *in.lags);
    lib.settle();
    double const took = now() - t0;
    st.SetIterationTime(took);
    times.push_back(took);
    for (Change const& c : changes) {
      checkMap.apply(c);
      checkDense.apply(c);
    }
  }
  requireSame("churn", checkMap.result(), *lib.published);
  requireSame("churn", checkDense.result(), *lib.published);
  double const perChange = median(times) / static_cast<double>(run.changes);
  record("B2.durmel." + run.name, perChange);
  st.counters["us_per_change"] = perChange * 1e6;
  st.counters["copier_batches"] = static_cast<double>(lib.sm->vlanPhyIntfCodef()->dispatchCount());
}

template <class Kind>
void churnBaseline(benchmark::State& st, int vlans, int ports, Churn const& run) {
  freshRow();
  Topology const t(vlans, ports);
  Inputs const in(t);
  ChangeGenerator gen(t, churnSeed);
  auto base = incrementalOf<Kind>(*in.vlans, *in.lags, t);
  std::vector<double> times;
  for (auto _ : st) {
    std::vector<Change> const changes = gen.churn(run.changes, run.memberEvery);
    double const t0 = now();
    for (Change const& c : changes) base.apply(c);
    double const took = now() - t0;
    benchmark::DoNotOptimize(&base);
    st.SetIterationTime(took);
    times.push_back(took);
  }
  double const perChange = median(times) / static_cast<double>(run.changes);
  record(std::string("B2.") + Kind::name + "." + run.name, perChange);
  st.counters["us_per_change"] = perChange * 1e6;
}

// ---- B3: a member joins and leaves a LAG that is in V VLANs

// Port-Channel1 (Ethernet1-4) and the other ports in every VLAN; the port
// after the last joins and leaves the LAG.
Topology lagTopology(int vlans, int ports) { return Topology(vlans, ports, 1, 0, false); }
Kavro::IntfId joinerOf(Topology const& t) { return Kavro::IntfId(("Ethernet" + std::to_string(t.ports + 1)).c_str()); }

void lagMemberDurmel(benchmark::State& st, int vlans, int ports) {
  freshRow();
  Topology const t = lagTopology(vlans, ports);
  Inputs const in(t);
  Library lib(in);
  Kavro::IntfId const joiner = joinerOf(t);
  Interface::EthLagIntfStatus* lag = in.lags->intfStatus(t.lagIds[0]);
  // Untimed joins and leaves first, the first of them checked.
  for (int i = 0; i < warmUpChanges(); ++i) {
    lag->memberIs(joiner);
    lib.settle();
    if (i == 0) requireSameAsInputs("LAG member join", *in.vlans, *in.lags, *lib.published);
    lag->memberDel(joiner);
    lib.settle();
    if (i == 0) requireSameAsInputs("LAG member leave", *in.vlans, *in.lags, *lib.published);
  }
  std::vector<double> joins, leaves;
  for (auto _ : st) {
    double const t0 = now();
    lag->memberIs(joiner);
    lib.settle();
    double const t1 = now();
    lag->memberDel(joiner);
    lib.settle();
    double const t2 = now();
    st.SetIterationTime(t2 - t0);
    joins.push_back(t1 - t0);
    leaves.push_back(t2 - t1);
  }
  double const v = vlans;
  std::string const n = lagMemberName(vlans, ports);
  record("B3.durmel.join." + n, median(joins) / v);
  record("B3.durmel.leave." + n, median(leaves) / v);
  st.counters["join_ns_per_vlan"] = median(joins) / v * 1e9;
  st.counters["leave_ns_per_vlan"] = median(leaves) / v * 1e9;
}

template <class Kind>
void lagMemberBaseline(benchmark::State& st, int vlans, int ports) {
  freshRow();
  Topology const t = lagTopology(vlans, ports);
  Inputs const in(t);
  auto base = incrementalOf<Kind>(*in.vlans, *in.lags, t);
  Change join;
  join.kind = Change::member;
  join.lag = t.lagIds[0];
  join.intf = joinerOf(t);
  join.join = true;
  Change leave = join;
  leave.join = false;
  for (int i = 0; i < warmUpChanges(); ++i) {
    base.apply(join);
    base.apply(leave);
  }
  benchmark::DoNotOptimize(&base);
  std::vector<double> joins, leaves;
  for (auto _ : st) {
    double const t0 = now();
    base.apply(join);
    double const t1 = now();
    base.apply(leave);
    double const t2 = now();
    benchmark::DoNotOptimize(&base);
    st.SetIterationTime(t2 - t0);
    joins.push_back(t1 - t0);
    leaves.push_back(t2 - t1);
  }
  double const v = vlans;
  std::string const n = lagMemberName(vlans, ports);
  record(std::string("B3.") + Kind::name + ".join." + n, median(joins) / v);
  record(std::string("B3.") + Kind::name + ".leave." + n, median(leaves) / v);
  st.counters["join_ns_per_vlan"] = median(joins) / v * 1e9;
  st.counters["leave_ns_per_vlan"] = median(leaves) / v * 1e9;
}

}  // namespace

// The mixed run the target is for, and its two kinds of change apart.
std::vector<Churn> churnRuns() {
  bool const small = scale().small;
  return {{"mixed", small ? 2000u : 100000u, 100},
          {"portStatus", small ? 2000u : 100000u, 0},
          {"membership", small ? 20u : 1000u, 1}};
}

std::vector<Size> startupSizes() {
  if (scale().small) return {{64, 64, 4}, {16, 512, 6}, {32, 512, 2.5}};
  return {{4094, 64, 4}, {1024, 512, 6}, {4094, 512, 2.5}};
}

std::vector<int> lagMemberVlans(int ports) {
  if (ports == b3Ports) return {10, 100, 1000};
  return {10, scale().small ? 40 : 4094};
}

void registerDerivationBenchmarks() {
  bool const small = scale().small;
  // The figures are medians over repetitions: the machine may be shared.
  int const repetitions = small ? 1 : 3;
  for (Size const& size : startupSizes()) {
    int const v = size.vlans, p = size.ports;
    // The largest switch takes seconds per start-up: fewer iterations.
    int const iterations = small ? 1 : static_cast<double>(v) * p > 1e6 ? 3 : 5;
    auto fix = [&](benchmark::internal::Benchmark* b) {
      timedByHand(b, benchmark::kMillisecond, iterations, repetitions);
    };
    registerSides("B1/startup", sizeName(v, p), fix, startupDurmel, startupBaseline<MapKind>,
                  startupBaseline<DenseKind>, v, p);
  }
  int const churnVlans = small ? 64 : 4094;
  auto fixChurn = [&](benchmark::internal::Benchmark* b) { timedByHand(b, benchmark::kMillisecond, 1, repetitions); };
  for (Churn const& run : churnRuns()) {
    registerSides("B2/churn", run.name + "/" + sizeName(churnVlans, 64), fixChurn, churnDurmel, churnBaseline<MapKind>,
                  churnBaseline<DenseKind>, churnVlans, 64, run);
  }
  for (int p : {b3Ports, b3LargePorts}) {
    for (int v : lagMemberVlans(p)) {
      std::string const n = "V=" + std::to_string(v) + "/ports=" + std::to_string(p);
      // A fixed count of changes, about the same time for every VLAN
      // count: a count Google Benchmark picks would come from trial runs,
      // and their figures (from as little as one, cold, change) would land
      // among the recorded ones.
      int const iterations = small ? 2 : v <= 10 ? 2000 : v <= 100 ? 500 : v <= 1000 ? 100 : 50;
      auto fix = [&](benchmark::internal::Benchmark* b) {
        timedByHand(b, benchmark::kMicrosecond, iterations, repetitions);
      };
      registerSides("B3/lagMember", n, fix, lagMemberDurmel, lagMemberBaseline<MapKind>, lagMemberBaseline<DenseKind>,
                    v, p);
    }
  }
}

}  // namespace Bench
