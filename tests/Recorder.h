// A notifiee that records what it heard: each call as "<label> <what>" (or
// "<what>" without a label) in a log the test owns, a Log or any sink that
// takes lines as a Log does. A test's handlers for its notifier's attributes call
// handled(), inside which `onEvent` runs and after which `throws` throws;
// the framework's own calls (exceptions, nondestructing, last reference)
// are recorded here. Made as an adapter, it registers as an attribute-log
// adapter would.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mox/Notifiee.h"

namespace TestSupport {

using Log = std::vector<std::string>;

// Stands for an attribute-log adapter: registration puts notifiees whose
// reactor is one at the head of the list.
class StreamAdapterStandIn : public Mox::PtrInterface::NotifieeConst {
 public:
  bool isStreamAdapter() const override { return true; }
};

template <class Base, class Sink = Log>
class Recorder : public Base {
 public:
  Recorder(std::string label, Sink& log, bool adapter = false) : label_(std::move(label)), log_(log) {
    if (adapter) adapter_ = new StreamAdapterStandIn;
  }
  Mox::PtrInterface::NotifieeConst* moxReactor() const override {
    return adapter_ ? adapter_.ptr() : Base::moxReactor();
  }
  using Base::onNotificationException;
  void onNotificationException(Mox::AttributeId id) override {
    note("exception " + std::to_string(id));
    if (exceptionHandlerThrows) throw std::logic_error("exception handler failed");
  }
  void onIsNondestructing() override { note("isNondestructing"); }
  void onZeroReferences() override { note("zeroReferences"); }
  void note(std::string const& what) { log_.push_back(label_.empty() ? what : label_ + " " + what); }

  // Registers with `notifier`.
  void watch(Mox::PtrInterface const* notifier) {
    this->notifierIs(Mox::Ptr<Mox::PtrInterface const>(notifier));
    this->isRegisteredNotifieeIs(true);
  }

  std::function<void()> onEvent;  // runs inside the handler
  bool throws = false;
  bool exceptionHandlerThrows = false;

 protected:
  Sink& sink() const { return log_; }
  void handled(std::string const& what) {
    note(what);
    if (onEvent) onEvent();
    if (throws) throw std::runtime_error("handler failed");
  }

 private:
  std::string label_;
  Sink& log_;
  Mox::Ptr<StreamAdapterStandIn> adapter_;
};

// A recorder of type R registered with `n`.
template <class R, class Notifier>
Mox::Ptr<R> watch(Notifier* n, std::string label, Log& log, bool adapter = false) {
  Mox::Ptr<R> r(new R(std::move(label), log, adapter));
  r->notifierIs(n);
  r->isRegisteredNotifieeIs(true);
  return r;
}

}  // namespace TestSupport
