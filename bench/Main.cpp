// The benchmark program: Google Benchmark runs the benchmarks, which record
// their figures; the figures table (each with its baseline, ratio and
// target) is printed at the end and, with --figures=FILE, written there.
//
//   durmel-bench [--small] [--figures=FILE] [benchmark options...]
//
// --small runs every benchmark at a tiny size (the build's smoke run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Harness.h"

namespace Bench {

Scale& scale() {
  static Scale s;
  return s;
}

namespace {
std::map<std::string, std::vector<double>>& results() {
  static std::map<std::string, std::vector<double>> r;
  return r;
}
}  // namespace

void record(std::string const& name, double value) { results()[name].push_back(value); }

std::optional<double> recorded(std::string const& name) {
  auto it = results().find(name);
  if (it == results().end()) return std::nullopt;
  return median(it->second);
}

namespace {

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string duration(double s) {
  double const a = std::fabs(s);
  if (a < 1e-6) return fixed(s * 1e9, a < 1e-7 ? 1 : 0) + " ns";
  if (a < 1e-3) return fixed(s * 1e6, a < 1e-5 ? 2 : 1) + " µs";
  if (a < 1) return fixed(s * 1e3, a < 1e-2 ? 2 : 1) + " ms";
  return fixed(s, 2) + " s";
}

std::string bytes(double b) { return fixed(b, b < 100 ? 1 : 0) + " B"; }

std::string count(double v) {
  std::string digits = fixed(v, 0), out;
  int n = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (n && n % 3 == 0 && *it != '-') out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
    ++n;
  }
  return out;
}

struct Row {
  std::string bench, figure, durmel, baseline, ratio, target, result;
};

struct Table {
  std::vector<Row> rows;

  // A figure with a baseline: the ratio, and the target "at most `limit`x".
  void compared(std::string const& bench, std::string const& figure, std::optional<double> lib,
                std::optional<double> base, std::string (*fmt)(double), std::optional<double> limit) {
    if (!lib) return;
    Row r{bench, figure, fmt(*lib), base ? fmt(*base) : "–", "–", "–", "–"};
    if (base && *base > 0) {
      double const ratio = *lib / *base;
      r.ratio = fixed(ratio, ratio < 10 ? 2 : 1) + "x";
      if (limit) {
        r.target = "≤ " + fixed(*limit, 0) + "x";
        r.result = ratio <= *limit ? "met" : "missed";
      }
    }
    rows.push_back(r);
  }
  // A figure held against an absolute limit.
  void bounded(std::string const& bench, std::string const& figure, std::optional<double> value,
               std::string (*fmt)(double), double limit, std::string const& targetText) {
    if (!value) return;
    rows.push_back({bench, figure, fmt(*value), "–", "–", targetText, *value <= limit ? "met" : "missed"});
  }
  void info(std::string const& bench, std::string const& figure, std::optional<double> value,
            std::string (*fmt)(double)) {
    if (!value) return;
    rows.push_back({bench, figure, fmt(*value), "–", "–", "–", "–"});
  }

  std::string markdown() const {
    std::ostringstream os;
    os << "| | Figure | Durmel | Baseline | Ratio | Target | Result |\n";
    os << "|---|---|---:|---:|---:|---|---|\n";
    for (Row const& r : rows)
      os << "| " << r.bench << " | " << r.figure << " | " << r.durmel << " | " << r.baseline << " | " << r.ratio
         << " | " << r.target << " | " << r.result << " |\n";
    return os.str();
  }
};

std::optional<double> sum(std::optional<double> a, std::optional<double> b, double scaleBy) {
  if (!a || !b) return std::nullopt;
  return (*a + *b) * scaleBy;
}

std::string figures() {
  bool const small = scale().small;
  Table t;
  std::vector<std::pair<int, int>> const sizes =
      small ? std::vector<std::pair<int, int>>{{64, 64}, {16, 512}} : std::vector<std::pair<int, int>>{{4094, 64}, {1024, 512}};
  for (auto [v, p] : sizes) {
    std::string const n = sizeName(v, p);
    t.compared("B1", "Start-up per published entry, " + std::to_string(v) + " VLANs x " + std::to_string(p) +
                         " ports (" + count(static_cast<double>(v) * p) + " entries)",
               recorded("B1.durmel." + n), recorded("B1.baseline." + n), duration, 6);
  }
  int const churnVlans = small ? 64 : 4094;
  for (Churn const& run : churnRuns()) {
    std::string const what = run.memberEvery == 100 ? " random changes (1 in 100 a membership change)"
                             : run.memberEvery == 0 ? " random port-status changes only"
                                                    : " random membership changes only";
    t.compared("B2",
               "Churn per change: " + count(static_cast<double>(run.changes)) + what + ", " +
                   std::to_string(churnVlans) + " VLANs x 64 ports, then run to idle",
               recorded("B2.durmel." + run.name), recorded("B2.baseline." + run.name), duration,
               run.name == "mixed" ? std::optional<double>(8) : std::nullopt);
  }
  for (int v : {10, 100, 1000}) {
    std::string const n = std::to_string(v);
    t.compared("B3", "LAG member join and leave, per VLAN per change, LAG in " + n + " VLANs",
               sum(recorded("B3.durmel.join." + n), recorded("B3.durmel.leave." + n), 0.5),
               sum(recorded("B3.baseline.join." + n), recorded("B3.baseline.leave." + n), 0.5), duration, std::nullopt);
  }
  {
    auto const a = sum(recorded("B3.durmel.join.1000"), recorded("B3.durmel.leave.1000"), 0.5);
    auto const b = sum(recorded("B3.durmel.join.10"), recorded("B3.durmel.leave.10"), 0.5);
    if (a && b && *b > 0)
      t.bounded("B3", "Per-VLAN cost at V=1000 over V=10 (flat: at most 1.5)", *a / *b,
                [](double r) { return fixed(r, 2); }, 1.5, "≤ 1.5");
  }
  for (auto [v, p] : sizes) {
    std::string const n = sizeName(v, p);
    t.compared("B4", "Live bytes per published entry, everything the library holds, " + n,
               recorded("B4.durmel." + n), recorded("B4.baseline." + n), bytes, 4);
    t.info("B4", "… of which one directory holding the result (the library holds two), " + n,
           recorded("B4.oneDir." + n), bytes);
  }
  for (int k : {1, 10, 100}) {
    std::string const n = std::to_string(k);
    auto const mean = recorded("B5.writesPerPair." + n);
    t.bounded("B5",
              "Flap storm, " + n + " change" + (k == 1 ? "" : "s") +
                  " per pair between batches: most writes of one pair in one batch" +
                  (mean ? " (writes per changed pair per storm: " + fixed(*mean, 2) + ")" : ""),
              recorded("B5.maxPerPairPerBatch." + n), [](double v) { return fixed(v, 0); }, 1, "≤ 1");
  }
  {
    auto const backlog = recorded("B6.backlog");
    std::string const what = backlog ? count(*backlog) + "-pair backlog, quantum 10 ms" : "backlog";
    t.info("B6", "Batches to publish a " + what, recorded("B6.batches"), count);
    t.bounded("B6", "Longest batch, " + what, recorded("B6.longest"), duration, 0.011, "≤ 11 ms");
    t.info("B6", "libSmIs call that fills the backlog (the derivation, before any batch)", recorded("B6.startCall"),
           duration);
  }
  {
    auto const entries = recorded("B7.entries");
    std::string const n = entries ? count(*entries) : "the";
    t.compared("B7", "Initial sync to a mirror process: bytes on the wire per entry (raw: 26)",
               recorded("B7.durmel.bytesPerEntry"), recorded("B7.durmel.bytesPerEntry") ? std::optional<double>(26) : std::nullopt,
               bytes, 2);
    t.compared("B7", "Initial sync of " + n + " entries to a mirror process, mount to complete copy (raw: 26-byte entries to a reader)",
               recorded("B7.durmel.time"), recorded("B7.raw.time"), duration, 3);
  }
  return t.markdown();
}

}  // namespace
}  // namespace Bench

int main(int argc, char** argv) {
  std::string figuresFile;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--small") == 0) {
      Bench::scale().small = true;
      continue;
    }
    if (i > 0 && std::strncmp(argv[i], "--figures=", 10) == 0) {
      figuresFile = argv[i] + 10;
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  Bench::registerDerivationBenchmarks();
  Bench::registerCopierBenchmarks();
  Bench::registerReplicationBenchmarks();
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::string const table = Bench::figures();
  std::cout << "\n" << table << std::flush;
  if (!figuresFile.empty()) {
    std::ofstream out(figuresFile);
    out << table;
    if (!out) {
      std::cerr << "durmel-bench: cannot write " << figuresFile << "\n";
      return 1;
    }
  }
  return 0;
}
