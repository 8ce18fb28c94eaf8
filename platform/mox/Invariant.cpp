/*
 * Counts a broken invariant, then writes its report to whichever sink is set at that moment;
 * counter and sink are atomics shared by these functions.
 */
#include "mox/Invariant.h"

#include <atomic>
#include <iostream>
#include <limits>

namespace Mox {

namespace {
std::atomic<std::ostream*> sink{nullptr};
std::atomic<std::uint64_t> failures{0};
}  // namespace

void invariantSinkIs(std::ostream* s) noexcept { sink.store(s); }

std::uint64_t invariantFailures() noexcept { return failures.load(); }

namespace detail {
void invariantReport(char const* condition, std::ostringstream& details) {
  std::uint64_t seen = failures.load();
  // A failed exchange reloads seen, so the maximum is tested again before each retry; a plain
  // increment could wrap to 0.
  while (seen != std::numeric_limits<std::uint64_t>::max() && !failures.compare_exchange_weak(seen, seen + 1)) {
  }
  std::ostream* out = sink.load();
  if (!out) out = &std::cerr;
  *out << "Failed(" << condition << ") " << details.str() << std::endl;
}
}  // namespace detail

}  // namespace Mox
