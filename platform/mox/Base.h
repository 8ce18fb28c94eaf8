// Basic vocabulary of the entity framework: text types, attribute ids,
// framework exceptions and printf-style formatting.
#pragma once

#include <cstdint>
#include <exception>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Mox {

// Text of the framework. A plain std::string with the iterator names the
// generated text readers use.
class String8 : public std::string {
 public:
  using IteratorConst = std::string::const_iterator;
  using std::string::string;
  String8() = default;
  String8(std::string const& s) : std::string(s) {}
  String8(std::string&& s) noexcept : std::string(std::move(s)) {}
  String8(std::string_view s) : std::string(s) {}
};

// Entity names are text too; a separate type keeps overloads apart.
class Name : public String8 {
 public:
  using String8::String8;
  Name() = default;
  Name(String8 const& s) : String8(s) {}
  Name(String8&& s) noexcept : String8(std::move(s)) {}
};

using AttributeId = std::int32_t;

// Pending-attribute values of deferred delivery besides real ids.
constexpr AttributeId attributeIdNone = 0;
constexpr AttributeId attributeIdUnspecified = -1;  // several attributes changed
constexpr AttributeId attributeIdAll = -2;          // anything may have changed

// Framework attribute ids shared by every entity type.
constexpr AttributeId attrIdZeroReferences = 5;
constexpr AttributeId attrIdIsNondestructing = 6;

// Framework exception ids.
enum class ExceptionId : int {
  none = 0,
  range = 1,
  internal = 2,
  nameInUse = 3,
  type = 4,
  constness = 5,
  badIndex = 6,
  opNotSupported = 7,
  unknownArgument = 8,
  conversion = 9,
  junk = 12,
};

class Exception : public std::exception {
 public:
  Exception(ExceptionId id, std::string message) : id_(id), message_(std::move(message)) {}
  char const* what() const noexcept override { return message_.c_str(); }
  String8 const& message() const noexcept { return message_; }
  ExceptionId id() const noexcept { return id_; }

 private:
  ExceptionId id_;
  String8 message_;
};

class RangeException : public Exception {
 public:
  explicit RangeException(std::string message, ExceptionId id = ExceptionId::range)
      : Exception(id, std::move(message)) {}
};

// An exception told apart by its id alone: one class per id.
template <ExceptionId Id>
class ExceptionOf : public Exception {
 public:
  explicit ExceptionOf(std::string message) : Exception(Id, std::move(message)) {}
};

using InternalException = ExceptionOf<ExceptionId::internal>;
using NameInUseException = ExceptionOf<ExceptionId::nameInUse>;

[[noreturn]] void throwRangeException(std::string const& text);
[[noreturn]] void throwRangeException(std::string const& text, ExceptionId id);
[[noreturn]] void throwInternalException(std::string const& text);
[[noreturn]] void throwNameInUseException(std::string const& text);

// Marks a region in which the framework expects exceptions of one id to be
// caught locally; the depth is visible to diagnostics.
class Expect {
 public:
  // The calling thread's depth and current id.
  struct State {
    int depth = 0;
    int current = 0;
  };
  static State& state() noexcept;

  explicit Expect(int exceptionId) noexcept : Expect(state(), exceptionId) {}
  // For a caller that opens many regions in a row: the thread's state is
  // looked up once.
  Expect(State& state, int exceptionId) noexcept : state_(state), previous_(state.current) {
    ++state.depth;
    state.current = exceptionId;
  }
  ~Expect() {
    --state_.depth;
    state_.current = previous_;
  }
  Expect(Expect const&) = delete;
  Expect& operator=(Expect const&) = delete;
  static int depth() noexcept { return state().depth; }
  static int current() noexcept { return state().current; }

 private:
  State& state_;
  int previous_;
};

// printf-style formatting, type-checked at run time: each conversion takes the
// next argument whatever its C type, so "%lld" with an int is fine and a
// missing argument prints as nothing. Supported: flags "-0+ #", width,
// precision, length modifiers (ignored) and d i u x X o c s f F e E g G p %.
namespace detail {
class FormatArg {
 public:
  enum class Kind { integer, unsignedInteger, floating, text, pointer, character };
  template <class T>
  static FormatArg of(T const& v);
  Kind kind;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  std::string_view s;
  void const* p = nullptr;
};

template <class T>
FormatArg FormatArg::of(T const& v) {
  FormatArg a;
  // Signed values also keep their bits at their own width in `u`, which is
  // what the unsigned conversions (u x X o) print, as printf does.
  if constexpr (std::is_same_v<T, bool>) {
    a.kind = Kind::integer;
    a.i = v ? 1 : 0;
    a.u = static_cast<unsigned long long>(a.i);
  } else if constexpr (std::is_same_v<T, char>) {
    a.kind = Kind::character;
    a.i = v;  // NOLINT(bugprone-signed-char-misuse): %d of a char prints its signed value, as printf does
    a.u = static_cast<unsigned char>(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    a.kind = Kind::integer;
    a.i = v;
    a.u = static_cast<std::make_unsigned_t<T>>(v);
  } else if constexpr (std::is_integral_v<T>) {
    a.kind = Kind::unsignedInteger;
    a.u = v;
  } else if constexpr (std::is_enum_v<T>) {
    a.kind = Kind::integer;
    a.i = static_cast<long long>(v);
    a.u = static_cast<unsigned long long>(a.i);
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = Kind::floating;
    a.d = v;
  } else if constexpr (std::is_convertible_v<T const&, std::string_view>) {
    a.kind = Kind::text;
    a.s = std::string_view(v);
  } else if constexpr (std::is_pointer_v<T>) {
    a.kind = Kind::pointer;
    a.p = static_cast<void const*>(v);
  } else {
    static_assert(sizeof(T) == 0, "Mox::format: unsupported argument type");
  }
  return a;
}

std::string formatArgs(std::string_view pattern, FormatArg const* args, std::size_t count);
}  // namespace detail

template <class... Args>
String8 format(std::string_view pattern, Args const&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return String8(detail::formatArgs(pattern, nullptr, 0));
  } else {
    detail::FormatArg const list[] = {detail::FormatArg::of(args)...};
    return String8(detail::formatArgs(pattern, list, sizeof...(Args)));
  }
}

}  // namespace Mox
