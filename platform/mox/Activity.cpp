#include "mox/Activity.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace Mox {

namespace {
double steadyNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
NowFunction nowFunction = &steadyNow;
}  // namespace

double now() { return nowFunction(); }
void nowFunctionIs(NowFunction f) { nowFunction = f ? f : &steadyNow; }

Ptr<ActivityConfig> ActivityConfig::ActivityConfigIs(Name const& name) {
  return Ptr<ActivityConfig>(new ActivityConfig(name, false));
}

Ptr<ActivityConfig> ActivityConfig::emptyConfig() {
  // One shared instance: handing it out again is no change of activity.
  static ActivityConfig* const empty = [] {
    auto* config = new ActivityConfig(Name(), true);
    config->isNondestructingIs(true);
    return config;
  }();
  return Ptr<ActivityConfig>(empty);
}

ActivitySm* ActivityConfig::activitySm() {
  if (empty_) return nullptr;
  if (!sm_) sm_ = new ActivitySm(this);
  return sm_.ptr();
}

ActivityConfig::~ActivityConfig() {
  if (sm_) sm_->drop();
}

ActivitySm* moxActivitySmFor(ActivityConfig* config) { return config ? config->activitySm() : nullptr; }

void ActivitySm::enqueue(Notifiee* n) {
  if (!config_ || n->queuedIn_ == this) return;
  if (queue_.size() >= compactAt_) compact();
  n->queuedIn_ = this;
  ++n->frameworkRefs_;
  queue_.emplace_back(n);
  if (!ready_) {
    ready_ = true;
    activityManager()->ready(this);
  }
}

// Notifiees that moved to another activity leave inert entries behind, and
// one that came back has two. Once the queue has doubled since it was last
// compacted, only each live notifiee's first entry is kept: the queue stays
// within twice its live notifiees, at a constant cost per entry.
void ActivitySm::compact() {
  std::vector<Ptr<Notifiee>> inert;  // released once the queue is consistent
  std::size_t kept = 0;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    Notifiee* n = queue_[i].ptr();
    if (n->queuedIn_ == this && !n->compactMark_) {
      n->compactMark_ = true;
      if (kept != i) queue_[kept] = std::move(queue_[i]);
      ++kept;
      continue;
    }
    --n->frameworkRefs_;
    inert.push_back(std::move(queue_[i]));
  }
  queue_.resize(kept);
  for (auto& n : queue_) n->compactMark_ = false;
  compactAt_ = std::max(compactMin, 2 * kept);
}

std::size_t ActivitySm::runPending() {
  ready_ = false;
  compactAt_ = compactMin;
  // A handler may run the loop again: each pass walks its own batch.
  std::vector<Ptr<Notifiee>> running;
  running.swap(queue_);
  if (queue_.capacity() == 0) queue_.swap(running_);  // reuse the spare buffer
  std::size_t delivered = 0;
  for (auto& n : running) {
    --n->frameworkRefs_;
    // Moved to another activity, or delivered through an earlier entry.
    if (n->queuedIn_ != this) continue;
    n->queuedIn_ = nullptr;
    // Released by its owner while it waited: nobody is left to tell.
    if (n->references() == n->frameworkRefs_ + 1 && !n->isNondestructing()) continue;
    // This activity went away while it waited: its own activity takes over.
    if (!config_) {
      n->moxActivityChanged();
      continue;
    }
    ++delivered;
    n->moxDeliverPending(config_);
  }
  running.clear();
  if (running_.capacity() < running.capacity()) running_.swap(running);
  return delivered;
}

double Clock::nextTime() const {
  double next = timeNever;
  for (auto* n = moxNotifiees().head(); n; n = NotifierList::next(n))
    next = std::min(next, static_cast<Clock::NotifieeConst*>(n)->timeMin());
  return next;
}

std::size_t Clock::fireDue(double t) {
  std::size_t woken = 0;
  moxDeliver<NotifieeConst>(attrIdTime, [&](NotifieeConst& n) {
    if (!(n.timeMin() <= t)) return;
    n.timeMinIs(timeNever);
    ++woken;
    n.onTime();
  });
  return woken;
}

ActivityManager::ActivityManager() : clock_(new Clock("clock")) {}

void ActivityManager::ready(ActivitySm* sm) { ready_.emplace_back(sm); }

void ActivityManager::noteUncaught() noexcept {
  ++uncaught_;
  try {
    std::cerr << "Mox: exception escaped a notification exception handler; ignored" << std::endl;
  } catch (...) {
  }
}

bool ActivityManager::deliverDeferred() {
  if (ready_.empty()) return false;
  std::vector<Ptr<ActivitySm>> running;
  running.swap(ready_);
  if (ready_.capacity() == 0) ready_.swap(running_);
  for (auto& sm : running) sm->runPending();
  running.clear();
  if (running_.capacity() < running.capacity()) running_.swap(running);
  return true;
}

bool ActivityManager::pollDescriptors(double wait) {
  if (watches_.empty()) return false;
  // Taken for this turn: a loop run from inside a handler polls with a set
  // of its own.
  std::vector<pollfd> fds;
  fds.swap(pollSet_);
  fds.clear();
  // Sized to the watches, not to the most there ever were.
  if (fds.capacity() > 64 && fds.capacity() > 4 * watches_.size()) std::vector<pollfd>().swap(fds);
  fds.reserve(watches_.size());
  for (auto const& [fd, w] : watches_) fds.push_back(pollfd{fd, w.events, 0});
  struct GiveBack {
    std::vector<pollfd>& from;
    std::vector<pollfd>& to;
    ~GiveBack() {
      if (to.capacity() < from.capacity()) to.swap(from);
    }
  } const giveBack{fds, pollSet_};
  int timeoutMs = 0;
  if (wait > 0) timeoutMs = std::isinf(wait) ? -1 : static_cast<int>(std::min(wait * 1000.0 + 0.999, 2.0e9));
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return false;
  bool ran = false;
  for (auto const& p : fds) {
    if (!p.revents) continue;
    auto it = watches_.find(p.fd);
    if (it == watches_.end()) continue;  // removed by an earlier handler
    auto handler = it->second.handler;   // survives fdWatchDel from inside
    ran = true;
    try {
      (*handler)(p.revents);
    } catch (...) {
      noteUncaught();
    }
  }
  return ran;
}

bool ActivityManager::runOnce(double maxWait) {
  bool ran = deliverDeferred();
  double t = now();
  if (clock_->nextTime() <= t) ran = clock_->fireDue(t) > 0 || ran;
  double wait = 0.0;
  if (!ran && ready_.empty()) {
    double next = clock_->nextTime();
    wait = std::max(0.0, std::min(maxWait, next - now()));
  }
  if (!watches_.empty()) {
    ran = pollDescriptors(wait) || ran;
  } else if (wait > 0 && !std::isinf(wait)) {
    // Nothing to wait on but the clock.
    pollfd none{};
    ::poll(&none, 0, static_cast<int>(std::min(wait * 1000.0 + 0.999, 2.0e9)));  // fits an int
  }
  return ran;
}

bool ActivityManager::isIdle() const { return ready_.empty() && std::isinf(clock_->nextTime()); }

bool ActivityManager::runUntilIdle(double timeLimit) {
  stopping_ = false;
  double const deadline = now() + timeLimit;
  while (!stopping_) {
    if (isIdle()) return true;
    double left = deadline - now();
    if (left <= 0) return isIdle();
    runOnce(left);
  }
  stopping_ = false;
  return isIdle();
}

void ActivityManager::runFor(double seconds) {
  stopping_ = false;
  double const deadline = now() + seconds;
  while (!stopping_) {
    double left = deadline - now();
    if (left <= 0) break;
    runOnce(left);
  }
  stopping_ = false;
}

void ActivityManager::fdWatchIs(int fd, short events, FdHandler handler) {
  watches_[fd] = Watch{events, std::make_shared<FdHandler>(std::move(handler))};
}

void ActivityManager::fdWatchDel(int fd) { watches_.erase(fd); }

ActivityManager* activityManager() {
  static ActivityManager* manager = new ActivityManager();  // lives as long as the process
  return manager;
}

}  // namespace Mox
