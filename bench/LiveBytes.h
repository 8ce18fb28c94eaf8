// Live heap bytes of the benchmark program, counted by its replacement of
// the global allocation functions (which the shared libraries' allocations
// go through as well). Counting is off unless a scope is open, so timed
// benchmarks pay one branch per allocation and nothing more.
#pragma once

#include <cstdint>

namespace Bench {

// Bytes allocated minus bytes freed while counting was on; allocations made
// before and freed during a scope count negative, as they should.
std::int64_t liveBytes() noexcept;
void countingIs(bool on) noexcept;

class LiveBytesScope {
 public:
  LiveBytesScope() noexcept : start_(liveBytes()) { countingIs(true); }
  ~LiveBytesScope() { countingIs(false); }
  LiveBytesScope(LiveBytesScope const&) = delete;
  LiveBytesScope& operator=(LiveBytesScope const&) = delete;
  std::int64_t bytes() const noexcept { return liveBytes() - start_; }

 private:
  std::int64_t start_;
};

}  // namespace Bench
