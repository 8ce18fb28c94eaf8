// Argument lists of generic calls and creations: List_, an ordered list of
// generic values; ArgReader, which converts them in their registered order
// with the errors every adapter raises the same way; and withArgs, which
// turns a function into a reader of its arguments:
//
//   auto reader = Mox::withArgs([&](Mox::String8 const& by, bool up) { shelf.doSort(by, up); }, "by", "up");
//   Mox::Ptr<Mox::GenericIf::List_> const list = Mox::GenericIf::List_::of(Mox::String8("label"), true);
//   Mox::ArgReader args(list.ptr(), "doSort");
//   reader(args);  // converts both, checks that none is left over, then calls
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "mox/GenericIfCore.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Text.h"

namespace Mox {

// An ordered list of generic values: the arguments of a call or of a
// creation. A null list (isNull) stands for a list that is not there.
class GenericIf::List_ : public GenericIf {
 public:
  static constexpr std::string_view typeName = "Mox::GenericIf::List_";
  static MoxType const* _fwkType();

  explicit List_(std::vector<Ptr<GenericIf>> items = {}, bool isConst = false);
  static Ptr<List_> nullList();
  // A list of toGeneric of each value (a Ptr<GenericIf> is taken as it is).
  template <class... Ts>
  static Ptr<List_> of(Ts const&... values);

  bool isNull() const noexcept { return isNull_; }
  std::size_t size() const noexcept { return items_.size(); }
  Ptr<GenericIf> const& at(std::size_t i) const { return items_.at(i); }
  void itemEnq(Ptr<GenericIf> item) { items_.push_back(std::move(item)); }

  MoxType const* wrappedType() const override { return _fwkType(); }
  String8 strRep() const override;
  Ptr<GenericIf> clone() const override;
  // Id 0: op 1 the number of items, op 0 the item at the index argument.
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override;

 protected:
  void* heldPtr() const override { return const_cast<List_*>(this); }

 private:
  std::vector<Ptr<GenericIf>> items_;
  bool isNull_ = false;
};

// Reads the arguments of a call or creation in their registered order.
// Argument not a List_ (or null): the type error "Mox::GenericIf::List_";
// a null list: the type error "List"; a missing (or null) argument: the type
// error with its name; an argument of the wrong type: that value's own type
// error; arguments left over at finish: the unknown-argument error with the
// function's or type's name. Read everything before acting on any of it.
class ArgReader {
 public:
  ArgReader(GenericIf const* arguments, std::string_view what);

  template <class T>
  T next(std::string_view name);
  void finish() const;
  // Every argument, then finish.
  template <class... Ts, class... Names>
  std::tuple<Ts...> read(Names const&... names) {
    static_assert(sizeof...(Ts) == sizeof...(Names), "one name per argument");
    std::tuple<Ts...> values{next<Ts>(std::string_view(names))...};  // braces: left to right
    finish();
    return values;
  }

  std::size_t size() const noexcept { return list_->size(); }
  std::size_t position() const noexcept { return next_; }

 private:
  GenericIf::List_ const* list_;
  std::size_t next_ = 0;
  String8 what_;
};

namespace detail {
template <class F>
struct CallableArgs : CallableArgs<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct CallableArgs<R (C::*)(A...) const> {
  using Args = std::tuple<std::decay_t<A>...>;
  static constexpr std::size_t count = sizeof...(A);
};
template <class C, class R, class... A>
struct CallableArgs<R (C::*)(A...)> : CallableArgs<R (C::*)(A...) const> {};
template <class R, class... A>
struct CallableArgs<R (*)(A...)> {
  using Args = std::tuple<std::decay_t<A>...>;
  static constexpr std::size_t count = sizeof...(A);
};

template <class Tuple>
struct ReadAll;
template <class... Ts>
struct ReadAll<std::tuple<Ts...>> {
  template <std::size_t N, std::size_t... I>
  static std::tuple<Ts...> read(ArgReader& args, std::array<std::string_view, N> const& names,
                                std::index_sequence<I...>) {
    return args.read<Ts...>(names[I]...);
  }
};
}  // namespace detail

// Turns `fn(T1 a1, T2 a2, ...)` into a reader of a List_ that converts each
// argument under its name, checks that none is left over, and only then
// calls fn with them.
template <class Fn, class... Names>
auto withArgs(Fn fn, Names const&... names) {
  using Traits = detail::CallableArgs<Fn>;
  static_assert(Traits::count == sizeof...(Names), "one name per parameter");
  std::array<std::string_view, sizeof...(Names)> list{std::string_view(names)...};
  return [fn = std::move(fn), list](ArgReader& args) mutable -> decltype(auto) {
    return std::apply(
        fn, detail::ReadAll<typename Traits::Args>::read(args, list, std::make_index_sequence<sizeof...(Names)>()));
  };
}

template <class T>
T ArgReader::next(std::string_view name) {
  if (next_ >= list_->size() || !list_->at(next_)) GenericIf::throwTypeException(name);
  return fromGeneric<T>(*list_->at(next_++));
}

namespace detail {
template <class T>
Ptr<GenericIf> listItem(T const& v) {
  if constexpr (std::is_convertible_v<T const&, Ptr<GenericIf>>) return Ptr<GenericIf>(v);
  else return toGeneric(v);
}
}  // namespace detail

template <class... Ts>
Ptr<GenericIf::List_> GenericIf::List_::of(Ts const&... values) {
  return Ptr<List_>(new List_(std::vector<Ptr<GenericIf>>{detail::listItem(values)...}));
}

}  // namespace Mox
