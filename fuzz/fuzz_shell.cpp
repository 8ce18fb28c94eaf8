// The generic shell's command lines over a running library on the demo
// topology (as durmel-shell starts it). Each input is a script, one command
// a line, run against a fresh library; whatever it says, nothing crashes,
// hangs or leaks, and:
//  - while the script has only read (ls, get, keys, cd, pwd, help, run and
//    comments), after each line the loop reaches idle and the published
//    directory and the internal one both equal the derivation of the inputs,
//    computed independently;
//  - whatever the script wrote through generic access, a LibSm started
//    again on the same inputs and published directory republishes exactly
//    that derivation.
// `run` takes no bound here (the shell's own, 0.05 s), so that a script
// cannot ask the loop to wait for long.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "DemoTopology.h"
#include "DerivationHarness.h"
#include "ShellSetup.h"
#include "mox/Activity.h"
#include "mox/Shell.h"

namespace {

using TestSupport::Published;

constexpr std::size_t maxLines = 64;
constexpr double settleLimit = 2.0;

[[noreturn]] void fail(std::string const& what, std::string const& script, Published const* got = nullptr,
                       Published const* want = nullptr) {
  std::fprintf(stderr, "fuzz_shell: %s\n--- script\n%s\n", what.c_str(), script.c_str());
  if (got) std::fprintf(stderr, "--- got\n%s", TestSupport::describe(*got).c_str());
  if (want) std::fprintf(stderr, "--- wanted\n%s", TestSupport::describe(*want).c_str());
  std::abort();
}

// Commands that only read, or run the loop.
bool readsOnly(std::string_view line) {
  static std::set<std::string> const readers = {"ls", "get", "keys", "cd", "up", "pwd", "help", "run"};
  try {
    std::vector<Mox::String8> const words = Mox::shellWords(line);
    return words.empty() || words[0][0] == '#' || readers.count(words[0]) != 0;
  } catch (std::exception const&) {
    return true;  // an error line, nothing runs
  }
}

bool settle(Durmel::LibSm* libSm, double limit) {
  bool const idle = Mox::activityManager()->runUntilIdle(limit);
  return idle && libSm && libSm->vlanPhyIntfCodef() && libSm->vlanPhyIntfCodef()->codefState() &&
         libSm->vlanPhyIntfCodef()->codefState()->idle();
}

void checkDerivation(DemoTopology::Inputs const& in, Durmel::LibSm* libSm, std::string const& script,
                     char const* when) {
  Published const want = TestSupport::expected(*in.vlans, *in.lags);
  Published const got = TestSupport::published(*in.published);
  if (got != want) fail(std::string("the published directory is not the derivation ") + when, script, &got, &want);
  Published const internal = TestSupport::published(*libSm->vlanPhyIntfStatusDirIn());
  if (internal != want)
    fail(std::string("the internal directory is not the derivation ") + when, script, &internal, &want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const script(reinterpret_cast<char const*>(data), size);
  auto const activity = Mox::ActivityConfig::emptyConfig();
  {
    DemoTopology::Inputs const in = DemoTopology::build();
    auto root = Durmel::rootFactory("durmel");
    root->libSmIs(activity, "libSm", in.vlans, in.lags, in.published);
    if (!settle(root->libSm(), settleLimit)) fail("the demo topology does not settle", script);
    checkDerivation(in, root->libSm(), script, "at the start");
    {
      Mox::GenericShell shell(Mox::toGeneric(root));
      ShellSetup::addInputModelReaders(shell);
      shell.runLimitIs(0.05);
      bool wrote = false;
      std::istringstream lines(script);
      std::string line;
      for (std::size_t n = 0; n < maxLines && std::getline(lines, line); ++n) {
        bool const reads = readsOnly(line);
        wrote = wrote || !reads;
        if (reads) {
          // `run` with a bound of its own runs with the shell's.
          std::vector<Mox::String8> words;
          try {
            words = Mox::shellWords(line);
          } catch (std::exception const&) {
          }
          if (!words.empty() && words[0] == "run") line = "run";
        }
        std::ostringstream out;
        if (!shell.execute(line, out)) break;
        if (wrote) {
          Mox::activityManager()->runUntilIdle(0.05);
          continue;
        }
        if (!settle(root->libSm(), settleLimit)) fail("the loop does not settle after reading", script);
        checkDerivation(in, root->libSm(), script, "after reading");
      }
    }
    // Whatever was written, a new LibSm on the same inputs republishes the
    // derivation.
    root->libSmDel();
    Mox::activityManager()->runUntilIdle(0.5);
    root->libSmIs(activity, "libSm", in.vlans, in.lags, in.published);
    if (!settle(root->libSm(), settleLimit)) fail("a restarted LibSm does not settle", script);
    checkDerivation(in, root->libSm(), script, "after a restart");
    root->libSmDel();
  }
  Mox::activityManager()->runUntilIdle(0.5);
  return 0;
}
