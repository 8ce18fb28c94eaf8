// Start-up (B1), churn (B2) and LAG member join and leave (B3): the library
// against the baseline on the same inputs and the same changes.
#include <benchmark/benchmark.h>

#include "Baseline.h"
#include "Benchmarks.h"
#include "Harness.h"

namespace Bench {

namespace {

// ---- B1: from libSmIs to everything published

void startupDurmel(benchmark::State& st, int vlans, int ports) {
  Topology const t(vlans, ports);
  Inputs const in(t);
  std::vector<double> times;
  bool verified = false;
  for (auto _ : st) {
    Library lib;
    double const t0 = now();
    lib.start(in);
    lib.settle();
    double const took = now() - t0;
    st.SetIterationTime(took);
    times.push_back(took);
    if (!verified) {
      requireSame("start-up", computeFromInputs(*in.vlans, *in.lags), *lib.published);
      verified = true;
    }
  }
  double const perEntry = median(times) / static_cast<double>(t.entries());
  record("B1.durmel." + sizeName(vlans, ports), perEntry);
  st.counters["entries"] = static_cast<double>(t.entries());
  st.counters["ns_per_entry"] = perEntry * 1e9;
}

void startupBaseline(benchmark::State& st, int vlans, int ports) {
  Topology const t(vlans, ports);
  Inputs const in(t);
  std::vector<double> times;
  for (auto _ : st) {
    double const t0 = now();
    ResultMap m = computeFromInputs(*in.vlans, *in.lags);
    double const took = now() - t0;
    benchmark::DoNotOptimize(m.size());
    st.SetIterationTime(took);
    times.push_back(took);
  }
  double const perEntry = median(times) / static_cast<double>(t.entries());
  record("B1.baseline." + sizeName(vlans, ports), perEntry);
  st.counters["ns_per_entry"] = perEntry * 1e9;
}

// ---- B2: random changes applied to the inputs, then the loop run to idle

constexpr std::uint64_t churnSeed = 20240601;

void churnDurmel(benchmark::State& st, int vlans, int ports, Churn const& run) {
  Topology const t(vlans, ports);
  Inputs const in(t);
  Library lib;
  lib.start(in);
  lib.settle();
  ChangeGenerator gen(t, churnSeed);
  IncrementalBaseline check(computeFromInputs(*in.vlans, *in.lags), *in.vlans, *in.lags);
  std::vector<double> times;
  for (auto _ : st) {
    std::vector<Change> const changes = gen.churn(run.changes, run.memberEvery);
    double const t0 = now();
    for (Change const& c : changes) applyToInputs(c, *in.vlans, *in.lags);
    lib.settle();
    double const took = now() - t0;
    st.SetIterationTime(took);
    times.push_back(took);
    for (Change const& c : changes) check.apply(c);
  }
  requireSame("churn", check.result(), *lib.published);
  double const perChange = median(times) / static_cast<double>(run.changes);
  record("B2.durmel." + run.name, perChange);
  st.counters["us_per_change"] = perChange * 1e6;
  st.counters["copier_batches"] = static_cast<double>(lib.sm->vlanPhyIntfCodef()->dispatchCount());
}

void churnBaseline(benchmark::State& st, int vlans, int ports, Churn const& run) {
  Topology const t(vlans, ports);
  Inputs const in(t);
  ChangeGenerator gen(t, churnSeed);
  IncrementalBaseline base(computeFromInputs(*in.vlans, *in.lags), *in.vlans, *in.lags);
  std::vector<double> times;
  for (auto _ : st) {
    std::vector<Change> const changes = gen.churn(run.changes, run.memberEvery);
    double const t0 = now();
    for (Change const& c : changes) base.apply(c);
    double const took = now() - t0;
    benchmark::DoNotOptimize(base.result().size());
    st.SetIterationTime(took);
    times.push_back(took);
  }
  double const perChange = median(times) / static_cast<double>(run.changes);
  record("B2.baseline." + run.name, perChange);
  st.counters["us_per_change"] = perChange * 1e6;
}

// ---- B3: a member joins and leaves a LAG that is in V VLANs

// Port-Channel1 (Ethernet1-4) and eight more ports in every VLAN; Ethernet13
// joins and leaves the LAG.
Topology lagTopology(int vlans) { return Topology(vlans, 12, 1, 0, false); }

void lagMemberDurmel(benchmark::State& st, int vlans) {
  Topology const t = lagTopology(vlans);
  Inputs const in(t);
  Library lib;
  lib.start(in);
  lib.settle();
  Kavro::IntfId const joiner("Ethernet13");
  Interface::EthLagIntfStatus* lag = in.lags->intfStatus(t.lagIds[0]);
  std::vector<double> joins, leaves;
  bool verified = false;
  for (auto _ : st) {
    double const t0 = now();
    lag->memberIs(joiner);
    lib.settle();
    double const t1 = now();
    if (!verified) requireSame("LAG member join", computeFromInputs(*in.vlans, *in.lags), *lib.published);
    double const t2 = now();
    lag->memberDel(joiner);
    lib.settle();
    double const t3 = now();
    if (!verified) {
      requireSame("LAG member leave", computeFromInputs(*in.vlans, *in.lags), *lib.published);
      verified = true;
    }
    st.SetIterationTime((t1 - t0) + (t3 - t2));
    joins.push_back(t1 - t0);
    leaves.push_back(t3 - t2);
  }
  double const v = vlans;
  record("B3.durmel.join." + std::to_string(vlans), median(joins) / v);
  record("B3.durmel.leave." + std::to_string(vlans), median(leaves) / v);
  st.counters["join_ns_per_vlan"] = median(joins) / v * 1e9;
  st.counters["leave_ns_per_vlan"] = median(leaves) / v * 1e9;
}

void lagMemberBaseline(benchmark::State& st, int vlans) {
  Topology const t = lagTopology(vlans);
  Inputs const in(t);
  IncrementalBaseline base(computeFromInputs(*in.vlans, *in.lags), *in.vlans, *in.lags);
  Change join;
  join.kind = Change::member;
  join.lag = t.lagIds[0];
  join.intf = Kavro::IntfId("Ethernet13");
  join.join = true;
  Change leave = join;
  leave.join = false;
  std::vector<double> joins, leaves;
  for (auto _ : st) {
    double const t0 = now();
    base.apply(join);
    double const t1 = now();
    base.apply(leave);
    double const t2 = now();
    benchmark::DoNotOptimize(base.result().size());
    st.SetIterationTime(t2 - t0);
    joins.push_back(t1 - t0);
    leaves.push_back(t2 - t1);
  }
  double const v = vlans;
  record("B3.baseline.join." + std::to_string(vlans), median(joins) / v);
  record("B3.baseline.leave." + std::to_string(vlans), median(leaves) / v);
  st.counters["join_ns_per_vlan"] = median(joins) / v * 1e9;
  st.counters["leave_ns_per_vlan"] = median(leaves) / v * 1e9;
}

}  // namespace

// The mixed run the target is for, and its two kinds of change apart.
std::vector<Churn> churnRuns() {
  bool const small = scale().small;
  return {{"mixed", small ? 2000u : 100000u, 100}, {"portStatus", small ? 2000u : 100000u, 0},
          {"membership", small ? 20u : 1000u, 1}};
}

void registerDerivationBenchmarks() {
  bool const small = scale().small;
  // The figures are medians over repetitions: the machine may be shared.
  int const repetitions = small ? 1 : 3;
  std::vector<std::pair<int, int>> const sizes =
      small ? std::vector<std::pair<int, int>>{{64, 64}, {16, 512}} : std::vector<std::pair<int, int>>{{4094, 64}, {1024, 512}};
  for (auto [v, p] : sizes) {
    std::string const n = sizeName(v, p);
    benchmark::RegisterBenchmark(("B1/startup/durmel/" + n).c_str(), startupDurmel, v, p)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(small ? 1 : 5)->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("B1/startup/baseline/" + n).c_str(), startupBaseline, v, p)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(small ? 1 : 5)->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
  }
  int const churnVlans = small ? 64 : 4094;
  for (Churn const& run : churnRuns()) {
    std::string const n = run.name + "/" + sizeName(churnVlans, 64);
    benchmark::RegisterBenchmark(("B2/churn/durmel/" + n).c_str(), churnDurmel, churnVlans, 64, run)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("B2/churn/baseline/" + n).c_str(), churnBaseline, churnVlans, 64, run)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
  }
  for (int v : {10, 100, 1000}) {
    benchmark::RegisterBenchmark(("B3/lagMember/durmel/V=" + std::to_string(v)).c_str(), lagMemberDurmel, v)
        ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("B3/lagMember/baseline/V=" + std::to_string(v)).c_str(), lagMemberBaseline, v)
        ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);
  }
}

}  // namespace Bench
