// The generic shell over a running library: it walks from the Root by
// attribute names, reads and writes what the library's adapters answer, and
// every bad command is one error line after which the shell goes on and
// nothing has changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DerivationHarness.h"
#include "introspection/TypeRegistry.h"
#include "mox/Shell.h"

namespace {

using Mox::GenericShell;
using Mox::String8;
using TestSupport::Host;
using TestSupport::portStatus;
using Lines = std::vector<std::string>;

// A final newline adds no empty entry, empty text gives no lines at all, and a last line without a
// newline still counts.
Lines linesOf(std::string const& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the shell writes for `script`, one entry per line.
Lines session(GenericShell& shell, std::string const& script) {
  // The shell keeps its place and its error count between calls, so a test can continue one walk
  // over several sessions. A command that prints nothing adds nothing to the result, which lets
  // callers take an empty result for silent success.
  std::istringstream in(script);
  std::ostringstream out;
  shell.run(in, out);
  return linesOf(out.str());
}

// A library value's or object's text form, as the shell prints it.
template <class T>
std::string text(T const& v) {
  using Mox::valueToStrep;
  // The unqualified call lets argument-dependent lookup find an overload in the value's own
  // namespace, while the using-declaration adds the ones in Mox. Qualifying the call would lose
  // the former.
  return valueToStrep(v);
}

// The texts of `keys` over a library collection: in the order of the keys'
// own values (VLAN ids as numbers, interface ids as their names' parts),
// which `keys` gives from the texts alone.
template <class It>
Lines keyTexts(It it) {
  // The decayed type stores copies of the keys, so they stay valid after the iterator has moved
  // on. Sorting these rather than their texts matters for numbers: as text, "100" would come
  // before "20".
  std::vector<std::decay_t<decltype(it.key())>> keys;
  for (; it; ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  Lines texts;
  for (auto const& k : keys) texts.push_back(text(k));
  return texts;
}

// Lets an expected session mix literal lines with lists computed from the library, in the order
// the commands print them.
Lines joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (Lines const& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The readers a host gives for the input models' value types.
void addInputModelReaders(GenericShell& shell) {
  // Readers are registered per shell and per type. Tests that leave this call out exercise the
  // other way to find a key, by comparing its text with those of the keys a collection holds.
  shell.textReaderIs(Mox::fwkTypeOf<Bridging::VlanId>(), Mox::textReaderOf<Bridging::VlanId>());
  shell.textReaderIs(Mox::fwkTypeOf<Kavro::IntfId>(), Mox::textReaderOf<Kavro::IntfId>());
  shell.textReaderIs(Mox::fwkTypeOf<Bridging::VlanPortStatus>(), Mox::textReaderOf<Bridging::VlanPortStatus>());
}

// Port-Channel1 over Ethernet1 and Ethernet2 in VLANs 10 and 20, Ethernet3
// in VLAN 10 and Ethernet3.30 in VLAN 30, published.
struct Running : Host {
  // The input is complete before start(), so the first derivation sees all of it. The outcome of
  // settle() is kept in a field because a fatal gtest assertion cannot be used in a constructor;
  // tests that rely on derived state assert it first.
  Running() {
    memberIs("Port-Channel1", "Ethernet1");
    memberIs("Port-Channel1", "Ethernet2");
    portStatusIs(10, "Port-Channel1");
    portStatusIs(20, "Port-Channel1", portStatus(Bridging::tagOnEgressUntagged));
    portStatusIs(10, "Ethernet3", portStatus(Bridging::tagOnEgressUntagged));
    portStatusIs(30, "Ethernet3.30");
    start();
    settled = settle();
  }
  Durmel::VlanPhyIntfCodef& codef() const { return *libSm()->vlanPhyIntfCodef(); }
  bool settled = false;
};

TEST(ShellTest, WordsKeepQuotesAndBracketsWhole) {
  struct Case {
    char const* line;
    Lines words;
  };
  // Words come back exactly as typed, with quotes and backslashes still in place. A backslash
  // keeps a quote from closing, brackets nest, and brackets inside quotes are plain characters.
  // Tabs separate words as spaces do, and a trailing carriage return is dropped.
  std::vector<Case> const cases = {
      {"", {}},
      {"  ls  ", {"ls"}},
      {"get\tintf 'Ethernet1'", {"get", "intf", "'Ethernet1'"}},
      {"set name 'a b' ", {"set", "name", "'a b'"}},
      {R"(set name "it's")", {"set", "name", R"("it's")"}},
      {R"(set name 'it\'s x')", {"set", "name", R"('it\'s x')"}},
      {"call f Value('T', ** {'a': 1, 'b': 'x y'}) 2", {"call", "f", "Value('T', ** {'a': 1, 'b': 'x y'})", "2"}},
      {"get c (1, (2, 3)) [a b]", {"get", "c", "(1, (2, 3))", "[a b]"}},
      {"f ')(' x", {"f", "')('", "x"}},
      {"line\r", {"line"}},
  };
  for (Case const& c : cases) {
    std::vector<String8> const got = Mox::shellWords(c.line);
    EXPECT_EQ(Lines(got.begin(), got.end()), c.words) << c.line;
  }

  struct Bad {
    char const* line;
    char const* message;
  };
  // Columns count from 1 over the whole line: in the third line the ')' that meets an open '{' is
  // the 24th character. An escaped quote does not close its string, so the second line is still
  // open at its end.
  std::vector<Bad> const bad = {
      {"get 'open", "unterminated quote in: 'open"},
      {R"(get "open\")", R"(unterminated quote in: "open\")"},
      {"f Value('T', ** {'a': 1)", "unbalanced ')' at column 24"},
      {"f (1, 2", "missing ')' at the end"},
      {"f ]", "unbalanced ']' at column 3"},
  };
  // The line is split in a try block rather than under EXPECT_THROW because the message itself is
  // compared, not just the type of the exception.
  for (Bad const& b : bad) {
    try {
      Mox::shellWords(b.line);
      ADD_FAILURE() << "no error for " << b.line;
    } catch (Mox::RangeException const& e) {
      EXPECT_EQ(e.message(), b.message) << b.line;
    }
  }
}

TEST(ShellTest, BuiltinTextsReadAsTheirRegisteredType) {
  // The cases sit on the edges of each type: 2147483648 is one past the largest int and must fail
  // rather than wrap, -1 is no unsigned value, and 4294967295 is the largest one. Trailing
  // characters, as in "3x" or "0.02.1", make the whole text an error, and a string must be quoted.
  struct Case {
    Mox::MoxType const* type;
    char const* text;
    char const* readsAs;  // the value's text form, or null: an error
  };
  auto const boolean = Mox::Builtin<bool>::_fwkType();
  auto const i32 = Mox::Builtin<int>::_fwkType();
  auto const u32 = Mox::Builtin<unsigned int>::_fwkType();
  auto const u64 = Mox::Builtin<unsigned long long>::_fwkType();
  auto const real = Mox::Builtin<double>::_fwkType();
  // This local hides the text() template for the rest of the test, which is why the expected forms
  // are written out as literals.
  auto const text = Mox::Builtin<String8>::_fwkType();
  // clang-format off
  std::vector<Case> const cases = {
      {boolean, "true", "True"},        {boolean, "1", "True"},          {boolean, "False", "False"},
      {boolean, "0", "False"},          {boolean, "yes", nullptr},       {boolean, "2", nullptr},
      {i32, "-3", "-3"},                {i32, "+7", "7"},                {i32, "2147483648", nullptr},
      {i32, "3x", nullptr},             {u32, "4294967295", "4294967295"}, {u32, "-1", nullptr},
      {u64, "18446744073709551615", "18446744073709551615"},             {u64, "", nullptr},
      {real, "0.02", "0.02"},           {real, "-1e3", "-1000"},         {real, "inf", nullptr},
      {real, "0.02.1", nullptr},        {text, "'a b'", "'a b'"},        {text, "\"it's\"", "'it\\'s'"},
      {text, "bare", nullptr},          {text, "'a' 'b'", nullptr},
      {Mox::Builtin<void*>::_fwkType(), "1", nullptr},
  };
  // clang-format on
  for (Case const& c : cases) {
    std::string const what = c.type->name() + " " + c.text;
    if (c.readsAs) {
      Mox::Ptr<Mox::GenericIf> v = Mox::shellValue(c.type, c.text);
      ASSERT_TRUE(v) << what;
      // Compares descriptor addresses, not names: the value must carry the very type object that
      // was asked for.
      EXPECT_EQ(v->wrappedType(), c.type) << what;
      EXPECT_EQ(v->strRep(), c.readsAs) << what;
    } else {
      EXPECT_THROW(Mox::shellValue(c.type, c.text), Mox::RangeException) << what;
    }
  }
}

TEST(ShellTest, WalksTheRunningLibraryByName) {
  Running h;
  ASSERT_TRUE(h.settled);
  GenericShell shell(Mox::toGeneric(h.root));
  Durmel::VlanPhyIntfStatus const* published10 = h.out->status(Bridging::VlanId(10));
  ASSERT_NE(published10, nullptr);
  Durmel::VlanPhyIntf const ethernet3 = published10->intf(Kavro::IntfId("Ethernet3"));
  // Sampled before the session, because the script's doProcessBacklog call raises the count by one
  // and the later get must show exactly that.
  std::uint64_t const dispatches = h.codef().dispatchCount();

  // Successful cd, up, set and call commands print nothing, so the expected lines come only from
  // pwd, get and keys. Leaving vlanStatusSm[20] with "cd .." returns to libSm, not to the
  // collection, so the next cd can name another attribute of libSm. A bare cd goes back to the
  // root.
  Lines const got = session(shell,
                            "pwd\n"
                            "cd libSm\n"
                            "cd vlanPhyIntfCodef\n"
                            "pwd\n"
                            "get backlogQuantum\n"
                            "set backlogQuantum 0.02\n"
                            "get backlogQuantum\n"
                            "call doProcessBacklog\n"
                            "get dispatchCount\n"
                            "up\n"
                            "keys vlanStatusSm\n"
                            "get vlanStatusSm 20\n"
                            "cd vlanStatusSm 20\n"
                            "pwd\n"
                            "get vlanId\n"
                            "cd ..\n"
                            "cd vlanPhyIntfStatusDirOut\n"
                            "get status\n"
                            "keys status\n"
                            "cd status 10\n"
                            "keys intf\n"
                            "get intf 'Ethernet3'\n"
                            "pwd\n"
                            "cd\n"
                            "pwd\n");
  // The expected lists are read through the library's own iterators after the session has run, so
  // this compares the generic path with the typed one. "3 elements" is what get prints for a
  // collection when no key is given.
  Lines const want = joined({
      {"/", "/libSm/vlanPhyIntfCodef", "0.01", "0.02", std::to_string(dispatches + 1)},
      keyTexts(h.libSm()->vlanStatusSmIteratorConst()),
      {text(h.libSm()->vlanStatusSm(Bridging::VlanId(20))), "/libSm/vlanStatusSm[20]", "20", "3 elements"},
      keyTexts(h.out->statusIteratorConst()),
      keyTexts(published10->intfIteratorConst()),
      {text(ethernet3), "/libSm/vlanPhyIntfStatusDirOut/status[10]", "/"},
  });
  EXPECT_EQ(got, want);
  EXPECT_EQ(shell.errors(), 0u);

  // The writes reached the library itself.
  EXPECT_EQ(h.codef().backlogQuantum(), 0.02);
  EXPECT_EQ(h.codef().dispatchCount(), dispatches + 1);
  // The input names VLANs 10, 20 and 30. Pinning the count keeps the key comparison above from
  // passing on two empty lists.
  EXPECT_EQ(keyTexts(h.libSm()->vlanStatusSmIteratorConst()).size(), 3u);
}

TEST(ShellTest, ListsAttributesWithIdKindTypeAndValue) {
  Running h;
  ASSERT_TRUE(h.settled);
  GenericShell shell(Mox::toGeneric(h.root));
  Lines const got = session(shell, "cd libSm\ncd vlanPhyIntfCodef\nls\n");
  // One line per registered attribute, in registration order.
  Mox::MoxType const* type = Durmel::VlanPhyIntfCodef::_fwkType();
  // Functions and attributes without an id are listed too, so the number of lines must equal the
  // number of registered attributes. The fatal assertion also keeps the index below within
  // attributeQ().
  ASSERT_EQ(got.size(), type->attributeQ().size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i].substr(0, got[i].find(' ')), type->attributeQ()[i]->name()) << got[i];

  // The name is matched together with the space after it, so "backlog" does not pick the
  // backlogQuantum line. A missing name gives an empty string, which none of the patterns match.
  auto const line = [&](std::string const& name) {
    for (std::string const& l : got)
      if (l.compare(0, name.size() + 1, name + " ") == 0) return l;
    return std::string();
  };
  struct Case {
    char const* name;
    char const* pattern;
  };
  // Column widths are left open with " +", and so are the numbers that vary from run to run, such
  // as updatesSeen and the object's # number. Ids, kinds and types are fixed, and regex_match
  // makes each pattern cover the entire line.
  std::vector<Case> const cases = {
      {"backlogQuantum", "^backlogQuantum +133  scalar +double = 0\\.01$"},
      {"updatesSeen", "^updatesSeen +134  scalar +unsigned long long = [0-9]+$"},
      {"backlog", "^backlog +139  collection +bool by Durmel::VlanPort, 0 elements$"},
      {"vlanPhyIntfStatus",
       "^vlanPhyIntfStatus +141  collection +Durmel::VlanPhyIntfStatus by Bridging::VlanId, 3 "
       "elements$"},
      {"doProcessBacklog", "^doProcessBacklog +142  function +\\(\\)$"},
      {"doAddToBacklog", "^doAddToBacklog +143  function +\\(vlanPort: Durmel::VlanPort\\)$"},
      {"codefState",
       "^codefState +144  object +Durmel::VlanPhyIntfCodefState = "
       "Entity\\('Durmel::VlanPhyIntfCodefState', '/codefState', #[0-9]+\\)$"},
      {"moxFwkActivity", "^moxFwkActivity +-  object +Mox::ActivityConfig  \\(no id: not reachable\\)$"},
  };
  for (Case const& c : cases) EXPECT_TRUE(std::regex_match(line(c.name), std::regex(c.pattern))) << line(c.name);
}

TEST(ShellTest, CallsAndElementWritesReachTheLibrary) {
  Running h;
  ASSERT_TRUE(h.settled);
  GenericShell shell(Mox::toGeneric(h.root));
  addInputModelReaders(shell);
  Durmel::VlanPhyIntfCodef& codef = h.codef();
  // The text holds spaces and quotes, but its brackets keep it a single word, so it can stand in a
  // command unescaped. It is also the form the shell prints, which allows the comparison with
  // text() further down.
  std::string const port1 = "Value('Durmel::VlanPort', ** {'vlanId': 10, 'intf': 'Ethernet1'})";
  std::string const port2 = "Value('Durmel::VlanPort', ** {'vlanId': 20, 'intf': 'Ethernet2'})";

  // clang-format off
  Lines const got = session(shell, "cd libSm\ncd vlanPhyIntfCodef\n"
                                   "call doAddToBacklog " + port1 + "\n"
                                   "set backlog " + port2 + " true\n"
                                   "get backlog\n"
                                   "get backlog " + port2 + "\n"
                                   "del backlog " + port1 + "\n");
  // clang-format on
  EXPECT_EQ(got, (Lines{"2 elements", "True", "True"}));
  ASSERT_EQ(codef.backlogs(), 1u);
  EXPECT_EQ(text(codef.backlogIteratorConst().key()), port2);

  // Processing the backlog empties it; a function with typed arguments
  // reaches the derivation, whose published result follows on `run`.
  EXPECT_EQ(session(shell, "call doProcessBacklog\nkeys backlog\n"), (Lines{"(empty)"}));
  EXPECT_EQ(codef.backlogs(), 0u);
  // This changes the input after the library has settled. Nothing is derived from it until the run
  // command turns the event loop; "idle" is that command's answer when no work is left.
  h.portStatusIs(40, "Ethernet3");
  Lines const ran = session(shell, "up\nrun\nkeys vlanStatusSm\nget vlanStatusSm 40\n");
  EXPECT_EQ(ran, joined({{"idle"},
                         keyTexts(h.libSm()->vlanStatusSmIteratorConst()),
                         {text(h.libSm()->vlanStatusSm(Bridging::VlanId(40)))}}));
  ASSERT_NE(h.out->status(Bridging::VlanId(40)), nullptr);
  EXPECT_FALSE(!h.out->status(Bridging::VlanId(40))->intf(Kavro::IntfId("Ethernet3")));

  // Made from its constructor arguments.
  Lines const made = session(shell, "cd vlanPhyIntfStatusDirOut\nnew status 50\nget status\n");
  ASSERT_NE(h.out->status(Bridging::VlanId(50)), nullptr);
  // The pointer is held past the deletion because text(status50) is taken twice with different
  // results expected: here while the element is in its directory, and again once it has been
  // removed.
  Mox::Ptr<Durmel::VlanPhyIntfStatus const> const status50 = h.out->status(Bridging::VlanId(50));
  EXPECT_EQ(made, (Lines{text(status50), "5 elements"}));
  Lines const removed = session(shell, "del status 50\n");
  EXPECT_EQ(removed, (Lines{text(status50)}));  // out of the directory now: no path
  EXPECT_EQ(h.out->status(Bridging::VlanId(50)), nullptr);

  // And deleted with the attribute that made it.
  std::string const libSm = text(h.libSm());
  EXPECT_EQ(session(shell, "cd /\ndel libSm\nget libSm\n"), (Lines{libSm, "None"}));
  EXPECT_EQ(h.libSm(), nullptr);
  EXPECT_EQ(shell.errors(), 0u);
}

TEST(ShellTest, KeysOfTypesWithoutAReaderAreFoundByTheirText) {
  // No readers for the input models' values: keys are still found among
  // the collection's own, and what needs a value says what is missing.
  Running h;
  ASSERT_TRUE(h.settled);
  GenericShell shell(Mox::toGeneric(h.root));
  // Key 30 matches the text of a key the collection holds, while 99 matches none, and the message
  // explains that only texts were compared. A function argument has no collection to be searched,
  // so "10" fails there although VLAN 10 exists.
  EXPECT_EQ(session(shell,
                    "cd libSm\nget vlanStatusSm 30\ncd lagIntfStatusSm 'Port-Channel1'\nget lagId\nup\n"
                    "get vlanStatusSm 99\ncall handleVlanStatus 10\n"),
            (Lines{
                text(h.libSm()->vlanStatusSm(Bridging::VlanId(30))),
                "'Port-Channel1'",
                "error: no key 99 in vlanStatusSm (no reader for the text form of Bridging::VlanId: keys are matched "
                "by their text)",
                "error: argument vlanId of handleVlanStatus: no reader for the text form of Bridging::VlanId",
            }));
}

TEST(ShellTest, EveryErrorIsOneLineAndChangesNothing) {
  Running h;
  ASSERT_TRUE(h.settled);
  std::string const codef = "cd libSm\ncd vlanPhyIntfCodef\n";
  std::string const copied = codef + "cd vlanPhyIntfStatus 10\n";  // a status the copier watches
  // The setup must be silent, since a line from it would mean that the command ran in the wrong
  // place. With constRoot the walk begins at a const root and constness is carried down:
  // backlogQuantum, writable in the other cases, is refused.
  struct Case {
    std::string setup;  // brings the shell where the command runs; writes nothing
    std::string command;
    std::string error;  // the line after "error: "
    bool constRoot = false;
  };
  // The cases cover each stage at which a command can stop: splitting the line, finding the
  // command, finding the attribute, checking its kind, reading the key or value, and the library
  // refusing the write. The message names the attribute or the text that was at fault.
  std::vector<Case> const cases = {
      {"", "frobnicate", "unknown command frobnicate (help lists the commands)"},
      {"", "get 'open", "unterminated quote in: 'open"},
      {"", "cd ..", "already at the root"},
      {codef, "get noSuchThing", "no attribute noSuchThing on Durmel::VlanPhyIntfCodef (ls lists them)"},
      {codef, "set noSuchThing 1", "no attribute noSuchThing on Durmel::VlanPhyIntfCodef (ls lists them)"},
      {codef, "get moxFwkActivity", "moxFwkActivity has no id: generic access does not reach it"},
      {codef, "set backlogQuantum fast", "cannot read fast as double"},
      {codef, "set backlogQuantum", "usage: set <attr> <value> | set <collection> <key> <value>"},
      {codef, "set updatesSeen 5",
       "set updatesSeen: attribute updatesSeen does not support op 128 (iterator op: false)"},
      {codef, "get backlog 12",
       "cannot read 12 as Durmel::VlanPort: expected \"V\" reading \" Value\" but found \"12\""},
      {codef, "get backlog Value('Durmel::VlanPort', ** {'port': 1})",
       "cannot read Value('Durmel::VlanPort', ** {'port': 1}) as Durmel::VlanPort: VlanPort has no such attribute: "
       "port"},
      {codef, "keys backlogQuantum", "backlogQuantum is not a collection"},
      {codef, "del backlogQuantum", "backlogQuantum is not a collection or an object attribute: nothing to delete"},
      {codef, "del vlanPhyIntfStatus", "vlanPhyIntfStatus is a collection: del vlanPhyIntfStatus <key>"},
      {codef, "get backlogQuantum 1", "backlogQuantum is not a collection: get backlogQuantum takes no key"},
      {codef, "cd vlanPhyIntfStatus", "vlanPhyIntfStatus is a collection: cd vlanPhyIntfStatus <key>"},
      {codef, "cd doProcessBacklog", "doProcessBacklog is a function: nothing to enter"},
      {codef, "cd backlogQuantum", "backlogQuantum is a double: nothing to enter"},
      {copied, "cd vlanId", "vlanId is a Bridging::VlanId: nothing to enter"},
      {codef, "cd codefState x", "codefState is not a collection: cd codefState takes no key"},
      {codef, "call backlogQuantum", "backlogQuantum is not a function"},
      {codef, "call doProcessBacklog 1", "doProcessBacklog takes 0 arguments (), 1 given"},
      {codef, "call doAddToBacklog 1",
       "argument vlanPort of doAddToBacklog: cannot read 1 as Durmel::VlanPort: expected \"V\" reading \" Value\" but "
       "found \"1\""},
      {codef, "new backlogQuantum",
       "backlogQuantum does not make objects: new takes an object or collection attribute"},
      {codef, "run 0", "run: the bound must be a positive number of seconds"},
      // The copier hands out the statuses it watches as const.
      {copied, "set isNondestructing true", "set isNondestructing: attempting to modify a const instance"},
      {copied, "del intf 'Ethernet1'", "del intf: attempting to modify a const instance"},
      {codef, "set backlogQuantum 0.5", "set backlogQuantum: attempting to modify a const instance", true},
  };
  for (Case const& c : cases) {
    // A new shell for each case starts at the root with an error count of zero, so a count of one
    // below belongs to this command alone. The library under it is shared by all cases, which is
    // what the checks after the loop rely on.
    GenericShell shell(Mox::toGeneric(h.root, c.constRoot));
    ASSERT_TRUE(session(shell, c.setup).empty()) << c.setup;
    String8 const where = shell.path();
    // The pwd runs in the same session, right after the failing command. Its answer shows that the
    // shell still takes commands and that the failure did not move it.
    EXPECT_EQ(session(shell, c.command + "\npwd\n"), (Lines{"error: " + c.error, where})) << c.command;
    EXPECT_EQ(shell.errors(), 1u) << c.command;
  }
  // Nothing changed.
  EXPECT_EQ(h.codef().backlogQuantum(), 0.01);
  EXPECT_EQ(h.codef().backlogs(), 0u);
  EXPECT_FALSE(!h.out->status(Bridging::VlanId(10))->intf(Kavro::IntfId("Ethernet1")));
  EXPECT_EQ(h.result(), h.want());
}

TEST(ShellTest, HostileLinesAreOneErrorLineEach) {
  Running h;
  ASSERT_TRUE(h.settled);
  GenericShell shell(Mox::toGeneric(h.root));
  session(shell, "cd libSm\ncd vlanPhyIntfCodef\n");
  // The first string is given its length, 7, because the zero byte would otherwise end it after
  // "get ". The others include deep nesting, very long words, bytes that are not valid UTF-8,
  // numbers such as 1e400 that a double cannot hold, and object references that cannot be
  // resolved.
  std::vector<std::string> const lines = {
      std::string("get \0 x", 7),
      std::string(100000, '('),
      "get " + std::string(100000, 'x'),
      "\xff\xfe ls",
      "get ''",
      "cd ''",
      "keys",
      "call",
      "get a b c",
      "set backlogQuantum 1e400",
      "set backlogQuantum nan",
      "run -1",
      "get backlog Value('Durmel::VlanPort', ** {'vlanId': 99999})",
      "get backlog Value(",
      "call doAddToBacklog Entity('Durmel::Root', '/durmel', #999999)",
      "set bookmark Ptr('Durmel::LibSm', #1)",
      "set bookmark None",
  };
  // One shell takes all the lines in turn, so a line that left damage behind would show up in
  // those that follow. The count must therefore climb by exactly one per line and stand at i + 1.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::ostringstream out;
    // True means that the session goes on, not that the command worked: every line here fails and
    // still gets true.
    EXPECT_TRUE(shell.execute(lines[i], out)) << i;
    Lines const got = linesOf(out.str());
    ASSERT_EQ(got.size(), 1u) << i << ": " << out.str().substr(0, 200);
    EXPECT_EQ(got[0].compare(0, 7, "error: "), 0) << i << ": " << got[0].substr(0, 200);
    EXPECT_EQ(shell.errors(), i + 1);
  }
  EXPECT_EQ(shell.path(), "/libSm/vlanPhyIntfCodef");
  EXPECT_EQ(h.codef().backlogQuantum(), 0.01);
}

// Reads everything reachable from where the shell stands, by the names ls
// would list and the keys `keys` prints, entering what can be entered.
void readAll(GenericShell& shell, int depth, std::set<std::string>& seen, Lines& errors) {
  // Objects are recognised by their text, so one reached by several routes is read once and cycles
  // end. The depth is tested first: an object met at depth 0 is not marked as seen and can still
  // be read by a shorter route.
  if (depth == 0 || !seen.insert(shell.current()->strRep()).second) return;
  // Each read must answer with at least one line. Errors are gathered together with the path and
  // the command instead of failing on the spot, so a single run reports every place that went
  // wrong.
  auto const run = [&](std::string const& line) {
    Lines const out = session(shell, line + "\n");
    EXPECT_FALSE(out.empty()) << line;
    for (std::string const& l : out)
      if (l.compare(0, 7, "error: ") == 0) errors.push_back(shell.path() + ": " + line + " -> " + l);
    return out;
  };
  run("ls");
  // A copy of the list, as the recursion below moves the shell and current() then stands for
  // another object. The loop must go on over the attributes of the object it began with.
  std::vector<Mox::Ptr<Mox::MoxAttr>> const attrs = shell.current()->wrappedType()->attributeQ();
  for (auto const& a : attrs) {
    String8 const where = shell.path();
    // Functions are left out because the walk only reads, and attributes with id 0 because generic
    // access does not reach them and a get would be an error.
    if (a->introspectionFlags().has(Mox::MoxAttrIntrospectionFlags::isFunction_) || a->id() == 0) continue;
    run("get " + a->name());
    if (!a->keyType()) {
      if (a->name() == "parent") continue;
      // Silence means that the shell has entered something. A plain value answers with an error
      // line, which is expected here, so this goes through session() and not through run(), which
      // would record it.
      if (session(shell, "cd " + a->name() + "\n").empty()) {
        readAll(shell, depth - 1, seen, errors);
        session(shell, "up\n");
      }
    } else {
      Lines const keys = run("keys " + a->name());
      // Three keys per collection keep the walk short. "(empty)" is the shell's answer for no keys
      // and must not be passed on as one.
      for (std::size_t i = 0; i < keys.size() && i < 3; ++i) {
        if (keys[i] == "(empty)" || keys[i].compare(0, 7, "error: ") == 0) break;
        if (session(shell, "cd " + a->name() + " " + keys[i] + "\n").empty()) {
          readAll(shell, depth - 1, seen, errors);
          session(shell, "up\n");
        }
      }
    }
    // Each cd that succeeded must have been undone by exactly one up. Otherwise the remaining
    // attributes would be looked up on the wrong object.
    EXPECT_EQ(shell.path(), where);
  }
}

TEST(ShellTest, ReadsEverythingReachableWithoutErrors) {
  Running h;
  ASSERT_TRUE(h.settled);
  GenericShell shell(Mox::toGeneric(h.root));
  std::set<std::string> seen;
  Lines errors;
  readAll(shell, 6, seen, errors);
  // Without this, a walk that stopped at the root would pass with no errors found.
  EXPECT_GT(seen.size(), 10u);
  EXPECT_EQ(errors, Lines{});
  EXPECT_EQ(h.result(), h.want());
}

TEST(ShellTest, HelpNamesEveryCommandAndQuitEndsTheSession) {
  Running h;
  GenericShell shell(Mox::toGeneric(h.root));
  // The pwd after quit is there to be ignored. If it ran, its answer would be the line "/", which
  // the last check looks for.
  std::istringstream in("help\nquit\npwd\n");
  std::ostringstream out;
  shell.run(in, out, "shell$ ");
  std::string const all = out.str();

  // The command column: each line's alternatives before the description.
  std::set<std::string> named;
  for (std::string const& line : linesOf(all)) {
    // Command lines are the indented ones. Their first column ends at the first run of three
    // spaces after the indent, so the words of the description are not taken for commands.
    if (line.compare(0, 2, "  ") != 0) continue;
    std::istringstream forms(line.substr(0, line.find("   ", 2)));
    // A word names a command if it is the first or follows a "|". In "a <x> | b" that gives a and
    // b but not <x>; starting last at "|" is what admits the first word.
    for (std::string word, last = "|"; forms >> word; last = word)
      if (last == "|") named.insert(word);
  }
  EXPECT_EQ(named, (std::set<std::string>{"ls", "get", "keys", "set", "del", "call", "new", "cd", "up", "pwd", "run",
                                          "help", "quit", "exit"}));
  // Prompted before help and before quit; pwd never ran.
  EXPECT_EQ(all.find("shell$ "), 0u);
  // The prompt is 7 characters long, so the last one starts 7 from the end: nothing was written
  // after it, neither an answer to quit nor a further prompt.
  EXPECT_EQ(all.rfind("shell$ "), all.size() - 7);
  EXPECT_EQ(all.find("\n/\n"), std::string::npos);
}

// Input fed in pieces, cut anywhere, runs as the same script read whole.
TEST(ShellTest, InputFedInPiecesRunsAsTheWholeScript) {
  Running h;
  ASSERT_TRUE(h.settled);
  // The script has an empty line, which must give no answer, and a bad command in its middle. It
  // ends without a newline, so its last command can only run when the end of input is announced.
  std::string const script =
      "pwd\ncd libSm\n\ncd vlanPhyIntfCodef\nget backlogQuantum\nbogus 'a b'\nup\npwd\nget vlanStatusSm";
  GenericShell whole(Mox::toGeneric(h.root));
  Lines const want = session(whole, script);
  // The answers are "/", the quantum, the error for bogus, "/libSm" and the element count.
  ASSERT_EQ(want.size(), 5u);
  // Running to script.size() inclusive covers both ends, where the first or the second piece is
  // empty. Cuts inside a word or just before a newline show that an unfinished line is held until
  // the rest of it arrives.
  for (std::size_t cut = 0; cut <= script.size(); ++cut) {
    GenericShell shell(Mox::toGeneric(h.root));
    std::ostringstream out;
    EXPECT_TRUE(shell.feed(std::string_view(script).substr(0, cut), out));
    EXPECT_TRUE(shell.feed(std::string_view(script).substr(cut), out));
    EXPECT_TRUE(shell.endOfInput(out));
    EXPECT_EQ(linesOf(out.str()), want) << "cut at " << cut;
  }
  GenericShell bytewise(Mox::toGeneric(h.root));
  std::ostringstream out;
  // The view covers only the loop variable, which is gone after the call, so feed must have taken
  // the byte over by the time it returns.
  for (char c : script) bytewise.feed(std::string_view(&c, 1), out);
  bytewise.endOfInput(out);
  EXPECT_EQ(linesOf(out.str()), want);

  // Nothing after quit runs, in the same piece or a later one.
  GenericShell quitting(Mox::toGeneric(h.root));
  std::ostringstream q;
  // False tells the caller that the session has ended. The first pwd has been answered by then,
  // and the one after quit is dropped although it came in the same piece.
  EXPECT_FALSE(quitting.feed("pwd\nquit\npwd\n", q));
  EXPECT_EQ(q.str(), "/\n");
}

TEST(ShellTest, AnOverlongFedLineIsOneErrorLineAndIsSkipped) {
  Running h;
  GenericShell shell(Mox::toGeneric(h.root));
  std::ostringstream out;
  std::string const chunk(4096, 'x');
  shell.feed("pwd\nget ", out);
  // The loop goes on until more than maxLineLength bytes have followed "get ", still without a
  // newline. The line is thus over the bound before its end is known, and holding input until a
  // newline comes would not be enough.
  for (std::size_t fed = 0; fed <= GenericShell::maxLineLength; fed += chunk.size()) shell.feed(chunk, out);
  // The first part still belongs to the overlong line and must be skipped up to its newline; the
  // pwd after it is a new line and runs. However many pieces arrive past the bound, there is one
  // error line.
  shell.feed(chunk + "\npwd\n", out);
  shell.endOfInput(out);
  EXPECT_EQ(linesOf(out.str()),
            (Lines{"/", "error: line longer than " + std::to_string(GenericShell::maxLineLength) + " bytes", "/"}));
  EXPECT_EQ(shell.errors(), 1u);
}

// With an error stream, answers stay on the output and failures go to the
// error stream, prefixed, in the order they happened; the count is the same.
TEST(ShellTest, ErrorsGoToTheErrorStreamWhenOneIsGiven) {
  Running h;
  GenericShell shell(Mox::toGeneric(h.root));
  std::ostringstream out, err;
  // The prefix takes the place of "error: ". The shell is handed the stream's address, so err has
  // to live until it is replaced, which the errorStreamIs(nullptr) below does.
  shell.errorStreamIs(&err, "tool: ");
  std::istringstream in("pwd\nfrobnicate\ncd libSm\nget nothing\npwd\n");
  shell.run(in, out);
  EXPECT_EQ(linesOf(out.str()), (Lines{"/", "/libSm"}));
  EXPECT_EQ(linesOf(err.str()), (Lines{"tool: unknown command frobnicate (help lists the commands)",
                                       "tool: no attribute nothing on Durmel::LibSm (ls lists them)"}));
  EXPECT_EQ(shell.errors(), 2u);
  // An overlong fed line is an error line there too.
  shell.feed(std::string(GenericShell::maxLineLength + 1, 'x') + "\n", out);
  EXPECT_EQ(linesOf(err.str()).back(),
            "tool: line longer than " + std::to_string(GenericShell::maxLineLength) + " bytes");
  EXPECT_EQ(shell.errors(), 3u);
  // Without it, errors are output lines again.
  shell.errorStreamIs(nullptr);
  // A fresh stream, because out still holds the answers of the earlier session.
  std::ostringstream out2;
  EXPECT_TRUE(shell.execute("frobnicate", out2));
  EXPECT_EQ(out2.str(), "error: unknown command frobnicate (help lists the commands)\n");
}

// A shell on a pipe read from the event loop answers as one reading the
// script whole, and leaves the descriptor's flags as they were.
TEST(ShellTest, LoopInputRunsTheScriptFromADescriptor) {
  Running h;
  ASSERT_TRUE(h.settled);
  // A run command stands in the middle, so the loop is asked to work while it is itself delivering
  // the script. The missing final newline leaves pwd to be run at end of file.
  std::string const script = "cd libSm\nget vlanStatusSm\nrun 1\ncd vlanPhyIntfCodef\nget backlogQuantum\npwd";
  GenericShell whole(Mox::toGeneric(h.root));
  Lines const want = session(whole, script);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int const flags = ::fcntl(fds[0], F_GETFL);
  // The whole script is written before anyone reads, which works because it is far smaller than a
  // pipe's buffer. Closing the write end afterwards is what gives the reader its end of file.
  ASSERT_EQ(::write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(fds[1]);
  GenericShell shell(Mox::toGeneric(h.root));
  std::ostringstream out;
  {
    // The inner scope ends the input object before the flags are compared, so whatever it set on
    // the descriptor has to be undone by then. The shell, the stream and the descriptor all
    // outlive it.
    Mox::ShellLoopInput input(shell, fds[0], out);
    // The number of turns is bounded, so a reader that never finishes fails the check below
    // instead of hanging the test.
    for (int i = 0; i < 1000 && !input.done(); ++i) Mox::activityManager()->runOnce(0.01);
    EXPECT_TRUE(input.done());
  }
  EXPECT_EQ(linesOf(out.str()), want);
  EXPECT_EQ(::fcntl(fds[0], F_GETFL), flags);
  ::close(fds[0]);
}

// Natural order: numbers by value, digit runs in names as numbers, quoted
// texts by what they hold; sorting any shuffle gives the one order.
TEST(ShellTest, NaturalOrderOfTexts) {
  // clang-format off
  std::vector<std::string> const ordered = {
      "-10", "-3", "0.25", "0.5", "2", "10", "100",  // numbers first, by value
      "'Ethernet1'", "'Ethernet1/2'", "'Ethernet1/10'", "'Ethernet2'", "'Ethernet3'", "'Ethernet3.7'",
      "'Ethernet3/1'", "'Ethernet10'", "'Port-Channel2'", "'Port-Channel10'",
      "Value('Durmel::VlanPort', ** {'vlanId': 9, 'intf': 'Ethernet10'})",
      "Value('Durmel::VlanPort', ** {'vlanId': 10, 'intf': 'Ethernet2'})",
      "Value('Durmel::VlanPort', ** {'vlanId': 10, 'intf': 'Ethernet10'})",
      "a1", "a01", "a2", "b",
  };
  // clang-format on
  for (std::size_t i = 0; i < ordered.size(); ++i)
    for (std::size_t j = 0; j < ordered.size(); ++j)
      EXPECT_EQ(Mox::naturalLess(ordered[i], ordered[j]), i < j) << ordered[i] << " < " << ordered[j];
  // The pairs above settle each comparison, including that no text is less than itself. Sorting
  // needs more: texts of equal value such as "a1" and "a01" must still have a fixed order, or the
  // result would depend on the shuffle.
  std::vector<std::string> shuffled = ordered;
  // A fixed seed repeats the same shuffles on each run, so a failure can be reproduced.
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::sort(shuffled.begin(), shuffled.end(), [](auto const& a, auto const& b) { return Mox::naturalLess(a, b); });
    EXPECT_EQ(shuffled, ordered);
  }
}

// Interfaces and VLANs whose collection order is not their natural one.
struct ManyNames : Host {
  // Each of the eight ports is put in each of the five VLANs, so any one status lists all the
  // interfaces. Both lists are given out of order so that the order of insertion cannot pass for
  // the natural one.
  ManyNames() {
    for (char const* port : {"Ethernet10", "Ethernet2", "Ethernet3/1", "Ethernet1/10", "Ethernet3", "Ethernet1/2",
                             "Ethernet20", "Ethernet1"})
      for (std::uint16_t vlan : {100, 9, 20, 3000, 7}) portStatusIs(vlan, port);
    start();
    settled = settle();
  }
  bool settled = false;
};

TEST(ShellTest, KeysListInNaturalOrder) {
  ManyNames h;
  ASSERT_TRUE(h.settled);
  GenericShell shell(Mox::toGeneric(h.root));
  addInputModelReaders(shell);
  // Digit runs compare as numbers, so 9 comes before 20 and 'Ethernet2' before 'Ethernet10'. A
  // name comes before the longer names it begins: 'Ethernet1' before 'Ethernet1/2'.
  EXPECT_EQ(session(shell, "cd libSm\ncd vlanPhyIntfStatusDirOut\nkeys status\ncd status 20\nkeys intf\n"),
            (Lines{"7", "9", "20", "100", "3000", "'Ethernet1'", "'Ethernet1/2'", "'Ethernet1/10'", "'Ethernet2'",
                   "'Ethernet3'", "'Ethernet3/1'", "'Ethernet10'", "'Ethernet20'"}));
  EXPECT_EQ(shell.errors(), 0u);
}

// A key that is quoted text may be given bare; a bare word that reads as
// a key as written keeps that meaning, and one that reads as nothing
// either way reports what it reported before.
TEST(ShellTest, UnquotedKeysReadAsTheQuotedText) {
  Running h;
  ASSERT_TRUE(h.settled);
  Durmel::VlanPhyIntfStatus const* published10 = h.out->status(Bridging::VlanId(10));
  ASSERT_NE(published10, nullptr);
  // These texts are taken before any command runs. The last session below deletes Ethernet3, and
  // its answer is compared with the text from here.
  std::string const ethernet3 = text(published10->intf(Kavro::IntfId("Ethernet3")));
  std::string const ethernet1 = text(published10->intf(Kavro::IntfId("Ethernet1")));
  std::string const lag = text(h.libSm()->lagIntfStatusSm(Kavro::IntfId("Port-Channel1")));
  // The bare form has to work along both ways of finding a key: read by a registered reader, or
  // matched against the texts of the keys present. The same answers are expected from each.
  for (bool readers : {true, false}) {
    SCOPED_TRACE(readers ? "with readers" : "keys matched by their text");
    GenericShell shell(Mox::toGeneric(h.root));
    if (readers) addInputModelReaders(shell);
    Lines const got = session(shell,
                              "cd libSm\n"
                              "get lagIntfStatusSm Port-Channel1\n"
                              "get lagIntfStatusSm 'Port-Channel1'\n"
                              "cd lagIntfStatusSm Port-Channel1\n"
                              "pwd\n"
                              "cd /\ncd libSm\ncd vlanPhyIntfStatusDirOut\ncd status 10\n"
                              "get intf Ethernet3\n"
                              "get intf 'Ethernet3'\n"
                              "get intf 'Ethernet1'\n"
                              "get intf Ethernet1\n");
    // The path shows the key in its quoted form although cd was given it bare, so both spellings
    // lead to the same place.
    EXPECT_EQ(got,
              (Lines{lag, lag, "/libSm/lagIntfStatusSm['Port-Channel1']", ethernet3, ethernet3, ethernet1, ethernet1}));
    EXPECT_EQ(shell.errors(), 0u);
  }
  GenericShell shell(Mox::toGeneric(h.root));
  addInputModelReaders(shell);
  // Ethernet99x names no element, and the error is the one for the word as typed, not for a quoted
  // version of it. A bare key cannot contain a space, so "Ethernet3 x" counts as two words and
  // gives the usage line. VLAN keys are numbers, not quoted text, so quoting does not help abc.
  EXPECT_EQ(session(shell,
                    "cd libSm\ncd vlanPhyIntfStatusDirOut\ncd status 10\n"
                    "get intf Ethernet99x\nget intf Ethernet3 x\ncd ..\ncd ..\nget vlanStatusSm 20\n"
                    "get vlanStatusSm abc\n"),
            (Lines{"error: cannot read Ethernet99x as Kavro::IntfId: expected a quoted string but found "
                   "\"Ethernet99x\"",
                   "error: usage: get [<attr> [<key>]]", text(h.libSm()->vlanStatusSm(Bridging::VlanId(20))),
                   "error: cannot read abc as Bridging::VlanId: expected an unsigned integer but found \"abc\""}));
  // Deleting by a bare key reaches the element too.
  EXPECT_EQ(session(shell, "cd /\ncd libSm\ncd vlanPhyIntfStatusDirOut\ncd status 10\ndel intf Ethernet3\nget intf\n"),
            (Lines{ethernet3, "2 elements"}));
}

// Completion candidates: commands, then the attributes that suit the
// command, then the keys of a collection as they can be typed (each reads
// back as its key).
TEST(ShellTest, CompletionCandidates) {
  Running h;
  ASSERT_TRUE(h.settled);
  GenericShell shell(Mox::toGeneric(h.root));
  addInputModelReaders(shell);
  using Words = std::vector<String8>;
  struct Case {
    char const* where;  // cd commands run first
    char const* line;
    Words want;
  };
  char const* const status10 = "cd libSm\ncd vlanPhyIntfStatusDirOut\ncd status 10";
  // The second word depends on the command: cd offers "..", "/" and what can be entered, call
  // offers functions, keys offers collections, and get leaves functions out. Keys are offered bare
  // unless the word already opens with a quote, in which case they come quoted. Where no further
  // word fits, or the attribute is unknown, the list is empty.
  std::vector<Case> const cases = {
      {"", "", {"call", "cd", "del", "exit", "get", "help", "keys", "ls", "new", "pwd", "quit", "run", "set", "up"}},
      {"", "c", {"call", "cd"}},
      {"", "  q", {"quit"}},
      {"", "cd l", {"libSm"}},
      {"", "cd ", {"..", "/", "libSm", "parent"}},
      {"", "zap l", {}},
      {"", "pwd ", {}},
      {"cd libSm", "call handle", {"handleEthLagIntfStatus", "handleInitialized", "handleVlanStatus"}},
      {"cd libSm", "get handle", {}},
      {"cd libSm", "keys ", {"lagIntfStatusSm", "lagVlanStatus", "vlanStatusSm"}},
      {"cd libSm", "get vlanStatusSm ", {"10", "20", "30"}},
      {"cd libSm", "cd vlanStatusSm 2", {"20"}},
      {"cd libSm", "get lagIntfStatusSm P", {"Port-Channel1"}},
      {"cd libSm", "get vlanStatusSm 20 ", {}},
      {"cd libSm", "get nothing ", {}},
      {status10, "get intf ", {"Ethernet1", "Ethernet2", "Ethernet3"}},
      {status10, "get intf 'Ethernet", {"'Ethernet1'", "'Ethernet2'", "'Ethernet3'"}},
      {status10, "del intf Ethernet3", {"Ethernet3"}},
      {status10, "get intf 'unterminated x", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " | " + c.line);
    // Going to the root first makes the cases independent of each other, as they all share one
    // shell.
    session(shell, "cd /\n" + std::string(c.where) + "\n");
    EXPECT_EQ(shell.completions(c.line), c.want);
    // Every key candidate names its element.
    std::string const line = c.line;
    // Two spaces after a leading "get" mean that the word being completed is the key. Only get
    // lines are run, because a del would change the collection for later cases.
    if (line.rfind("get ", 0) == 0 && std::count(line.begin(), line.end(), ' ') == 2)
      for (String8 const& k : c.want) {
        // The unfinished word is replaced by the candidate: "get intf 'Ethernet" is cut after its
        // last space and becomes "get intf 'Ethernet1'".
        Lines const got = session(shell, line.substr(0, line.rfind(' ') + 1) + k + "\n");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(got[0].rfind("error", 0), 0u) << got[0];
        EXPECT_NE(got[0], "None");
      }
  }
  // Asking for completions is never counted as an error, not even for an unknown command or an
  // open quote, and none of the cd setups failed either.
  EXPECT_EQ(shell.errors(), 0u);
}

}  // namespace
