// Tracing: named facilities with ten levels (0 to 9) each. A trace point
// formats its message only when its facility has the level enabled or the
// coverage stream is set; records go to the trace sink (standard error by
// default) and, when set, to the coverage stream.
#pragma once

#include <ostream>
#include <sstream>

#include "mox/Base.h"

namespace Mox {

class TraceHandle {
 public:
  // Finds or creates the facility `name`; `enabled` true turns all its
  // levels on at creation.
  TraceHandle(Name const& name, bool enabled = false);
  Name const& name() const noexcept;
  bool enabled(int level) const noexcept { return level >= 0 && level < 10 && ((*mask_ >> level) & 1u); }

  struct Facility;

 private:
  Facility* facility_;
  unsigned const* mask_;
};

// Turns levels 0 to `level` of facility `name` on (-1: all off). The facility
// need not exist yet.
void traceLevelIs(Name const& name, int level);
// The same from text: "Facility/N", or "Facility/L1,L2,..." for chosen levels.
// Throws a range error for malformed text.
void traceSpecIs(String8 const& spec);

// Set (non-null) to receive every trace point's record, enabled or not.
extern std::ostream* coverageStream_;
// Where enabled records go; null restores standard error.
void traceSinkIs(std::ostream* sink);

// The stream a trace point writes its message into, for the length of the
// trace point: cleared, precision 12, bools as 0 and 1.
class TraceMessage {
 public:
  TraceMessage();
  ~TraceMessage();
  TraceMessage(TraceMessage const&) = delete;
  TraceMessage& operator=(TraceMessage const&) = delete;
  std::ostringstream& stream() noexcept { return *stream_; }

 private:
  std::ostringstream* stream_;
};

// Emits the record of one trace point whose message is in `stream`.
void traceHelper(TraceHandle const& facility, char const* name, std::ostringstream& stream, int level, bool enabled,
                 char const* file, int line, char const* function);

}  // namespace Mox

// A trace point: MOX_TRACE(handle, level, "fn", "text " << value). The
// record names the source file; MOX_TRACE_IN names another (a model file).
#define MOX_TRACE(handle, level, function, message) MOX_TRACE_IN(handle, __FILE__, level, function, message)

#define MOX_TRACE_IN(handle, file, level, function, message)                                                    \
  do {                                                                                                          \
    ::Mox::TraceHandle const& moxTraceHandle_ = (handle);                                                       \
    bool const moxTraceOn_ = moxTraceHandle_.enabled(level);                                                    \
    if (moxTraceOn_ || ::Mox::coverageStream_) {                                                                \
      ::Mox::TraceMessage moxTraceMessage_;                                                                     \
      std::ostringstream& moxTraceStream_ = moxTraceMessage_.stream();                                          \
      moxTraceStream_ << message; /* NOLINT(bugprone-macro-parentheses): a chain of << operands */              \
      ::Mox::traceHelper(moxTraceHandle_, "<unknown>", moxTraceStream_, (level), moxTraceOn_, (file), __LINE__, \
                         (function));                                                                           \
    }                                                                                                           \
  } while (0)
