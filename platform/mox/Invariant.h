// Broken invariants: one policy for the library and the framework. Nothing
// a host or a peer sends may end the process, and a host can still reach
// some invariants (through the plain mutators, or input that breaks the
// input models' rules), so a check that fails is reported and the step it
// guards is skipped; everything it does not touch goes on being served.
//
//   if (!MOX_INVARIANT(i == lag, "intfId == lagIntf", " intf " << i << ", lagIntf: " << lag)) continue;
//
// The report is one line, "Failed(" CONDITION ") " DETAILS, on the
// invariant sink (standard error unless a host sets its own), and every
// broken invariant is counted. The details are formatted only when the
// check fails.
#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>

namespace Mox {

// Where reports go; null restores standard error.
void invariantSinkIs(std::ostream* sink) noexcept;
// Broken invariants reported since the process started; it stops at its
// maximum rather than wrap.
std::uint64_t invariantFailures() noexcept;

namespace detail {
[[gnu::cold]] void invariantReport(char const* condition, std::ostringstream& details);

// False, after the report.
template <class Details>
[[gnu::cold, gnu::noinline]] bool invariantBroken(char const* condition, Details const& details) {
  std::ostringstream text;
  details(text);
  invariantReport(condition, text);
  return false;
}
}  // namespace detail

}  // namespace Mox

// True when `condition` holds; else reports it (written as `text`, then
// `details`, any `<<` chain) and is false, so that the caller skips.
#define MOX_INVARIANT(condition, text, details)                                       \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): details is a chain of << operands */ \
  (static_cast<bool>(condition) || ::Mox::detail::invariantBroken(text, [&](std::ostream& os) { os << details; }))
