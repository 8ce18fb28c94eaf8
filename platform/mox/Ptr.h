// Intrusive reference counting: PtrInterface keeps the count and a few flag
// bits in one word; Ptr<T> holds one counted reference.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace Mox {

struct VFPtrInterface {
  // When on, count changes are atomic read-modify-writes, so pointers may be
  // copied and dropped on several threads. Off by default: the framework runs
  // on one thread and plain increments are cheaper.
  static inline bool enableThreadSafePointers = false;
};

class ActivityConfig;
class MoxType;

class PtrInterface {
 public:
  class NotifieeConst;

  PtrInterface() noexcept = default;
  // A copy is a new object: it starts without references or flags.
  PtrInterface(PtrInterface const&) noexcept {}
  PtrInterface& operator=(PtrInterface const&) noexcept { return *this; }

  virtual void hasNotificationActiveIs(bool) {}
  virtual unsigned moxAuditErrors(unsigned) const { return 0; }
  virtual unsigned auditErrors(unsigned) const { return 0; }
  // A non-destructing object is never deleted when its count reaches zero
  // (objects with static or automatic storage, type objects).
  virtual void isNondestructingIs(bool b) { flagIs(nondestructingBit, b); }
  // Called once the last counted reference has gone, before destruction.
  virtual void zeroReferencesIs(bool) {}
  // The object's type object in the registry; classes with a type object of
  // their own override it.
  virtual MoxType const* fwkType() const;
  // An object that was written as reference text leaves the handle table.
  virtual ~PtrInterface() {
    if (flag(handleBit)) forgetHandle();
  }

  static MoxType const* _fwkType();

  bool isNondestructing() const noexcept { return flag(nondestructingBit); }
  // Set while an object is being torn down: its handlers ignore
  // notifications.
  bool moxMarkedForDeletion() const noexcept { return flag(markedForDeletionBit); }
  void moxMarkedForDeletionIs(bool marked) const noexcept { flagIs(markedForDeletionBit, marked); }
  std::uint32_t references() const noexcept { return word_.load(std::memory_order_relaxed) & countMask; }

  void newRef() const noexcept {
    if (VFPtrInterface::enableThreadSafePointers) word_.fetch_add(1, std::memory_order_relaxed);
    else word_.store(word_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  void delRef() const noexcept {
    if ((countDown() & countMask) == 1) handleZeroRef();
  }

 protected:
  static constexpr std::uint32_t countMask = (1u << 27) - 1;
  static constexpr std::uint32_t nondestructingBit = 1u << 31;
  static constexpr std::uint32_t markedForDeletionBit = 1u << 30;
  static constexpr std::uint32_t dyingBit = 1u << 29;
  static constexpr std::uint32_t handleBit = 1u << 28;  // in the reference-text handle table

  bool flag(std::uint32_t bit) const noexcept { return (word_.load(std::memory_order_relaxed) & bit) != 0; }
  void flagIs(std::uint32_t bit, bool on) const noexcept {
    if (VFPtrInterface::enableThreadSafePointers) {
      if (on) word_.fetch_or(bit, std::memory_order_relaxed);
      else word_.fetch_and(~bit, std::memory_order_relaxed);
    } else {
      auto w = word_.load(std::memory_order_relaxed);
      word_.store(on ? (w | bit) : (w & ~bit), std::memory_order_relaxed);
    }
  }

  // At count zero: tell the object (zeroReferencesIs), then destroy it unless
  // it is non-destructing or a handler took a new reference meanwhile.
  virtual void handleZeroRef() const noexcept;

 private:
  friend class ReferenceHandles;
  // Takes one reference off and answers the word as it was before.
  std::uint32_t countDown() const noexcept {
    if (VFPtrInterface::enableThreadSafePointers) return word_.fetch_sub(1, std::memory_order_acq_rel);
    std::uint32_t const before = word_.load(std::memory_order_relaxed);
    word_.store(before - 1, std::memory_order_relaxed);
    return before;
  }
  void forgetHandle() const noexcept;

  mutable std::atomic<std::uint32_t> word_{0};
};

template <class T>
class Ptr {
 public:
  using element_type = T;

  Ptr() noexcept = default;
  Ptr(std::nullptr_t) noexcept {}
  Ptr(T* p) noexcept : p_(p) { retain(); }
  Ptr(Ptr const& o) noexcept : p_(o.p_) { retain(); }
  Ptr(Ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ptr(Ptr<U> const& o) noexcept : p_(o.ptr()) {
    retain();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ptr(Ptr<U>&& o) noexcept : p_(o.release()) {}
  ~Ptr() { releaseRef(); }

  Ptr& operator=(Ptr const& o) noexcept {  // NOLINT(bugprone-unhandled-self-assignment): copy and swap
    Ptr(o).swap(*this);
    return *this;
  }
  Ptr& operator=(Ptr&& o) noexcept {
    Ptr(std::move(o)).swap(*this);
    return *this;
  }
  Ptr& operator=(T* p) noexcept {
    Ptr(p).swap(*this);
    return *this;
  }
  Ptr& operator=(std::nullptr_t) noexcept {
    Ptr().swap(*this);
    return *this;
  }

  T* ptr() const noexcept { return p_; }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool operator!() const noexcept { return p_ == nullptr; }

  void swap(Ptr& o) noexcept { std::swap(p_, o.p_); }
  // Gives up the reference without dropping it.
  T* release() noexcept {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  void retain() const noexcept {
    if (p_) p_->newRef();
  }
  void releaseRef() noexcept {
    if (T* p = p_) {
      p_ = nullptr;
      p->delRef();
    }
  }
  T* p_ = nullptr;
};

template <class T, class U>
bool operator==(Ptr<T> const& a, Ptr<U> const& b) noexcept {
  return a.ptr() == b.ptr();
}
template <class T, class U>
bool operator==(Ptr<T> const& a, U* b) noexcept {
  return a.ptr() == b;
}
template <class T>
bool operator==(Ptr<T> const& a, std::nullptr_t) noexcept {
  return a.ptr() == nullptr;
}

template <class T, class U>
Ptr<T> ptrCast(Ptr<U> const& p) noexcept {
  return Ptr<T>(dynamic_cast<T*>(p.ptr()));
}
template <class T, class U>
Ptr<T> ptrStaticCast(Ptr<U> const& p) noexcept {
  return Ptr<T>(static_cast<T*>(p.ptr()));
}
template <class T, class U>
Ptr<T> ptrConstCast(Ptr<U> const& p) noexcept {
  return Ptr<T>(const_cast<T*>(p.ptr()));
}

}  // namespace Mox

template <class T>
struct std::hash<Mox::Ptr<T>> {
  std::size_t operator()(Mox::Ptr<T> const& p) const noexcept { return std::hash<T*>()(p.ptr()); }
};
