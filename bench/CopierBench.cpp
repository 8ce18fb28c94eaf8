// Memory (B4), coalescing under a flap storm (B5) and the length of the
// copier's batches under a large backlog (B6).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "Baseline.h"
#include "Benchmarks.h"
#include "Harness.h"
#include "LiveBytes.h"

namespace Bench {

namespace {

// ---- B4: live bytes per published entry

Mox::Ptr<Durmel::VlanPhyIntfStatusDir> copyOf(Durmel::VlanPhyIntfStatusDir const& dir) {
  // Rebuilds the directory entry by entry, a status per VLAN and then each interface with its
  // value, so that memory() can measure one directory apart from the library that published the
  // original.
  auto copy = Durmel::vlanPhyIntfStatusDirFactory("copy");
  for (auto s = dir.statusIteratorConst(); s; ++s) {
    auto c = copy->statusIs(s->vlanId());
    for (auto i = s->intfIteratorConst(); i; ++i) c->intfIs(i.key(), i.value());
  }
  return copy;
}

// Measures four things over the same inputs, each in its own LiveBytesScope: the settled library
// with its published directory, a copy of that directory, and the two baseline tables. The inputs
// are built before the scopes open, so their bytes are in none of the figures. Each bytes() is
// read while the measured object is still alive.
void memory(benchmark::State& st, int vlans, int ports) {
  Topology const t(vlans, ports);
  Inputs const in(t);
  {
    // Whatever the framework makes once per process is made before the
    // measurement.
    Inputs const warm(Topology(2, 8));
    Library lib;
    lib.start(warm);
    lib.settle();
  }
  double const entries = static_cast<double>(t.entries());
  std::int64_t durmel = 0, oneDir = 0, baseline = 0, dense = 0;
  for (auto _ : st) {
    double const t0 = now();
    // Declared outside the scope below because the check and the copy still need the published
    // directory after the bytes have been read.
    std::unique_ptr<Library> lib;
    {
      LiveBytesScope scope;
      lib = std::make_unique<Library>();
      lib->start(in);
      lib->settle();
      durmel = scope.bytes();
    }
    requireSameAsInputs("memory", *in.vlans, *in.lags, *lib->published);
    {
      LiveBytesScope scope;
      auto copy = copyOf(*lib->published);
      oneDir = scope.bytes();
    }
    // Taken down between two scopes, so that the frees of the teardown fall into neither the
    // copy's figure nor the map's.
    lib.reset();
    {
      LiveBytesScope scope;
      ResultMap m = computeFromInputs(*in.vlans, *in.lags);
      baseline = scope.bytes();
    }
    {
      LiveBytesScope scope;
      DenseTable d = DenseKind::compute(*in.vlans, *in.lags, t);
      dense = scope.bytes();
    }
    // The row is registered for manual time and so must set one. It spans the check and the
    // baselines too; the results of this row are the byte counts.
    st.SetIterationTime(now() - t0);
  }
  std::string const n = sizeName(vlans, ports);
  record("B4.durmel." + n, static_cast<double>(durmel) / entries);
  record("B4.oneDir." + n, static_cast<double>(oneDir) / entries);
  record("B4.map." + n, static_cast<double>(baseline) / entries);
  record("B4.dense." + n, static_cast<double>(dense) / entries);
  st.counters["durmel_bytes_per_entry"] = static_cast<double>(durmel) / entries;
  st.counters["map_bytes_per_entry"] = static_cast<double>(baseline) / entries;
  st.counters["dense_bytes_per_entry"] = static_cast<double>(dense) / entries;
  st.counters["one_directory_bytes_per_entry"] = static_cast<double>(oneDir) / entries;
}

// ---- B5: writes to the published directory per pair per batch

// Counts every write the published directory and its statuses deliver, per
// (VLAN, interface) pair within the current batch.
struct WriteCounts {
  // Holds only the pairs written since the last closeBatch(); a pair that was not written has no
  // entry.
  std::unordered_map<PairKey, std::uint32_t, PairHash> batch;
  std::uint64_t writes = 0;
  std::uint64_t statusWrites = 0;
  std::uint32_t maxPerPairPerBatch = 0;
  std::uint64_t batches = 0;
  void closeBatch() {
    // Folds the batch into the running maximum: counts of 1, 2 and 1 raise it to at least 2. A
    // batch that wrote no pair leaves both the maximum and the batch count as they were.
    for (auto const& [key, n] : batch) maxPerPairPerBatch = std::max(maxPerPairPerBatch, n);
    if (!batch.empty()) ++batches;
    batch.clear();
  }
};

// Watches the status of one VLAN and counts each interface notification under its pair. It holds a
// reference to the counts, which must outlive it.
class EntryWatch : public Durmel::VlanPhyIntfStatus::NotifieeConst {
 public:
  using NotifieeConst::onIntf;
  explicit EntryWatch(WriteCounts& c) : counts_(c) {}
  void onIntf(Kavro::IntfId intf) override {
    ++counts_.batch[PairKey{intf.value(), notifier()->vlanId().value()}];
    ++counts_.writes;
  }

 private:
  WriteCounts& counts_;
};

class DirWatch : public Durmel::VlanPhyIntfStatusDir::NotifieeConst {
 public:
  using NotifieeConst::onStatus;
  explicit DirWatch(WriteCounts& c) : counts_(c) {}
  void attach(Durmel::VlanPhyIntfStatusDir const* dir) {
    notifierIs(Mox::Ptr<Mox::PtrInterface const>(dir));
    isRegisteredNotifieeIs(true);
    // Statuses already in the directory get their watch here; onStatus() does the same for those
    // reported later.
    for (auto s = dir->statusIteratorConst(); s; ++s) watch(s.ptr());
  }
  void onStatus(Bridging::VlanId v) override {
    ++counts_.statusWrites;
    // A null status means the VLAN has left the directory, so its watch is dropped. Otherwise the
    // status gets a new watch, which takes the place of an earlier one for the same VLAN.
    if (Durmel::VlanPhyIntfStatus const* s = notifier()->status(v)) watch(s);
    else entries_.erase(v.value());
  }

 private:
  void watch(Durmel::VlanPhyIntfStatus const* s) {
    Mox::Ptr<EntryWatch> w(new EntryWatch(counts_));
    w->notifierIs(Mox::Ptr<Mox::PtrInterface const>(s));
    w->isRegisteredNotifieeIs(true);
    entries_[s->vlanId().value()] = w;
  }
  WriteCounts& counts_;
  std::map<int, Mox::Ptr<EntryWatch>> entries_;
};

void coalescing(benchmark::State& st, int k) {
  Topology const t(512, 48);
  Inputs const in(t);
  // This constructor also settles the library, and the watch is attached only afterwards, so the
  // first filling of the directory is not counted as storm writes.
  Library lib(in);
  Durmel::VlanPhyIntfCodef* codef = lib.sm->vlanPhyIntfCodef();
  WriteCounts counts;
  // Declared after the counts, so its reference is dropped before they are destroyed; the watches
  // write into them.
  Mox::Ptr<DirWatch> watch(new DirWatch(counts));
  watch->attach(lib.published.ptr());

  // The flapping slots: distinct (VLAN, slot) pairs, LAGs among them.
  ChangeGenerator gen(t, 7 + static_cast<std::uint64_t>(k));
  std::set<std::pair<int, int>> chosen;
  std::size_t const slots = scale().small ? 64 : 1024;
  // VLANs are drawn from 1 upwards and slots from 0. The set drops repeats, so the loop ends only
  // if the topology has at least `slots` distinct pairs.
  while (chosen.size() < slots)
    chosen.insert({1 + static_cast<int>(gen.next() % static_cast<std::uint64_t>(t.vlans)),
                   static_cast<int>(gen.next() % static_cast<std::uint64_t>(t.slots()))});
  std::size_t pairs = 0;
  // A LAG slot counts once per member: with a lagSize of 4, two plain ports and one LAG make 6
  // pairs.
  for (auto [v, s] : chosen) pairs += t.isLagSlot(s) ? static_cast<std::size_t>(t.lagSize) : 1;

  Mox::ActivityManager* loop = Mox::activityManager();
  std::uint64_t storms = 0;
  for (auto _ : st) {
    std::vector<unsigned> orig;
    // Taken before the storm, in the set's order, which is also the order in which j walks the
    // vector below.
    for (auto [v, s] : chosen) orig.push_back(gen.state(v, s));
    double const t0 = now();
    // k changes of every slot, interleaved, ending on another status than
    // the one it started from (k is no multiple of 6).
    for (int i = 1; i <= k; ++i) {
      // Statuses cycle through 1 to 6: from 5, step 1 gives 1 + 5 % 6 = 6, step 2 gives 1 + 6 % 6
      // = 1, and step 10 gives 3. The event loop is not run between the steps.
      std::size_t j = 0;
      for (auto [v, s] : chosen)
        applyToInputs(gen.portStatusChange(v, s, 1 + (orig[j++] - 1 + static_cast<unsigned>(i)) % 6), *in.vlans,
                      *in.lags);
    }
    Durmel::VlanPhyIntfCodefState const* state = codef->codefState();
    while (!(loop->isIdle() && state->idle())) {
      std::uint64_t const before = codef->dispatchCount();
      loop->runOnce(0.001);
      // A turn that raised the dispatch count ends a batch. Without this the writes of successive
      // batches would add up and the maximum per batch would be too high.
      if (codef->dispatchCount() != before) counts.closeBatch();
    }
    st.SetIterationTime(now() - t0);
    ++storms;
  }
  requireSameAsInputs("flap storm", *in.vlans, *in.lags, *lib.published);
  // Averages over all storms of the row: 18 writes for 6 pairs in 3 storms give 1.0. The status
  // writes recorded below are a plain total instead.
  double const perPair = static_cast<double>(counts.writes) / static_cast<double>(pairs * storms);
  std::string const n = std::to_string(k);
  record("B5.maxPerPairPerBatch." + n, counts.maxPerPairPerBatch);
  record("B5.writesPerPair." + n, perPair);
  record("B5.statusWrites." + n, static_cast<double>(counts.statusWrites));
  st.counters["max_writes_per_pair_per_batch"] = counts.maxPerPairPerBatch;
  st.counters["writes_per_pair_per_storm"] = perPair;
  st.counters["pairs"] = static_cast<double>(pairs);
  st.counters["batches"] = static_cast<double>(counts.batches);
}

// ---- B6: the copier's batches under a large backlog

void batchLatency(benchmark::State& st) {
  bool const small = scale().small;
  // The products, 10000 and 1000000, are spelled out in the benchmark names at registration and
  // must change together with these sizes.
  Topology const t(small ? 100 : 1000, small ? 100 : 1000);
  Inputs const in(t);
  Mox::ActivityManager* loop = Mox::activityManager();
  for (auto _ : st) {
    Library lib;
    double const t0 = now();
    lib.start(in);
    // Only the call that starts the library, before the loop has turned; it is reported apart from
    // the batches.
    double const startCall = now() - t0;
    Durmel::VlanPhyIntfCodef* codef = lib.sm->vlanPhyIntfCodef();
    codef->backlogQuantumIs(0.01);
    // Read before the first turn below, since the batches work it off.
    double const backlog = codef->backlogs();
    Durmel::VlanPhyIntfCodefState const* state = codef->codefState();
    std::uint64_t batches = 0;
    double longest = 0, total = 0;
    while (!(loop->isIdle() && state->idle())) {
      std::uint64_t const before = codef->dispatchCount();
      double const b0 = now();
      loop->runOnce(0);
      double const took = now() - b0;
      // Turns in which the copier did not run count towards neither the longest nor the total
      // time.
      if (codef->dispatchCount() == before) continue;
      // One turn may dispatch more than once, and its whole duration then stands as one sample: a
      // count going from 11 to 13 in 12 ms adds 2 batches and a longest of at least 0.012.
      batches += codef->dispatchCount() - before;
      longest = std::max(longest, took);
      total += took;
    }
    st.SetIterationTime(total);
    requireSameAsInputs("large backlog", *in.vlans, *in.lags, *lib.published);
    record("B6.backlog", backlog);
    record("B6.batches", static_cast<double>(batches));
    record("B6.longest", longest);
    record("B6.startCall", startCall);
    record("B6.total", total);
    st.counters["backlog"] = backlog;
    st.counters["batches"] = static_cast<double>(batches);
    // The recorded figures stay in seconds; only the counters shown in the row are turned into
    // milliseconds.
    st.counters["longest_batch_ms"] = longest * 1e3;
    st.counters["libSmIs_ms"] = startCall * 1e3;
  }
}

}  // namespace

std::vector<Size> memorySizes() {
  if (scale().small) return {{64, 64, 4}, {16, 512, 4}};
  return {{4094, 64, 4}, {1024, 512, 4}};
}

// The scale must be set before this is called, because sizes, names and iteration counts are
// chosen from it here.
void registerCopierBenchmarks() {
  bool const small = scale().small;
  for (Size const& size : memorySizes())
    benchmark::RegisterBenchmark(("B4/memory/" + sizeName(size.vlans, size.ports)).c_str(), memory, size.vlans,
                                 size.ports)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  // None of these is a multiple of 6, as the storm needs to end on a changed status. The fixed
  // iteration count keeps the framework from making trial runs, which would record figures of
  // their own.
  for (int k : {1, 10, 100})
    benchmark::RegisterBenchmark(("B5/flapStorm/k=" + std::to_string(k)).c_str(), coalescing, k)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(small ? 1 : 3);
  benchmark::RegisterBenchmark(small ? "B6/batches/backlog=10000" : "B6/batches/backlog=1000000", batchLatency)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

}  // namespace Bench
