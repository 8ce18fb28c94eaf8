// Network-byte-order encoding of values for attribute logs. Out appends to a
// byte buffer; In reads from a byte range and checks every read against its
// end, so a truncated input raises a range error and never reads past it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "mox/Base.h"
#include "mox/Ptr.h"

namespace Mox {

// Tag argument of decoding constructors: T(NboAttrLog::In*, StreamBogon).
struct StreamBogon {};

class NboAttrLog : public PtrInterface {
 public:
  class Out;
  class In;
};

class NboAttrLog::Out : public PtrInterface {
 public:
  Out() = default;

  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u16(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    append(b, 2);
  }
  void u32(std::uint32_t v) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    append(b, 4);
  }
  void u64(std::uint64_t v) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
    append(b, 8);
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
  void f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
  }
  void boolean(bool v) { u8(v ? 1 : 0); }
  // Length-prefixed (32-bit) text.
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    append(reinterpret_cast<std::uint8_t const*>(s.data()), s.size());
  }
  void append(std::uint8_t const* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }

  std::vector<std::uint8_t> const& bytes() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  void clear() noexcept { bytes_.clear(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

class NboAttrLog::In : public PtrInterface {
 public:
  In() = default;
  In(std::uint8_t const* data, std::size_t size) noexcept : p_(data), end_(data + size) {}
  explicit In(std::vector<std::uint8_t> const& bytes) noexcept : In(bytes.data(), bytes.size()) {}

  std::uint8_t u8() { return *take(1); }
  std::uint16_t u16() {
    auto b = take(2);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
  }
  std::uint32_t u32() {
    auto b = take(4);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  }
  std::uint64_t u64() {
    std::uint64_t hi = u32();
    return (hi << 32) | u32();
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  double f64() {
    std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  bool boolean() {
    std::uint8_t b = u8();
    if (b > 1) throwRangeException("attribute log input: bad bool byte");
    return b != 0;
  }
  String8 text() {
    std::uint32_t n = u32();
    auto b = take(n);
    return String8(reinterpret_cast<char const*>(b), n);
  }

  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - p_); }
  bool atEnd() const noexcept { return p_ == end_; }

 private:
  std::uint8_t const* take(std::size_t n) {
    if (remaining() < n) throwRangeException("attribute log input truncated");
    auto b = p_;
    p_ += n;
    return b;
  }
  std::uint8_t const* p_ = nullptr;
  std::uint8_t const* end_ = nullptr;
};

}  // namespace Mox
