#include "mox/AttrLogSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>

#include "mox/Activity.h"
#include "mox/Registry.h"

namespace Mox {

namespace {

sockaddr_un socketAddress(String8 const& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path)
    throwRangeException(
        format("socket path '%s': empty or longer than %zu bytes", path.c_str(), sizeof addr.sun_path - 1));
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

String8 reason() { return String8(std::strerror(errno)); }

// Makes the socket's send buffer in the kernel hold about as much as the
// connection's own buffer (the kernel counts twice what it is asked for, and
// keeps to its own maximum). A stream socket reports room only while no more
// than a quarter of its buffer waits, and flow-out passes start on that
// report: with the small default little is ever in flight, and the reader
// waits for the publisher between passes. Never made smaller; best effort.
void kernelBufferIs(int fd, std::size_t bytes) {
  int now = 0;
  socklen_t len = sizeof now;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &now, &len) != 0 || now < 0) return;
  if (static_cast<std::size_t>(now) >= bytes) return;
  int const asked = static_cast<int>(std::min<std::size_t>(bytes / 2, INT_MAX / 2));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked);
}

// Whether `path` still names the socket file with this identity.
bool isSameSocket(String8 const& path, dev_t dev, ino_t ino) {
  struct stat st {};
  return ino != 0 && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

// Removes the socket file at `path` if it is still the one with this
// identity; a file put there since is left alone.
void unlinkSocket(String8 const& path, dev_t dev, ino_t ino) {
  if (isSameSocket(path, dev, ino)) ::unlink(path.c_str());
}

// Replaces a socket file at `path` that nobody listens on any more. Only a
// refused connection tells that: any other failure (no permission, a
// socket of another kind, a full backlog) may hide a live owner.
void removeStaleSocket(String8 const& path, sockaddr_un const& addr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    throwRangeException(format("socket path '%s': %s", path.c_str(), reason().c_str()));
  }
  if (!S_ISSOCK(st.st_mode)) throwRangeException(format("socket path '%s' exists and is not a socket", path.c_str()));
  // Non-blocking: a live owner with a full backlog must not hold us.
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) throwRangeException(format("socket: %s", reason().c_str()));
  int const rc = ::connect(probe, reinterpret_cast<sockaddr const*>(&addr), sizeof addr);
  int const err = errno;
  ::close(probe);
  if (rc == 0) throwRangeException(format("socket path '%s' is in use by another server", path.c_str()));
  if (err == ENOENT) return;  // gone meanwhile
  if (err != ECONNREFUSED)
    throwRangeException(format("socket path '%s' may be in use: %s", path.c_str(), std::strerror(err)));
  unlinkSocket(path, st.st_dev, st.st_ino);
}

}  // namespace

// Brings the listener back after a rest.
class AttrLogServer::Retry : public Clock::NotifieeConst {
 public:
  explicit Retry(AttrLogServer* server) : server_(server) {
    timeMinIs(timeNever);  // before it joins: 0 would mean at once
    notifierIs(activityManager()->clock());
    isRegisteredNotifieeIs(true);
  }
  void onTime() override {
    if (server_) server_->listen();
  }
  AttrLogServer* server_;
};

// ---- AttrLogServer

Ptr<AttrLogServer> AttrLogServer::AttrLogServerIs(String8 const& path) {
  sockaddr_un const addr = socketAddress(path);
  removeStaleSocket(path, addr);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throwRangeException(format("socket: %s", reason().c_str()));
  // Owner-only from the moment the file exists: no window with wider rights.
  mode_t const old = ::umask(0177);
  int const bound = ::bind(fd, reinterpret_cast<sockaddr const*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0 || ::listen(fd, SOMAXCONN) != 0) {
    String8 const why = reason();
    ::close(fd);
    throwRangeException(format("cannot listen on '%s': %s", path.c_str(), why.c_str()));
  }
  Ptr<AttrLogServer> server(new AttrLogServer(path, fd));
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    server->dev_ = st.st_dev;
    server->ino_ = st.st_ino;
  }
  // Made now, not when memory may be short.
  server->retry_ = new Retry(server.ptr());
  server->listen();
  return server;
}

AttrLogServer::AttrLogServer(String8 const& path, int fd) : path_(path), fd_(fd) {}

AttrLogServer::~AttrLogServer() {
  if (retry_) {
    retry_->server_ = nullptr;
    retry_->isRegisteredNotifieeIs(false);
  }
  activityManager()->fdWatchDel(fd_);
  ::close(fd_);
  unlinkSocket(path_, dev_, ino_);
  for (Ptr<NboAttrLog> const& log : logs_) {
    log->onClosedIs(nullptr);
    log->close("server stopped");
  }
}

void AttrLogServer::listen() {
  activityManager()->fdWatchIs(fd_, POLLIN, [this](short) { accept(); });
}

void AttrLogServer::accept() {
  Ptr<AttrLogServer> keep(this);  // a host's handler may let go of the server
  // Empties the backlog, but at most one backlog's worth a round: a flood of
  // peers must not hold the loop.
  for (int round = 0; round < SOMAXCONN; ++round) {
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      serve(fd);
      if (references() == 1) return;  // let go of meanwhile: take no more
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // That peer gave up (or a signal came): the next one may be fine.
    if (errno == ECONNABORTED || errno == EINTR || errno == EPROTO) continue;
    // Out of descriptors or memory, or worse: the listener stays readable,
    // so trying again at once would spin.
    backOff(reason());
    return;
  }
}

void AttrLogServer::serve(int fd) {
  stalled_ = false;
  if (logs_.size() >= limit_) {
    ::close(fd);
    ++refused_;
    if (!refusing_) {
      refusing_ = true;
      report(format("connection limit %zu reached on '%s': refusing new connections", limit_, path_.c_str()));
    }
    return;
  }
  refusing_ = false;
  Ptr<NboAttrLog> log;
  try {
    log = NboAttrLog::NboAttrLogIs(fd, "peer");
  } catch (...) {
    ::close(fd);
    throw;
  }
  log->out()->capacityIs(capacity_);
  log->passQuantumIs(quantum_);
  kernelBufferIs(fd, capacity_);
  NboAttrLog* raw = log.ptr();
  log->onClosedIs([this, raw](String8 const& why) {
    Ptr<AttrLogServer> keep(this);  // the host's handler may let go of the server
    if (onDisconnect_) onDisconnect_(*raw, why);
    forget(raw);
  });
  logs_.push_back(log);
  if (onConnect_) onConnect_(*log);
  for (Ptr<Entity> const& e : entities_) mount(*log, e);
}

void AttrLogServer::backOff(String8 const& why) {
  ++acceptFailures_;
  activityManager()->fdWatchDel(fd_);
  retry_->timeMinIs(now() + acceptRetryDelay);
  if (stalled_) return;  // once a spell
  stalled_ = true;
  report(format("cannot accept connections on '%s': %s; trying again every %d ms", path_.c_str(), why.c_str(),
                static_cast<int>(acceptRetryDelay * 1000)));
}

void AttrLogServer::report(String8 const& text) {
  if (onError_) {
    onError_(text);
    return;
  }
  try {
    std::cerr << "Mox: attribute log server: " << text << std::endl;
  } catch (...) {
  }
}

void AttrLogServer::mount(NboAttrLog& log, Ptr<Entity> const& entity) {
  try {
    log.mountIs(entity, serveBitSet);
  } catch (std::exception const& e) {
    log.reject(String8("mount failed: ") + e.what());
  }
}

void AttrLogServer::entityIs(Ptr<Entity> const& entity) {
  if (!entity) throwRangeException("null ValidPtr");
  if (!entity->moxHasAttrLogInterface())
    throwRangeException(format("%s has no attribute-log interface", entity->fullName().c_str()));
  if (std::find(entities_.begin(), entities_.end(), entity) != entities_.end()) return;
  entities_.push_back(entity);
  for (Ptr<NboAttrLog> const& log : logs_) mount(*log, entity);
}

bool AttrLogServer::quiescent() const noexcept {
  return std::all_of(logs_.begin(), logs_.end(), [](Ptr<NboAttrLog> const& l) { return l->quiescent(); });
}

void AttrLogServer::forget(NboAttrLog* log) {
  auto it = std::find_if(logs_.begin(), logs_.end(), [log](Ptr<NboAttrLog> const& l) { return l.ptr() == log; });
  if (it == logs_.end()) return;
  // The log may be inside its own handler: it keeps itself alive until then.
  logs_.erase(it);
}

// ---- client side

Ptr<NboAttrLog> attrLogConnect(String8 const& path, Name const& name) {
  sockaddr_un const addr = socketAddress(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throwRangeException(format("socket: %s", reason().c_str()));
  if (::connect(fd, reinterpret_cast<sockaddr const*>(&addr), sizeof addr) != 0) {
    String8 const why = reason();
    ::close(fd);
    throwRangeException(format("cannot connect to '%s': %s", path.c_str(), why.c_str()));
  }
  return NboAttrLog::NboAttrLogIs(fd, name);
}

AttrLogMirror::~AttrLogMirror() { disconnect(); }

void AttrLogMirror::connect(String8 const& path) { adopt(attrLogConnect(path, "mirror")); }

void AttrLogMirror::connectFd(int fd) { adopt(NboAttrLog::NboAttrLogIs(fd, "mirror")); }

void AttrLogMirror::disconnect() {
  if (!log_) return;
  Ptr<NboAttrLog> log = std::move(log_);
  log->onClosedIs(nullptr);
  log->close("mirror disconnected");
}

void AttrLogMirror::limitsIs(NboAttrLog::Limits const& limits) {
  limits_ = limits;
  if (log_) log_->limitsIs(limits);
}

void AttrLogMirror::adopt(Ptr<NboAttrLog> log) {
  disconnect();
  log_ = std::move(log);
  log_->limitsIs(limits_);
  log_->orphanBitSetIs(mirrorBitSet);
  log_->onOrphanIs([this](Ptr<Entity> const& fresh) { return copyFor(fresh); });
  log_->onErrorIs([this](String8 const& why) {
    if (onError_) onError_(why);
  });
  log_->onClosedIs([this](String8 const& why) {
    if (onClosed_) onClosed_(why);
  });
}

Ptr<Entity> AttrLogMirror::copyFor(Ptr<Entity> const& fresh) {
  MoxType const* type = fresh->fwkType();
  std::pair<String8, String8> key{type ? type->displayName() : String8(), fresh->pathName()};
  auto it = copies_.find(key);
  if (it != copies_.end()) return it->second;
  // Copies outlive their connection, so a server reconnected to again and
  // again could otherwise make the mirror hold ever more of them.
  if (copies_.size() >= limits_.orphans)
    throw AttrLogLimitException(format("attribute log input: the mirror holds %zu copies, its limit", copies_.size()));
  copies_.emplace(key, fresh);
  if (onEntity_) onEntity_(fresh);
  return fresh;
}

Entity* AttrLogMirror::entity(String8 const& typeName, String8 const& name) const {
  auto it = copies_.find({typeName, name});
  return it == copies_.end() ? nullptr : it->second.ptr();
}

}  // namespace Mox
