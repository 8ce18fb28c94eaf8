// The agent's scenario parser over arbitrary text: it returns a scenario or
// throws ScenarioError, nothing else; a scenario it returns applies to fresh
// input models (topology, then each step) without any exception.
//
// One line can name all 4094 VLANs, so applying is bounded: actions past a
// budget of VLAN changes per input are not applied.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "agent/Scenario.h"

namespace {

constexpr std::size_t budget = 20000;

[[noreturn]] void fail(char const* what, std::string const& detail) {
  std::fprintf(stderr, "fuzz_scenario: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<char const*>(data), size));
  Agent::Scenario scenario;
  try {
    scenario = Agent::parseScenario(in, "fuzz");
  } catch (Agent::ScenarioError const& e) {
    std::string const message = e.what();
    // Errors name the place: "FILE:LINE: reason", or the file for a read error.
    if (message.rfind("fuzz:", 0) != 0 && message.rfind("cannot read scenario 'fuzz'", 0) != 0)
      fail("an error without its place", message);
    return 0;
  } catch (std::exception const& e) {
    fail("the parser threw something else than ScenarioError", e.what());
  }

  auto vlans = Bridging::vlanStatusDirFactory("vlanStatus");
  auto lags = Interface::ethLagIntfStatusDirFactory("ethLagIntfStatus");
  std::size_t spent = 0;
  auto applyAll = [&](std::vector<Agent::Action> const& actions) {
    for (Agent::Action const& a : actions) {
      spent += 1 + a.vlans.size() + a.members.size();
      if (spent > budget) return;
      try {
        Agent::apply(a, *vlans, *lags);
      } catch (std::exception const& e) {
        fail("applying a parsed scenario threw", e.what());
      }
    }
  };
  applyAll(scenario.topology);
  for (Agent::Step const& step : scenario.steps) applyAll(step.actions);
  return 0;
}
