// Counts heap allocations made by this thread while a scope is open, so a
// test can state that a path allocates nothing.
#pragma once

#include <cstddef>

namespace TestSupport {

std::size_t allocationsSoFar() noexcept;

class AllocationScope {
 public:
  AllocationScope() noexcept : start_(allocationsSoFar()) {}
  std::size_t allocations() const noexcept { return allocationsSoFar() - start_; }

 private:
  std::size_t start_;
};

}  // namespace TestSupport
