// Two processes: the publisher serves its published directory and the
// copier's state on a Unix socket; a forked mirror connects, and on request
// dumps its copies through a pipe. After every quiescence the dump equals
// the publisher's directory, entry for entry, and its idle flag.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "DerivationHarness.h"
#include "mox/AttrLogSocket.h"
#include "replication/VlanPhyIntfCodefStateSa.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace {

using namespace TestSupport;

// Both processes format with this one function, so equal contents give equal text and the test can
// compare strings.
std::string dump(Published const& entries, bool idle) {
  std::ostringstream os;
  for (auto const& [key, v] : entries)
    os << key.first << ' ' << key.second << ' ' << v.bridgingIntf().name() << ' ' << v.tagOnEgress() << ' '
       << v.allowedTrafficDirection() << '\n';
  // Must stay the last line and the only one containing "idle ", since readDump takes it for the
  // end. With no entries the dump is just "idle 0" or "idle 1" and a newline.
  os << "idle " << idle << '\n';
  return os.str();
}

// Reads one dump (ending in an "idle" line) from `fd`, waiting at most 10 s.
std::string readDump(int fd) {
  std::string text;
  // A pipe may deliver a dump in pieces. Text ending in "idle 1" without its newline keeps the
  // loop going, and back() is reached only once the search has matched, so not on empty text.
  while (text.find("idle ") == std::string::npos || text.back() != '\n') {
    pollfd p{fd, POLLIN, 0};
    // The limit applies to each wait for more data. On a timeout the partial text comes back with
    // a marker, so the comparison fails and shows how far the dump got.
    if (::poll(&p, 1, 10000) <= 0) return text + "<timeout>";
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return text + "<eof>";
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// The mirror process: connects, follows, and answers 'd' with a dump.
[[noreturn]] void runMirror(std::string const& path, int control, int reply) {
  Mox::Ptr<Mox::AttrLogMirror> mirror(new Mox::AttrLogMirror());
  for (int attempt = 0; !mirror->isConnected(); ++attempt) {
    try {
      // The parent forks before it creates the server, so early attempts can find no socket. Each
      // failure waits 10 ms, and after about 5 s of them the child exits with 2, which the
      // parent's last check reports.
      mirror->connect(path);
    } catch (std::exception const&) {
      if (attempt > 500) std::_Exit(2);
      ::usleep(10000);
    }
  }
  bool quit = false;
  Mox::activityManager()->fdWatchIs(control, POLLIN, [&](short) {
    // Starting from 'q' makes a failed read or a closed pipe count as a request to quit, so the
    // mirror ends when the parent goes away.
    char c = 'q';
    if (::read(control, &c, 1) != 1 || c == 'q') {
      quit = true;
      return;
    }
    // Read what is still in flight: the publisher has written everything.
    for (int quiet = 0; quiet < 5;) quiet = Mox::activityManager()->runOnce(0.02) ? 0 : quiet + 1;
    // An entity that has not arrived gives null here. It is dumped as an empty directory, or as
    // idle 0 for the state, and so shows up as a difference instead of a crash.
    auto* dir = dynamic_cast<Durmel::VlanPhyIntfStatusDir*>(
        mirror->entity("Durmel::VlanPhyIntfStatusDir", "vlanPhyIntfStatus"));
    auto* state =
        dynamic_cast<Durmel::VlanPhyIntfCodefState*>(mirror->entity("Durmel::VlanPhyIntfCodefState", "codefState"));
    std::string const text = dump(dir ? published(*dir) : Published(), state && state->idle());
    if (::write(reply, text.data(), text.size()) != static_cast<ssize_t>(text.size())) quit = true;
  });
  while (!quit && mirror->isConnected()) Mox::activityManager()->runOnce(0.05);
  // Leaves without running the exit handlers and static destructors that the child inherited from
  // the test program.
  std::_Exit(0);
}

TEST(ReplicationProcess, ForkedMirrorFollowsThePublisher) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dirTemplate[] = "/tmp/durmel-replication-XXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  std::string const path = std::string(dirTemplate) + "/published.sock";
  int control[2], reply[2];
  ASSERT_EQ(::pipe(control), 0);
  ASSERT_EQ(::pipe(reply), 0);
  // Forked before the host and the server exist, so the child holds no copies of them and gets its
  // data through the socket alone.
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(control[1]);
    ::close(reply[0]);
    // Does not return, which keeps the child out of the rest of the test.
    runMirror(path, control[0], reply[1]);
  }
  ::close(control[0]);
  ::close(reply[1]);

  {
    Host host;
    host.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
    // VLANs divisible by 3 get the subinterface and the others Ethernet5: 3 has Ethernet6.7, 4 has
    // Ethernet5.
    for (std::uint16_t v = 1; v <= 60; ++v) {
      host.portStatusIs(v, "Port-Channel1");
      host.portStatusIs(v, v % 3 ? "Ethernet5" : "Ethernet6.7", portStatus(Bridging::tagOnEgressUntagged));
    }
    ASSERT_TRUE(host.startAndSettle());
    // Created after the host has settled, so the first comparison covers entries that existed
    // before any mirror could connect.
    Mox::Ptr<Mox::AttrLogServer> server = Mox::AttrLogServer::AttrLogServerIs(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the socket is the owner's only";
    server->entityIs(host.out);
    server->entityIs(host.libSm()->vlanPhyIntfCodef()->codefState());

    auto served = [&] {
      for (int i = 0; i < 100000; ++i) {
        Mox::activityManager()->runOnce(0.01);
        // The count of logs matters: without it, a server that the mirror has not yet reached
        // could pass for finished.
        if (server->logs().size() == 1 && server->quiescent() && Mox::activityManager()->isIdle()) return true;
      }
      return false;
    };
    // Call it only after served() has succeeded, since the mirror dumps what has reached it. One
    // byte asks for one dump, which is read whole before the next request.
    auto mirrored = [&] {
      EXPECT_EQ(::write(control[1], "d", 1), 1);
      return readDump(reply[0]);
    };

    ASSERT_TRUE(served());
    EXPECT_EQ(mirrored(), dump(host.result(), true));

    host.memberDel("Port-Channel1", "Ethernet1");
    host.memberIs("Port-Channel1", "Ethernet9");
    // Removes the 15 VLANs 1, 5, 9 up to 57, so the mirror must drop entries as well as add them.
    for (std::uint16_t v = 1; v <= 60; v += 4) host.vlans->vlanStatusDel(VlanId(v));
    // Uses a VLAN not seen before and the port that has just left the LAG.
    host.portStatusIs(70, "Ethernet1");
    ASSERT_TRUE(host.settle());
    ASSERT_TRUE(served());
    EXPECT_EQ(mirrored(), dump(host.result(), true));

    EXPECT_EQ(::write(control[1], "q", 1), 1);
  }
  int status = 0;
  // Waits outside the block, after the quit request has been sent and the server is gone; either
  // one ends the mirror's loop.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(control[1]);
  ::close(reply[0]);
  ::rmdir(dirTemplate);
}

}  // namespace
