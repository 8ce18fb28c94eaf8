// Replication of the published directory and the copier's state over an
// attribute log on a socket pair: the mirror's copies equal the publisher's
// after every quiescence, through churn, a full buffer and reconnects.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DerivationHarness.h"
#include "mox/AttrLogSocket.h"
#include "replication/VlanPhyIntfCodefStateSa.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace {

using namespace TestSupport;
using Durmel::VlanPhyIntfCodefState;
using Durmel::VlanPhyIntfStatusDir;

struct Link {
  Mox::Ptr<Mox::NboAttrLog> publisher;
  Mox::Ptr<Mox::AttrLogMirror> mirror = new Mox::AttrLogMirror();
  std::vector<std::string> errors;

  void connect(std::size_t capacity = 1u << 20, std::uint32_t quantum = 512) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    publisher = Mox::NboAttrLog::NboAttrLogIs(fds[0], "publisher");
    publisher->out()->capacityIs(capacity);
    publisher->passQuantumIs(quantum);
    publisher->onErrorIs([this](Mox::String8 const& e) { errors.push_back("publisher: " + e); });
    mirror->onErrorIs([this](Mox::String8 const& e) { errors.push_back("mirror: " + e); });
    mirror->connectFd(fds[1]);
  }
  // A new connection that serves the host's published directory.
  void serve(Host& host, std::size_t capacity, std::uint32_t quantum) {
    ASSERT_NO_FATAL_FAILURE(connect(capacity, quantum));
    publisher->mountIs(host.out, Mox::serveBitSet);
  }
  // Runs the loop until both sides have nothing left to send or read.
  bool settle(double limit = 10.0) {
    double const end = Mox::now() + limit;
    int quiet = 0;
    while (Mox::now() < end) {
      bool ran = Mox::activityManager()->runOnce(0.001);
      bool const q =
          publisher->quiescent() && (!mirror->log() || mirror->log()->quiescent()) && Mox::activityManager()->isIdle();
      quiet = (q && !ran) ? quiet + 1 : 0;
      if (quiet >= 3) return true;
    }
    return false;
  }
  VlanPhyIntfStatusDir* dir(char const* name) const {
    return dynamic_cast<VlanPhyIntfStatusDir*>(mirror->entity("Durmel::VlanPhyIntfStatusDir", name));
  }
  VlanPhyIntfCodefState* state(char const* name) const {
    return dynamic_cast<VlanPhyIntfCodefState*>(mirror->entity("Durmel::VlanPhyIntfCodefState", name));
  }
};

TEST(Replication, MirrorFollowsTheDerivation) {
  Host host;
  host.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
  host.portStatusIs(10, "Port-Channel1");
  host.portStatusIs(10, "Ethernet5");
  host.portStatusIs(20, "Ethernet5.20");
  ASSERT_TRUE(host.startAndSettle());

  Link link;
  link.connect();
  link.publisher->mountIs(host.out, Mox::serveBitSet);
  link.publisher->mountIs(host.libSm()->vlanPhyIntfCodef()->codefState(), Mox::serveBitSet);
  ASSERT_TRUE(link.settle());
  ASSERT_NE(link.dir("vlanPhyIntfStatus"), nullptr);
  EXPECT_EQ(published(*link.dir("vlanPhyIntfStatus")), host.result()) << describe(host.result());
  ASSERT_NE(link.state(host.libSm()->vlanPhyIntfCodef()->codefState()->name().c_str()), nullptr);

  host.memberDel("Port-Channel1", "Ethernet2");
  host.memberIs("Port-Channel1", "Ethernet3");
  host.portStatusDel(20, "Ethernet5.20");
  host.portStatusIs(30, "Ethernet7");
  ASSERT_TRUE(host.settle());
  ASSERT_TRUE(link.settle());
  EXPECT_EQ(published(*link.dir("vlanPhyIntfStatus")), host.result()) << describe(host.result());
  EXPECT_EQ(link.errors, std::vector<std::string>());
}

// A switch big enough that a whole-state send spans many passes.
// A switch of `vlans` VLANs, each with a LAG of two members and `ports`
// ports, running and settled.
void startSwitch(Host& host, int vlans, int ports) {
  host.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
  for (int v = 1; v <= vlans; ++v) {
    host.portStatusIs(static_cast<std::uint16_t>(v), "Port-Channel1");
    for (int p = 3; p < 3 + ports; ++p)
      host.portStatusIs(static_cast<std::uint16_t>(v), ("Ethernet" + std::to_string(p)).c_str(),
                        portStatus((v + p) % 2 ? Bridging::tagOnEgressTagged : Bridging::tagOnEgressUntagged));
  }
  ASSERT_TRUE(host.startAndSettle());
}

void churn(Host& host, int vlans, int round) {
  for (int v = 1 + round; v <= vlans; v += 7) host.portStatusDel(static_cast<std::uint16_t>(v), "Ethernet3");
  for (int v = 2 + round; v <= vlans; v += 11) host.vlans->vlanStatusDel(VlanId(static_cast<std::uint16_t>(v)));
  host.memberDel("Port-Channel1", round % 2 ? "Ethernet1" : "Ethernet2");
  host.memberIs("Port-Channel1", ("Ethernet" + std::to_string(40 + round)).c_str());
  host.portStatusIs(static_cast<std::uint16_t>(vlans + 1 + round), "Ethernet9");
}

TEST(Replication, SlowMirrorWithASmallBufferEndsEqual) {
  Host host;
  ASSERT_NO_FATAL_FAILURE(startSwitch(host, 120, 6));
  Mox::Ptr<VlanPhyIntfCodefState> state(host.libSm()->vlanPhyIntfCodef()->codefState());

  Link link;
  // A few messages fill the buffer: changes park as dirty bits and the
  // whole-state send takes many passes.
  ASSERT_NO_FATAL_FAILURE(link.serve(host, 256, 8));
  link.publisher->mountIs(state, Mox::serveBitSet);
  ASSERT_TRUE(link.settle());
  auto* mirrored = link.dir("vlanPhyIntfStatus");
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(published(*mirrored), host.result());
  EXPECT_GT(link.publisher->flowOutPasses(), 10u);

  for (int round = 0; round < 3; ++round) {
    churn(host, 120, round);
    // The mirror reads while the copier publishes.
    bool idle = false;
    for (int i = 0; i < 100000 && !idle; ++i) {
      Mox::activityManager()->runOnce(0);
      idle = Mox::activityManager()->isIdle() && state->idle();
    }
    ASSERT_TRUE(idle);
    ASSERT_TRUE(link.settle());
    EXPECT_EQ(published(*mirrored), host.result()) << "round " << round;
    EXPECT_EQ(emptyStatuses(*mirrored), 0u);
    EXPECT_TRUE(link.state(state->name().c_str())->idle());
  }
  EXPECT_EQ(link.errors, std::vector<std::string>());
}

TEST(Replication, ABufferSmallerThanOneMessageStillGetsEverythingThrough) {
  Host host;
  ASSERT_NO_FATAL_FAILURE(startSwitch(host, 20, 3));
  Link link;
  ASSERT_NO_FATAL_FAILURE(link.serve(host, 1, 1000));
  ASSERT_TRUE(link.settle());
  ASSERT_NE(link.dir("vlanPhyIntfStatus"), nullptr);
  EXPECT_EQ(published(*link.dir("vlanPhyIntfStatus")), host.result());
}

TEST(Replication, MirrorCutOffMidSendReconnectsAndDropsWhatVanished) {
  Host host;
  ASSERT_NO_FATAL_FAILURE(startSwitch(host, 200, 4));

  Link link;
  ASSERT_NO_FATAL_FAILURE(link.serve(host, 1024, 16));
  // Part of the whole-state send arrives, then the connection breaks.
  for (int i = 0; i < 40; ++i) Mox::activityManager()->runOnce(0);
  auto* mirrored = link.dir("vlanPhyIntfStatus");
  ASSERT_NE(mirrored, nullptr);
  std::size_t const partial = published(*mirrored).size();
  ASSERT_GT(partial, 0u);
  ASSERT_LT(partial, host.result().size());
  Mox::Ptr<VlanPhyIntfStatusDir> keep(mirrored);
  link.mirror->disconnect();
  ASSERT_TRUE(link.settle());
  EXPECT_FALSE(link.publisher->isOpen());

  // Meanwhile VLANs the mirror already holds go away and entries change.
  std::vector<std::uint16_t> received;
  for (auto s = mirrored->statusIteratorConst(); s; ++s) received.push_back(s->vlanId().value());
  ASSERT_GE(received.size(), 3u);
  host.vlans->vlanStatusDel(VlanId(received[0]));
  host.vlans->vlanStatusDel(VlanId(received[1]));
  host.portStatusDel(received[2], "Ethernet4");
  host.portStatusIs(received[2], "Ethernet5", portStatus(Bridging::tagOnEgressUntagged));
  ASSERT_TRUE(host.settle());

  ASSERT_NO_FATAL_FAILURE(link.serve(host, 1024, 16));
  ASSERT_TRUE(link.settle());
  EXPECT_EQ(link.dir("vlanPhyIntfStatus"), mirrored) << "the mirror keeps its copy across connections";
  EXPECT_EQ(published(*mirrored), host.result()) << describe(host.result());
  EXPECT_EQ(mirrored->status(VlanId(received[0])), nullptr);
  EXPECT_EQ(link.errors, std::vector<std::string>());
}

// VLANs of every size around those at which a received status's table is
// first sized (a handful of entries, and the most a frame's look ahead
// counts), each sent whole in one frame or cut across passes of a few
// messages: the copy ends equal to the publisher's, and again after a
// reconnect that finds the copy holding other sizes.
TEST(Replication, StatusesOfEverySizeArriveWholeInOneFrameOrCutAcrossPasses) {
  std::vector<int> const sizes = {1, 2, 5, 6, 7, 8, 9, 20, 63, 82, 83, 84, 85, 86, 90, 91, 130};
  for (std::uint32_t const quantum : {512u, 61u, 7u, 1u}) {
    Host host;
    for (std::size_t v = 0; v < sizes.size(); ++v)
      for (int p = 1; p <= sizes[v]; ++p)
        host.portStatusIs(static_cast<std::uint16_t>(v + 1), ("Ethernet" + std::to_string(p)).c_str(),
                          portStatus(p % 3 ? Bridging::tagOnEgressTagged : Bridging::tagOnEgressUntagged));
    ASSERT_TRUE(host.startAndSettle());
    Link link;
    ASSERT_NO_FATAL_FAILURE(link.serve(host, 1u << 20, quantum));
    ASSERT_TRUE(link.settle());
    auto* mirrored = link.dir("vlanPhyIntfStatus");
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(published(*mirrored), host.result()) << "quantum " << quantum;

    // The copy stays while the publisher's statuses change size.
    Mox::Ptr<VlanPhyIntfStatusDir> keep(mirrored);
    link.mirror->disconnect();
    ASSERT_TRUE(link.settle());
    for (std::size_t v = 0; v < sizes.size(); ++v) {
      auto const vlan = static_cast<std::uint16_t>(v + 1);
      if (v % 2) {
        for (int p = sizes[v] / 2 + 1; p <= sizes[v]; ++p)
          host.portStatusDel(vlan, ("Ethernet" + std::to_string(p)).c_str());
      } else {
        for (int p = sizes[v] + 1; p <= sizes[v] + 9; ++p)
          host.portStatusIs(vlan, ("Ethernet" + std::to_string(p)).c_str());
      }
    }
    ASSERT_TRUE(host.settle());
    ASSERT_NO_FATAL_FAILURE(link.serve(host, 1u << 20, quantum));
    ASSERT_TRUE(link.settle());
    EXPECT_EQ(link.dir("vlanPhyIntfStatus"), mirrored);
    EXPECT_EQ(published(*mirrored), host.result()) << "quantum " << quantum << ", after the reconnect";
    EXPECT_EQ(link.errors, std::vector<std::string>());
  }
}

}  // namespace
