// Initial sync to a mirror process (B7): the publisher serves its published
// directory on a Unix socket, a mirror process connects and tells through a
// pipe when its copy holds every entry, with the bytes it read. The raw
// figure writes the same entries, 26 bytes each, through the same kind of
// socket to a reader process that keeps them. Both children are this
// program exec'd in a child mode by the launcher, as a real mirror is its
// own program: neither shares the big heap the benchmark built.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Baseline.h"
#include "Benchmarks.h"
#include "Harness.h"
#include "Launcher.h"
#include "mox/AttrLogSocket.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace Bench {

namespace {

constexpr std::size_t rawEntryBytes = 2 + 8 + 16;  // VLAN id, interface id, record

// Bytes this process has read through read(2) so far (sockets included).
std::uint64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

void readFully(int fd, void* p, std::size_t n) {
  auto* b = static_cast<char*>(p);
  while (n) {
    ssize_t const r = ::read(fd, b, n);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      std::fprintf(stderr, "durmel-bench: pipe read failed\n");
      std::exit(4);
    }
    b += r;
    n -= static_cast<std::size_t>(r);
  }
}

// With DURMEL_BENCH_USAGE set, a child tells on standard error what its
// work took: page faults, CPU time and context switches since `from`.
rusage usageNow() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u;
}
void tellUsage(char const* who, rusage const& from) {
  if (!std::getenv("DURMEL_BENCH_USAGE")) return;
  rusage const to = usageNow();
  auto const ms = [](timeval const& a, timeval const& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 + static_cast<double>(b.tv_usec - a.tv_usec) / 1e3;
  };
  std::fprintf(stderr, "durmel-bench: %s: %ld page faults, %.1f ms user, %.1f ms system, %ld+%ld context switches\n",
               who, to.ru_minflt - from.ru_minflt, ms(from.ru_utime, to.ru_utime), ms(from.ru_stime, to.ru_stime),
               to.ru_nvcsw - from.ru_nvcsw, to.ru_nivcsw - from.ru_nivcsw);
}

void writeFully(int fd, void const* p, std::size_t n) {
  auto const* b = static_cast<char const*>(p);
  while (n) {
    ssize_t const w = ::write(fd, b, n);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      std::fprintf(stderr, "durmel-bench: write failed: %s\n", std::strerror(errno));
      std::exit(4);
    }
    b += w;
    n -= static_cast<std::size_t>(w);
  }
}

sockaddr_un addressOf(std::string const& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
  return addr;
}

std::size_t entriesOf(Durmel::VlanPhyIntfStatusDir const& dir) {
  std::size_t n = 0;
  for (auto s = dir.statusIteratorConst(); s; ++s) n += s->intfs();
  return n;
}

// A child process of this program in one of its child modes, started
// through the launcher (a fresh image, as a real mirror is, sharing nothing
// of the heap this process built), and its two pipes: `go` from here (its
// descriptor 3), `done` back (its 4).
struct Child {
  static constexpr int goFd = 3;
  static constexpr int doneFd = 4;
  pid_t pid = -1;
  int go = -1;
  int done = -1;

  void start(std::vector<std::string> args) {
    int g[2], d[2];
    if (::pipe2(g, O_CLOEXEC) != 0 || ::pipe2(d, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    args.insert(args.begin(), {selfProgram(), "--child"});
    pid = launch(args, {g[0], d[1]});
    ::close(g[0]);
    ::close(d[1]);
    go = g[1];
    done = d[0];
  }
  void tell(char c) const { writeFully(go, &c, 1); }
  void finish() {
    tell('q');
    int const status = waitFor(pid);
    ::close(go);
    ::close(done);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "durmel-bench: the child process failed (status %d)\n", status);
      std::exit(4);
    }
  }
};

// The mirror: connects when told, runs its loop, and reports the bytes it
// read once its copy has `expected` entries. It counts only when nothing is
// waiting to be read and the log's running count of received elements
// (statuses and entries together, never below the entries) has reached
// `expected`, so counting costs nothing while data flows: the raw reader
// pays nothing like it either.
[[noreturn]] void mirrorProcess(std::string const& path, std::size_t expected, int go, int done) {
  char c;
  readFully(go, &c, 1);
  rusage const started = usageNow();
  // Reading /proc/self/io is itself a read: measure it once to take it out.
  std::uint64_t const probe = bytesRead();
  std::uint64_t const before = bytesRead();
  std::uint64_t const overhead = before - probe;
  Mox::Ptr<Mox::AttrLogMirror> mirror(new Mox::AttrLogMirror());
  try {
    mirror->connect(path);
  } catch (std::exception const& e) {
    std::fprintf(stderr, "durmel-bench: mirror: %s\n", e.what());
    std::_Exit(2);
  }
  Mox::ActivityManager* loop = Mox::activityManager();
  for (;;) {
    if (!mirror->isConnected()) std::_Exit(2);
    if (loop->runOnce(0)) continue;
    if (mirror->log()->inboundElements() < expected) {
      loop->runOnce(0.0005);
      continue;
    }
    auto const* dir = dynamic_cast<Durmel::VlanPhyIntfStatusDir const*>(
        mirror->entity("Durmel::VlanPhyIntfStatusDir", "vlanPhyIntfStatus"));
    if (dir && entriesOf(*dir) >= expected) break;
    loop->runOnce(0.0005);
  }
  std::uint64_t const bytes = bytesRead() - before - overhead;
  writeFully(done, &bytes, sizeof bytes);
  tellUsage("mirror", started);
  readFully(go, &c, 1);
  std::_Exit(0);
}

std::string socketPath() {
  static std::string const dir = [] {
    char tmpl[] = "/tmp/durmel-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    return std::string(tmpl);
  }();
  return dir + "/published.sock";
}

void syncDurmel(benchmark::State& st, int vlans, int ports) {
  Topology const t(vlans, ports);
  Inputs const in(t);
  Library lib(in);
  requireSameAsInputs("replication", *in.vlans, *in.lags, *lib.published);
  std::size_t const entries = lib.entries();
  std::string const path = socketPath();
  Mox::ActivityManager* loop = Mox::activityManager();
  std::vector<double> times;
  std::uint64_t bytes = 0;
  for (auto _ : st) {
    Child mirror;
    mirror.start({"mirror", path, std::to_string(entries)});
    double t0 = 0, t1 = 0;
    bool finished = false;
    {
      Mox::Ptr<Mox::AttrLogServer> server = Mox::AttrLogServer::AttrLogServerIs(path);
      server->onConnectIs([&](Mox::NboAttrLog&) { t0 = now(); });
      server->entityIs(lib.published);
      loop->fdWatchIs(mirror.done, POLLIN, [&](short) {
        t1 = now();
        readFully(mirror.done, &bytes, sizeof bytes);
        finished = true;
      });
      mirror.tell('g');
      double const deadline = now() + 120;
      while (!finished) {
        loop->runOnce(0.01);
        if (now() > deadline) {
          std::fprintf(stderr, "durmel-bench: the mirror did not complete its copy in 120 s\n");
          std::exit(4);
        }
      }
      loop->fdWatchDel(mirror.done);
    }
    mirror.finish();
    loop->runUntilIdle(1.0);
    st.SetIterationTime(t1 - t0);
    times.push_back(t1 - t0);
  }
  double const e = static_cast<double>(entries);
  record("B7.durmel.time", median(times));
  record("B7.durmel.bytesPerEntry", static_cast<double>(bytes) / e);
  record("B7.entries", e);
  st.counters["entries"] = e;
  st.counters["wire_bytes_per_entry"] = static_cast<double>(bytes) / e;
}

// The reader: connects when told, reads every byte, keeps them, and says
// how many it read.
[[noreturn]] void rawReader(std::string const& path, std::size_t expectedBytes, int go, int done) {
  char c;
  readFully(go, &c, 1);
  rusage const started = usageNow();
  int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un const addr = addressOf(path);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr const*>(&addr), sizeof addr) != 0) std::_Exit(2);
  std::vector<std::uint8_t> kept(expectedBytes);
  std::size_t got = 0;
  while (got < expectedBytes) {
    ssize_t const r = ::read(fd, kept.data() + got, std::min<std::size_t>(expectedBytes - got, 16384));
    if (r <= 0) std::_Exit(2);
    got += static_cast<std::size_t>(r);
  }
  std::uint64_t const bytes = got;
  writeFully(done, &bytes, sizeof bytes);
  tellUsage("raw reader", started);
  readFully(go, &c, 1);
  ::close(fd);
  std::_Exit(0);
}

void putBig(std::uint8_t*& p, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
}

void syncRaw(benchmark::State& st, int vlans, int ports) {
  Topology const t(vlans, ports);
  Inputs const in(t);
  Library lib(in);
  std::size_t const entries = lib.entries();
  std::string const path = socketPath();
  std::vector<double> times;
  for (auto _ : st) {
    ::unlink(path.c_str());
    int const listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un const addr = addressOf(path);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr const*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0)
      throw std::runtime_error("listen");
    Child reader;
    reader.start({"raw-reader", path, std::to_string(entries * rawEntryBytes)});
    reader.tell('g');
    pollfd waiting{listener, POLLIN, 0};
    int const fd = ::poll(&waiting, 1, 30000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (fd < 0) {
      std::fprintf(stderr, "durmel-bench: the raw reader did not connect\n");
      std::exit(4);
    }
    double const t0 = now();
    // Encode and write in chunks, so the reader works while the writer does.
    std::vector<std::uint8_t> chunk(64 * 1024);
    std::size_t const perChunk = chunk.size() / rawEntryBytes;
    std::uint8_t* p = chunk.data();
    std::size_t inChunk = 0;
    for (auto s = lib.published->statusIteratorConst(); s; ++s) {
      std::uint16_t const vlan = s->vlanId().value();
      for (auto i = s->intfIteratorConst(); i; ++i) {
        Durmel::VlanPhyIntf const& v = i.value();
        putBig(p, vlan, 2);
        putBig(p, i.key().value(), 8);
        putBig(p, v.bridgingIntf().value(), 8);
        putBig(p, static_cast<std::uint32_t>(v.tagOnEgress()), 4);
        putBig(p, static_cast<std::uint32_t>(v.allowedTrafficDirection()), 4);
        if (++inChunk == perChunk) {
          writeFully(fd, chunk.data(), inChunk * rawEntryBytes);
          p = chunk.data();
          inChunk = 0;
        }
      }
    }
    if (inChunk) writeFully(fd, chunk.data(), inChunk * rawEntryBytes);
    std::uint64_t bytes = 0;
    readFully(reader.done, &bytes, sizeof bytes);
    double const t1 = now();
    reader.finish();
    ::close(fd);
    ::close(listener);
    ::unlink(path.c_str());
    if (bytes != entries * rawEntryBytes) {
      std::fprintf(stderr, "durmel-bench: the raw reader got %llu bytes\n", static_cast<unsigned long long>(bytes));
      std::exit(4);
    }
    st.SetIterationTime(t1 - t0);
    times.push_back(t1 - t0);
  }
  record("B7.raw.time", median(times));
  st.counters["entries"] = static_cast<double>(entries);
}

}  // namespace

int replicationChild(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[0], "mirror") == 0)
    mirrorProcess(argv[1], std::strtoull(argv[2], nullptr, 10), Child::goFd, Child::doneFd);
  if (argc == 3 && std::strcmp(argv[0], "raw-reader") == 0)
    rawReader(argv[1], std::strtoull(argv[2], nullptr, 10), Child::goFd, Child::doneFd);
  std::fprintf(stderr, "durmel-bench: unknown child mode\n");
  return 2;
}

void registerReplicationBenchmarks() {
  bool const small = scale().small;
  int const vlans = small ? 64 : 4094;
  std::string const n = sizeName(vlans, 64);
  benchmark::RegisterBenchmark(("B7/initialSync/durmel/" + n).c_str(), syncDurmel, vlans, 64)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(small ? 1 : 5);
  benchmark::RegisterBenchmark(("B7/initialSync/raw/" + n).c_str(), syncRaw, vlans, 64)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(small ? 1 : 5);
}

}  // namespace Bench
