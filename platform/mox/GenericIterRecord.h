// Iterator records: the generic position in one collection that a client
// steps through GenericIf's attributeIterator_* operations. An adapter makes
// one over any of its collection iterators, keeping the collection's owner
// alive:
//
//   Mox::Ptr<Mox::GenericIterRecord> const r =
//       Mox::makeIterRecord(259, isConst, Mox::Ptr<Mox::PtrInterface const>(&shelf), shelf.itemIteratorConst());
//   for (; r->nonNull(); r->inc()) use(r->key(isConst), r->obj(isConst));
#pragma once

#include <optional>
#include <utility>

#include "mox/Base.h"
#include "mox/GenericIfCore.h"
#include "mox/Ptr.h"

namespace Mox {

// A position in one collection, carrying the attribute id. It keeps what it
// iterates alive (the collection's owner and the element it stands on), so
// it never dangles: removing its element, or every other reference to the
// owner going, leaves it usable.
class GenericIterRecord : public PtrInterface {
 public:
  AttributeId attrId() const noexcept { return attrId_; }
  bool isConst() const noexcept { return isConst_; }

  // On an element (false at the end and after del).
  virtual bool nonNull() const noexcept = 0;
  virtual void inc() = 0;
  // The current key and element as generic values; null at the end.
  virtual Ptr<GenericIf> key(bool isConst) const = 0;
  virtual Ptr<GenericIf> obj(bool isConst) const = 0;
  virtual Ptr<GenericIterRecord> clone() const = 0;
  // Drops the collection iterator and what it kept alive.
  virtual void del() noexcept = 0;

 protected:
  GenericIterRecord(AttributeId id, bool isConst) noexcept : attrId_(id), isConst_(isConst) {}
  GenericIterRecord(GenericIterRecord const&) = default;

 private:
  AttributeId attrId_;
  bool isConst_;
};

namespace detail {
struct IterKey {
  template <class It>
  Ptr<GenericIf> operator()(It const& it, bool isConst) const {
    return toGeneric(it.key(), isConst);
  }
};
// Value iterators yield value(), member iterators ptr().
struct IterObj {
  template <class It>
  Ptr<GenericIf> operator()(It const& it, bool isConst) const {
    if constexpr (requires { it.value(); }) return toGeneric(it.value(), isConst);
    else return toGeneric(it.ptr(), isConst);
  }
};
}  // namespace detail

// A record over any of the collection iterators (explicit operator bool,
// ++); keyOf and objOf turn the current position into generic values.
template <class It, class KeyOf = detail::IterKey, class ObjOf = detail::IterObj>
class GenericIterRecordOf final : public GenericIterRecord {
 public:
  GenericIterRecordOf(AttributeId id, bool isConst, Ptr<PtrInterface const> owner, It it, KeyOf keyOf = {},
                      ObjOf objOf = {})
      : GenericIterRecord(id, isConst),
        owner_(std::move(owner)),
        it_(std::move(it)),
        keyOf_(std::move(keyOf)),
        objOf_(std::move(objOf)) {}

  bool nonNull() const noexcept override { return it_ && static_cast<bool>(*it_); }
  void inc() override {
    if (nonNull()) ++*it_;
  }
  Ptr<GenericIf> key(bool isConst) const override { return nonNull() ? keyOf_(*it_, isConst) : nullptr; }
  Ptr<GenericIf> obj(bool isConst) const override { return nonNull() ? objOf_(*it_, isConst) : nullptr; }
  Ptr<GenericIterRecord> clone() const override { return Ptr<GenericIterRecord>(new GenericIterRecordOf(*this)); }
  void del() noexcept override {
    it_.reset();  // the element first, then its collection
    owner_ = nullptr;
  }

 private:
  GenericIterRecordOf(GenericIterRecordOf const&) = default;

  Ptr<PtrInterface const> owner_;
  std::optional<It> it_;
  KeyOf keyOf_;
  ObjOf objOf_;
};

template <class It, class KeyOf = detail::IterKey, class ObjOf = detail::IterObj>
Ptr<GenericIterRecord> makeIterRecord(AttributeId id, bool isConst, Ptr<PtrInterface const> owner, It it,
                                      KeyOf keyOf = {}, ObjOf objOf = {}) {
  return Ptr<GenericIterRecord>(
      new GenericIterRecordOf<It, KeyOf, ObjOf>(id, isConst, std::move(owner), std::move(it), keyOf, objOf));
}

}  // namespace Mox
