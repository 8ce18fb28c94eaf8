// Formatting against the C library's printf, the text readers, round trips
// of quoted text and scalars, junk reports, and the network-byte-order
// attribute-log encoding including truncated input.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mox/Nbo.h"
#include "mox/Text.h"

namespace {

using Mox::String8;

// One pattern with the result of Mox::format beside that of snprintf.
struct Formatted {
  std::string pattern, mox, reference;
};

// Takes the arguments by value, so string literals decay to pointers, which the variadic snprintf
// needs, and hands the same values to both formatters.
template <class... Args>
Formatted both(char const* pattern, Args... args) {
  // snprintf cuts its output at 511 characters, so a longer case would report a difference that
  // lies in this buffer and not in the formatter.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return {pattern, Mox::format(pattern, args...), buffer};
}

TEST(TextTest, FormatAgreesWithPrintf) {
  // The rows include rounding that depends on the binary value: 2.675 is stored slightly below
  // that number, so "%.2f" gives 2.67, and the tie 2.5 under "%.0f" goes to the even 2. The last
  // row takes widths and a precision from the argument list.
  std::vector<Formatted> const cases = {
      both("%lld|%lld|%lld", std::numeric_limits<long long>::min(), 0LL, 123456789012345LL),
      both("%d|%5d|%-5d|%05d|%+d|% d", -42, 42, 42, -42, 7, 7),
      both("%x %X %#x %08x %#o %o", 255u, 255u, 255u, 0xbeefu, 8u, 0u),
      both("%u %lu %llu", 4000000000u, 4000000000ul, std::numeric_limits<unsigned long long>::max()),
      both("%hd %ld %zu", static_cast<short>(-5), 6L, std::size_t{7}),
      both("%08.3f|%08.3f|%.2f|%.0f|%10.4f|%-10.1f|", 3.14159, -3.14159, 2.675, 2.5, 1.0 / 3, 9.96),
      both("%e|%E|%+.3e|%g|%G|%g|%g", 12345.678, 0.000123, 1.5, 0.0001, 1e20, 100000.0, 1e-5),
      both("%s|%10s|%-10s|%.3s|%10.4s|", "text", "right", "left", "truncate", "abcdefgh"),
      both("%c%c|%c", 'o', 'k', 'A' + 2),
      both("100%% %d%%", 5),
      both("%*d|%-*d|%.*f", 6, 42, 6, 42, 2, 3.14159),
  };
  // Compares against the C library at run time instead of fixed text, so the expectation follows
  // the platform's printf.
  for (Formatted const& f : cases) EXPECT_EQ(f.mox, f.reference) << f.pattern;
}

// Conversions take their argument by its own type.
TEST(TextTest, FormatConvertsByArgumentType) {
  struct Case {
    std::string got, expected;
  };
  // Signedness and width come from the argument, not from the letters in the pattern. The unsigned
  // 64-bit maximum prints in full under "%d", the 8-bit -2 gives the two hex digits fe, and the
  // 16-bit -1 under "%u" gives 65535. With printf several of these rows would be undefined.
  std::vector<Case> const cases = {
      {Mox::format("%lld %d", 5, std::numeric_limits<std::uint64_t>::max()), "5 18446744073709551615"},
      {Mox::format("%s %s %d", 42, true, false), "42 1 0"},
      {Mox::format("%s-%s", String8("a"), std::string("b")), "a-b"},
      {Mox::format("%s", 0.1), "0.1"},
      {Mox::format("a%db%s"), "ab"},  // missing arguments print nothing
      {Mox::format("%x %x %x", -1, std::int64_t{-1}, static_cast<std::int8_t>(-2)), "ffffffff ffffffffffffffff fe"},
      {Mox::format("%u %o", static_cast<std::int16_t>(-1), -8), "65535 37777777770"},
      {Mox::format("%*d|", std::size_t{5}, 3), "    3|"},
  };
  for (Case const& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A blank in the pattern also matches no white space at all: " x" accepts "x" and stops at 1.
// Without a blank in the pattern, white space in the text is a mismatch, as in "a b" against "ab".
TEST(TextTest, NeedStringTakesBlanksAsAnyRunOfWhiteSpace) {
  struct Case {
    char const* text;
    char const* pattern;
    int stop;  // where the cursor ends, -1: a range error
  };
  // Stops count characters of the text, not of the pattern. In "a   b!" the letter, three blanks
  // and the second letter make 5, leaving the cursor on the exclamation mark; in the row with
  // mixed white space, five white-space characters between two letters make 7.
  for (Case const& c :
       {Case{"abc", "abc", 3}, Case{"a   b!", "a b", 5}, Case{"ab", "a b", 2}, Case{"a \t\r\n b", "a b", 7},
        Case{"x", " x", 1}, Case{"  x", " x", 3}, Case{"a   z", "a ", 4}, Case{"a b", "ab", -1}, Case{"abd", "abc", -1},
        Case{"ab", "abc", -1}, Case{"", "a", -1}, Case{"", " ", 0}}) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    String8 const text(c.text);
    // needString takes the cursor by reference and moves it, which is how the test learns how much
    // was consumed.
    Mox::TextIt it = text.begin();
    if (c.stop < 0) {
      try {
        Mox::needString(it, text.end(), c.pattern);
        ADD_FAILURE() << "accepted";
      } catch (Mox::RangeException const& e) {
        // The id matters because junk after a value is thrown as the same exception class with
        // another id.
        EXPECT_EQ(e.id(), Mox::ExceptionId::range);
      }
      continue;
    }
    Mox::needString(it, text.end(), c.pattern);
    EXPECT_EQ(it - text.begin(), c.stop);
  }
}

TEST(TextTest, QuotedTextRoundTrips) {
  // Holds the 256 byte values once each, so no byte can be lost or changed by the quoting
  // unnoticed. The loop counts in an int because a char could not reach 256.
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  // The string with an embedded zero byte is given its length of 10; without it the constructor
  // would stop after "nul".
  for (std::string const& s :
       {std::string(), std::string("plain text"), std::string("it's"), std::string("back\\slash"),
        std::string("\"double\""), std::string("tab\tnew\nreturn\r"), std::string("nul\0inside", 10), everyByte}) {
    String8 const strep = Mox::valueToStrep(String8(s));
    // Even an empty string needs its two quotes. With a single character, front and back would be
    // the same quote and the next two checks would pass wrongly.
    ASSERT_GE(strep.size(), 2u);
    EXPECT_EQ(strep.front(), '\'');
    EXPECT_EQ(strep.back(), '\'');
    // Bytes from 0x80 up fail this on either kind of char: as signed they are negative, as
    // unsigned they exceed 0x7f. The quoted form must therefore be printable ASCII throughout.
    for (char c : strep) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "unprintable byte in " << strep;
    EXPECT_EQ(Mox::strepToValue<String8>(strep), s) << strep;
    // Unlike strepToValue, sequenceToValue reads one value out of a longer text: it passes the
    // leading blanks and leaves the cursor on the comma.
    String8 const padded = "  " + strep + ",";
    Mox::TextIt it = padded.begin();
    String8 back;
    Mox::sequenceToValue(it, padded.end(), back);
    EXPECT_EQ(back, s);
    EXPECT_EQ(*it, ',');
  }
  // The reader takes double quotes too, although the writer uses single ones. The escape \x41
  // becomes A, and the doubled backslash becomes one.
  EXPECT_EQ(Mox::strepToValue<String8>(R"("say \"hi\"\x41\\")"), "say \"hi\"A\\");
  EXPECT_EQ(Mox::strepToValue<Mox::Name>("'a name'"), "a name");
}

TEST(TextTest, MalformedQuotedTextIsARangeError) {
  // In order: nothing at all, no quotes, no closing quote, text ending in the middle of an escape,
  // an unknown escape, a hex escape one digit short, one with a digit that is not hex, and a
  // closing quote of the other kind.
  for (char const* text : {"", "abc", "'open", "'ends in backslash\\", "'\\q'", "'\\x4'", "'\\xg0'", "'mixed\""}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Mox::strepToValue<String8>(text), Mox::RangeException);
  }
}

// Writes a value as text, reads it back as the same type and demands the same value.
template <class T>
void expectRoundTrip(T v) {
  String8 const text = Mox::valueToStrep(v);
  T const back = Mox::strepToValue<T>(text);
  if constexpr (std::is_floating_point_v<T>) {
    // NaN never equals itself, and its payload bits are not required to survive the text form, so
    // being NaN again is enough.
    if (std::isnan(v)) {
      EXPECT_TRUE(std::isnan(back)) << text;
      return;
    }
    // Compares the bytes because 0.0 == -0.0 holds; with == a lost minus sign would pass.
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text << " read back as " << back;
  } else {
    EXPECT_EQ(back, v) << text;
  }
}

TEST(TextTest, ScalarsRoundTrip) {
  using I64 = std::numeric_limits<std::int64_t>;
  using D = std::numeric_limits<double>;
  // The minimum has no positive counterpart in 64 bits, so a reader that built the magnitude first
  // and negated it afterwards would overflow on it.
  for (std::int64_t v : {I64::min(), I64::min() + 1, std::int64_t{-1}, std::int64_t{0}, I64::max()}) expectRoundTrip(v);
  for (std::uint64_t v : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()}) expectRoundTrip(v);
  for (std::int32_t v : {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max()})
    expectRoundTrip(v);
  expectRoundTrip(std::numeric_limits<std::uint32_t>::max());
  expectRoundTrip(std::numeric_limits<std::uint16_t>::max());
  expectRoundTrip(true);
  expectRoundTrip(false);
  // Covers signed zeros, the largest and smallest normal values, subnormals such as -1e-310, the
  // infinities and NaN.
  for (double v : {0.0, -0.0, 1.0, -2.5, 0.1, 1e300, D::max(), D::lowest(), D::min(), D::denorm_min(), -1e-310,
                   D::infinity(), -D::infinity(), D::quiet_NaN()})
    expectRoundTrip(v);

  // The fixed seed makes the sequence the same in each run, so a failing value can be met again.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 2000; ++i) {
    // Raw bits used as a double reach exponents that drawing from a numeric range would hardly
    // touch, including NaNs and subnormals. The narrower integers take the low bits of the same
    // number.
    std::uint64_t const bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    expectRoundTrip(d);
    expectRoundTrip(static_cast<std::int64_t>(bits));
    expectRoundTrip(bits);
    expectRoundTrip(static_cast<std::int32_t>(bits));
    expectRoundTrip(static_cast<std::uint16_t>(bits));
  }

  // Readers also take the other spellings of bools.
  for (char const* t : {"True", "true", "1"}) EXPECT_TRUE(Mox::strepToValue<bool>(t)) << t;
  for (char const* t : {"False", "false", "0"}) EXPECT_FALSE(Mox::strepToValue<bool>(t)) << t;
  // A leading plus is accepted on reading.
  EXPECT_EQ(Mox::strepToValue<std::int64_t>("+17"), 17);
}

using Reader = void (*)(String8 const&);
// Gives the readers of different types one function signature, so that a table can hold them. The
// value is dropped, since the callers look only at the exception.
template <class T>
void readAs(String8 const& text) {
  Mox::strepToValue<T>(text);
}

TEST(TextTest, ScalarReadersRejectOverflowAndGarbage) {
  struct Case {
    char const* text;
    Reader read;
  };
  // The integer limits are tested one step outside: 65536 for 16 bits, 2147483648 for signed 32
  // bits. A minus sign is refused for an unsigned type rather than wrapped, and 1e400 is refused
  // rather than read as infinity.
  std::vector<Case> const cases = {
      {"9223372036854775808", readAs<std::int64_t>},
      {"-9223372036854775809", readAs<std::int64_t>},
      {"99999999999999999999", readAs<std::int64_t>},
      {"", readAs<std::int64_t>},
      {"abc", readAs<std::int64_t>},
      {"1.5", readAs<std::int64_t>},
      {"--1", readAs<std::int64_t>},
      {"0x10", readAs<std::int64_t>},
      {"18446744073709551616", readAs<std::uint64_t>},
      {"-1", readAs<std::uint64_t>},
      {"2147483648", readAs<std::int32_t>},
      {"-2147483649", readAs<std::int32_t>},
      {"4294967296", readAs<std::uint32_t>},
      {"65536", readAs<std::uint16_t>},
      {"1e400", readAs<double>},
      {"-1e400", readAs<double>},
      {"abc", readAs<double>},
      {"1.2.3", readAs<double>},
      {"", readAs<double>},
      {"yes", readAs<bool>},
      {"2", readAs<bool>},
      {"", readAs<bool>},
  };
  for (Case const& c : cases) EXPECT_THROW(c.read(c.text), Mox::RangeException) << "'" << c.text << "'";
}

TEST(TextTest, JunkAfterAValueNamesItsColumn) {
  struct Case {
    char const* text;
    // Counted from zero in the whole text, so quotes and leading blanks count: in "  7)" two
    // blanks and the digit put the bracket at 3.
    long long column;
    Reader read;
  };
  for (Case const& c :
       {Case{"12,", 2, readAs<std::int64_t>}, Case{"'ab'c", 4, readAs<String8>}, Case{"1.5;", 3, readAs<double>},
        Case{"True!", 4, readAs<bool>}, Case{"  7)", 3, readAs<std::uint16_t>}}) {
    SCOPED_TRACE(c.text);
    try {
      c.read(c.text);
      ADD_FAILURE() << "accepted";
    } catch (Mox::RangeException const& e) {
      // Tells a good value with something behind it apart from text that holds no value, which
      // carries the range id.
      EXPECT_EQ(e.id(), Mox::ExceptionId::junk);
      EXPECT_EQ(e.message(), "junk at column " + std::to_string(c.column) + " deserializing " + c.text);
    }
  }
}

// ---- attribute-log encoding

struct Record {
  std::uint8_t u8;
  std::uint16_t u16;
  std::uint32_t u32;
  std::uint64_t u64;
  std::int32_t i32;
  std::int64_t i64;
  double f64;
  bool flag;
  std::string text;

  // The encoding carries no field names or type marks, so `read` must take the fields in exactly
  // this order and at these widths. A new field has to be added to both, and to the comparison.
  void write(Mox::NboAttrLog::Out& out) const {
    out.u8(u8);
    out.u16(u16);
    out.u32(u32);
    out.u64(u64);
    out.i32(i32);
    out.i64(i64);
    out.f64(f64);
    out.boolean(flag);
    out.text(text);
  }
  static Record read(Mox::NboAttrLog::In& in) {
    Record r;
    r.u8 = in.u8();
    r.u16 = in.u16();
    r.u32 = in.u32();
    r.u64 = in.u64();
    r.i32 = in.i32();
    r.i64 = in.i64();
    r.f64 = in.f64();
    r.flag = in.boolean();
    r.text = in.text();
    return r;
  }
  // The double is compared by its bytes, so that a NaN record can equal itself and -0.0 differs
  // from 0.0.
  bool operator==(Record const& o) const {
    return u8 == o.u8 && u16 == o.u16 && u32 == o.u32 && u64 == o.u64 && i32 == o.i32 && i64 == o.i64 &&
           std::memcmp(&f64, &o.f64, sizeof f64) == 0 && flag == o.flag && text == o.text;
  }
};

std::vector<Record> sampleRecords() {
  // The truncation test picks records by position: 1 is the one with extreme values and a zero
  // byte in its text, and 3 is the NaN record appended below. Insert new rows after those or
  // adjust the indices there.
  std::vector<Record> records = {
      {0, 0, 0, 0, 0, 0, 0.0, false, ""},
      {255, 0xffff, 0xffffffffu, ~0ull, std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int64_t>::min(), -0.0, true, std::string("nul\0and\xff", 8)},
      {1, 0xbeef, 0x01020304u, 0x0102030405060708ull, -1, std::numeric_limits<std::int64_t>::max(),
       std::numeric_limits<double>::denorm_min(), true, std::string(1000, 'z')},
  };
  double nan = std::numeric_limits<double>::quiet_NaN();
  records.push_back({7, 7, 7, 7, 7, 7, nan, false, "nan payload"});
  std::mt19937_64 rng(1);
  for (int i = 0; i < 50; ++i) {
    std::uint64_t const b = rng();
    double d;
    std::memcpy(&d, &b, sizeof d);
    // Cuts the fields from different parts of one random number; the text runs from 0 to 39
    // characters. The product b * 3 may wrap, which is defined for unsigned numbers.
    records.push_back({static_cast<std::uint8_t>(b), static_cast<std::uint16_t>(b >> 8),
                       static_cast<std::uint32_t>(b >> 16), b, static_cast<std::int32_t>(b >> 3),
                       static_cast<std::int64_t>(b * 3), d, (b & 1) != 0,
                       std::string(b % 40, static_cast<char>('a' + b % 26))});
  }
  return records;
}

TEST(NboTest, EveryWidthAndTextRoundTrips) {
  Mox::NboAttrLog::Out out;
  std::vector<Record> const records = sampleRecords();
  // The records go into one stream back to back, so a field read at the wrong width would also
  // spoil what follows.
  for (Record const& r : records) r.write(out);
  Mox::NboAttrLog::In in(out.bytes());
  for (Record const& r : records) EXPECT_TRUE(Record::read(in) == r);
  // Reading must use up exactly what was written, with nothing left over.
  EXPECT_TRUE(in.atEnd());

  // Network byte order: most significant byte first.
  Mox::NboAttrLog::Out order;
  // The three numbers are chosen so that their 2 + 4 + 8 bytes come out as 1 to 14 in order. The
  // text follows as a four-byte length, 0 0 0 2, and then its characters without a terminator.
  order.u16(0x0102);
  order.u32(0x03040506u);
  order.u64(0x0708090a0b0c0d0eull);
  order.text("hi");
  std::vector<std::uint8_t> const expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 2, 'h', 'i'};
  EXPECT_EQ(order.bytes(), expected);

  // A boolean takes one byte, and 2 is refused instead of being read as true.
  std::uint8_t const badBool = 2;
  Mox::NboAttrLog::In bad(&badBool, 1);
  EXPECT_THROW(bad.boolean(), Mox::RangeException);
}

// Bytes laid at the very end of a readable page, so that reading one byte
// past them faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(std::vector<std::uint8_t> const& bytes)
      : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
    // Maps two neighbouring pages: the first for the data, the second to become the guard.
    base_ = static_cast<std::uint8_t*>(
        ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // The order of the tests matters: mprotect is reached only if the mapping succeeded and the
    // bytes fit in one page.
    if (base_ == MAP_FAILED || bytes.size() > page_ || ::mprotect(base_ + page_, page_, PROT_NONE) != 0)
      throw std::runtime_error("cannot lay out guarded bytes");
    // Puts the last byte against the guard page. With 4096-byte pages, 5 bytes start at offset
    // 4091; with no bytes the data starts on the guard page itself, so even the first read faults.
    data_ = base_ + page_ - bytes.size();
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBytes() { ::munmap(base_, 2 * page_); }
  // A copy would unmap the same pages a second time, so copying is ruled out.
  GuardedBytes(GuardedBytes const&) = delete;
  GuardedBytes& operator=(GuardedBytes const&) = delete;
  // The tests keep this object alive for as long as they read through the result.
  Mox::NboAttrLog::In in() const { return Mox::NboAttrLog::In(data_, size_); }

 private:
  std::size_t page_;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

TEST(NboTest, EveryTruncatedPrefixIsARangeError) {
  std::vector<Record> const records = {sampleRecords()[1], sampleRecords()[3]};
  Mox::NboAttrLog::Out out;
  for (Record const& r : records) r.write(out);
  std::vector<std::uint8_t> const& all = out.bytes();
  // Runs up to and including the full length: the whole input must still read back, which shows
  // that the shorter ones fail for being cut and not for their contents.
  for (std::size_t length = 0; length <= all.size(); ++length) {
    GuardedBytes const guarded(std::vector<std::uint8_t>(all.begin(), all.begin() + static_cast<long>(length)));
    Mox::NboAttrLog::In in = guarded.in();
    if (length == all.size()) {
      for (Record const& r : records) EXPECT_TRUE(Record::read(in) == r);
      EXPECT_TRUE(in.atEnd());
      continue;
    }
    // A cut inside the second record lets the first one read normally before the throw, so the
    // loop tries both. Reading past the cut without a check would hit the guard page and crash the
    // test.
    EXPECT_THROW(
        {
          for (std::size_t i = 0; i < records.size(); ++i) (void)Record::read(in);
        },
        Mox::RangeException)
        << "prefix of " << length << " bytes";
  }

  // A length prefix far beyond the input.
  GuardedBytes const huge(std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xf0, 'a'});
  // The prefix reads as 4294967280 with a single byte behind it. The length has to be held against
  // what is left before the text is touched.
  Mox::NboAttrLog::In in = huge.in();
  EXPECT_THROW(in.text(), Mox::RangeException);
}

}  // namespace
