// The agent's view of a published directory between two reports: it follows
// the directory's notifications (a notifiee on the directory and one on each
// status, at the tail like any host notifiee) into a compact copy of the
// records, and keeps the record before the step only for the pairs that
// changed. A report thus costs what the step changed, and the copy costs 12
// bytes a slot (two or three slots a record) against the library's
// per-entry nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "model/VlanPhyIntfStatusDir.h"

namespace Agent {

// One (VLAN, interface) pair that changed: its record before and after
// (none where the pair was absent).
struct Change {
  std::uint16_t vlan = 0;
  Kavro::IntfId intf;
  std::optional<Durmel::VlanPhyIntf> before;
  std::optional<Durmel::VlanPhyIntf> after;
};

// Interfaces by small numbers, each held by a count of users. A number whose
// last user goes is free for the next new interface, and the table gives
// back its tail as the numbers there free.
class IntfNumbers {
 public:
  // Numbers fit the record's 26 bits.
  static constexpr std::uint32_t maxNumber = (1u << 26) - 1;

  // The number of `id`, made if needed, with one more user.
  std::uint32_t acquire(Kavro::IntfId id) {
    auto [it, added] = number_.try_emplace(id, 0u);
    if (added) {
      if (!free_.empty()) {
        it->second = *free_.begin();
        free_.erase(free_.begin());
        ids_[it->second] = id;
      } else {
        if (ids_.size() > maxNumber) {
          number_.erase(it);
          throw std::length_error("more interfaces than the agent can number");
        }
        it->second = static_cast<std::uint32_t>(ids_.size());
        ids_.push_back(id);
        users_.push_back(0);
      }
    }
    ++users_[it->second];
    return it->second;
  }
  void release(std::uint32_t n) {
    if (--users_[n]) return;
    number_.erase(ids_[n]);
    free_.insert(n);
    while (!users_.empty() && users_.back() == 0) {
      free_.erase(static_cast<std::uint32_t>(users_.size() - 1));
      users_.pop_back();
      ids_.pop_back();
    }
    if (ids_.capacity() > 2 * ids_.size() + 64) {
      ids_.shrink_to_fit();
      users_.shrink_to_fit();
    }
    if (number_.bucket_count() > 8 * number_.size() + 64) number_.rehash(0);
  }
  std::optional<std::uint32_t> find(Kavro::IntfId id) const {
    auto it = number_.find(id);
    if (it == number_.end()) return std::nullopt;
    return it->second;
  }
  Kavro::IntfId id(std::uint32_t n) const { return ids_[n]; }
  std::size_t size() const noexcept { return number_.size(); }

 private:
  std::unordered_map<Kavro::IntfId, std::uint32_t> number_;
  std::vector<Kavro::IntfId> ids_;
  std::vector<std::uint32_t> users_;
  std::set<std::uint32_t> free_;
};

// 64-bit keys to 32-bit values, open addressing with linear probing; key 0
// marks a free slot. It doubles at 3/4 full and halves below 1/8, so it
// shrinks again after a burst without regrowing at every small change.
class PairMap {
 public:
  static constexpr std::size_t none = ~std::size_t{0};

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return keys_.size(); }

  // The slot holding `key` (not 0), or none.
  std::size_t find(std::uint64_t key) const noexcept {
    if (keys_.empty()) return none;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      if (keys_[i] == key) return i;
      if (keys_[i] == 0) return none;
    }
  }
  std::uint32_t& value(std::size_t slot) noexcept { return values_[slot]; }
  std::uint32_t value(std::size_t slot) const noexcept { return values_[slot]; }

  // Adds `key`, which must be absent.
  void insert(std::uint64_t key, std::uint32_t value) {
    if (4 * (size_ + 1) > 3 * keys_.size()) resize(keys_.empty() ? minCapacity : 2 * keys_.size());
    place(key, value);
    ++size_;
  }
  // Removes the pair in `slot`; slots found before may move.
  void erase(std::size_t slot) noexcept {
    // Backward shift: later members of the probe run move up into the hole,
    // so lookups never need tombstones.
    std::size_t hole = slot;
    for (std::size_t j = (hole + 1) & mask(); keys_[j] != 0; j = (j + 1) & mask()) {
      std::size_t const h = home(keys_[j]);
      bool const stays = hole < j ? (h > hole && h <= j) : (h > hole || h <= j);
      if (stays) continue;
      keys_[hole] = keys_[j];
      values_[hole] = values_[j];
      hole = j;
    }
    keys_[hole] = 0;
    --size_;
    if (keys_.size() > minCapacity && 8 * size_ < keys_.size()) resize(keys_.size() / 2);
  }
  // Room for `n` pairs without growing.
  void reserve(std::size_t n) {
    std::size_t c = keys_.empty() ? minCapacity : keys_.size();
    while (4 * n > 3 * c) c *= 2;
    if (c > keys_.size()) resize(c);
  }
  void clear() noexcept {
    keys_ = {};
    values_ = {};
    size_ = 0;
    shift_ = 64;
  }

 private:
  static constexpr std::size_t minCapacity = 16;
  std::size_t mask() const noexcept { return keys_.size() - 1; }
  // Fibonacci hashing: the top bits of the product.
  std::size_t home(std::uint64_t key) const noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void place(std::uint64_t key, std::uint32_t value) noexcept {
    std::size_t i = home(key);
    while (keys_[i] != 0) i = (i + 1) & mask();
    keys_[i] = key;
    values_[i] = value;
  }
  void resize(std::size_t capacity) {
    std::vector<std::uint64_t> keys(capacity, 0);
    std::vector<std::uint32_t> values(capacity, 0);
    keys.swap(keys_);
    values.swap(values_);
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != 0) place(keys[i], values[i]);
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

class PublishedWatch {
 public:
  PublishedWatch() : watches_(Bridging::VlanId::maxValue + 1) {}
  ~PublishedWatch() { unwatch(); }
  PublishedWatch(PublishedWatch const&) = delete;
  PublishedWatch& operator=(PublishedWatch const&) = delete;

  // Follows `dir` from now on (another directory followed before is let
  // go); what it holds now is the starting point, not a change.
  void watch(Mox::Ptr<Durmel::VlanPhyIntfStatusDir const> const& dir) {
    unwatch();
    if (!dir) return;
    std::size_t records = 0;
    for (auto s = dir->statusIteratorConst(); s; ++s) records += s->intfs();
    pairs_.reserve(records);
    dir_ = new DirWatch(this);
    dir_->notifierIs(dir);
    dir_->isRegisteredNotifieeIs(true);
    for (auto s = dir->statusIteratorConst(); s; ++s) onStatus(s->vlanId());
  }
  void unwatch() {
    if (dir_) dir_->notifierIs(nullptr);
    dir_ = nullptr;
    for (auto& w : watches_)
      if (w) {
        w->notifierIs(nullptr);
        w = nullptr;
      }
    pairs_.clear();
    intfs_ = IntfNumbers();
    pending_ = {};
    entries_ = 0;
  }
  // From now on changes are kept until takeChanges().
  void recordChanges() noexcept { recording_ = true; }
  // The pairs whose record differs from the one they had at the last call
  // (or when recording began), in no particular order; starts over.
  std::vector<Change> takeChanges() {
    std::vector<Change> out;
    out.reserve(pending_.size());
    for (Pending& p : pending_) {
      std::uint32_t const number = *intfs_.find(p.intf);
      std::size_t const slot = pairs_.find(key(p.vlan, number));
      std::uint32_t& record = pairs_.value(slot);
      Change c{p.vlan, p.intf, p.before, std::nullopt};
      if (record & presentBit) c.after = decode(record);
      if (c.before != c.after) out.push_back(c);
      record &= ~changedBit;
      if (!(record & presentBit)) {
        pairs_.erase(slot);
        intfs_.release(number);
      }
    }
    if (pending_.capacity() > 4096) pending_ = {};
    else pending_.clear();
    return out;
  }
  // Records in the directory.
  std::size_t entries() const noexcept { return entries_; }
  // Slots of the copy (its size is 12 bytes each).
  std::size_t slots() const noexcept { return pairs_.capacity(); }

 private:
  class DirWatch : public Durmel::VlanPhyIntfStatusDir::NotifieeConst {
   public:
    explicit DirWatch(PublishedWatch* owner) : owner_(owner) {}
    void onStatus(Bridging::VlanId v) override { owner_->onStatus(v); }

   private:
    PublishedWatch* owner_;
  };
  class StatusWatch : public Durmel::VlanPhyIntfStatus::NotifieeConst {
   public:
    StatusWatch(PublishedWatch* owner, std::uint16_t vlan) : owner_(owner), vlan_(vlan) {}
    void onIntf(Kavro::IntfId intf) override { owner_->onIntf(this, intf); }
    std::uint16_t vlan() const noexcept { return vlan_; }

   private:
    PublishedWatch* owner_;
    std::uint16_t vlan_;
  };
  struct Pending {
    std::uint16_t vlan;
    Kavro::IntfId intf;
    std::optional<Durmel::VlanPhyIntf> before;
  };

  // A record: tag 2 bits, direction 2 bits, present, changed in this step,
  // the bridging interface's number in the top 26 bits. A pair that goes
  // during a step stays as an absent slot until the step's report, so that
  // its first change stays the one remembered.
  static constexpr std::uint32_t presentBit = 1u << 4;
  static constexpr std::uint32_t changedBit = 1u << 5;
  static constexpr unsigned bridgingShift = 6;
  static std::uint64_t key(std::uint16_t vlan, std::uint32_t number) noexcept {
    return (std::uint64_t{vlan} << 32) | number;
  }
  std::uint32_t encode(Durmel::VlanPhyIntf const& v, std::uint32_t bridging) const {
    if (v.tagOnEgress() > 3 || v.allowedTrafficDirection() > 3) throw std::logic_error("unknown port setting");
    return static_cast<std::uint32_t>(v.tagOnEgress()) | static_cast<std::uint32_t>(v.allowedTrafficDirection()) << 2 |
           presentBit | bridging << bridgingShift;
  }
  Durmel::VlanPhyIntf decode(std::uint32_t record) const {
    return Durmel::VlanPhyIntf(intfs_.id(record >> bridgingShift), static_cast<Bridging::TagOnEgress>(record & 3),
                               static_cast<Bridging::AllowedTrafficDirection>(record >> 2 & 3));
  }

  void onStatus(Bridging::VlanId vlanId) {
    std::uint16_t const v = vlanId.value();
    Durmel::VlanPhyIntfStatus const* now = dir_->notifier()->status(vlanId);
    Mox::Ptr<StatusWatch>& w = watches_[v];
    if (w && w->notifier() == now) return;
    if (w) {
      // The status left the directory: its records, which the copy holds,
      // are gone with it.
      for (auto i = w->notifier()->intfIteratorConst(); i; ++i) gone(v, i.key());
      w->notifierIs(nullptr);
      w = nullptr;
    }
    if (!now) return;
    w = new StatusWatch(this, v);
    w->notifierIs(Mox::Ptr<Mox::PtrInterface const>(now));
    w->isRegisteredNotifieeIs(true);
    for (auto i = now->intfIteratorConst(); i; ++i) set(v, i.key(), i.value());
  }
  void onIntf(StatusWatch const* w, Kavro::IntfId intf) {
    // A status that has left the directory no longer counts.
    if (watches_[w->vlan()].ptr() != w) return;
    Durmel::VlanPhyIntfStatus const* s = w->notifier();
    if (auto const* member = s->moxIntf(intf)) set(w->vlan(), intf, member->value());
    else gone(w->vlan(), intf);
  }

  void set(std::uint16_t vlan, Kavro::IntfId intf, Durmel::VlanPhyIntf const& value) {
    std::uint32_t const number = intfs_.acquire(intf);
    std::size_t const slot = pairs_.find(key(vlan, number));
    if (slot == PairMap::none) {
      std::uint32_t record = encode(value, intfs_.acquire(value.bridgingIntf()));
      if (recording_) {
        pending_.push_back(Pending{vlan, intf, std::nullopt});
        record |= changedBit;
      }
      pairs_.insert(key(vlan, number), record);
      ++entries_;
      return;
    }
    intfs_.release(number);  // the slot holds its number already
    std::uint32_t& record = pairs_.value(slot);
    bool const present = record & presentBit;
    if (present && decode(record) == value) return;
    std::uint32_t changed = record & changedBit;
    if (recording_ && !changed) {
      pending_.push_back(Pending{vlan, intf, present ? std::optional(decode(record)) : std::nullopt});
      changed = changedBit;
    }
    std::uint32_t const updated = encode(value, intfs_.acquire(value.bridgingIntf())) | changed;
    if (present) intfs_.release(record >> bridgingShift);
    else ++entries_;
    record = updated;
  }
  void gone(std::uint16_t vlan, Kavro::IntfId intf) {
    std::optional<std::uint32_t> const number = intfs_.find(intf);
    if (!number) return;
    std::size_t const slot = pairs_.find(key(vlan, *number));
    if (slot == PairMap::none) return;
    std::uint32_t& record = pairs_.value(slot);
    if (!(record & presentBit)) return;
    --entries_;
    std::uint32_t const bridging = record >> bridgingShift;
    if (recording_) {
      if (!(record & changedBit)) pending_.push_back(Pending{vlan, intf, decode(record)});
      record = changedBit;
      intfs_.release(bridging);
      return;
    }
    pairs_.erase(slot);
    intfs_.release(bridging);
    intfs_.release(*number);
  }

  Mox::Ptr<DirWatch> dir_;
  std::vector<Mox::Ptr<StatusWatch>> watches_;  // by VLAN id
  IntfNumbers intfs_;
  PairMap pairs_;
  std::vector<Pending> pending_;
  std::size_t entries_ = 0;
  bool recording_ = false;
};

}  // namespace Agent
