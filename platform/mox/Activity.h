// Activities, the clock and the event loop a host runs.
//
// A notifiee whose activity configuration is not empty gets its changes
// deferred: the framework queues it in the configuration's activity state
// machine and the event loop later calls its handleNotification. The clock
// wakes notifiees that asked for a time with timeMinIs. The loop also waits on
// file descriptors for hosts that serve or mirror over sockets.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <poll.h>

#include "mox/Collection.h"
#include "mox/Entity.h"
#include "mox/Ptr.h"

namespace Mox {

// Seconds on a monotonic clock.
double now();
// Tests may substitute the time source; null restores the monotonic clock.
using NowFunction = double (*)();
void nowFunctionIs(NowFunction f);

constexpr double timeNever = std::numeric_limits<double>::infinity();

class ActivitySm;

class ActivityConfig : public PtrInterface {
 public:
  // A configuration whose notifications are deferred into its activity.
  static Ptr<ActivityConfig> ActivityConfigIs(Name const& name);
  // The empty configuration: notifications are handled at once.
  static Ptr<ActivityConfig> emptyConfig();

  Name const& name() const noexcept { return name_; }
  bool isEmpty() const noexcept { return empty_; }
  // The activity state machine of a non-empty configuration, made on first
  // use; null for the empty one.
  ActivitySm* activitySm();
  MoxType const* fwkType() const override;
  ~ActivityConfig() override;

  static MoxType const* _fwkType();

 private:
  ActivityConfig(Name const& name, bool empty) : name_(name), empty_(empty) {}
  Name name_;
  bool empty_;
  Ptr<ActivitySm> sm_;
};

ActivitySm* moxActivitySmFor(ActivityConfig* config);

// The queue of notifiees waiting for deferred delivery in one activity.
class ActivitySm : public PtrInterface {
 public:
  using Notifiee = PtrInterface::NotifieeConst;

  ActivityConfig* config() const noexcept { return config_; }
  bool hasPending() const noexcept { return !queue_.empty(); }
  // Entries in the queue, inert ones of notifiees that moved on included.
  std::size_t pending() const noexcept { return queue_.size(); }
  // Queues `n` unless it waits here already; an entry it has in another
  // activity's queue is skipped there.
  void enqueue(Notifiee* n);
  // Delivers the notifiees queued so far; later arrivals wait for the next
  // pass. Returns how many were delivered.
  std::size_t runPending();

 private:
  friend class ActivityConfig;
  explicit ActivitySm(ActivityConfig* config) : config_(config) {}
  // The configuration goes away. Its queue is kept for the next pass, which
  // hands every notifiee still alive to its own activity.
  void drop() noexcept { config_ = nullptr; }
  void compact();

  static constexpr std::size_t compactMin = 64;
  ActivityConfig* config_;
  std::vector<Ptr<Notifiee>> queue_;
  std::size_t compactAt_ = compactMin;
  std::vector<Ptr<Notifiee>> running_;
  bool ready_ = false;
};

class Clock : public Entity, public NotifierBase {
 public:
  class NotifieeConst;
  static constexpr AttributeId attrIdTime = 258;

  static MoxType const* _fwkType();

  explicit Clock(Name const& name) : Entity(name) {}
  MoxType const* fwkType() const override;
  double now() const { return Mox::now(); }
  // The earliest time a registered notifiee asked for, or timeNever.
  double nextTime() const;
  // Wakes every registered notifiee whose time has come; returns how many.
  std::size_t fireDue(double t);
};

class Clock::NotifieeConst : public NotifieeOf<Clock> {
 public:
  double timeMin() const noexcept { return timeMin_; }
  // Asks for one onTime() once the clock reaches t (0: at once); afterwards
  // timeMin reads timeNever.
  void timeMinIs(double t) noexcept { timeMin_ = t; }
  virtual void onTime() {}

 private:
  double timeMin_ = 0.0;
};

// The host's event loop: deferred notifications, clock wake-ups and file
// descriptors. One per process; everything runs on the thread that runs it.
class ActivityManager {
 public:
  ActivityManager();
  ActivityManager(ActivityManager const&) = delete;
  ActivityManager& operator=(ActivityManager const&) = delete;

  Clock* clock() const noexcept { return clock_.ptr(); }

  // One pass: deliver the pending notifications, wake the due clock
  // notifiees, then wait up to `maxWait` seconds for a descriptor or the next
  // wake-up. Returns whether anything ran.
  bool runOnce(double maxWait = 0.0);
  // Runs until no notification is queued and no wake-up requested (waiting
  // for future wake-ups), or `timeLimit` seconds have passed, or stop().
  // True when it ended idle.
  bool runUntilIdle(double timeLimit = timeNever);
  // Runs for `seconds`, waiting on descriptors and wake-ups meanwhile.
  void runFor(double seconds);
  void stop() noexcept { stopping_ = true; }
  bool isIdle() const;

  using FdHandler = std::function<void(short revents)>;
  // Calls `handler` from the loop while `fd` is ready for `events` (poll's
  // POLLIN/POLLOUT); one watch per descriptor.
  void fdWatchIs(int fd, short events, FdHandler handler);
  void fdWatchDel(int fd);

  // How exceptions escaping a deferred handler's own exception hook were
  // reported; the loop carries on.
  std::uint64_t uncaughtExceptions() const noexcept { return uncaught_; }

 private:
  friend class ActivitySm;
  friend class PtrInterface::NotifieeConst;
  void ready(ActivitySm* sm);
  void noteUncaught() noexcept;
  bool deliverDeferred();
  bool pollDescriptors(double wait);

  Ptr<Clock> clock_;
  std::vector<Ptr<ActivitySm>> ready_;
  std::vector<Ptr<ActivitySm>> running_;
  struct Watch {
    short events;
    std::shared_ptr<FdHandler> handler;
  };
  std::map<int, Watch> watches_;
  // The poll set, kept from one turn of the loop to the next so that a turn
  // allocates nothing.
  std::vector<pollfd> pollSet_;
  bool stopping_ = false;
  std::uint64_t uncaught_ = 0;
};

ActivityManager* activityManager();

}  // namespace Mox
