// One process publishes, another mirrors: `serve` runs the library on the
// demo topology, serves the published directory and the copier's state on a
// Unix socket and applies a few changes; `mirror` connects and prints every
// change as it arrives, and the table whenever the publisher's copier is idle.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "DemoTopology.h"
#include "PublishedPrinter.h"
#include "derivation/Root.h"
#include "mox/Activity.h"
#include "mox/AttrLogSocket.h"
#include "replication/VlanPhyIntfCodefStateSa.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace {

using Bridging::VlanId;
using Kavro::IntfId;

// The handler does nothing but set this flag, as little else is allowed inside a signal handler;
// the loops in runFor, serve and mirror poll it and wind down normally.
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

int usage() {
  std::cerr << "usage: durmel-replica serve SOCKET [--interval SECONDS]\n"
               "       durmel-replica mirror SOCKET [--wait SECONDS]\n";
  return 2;
}

// The whole text has to be a number: for "1.5s" strtod stops at the "s", so *end is not zero and
// the call throws. "-1" parses but is refused as negative. main turns the exception into exit code
// 1.
double number(char const* text, char const* option) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (!end || *end || v < 0) throw std::runtime_error(std::string("bad value for ") + option + ": " + text);
  return v;
}

// Gives the activity manager slices of at most 0.1 seconds, so that a stop request is noticed
// between slices rather than after the whole interval. The last slice is cut to the time that
// remains.
void runFor(double seconds) {
  double const end = Mox::now() + seconds;
  while (!stopRequested && Mox::now() < end) Mox::activityManager()->runOnce(std::min(0.1, end - Mox::now()));
}

int serve(std::string const& path, double interval) {
  DemoTopology::Inputs const in = DemoTopology::build();
  Mox::Ptr<Durmel::Root> root = Durmel::rootFactory("durmel");
  Durmel::LibSm* libSm =
      root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", in.vlans, in.lags, in.published).ptr();
  Mox::Ptr<Mox::AttrLogServer> server = Mox::AttrLogServer::AttrLogServerIs(path);
  server->entityIs(in.published);
  server->entityIs(libSm->vlanPhyIntfCodef()->codefState());
  server->onConnectIs([](Mox::NboAttrLog&) { std::cout << "a mirror connected\n" << std::flush; });
  std::cout << "serving the published directory on " << path << " (Ctrl-C stops)\n" << std::flush;

  // The steps capture po1 and in by reference, so both have to outlive the vector below.
  Mox::Ptr<Interface::EthLagIntfStatus> po1(in.lags->intfStatus(IntfId("Port-Channel1")));
  struct Step {
    char const* what;
    std::function<void()> apply;
  };
  // The list is replayed in a cycle. Ethernet1 and VLAN 20 are removed and put back within one
  // pass, while Ethernet4 stays a member and Ethernet3 stays tagged, so from the second pass on
  // those two steps set what is already there. The VLAN steps look the VLAN up by id each time,
  // because VLAN 20 is deleted along the way.
  std::vector<Step> const steps = {
      {"Ethernet4 joins Port-Channel1", [&] { po1->memberIs(IntfId("Ethernet4")); }},
      {"Ethernet1 leaves Port-Channel1", [&] { po1->memberDel(IntfId("Ethernet1")); }},
      {"VLAN 20 is removed", [&] { in.vlans->vlanStatusDel(VlanId(20)); }},
      {"Ethernet3 becomes tagged in VLAN 10",
       [&] { in.vlans->vlanStatusIs(VlanId(10))->vlanPortStatusIs(IntfId("Ethernet3"), DemoTopology::tagged); }},
      {"Ethernet1 rejoins Port-Channel1", [&] { po1->memberIs(IntfId("Ethernet1")); }},
      {"VLAN 20 comes back on Port-Channel1",
       [&] { in.vlans->vlanStatusIs(VlanId(20))->vlanPortStatusIs(IntfId("Port-Channel1"), DemoTopology::untagged); }},
  };
  for (std::size_t i = 0; !stopRequested; i = (i + 1) % steps.size()) {
    runFor(interval);
    // runFor returns early on a stop request; without this check one more change would be applied
    // on the way out.
    if (stopRequested) break;
    std::cout << steps[i].what << "\n" << std::flush;
    steps[i].apply();
  }
  std::cout << "stopped\n";
  return 0;
}

int mirror(std::string const& path, double wait) {
  Mox::Ptr<Mox::AttrLogMirror> mirror(new Mox::AttrLogMirror());
  // The deadline limits only the retries: with a wait of 0 one connection attempt is still made.
  double const deadline = Mox::now() + wait;
  for (;;) {
    try {
      mirror->connect(path);
      break;
    } catch (std::exception const& e) {
      // Rethrows the last connection failure, which main prints before returning 1. A stop request
      // during the retries ends here too.
      if (Mox::now() >= deadline || stopRequested) throw;
      runFor(0.1);
    }
  }
  std::cout << "mirroring " << path << "\n" << std::flush;

  // Holds a reference to each reader, which would otherwise have only the callback's local
  // pointer.
  std::vector<Mox::Ptr<Mox::PtrInterface>> readers;
  // Stays null until the directory arrives, and no table is printed before that.
  Durmel::VlanPhyIntfStatusDir* published = nullptr;
  // The publisher's copier went idle: the table is printed once what is
  // still in flight has been read.
  bool tableDue = false;
  struct IdleReader : Durmel::VlanPhyIntfCodefState::NotifieeConst {
    bool* due;
    // Copies the state instead of just setting the flag, so a copier that gets busy again
    // withdraws a table not yet printed.
    void onIdle() override { *due = notifier()->idle(); }
  };
  mirror->onEntityIs([&](Mox::Ptr<Mox::Entity> const& e) {
    if (auto* dir = dynamic_cast<Durmel::VlanPhyIntfStatusDir*>(e.ptr())) {
      published = dir;
      Mox::Ptr<PublishedPrinter::Reader> reader(new PublishedPrinter::Reader);
      reader->notifierIs(Mox::Ptr<Mox::PtrInterface const>(dir));
      reader->isRegisteredNotifieeIs(true);
      readers.push_back(reader);
    } else if (auto* state = dynamic_cast<Durmel::VlanPhyIntfCodefState*>(e.ptr())) {
      Mox::Ptr<IdleReader> reader(new IdleReader);
      // Set before registration, since onIdle writes through this pointer.
      reader->due = &tableDue;
      reader->notifierIs(Mox::Ptr<Mox::PtrInterface const>(state));
      reader->isRegisteredNotifieeIs(true);
      readers.push_back(reader);
    }
  });
  mirror->onErrorIs([](Mox::String8 const& why) { std::cerr << "durmel-replica: rejected: " << why << "\n"; });
  std::string closedWhy;
  mirror->onClosedIs([&](Mox::String8 const& why) { closedWhy = why; });
  while (!stopRequested && mirror->isConnected()) {
    bool const ran = Mox::activityManager()->runOnce(0.1);
    // A table needs a pass that ran nothing, an idle copier, a known directory and a quiescent
    // log. Clearing the flag first gives one table per idle report.
    if (!ran && tableDue && published && mirror->log()->quiescent()) {
      tableDue = false;
      PublishedPrinter::printTable(*published);
      std::cout << std::flush;
    }
  }
  if (!closedWhy.empty()) std::cout << "connection closed: " << closedWhy << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string const mode = argv[1];
  std::string const path = argv[2];
  double interval = 1.0, wait = 5.0;
  try {
    for (int i = 3; i < argc; ++i) {
      std::string const opt = argv[i];
      // Options come in pairs, so this check keeps argv[++i] below within bounds. An option that
      // belongs to the other mode ends in the usage text.
      if (i + 1 >= argc) return usage();
      if (opt == "--interval" && mode == "serve") interval = number(argv[++i], "--interval");
      else if (opt == "--wait" && mode == "mirror") wait = number(argv[++i], "--wait");
      else return usage();
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    if (mode == "serve") return serve(path, interval);
    if (mode == "mirror") return mirror(path, wait);
    return usage();
  } catch (std::exception const& e) {
    std::cerr << "durmel-replica: " << e.what() << "\n";
    return 1;
  }
}
