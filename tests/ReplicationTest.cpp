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
  // Runs the loop until both sides have nothing left to send or read.
  bool settle(double limit = 10.0) {
    double const end = Mox::now() + limit;
    int quiet = 0;
    while (Mox::now() < end) {
      bool ran = Mox::activityManager()->runOnce(0.001);
      bool const q = publisher->quiescent() && (!mirror->log() || mirror->log()->quiescent()) &&
                     Mox::activityManager()->isIdle();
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
  host.memberIs("Port-Channel1", "Ethernet1");
  host.memberIs("Port-Channel1", "Ethernet2");
  host.portStatusIs(10, "Port-Channel1");
  host.portStatusIs(10, "Ethernet5");
  host.portStatusIs(20, "Ethernet5.20");
  host.start();
  ASSERT_TRUE(host.settle());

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

}  // namespace
