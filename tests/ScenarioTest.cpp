// The agent's scenario reader: VLAN lists are sets whatever their length,
// lines are bounded, and a stream that fails partway is an error, never a
// shorter file.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "agent/Scenario.h"

namespace {

using Agent::ScenarioError;

// The VLANs a list names, read without the parser: items split at commas,
// each an id or a range.
std::set<int> reference(std::string const& list) {
  // Indexed by id, so 4095 slots make 4094 the last valid index. Repeated or overlapping items set
  // the same flag again and change nothing.
  std::vector<bool> named(4095);
  std::stringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    auto const dash = item.find('-');
    int const from = std::stoi(item.substr(0, dash));
    // For "20-29" the dash is at 2, giving 20 and 29. For "12" there is none: substr(0, npos)
    // takes the whole item and the range is 12 to 12.
    int const to = dash == std::string::npos ? from : std::stoi(item.substr(dash + 1));
    for (int v = from; v <= to; ++v) named[v] = true;
  }
  std::set<int> out;
  for (int v = 1; v <= 4094; ++v)
    if (named[v]) out.insert(v);
  return out;
}

std::set<int> members(Agent::VlanSet const& set) {
  std::set<int> out;
  set.forEach([&](std::uint16_t v) { out.insert(v); });
  return out;
}

Agent::Scenario parse(std::string const& text) {
  std::istringstream in(text);
  return Agent::parseScenario(in, "test");
}

std::string repeated(std::string const& item, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += (i ? "," : "") + item;
  return out;
}

// Only ScenarioError is turned into text; another exception type would escape and fail the calling
// test.
std::string errorOf(std::string const& text) {
  try {
    parse(text);
  } catch (ScenarioError const& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Scenario, VlanListsAreSets) {
  std::string everyOne;
  for (int v = 1; v <= 4094; ++v) everyOne += (v > 1 ? "," : "") + std::to_string(v);
  struct Case {
    std::string list;
    std::size_t ranges;  // after merging
  } const cases[] = {
      {"10", 1},
      {"10,12,20-29", 3},
      {"29-30,20-28,10,11,12", 2},
      {"5,5,5,4-6", 1},
      {"1-4094,1-4094", 1},
      {"4094,1", 2},
      {repeated("1-4094", 9000), 1},  // 62 KB of the same range
      {repeated("2-3,1-2,7,9", 3000), 3},
      {everyOne, 1},
  };
  // Each list goes through the parser and through reference(). The range count is checked apart
  // from the members, since only it shows merging: "29-30,20-28,10,11,12" must end as 10-12 and
  // 20-30, because neighbours join as well as overlaps.
  for (Case const& c : cases) {
    Agent::Scenario const sc = parse("port " + c.list + " Ethernet1 tagged\n");
    ASSERT_EQ(sc.topology.size(), 1u);
    Agent::VlanSet const& vlans = sc.topology[0].vlans;
    std::set<int> const want = reference(c.list);
    EXPECT_EQ(members(vlans), want) << c.list.substr(0, 60);
    EXPECT_EQ(vlans.size(), want.size()) << c.list.substr(0, 60);
    EXPECT_EQ(vlans.ranges().size(), c.ranges) << c.list.substr(0, 60);
  }
}

TEST(Scenario, LinesPastTheBoundAreErrorsWithTheirPlace) {
  std::size_t const max = Agent::maxLineLength;
  // "# " plus max - 2 characters is exactly max bytes, so the newline does not count towards the
  // bound. The vlan-del line after it shows that reading goes on.
  std::string const atBound = "# " + std::string(max - 2, 'x') + "\n";
  EXPECT_EQ(errorOf("lag Port-Channel1\n" + atBound + "vlan-del 1\n"), "(no error)");
  std::string const why = "line longer than " + std::to_string(max) + " bytes";
  struct Case {
    std::string text;
    std::string error;
  } const cases[] = {
      {"lag Port-Channel1\n# " + std::string(max - 1, 'x') + "\n", "test:2: " + why},
      {"port " + repeated("1-4094", 200000) + " Ethernet1 tagged\n", "test:1: " + why},
      {std::string(3 * max, ' '), "test:1: " + why},
  };
  for (Case const& c : cases) EXPECT_EQ(errorOf(c.text), c.error);
}

// Delivers `text`, then fails as a file whose read goes wrong does.
class FailingBuffer : public std::streambuf {
 public:
  // The get area points into text_, so the string is moved into the member before setg takes its
  // addresses, and the buffer must stay where it was built.
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  // Called once the get area is used up. The istream input functions catch the exception and set
  // badbit, which is how the parser can tell this from end of file.
  int_type underflow() override { throw std::runtime_error("read failed"); }

 private:
  std::string text_;
};

TEST(Scenario, AReadErrorIsAnErrorNotTheEndOfTheFile) {
  struct Case {
    std::string text;
    std::string error;
  } const cases[] = {
      {"", "cannot read scenario 'seam': read error"},
      {"lag Port-Channel1 Ethernet1\nport 10 Port-Channel1 tagged\n",
       "cannot read scenario 'seam' past line 2: read error"},
      {"lag Port-Channel1 Ethernet1\nport 10 Port-Ch", "cannot read scenario 'seam' past line 1: read error"},
  };
  for (Case const& c : cases) {
    FailingBuffer buffer(c.text);
    std::istream in(&buffer);
    try {
      Agent::parseScenario(in, "seam");
      ADD_FAILURE() << "no error after " << c.text.size() << " bytes";
    } catch (ScenarioError const& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

}  // namespace
