// Trace points: when a message is formatted, which levels a setting turns
// on, what a record holds and how values print in it.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "mox/Trace.h"

namespace {

// A name of the test's own, so that changing its levels leaves other facilities alone.
char const facility[] = "MoxTraceTest";

// Trace sink, levels and coverage stream are process-wide, so the fixture sets up its own sink and
// puts everything back after each test.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { Mox::traceSinkIs(&sink); }
  // Must run before `sink` is destroyed, since the trace library holds a bare pointer to it until
  // then.
  void TearDown() override {
    Mox::traceLevelIs(facility, -1);
    Mox::coverageStream_ = nullptr;
    Mox::traceSinkIs(nullptr);
  }
  std::vector<int> enabledLevels() const {
    std::vector<int> levels;
    // Looks one level beyond each end of the valid 0 to 9, so a setting that spills over is
    // noticed.
    for (int l = -1; l <= 10; ++l)
      if (handle.enabled(l)) levels.push_back(l);
    return levels;
  }

  std::ostringstream sink;
  Mox::TraceHandle handle{facility};
};

// Counts how often the message expression was evaluated, which shows whether formatting took
// place.
int formatted = 0;
int sideEffect() { return ++formatted; }

TEST_F(TraceTest, MessageIsFormattedOnlyWhenEnabledOrCovered) {
  struct Case {
    int enabledUpTo;
    bool coverage;
    bool formats;
  };
  // The trace below is at level 2, so settings of 2 and 9 enable it and 1 does not. With coverage
  // on it is formatted even at -1, and just once when both outputs want it.
  for (Case const& c : {Case{-1, false, false}, Case{1, false, false}, Case{2, false, true}, Case{9, false, true},
                        Case{-1, true, true}, Case{2, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "levels to " << c.enabledUpTo << (c.coverage ? ", covered" : ""));
    std::ostringstream coverage;
    Mox::traceLevelIs(facility, c.enabledUpTo);
    Mox::coverageStream_ = c.coverage ? &coverage : nullptr;
    sink.str("");
    // Reset before each trace, so that the expected text is always "n=1".
    formatted = 0;
    MOX_TRACE(handle, 2, "f", "n=" << sideEffect());
    EXPECT_EQ(formatted, c.formats ? 1 : 0);
    bool const enabled = c.enabledUpTo >= 2;
    EXPECT_EQ(sink.str().find("n=1") != std::string::npos, enabled);
    EXPECT_EQ(coverage.str().find("n=1") != std::string::npos, c.coverage);
  }
}

TEST_F(TraceTest, LevelSettingEnablesLevelsUpToIt) {
  Mox::traceLevelIs(facility, 3);
  EXPECT_EQ(enabledLevels(), (std::vector<int>{0, 1, 2, 3}));
  Mox::traceLevelIs(facility, 0);
  EXPECT_EQ(enabledLevels(), (std::vector<int>{0}));
  Mox::traceLevelIs(facility, 9);
  EXPECT_EQ(enabledLevels(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  Mox::traceLevelIs(facility, -1);
  EXPECT_TRUE(enabledLevels().empty());

  // A setting made before the facility's first handle applies to it.
  Mox::traceLevelIs("MoxTraceTestLater", 1);
  Mox::TraceHandle const later("MoxTraceTestLater");
  EXPECT_TRUE(later.enabled(1));
  EXPECT_FALSE(later.enabled(2));
  // TearDown resets only the fixture's facility, so this one is switched off here.
  Mox::traceLevelIs("MoxTraceTestLater", -1);
}

TEST_F(TraceTest, TextSettingsChooseLevelsAndRejectMalformedText) {
  struct Case {
    char const* text;
    std::vector<int> levels;
  };
  // A single number means all levels up to it, while a list names exactly the levels wanted:
  // "/1,8" leaves 2 to 7 off. Repeats and order in a list do not matter.
  for (Case const& c : {Case{"MoxTraceTest/8", {0, 1, 2, 3, 4, 5, 6, 7, 8}}, Case{"MoxTraceTest/1,8", {1, 8}},
                        Case{"MoxTraceTest/0", {0}}, Case{"MoxTraceTest/3,3,0", {0, 3}}}) {
    Mox::traceSpecIs(c.text);
    EXPECT_EQ(enabledLevels(), c.levels) << c.text;
  }
  // A known state to compare with after each refused text. "MoxTraceTest/1," starts with a valid
  // level, so nothing may be applied until the whole text has been read.
  Mox::traceLevelIs(facility, 2);
  for (char const* text : {"MoxTraceTest", "/3", "MoxTraceTest/x", "MoxTraceTest/10", "MoxTraceTest/",
                           "MoxTraceTest/1,", "MoxTraceTest/1,,2", "MoxTraceTest/-1", ""}) {
    EXPECT_THROW(Mox::traceSpecIs(text), Mox::RangeException) << text;
    EXPECT_EQ(enabledLevels(), (std::vector<int>{0, 1, 2})) << "unchanged by " << text;
  }
}

TEST_F(TraceTest, RecordNamesFacilityLevelObjectFileLineAndFunction) {
  Mox::traceLevelIs(facility, 4);
  // The trace has to stay on the very next line, or the expected line number is wrong.
  int const line = __LINE__ + 1;
  MOX_TRACE(handle, 4, "handleThing", "value " << 5);
  std::string const record = sink.str();
  EXPECT_EQ(record.rfind("MoxTraceTest/4 <unknown> ", 0), 0u) << record;
  EXPECT_NE(record.find("TraceTest.cpp:" + std::to_string(line) + " handleThing: value 5\n"), std::string::npos)
      << record;
}

TEST_F(TraceTest, MessagesPrintTwelveDigitsAndNumericBoolsWhateverCameBefore) {
  Mox::traceLevelIs(facility, 0);
  // Twelve significant digits turn the number into 3.14159265359; the two bools print as 1 and 0
  // without a space between them.
  MOX_TRACE(handle, 0, "f", 3.14159265358979 << ' ' << true << false);
  // An earlier message's stream settings do not carry over.
  MOX_TRACE(handle, 0, "f", std::hex << std::fixed << std::setprecision(2) << std::boolalpha << std::setfill('*'));
  // With the settings reset, 255 is decimal again, true prints as 1, and the width of 3 is filled
  // with blanks instead of stars.
  MOX_TRACE(handle, 0, "f", 255 << ' ' << 0.5 << ' ' << true << '|' << std::setw(3) << 7);
  std::vector<std::string> messages;
  std::istringstream lines(sink.str());
  // Keeps what follows the first ": " of a record, which is the message without its heading.
  for (std::string line; std::getline(lines, line);) messages.push_back(line.substr(line.find(": ") + 2));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "3.14159265359 10");
  EXPECT_EQ(messages[2], "255 0.5 1|  7");
}

}  // namespace

TEST_F(TraceTest, AMessageWhoseExpressionTracesKeepsItsOwnText) {
  std::ostringstream coverage;
  Mox::coverageStream_ = &coverage;
  // Traces while the outer message is still being put together, so the two messages must not share
  // one buffer.
  auto inner = [this] {
    MOX_TRACE(handle, 3, "inner", "inner text");
    return 42;
  };
  MOX_TRACE(handle, 3, "outer", "outer " << 1 << " then " << inner() << " end");
  EXPECT_NE(coverage.str().find("inner: inner text\n"), std::string::npos) << coverage.str();
  EXPECT_NE(coverage.str().find("outer: outer 1 then 42 end\n"), std::string::npos) << coverage.str();
}
