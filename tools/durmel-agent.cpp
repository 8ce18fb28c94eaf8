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
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "Cli.h"
#include "ShellEditor.h"
#include "ShellSetup.h"
#include "agent/DefaultSwitch.h"
#include "agent/Json.h"
#include "agent/Report.h"
#include "agent/Scenario.h"
#include "derivation/LibSm.h"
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
    "usage: durmel-agent [--scenario FILE | --vlans N --ports N [--lags N]] [--json]\n"
    "                    [--trace Durmel/LEVEL] [--serve SOCKET] [--step-interval SECONDS] [--shell]\n"
    "                    [--interface NAME]\n"
    "       durmel-agent --mirror SOCKET [--wait SECONDS] [--reconnect] [--json] [--interface NAME] [--trace "
    "Durmel/LEVEL]\n"
    "Runs the library on the embedded switch (or FILE, or a generated one), applies the\n"
    "script step by step, prints each step's changes and the per-VLAN table; serves the\n"
    "published directory to mirrors, or mirrors a serving agent's.";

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
  bool reconnect = false;
  bool shell = false;
  bool json = false;
  std::optional<Kavro::IntfId> interface;  // one interface's VLANs instead of the table
};

using Cli::UsageError;

volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

// The one facility the agent turns on: "Durmel/N" (levels 0 to N) or
// "Durmel/L1,L2,..." (those levels), levels 0 to 9.
void checkTrace(std::string const& spec) {
  std::string const facility = spec.substr(0, spec.find('/'));
  if (facility != "Durmel")
    throw UsageError("--trace: unknown facility '" + facility + "' in '" + spec +
                     "' (the library's is Durmel: --trace Durmel/LEVEL)");
  try {
    Mox::traceSpecIs(spec);
  } catch (std::exception const& e) {
    throw UsageError(std::string("--trace: ") + e.what());
  }
}

// Returns an exit code when the command line asked for help or the version.
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
  CLI::App app;
  Cli::setUp(app, usageText);
  std::string scenario, vlans, ports, lags, trace, serve, mirror, stepInterval, wait, interface;
  app.add_option("--scenario", scenario, "Run FILE's topology and script (see the README)")->type_name("FILE");
  app.add_option("--vlans", vlans, "A generated switch of N VLANs (1-4094), with --ports")->type_name("N");
  app.add_option("--ports", ports, "... of N Ethernet ports (1-4096)")->type_name("N");
  app.add_option("--lags", lags, "... and N LAGs of four members (0-512; default up to 8)")->type_name("N");
  app.add_option("--trace", trace, "Turn the library's trace facility on (levels 0-9; to standard error)")
      ->type_name("Durmel/LEVEL");
  app.add_option("--serve", serve, "Serve the published directory on a Unix socket until interrupted")
      ->type_name("SOCKET");
  app.add_option("--step-interval", stepInterval,
                 "Seconds between steps, fractions allowed (default 1 with --serve, else 0)")
      ->type_name("SECONDS");
  app.add_flag("--shell", o.shell, "Open the generic shell on the running library after the script");
  app.add_flag("--json", o.json, "Write JSON, one object per line, instead of text");
  app.add_option("--mirror", mirror, "Mirror the agent serving on SOCKET and print what each batch changes")
      ->type_name("SOCKET");
  app.add_option("--wait", wait, "With --mirror: how long to try to connect at first (default 5)")
      ->type_name("SECONDS");
  app.add_flag("--reconnect", o.reconnect, "With --mirror: reconnect with backoff when the server goes away");
  app.add_option("--interface", interface, "Show one Ethernet port's VLANs instead of the table")->type_name("NAME");
  if (auto rc = Cli::parse(app, argc, argv)) return rc;

  auto given = [&](char const* option) { return app.count(option) > 0; };
  if (given("--scenario")) o.scenario = scenario;
  if (given("--vlans")) o.vlans = static_cast<int>(Cli::integer(vlans, "--vlans", 1, 4094));
  if (given("--ports")) o.ports = static_cast<int>(Cli::integer(ports, "--ports", 1, 4096));
  if (given("--lags")) o.lags = static_cast<int>(Cli::integer(lags, "--lags", 0, 512));
  if (given("--trace")) o.trace = trace;
  if (given("--serve")) o.serve = serve;
  if (given("--mirror")) o.mirror = mirror;
  if (given("--step-interval")) o.stepInterval = Cli::seconds(stepInterval, "--step-interval", 3600);
  if (given("--wait")) o.wait = Cli::seconds(wait, "--wait", 3600);
  if (given("--interface")) {
    try {
      o.interface = Agent::interfaceOption(interface);
    } catch (std::invalid_argument const& e) {
      throw UsageError(e.what());
    }
  }

  if (o.mirror) {
    for (char const* other : {"--scenario", "--vlans", "--ports", "--lags", "--serve", "--step-interval", "--shell"})
      if (given(other)) throw UsageError(std::string(other) + " does not apply to --mirror, which runs no library");
  }
  Cli::onlyWith(app, "--wait", o.mirror.has_value(), "--mirror");
  Cli::onlyWith(app, "--reconnect", o.mirror.has_value(), "--mirror");
  if (o.scenario && (o.vlans || o.ports)) throw UsageError("--scenario and --vlans/--ports exclude each other");
  if ((o.vlans != 0) != (o.ports != 0)) throw UsageError("--vlans and --ports go together");
  Cli::onlyWith(app, "--lags", o.vlans != 0, "--vlans and --ports");
  if (o.json && o.shell) throw UsageError("--json does not apply with --shell, whose answers are text");
  if (o.json && o.interface)
    throw UsageError("--interface does not apply with --json, whose table holds every interface");
  if (o.trace) checkTrace(*o.trace);
  return std::nullopt;
}

// "1 VLAN", "2 VLANs".
std::string count(std::size_t n, char const* one, char const* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Progress lines go with the text, or to standard error beside JSON.
std::ostream* progress = &std::cout;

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
  if (ports > 4 * lags)
    text << "step Ethernet" << ports << " leaves every VLAN\nport-del 1-" << vlans << " Ethernet" << ports << "\n";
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
      *progress << "  " << what << ": " << copier->updatesProcessed() << " of " << copier->updatesSeen()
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
            *progress << "  " << what << ": " << seconds << " s";
            if (long const mb = residentMb(); mb >= 0) *progress << ", " << mb << " MB resident";
            *progress << "\n" << std::flush;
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

using Agent::Json::json;

// The server of --serve, which tells of its mirrors as they come and go;
// null without the option.
Mox::Ptr<Mox::AttrLogServer> announcingServer(Options const& o) {
  Mox::Ptr<Mox::AttrLogServer> server;
  if (o.serve) server = Mox::AttrLogServer::AttrLogServerIs(*o.serve);
  if (server) {
    // A mirror may connect as soon as the loop runs, before anything is
    // served. Told inside the loop: written and flushed here, checked by the loop.
    Mox::AttrLogServer* s = server.ptr();
    bool const asJson = o.json;
    server->onErrorIs([](Mox::String8 const& why) { Cli::error(why); });
    server->onConnectIs([s, asJson](Mox::NboAttrLog&) {
      if (asJson)
        Agent::Json::writeLine({{"type", "mirror"}, {"event", "connected"}, {"mirrors", s->logs().size()}}, std::cout);
      else std::cout << "a mirror connected\n";
      std::cout << std::flush;
    });
    server->onDisconnectIs([s, asJson](Mox::NboAttrLog&, Mox::String8 const& why) {
      // The server still holds the connection that ends.
      if (asJson)
        Agent::Json::writeLine(
            {{"type", "mirror"}, {"event", "disconnected"}, {"reason", why}, {"mirrors", s->logs().size() - 1}},
            std::cout);
      else std::cout << "a mirror disconnected (" << why << ")\n";
      std::cout << std::flush;
    });
  }
  return server;
}

// The shell on the running library, on standard input; with a server
// (`serving`), the loop keeps serving the mirrors while it waits. True when a
// command failed.
bool runShell(Mox::Ptr<Durmel::Root> const& root, bool serving) {
  Mox::GenericShell shell(Mox::toGeneric(root));
  ShellSetup::addInputModelReaders(shell);
  // Answers on standard output, failures on standard error.
  shell.errorStreamIs(&std::cerr, Cli::programName() + ": ");
  bool const interactive = isatty(STDIN_FILENO) == 1;
  if (interactive) std::cout << "\nShell on the running library; help lists the commands.\n";
  std::string const prompt = interactive ? "durmel> " : "";
  if (interactive && ShellEditor::usable()) {
    // Lines are edited on the terminal; with a server, between the
    // loop's other work.
    ShellEditor::Editor editor(shell, std::cout, prompt);
    if (serving) editor.watch();
    while (serving && !stopRequested && !editor.done()) Mox::activityManager()->runOnce(0.1);
    if (!serving) editor.run();
  } else if (serving) {
    // Standard input is one more source of the loop, which keeps serving
    // the mirrors while the shell waits.
    Cli::flushOut();
    Mox::ShellLoopInput input(shell, STDIN_FILENO, std::cout, prompt);
    while (!stopRequested && !input.done()) Mox::activityManager()->runOnce(0.1);
  } else {
    shell.run(std::cin, std::cout, prompt);
  }
  Cli::flushOut();
  return shell.errors() != 0;
}

int runAgent(Options const& o) {
  Agent::Scenario const scenario = loadScenario(o);
  // A socket that cannot be served fails before anything runs.
  Mox::Ptr<Mox::AttrLogServer> server = announcingServer(o);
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
      *progress << "  building the topology: " << done << " of " << scenario.topology.size() << " lines\n"
                << std::flush;
      nextReport += 1.0;
    }
  }
  if (o.json)
    Agent::Json::writeLine({{"type", "topology"}, {"vlans", vlans->vlanStatuses()}, {"lags", lags->intfStatuses()}},
                           std::cout);
  else
    std::cout << "Topology: " << count(vlans->vlanStatuses(), "VLAN", "VLANs") << ", "
              << count(lags->intfStatuses(), "LAG", "LAGs") << "\n";
  Cli::flushOut();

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
  if (o.json)
    Agent::Json::writeLine({{"type", "published"},
                            {"vlans", published->statuses()},
                            {"entries", watch.entries()},
                            {"toIdle", toIdle},
                            {"startUp", startUp},
                            {"inputs", t1 - t0}},
                           std::cout);
  else
    std::cout << "Published " << count(published->statuses(), "VLAN", "VLANs") << ", "
              << count(watch.entries(), "entry", "entries") << "; idle " << Agent::duration(toIdle)
              << " after start (start-up " << Agent::duration(startUp) << ", inputs " << Agent::duration(t1 - t0)
              << ")\n";

  if (server) {
    server->entityIs(published);
    server->entityIs(libSm->vlanPhyIntfCodef()->codefState());
    if (o.json) Agent::Json::writeLine({{"type", "serving"}, {"socket", *o.serve}}, std::cout);
    else std::cout << "Serving the published directory on " << *o.serve << "\n";
  }
  Cli::flushOut();
  double const interval = o.stepInterval.value_or(o.serve ? 1.0 : 0.0);

  int number = 0;
  for (auto const& step : scenario.steps) {
    if (stopRequested) break;
    ++number;
    if (interval > 0) runFor(interval);
    Cli::flushOut();
    // A step without a title is named by its number.
    std::string const heading = step.title.empty() ? "Step " + std::to_string(number) : step.title;
    if (!o.json) std::cout << "\n" << heading << ":\n";
    for (auto const& a : step.actions) Agent::apply(a, *vlans, *lags);
    double const took = settle(libSm, "step");
    if (o.json) {
      json changes = Agent::Json::changes(watch.takeChanges());
      std::size_t const n = changes.size();
      Agent::Json::writeLine({{"type", "step"},
                              {"step", number},
                              {"title", step.title},
                              {"changes", std::move(changes)},
                              {"entries", n},
                              {"seconds", took}},
                             std::cout);
    } else {
      std::size_t const n = Agent::printChanges(watch.takeChanges(), std::cout, Agent::outputWidth());
      std::cout << "  (" << n << (n == 1 ? " entry" : " entries") << " in " << Agent::duration(took) << ")\n";
    }
    Cli::flushOut();
  }

  Durmel::VlanPhyIntfCodef* copier = libSm->vlanPhyIntfCodef();
  if (o.json) {
    Agent::Json::writeTableLine({{"type", "table"}, {"vlans", published->statuses()}, {"entries", watch.entries()}},
                                *published, std::cout);
    Agent::Json::writeLine({{"type", "copier"},
                            {"updatesSeen", copier->updatesSeen()},
                            {"updatesProcessed", copier->updatesProcessed()},
                            {"dispatchCount", copier->dispatchCount()},
                            {"idle", copier->codefState()->idle()}},
                           std::cout);
  } else {
    std::cout << "\n";
    Agent::printPublished(*published, o.interface, std::cout);
    std::cout << "\nCopier: " << copier->updatesSeen() << " changes seen, " << copier->updatesProcessed()
              << " published in " << copier->dispatchCount() << " batches; idle "
              << (copier->codefState()->idle() ? "yes" : "no") << "\n";
  }
  Cli::flushOut();

  int rc = Cli::exitOk;
  if (o.shell && runShell(root, static_cast<bool>(server))) rc = Cli::exitFailure;
  if (server) {
    if (!o.json) std::cout << "Serving until interrupted (Ctrl-C)\n";
    Cli::flushOut();
    while (!stopRequested) {
      Mox::activityManager()->runOnce(0.1);
      Cli::flushOut();
    }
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
  return rc;
}

// "14:50:01.234 UTC".
std::string clockText(double epochSeconds) {
  auto const whole = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  gmtime_r(&whole, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d UTC", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>((epochSeconds - static_cast<double>(whole)) * 1000) % 1000);
  return text;
}

// Mirrors a serving agent and prints what each of its batches changed; with
// `reconnect`, a server that goes away is waited for (with backoff) and its
// whole state is shown again once it is back.
int runMirror(Options const& o) {
  std::string const& path = *o.mirror;
  Mox::Ptr<Mox::AttrLogMirror> mirror(new Mox::AttrLogMirror());
  // The server may still be starting: try again for `wait` seconds.
  for (double const deadline = Mox::now() + o.wait;;) {
    try {
      mirror->connect(path);
      break;
    } catch (std::exception const&) {
      if (Mox::now() >= deadline || stopRequested) throw;
      runFor(0.1);
    }
  }
  auto announce = [&] {
    if (o.json)
      Agent::Json::writeLine({{"type", "connected"}, {"time", Agent::Json::wallTime()}, {"socket", path}}, std::cout);
    else std::cout << "Mirroring " << path << "\n";
    Cli::flushOut();
  };
  announce();
  Durmel::VlanPhyIntfStatusDir* dir = nullptr;
  Durmel::VlanPhyIntfCodefState* state = nullptr;
  Agent::PublishedWatch watch;
  // A report is due when the copier's state turns idle, and once the whole
  // state has come in after each connect.
  bool due = true;
  bool whole = true;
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
      state = s;
      idle->notifierIs(Mox::Ptr<Mox::PtrInterface const>(s));
      idle->isRegisteredNotifieeIs(true);
    }
  });
  mirror->onErrorIs([](Mox::String8 const& why) { Cli::error("rejected from the server: " + why); });
  std::string closed;
  mirror->onClosedIs([&](Mox::String8 const& why) { closed = why; });
  std::uint64_t batch = 0;
  while (!stopRequested) {
    if (!mirror->isConnected()) {
      std::string const why = closed.empty() ? "the connection ended" : closed;
      std::string lost = "lost the server on '";
      lost.append(path).append("': ").append(why);
      if (!o.reconnect) {
        Cli::error(lost);
        return Cli::exitLostServer;
      }
      Cli::error(lost.append("; reconnecting"));
      if (o.json)
        Agent::Json::writeLine({{"type", "disconnected"}, {"time", Agent::Json::wallTime()}, {"reason", why}},
                               std::cout);
      Cli::flushOut();
      for (double backoff = 0.1; !stopRequested; backoff = std::min(2 * backoff, 5.0)) {
        try {
          mirror->connect(path);
          break;
        } catch (std::exception const& e) {
          char delay[32];
          std::snprintf(delay, sizeof delay, "%g", backoff);
          Cli::error(std::string(e.what()) + "; trying again in " + delay + " s");
          runFor(backoff);
        }
      }
      if (stopRequested) break;
      closed.clear();
      Cli::error("reconnected to '" + path + "'");
      announce();
      due = whole = true;
      continue;
    }
    bool const ran = Mox::activityManager()->runOnce(0.1);
    Cli::flushOut();
    if (ran || !due || !dir || !mirror->log()->quiescent()) continue;
    if (whole && (!state || !state->idle() || mirror->log()->messagesIn() == 0)) continue;
    due = false;
    ++batch;
    double const time = Agent::Json::wallTime();
    bool const idleNow = state && state->idle();
    if (whole) {
      // What came in is the table; changes count from here.
      watch.takeChanges();
      watch.recordChanges();
      whole = false;
      if (o.json) {
        Agent::Json::writeTableLine({{"type", "state"},
                                     {"time", time},
                                     {"batch", batch},
                                     {"vlans", dir->statuses()},
                                     {"entries", watch.entries()},
                                     {"copier", {{"idle", idleNow}}}},
                                    *dir, std::cout);
      } else {
        std::cout << "Received " << count(dir->statuses(), "VLAN", "VLANs") << ", "
                  << count(watch.entries(), "entry", "entries") << "\n";
        Agent::printPublished(*dir, o.interface, std::cout);
      }
    } else if (o.json) {
      Agent::Json::writeLine({{"type", "batch"},
                              {"time", time},
                              {"batch", batch},
                              {"changes", Agent::Json::changes(watch.takeChanges())},
                              {"entries", watch.entries()},
                              {"copier", {{"idle", idleNow}}}},
                             std::cout);
    } else {
      std::cout << "Changed (batch " << batch << ", " << clockText(time) << ", copier " << (idleNow ? "idle" : "busy")
                << "):\n";
      Agent::printChanges(watch.takeChanges(), std::cout, Agent::outputWidth());
    }
    Cli::flushOut();
  }
  return Cli::exitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return Cli::run("durmel-agent", [&] {
    Options o;
    if (auto rc = parseOptions(argc, argv, o)) return *rc;
    if (o.json) progress = &std::cerr;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGPIPE, SIG_IGN);
    return o.mirror ? runMirror(o) : runAgent(o);
  });
}
