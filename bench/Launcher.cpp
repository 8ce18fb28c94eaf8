// The launcher: a process main forks first, which forks and execs each child
// it is asked for. Requests and answers are datagrams on a socket pair, so a
// request can carry the descriptors its child is to inherit.
#include "Launcher.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Bench {

namespace {

// Stays -1 until startLauncher() and again after stopLauncher(); ask() gives up on a negative
// value.
int channel = -1;  // main's end
pid_t launcher = -1;

// Sizes the control buffers of both ends and sets how far execChild() moves descriptors out of the
// way, so ask() turns down longer lists.
constexpr std::size_t maxFds = 8;
constexpr std::size_t maxRequest = 64 * 1024;

// The kind decides the answer: runToEnd gets an Outcome once the child has ended, launch gets the
// pid at once, wait gets the raw wait status.
enum class Kind : char { runToEnd = 'r', launch = 'l', wait = 'w' };

// Leads every request and is copied as raw bytes, which works because both ends are the same
// program, forked. The arguments follow it.
struct Head {
  Kind kind;
  pid_t pid;  // for wait
};

// True only if the whole packet went out. The caller must pass at most maxFds descriptors, or the
// copy below would overrun the control buffer.
bool sendPacket(int fd, void const* p, std::size_t n, std::vector<int> const& fds = {}) {
  iovec iov{const_cast<void*>(p), n};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(maxFds * sizeof(int))] = {};
  if (!fds.empty()) {
    m.msg_control = control;
    m.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    // CMSG_LEN leaves out the trailing padding that CMSG_SPACE includes: for one descriptor on
    // 64-bit Linux, 20 bytes against 24. The receiver works out the descriptor count from this
    // length.
    c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
  }
  for (;;) {
    // With MSG_NOSIGNAL a peer that has gone shows as a failed send, not as a SIGPIPE that ends
    // the process.
    ssize_t const w = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    return w == static_cast<ssize_t>(n);
  }
}

// One datagram into `buf`, its descriptors (close-on-exec) into `fds`.
ssize_t receivePacket(int fd, void* buf, std::size_t n, std::vector<int>* fds = nullptr) {
  iovec iov{buf, n};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(maxFds * sizeof(int))];
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ssize_t r;
  do r = ::recvmsg(fd, &m, MSG_CMSG_CLOEXEC);
  while (r < 0 && errno == EINTR);
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); r >= 0 && c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    std::size_t const count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int d;
      std::memcpy(&d, CMSG_DATA(c) + i * sizeof(int), sizeof d);
      // The kernel has already opened these descriptors in this process, so one that is not handed
      // on must be closed or it would leak.
      if (fds) fds->push_back(d);
      else ::close(d);
    }
  }
  // A cut-off packet or descriptor list counts as a failure, so no caller acts on part of a
  // request.
  if (r >= 0 && (m.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) return -1;
  return r;
}

// In the child: `fds` become 3, 4, ... (moved out of the way first, so that
// none is overwritten before it is moved), then `text` (arguments, each
// ended by a NUL) is exec'd.
[[noreturn]] void execChild(std::string& text, std::vector<int> const& fds, bool quiet) {
  std::vector<int> high;
  // The copies start at 11, above the targets 3 to 10. For {4, 3}, a direct dup2 of 4 onto 3 would
  // destroy the second entry; here they go to 11 and 12 first, if those are free. dup2 then clears
  // close-on-exec on the targets, while the copies close at exec.
  for (int d : fds) high.push_back(::fcntl(d, F_DUPFD_CLOEXEC, 3 + static_cast<int>(maxFds)));
  for (std::size_t i = 0; i < high.size(); ++i)
    if (high[i] < 0 || ::dup2(high[i], 3 + static_cast<int>(i)) < 0) std::_Exit(127);
  if (quiet) {
    // What the child prints is not the figure; its errors still show.
    int const null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
  }
  std::vector<char*> argv;
  // The pointers lead into `text`, which must stay unchanged until the exec. The bytes of "a",
  // NUL, "bc", NUL give offsets 0 and 2, and the loop ends at 5.
  for (std::size_t i = 0; i < text.size(); i += std::strlen(text.data() + i) + 1) argv.push_back(text.data() + i);
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  std::fprintf(stderr, "durmel-bench: cannot run %s: %s\n", argv[0], std::strerror(errno));
  // _Exit skips the exit handlers and the stdio buffers inherited through fork, which belong to
  // the parent.
  std::_Exit(127);
}

[[noreturn]] void launcherLoop(int fd) {
  std::vector<char> buf(maxRequest);
  for (;;) {
    std::vector<int> fds;
    ssize_t const r = receivePacket(fd, buf.data(), buf.size(), &fds);
    // Zero bytes mean that main's end is closed, which is how the launcher learns that it should
    // end.
    if (r <= 0 || static_cast<std::size_t>(r) < sizeof(Head)) std::_Exit(0);
    Head head;
    std::memcpy(&head, buf.data(), sizeof head);
    std::string text(buf.data() + sizeof head, static_cast<std::size_t>(r) - sizeof head);
    bool sent = false;
    if (head.kind == Kind::wait) {
      // Only a parent can wait for a process, so main has to ask here. The -1 stays if the wait
      // fails.
      int status = -1;
      while (::waitpid(head.pid, &status, 0) < 0 && errno == EINTR) {
      }
      sent = sendPacket(fd, &status, sizeof status);
    } else {
      // Taken before the fork, so the seconds include starting the child as well as running it.
      auto const t0 = std::chrono::steady_clock::now();
      pid_t const pid = text.empty() ? -1 : ::fork();
      if (pid == 0) {
        ::close(fd);
        execChild(text, fds, head.kind == Kind::runToEnd);
      }
      // The child has its own copies by now. Kept open here, they would pile up and could hold a
      // pipe open after the child has ended.
      for (int d : fds) ::close(d);
      if (head.kind == Kind::launch) {
        // A failed fork is answered with -1. A failed exec is not seen here: it shows later as
        // exit status 127.
        sent = sendPacket(fd, &pid, sizeof pid);
      } else {
        Outcome o;
        std::memset(static_cast<void*>(&o), 0, sizeof o);  // no stray padding on the wire
        rusage usage{};
        if (pid < 0 || ::wait4(pid, &o.status, 0, &usage) != pid) o.status = -1;
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        o.peakKiB = usage.ru_maxrss;
        sent = sendPacket(fd, &o, sizeof o);
      }
    }
    if (!sent) std::_Exit(0);
  }
}

[[noreturn]] void launcherGone() {
  std::fprintf(stderr, "durmel-bench: the launcher of child processes is gone\n");
  std::exit(4);
}

// Sends one request and blocks for its answer. Answers carry no tag, so requests must be made one
// at a time, and an answer of any size but that of Answer ends the program.
template <class Answer>
Answer ask(Kind kind, pid_t pid, std::vector<std::string> const& argv, std::vector<int> const& fds) {
  Head head;
  std::memset(&head, 0, sizeof head);  // no stray padding on the wire
  head.kind = kind;
  head.pid = pid;
  std::string packet(reinterpret_cast<char const*>(&head), sizeof head);
  for (std::string const& a : argv) packet += a + '\0';
  Answer a{};
  if (channel < 0 || fds.size() > maxFds || packet.size() > maxRequest ||
      !sendPacket(channel, packet.data(), packet.size(), fds) ||
      receivePacket(channel, &a, sizeof a) != static_cast<ssize_t>(sizeof a))
    launcherGone();
  return a;
}

}  // namespace

void startLauncher() {
  int pair[2];
  // SOCK_SEQPACKET keeps each request in one piece and reports a closed peer as a read of zero.
  // Close-on-exec keeps both ends out of the programs that are exec'd.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    std::perror("durmel-bench: socketpair");
    std::exit(4);
  }
  launcher = ::fork();
  if (launcher < 0) {
    std::perror("durmel-bench: fork");
    std::exit(4);
  }
  // The launcher never returns from this branch. Each side closes the end it does not use; if the
  // launcher kept main's end, it would never see it close.
  if (launcher == 0) {
    ::close(pair[0]);
    launcherLoop(pair[1]);
  }
  ::close(pair[1]);
  channel = pair[0];
}

// Closing the channel is what ends the launcher, so it must come before the wait, which would
// otherwise block for good. A second call does nothing.
void stopLauncher() {
  if (launcher <= 0) return;
  ::close(channel);
  channel = -1;
  ::waitpid(launcher, nullptr, 0);
  launcher = -1;
}

Outcome runToEnd(std::vector<std::string> const& argv) { return ask<Outcome>(Kind::runToEnd, 0, argv, {}); }

pid_t launch(std::vector<std::string> const& argv, std::vector<int> const& fds) {
  pid_t const pid = ask<pid_t>(Kind::launch, 0, argv, fds);
  if (pid < 0) {
    std::fprintf(stderr, "durmel-bench: cannot start %s\n", argv.empty() ? "a child" : argv[0].c_str());
    std::exit(4);
  }
  return pid;
}

// Meant for pids from launch(); a child of runToEnd() has already been reaped by the time its
// answer arrives.
int waitFor(pid_t pid) { return ask<int>(Kind::wait, pid, {}, {}); }

std::string selfProgram() {
  static std::string const path = [] {
    std::string p(4096, '\0');
    ssize_t const n = ::readlink("/proc/self/exe", p.data(), p.size());
    // A result that fills the buffer may have been cut off. The link itself then serves as the
    // path, since the forked child that execs it is still running this same program.
    if (n <= 0 || static_cast<std::size_t>(n) >= p.size()) return std::string("/proc/self/exe");
    p.resize(static_cast<std::size_t>(n));
    return p;
  }();
  return path;
}

}  // namespace Bench
