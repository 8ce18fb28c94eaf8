// The attribute-log server on a Unix socket: it empties its backlog in one
// pass, rests its listener while the process is out of descriptors, refuses
// peers beyond its connection limit, takes over only a socket that refuses
// connections, and on stopping removes only the socket it made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DerivationHarness.h"
#include "model/VlanPhyIntfCodefState.h"
#include "mox/AttrLogSocket.h"
#include "replication/VlanPhyIntfCodefStateSa.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace {

using namespace TestSupport;
using Durmel::VlanPhyIntfCodefState;
using Durmel::VlanPhyIntfStatusDir;

// A directory of our own under /tmp; on the way out it removes the files
// the test named in it (if still there) and itself, nothing else.
struct TempDir {
  std::string dir;
  std::vector<std::string> names;
  TempDir() {
    char t[] = "/tmp/durmel-socket-XXXXXX";
    if (::mkdtemp(t)) dir = t;
  }
  ~TempDir() {
    for (std::string const& p : names) ::unlink(p.c_str());
    if (!dir.empty()) ::rmdir(dir.c_str());
  }
  std::string path(char const* name) {
    names.push_back(dir + "/" + name);
    return names.back();
  }
};

sockaddr_un addressOf(std::string const& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  return a;
}

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t type = 0;
  bool operator==(FileId const&) const = default;
};
// What is at `path` now (all zero for nothing).
FileId fileAt(std::string const& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, static_cast<mode_t>(st.st_mode & S_IFMT)};
}

void makeRegularFile(std::string const& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::write(fd, "keep", 4), 4);
  ::close(fd);
}

// A socket of `type` bound at `path`, listening if asked; -1 on failure.
int boundSocket(std::string const& path, int type, bool listening) {
  int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  sockaddr_un const a = addressOf(path);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr const*>(&a), sizeof a) != 0 ||
      (listening && ::listen(fd, 4) != 0)) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// The served entity: a state named after its server, idle so that a copy
// that arrived differs from a fresh one.
Mox::Ptr<VlanPhyIntfCodefState> servedState(char const* name) {
  Mox::Ptr<VlanPhyIntfCodefState> s(new VlanPhyIntfCodefState(name));
  s->idleIs(true);
  return s;
}

bool holds(Mox::AttrLogMirror const& mirror, char const* name) {
  auto* s = dynamic_cast<VlanPhyIntfCodefState*>(mirror.entity("Durmel::VlanPhyIntfCodefState", name));
  return s && s->idle();
}

// Runs the loop until `done`, at most `passes` passes.
bool runUntil(std::function<bool()> const& done, int passes = 20000) {
  for (int i = 0; i < passes; ++i) {
    if (done()) return true;
    Mox::activityManager()->runOnce(0.001);
  }
  return done();
}

// Whether a mirror that connects to `path` now receives the state `name`.
bool serves(std::string const& path, char const* name) {
  Mox::Ptr<Mox::AttrLogMirror> mirror(new Mox::AttrLogMirror());
  try {
    mirror->connect(path);
  } catch (std::exception const&) {
    return false;
  }
  bool const got = runUntil([&] { return holds(*mirror, name); });
  mirror->disconnect();
  return got;
}

// Raises the soft descriptor limit to at least `n`; false if the hard limit
// is lower.
bool descriptorsAtLeast(rlim_t n) {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
  if (r.rlim_cur >= n) return true;
  if (r.rlim_max != RLIM_INFINITY && r.rlim_max < n) return false;
  r.rlim_cur = n;
  return ::setrlimit(RLIMIT_NOFILE, &r) == 0;
}

TEST(AttrLogSocket, BurstOfConnectsIsAcceptedInOnePassAndServed) {
  constexpr int peers = 500;
  if (!descriptorsAtLeast(2 * peers + 64)) GTEST_SKIP() << "descriptor limit below " << 2 * peers + 64;
  Host host;
  host.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
  for (std::uint16_t v = 1; v <= 8; ++v) {
    host.portStatusIs(v, "Port-Channel1");
    host.portStatusIs(v, "Ethernet5", portStatus(Bridging::tagOnEgressUntagged));
  }
  ASSERT_TRUE(host.startAndSettle());
  TempDir tmp;
  ASSERT_FALSE(tmp.dir.empty());
  std::string const path = tmp.path("burst.sock");
  Mox::Ptr<Mox::AttrLogServer> server = Mox::AttrLogServer::AttrLogServerIs(path);
  server->entityIs(host.out);
  server->entityIs(servedState("burstState"));

  // All at once, while the server's loop does not run.
  std::vector<int> clients;
  int refused = 0;
  sockaddr_un const a = addressOf(path);
  for (int i = 0; i < peers; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&a), sizeof a) != 0) {
      ++refused;
      ::close(fd);
      continue;
    }
    clients.push_back(fd);
  }
  EXPECT_EQ(refused, 0) << "connects refused by a full backlog";

  Mox::activityManager()->runOnce(0.0);
  EXPECT_EQ(server->logs().size(), clients.size()) << "one pass of the loop empties the backlog";

  std::vector<Mox::Ptr<Mox::AttrLogMirror>> mirrors;
  for (int fd : clients) {
    mirrors.emplace_back(new Mox::AttrLogMirror());
    mirrors.back()->connectFd(fd);
  }
  auto const want = host.result();
  auto allServed = [&] {
    for (auto const& m : mirrors) {
      auto* dir = dynamic_cast<VlanPhyIntfStatusDir*>(m->entity("Durmel::VlanPhyIntfStatusDir", "vlanPhyIntfStatus"));
      if (!holds(*m, "burstState") || !dir || published(*dir) != want) return false;
    }
    return true;
  };
  EXPECT_TRUE(runUntil(allServed));
  EXPECT_EQ(server->refused(), 0u);
  for (auto const& m : mirrors) m->disconnect();
  EXPECT_TRUE(runUntil([&] { return server->logs().empty(); }));
}

// Each connection that ends is told to the host once, with its reason,
// while the server still holds it; the server stopping tells nothing.
TEST(AttrLogSocket, DisconnectsAreToldAsConnectsAre) {
  TempDir tmp;
  ASSERT_FALSE(tmp.dir.empty());
  std::string const path = tmp.path("leave.sock");
  Mox::Ptr<Mox::AttrLogServer> server = Mox::AttrLogServer::AttrLogServerIs(path);
  server->entityIs(servedState("leaveState"));
  std::vector<Mox::NboAttrLog*> connected;
  std::vector<std::pair<Mox::NboAttrLog*, std::string>> left;
  server->onConnectIs([&](Mox::NboAttrLog& log) { connected.push_back(&log); });
  server->onDisconnectIs([&](Mox::NboAttrLog& log, Mox::String8 const& why) {
    EXPECT_EQ(
        std::count_if(server->logs().begin(), server->logs().end(), [&](auto const& l) { return l.ptr() == &log; }), 1);
    left.emplace_back(&log, why);
  });
  Mox::Ptr<Mox::AttrLogMirror> first(new Mox::AttrLogMirror()), second(new Mox::AttrLogMirror()),
      third(new Mox::AttrLogMirror());
  first->connect(path);
  second->connect(path);
  third->connect(path);
  ASSERT_TRUE(runUntil(
      [&] { return holds(*first, "leaveState") && holds(*second, "leaveState") && holds(*third, "leaveState"); }));
  ASSERT_EQ(connected.size(), 3u);
  first->disconnect();
  ASSERT_TRUE(runUntil([&] { return server->logs().size() == 2; }));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].first, connected[0]);
  EXPECT_EQ(left[0].second, "peer closed the connection");
  // A handler may let go of the server; the connection still open when the
  // server stops is not told as one that ended.
  int told = 0;
  server->onDisconnectIs([&](Mox::NboAttrLog&, Mox::String8 const&) {
    ++told;
    server = nullptr;
  });
  second->disconnect();
  ASSERT_TRUE(runUntil([&] { return !server; }));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(runUntil([&] { return !third->isConnected(); }));
  EXPECT_EQ(told, 1);
}

TEST(AttrLogSocket, PeersBeyondTheLimitAreRefusedAndReportedOncePerSpell) {
  TempDir tmp;
  ASSERT_FALSE(tmp.dir.empty());
  std::string const path = tmp.path("limit.sock");
  Mox::Ptr<Mox::AttrLogServer> server = Mox::AttrLogServer::AttrLogServerIs(path);
  EXPECT_EQ(server->connectionLimit(), Mox::AttrLogServer::defaultConnectionLimit);
  server->connectionLimitIs(2);
  server->entityIs(servedState("limitState"));
  std::vector<std::string> errors;
  server->onErrorIs([&](Mox::String8 const& e) { errors.push_back(e); });

  std::vector<Mox::Ptr<Mox::AttrLogMirror>> mirrors;
  std::vector<int> closed;
  auto connect = [&] {
    mirrors.emplace_back(new Mox::AttrLogMirror());
    std::size_t const i = mirrors.size() - 1;
    mirrors.back()->onClosedIs([&closed, i](Mox::String8 const&) { closed.push_back(static_cast<int>(i)); });
    mirrors.back()->connect(path);
  };
  for (int i = 0; i < 4; ++i) connect();
  ASSERT_TRUE(runUntil(
      [&] { return closed.size() == 2 && holds(*mirrors[0], "limitState") && holds(*mirrors[1], "limitState"); }));
  EXPECT_EQ(closed, (std::vector<int>{2, 3})) << "the first two are served, the others refused";
  EXPECT_EQ(server->logs().size(), 2u);
  EXPECT_EQ(server->refused(), 2u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "connection limit 2 reached on '" + path + "': refusing new connections");

  // A place frees up: the next peer is served, which ends the spell.
  mirrors[0]->disconnect();
  ASSERT_TRUE(runUntil([&] { return server->logs().size() == 1; }));
  connect();
  ASSERT_TRUE(runUntil([&] { return holds(*mirrors[4], "limitState"); }));
  connect();
  ASSERT_TRUE(runUntil([&] { return closed.size() == 3; }));
  EXPECT_EQ(closed.back(), 5);
  EXPECT_EQ(server->refused(), 3u);
  EXPECT_EQ(errors.size(), 2u) << "a new spell of refusals is reported anew";
}

// The time the loop sees while descriptors run out: it moves only when the
// test says so, so that counting passes counts attempts, not time.
double fakeTime = 5000.0;
double fakeNow() { return fakeTime; }
struct FakeTime {
  FakeTime() { Mox::nowFunctionIs(&fakeNow); }
  ~FakeTime() { Mox::nowFunctionIs(nullptr); }
};

TEST(AttrLogSocket, OutOfDescriptorsTheListenerRestsAndServiceResumes) {
  FakeTime const fake;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);

  TempDir tmp;
  ASSERT_FALSE(tmp.dir.empty());
  std::string const path = tmp.path("rest.sock");
  Mox::Ptr<Mox::AttrLogServer> server = Mox::AttrLogServer::AttrLogServerIs(path);
  server->entityIs(servedState("restState"));
  std::vector<std::string> errors;
  server->onErrorIs([&](Mox::String8 const& e) { errors.push_back(e); });
  // Served once, and a second server started and stopped, while descriptors
  // last. This spares the sanitizers' type checks, which need descriptors of
  // their own the first time they meet a type, those first meetings.
  ASSERT_TRUE(serves(path, "restState"));
  ASSERT_TRUE(runUntil([&] { return server->logs().empty(); }));
  Mox::AttrLogServer::AttrLogServerIs(tmp.path("other.sock"));
  EXPECT_EQ(Mox::format("%s %d", "x", 1), "x 1");

  int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_un const a = addressOf(path);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr const*>(&a), sizeof a), 0);

  // No descriptor left: the lowest free one becomes the limit.
  int const lowest = ::dup(client);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  int passesThatRan = 0;
  for (int i = 0; i < 50; ++i) passesThatRan += Mox::activityManager()->runOnce(0.0) ? 1 : 0;
  std::uint64_t const failuresAtFirst = server->acceptFailures();
  // Another rest goes by, still without descriptors.
  fakeTime += Mox::AttrLogServer::acceptRetryDelay;
  for (int i = 0; i < 50; ++i) passesThatRan += Mox::activityManager()->runOnce(0.0) ? 1 : 0;
  std::uint64_t const failuresAfterRest = server->acceptFailures();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_EQ(failuresAtFirst, 1u) << "one attempt, then the listener rests";
  EXPECT_EQ(failuresAfterRest, 2u) << "one more attempt after the rest";
  EXPECT_LE(passesThatRan, 3) << "the loop spun on the readable listener";
  ASSERT_EQ(errors.size(), 1u) << "reported once for the spell";
  EXPECT_EQ(errors[0],
            "cannot accept connections on '" + path + "': " + std::strerror(EMFILE) + "; trying again every 100 ms");
  EXPECT_TRUE(server->logs().empty());

  // Descriptors are back: the waiting peer is served after the next rest.
  fakeTime += Mox::AttrLogServer::acceptRetryDelay;
  ASSERT_TRUE(runUntil([&] { return server->logs().size() == 1; }, 100));
  Mox::Ptr<Mox::AttrLogMirror> mirror(new Mox::AttrLogMirror());
  mirror->connectFd(client);
  EXPECT_TRUE(runUntil([&] { return holds(*mirror, "restState"); }));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(serves(path, "restState"));
  mirror->disconnect();
}

// What a case puts at the path after the server made its socket there;
// the file that should be there after the server stops, or none.
struct Replacement {
  char const* name;
  bool replaces;
  void (*put)(std::string const& path, std::vector<Mox::Ptr<Mox::AttrLogServer>>& keep);
};
void PrintTo(Replacement const& c, std::ostream* os) { *os << c.name; }

// A case of what stands at a socket path, in a directory of its own.
template <class Case>
class AtSocketPath : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_FALSE(tmp.dir.empty()); }
  TempDir tmp;
};

class StoppingServer : public AtSocketPath<Replacement> {};

TEST_P(StoppingServer, RemovesOnlyTheSocketItMade) {
  Replacement const& c = GetParam();
  std::string const path = tmp.path("stop.sock");
  Mox::Ptr<Mox::AttrLogServer> first = Mox::AttrLogServer::AttrLogServerIs(path);
  first->entityIs(servedState("firstState"));
  std::vector<Mox::Ptr<Mox::AttrLogServer>> others;
  if (c.replaces) {
    ASSERT_EQ(::unlink(path.c_str()), 0);
    c.put(path, others);
  }
  FileId const before = fileAt(path);
  ASSERT_NE(before.ino, 0u);
  first = nullptr;
  if (!c.replaces) {
    EXPECT_EQ(fileAt(path), FileId()) << "its own socket goes with the server";
    return;
  }
  EXPECT_EQ(fileAt(path), before) << "what was put there since stays";
  if (!others.empty()) {
    EXPECT_TRUE(serves(path, "secondState")) << "the second server is still reachable";
  }
}

Replacement const replacements[] = {
    {"ItsOwnSocket", false, nullptr},
    {"RegularFile", true,
     [](std::string const& path, std::vector<Mox::Ptr<Mox::AttrLogServer>>&) { makeRegularFile(path); }},
    {"AnotherServersSocket", true,
     [](std::string const& path, std::vector<Mox::Ptr<Mox::AttrLogServer>>& keep) {
       keep.push_back(Mox::AttrLogServer::AttrLogServerIs(path));
       keep.back()->entityIs(servedState("secondState"));
     }},
};
INSTANTIATE_TEST_SUITE_P(AttrLogSocket, StoppingServer, ::testing::ValuesIn(replacements),
                         [](auto const& param) { return std::string(param.param.name); });

// What a case leaves at the path before a server starts there; the error
// the server must raise (naming the path), or null if it may take over.
struct Occupant {
  char const* name;
  char const* error;
  // Returns a descriptor to close at the end (or -1).
  int (*put)(std::string const& path, Mox::Ptr<Mox::AttrLogServer>& live);
};
void PrintTo(Occupant const& c, std::ostream* os) { *os << c.name; }

class StartingServer : public AtSocketPath<Occupant> {};

TEST_P(StartingServer, TakesOverOnlyASocketThatRefusesConnections) {
  Occupant const& c = GetParam();
  std::string const path = tmp.path("start.sock");
  Mox::Ptr<Mox::AttrLogServer> live;
  int const fd = c.put(path, live);
  FileId const before = fileAt(path);
  ASSERT_NE(before.ino, 0u);
  std::string error;
  Mox::Ptr<Mox::AttrLogServer> server;
  try {
    server = Mox::AttrLogServer::AttrLogServerIs(path);
    server->entityIs(servedState("newState"));
  } catch (std::exception const& e) {
    error = e.what();
  }
  if (!c.error) {
    EXPECT_EQ(error, "");
    EXPECT_TRUE(serves(path, "newState"));
  } else {
    EXPECT_EQ(error, "socket path '" + path + "' " + c.error);
    EXPECT_EQ(fileAt(path), before) << "left in place";
    if (live) {
      EXPECT_TRUE(serves(path, "liveState")) << "the first server keeps serving";
    }
  }
  if (fd >= 0) ::close(fd);
}

Occupant const occupants[] = {
    {"StaleSocket", nullptr,
     [](std::string const& path, Mox::Ptr<Mox::AttrLogServer>&) {
       int fd = boundSocket(path, SOCK_STREAM, false);  // bound, never listening: refuses
       EXPECT_GE(fd, 0);
       ::close(fd);
       return -1;
     }},
    {"RegularFile", "exists and is not a socket",
     [](std::string const& path, Mox::Ptr<Mox::AttrLogServer>&) {
       makeRegularFile(path);
       return -1;
     }},
    {"LiveDatagramSocket", "may be in use: Protocol wrong type for socket",
     [](std::string const& path, Mox::Ptr<Mox::AttrLogServer>&) {
       int fd = boundSocket(path, SOCK_DGRAM, false);
       EXPECT_GE(fd, 0);
       return fd;
     }},
    {"LiveServer", "is in use by another server",
     [](std::string const& path, Mox::Ptr<Mox::AttrLogServer>& live) {
       live = Mox::AttrLogServer::AttrLogServerIs(path);
       live->entityIs(servedState("liveState"));
       return -1;
     }},
};
INSTANTIATE_TEST_SUITE_P(AttrLogSocket, StartingServer, ::testing::ValuesIn(occupants),
                         [](auto const& param) { return std::string(param.param.name); });

// A second user in a shared directory cannot connect to the owner-only
// socket (EACCES): the socket is still live and stays its owner's.
TEST(AttrLogSocket, ASocketAnotherUserCannotReachIsLeftToItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a second server as another user";
  TempDir tmp;
  ASSERT_FALSE(tmp.dir.empty());
  ASSERT_EQ(::chmod(tmp.dir.c_str(), 0777), 0);  // shared, and without the sticky bit
  std::string const path = tmp.path("shared.sock");
  Mox::Ptr<Mox::AttrLogServer> owner = Mox::AttrLogServer::AttrLogServerIs(path);
  owner->entityIs(servedState("ownerState"));
  FileId const before = fileAt(path);

  int reply[2];
  ASSERT_EQ(::pipe(reply), 0);
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(reply[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
    std::string text = "<started>";
    try {
      Mox::Ptr<Mox::AttrLogServer> intruder = Mox::AttrLogServer::AttrLogServerIs(path);
      text += fileAt(path) == before ? "" : " <replaced>";
      if (::write(reply[1], text.data(), text.size()) < 0) std::_Exit(2);
      std::_Exit(1);
    } catch (std::exception const& e) {
      text = e.what();
    }
    std::_Exit(::write(reply[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 2);
  }
  ::close(reply[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(reply[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(reply[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot change user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_EQ(text, "socket path '" + path + "' may be in use: " + std::strerror(EACCES));
  EXPECT_EQ(fileAt(path), before);
  EXPECT_TRUE(serves(path, "ownerState"));
}

}  // namespace
