// The benchmark program: Google Benchmark runs the benchmarks, which record
// their figures; the figures table (each with its baseline, ratio and
// target) is printed at the end and, with --figures=FILE, written there.
//
//   durmel-bench [--small] [--figures=FILE] [benchmark options...]
//   durmel-bench --child MODE ARGS...   (a child process of a benchmark)
//
// --small runs every benchmark at a tiny size (the build's smoke run).
// Repetitions run randomly interleaved, unless the options say otherwise: a
// row's repetitions, and those of its baseline, are spread over the whole
// run, so that a figure and the one it is compared with meet the machine's
// passing states alike instead of each catching one.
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
#include "Launcher.h"

namespace Bench {

// Made on first use. The registration functions already read `small`, so main has to set it before
// it calls them.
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

// Appends and never overwrites: a benchmark that runs several times leaves one value per call, and
// recorded reduces them to their median.
void record(std::string const& name, double value) { results()[name].push_back(value); }

// Gives nullopt for a name nothing was recorded under, for example when a filter left the
// benchmark out; the table then drops the row or shows a dash.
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

// Takes seconds and picks the unit by magnitude, with fewer decimals as the number grows: 2.5e-8
// gives 25.0 ns, 2.5e-7 gives 250 ns, 0.0123 gives 12.3 ms. The unit is chosen before rounding, so
// 9.999e-7 comes out as 1000 ns, not as 1.00 µs.
std::string duration(double s) {
  double const a = std::fabs(s);
  if (a < 1e-6) return fixed(s * 1e9, a < 1e-7 ? 1 : 0) + " ns";
  if (a < 1e-3) return fixed(s * 1e6, a < 1e-5 ? 2 : 1) + " µs";
  if (a < 1) return fixed(s * 1e3, a < 1e-2 ? 2 : 1) + " ms";
  return fixed(s, 2) + " s";
}

std::string bytes(double b) { return fixed(b, b < 100 ? 1 : 0) + " B"; }

// Rounds to a whole number and builds the text from its last digit forwards, with a comma after
// each three digits: 262016 becomes 262,016.
std::string count(double v) {
  std::string digits = fixed(v, 0), out;
  int n = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    // A comma is put in only when another digit follows to its left, so -123 does not turn into
    // -,123.
    if (n && n % 3 == 0 && *it != '-') out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
    ++n;
  }
  return out;
}

// Holds finished text, not numbers. Rows are filled by position, so the order of the fields is
// part of every initializer in Table and has to match the columns that markdown prints.
struct Row {
  std::string bench, figure, durmel, map, mapRatio, dense, denseRatio, target, result;
};

// Keeps about three significant digits: 1.234 gives 1.23x, 12.34 gives 12.3x and 1234 gives 1234x.
std::string ratioText(double r) { return fixed(r, r < 10 ? 2 : r < 1000 ? 1 : 0) + "x"; }

// Collects rows in the order they are added. The methods take optionals so that a partial run
// still gives a table: without its main figure a row is left out altogether.
struct Table {
  std::vector<Row> rows;

  // A figure against the two baselines; the target, when there is one, is
  // "at most `limit` times the map baseline".
  void compared(std::string const& bench, std::string const& figure, std::optional<double> lib,
                std::optional<double> map, std::optional<double> dense, std::string (*fmt)(double),
                std::optional<double> limit) {
    if (!lib) return;
    // Starts with dashes throughout; a missing baseline leaves its cells that way.
    Row r{bench, figure, fmt(*lib), "–", "–", "–", "–", "–", "–"};
    if (map) r.map = fmt(*map);
    if (dense) r.dense = fmt(*dense);
    if (dense && *dense > 0) r.denseRatio = ratioText(*lib / *dense);
    // A zero baseline is shown but not divided by, and then the row gets neither target nor
    // result.
    if (map && *map > 0) {
      double const ratio = *lib / *map;
      r.mapRatio = ratioText(ratio);
      if (limit) {
        // A whole limit is printed without decimals: 8 gives "≤ 8x map", 1.5 gives "≤ 1.5x map".
        r.target = "≤ " + fixed(*limit, *limit == std::floor(*limit) ? 0 : 1) + "x map";
        // The unrounded ratio decides, so 8.004 against a limit of 8 reads 8.00x and is still
        // missed.
        r.result = ratio <= *limit ? "met" : "missed";
      }
    }
    rows.push_back(r);
  }
  // A figure against one reference (a raw transfer, a payload size), in the
  // map column.
  void against(std::string const& bench, std::string const& figure, std::optional<double> lib,
               std::optional<double> ref, std::string (*fmt)(double), double limit, std::string const& what) {
    // Unlike compared, this needs both values: without the reference there is no row.
    if (!lib || !ref) return;
    Row r{bench, figure, fmt(*lib), fmt(*ref), "–", "–", "–", "≤ " + fixed(limit, 1) + "x " + what, "–"};
    if (*ref > 0) {
      r.mapRatio = ratioText(*lib / *ref);
      r.result = *lib / *ref <= limit ? "met" : "missed";
    }
    rows.push_back(r);
  }
  // A figure held against an absolute limit.
  void bounded(std::string const& bench, std::string const& figure, std::optional<double> value,
               std::string (*fmt)(double), double limit, std::string const& targetText) {
    // `limit` is in the unit of `value` before formatting, and `targetText` is printed as given,
    // so the two must be changed together.
    if (!value) return;
    rows.push_back({bench, figure, fmt(*value), "–", "–", "–", "–", targetText, *value <= limit ? "met" : "missed"});
  }
  // One Durmel figure over another, held against `limit`.
  void quotient(std::string const& bench, std::string const& figure, std::optional<double> a, std::optional<double> b,
                double limit) {
    if (!a || !b || *b <= 0) return;
    // The lambda captures nothing, which lets it convert to the plain function pointer that `fmt`
    // is.
    bounded(
        bench, figure, *a / *b, [](double r) { return fixed(r, 2); }, limit, "≤ " + fixed(limit, 1));
  }
  void info(std::string const& bench, std::string const& figure, std::optional<double> value,
            std::string (*fmt)(double)) {
    if (!value) return;
    rows.push_back({bench, figure, fmt(*value), "–", "–", "–", "–", "–", "–"});
  }

  // Cells are written unescaped, so a label must not contain a vertical bar. The header, the
  // alignment line and each row have nine cells.
  std::string markdown() const {
    std::ostringstream os;
    os << "| | Figure | Durmel | Map baseline | Ratio to map | Dense baseline | Ratio to dense | Target | Result |\n";
    os << "|---|---|---:|---:|---:|---:|---:|---|---|\n";
    for (Row const& r : rows)
      os << "| " << r.bench << " | " << r.figure << " | " << r.durmel << " | " << r.map << " | " << r.mapRatio << " | "
         << r.dense << " | " << r.denseRatio << " | " << r.target << " | " << r.result << " |\n";
    return os.str();
  }
};

// Gives nothing unless both parts were recorded, so half a figure never passes for a whole one.
std::optional<double> sum(std::optional<double> a, std::optional<double> b, double scaleBy) {
  if (!a || !b) return std::nullopt;
  return (*a + *b) * scaleBy;
}

std::string vlansByPorts(int v, int p) { return std::to_string(v) + " VLANs x " + std::to_string(p) + " ports"; }

// A B3 figure: join and leave, per VLAN per change.
std::optional<double> memberChange(std::string const& who, std::string const& n) {
  // The factor 0.5 makes the sum a mean over the two changes: a join of 300 ns and a leave of 100
  // ns give 200 ns.
  return sum(recorded("B3." + who + ".join." + n), recorded("B3." + who + ".leave." + n), 0.5);
}

// Finds the results by name alone. A name built here has to equal, character for character, the
// one given to record; a mismatch raises no error, the row or cell is just missing. Call it after
// the benchmarks have run.
std::string figures() {
  bool const small = scale().small;
  Table t;
  for (Size const& size : startupSizes()) {
    std::string const n = sizeName(size.vlans, size.ports);
    t.compared("B1",
               "Start-up per published entry, " + vlansByPorts(size.vlans, size.ports) + " (" +
                   count(static_cast<double>(size.vlans) * size.ports) + " entries), from libSmIs to idle",
               recorded("B1.durmel." + n), recorded("B1.map." + n), recorded("B1.dense." + n), duration, size.target);
  }
  // Goes only into the row's text; the results are looked up by the run's name.
  int const churnVlans = small ? 64 : 4094;
  for (Churn const& run : churnRuns()) {
    std::string const what = run.memberEvery == 100 ? " random changes (1 in 100 a membership change)"
                             : run.memberEvery == 0 ? " random port-status changes only"
                                                    : " random membership changes only";
    // Other runs still get their ratios, but no target and no verdict.
    std::optional<double> const limit =
        run.name == "mixed" || run.name == "portStatus" ? std::optional<double>(8) : std::nullopt;
    t.compared("B2",
               "Churn per change: " + count(static_cast<double>(run.changes)) + what + ", " +
                   vlansByPorts(churnVlans, 64) + ", then run to idle",
               recorded("B2.durmel." + run.name), recorded("B2.map." + run.name), recorded("B2.dense." + run.name),
               duration, limit);
  }
  for (int p : {b3Ports, b3LargePorts}) {
    std::vector<int> const vlans = lagMemberVlans(p);
    for (int v : vlans) {
      std::string const n = lagMemberName(v, p);
      t.compared("B3",
                 "LAG member join and leave, per VLAN per change, " + std::to_string(p) + " ports, LAG in " +
                     std::to_string(v) + " VLANs",
                 memberChange("durmel", n), memberChange("map", n), memberChange("dense", n), duration, std::nullopt);
    }
    // The first and last entries serve as the low and high end, so the list must not be empty and
    // its order matters.
    int const lo = vlans.front(), hi = vlans.back();
    // A cost per VLAN that does not depend on the number of VLANs gives a quotient near 1; up to
    // 1.5 counts as flat.
    t.quotient("B3",
               "Per-VLAN cost, " + std::to_string(p) + " ports: LAG in " + std::to_string(hi) + " VLANs over " +
                   std::to_string(lo) + " (flat)",
               memberChange("durmel", lagMemberName(hi, p)), memberChange("durmel", lagMemberName(lo, p)), 1.5);
  }
  for (Size const& size : memorySizes()) {
    std::string const n = sizeName(size.vlans, size.ports);
    t.compared("B4", "Live bytes per published entry, everything the library holds, " + n, recorded("B4.durmel." + n),
               recorded("B4.map." + n), recorded("B4.dense." + n), bytes, size.target);
    t.info("B4", "… of which one directory holding the result (the library holds two), " + n,
           recorded("B4.oneDir." + n), bytes);
  }
  for (int k : {1, 10, 100}) {
    std::string const n = std::to_string(k);
    // The mean is only quoted in the label; the verdict rests on the maximum.
    auto const mean = recorded("B5.writesPerPair." + n);
    t.bounded(
        "B5",
        "Flap storm, " + n + " change" + (k == 1 ? "" : "s") +
            " per pair between batches: most writes of one pair in one batch" +
            (mean ? " (writes per changed pair per storm: " + fixed(*mean, 2) + ")" : ""),
        recorded("B5.maxPerPairPerBatch." + n), [](double v) { return fixed(v, 0); }, 1, "≤ 1");
  }
  {
    auto const backlog = recorded("B6.backlog");
    std::string const what = backlog ? count(*backlog) + "-pair backlog, quantum 10 ms" : "backlog";
    t.info("B6", "Batches to publish a " + what, recorded("B6.batches"), count);
    // The limit is in seconds, as duration expects: 0.011 is the 10 ms quantum plus 1 ms.
    t.bounded("B6", "Longest batch, " + what, recorded("B6.longest"), duration, 0.011, "≤ 11 ms");
    t.info("B6", "libSmIs call that fills the backlog (the derivation, before any batch)", recorded("B6.startCall"),
           duration);
  }
  {
    auto const entries = recorded("B7.entries");
    std::string const n = entries ? count(*entries) : "the";
    // The reference is a constant, the 2 + 8 + 16 bytes of a raw entry. The factor 1.2 allows 26 *
    // 1.2 = 31.2 bytes per entry.
    t.against("B7", "Initial sync to a mirror process: bytes on the wire per entry (reference: the 26-byte payload)",
              recorded("B7.durmel.bytesPerEntry"),
              recorded("B7.durmel.bytesPerEntry") ? std::optional<double>(26) : std::nullopt, bytes, 1.2, "payload");
    // Needs both the library's and the raw socket's time, so running just one of the two
    // benchmarks leaves this row out.
    t.against(
        "B7",
        "Initial sync of " + n +
            " entries to a mirror process, mount to complete copy (reference: 26-byte entries through a raw socket)",
        recorded("B7.durmel.time"), recorded("B7.raw.time"), duration, 2, "raw");
  }
  {
    std::vector<Size> const sizes = onePairSizes();
    for (Size const& size : sizes) {
      std::string const n = sizeName(size.vlans, size.ports);
      t.compared("B8", "One port-status change on an idle library, then run to idle, " + n, recorded("B8.durmel." + n),
                 recorded("B8.map." + n), recorded("B8.dense." + n), duration, std::nullopt);
    }
    std::string const lo = sizeName(sizes.front().vlans, sizes.front().ports);
    std::string const hi = sizeName(sizes.back().vlans, sizes.back().ports);
    // Compares the last size with the first, both for the library, to show whether the cost of one
    // change grows with the size of the whole.
    t.quotient("B8", "One pair on an idle library: " + hi + " over " + lo, recorded("B8.durmel." + hi),
               recorded("B8.durmel." + lo), 2);
  }
  {
    std::string const n = sizeName(removalSize().vlans, removalSize().ports);
    t.compared("B9", "Removing a LAG's port status (4 members) from one VLAN, " + n + ": the removal call",
               recorded("B9.durmel.lag"), recorded("B9.map.lag"), recorded("B9.dense.lag"), duration, std::nullopt);
    t.compared("B9", "Removing a plain port's port status from one VLAN, " + n + ": the removal call",
               recorded("B9.durmel.port"), recorded("B9.map.port"), recorded("B9.dense.port"), duration, std::nullopt);
    // The limit of 2 is between two figures of the library itself; the baselines play no part in
    // it.
    t.quotient("B9", "LAG port-status removal over a plain port's", recorded("B9.durmel.lag"),
               recorded("B9.durmel.port"), 2);
  }
  {
    Size const size = agentSize();
    std::string const what = "durmel-agent --vlans " + std::to_string(size.vlans) + " --ports " +
                             std::to_string(size.ports) + ", whole process";
    t.info("B10", what + ": wall time", recorded("B10.time"), duration);
    // The recorded value is divided by 1e6, so these are decimal megabytes, not MiB.
    t.info("B10", what + ": peak RSS", recorded("B10.peakRss"), [](double b) { return fixed(b / 1e6, 0) + " MB"; });
  }
  return t.markdown();
}

}  // namespace
}  // namespace Bench

int main(int argc, char** argv) {
  // Comes before everything else, so a child neither starts a launcher of its own nor has its
  // arguments read as benchmark options. Skipping two arguments makes MODE the child's argv[0].
  if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return Bench::replicationChild(argc - 2, argv + 2);
  std::string figuresFile;
  // Collects what is passed on to the benchmark library. This program's own options are held back,
  // as the library would report them as unrecognized.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--small") == 0) {
      Bench::scale().small = true;
      continue;
    }
    if (i > 0 && std::strncmp(argv[i], "--figures=", 10) == 0) {
      // Skips the 10 characters of "--figures=". An empty name is the same as not giving the
      // option: no file is written.
      figuresFile = argv[i] + 10;
      continue;
    }
    args.push_back(argv[i]);
    if (i == 0) {
      // Static because `args` keeps a pointer to it beyond this block. It goes in right after the
      // program name, ahead of the user's options, so that the same flag given by the user comes
      // later and wins.
      static char interleave[] = "--benchmark_enable_random_interleaving=true";
      args.push_back(interleave);
    }
  }
  Bench::startLauncher();
  // Counted before the null is added: as with argv, the terminator is there but not part of the
  // count.
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  Bench::registerDerivationBenchmarks();
  Bench::registerCopierBenchmarks();
  Bench::registerReplicationBenchmarks();
  Bench::registerChangeBenchmarks();
  Bench::registerAgentBenchmarks();
  // Removes the flags it knows from `args` and lowers `n`, so whatever remains after the program
  // name is a mistake in the command line.
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only after the last benchmark, since benchmarks start their child processes through the
  // launcher.
  Bench::stopLauncher();

  std::string const table = Bench::figures();
  // Printed before the file is tried, so a file that cannot be opened costs the exit status but
  // not the figures.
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
