// The one policy for a broken invariant: reported on the sink as
// "Failed(CONDITION) DETAILS", counted, and false so that the caller skips;
// the details cost nothing while the invariant holds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mox/Invariant.h"

namespace {

int formatted = 0;
int detailOf(int v) {
  ++formatted;
  return v;
}

TEST(Invariant, AHeldInvariantReportsAndFormatsNothing) {
  std::ostringstream sink;
  Mox::invariantSinkIs(&sink);
  std::uint64_t const before = Mox::invariantFailures();
  formatted = 0;
  int const x = 3;
  EXPECT_TRUE(MOX_INVARIANT(x == 3, "x == 3", " x " << detailOf(x)));
  EXPECT_EQ(formatted, 0);
  EXPECT_EQ(sink.str(), "");
  EXPECT_EQ(Mox::invariantFailures(), before);
  Mox::invariantSinkIs(nullptr);
}

TEST(Invariant, ABrokenOneIsReportedOnceCountedAndSkipped) {
  std::ostringstream sink;
  Mox::invariantSinkIs(&sink);
  std::uint64_t const before = Mox::invariantFailures();
  formatted = 0;
  int steps = 0;
  for (int x = 0; x < 4; ++x) {
    if (!MOX_INVARIANT(x % 2 == 0, "x % 2 == 0", " x " << detailOf(x) << ", steps: " << steps)) continue;
    ++steps;
  }
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(formatted, 2);
  EXPECT_EQ(sink.str(), "Failed(x % 2 == 0)  x 1, steps: 1\nFailed(x % 2 == 0)  x 3, steps: 2\n");
  EXPECT_EQ(Mox::invariantFailures() - before, 2u);
  Mox::invariantSinkIs(nullptr);
}

TEST(Invariant, WithoutASinkReportsGoToStandardError) {
  Mox::invariantSinkIs(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(MOX_INVARIANT(1 + 1 == 3, "1 + 1 == 3", "arithmetic"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed(1 + 1 == 3) arithmetic\n");
}

}  // namespace
