// The host agent: runs the library inside the framework's event loop on a
// switch's topology (the embedded default, a scenario file, or a generated
// one of a given size), applies the scenario's script step by step and
// prints what each step changed in the published directory, then a per-VLAN
// table. It can serve the published directory to mirrors, mirror another
// agent's, and open the generic shell on the running library.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ShellEditor.h"
#include "ShellSetup.h"
#include "agent/DefaultSwitch.h"
#include "agent/Report.h"
#include "agent/Scenario.h"
#include "derivation/Root.h"
#include "mox/Activity.h"
#include "mox/AttrLogSocket.h"
#include "mox/Trace.h"
#include "replication/VlanPhyIntfCodefStateSa.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace {

using Bridging::VlanId;
using Kavro::IntfId;

char const* const usageText =
    "usage: durmel-agent [--scenario FILE | --vlans N --ports N [--lags N]]\n"
    "                    [--trace Durmel/LEVEL] [--serve SOCKET [--step-interval SECONDS]] [--shell]\n"
    "                    [--interface NAME]\n"
    "       durmel-agent --mirror SOCKET [--wait SECONDS] [--interface NAME]\n"
    "Runs the library on the embedded switch (or FILE, or a generated one), applies the\n"
    "script step by step, prints each step's changes and the per-VLAN table.\n";

struct Options {
  std::optional<std::string> scenario;
  int vlans = 0;
  int ports = 0;
  int lags = -1;
  std::optional<std::string> trace;
  std::optional<std::string> serve;
  std::optional<std::string> mirror;
  std::optional<double> stepInterval;
  double wait = 5.0;
  bool shell = false;
  std::optional<Kavro::IntfId> interface;  // one interface's VLANs instead of the table
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

long integer(std::string const& text, std::string const& option, long lo, long hi) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < lo || v > hi)
    throw UsageError(option + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
                     text + "'");
  return v;
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string const opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      std::cout << usageText;
      std::exit(0);
    }
    if (opt == "--shell") {
      o.shell = true;
      continue;
    }
    if (i + 1 >= argc) throw UsageError(opt.rfind("--", 0) == 0 ? opt + " needs a value" : "unknown argument '" + opt + "'");
    std::string const value = argv[++i];
    if (opt == "--scenario") o.scenario = value;
    else if (opt == "--vlans") o.vlans = static_cast<int>(integer(value, opt, 1, 4094));
    else if (opt == "--ports") o.ports = static_cast<int>(integer(value, opt, 1, 4096));
    else if (opt == "--lags") o.lags = static_cast<int>(integer(value, opt, 0, 512));
    else if (opt == "--trace") o.trace = value;
    else if (opt == "--serve") o.serve = value;
    else if (opt == "--mirror") o.mirror = value;
    else if (opt == "--step-interval") o.stepInterval = static_cast<double>(integer(value, opt, 0, 3600));
    else if (opt == "--wait") o.wait = static_cast<double>(integer(value, opt, 0, 3600));
    else if (opt == "--interface") {
      try {
        o.interface = Agent::interfaceOption(value);
      } catch (std::invalid_argument const& e) {
        throw UsageError(e.what());
      }
    }
    else throw UsageError("unknown option '" + opt + "'");
  }
  if (o.scenario && (o.vlans || o.ports)) throw UsageError("--scenario and --vlans/--ports exclude each other");
  if ((o.vlans != 0) != (o.ports != 0)) throw UsageError("--vlans and --ports go together");
  if (o.lags >= 0 && !o.vlans) throw UsageError("--lags needs --vlans and --ports");
  if (o.mirror && (o.scenario || o.vlans || o.serve || o.shell))
    throw UsageError("--mirror runs alone (with --trace and --interface at most)");
  return o;
}

// A generated switch: `ports` Ethernet ports, `lags` LAGs of four members
// from the first ports; every LAG and every other port is tagged in every
// VLAN. The script moves a member between LAGs and takes a port out of the
// VLANs.
Agent::Scenario generated(int vlans, int ports, int lags) {
  if (lags < 0) lags = std::min(8, ports / 8);
  lags = std::min(lags, ports / 4);
  std::ostringstream text;
  for (int l = 1; l <= lags; ++l) {
    text << "lag Port-Channel" << l;
    for (int m = 0; m < 4; ++m) text << " Ethernet" << (4 * (l - 1) + m + 1);
    text << "\nport 1-" << vlans << " Port-Channel" << l << " tagged\n";
  }
  for (int p = 4 * lags + 1; p <= ports; ++p) text << "port 1-" << vlans << " Ethernet" << p << " tagged\n";
  if (lags >= 2)
    text << "step Ethernet4 moves from Port-Channel1 to Port-Channel2\nmember-del Port-Channel1 Ethernet4\n"
         << "lag Port-Channel2 Ethernet4\n";
  if (ports > 4 * lags) text << "step Ethernet" << ports << " leaves every VLAN\nport-del 1-" << vlans << " Ethernet" << ports << "\n";
  std::istringstream in(text.str());
  return Agent::parseScenario(in, "generated");
}

Agent::Scenario loadScenario(Options const& o) {
  if (o.vlans) return generated(o.vlans, o.ports, o.lags);
  if (!o.scenario) {
    std::istringstream in(Agent::defaultSwitch);
    return Agent::parseScenario(in, "default");
  }
  std::ifstream file(*o.scenario);
  if (!file) throw std::runtime_error("cannot read scenario '" + *o.scenario + "': " + std::strerror(errno));
  return Agent::parseScenario(file, *o.scenario);
}

// Runs the loop until the copier has published everything, printing a
// progress line every second for long runs.
double settle(Durmel::LibSm* libSm, char const* what) {
  Mox::ActivityManager* loop = Mox::activityManager();
  Durmel::VlanPhyIntfCodef* copier = libSm->vlanPhyIntfCodef();
  double const start = Mox::now();
  double nextReport = start + 1.0;
  while (!stopRequested && !(loop->isIdle() && copier->codefState()->idle())) {
    loop->runOnce(0.05);
    if (Mox::now() >= nextReport) {
      std::cout << "  " << what << ": " << copier->updatesProcessed() << " of " << copier->updatesSeen()
                << " changes published\n"
                << std::flush;
      nextReport += 1.0;
    }
  }
  return Mox::now() - start;
}

// The process's resident size in MB, or -1 where the system does not say.
long residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = -1;
  if (!(statm >> pages >> resident)) return -1;
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// A progress line a second for a phase that is one long call printing
// nothing itself (libSmIs above all): a thread of its own prints the time
// spent and the process's resident size, which moves as the call builds or
// frees its state. It reads nothing of the library, so it needs no lock.
class Ticker {
 public:
  explicit Ticker(std::string what)
      : thread_([this, what = std::move(what)] {
          std::unique_lock<std::mutex> lock(mutex_);
          for (int seconds = 1; !cv_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; }); ++seconds) {
            std::cout << "  " << what << ": " << seconds << " s";
            if (long const mb = residentMb(); mb >= 0) std::cout << ", " << mb << " MB resident";
            std::cout << "\n" << std::flush;
          }
        }) {}
  ~Ticker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  Ticker(Ticker const&) = delete;
  Ticker& operator=(Ticker const&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

void runFor(double seconds) {
  double const end = Mox::now() + seconds;
  while (!stopRequested && Mox::now() < end) Mox::activityManager()->runOnce(std::min(0.1, end - Mox::now()));
}

int runAgent(Options const& o) {
  Agent::Scenario const scenario = loadScenario(o);
  // A socket that cannot be served fails before anything runs.
  Mox::Ptr<Mox::AttrLogServer> server;
  if (o.serve) server = Mox::AttrLogServer::AttrLogServerIs(*o.serve);
  auto vlans = Bridging::vlanStatusDirFactory("vlanStatus");
  auto lags = Interface::ethLagIntfStatusDirFactory("ethLagIntfStatus");
  auto published = Durmel::vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");

  double const t0 = Mox::now();
  std::size_t done = 0;
  double nextReport = t0 + 1.0;
  for (auto const& a : scenario.topology) {
    Agent::apply(a, *vlans, *lags);
    ++done;
    if (Mox::now() >= nextReport) {
      std::cout << "  building the topology: " << done << " of " << scenario.topology.size() << " lines\n"
                << std::flush;
      nextReport += 1.0;
    }
  }
  std::cout << "Topology: " << vlans->vlanStatuses() << " VLANs, " << lags->intfStatuses() << " LAGs\n" << std::flush;

  auto root = Durmel::rootFactory("durmel");
  double const t1 = Mox::now();
  Durmel::LibSm* libSm = nullptr;
  {
    Ticker ticker("start-up, in libSmIs");
    libSm = root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", vlans, lags, published).ptr();
  }
  double const startUp = Mox::now() - t1;
  double const toIdle = startUp + settle(libSm, "start-up");
  // From here on the agent follows the published directory's changes.
  Agent::PublishedWatch watch;
  {
    Ticker ticker("reading the published directory");
    watch.watch(published);
  }
  watch.recordChanges();
  std::cout << "Published " << published->statuses() << " VLANs, " << watch.entries() << " entries; idle "
            << Agent::duration(toIdle) << " after start (start-up " << Agent::duration(startUp) << ", inputs "
            << Agent::duration(t1 - t0) << ")\n";

  if (server) {
    server->entityIs(published);
    server->entityIs(libSm->vlanPhyIntfCodef()->codefState());
    server->onConnectIs([](Mox::NboAttrLog&) { std::cout << "a mirror connected\n" << std::flush; });
    std::cout << "Serving the published directory on " << *o.serve << "\n" << std::flush;
  }
  double const interval = o.stepInterval.value_or(o.serve ? 1.0 : 0.0);

  for (auto const& step : scenario.steps) {
    if (stopRequested) break;
    if (interval > 0) runFor(interval);
    std::cout << "\n" << step.title << ":\n";
    for (auto const& a : step.actions) Agent::apply(a, *vlans, *lags);
    double const took = settle(libSm, "step");
    std::size_t const n = Agent::printChanges(watch.takeChanges(), std::cout, Agent::outputWidth());
    std::cout << "  (" << n << (n == 1 ? " entry" : " entries") << " in " << Agent::duration(took) << ")\n"
              << std::flush;
  }

  std::cout << "\n";
  Agent::printPublished(*published, o.interface, std::cout);
  Durmel::VlanPhyIntfCodef* copier = libSm->vlanPhyIntfCodef();
  std::cout << "\nCopier: " << copier->updatesSeen() << " changes seen, " << copier->updatesProcessed()
            << " published in " << copier->dispatchCount() << " batches; idle "
            << (copier->codefState()->idle() ? "yes" : "no") << "\n"
            << std::flush;

  if (o.shell) {
    Mox::GenericShell shell(Mox::toGeneric(root));
    ShellSetup::addInputModelReaders(shell);
    bool const interactive = isatty(STDIN_FILENO) == 1;
    if (interactive) std::cout << "\nShell on the running library; help lists the commands.\n";
    std::string const prompt = interactive ? "durmel> " : "";
    if (interactive && ShellEditor::usable()) {
      // Lines are edited on the terminal; with a server, between the
      // loop's other work.
      ShellEditor::Editor editor(shell, std::cout, prompt);
      if (server) editor.watch();
      while (server && !stopRequested && !editor.done()) Mox::activityManager()->runOnce(0.1);
      if (!server) editor.run();
    } else if (server) {
      // Standard input is one more source of the loop, which keeps serving
      // the mirrors while the shell waits.
      std::cout << std::flush;
      Mox::ShellLoopInput input(shell, STDIN_FILENO, std::cout, prompt);
      while (!stopRequested && !input.done()) Mox::activityManager()->runOnce(0.1);
    } else {
      shell.run(std::cin, std::cout, prompt);
    }
  }
  if (server) {
    std::cout << "Serving until interrupted (Ctrl-C)\n" << std::flush;
    while (!stopRequested) Mox::activityManager()->runOnce(0.1);
  }
  {
    // Letting go of a big switch takes a while too; the order is that of
    // the declarations, backwards.
    Ticker ticker("shutting down");
    watch.unwatch();
    root = nullptr;
    published = nullptr;
    lags = nullptr;
    vlans = nullptr;
    server = nullptr;
  }
  return 0;
}

// Mirrors a serving agent and prints what each of its batches changed.
int runMirror(std::string const& path, double wait, std::optional<Kavro::IntfId> const& interface) {
  Mox::Ptr<Mox::AttrLogMirror> mirror(new Mox::AttrLogMirror());
  // The server may still be starting: try again for `wait` seconds.
  for (double const deadline = Mox::now() + wait;;) {
    try {
      mirror->connect(path);
      break;
    } catch (std::exception const&) {
      if (Mox::now() >= deadline || stopRequested) throw;
      runFor(0.1);
    }
  }
  std::cout << "Mirroring " << path << "\n" << std::flush;
  Durmel::VlanPhyIntfStatusDir* dir = nullptr;
  Agent::PublishedWatch watch;
  bool due = false;
  struct IdleWatch : Durmel::VlanPhyIntfCodefState::NotifieeConst {
    bool* due = nullptr;
    void onIdle() override { *due = *due || notifier()->idle(); }
  };
  Mox::Ptr<IdleWatch> idle(new IdleWatch);
  idle->due = &due;
  mirror->onEntityIs([&](Mox::Ptr<Mox::Entity> const& e) {
    if (auto* d = dynamic_cast<Durmel::VlanPhyIntfStatusDir*>(e.ptr())) {
      dir = d;
      watch.watch(Mox::Ptr<Durmel::VlanPhyIntfStatusDir const>(d));
    }
    if (auto* s = dynamic_cast<Durmel::VlanPhyIntfCodefState*>(e.ptr())) {
      idle->notifierIs(Mox::Ptr<Mox::PtrInterface const>(s));
      idle->isRegisteredNotifieeIs(true);
    }
  });
  mirror->onErrorIs([](Mox::String8 const& why) { std::cerr << "durmel-agent: rejected from the server: " << why << "\n"; });
  std::string closed;
  mirror->onClosedIs([&](Mox::String8 const& why) { closed = why; });
  bool first = true;
  while (!stopRequested && mirror->isConnected()) {
    bool const ran = Mox::activityManager()->runOnce(0.1);
    if (ran || !due || !dir || !mirror->log()->quiescent()) continue;
    due = false;
    if (first) {
      std::cout << "Received " << dir->statuses() << " VLANs, " << watch.entries() << " entries\n";
      Agent::printPublished(*dir, interface, std::cout);
      // What came in first is the table; changes count from here.
      watch.recordChanges();
      first = false;
    } else {
      std::cout << "Changed:\n";
      Agent::printChanges(watch.takeChanges(), std::cout, Agent::outputWidth());
    }
    std::cout << std::flush;
  }
  if (!closed.empty()) std::cout << "Connection closed: " << closed << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options const o = parseOptions(argc, argv);
    if (o.trace) {
      if (o.trace->rfind("Durmel/", 0) != 0) throw UsageError("--trace wants Durmel/LEVEL, not '" + *o.trace + "'");
      Mox::traceSpecIs(*o.trace);
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGPIPE, SIG_IGN);
    return o.mirror ? runMirror(*o.mirror, o.wait, o.interface) : runAgent(o);
  } catch (UsageError const& e) {
    std::cerr << "durmel-agent: " << e.what() << " (--help for usage)\n";
    return 2;
  } catch (std::exception const& e) {
    std::cerr << "durmel-agent: " << e.what() << "\n";
    return 1;
  }
}
