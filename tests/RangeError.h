// The message of the error a call raises, for the value tests.
#pragma once

#include <exception>
#include <string>

#include "mox/Base.h"

namespace TestSupport {

inline std::string messageOf(Mox::Exception const& e) { return e.message(); }
inline std::string messageOf(std::exception const& e) { return e.what(); }

// The message of the `Error` that `f` raises, or "" when it raises none;
// any other exception goes on to the test.
template <class Error, class F>
std::string caught(F&& f) {
  try {
    f();
  } catch (Error const& e) {
    return messageOf(e);
  }
  return "";
}

// The message of the range error `f` raises, or "" when it raises none.
template <class F>
std::string rangeError(F&& f) {
  return caught<Mox::RangeException>(f);
}

}  // namespace TestSupport
