/*
 * Keeps the table of trace facilities with their level masks and writes the records of trace
 * points. Handles point into the table, so a level set through traceLevelIs or traceSpecIs takes
 * effect in handles that already exist. A trace point tests its mask, builds its text in a
 * TraceMessage and passes that stream to traceHelper.
 */
#include "mox/Trace.h"

#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace Mox {

// Bit n of `mask` stands for level n. Handles keep the address of the object, so it must neither
// move nor go away.
struct TraceHandle::Facility {
  Name name;
  unsigned mask = 0;
};

namespace {
// Made on first use, so that handles constructed during static initialization find it, and not
// destroyed, so that they stay usable at exit.
std::map<Name, std::unique_ptr<TraceHandle::Facility>, std::less<>>& facilities() {
  static auto* table = new std::map<Name, std::unique_ptr<TraceHandle::Facility>, std::less<>>();
  return *table;
}

TraceHandle::Facility* facilityFor(Name const& name) {
  auto& table = facilities();
  auto it = table.find(name);
  if (it == table.end()) {
    auto f = std::make_unique<TraceHandle::Facility>();
    f->name = name;
    it = table.emplace(name, std::move(f)).first;
  }
  return it->second.get();
}

std::ostream* sink = nullptr;
}  // namespace

std::ostream* coverageStream_ = nullptr;

// `enabled` false leaves the mask alone: levels set by name before the handle existed stay on.
TraceHandle::TraceHandle(Name const& name, bool enabled) : facility_(facilityFor(name)), mask_(&facility_->mask) {
  if (enabled) facility_->mask = 0x3ff;
}

Name const& TraceHandle::name() const noexcept { return facility_->name; }

void traceLevelIs(Name const& name, int level) {
  unsigned mask = level < 0 ? 0u : (level >= 9 ? 0x3ffu : ((1u << (level + 1)) - 1));
  facilityFor(name)->mask = mask;
}

// The mask is stored only after the whole text has been parsed, so a malformed one changes
// nothing.
void traceSpecIs(String8 const& spec) {
  auto slash = spec.find('/');
  if (slash == String8::npos || slash == 0 || slash + 1 == spec.size())
    throwRangeException("bad trace setting '" + spec + "': expected Facility/Level");
  Name name(spec.substr(0, slash));
  std::string levels = spec.substr(slash + 1);
  bool single = levels.find(',') == std::string::npos;
  unsigned mask = 0;
  std::size_t pos = 0;
  // `<=` gives a trailing comma an empty last item, which the size test rejects.
  while (pos <= levels.size()) {
    std::size_t comma = levels.find(',', pos);
    std::string item = levels.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (item.size() != 1 || item[0] < '0' || item[0] > '9')
      throwRangeException("bad trace setting '" + spec + "': levels are 0 to 9");
    int level = item[0] - '0';
    // A lone "3" gives 0xf, levels 0 to 3; "1,3" gives 0xa, those two alone.
    mask |= single ? ((level >= 9) ? 0x3ffu : ((1u << (level + 1)) - 1)) : (1u << level);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  facilityFor(name)->mask = mask;
}

void traceSinkIs(std::ostream* s) { sink = s; }

namespace {
// One stream per nesting level: a message whose own expression traces must
// not clear the message being built around it.
struct TraceStreams {
  // Held by pointer: growing the vector for a deeper message must not move the streams that outer
  // ones are writing to.
  std::vector<std::unique_ptr<std::ostringstream>> streams;
  std::size_t depth = 0;
};
thread_local TraceStreams traceStreams;
}  // namespace

TraceMessage::TraceMessage() : stream_(nullptr) {
  TraceStreams& t = traceStreams;
  if (t.depth == t.streams.size()) t.streams.push_back(std::make_unique<std::ostringstream>());
  stream_ = t.streams[t.depth++].get();
  stream_->str(std::string());
  stream_->clear();
  // Manipulators of the previous message must not carry over into this one.
  stream_->flags(std::ios_base::dec | std::ios_base::skipws);
  stream_->width(0);
  stream_->fill(' ');
  *stream_ << std::setprecision(12) << std::noboolalpha;
}

// Messages must end in the reverse order of their making, as nested scopes do.
TraceMessage::~TraceMessage() { --traceStreams.depth; }

void traceHelper(TraceHandle const& facility, char const* name, std::ostringstream& stream, int level, bool enabled,
                 char const* file, int line, char const* function) {
  // One record: facility/level, the object name, file:line, handler, text.
  auto write = [&](std::ostream& out) {
    out << facility.name() << '/' << level << ' ' << name << ' ' << file << ':' << line << ' ' << function << ": "
        << stream.view() << '\n';
  };
  if (enabled) write(sink ? *sink : std::cerr);
  if (coverageStream_) write(*coverageStream_);
}

}  // namespace Mox
