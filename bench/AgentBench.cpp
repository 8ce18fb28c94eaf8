// The agent's whole run on a big generated switch (B10): the built
// durmel-agent as a child process, its wall time and peak RSS.
//
// Linux counts in a child's peak RSS the size of the process it was forked
// from (the high-water mark of the image it replaced by exec), so the child
// is forked by a launcher that main forks first, while this program is still
// small; the launcher runs each command it is sent and answers with its
// wait4 figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Harness.h"

#ifndef DURMEL_AGENT
#error "DURMEL_AGENT names the built durmel-agent"
#endif

namespace Bench {

namespace {

struct Outcome {
  double seconds = 0;
  long peakKiB = 0;
  int status = 0;
};

int requests = -1;  // to the launcher
int answers = -1;   // from it
pid_t launcher = -1;

bool readAll(int fd, void* p, std::size_t n) {
  auto* b = static_cast<char*>(p);
  while (n) {
    ssize_t const r = ::read(fd, b, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool writeAll(int fd, void const* p, std::size_t n) {
  auto const* b = static_cast<char const*>(p);
  while (n) {
    ssize_t const w = ::write(fd, b, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    b += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A request is its length and the arguments, each ended by a NUL.
[[noreturn]] void launcherLoop(int in, int out) {
  for (;;) {
    std::uint32_t length = 0;
    if (!readAll(in, &length, sizeof length)) std::_Exit(0);
    std::string text(length, '\0');
    if (!readAll(in, text.data(), length)) std::_Exit(0);
    std::vector<char*> argv;
    for (std::size_t i = 0; i < text.size(); i += std::strlen(text.data() + i) + 1) argv.push_back(text.data() + i);
    argv.push_back(nullptr);
    Outcome o;
    auto const t0 = std::chrono::steady_clock::now();
    pid_t const pid = ::fork();
    if (pid == 0) {
      // What the agent prints is not the figure; its errors still show.
      int const null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      std::fprintf(stderr, "durmel-bench: cannot run %s: %s\n", argv[0], std::strerror(errno));
      std::_Exit(127);
    }
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &o.status, 0, &usage) != pid) o.status = -1;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.peakKiB = usage.ru_maxrss;
    if (!writeAll(out, &o, sizeof o)) std::_Exit(0);
  }
}

Outcome run(std::vector<std::string> const& args) {
  std::string text;
  for (std::string const& a : args) text += a + '\0';
  auto const length = static_cast<std::uint32_t>(text.size());
  Outcome o;
  if (requests < 0 || !writeAll(requests, &length, sizeof length) || !writeAll(requests, text.data(), text.size()) ||
      !readAll(answers, &o, sizeof o)) {
    std::fprintf(stderr, "durmel-bench: the launcher of child processes is gone\n");
    std::exit(4);
  }
  return o;
}

void agentRun(benchmark::State& st) {
  Size const size = agentSize();
  std::vector<std::string> const args = {DURMEL_AGENT, "--vlans", std::to_string(size.vlans), "--ports",
                                         std::to_string(size.ports)};
  std::vector<double> times, peaks;
  for (auto _ : st) {
    Outcome const o = run(args);
    if (!WIFEXITED(o.status) || WEXITSTATUS(o.status) != 0) {
      std::fprintf(stderr, "durmel-bench: %s --vlans %d --ports %d failed (wait status %d)\n", DURMEL_AGENT,
                   size.vlans, size.ports, o.status);
      std::exit(4);
    }
    st.SetIterationTime(o.seconds);
    times.push_back(o.seconds);
    peaks.push_back(static_cast<double>(o.peakKiB) * 1024);
  }
  record("B10.time", median(times));
  record("B10.peakRss", median(peaks));
  st.counters["peak_rss_MB"] = median(peaks) / 1e6;
}

}  // namespace

void startLauncher() {
  int req[2], ans[2];
  if (::pipe2(req, O_CLOEXEC) != 0 || ::pipe2(ans, O_CLOEXEC) != 0) {
    std::perror("durmel-bench: pipe");
    std::exit(4);
  }
  launcher = ::fork();
  if (launcher < 0) {
    std::perror("durmel-bench: fork");
    std::exit(4);
  }
  if (launcher == 0) {
    ::close(req[1]);
    ::close(ans[0]);
    launcherLoop(req[0], ans[1]);
  }
  ::close(req[0]);
  ::close(ans[1]);
  requests = req[1];
  answers = ans[0];
}

void stopLauncher() {
  if (launcher <= 0) return;
  ::close(requests);
  ::close(answers);
  requests = answers = -1;
  ::waitpid(launcher, nullptr, 0);
  launcher = -1;
}

Size agentSize() { return scale().small ? Size{16, 16, 0} : Size{4094, 512, 0}; }

void registerAgentBenchmarks() {
  Size const size = agentSize();
  benchmark::RegisterBenchmark(("B10/agent/" + sizeName(size.vlans, size.ports)).c_str(), agentRun)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace Bench
