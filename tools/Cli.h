// The command-line conventions the tools share: the version line, errors on
// standard error prefixed with the program's name, the exit codes, option
// parsing (CLI11) with "unknown option" for what is unknown wherever it
// stands, durations in fractional seconds, and a checked flush of standard
// output, so that output that cannot be written is an error.
#pragma once

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#ifndef DURMEL_VERSION
#error "the tools are built with DURMEL_VERSION (the project's version)"
#endif

namespace Cli {

// Exit codes, the same in every tool.
enum ExitCode : int {
  exitOk = 0,
  exitFailure = 1,     // an error while running (a file, a socket, output, a failed shell command)
  exitUsage = 2,       // a command line that is not understood
  exitLostServer = 3,  // a mirror's server went away (without --reconnect)
};

inline char const* const exitCodesText =
    "Exit codes: 0 success; 1 an error while running (a file, a socket, a failed write to\n"
    "standard output, a failed shell command); 2 a bad command line; 3 a mirror lost its\n"
    "server (without --reconnect).";

// A command line that is not understood: reported with the usage hint, exit 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The program's name in error lines, set once by run().
inline std::string& programName() {
  static std::string name = "durmel";
  return name;
}

inline std::string versionLine() { return programName() + " " DURMEL_VERSION; }

// One error line on standard error: "PROGRAM: text".
inline void error(std::string const& text) { std::cerr << programName() << ": " << text << '\n' << std::flush; }

// Standard output's buffer: writes to descriptor 1 and keeps the reason of
// the first write that failed, which a later flush would no longer know.
class OutBuffer : public std::streambuf {
 public:
  OutBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
  int failure() const noexcept { return failure_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    char const* p = pbase();
    while (p < pptr()) {
      ssize_t const n = ::write(STDOUT_FILENO, p, static_cast<std::size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (!failure_) failure_ = n < 0 ? errno : EIO;
        break;
      }
      p += n;
    }
    // What could not be written is dropped: the failure is kept instead.
    setp(buffer_, buffer_ + sizeof buffer_);
    return !failure_;
  }
  char buffer_[1 << 16];
  int failure_ = 0;
};

inline OutBuffer& outBuffer() {
  static OutBuffer buffer;  // static: std::cout may flush it at exit
  return buffer;
}

// Flushes standard output; a write that failed (a full disk, a closed pipe)
// is an error rather than output silently lost.
inline void flushOut() {
  std::cout.flush();
  if (int const why = outBuffer().failure())
    throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(why));
  if (!std::cout) throw std::runtime_error("cannot write to standard output");
}

// A duration in seconds, fractions allowed ("0.2", "1", "1.5").
inline double seconds(std::string const& text, std::string const& option, double hi) {
  char* end = nullptr;
  errno = 0;
  double const v = std::strtod(text.c_str(), &end);
  bool const plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
  if (!plain || *end || errno || !std::isfinite(v) || v < 0 || v > hi) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", hi);
    throw UsageError(option + " wants seconds from 0 to " + bound + ", not '" + text + "'");
  }
  return v;
}

// A whole number in [lo, hi].
inline long integer(std::string const& text, std::string const& option, long lo, long hi) {
  char* end = nullptr;
  errno = 0;
  long const v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || errno || v < lo || v > hi)
    throw UsageError(option + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
                     text + "'");
  return v;
}

// An option given without one it needs: "--wait applies only with --mirror".
inline void onlyWith(CLI::App const& app, char const* option, bool given, char const* context) {
  if (app.count(option) && !given) throw UsageError(std::string(option) + " applies only with " + context);
}

// The help without CLI11's own usage line: each tool's description starts
// with its usage.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(CLI::App const*, std::string) const override { return ""; }
};

// A parser with the shared flags: --help, --version and the exit codes at
// the end of the help. What it does not know stays over for parse().
inline void setUp(CLI::App& app, std::string const& usage) {
  app.name(programName());
  app.description(usage);
  app.footer(exitCodesText);
  app.allow_extras();
  app.set_version_flag("--version", versionLine(), "Print the version and exit");
  auto formatter = std::make_shared<Formatter>();
  formatter->column_width(28);
  app.formatter(formatter);
}

// Parses, turning CLI11's errors into usage errors in the tools' words.
// Returns an exit code when the command line asked for help or the version.
inline std::optional<int> parse(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (CLI::CallForHelp const&) {
    std::string const help = app.help();
    std::cout << help << (help.empty() || help.back() != '\n' ? "\n" : "");
    flushOut();
    return exitOk;
  } catch (CLI::CallForVersion const&) {
    std::cout << versionLine() << '\n';
    flushOut();
    return exitOk;
  } catch (CLI::ArgumentMismatch const& e) {
    std::string const what = e.what();
    std::string const option = what.substr(0, what.find(':'));
    if (what.find("missing") != std::string::npos) throw UsageError(option + " needs a value");
    if (what.find("At Most") != std::string::npos) throw UsageError(option + " is given more than once");
    throw UsageError(what);
  } catch (CLI::ParseError const& e) {
    throw UsageError(e.what());
  }
  for (std::string const& extra : app.remaining())
    throw UsageError(extra.size() > 1 && extra[0] == '-' ? "unknown option '" + extra + "'"
                                                         : "unexpected argument '" + extra + "'");
  return std::nullopt;
}

// Runs a tool's body under the shared error handling: usage errors get the
// hint and exit 2, other errors exit 1; standard output is flushed and
// checked on the way out.
inline int run(char const* program, std::function<int()> const& body) {
  programName() = program;
  std::cout.rdbuf(&outBuffer());
  try {
    int const rc = body();
    flushOut();
    return rc;
  } catch (UsageError const& e) {
    error(std::string(e.what()) + " (--help for usage)");
    return exitUsage;
  } catch (std::exception const& e) {
    std::cout.flush();  // what was printed comes before the error, if it can
    error(e.what());
    return exitFailure;
  }
}

}  // namespace Cli
