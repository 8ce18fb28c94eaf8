#include "mox/AttrLogSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mox/Activity.h"
#include "mox/Registry.h"

namespace Mox {

namespace {

sockaddr_un socketAddress(String8 const& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path)
    throwRangeException(format("socket path '%s': empty or longer than %zu bytes", path.c_str(),
                               sizeof addr.sun_path - 1));
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

String8 reason() { return String8(std::strerror(errno)); }

// A socket file at `path` that nobody listens on any more.
bool isStaleSocket(String8 const& path, sockaddr_un const& addr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISSOCK(st.st_mode))
    throwRangeException(format("socket path '%s' exists and is not a socket", path.c_str()));
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool const live = ::connect(probe, reinterpret_cast<sockaddr const*>(&addr), sizeof addr) == 0;
  ::close(probe);
  if (live) throwRangeException(format("socket path '%s' is in use by another server", path.c_str()));
  return true;
}

}  // namespace

// ---- AttrLogServer

Ptr<AttrLogServer> AttrLogServer::AttrLogServerIs(String8 const& path) {
  sockaddr_un const addr = socketAddress(path);
  if (isStaleSocket(path, addr)) ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throwRangeException(format("socket: %s", reason().c_str()));
  // Owner-only from the moment the file exists: no window with wider rights.
  mode_t const old = ::umask(0177);
  int const bound = ::bind(fd, reinterpret_cast<sockaddr const*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0 || ::listen(fd, 16) != 0) {
    String8 const why = reason();
    ::close(fd);
    throwRangeException(format("cannot listen on '%s': %s", path.c_str(), why.c_str()));
  }
  Ptr<AttrLogServer> server(new AttrLogServer(path, fd));
  AttrLogServer* raw = server.ptr();
  activityManager()->fdWatchIs(fd, POLLIN, [raw](short) { raw->accept(); });
  return server;
}

AttrLogServer::~AttrLogServer() {
  activityManager()->fdWatchDel(fd_);
  ::close(fd_);
  ::unlink(path_.c_str());
  for (Ptr<NboAttrLog> const& log : logs_) {
    log->onClosedIs(nullptr);
    log->close("server stopped");
  }
}

void AttrLogServer::accept() {
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  Ptr<NboAttrLog> log = NboAttrLog::NboAttrLogIs(fd, "peer");
  log->out()->capacityIs(capacity_);
  log->passQuantumIs(quantum_);
  NboAttrLog* raw = log.ptr();
  log->onClosedIs([this, raw](String8 const&) { forget(raw); });
  logs_.push_back(log);
  if (onConnect_) onConnect_(*log);
  for (Ptr<Entity> const& e : entities_) mount(*log, e);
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

void AttrLogMirror::adopt(Ptr<NboAttrLog> log) {
  disconnect();
  log_ = std::move(log);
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
  copies_.emplace(key, fresh);
  if (onEntity_) onEntity_(fresh);
  return fresh;
}

Entity* AttrLogMirror::entity(String8 const& typeName, String8 const& name) const {
  auto it = copies_.find({typeName, name});
  return it == copies_.end() ? nullptr : it->second.ptr();
}

}  // namespace Mox
