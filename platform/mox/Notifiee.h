// Notifiees and the notifier list.
//
// A notifier keeps an intrusive, ordered list of its registered notifiees.
// Delivery walks a snapshot of counted references taken in list order, so a
// handler may register, release or re-point notifiees of the same notifier:
// those registered meanwhile wait for the next change, those released by
// their last owner are skipped, and an exception from one handler goes to
// that notifiee's onNotificationException(id) and delivery goes on.
#pragma once

#include <cstdint>
#include <limits>

#include "mox/Base.h"
#include "mox/Ptr.h"

namespace Mox {

class ActivityConfig;
class ActivitySm;
class NotifierList;

class PtrInterface::NotifieeConst : public PtrInterface {
 public:
  // Notification bits of attribute-log adapters (29 bits used).
  using Mox_BitSet = std::uint32_t;

  NotifieeConst() = default;
  NotifieeConst(NotifieeConst const&) = delete;
  NotifieeConst& operator=(NotifieeConst const&) = delete;

  // Off: the notifiee leaves its notifier's list; on: it enters it again.
  void hasNotificationActiveIs(bool active) override;
  ~NotifieeConst() override;

  // The object that stands behind this notifiee. Attribute-log adapters
  // (isStreamAdapter) are placed at the head of the notifier's list.
  virtual NotifieeConst* moxReactor() const { return const_cast<NotifieeConst*>(this); }
  virtual NotifieeConst* moxRawReactor() const { return moxReactor(); }
  virtual bool isStreamAdapter() const { return false; }
  virtual void isRegisteredNotifieeIs(bool registered) const;
  virtual void mox_bitSetIs(Mox_BitSet bits) { bitSet_ = bits & bitSetMask; }
  virtual Name name() const { return Name(); }
  virtual void notifierIs(Ptr<PtrInterface const> const& notifier);
  // Deferred delivery: the framework calls this in the notifiee's activity.
  // The default takes the pending attribute and hands it to handleDefault.
  virtual void handleNotification(ActivityConfig* activity);
  // `unhandled` true: the notifiee did not recognise `id`, which goes to
  // onAttribute(id).
  virtual void handleDefault(ActivityConfig* activity, AttributeId id, bool unhandled);
  virtual void onAttribute(AttributeId) {}
  virtual void onNotification() {}
  virtual void onCollectionNotification(String8) {}  // NOLINT(performance-unnecessary-value-param): a hook
  virtual void onNotificationException() {}
  virtual void onNotificationException(AttributeId) {}
  virtual void handleNotificationException(AttributeId id) { onNotificationException(id); }
  virtual void handleNotificationException() { onNotificationException(); }
  virtual void onZeroReferences() {}
  virtual ActivityConfig const* activityPtr() const { return nullptr; }
  virtual ActivityConfig* moxFwkActivity() { return nullptr; }
  virtual ActivityConfig const* moxFwkActivity() const { return nullptr; }
  // The activity state machine of this notifiee's activity configuration.
  virtual ActivitySm* actsm();

  PtrInterface const* moxNotifier() const noexcept { return notifier_; }
  bool isRegisteredNotifiee() const noexcept { return registered_; }
  bool hasNotificationActive() const noexcept { return active_; }
  bool isWeakReference() const noexcept { return weak_; }
  // A weak notifiee holds no counted reference to its notifier.
  void isWeakReferenceIs(bool weak);
  Mox_BitSet mox_bitSet() const noexcept { return bitSet_; }
  static constexpr Mox_BitSet bitSetMask = (1u << 29) - 1;
  // In the notifier's list of registered notifiees (registered, active and
  // watching something).
  bool inNotifierList() const noexcept { return listed_; }

  // Deferred-delivery state: the attribute whose change is pending (0 none,
  // -1 several, -2 everything) and the activity whose queue holds this
  // notifiee, if any.
  AttributeId moxPendingAttributeId() const noexcept { return pendingAttr_; }
  void moxPendingAttributeIdIs(AttributeId id) noexcept { pendingAttr_ = id; }

  // To be called once the notifiee's activity (what actsm() answers) has
  // changed. What is still waiting moves with it: into the new activity's
  // queue, or, when the new one handles changes at once, delivered now.
  // The old activity's queue keeps only an inert entry.
  void moxActivityChanged();

 protected:
  // Offers a change of `id` for deferred delivery. True: the framework keeps
  // it, counts it in `pending` and calls handleNotification later in this
  // notifiee's activity. False (empty activity configuration, or the
  // activity is delivering to this notifiee right now): handle it now.
  bool moxOnAttribute(AttributeId id, std::uint8_t& pending);
  // Queues the notifiee again if changes arrived while it was handling.
  void redispatch(ActivitySm* sm);

  // Replaces the notifier (`list` is its notifiee list) and, if registered,
  // moves to the new list by the registration order. Typed notifiees call it
  // after checking the notifier's type.
  void moxNotifierIs(PtrInterface const* notifier, NotifierList* list);

 private:
  friend class NotifierList;
  friend class NotifieeSnapshot;
  friend class ActivitySm;
  // Runs handleNotification(activity) as a deferred delivery: changes
  // arriving meanwhile are handled at once, an exception goes to
  // handleNotificationException.
  void moxDeliverPending(ActivityConfig* activity);
  void join() const;
  void leave() const;
  bool shouldBeListed() const noexcept { return registered_ && active_ && list_ != nullptr; }
  void syncMembership() const;

  PtrInterface const* notifier_ = nullptr;
  NotifierList* list_ = nullptr;
  mutable NotifieeConst* prev_ = nullptr;
  mutable NotifieeConst* next_ = nullptr;
  mutable bool linked_ = false;  // among the notifier's watchers
  mutable bool listed_ = false;  // and among those delivered to
  mutable bool registered_ = false;
  bool active_ = true;
  bool weak_ = false;
  bool holdsNotifierRef_ = false;
  ActivitySm* queuedIn_ = nullptr;  // cleared by that activity when it runs
  bool compactMark_ = false;        // seen by a compacting activity queue
  bool delivering_ = false;         // inside handleNotification from its activity
  // References the framework itself holds (delivery snapshots, the activity
  // queue): when they are all that is left, its owner has let it go.
  mutable std::uint32_t frameworkRefs_ = 0;
  AttributeId pendingAttr_ = attributeIdNone;
  Mox_BitSet bitSet_ = 0;
};

// The ordered list of a notifier's registered notifiees. Every notifiee that
// watches the notifier is linked, so that a notifier going away can clear
// their pointers to it; only registered, active ones are counted and
// delivered to. It holds no counted references: a notifiee leaves the list
// when it is destroyed.
class NotifierList {
 public:
  using Notifiee = PtrInterface::NotifieeConst;

  NotifierList() = default;
  NotifierList(NotifierList const&) = delete;
  NotifierList& operator=(NotifierList const&) = delete;
  ~NotifierList() { unlinkAll(); }

  // Registered notifiees.
  std::uint32_t count() const noexcept { return count_; }
  std::uint32_t changes() const noexcept { return changes_; }
  bool empty() const noexcept { return count_ == 0; }
  // Walks the registered notifiees in delivery order.
  Notifiee* head() const noexcept { return skipUnlisted(head_); }
  // The first notifiee linked, delivered to or not: an address to prefetch
  // before a delivery, found without reading any notifiee.
  Notifiee const* firstLinked() const noexcept { return head_; }
  static Notifiee* next(Notifiee const* n) noexcept { return skipUnlisted(n->next_); }

  // Drops every notifiee from the list without calling any of them, for a
  // notifier that is going away: they all lose their notifier pointer, and
  // a counted reference some held is forgotten, not dropped.
  void unlinkAll() noexcept;

  // Calls `handler(notifiee)` for every registered notifiee, as described at
  // the top of this file. `N` is the notifiee class of the notifier's type.
  template <class N, class Handler>
  void deliver(AttributeId id, Handler&& handler) const;

  // A run of changes of `id`, one per key: whether every registered
  // notifiee (N's moxTakesRun) would hear it as one now, and that run's
  // delivery, which hands each notifiee all the keys at once (N's moxOnRun)
  // in list order. A notifier changes the whole run, then delivers it, only
  // where the first answers true; otherwise it changes and delivers key by
  // key.
  template <class N>
  bool takesRun(AttributeId id) const;
  template <class N, class Key>
  void deliverRun(AttributeId id, Key const* keys, std::uint32_t count) const;

 private:
  template <class N, class Handler>
  static void deliverTo(Notifiee* n, Expect::State& expect, AttributeId id, Handler& handler);
  template <class N, class Key>
  static void deliverRunTo(Notifiee* n, Expect::State& expect, AttributeId id, Key const* keys, std::uint32_t count);
  friend class PtrInterface::NotifieeConst;
  // The reference a delivery to a single notifiee holds on it, dropped
  // also when an exception handler's exception leaves the delivery.
  struct Held {
    Notifiee* n;
    explicit Held(Notifiee* h) noexcept : n(h) {
      n->newRef();
      ++n->frameworkRefs_;
    }
    ~Held() {
      --n->frameworkRefs_;
      n->delRef();
    }
    Held(Held const&) = delete;
    Held& operator=(Held const&) = delete;
  };
  static Notifiee* skipUnlisted(Notifiee* n) noexcept {
    while (n && !n->listed_) n = n->next_;
    return n;
  }
  // Links n at the head or the tail.
  void push(Notifiee* n, bool atHead) noexcept;
  void unlink(Notifiee* n) noexcept;
  void list(Notifiee* n, bool atHead) noexcept;
  void unlist(Notifiee* n) noexcept;

  Notifiee* head_ = nullptr;
  Notifiee* tail_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t changes_ = 0;
};

// Counted references to the notifiees of one delivery, handed out in list
// order. Small lists fit in place; a larger one takes a single allocation
// sized to the list. Inline, so that a delivery to one or two notifiees
// costs a few loads and stores around each handler.
class NotifieeSnapshot {
 public:
  using Notifiee = PtrInterface::NotifieeConst;
  explicit NotifieeSnapshot(NotifierList const& list)
      : data_(list.count() <= inlineCapacity ? inline_ : new Notifiee*[list.count()]) {
    for (Notifiee* n = list.head(); n; n = NotifierList::next(n)) {
      n->newRef();
      ++n->frameworkRefs_;
      data_[size_++] = n;
    }
  }
  ~NotifieeSnapshot() {
    for (std::uint32_t i = next_; i < size_; ++i) release(data_[i]);
    if (data_ != inline_) delete[] data_;
  }
  NotifieeSnapshot(NotifieeSnapshot const&) = delete;
  NotifieeSnapshot& operator=(NotifieeSnapshot const&) = delete;

  std::uint32_t size() const noexcept { return size_; }
  // The next entry, or null at the end. The snapshot keeps its reference
  // until drop().
  Notifiee* next() const noexcept { return next_ < size_ ? data_[next_] : nullptr; }
  // Drops the snapshot's reference to the entry next() answered (which may
  // destroy it) and moves on.
  void drop() noexcept { release(data_[next_++]); }

 private:
  static void release(Notifiee* n) noexcept {
    --n->frameworkRefs_;
    n->delRef();
  }
  static constexpr std::uint32_t inlineCapacity = 8;
  Notifiee* inline_[inlineCapacity];
  Notifiee** data_;
  std::uint32_t size_ = 0;
  std::uint32_t next_ = 0;
};

void reportNotificationException(PtrInterface::NotifieeConst& n, AttributeId id);

template <class N, class Handler>
void NotifierList::deliverTo(Notifiee* n, Expect::State& expect, AttributeId id, Handler& handler) {
  // Released by its last owner while the delivery ran: only the framework
  // (this delivery, any it is nested in, an activity queue) still holds it.
  if (n->references() == n->frameworkRefs_ && !n->isNondestructing()) return;
  try {
    Expect scope(expect, 0);
    handler(static_cast<N&>(*n));
  } catch (...) {
    reportNotificationException(*n, id);
  }
}

template <class N, class Handler>
void NotifierList::deliver(AttributeId id, Handler&& handler) const {
  if (count_ == 0) return;
  Expect::State& expect = Expect::state();
  // One notifiee, the usual case for internal entities: the snapshot is
  // the reference held on it.
  if (count_ == 1) {
    Held const held(head());
    deliverTo<N>(held.n, expect, id, handler);
    return;
  }
  NotifieeSnapshot snapshot(*this);
  while (Notifiee* n = snapshot.next()) {
    deliverTo<N>(n, expect, id, handler);
    snapshot.drop();
  }
}

template <class N>
bool NotifierList::takesRun(AttributeId id) const {
  for (Notifiee const* n = head(); n; n = next(n))
    if (!static_cast<N const*>(n)->moxTakesRun(id)) return false;
  return true;
}

// As deliverTo, the run at once: a key whose handling throws goes to the
// notifiee's onNotificationException(id), and the keys after it follow.
template <class N, class Key>
void NotifierList::deliverRunTo(Notifiee* n, Expect::State& expect, AttributeId id, Key const* keys,
                                std::uint32_t count) {
  if (n->references() == n->frameworkRefs_ && !n->isNondestructing()) return;
  for (std::uint32_t at = 0; at < count;) {
    std::uint32_t done = 0;
    try {
      Expect scope(expect, 0);
      static_cast<N&>(*n).moxOnRun(id, keys + at, count - at, done);
      return;
    } catch (...) {
      reportNotificationException(*n, id);
    }
    at += done + 1;
  }
}

template <class N, class Key>
void NotifierList::deliverRun(AttributeId id, Key const* keys, std::uint32_t count) const {
  if (count_ == 0 || count == 0) return;
  Expect::State& expect = Expect::state();
  if (count_ == 1) {
    Held const held(head());
    deliverRunTo<N>(held.n, expect, id, keys, count);
    return;
  }
  NotifieeSnapshot snapshot(*this);
  while (Notifiee* n = snapshot.next()) {
    deliverRunTo<N>(n, expect, id, keys, count);
    snapshot.drop();
  }
}

}  // namespace Mox
