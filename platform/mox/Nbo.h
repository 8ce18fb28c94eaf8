// Network-byte-order encoding of values for attribute logs. Out appends to a
// byte buffer; In reads from a byte range and checks every read against its
// end, so a truncated input raises a range error and never reads past it.
//
// On a connection, messages travel in frames. A frame is a 32-bit length
// and a body of one or more messages; a message is its own length (a
// variable-length number), the header record (MsgHeader, compactly coded: a
// byte saying which fields follow, the others being those of the message
// before it in the same frame), TransactToken 1, the payload, TransactToken 3.
// Out::nextHeaderIs starts a message and token 3 ends it; messages go into
// the frame under way until its bytes start to leave or it would pass
// maxFrame. The reader hands adapters an In bounded by the payload of one
// message; a bad message is refused alone, the next one is found by its
// length.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "mox/Base.h"
#include "mox/NboAttrLog.h"
#include "mox/Ptr.h"

namespace Mox {

// Tag argument of decoding constructors: T(NboAttrLog::In*, StreamBogon).
struct StreamBogon {};

struct Connection {
  struct Out {
    // 1 opens a message's payload, 3 closes the message.
    enum class TransactToken : std::uint8_t { open = 1, close = 3 };
  };
};
using TransactToken = Connection::Out::TransactToken;

// Opens numbered section n of a structured payload (orphan announcements).
struct PayloadSection {
  std::uint8_t number;
};

// The bytes an Out has written: a block that grows by doubling and is
// written in place, so that a value costs a few stores. It keeps its room
// when emptied, like the connection buffer it is.
class NboBytes {
 public:
  std::size_t size() const noexcept { return size_; }
  std::uint8_t* data() noexcept { return data_.get(); }
  std::uint8_t const* data() const noexcept { return data_.get(); }
  std::uint8_t& operator[](std::size_t i) noexcept { return data_[i]; }
  // `n` more bytes at the end, to be written by the caller.
  std::uint8_t* extend(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    std::uint8_t* const p = data_.get() + size_;
    size_ += n;
    return p;
  }
  void shrinkTo(std::size_t n) noexcept {
    if (n < size_) size_ = n;
  }
  void clear() noexcept { size_ = 0; }
  // `n` zero bytes at `at`, the rest moved up.
  void insertZeros(std::size_t at, std::size_t n) {
    std::size_t const tail = size_ - at;
    extend(n);
    std::memmove(data_.get() + at + n, data_.get() + at, tail);
    std::memset(data_.get() + at, 0, n);
  }

 private:
  void grow(std::size_t n) {
    std::size_t next = capacity_ ? 2 * capacity_ : 256;
    while (next - size_ < n) next *= 2;
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[next]);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = next;
  }
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class NboAttrLog::Out : public PtrInterface {
 public:
  Out() = default;

  void u8(std::uint8_t v) { *bytes_.extend(1) = v; }
  void u16(std::uint16_t v) { big<2>(v); }
  void u32(std::uint32_t v) { big<4>(v); }
  void u64(std::uint64_t v) { big<8>(v); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
  void f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
  }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      u8(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<std::uint8_t>(v));
  }
  void svarint(std::int64_t v) { varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
  // Length-prefixed (32-bit) text.
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    append(reinterpret_cast<std::uint8_t const*>(s.data()), s.size());
  }
  void append(std::uint8_t const* p, std::size_t n) {
    if (n) std::memcpy(bytes_.extend(n), p, n);
  }
  // `n` more bytes, to be written by the caller with put: a payload of
  // fixed-size fields costs one room check instead of one per field.
  std::uint8_t* room(std::size_t n) { return bytes_.extend(n); }
  // Writes the low N bytes of `v` at `p`, most significant first, as u16,
  // u32 and u64 do, and moves `p` past them.
  template <int N>
  static void put(std::uint8_t*& p, std::uint64_t v) noexcept {
    std::uint8_t b[N];
    for (int i = 0; i < N; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * (N - 1 - i)));
    std::memcpy(p, b, N);
    p += N;
  }

  // A copy of what was written, for encoders and tests that read it back;
  // valid until the next call.
  std::vector<std::uint8_t> const& bytes() const {
    view_.assign(bytes_.data(), bytes_.data() + bytes_.size());
    return view_;
  }
  std::size_t size() const noexcept { return bytes_.size(); }
  void clear() noexcept {
    bytes_.clear();
    sent_ = 0;
    frameStart_ = npos;
    msgStart_ = npos;
  }

  // ---- messages
  // Starts a message with its header record; the message ends with token 3.
  void nextHeaderIs(MsgHeader const& h) {
    // Inline for the usual message: one more in the frame under way,
    // repeating the header before it (a header record of one byte).
    if (msgStart_ == npos && frameStart_ != npos && h == previous_) {
      began_ = msgStart_ = bytes_.size();
      std::uint8_t* const lengthAndRecord = bytes_.extend(2);
      lengthAndRecord[0] = 0;
      lengthAndRecord[1] = 0;
      headerEnd_ = bytes_.size();
      header_ = h;
      return;
    }
    startMessage(h);
  }
  void token(TransactToken t) {
    u8(static_cast<std::uint8_t>(t));
    if (t != TransactToken::close || msgStart_ == npos) return;
    // Inline for a message of one length byte that leaves its frame within
    // bounds.
    std::size_t const n = bytes_.size() - msgStart_ - 1;
    std::size_t const body = bytes_.size() - frameStart_ - 4;
    if (n >= 0x80 || body > maxFrame) return messageDone();
    bytes_[msgStart_] = static_cast<std::uint8_t>(n);
    std::uint8_t length[4];
    for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(body >> (24 - 8 * i));
    std::memcpy(bytes_.data() + frameStart_, length, 4);
    messageClosed();
  }
  // A whole message of `n` payload bytes that `fill(p)` writes at p, in one
  // step, when it is of the commonest kind: one more in the frame under way,
  // repeating the header before it, of one length byte, leaving the frame
  // within bounds. The same bytes as nextHeaderIs, the tokens and the
  // payload would be; false (nothing written) for any other message.
  template <class Fill>
  bool repeatingMessageIs(MsgHeader const& h, std::size_t n, Fill&& fill) {
    if (msgStart_ != npos || frameStart_ == npos || n + 3 >= 0x80 || !(h == previous_)) return false;
    std::size_t const body = bytes_.size() + n + 4 - frameStart_ - 4;
    if (body > maxFrame) return false;
    began_ = msgStart_ = bytes_.size();
    std::uint8_t* const p = bytes_.extend(n + 4);
    p[0] = static_cast<std::uint8_t>(n + 3);
    p[1] = 0;
    p[2] = static_cast<std::uint8_t>(TransactToken::open);
    fill(p + 3);
    p[n + 3] = static_cast<std::uint8_t>(TransactToken::close);
    headerEnd_ = msgStart_ + 2;
    header_ = h;
    std::uint8_t length[4];
    for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(body >> (24 - 8 * i));
    std::memcpy(bytes_.data() + frameStart_, length, 4);
    messageClosed();
    return true;
  }
  bool inMessage() const noexcept { return msgStart_ != npos; }
  // What waited for the connection when the last complete message began.
  std::size_t pendingBeforeLastMessage() const noexcept { return pendingBeforeLast_; }
  std::uint64_t messages() const noexcept { return messages_; }

  // ---- buffer
  // Bytes written and not yet handed to the connection.
  std::size_t pending() const noexcept { return bytes_.size() - sent_; }
  std::uint8_t const* pendingData() const noexcept { return bytes_.data() + sent_; }
  void consumed(std::size_t n) noexcept;
  std::size_t capacity() const noexcept { return capacity_; }
  void capacityIs(std::size_t bytes) noexcept { capacity_ = bytes; }
  // Room for more: what waits for the connection is below the capacity. A
  // message is never cut: one that starts with room is written whole.
  bool hasSufficientBuffer() const noexcept { return pending() < capacity_; }
  // The log whose connection this output feeds, or null (a bare encoder);
  // it hears of each complete message (it watches for room and notes an
  // exhausted buffer).
  NboAttrLog* log() const noexcept { return log_; }

 private:
  friend class NboAttrLog;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // The low N bytes of `v`, most significant first, grown in one step.
  // Made in a local array (stores through a byte pointer could alias the
  // buffer's own fields) and copied in one step.
  template <int N>
  void big(std::uint64_t v) {
    std::uint8_t b[N];
    for (int i = 0; i < N; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * (N - 1 - i)));
    std::memcpy(bytes_.extend(N), b, N);
  }
  // Starts a message, and a frame if none takes it.
  void startMessage(MsgHeader const& h);
  // Ends the open message: its length, its frame's, the log told.
  void messageDone();
  // The bookkeeping of a message whose bytes are complete.
  void messageClosed() {
    previous_ = header_;
    pendingBeforeLast_ = began_ - sent_;
    msgStart_ = npos;
    ++messages_;
    if (log_) logMessageDone();
  }
  // The log hears of a message only when that can change something: the
  // buffer is full or the connection is not yet watched for room.
  void logMessageDone() {
    if (!hasSufficientBuffer() || !log_->watchingOut_) log_->afterMessage();
  }
  void messageLengthIs();
  NboBytes bytes_;
  mutable std::vector<std::uint8_t> view_;
  std::size_t sent_ = 0;
  // The frame that takes the next message (npos: the next starts one); it
  // stops taking messages once any of its bytes is handed over.
  std::size_t frameStart_ = npos;
  // The message being written: where its bytes began (with the frame it
  // started, if any), where its length goes and where its header record
  // ends.
  std::size_t began_ = 0;
  std::size_t msgStart_ = npos;
  std::size_t headerEnd_ = 0;
  MsgHeader header_;
  // The header of the frame's last complete message, which the next one's
  // omitted fields repeat.
  MsgHeader previous_;
  std::size_t pendingBeforeLast_ = 0;
  std::size_t capacity_ = 1u << 20;
  std::uint64_t messages_ = 0;
  NboAttrLog* log_ = nullptr;
};

bool NboAttrLog::continueFlowOut() const noexcept {
  return out_->hasSufficientBuffer() && out_->messages() - passStart_ < passQuantum_;
}

class NboAttrLog::In : public PtrInterface {
 public:
  In() = default;
  In(std::uint8_t const* data, std::size_t size) noexcept : begin_(data), p_(data), end_(data + size) {}
  explicit In(std::vector<std::uint8_t> const& bytes) noexcept : In(bytes.data(), bytes.size()) {}
  // Re-points the reader at another range (the next frame's payload).
  void rangeIs(std::uint8_t const* data, std::size_t size) noexcept {
    begin_ = p_ = data;
    end_ = data + size;
  }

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
    auto b = take(8);
    // Spelled out, so that the compiler makes it one load and a byte swap.
    return (std::uint64_t{b[0]} << 56) | (std::uint64_t{b[1]} << 48) | (std::uint64_t{b[2]} << 40) |
           (std::uint64_t{b[3]} << 32) | (std::uint64_t{b[4]} << 24) | (std::uint64_t{b[5]} << 16) |
           (std::uint64_t{b[6]} << 8) | std::uint64_t{b[7]};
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

  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      std::uint8_t const b = u8();
      v |= std::uint64_t{b & 0x7fu} << shift;
      if (!(b & 0x80)) {
        if (shift == 63 && b > 1) break;
        return v;
      }
    }
    throwRangeException("attribute log input: variable-length number too long");
  }
  std::uint32_t varint32() {
    std::uint64_t const v = varint();
    if (v > 0xffffffffu) throwRangeException("attribute log input: number out of range");
    return static_cast<std::uint32_t>(v);
  }
  std::int32_t svarint32() {
    std::uint64_t const z = varint();
    auto const v = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
    if (v < INT32_MIN || v > INT32_MAX) throwRangeException("attribute log input: number out of range");
    return static_cast<std::int32_t>(v);
  }
  // A message's header record, as Out::nextHeaderIs writes it; `previous`
  // is the header of the message before it in the same frame.
  MsgHeader msgHeader(MsgHeader const& previous = MsgHeader{}) {
    MsgHeader h = previous;
    std::uint8_t const fields = u8();
    if (fields & 0x80) throwRangeException("attribute log input: header field 7 unknown");
    if (fields & 0x01) h.entityId.first = varint32();
    if (fields & 0x02) h.entityId.second = varint32();
    if (fields & 0x04) h.attrId = svarint32();
    if (fields & 0x08) h.flag0 = u8();
    if (fields & 0x10) h.word0 = varint32();
    if (fields & 0x20) h.word1 = varint32();
    if (fields & 0x40) h.flag1 = u8();
    return h;
  }
  EntityId entityId() {
    EntityId id;
    id.first = u32();
    id.second = u32();
    return id;
  }
  // The entity id at the read position, which stays where it is.
  EntityId peekEntityId() const {
    In copy(*this);
    return copy.entityId();
  }
  void section(std::uint8_t number) {
    if (u8() != number) throwRangeException(format("attribute log input: payload section %d expected", number));
  }
  void skip(std::size_t n) { take(n); }
  // The next n bytes, read past at once: a payload of fixed-size fields
  // costs one bounds check. Range error when fewer remain.
  std::uint8_t const* bytes(std::size_t n) { return take(n); }
  // A big-endian number at `b`, as u32 and u64 read it.
  static std::uint32_t big32(std::uint8_t const* b) noexcept {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  }
  static std::uint64_t big64(std::uint8_t const* b) noexcept { return (std::uint64_t{big32(b)} << 32) | big32(b + 4); }
  // For a caller that has checked remaining() itself.
  void skipUnchecked(std::size_t n) noexcept { p_ += n; }

  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - p_); }
  std::size_t position() const noexcept { return static_cast<std::size_t>(p_ - begin_); }
  // Moves to `offset` from the start of the range.
  void seek(std::size_t offset) {
    if (offset > static_cast<std::size_t>(end_ - begin_))
      throwRangeException("attribute log input: offset past the end");
    p_ = begin_ + offset;
  }
  bool atEnd() const noexcept { return p_ == end_; }

 private:
  std::uint8_t const* take(std::size_t n) {
    if (remaining() < n) throwRangeException("attribute log input truncated");
    auto b = p_;
    p_ += n;
    return b;
  }
  std::uint8_t const* begin_ = nullptr;
  std::uint8_t const* p_ = nullptr;
  std::uint8_t const* end_ = nullptr;
};

// The framework's encoders of its own types.
using NboOut = Ptr<NboAttrLog::Out>;
inline NboOut const& operator<<(NboOut const& out, bool v) {
  out->boolean(v);
  return out;
}
inline NboOut const& operator<<(NboOut const& out, std::uint32_t v) {
  out->u32(v);
  return out;
}
inline NboOut const& operator<<(NboOut const& out, std::int32_t v) {
  out->i32(v);
  return out;
}
inline NboOut const& operator<<(NboOut const& out, EntityId id) {
  out->u32(id.first);
  out->u32(id.second);
  return out;
}
inline NboOut const& operator<<(NboOut const& out, String8 const& s) {
  out->text(s);
  return out;
}
inline NboOut const& operator<<(NboOut const& out, TransactToken t) {
  out->token(t);
  return out;
}
inline NboOut const& operator<<(NboOut const& out, PayloadSection s) {
  out->u8(s.number);
  return out;
}

// The messages of one frame body, in order.
class FrameMessages {
 public:
  FrameMessages(std::uint8_t const* body, std::size_t size) noexcept : in_(body, size), body_(body) {}
  // The next message, only if it is of the commonest kind: one length
  // byte, a header record that repeats the one before whole (one zero
  // byte), both tokens in place. Its payload's bounds; anything else is left
  // to next(), which reads it and finds what is wrong with it.
  bool nextRepeating(std::uint8_t const*& payload, std::size_t& size) noexcept {
    std::size_t const rest = in_.remaining();
    if (rest < 4) return false;
    std::uint8_t const* const m = body_ + in_.position();
    std::size_t const n = m[0];
    if (n >= 0x80 || n < 3 || n >= rest || m[1] != 0 || m[2] != static_cast<std::uint8_t>(TransactToken::open) ||
        m[n] != static_cast<std::uint8_t>(TransactToken::close))
      return false;
    payload = m + 3;
    size = n - 3;
    in_.skipUnchecked(n + 1);
    return true;
  }
  // The same for a message of exactly `payload` bytes of payload: its
  // payload's start.
  bool nextRepeatingOfSize(std::size_t payload, std::uint8_t const*& bytes) noexcept {
    std::size_t const n = payload + 3;
    std::uint8_t const* const m = body_ + in_.position();
    if (n >= 0x80 || in_.remaining() <= n || !isRepeating(m, n, leadOf(n))) return false;
    bytes = m + 3;
    in_.skipUnchecked(n + 1);
    return true;
  }
  // Bytes of the frame not yet taken: no more messages than a quarter of
  // them follow (the shortest is four bytes).
  std::size_t remaining() const noexcept { return in_.remaining(); }
  // How many of the next messages nextRepeating would take with `payload`
  // bytes each, counted up to `most` without taking them; `ended`: some
  // other message, not the frame's end or the bound, comes after them.
  std::size_t repeatingAhead(std::size_t payload, std::size_t most, bool& ended) const noexcept {
    std::size_t const n = payload + 3;
    std::uint32_t const lead = leadOf(n);
    std::uint8_t const* m = body_ + in_.position();
    std::size_t rest = in_.remaining();
    std::size_t count = 0;
    while (n < 0x80 && count < most && rest > n && isRepeating(m, n, lead)) {
      ++count;
      m += n + 1;
      rest -= n + 1;
    }
    ended = count < most && rest != 0;
    return count;
  }
  // The first four bytes of a message with length byte `n` (3 to 0x7f)
  // whose header record repeats the one before whole: the length, the record
  // and the opening token, and (masked off) the payload's first byte.
  static std::uint32_t leadOf(std::size_t n) noexcept {
    std::uint8_t const bytes[4] = {static_cast<std::uint8_t>(n), 0, static_cast<std::uint8_t>(TransactToken::open), 0};
    std::uint32_t lead = 0;
    std::memcpy(&lead, bytes, 4);
    return lead;
  }
  static std::uint32_t leadMask() noexcept {
    std::uint8_t const bytes[4] = {0xff, 0xff, 0xff, 0};
    std::uint32_t mask = 0;
    std::memcpy(&mask, bytes, 4);
    return mask;
  }
  // Whether the message at `m`, whose n + 1 bytes are there, is such a
  // message with both tokens in place; `lead` is leadOf(n).
  static bool isRepeating(std::uint8_t const* m, std::size_t n, std::uint32_t lead) noexcept {
    std::uint32_t first = 0;
    std::memcpy(&first, m, 4);
    return (first & leadMask()) == lead && m[n] == static_cast<std::uint8_t>(TransactToken::close);
  }
  // The next message's bytes (header record to token 3); false after the
  // last. A length that runs past the frame's end is a range error, and the
  // rest of the frame cannot be read.
  bool next(std::uint8_t const*& data, std::size_t& size) {
    if (in_.atEnd()) return false;
    std::uint64_t const n = in_.varint();
    if (n > in_.remaining()) {
      std::size_t const rest = in_.remaining();
      in_.skip(rest);
      throwRangeException("attribute log input: message cut short by the end of its frame");
    }
    data = body_ + in_.position();
    size = static_cast<std::size_t>(n);
    in_.skip(size);
    return true;
  }

 private:
  NboAttrLog::In in_;
  std::uint8_t const* body_;
};

// One whole framed message as bytes: a frame of one message, with the header,
// token 1, what `payload(out)` writes, token 3. For peers and tools that
// speak to a log without an adapter of their own.
template <class Payload>
std::vector<std::uint8_t> messageBytes(EntityId eid, AttributeId attr, std::uint8_t flag0, std::uint32_t word0,
                                       std::uint32_t word1, Payload&& payload) {
  NboOut const out(new NboAttrLog::Out());
  out->nextHeaderIs(NboAttrLog::MsgHeader{eid, attr, flag0, word0, word1, 0});
  out->token(TransactToken::open);
  payload(out);
  out->token(TransactToken::close);
  return out->bytes();
}

// The messages of frames made by messageBytes (one message each, whatever
// its bytes after the header record) packed into one frame, as a writer
// packs them.
std::vector<std::uint8_t> framedTogether(std::vector<std::vector<std::uint8_t>> const& frames);

}  // namespace Mox
