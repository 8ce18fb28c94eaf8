// A line-oriented shell over generic access: it walks a tree of objects from
// a root GenericIf by attribute name, reads and writes attributes, lists and
// reads collections, calls functions and runs the event loop. It knows types
// only through the registry: attribute lists, kinds, key, value and argument
// types, and each type's reader for its text form (built-in scalars it reads
// itself). `help` lists the commands.
//
// Every command that fails writes one line "error: ..." (or, given an error
// stream, one line there) and the shell goes on; nothing typed can end it
// but `quit` or the end of input.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mox/GenericConvert.h"
#include "mox/GenericIfArgs.h"
#include "mox/GenericIfCore.h"

namespace Mox {

// Splits a command line into words. Blanks separate words; a quoted text
// ('...' or "...", backslash escapes) and a bracketed group ((...), [...],
// {...}, with the quotes inside it) do not, and stay in the word as written.
// Range error for an unterminated quote or an unbalanced bracket.
std::vector<String8> shellWords(std::string_view line);

// A generic value read from `text` as a value of `type`: built-in scalars
// (true/false/1/0, decimal integers, doubles, quoted text) by the shell's
// own rules, other types by their type object's reader, and references to
// objects of types without one from the reference text form. Range error
// naming the text and the type when it does not read.
Ptr<GenericIf> shellValue(MoxType const* type, String8 const& text);

// Texts in natural order: numbers by their value first, then other texts
// with their runs of digits compared as numbers (Ethernet2 before
// Ethernet10, Ethernet3 before Ethernet3/1) and quoted texts by what the
// quotes hold. A strict weak order over any texts.
bool naturalLess(std::string_view a, std::string_view b);

class GenericShell {
 public:
  explicit GenericShell(Ptr<GenericIf> root);
  ~GenericShell();
  GenericShell(GenericShell const&) = delete;
  GenericShell& operator=(GenericShell const&) = delete;

  // Runs commands from `in` until quit or the end of input; a non-empty
  // prompt is written before each line.
  void run(std::istream& in, std::ostream& out, std::string_view prompt = {});
  // Runs one command line; false once it asked to quit.
  bool execute(std::string_view line, std::ostream& out);
  // Input as it arrives, in pieces of any size: runs each complete line and
  // keeps a partial one for the next call. False once a line asked to quit
  // (the rest is dropped). A line longer than maxLineLength is one error
  // line and is skipped up to its newline.
  bool feed(std::string_view bytes, std::ostream& out);
  // The end of input: runs the partial line left over, as `run` does.
  bool endOfInput(std::ostream& out);
  static constexpr std::size_t maxLineLength = 1u << 20;

  // What may complete the last word of `line`, the text before the cursor
  // (empty after a blank): the commands for the first word; then the
  // attribute names of the current object that suit the command; then, for
  // a collection, its keys as they can be typed (a quoted key's text
  // without its quotes when it reads back without them). Only candidates
  // that start with what the word holds, in natural order.
  std::vector<String8> completions(std::string_view line) const;

  // "/" at the root, then one part per step: the attribute's name, with the
  // key's text form in brackets for a collection element.
  String8 path() const;
  GenericIf* current() const noexcept { return path_.back().object.ptr(); }
  // Error lines written so far.
  std::size_t errors() const noexcept { return errors_; }
  // Error lines go to `err` as "PREFIXreason" instead of to the output as
  // "error: reason" (null: back to the output), so a script's answers and
  // its failures can be told apart.
  void errorStreamIs(std::ostream* err, std::string prefix = {}) {
    err_ = err;
    errPrefix_ = std::move(prefix);
  }

  // Reads texts of `type` in place of its type object, for types whose
  // type objects have no reader of their own.
  using TextReader = std::function<Ptr<GenericIf>(String8 const& text)>;
  void textReaderIs(MoxType const* type, TextReader reader);

  // The longest `run` waits when it is given no bound.
  double runLimit() const noexcept { return runLimit_; }
  void runLimitIs(double seconds) noexcept { runLimit_ = seconds; }

 private:
  struct Frame {
    String8 label;
    Ptr<GenericIf> object;
  };
  struct Target;

  // Counts an error and starts its line, where errorStreamIs says.
  std::ostream& errorLine(std::ostream& out);
  void dispatch(std::vector<String8> const& words, std::ostream& out);
  Target target(String8 const& name) const;
  Ptr<GenericIf> valueOf(MoxType const* type, String8 const& text) const;
  Ptr<GenericIf> keyFor(Target const& t, String8 const& text) const;
  Ptr<GenericIf> keyAsWritten(Target const& t, String8 const& text) const;
  std::vector<String8> keyCompletions(Target const& t, String8 const& partial) const;
  Ptr<GenericIf> element(Target const& t, Ptr<GenericIf> const& key) const;

  void list(std::ostream& out) const;
  void get(std::vector<String8> const& words, std::ostream& out) const;
  void keys(std::vector<String8> const& words, std::ostream& out) const;
  void set(std::vector<String8> const& words) const;
  void del(std::vector<String8> const& words, std::ostream& out) const;
  Ptr<GenericIf::List_> arguments(Target const& t, std::vector<String8> const& words) const;
  void call(std::vector<String8> const& words, std::ostream& out) const;
  void make(std::vector<String8> const& words, std::ostream& out) const;
  void enter(std::vector<String8> const& words);
  void runLoop(std::vector<String8> const& words, std::ostream& out) const;

  std::vector<Frame> path_;
  std::map<MoxType const*, TextReader> readers_;
  std::string partial_;    // what feed holds of an unfinished line
  bool skipping_ = false;  // feed drops the rest of an overlong line
  std::size_t errors_ = 0;
  std::ostream* err_ = nullptr;
  std::string errPrefix_;
  double runLimit_ = 10.0;
};

// A shell reading descriptor `fd` from the event loop, so that the loop
// goes on serving while the shell waits for input: the descriptor is read
// only when the loop finds it ready, once per readiness, so a read never
// blocks; what it gives is fed to the shell, a prompt (if any) follows each
// batch of lines, and the shell ends at quit, at the end of input or when a
// read fails. The descriptor's flags are left alone: a terminal's standard
// input shares them with standard output, whose writes must keep blocking.
// While a line runs the descriptor is not watched, so a command that runs
// the loop does not read the next one.
class ShellLoopInput {
 public:
  ShellLoopInput(GenericShell& shell, int fd, std::ostream& out, std::string prompt = {});
  ~ShellLoopInput();
  ShellLoopInput(ShellLoopInput const&) = delete;
  ShellLoopInput& operator=(ShellLoopInput const&) = delete;

  bool done() const noexcept { return done_; }

 private:
  void onReady();
  void watch();
  void finish();

  GenericShell& shell_;
  int fd_;
  std::ostream& out_;
  std::string prompt_;
  bool done_ = false;
};

// A TextReader for a value type T with a text form (strepToValue<T>) and
// a generic value (toGeneric).
template <class T>
GenericShell::TextReader textReaderOf() {
  return [](String8 const& text) { return toGeneric(strepToValue<T>(text)); };
}

}  // namespace Mox
