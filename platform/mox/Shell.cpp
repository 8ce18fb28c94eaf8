/*
 * Turns text commands into generic operations on an object and prints the results or errors as
 * text. A line reaches execute() from a blocking loop, from bytes fed in pieces, or from a
 * descriptor watched in the event loop; it is split into words, matched against a command table
 * and handed to one handler. Handlers resolve a name to a Target, read keys and values from text
 * by their registered types, then act on the object through attributeOp or its iterator calls. The
 * object acted on is the current one in a stack of frames, which cd grows and shrinks above a root
 * that stays. Lower-level readers throw ShellError with finished wording, and execute() turns what
 * is thrown into error lines so that the session goes on. Natural ordering and completion work on
 * the same text forms.
 */
#include "mox/Shell.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mox/Activity.h"
#include "mox/GenericIfErrors.h"
#include "mox/GenericIterRecord.h"
#include "mox/Strep.h"
#include "mox/Text.h"

namespace Mox {

namespace {

// A refusal of the shell's own, already worded for the user.
class ShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The type has no reader for its text form.
class NoTextReader : public ShellError {
 public:
  using ShellError::ShellError;
};

// ---- Types

bool isBuiltin(MoxType const* t) {
  // Types are compared by node address, so this relies on one MoxType node per built-in.
  return t == Builtin<bool>::_fwkType() || t == Builtin<int>::_fwkType() || t == Builtin<unsigned int>::_fwkType() ||
         t == Builtin<long long>::_fwkType() || t == Builtin<unsigned long long>::_fwkType() ||
         t == Builtin<double>::_fwkType() || t == Builtin<String8>::_fwkType() || t == Builtin<void*>::_fwkType();
}

// Built-ins by their C++ spelling, other types by their qualified name.
String8 typeText(MoxType const* t) {
  if (!t) return "?";
  if (isBuiltin(t)) {
    // The prefix "Builtin<" has 8 characters and the closing bracket 1, hence the 9:
    // "Builtin<int>" has 12 characters, so 3 are taken from position 8, giving "int".
    String8 const& n = t->name();  // "Builtin<...>"
    return n.substr(8, n.size() - 9);
  }
  return t->displayName();
}

// The type an argument's type text names: a qualified type name, or a
// built-in by its C++ spelling (text types by any of their spellings).
MoxType const* typeOfText(String8 const& text) {
  // A registered name wins over the spellings below, so a type registered as "Name" would be found
  // here and not read as text.
  if (MoxType const* t = MoxType::typeNode(text)) return t;
  for (char const* textName : {"Mox::String", "Mox::String8", "Mox::Name", "String8", "Name", "string"})
    if (text == textName) return Builtin<String8>::_fwkType();
  // "int" is looked up as "Mox::Builtin<int>". The lookup's result is passed on unchecked, and
  // arguments() tests it for null before using it.
  return MoxType::typeNode("Mox::Builtin<" + text + ">");
}

enum class Kind { scalar, object, collection, function };

// The order of the tests matters: a function is recognised before its key type is looked at, and a
// key type makes a collection whatever the value type is. A null attribute counts as a scalar, so
// the other three kinds imply a non-null attribute, which callers rely on when they use t.attr.
Kind kindOf(MoxAttr const* a) {
  if (!a) return Kind::scalar;
  if (a->introspectionFlags().has(MoxAttrIntrospectionFlags::isFunction_) ||
      a->valueType() == Builtin<void*>::_fwkType())
    return Kind::function;
  if (a->keyType()) return Kind::collection;
  if (a->valueType() && a->valueType()->isValue()) return Kind::scalar;
  return Kind::object;
}

char const* kindText(Kind k) {
  switch (k) {
    case Kind::scalar: return "scalar";
    case Kind::object: return "object";
    case Kind::collection: return "collection";
    case Kind::function: return "function";
  }
  // Reached only if the enum holds a value outside its four enumerators; the switch has no
  // default, so compilers can warn when a new kind is not handled.
  return "?";
}

// The registered attribute of that name on `type` or its bases.
MoxAttr const* registeredAttr(MoxType const* type, String8 const& name) {
  // The walk starts at the most derived type, so an attribute there hides one of the same name on
  // a base.
  for (MoxType const* t = type; t; t = t->base())
    if (MoxAttr const* a = t->attr(name)) return a;
  return nullptr;
}

// Builds the form shown in listings and usage errors, such as "(a: int, b: string)", or "()" when
// there are no arguments.
String8 argsText(MoxAttr const* a) {
  String8 text = "(";
  for (std::size_t i = 0; i < a->args().size(); ++i) {
    if (i) text += ", ";
    text += a->args()[i].name + ": " + a->args()[i].type;
  }
  return text + ")";
}

String8 textOf(Ptr<GenericIf> const& v) { return v ? v->strRep() : String8("None"); }

String8 elementsText(Ptr<GenericIf> const& count) {
  // The plural is chosen on the count's text, so the code need not know which integer type the
  // count is held in: "1" gives "1 element", "0" gives "0 elements".
  String8 const n = textOf(count);
  return n + (n == "1" ? " element" : " elements");
}

// ---- Reading texts

template <class T>
Ptr<GenericIf> readNumber(String8 const& text, MoxType const* type) {
  T v{};
  char const* first = text.data();
  char const* const last = text.data() + text.size();
  // std::from_chars does not accept a leading plus sign, so it is stepped over here: "+5" reads as
  // 5.
  if (first != last && *first == '+') ++first;
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>) r = std::from_chars(first, last, v, std::chars_format::general);
  else r = std::from_chars(first, last, v, 10);
  // Tested before the general failure so that a well-formed number too large for T gets its own
  // message, such as 99999999999 read as a 32-bit int.
  if (r.ec == std::errc::result_out_of_range)
    throw ShellError("cannot read " + text + " as " + typeText(type) + ": out of range");
  // from_chars accepts "inf" and "nan" for floating types; this test lets the next condition
  // refuse them. For integer types it is true at once.
  bool const finite = !std::is_floating_point_v<T> || std::isfinite(double(v));
  // The pointer must have reached the end, or "10x" would read as 10. Empty text and a lone "+"
  // leave first equal to last and fail here too.
  if (r.ec != std::errc() || r.ptr != last || first == last || !finite)
    throw ShellError("cannot read " + text + " as " + typeText(type));
  return toGeneric(v);
}

// Expects a type for which isBuiltin() holds. Exact type nodes select the reader, and void*, which
// has none, falls through to the last throw.
Ptr<GenericIf> readBuiltin(MoxType const* type, String8 const& text) {
  if (type == Builtin<bool>::_fwkType()) {
    if (text == "true" || text == "True" || text == "1") return toGeneric(true);
    if (text == "false" || text == "False" || text == "0") return toGeneric(false);
    throw ShellError("cannot read " + text + " as bool: give true, false, 1 or 0");
  }
  if (type == Builtin<int>::_fwkType()) return readNumber<int>(text, type);
  if (type == Builtin<unsigned int>::_fwkType()) return readNumber<unsigned int>(text, type);
  if (type == Builtin<long long>::_fwkType()) return readNumber<long long>(text, type);
  if (type == Builtin<unsigned long long>::_fwkType()) return readNumber<unsigned long long>(text, type);
  if (type == Builtin<double>::_fwkType()) return readNumber<double>(text, type);
  if (type == Builtin<String8>::_fwkType()) {
    // Text must be in its own text form, quotes included. The failure becomes a ShellError, which
    // is also what lets keyFor() try the word again with quotes added.
    try {
      return toGeneric(strepToValue<String8>(text));
    } catch (Exception const&) {
      throw ShellError("cannot read " + text + " as text: quote it, as in 'abc'");
    }
  }
  throw ShellError("a " + typeText(type) + " has no text form");
}

// A reference read from its text form, to an object that is a `type`.
Ptr<GenericIf> readReference(MoxType const* type, String8 const& text) {
  // A text form that denotes no object yields a null result and not an error; set then passes that
  // null on as the value.
  Ptr<PtrInterface> object = strepToValue<Ptr<PtrInterface>>(text);
  if (!object) return nullptr;
  // Walking up from the object's own type accepts an object of a derived type where a base is
  // asked for.
  for (MoxType const* t = object->fwkType(); t; t = t->base())
    if (t == type) return toGeneric(object);
  throw ShellError(text + " is not a " + typeText(type));
}

// A generic value of `type` read from `text`; NoTextReader when the type
// has no reader and no reference text form.
Ptr<GenericIf> readText(MoxType const* type, String8 const& text) {
  // Tries in order: the built-in readers, the type's own reader, then the reference form. Callers
  // depend on the difference between NoTextReader and a plain ShellError, since the first lets
  // keyAsWritten() fall back to matching keys by text.
  if (!type) throw ShellError("no registered type to read " + text + " as");
  if (isBuiltin(type)) return readBuiltin(type, text);
  try {
    // If the type has no reader, a value type ends in NoTextReader, while another type leaves the
    // handler normally and goes on to the reference form below. Text that a reader rejects is an
    // error at once and is not tried as a reference.
    return type->genericIfFromStrep(text, false);
  } catch (OpNotSupportedException const&) {
    if (type->isValue()) throw NoTextReader("no reader for the text form of " + typeText(type));
  } catch (Exception const& e) {
    throw ShellError("cannot read " + text + " as " + typeText(type) + ": " + e.message());
  }
  // The "is not a" ShellError from readReference() is no Exception, so it passes this handler with
  // its own wording; failures in parsing the reference are wrapped.
  try {
    return readReference(type, text);
  } catch (Exception const& e) {
    throw ShellError("cannot read " + text + " as a reference to " + typeText(type) + ": " + e.message());
  }
}

// ---- Errors

String8 describe(Exception const& e) {
  // Three kinds of failure get a prefix naming them; the rest are shown by their message alone.
  switch (e.id()) {
    case ExceptionId::type: return "type error: " + e.message();
    case ExceptionId::badIndex: return "bad index: " + e.message();
    case ExceptionId::unknownArgument: return "unexpected argument: " + e.message();
    default: return e.message();
  }
}

// This text is kept by hand apart from dispatch()'s table and from commandNames, so adding or
// changing a command means editing all three.
constexpr char const* helpText =
    "Commands (attributes by name; keys, values and arguments in their text forms):\n"
    "  ls                              the current object's attributes: name, id, kind, type, value\n"
    "  get                             the current object\n"
    "  get <attr>                      read an attribute (a collection: its number of elements)\n"
    "  get <collection> <key>          read one element\n"
    "  keys <collection>               the keys, in natural order (Ethernet2 before Ethernet10)\n"
    "  set <attr> <value>              write an attribute\n"
    "  set <collection> <key> <value>  store an element\n"
    "  del <collection> <key>          remove an element\n"
    "  del <attr>                      delete the object an attribute made\n"
    "  call <function> [<arg> ...]     call a function, arguments in registered order\n"
    "  new <attr> [<arg> ...]          make an object or element from its constructor arguments\n"
    "  cd <attr> [<key>]               enter an object or value, or an element of a collection\n"
    "  cd .. | up                      back to where cd came from\n"
    "  cd | cd /                       back to the root\n"
    "  pwd                             where the shell stands\n"
    "  run [<seconds>]                 run the event loop until idle, at most that long\n"
    "  help                            this text\n"
    "  quit | exit                     leave (so does the end of input)\n"
    "Texts: 10, -3, 0.02, true/false/1/0, 'quoted text', and each type's own text form such as\n"
    "Value('Type', ** {'field': 1}) or Entity('Type', '/path', #12). Quotes and brackets keep\n"
    "blanks inside one word; a key that is quoted text may be given without its quotes\n"
    "(get intf Ethernet1). Values entered with cd are copies: set on them changes the copy.\n"
    "A line whose first word starts with # is a comment.\n";

}  // namespace

// ---- Words

std::vector<String8> shellWords(std::string_view line) {
  // Words keep their quotes and brackets, because the text readers need them: set x Value('T', 1)
  // gives three words, the last being Value('T', 1). A word is stored only after a character was
  // added to it, so no returned word is empty; execute() relies on that when it looks at
  // words[0][0].
  std::vector<String8> words;
  String8 word;
  bool inWord = false;
  std::vector<char> closers;  // brackets open, innermost last
  for (std::size_t i = 0; i < line.size(); ++i) {
    char const c = line[i];
    if (c == '\'' || c == '"') {
      // Copies a quoted stretch whole, so blanks and brackets inside it have no effect on
      // splitting. A backslash skips the character after it, which keeps an escaped quote from
      // closing the text; the skip can carry j past the end, hence the >= below.
      std::size_t j = i + 1;
      while (j < line.size() && line[j] != c) j += line[j] == '\\' ? 2 : 1;
      if (j >= line.size()) throwRangeException("unterminated quote in: " + String8(line.substr(i)));
      word.append(line.substr(i, j - i + 1));
      inWord = true;
      i = j;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
    } else if (c == ')' || c == ']' || c == '}') {
      // A closer must match the innermost open bracket, so "([)]" is refused at its ")". The
      // column in the message counts from 1.
      if (closers.empty() || closers.back() != c)
        throwRangeException(format("unbalanced '%c' at column %d", c, static_cast<int>(i) + 1));
      closers.pop_back();
    } else if ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && closers.empty()) {
      // Runs of blanks add nothing, since inWord is still false at the second one. Blanks inside
      // open brackets do not get here and stay part of the word.
      if (inWord) words.push_back(std::move(word));
      word.clear();  // NOLINT(bugprone-use-after-move): clear() makes the moved-from word empty again
      inWord = false;
      continue;
    }
    word += c;
    inWord = true;
  }
  if (!closers.empty()) throwRangeException(format("missing '%c' at the end", closers.back()));
  if (inWord) words.push_back(std::move(word));
  return words;
}

// ---- Values

Ptr<GenericIf> shellValue(MoxType const* type, String8 const& text) {
  // ShellError is local to this file's unnamed namespace, so callers elsewhere could not catch it
  // by name; it is turned into a range exception. NoTextReader derives from it and is converted as
  // well.
  try {
    return readText(type, text);
  } catch (ShellError const& e) {
    throwRangeException(e.what());
  }
}

// ---- Natural order

namespace {

// The whole text must be a number, not the number whole: "0.5" gives 0.5 and "1e3" gives 1000,
// while "5a", "inf" and empty text give nothing.
std::optional<double> wholeNumber(std::string_view t) {
  double v = 0;
  char const* first = t.data();
  char const* const last = t.data() + t.size();
  if (first != last && *first == '+') ++first;
  auto const r = std::from_chars(first, last, v, std::chars_format::general);
  if (first == last || r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Strips one matching pair of quotes and leaves escapes as they are. The length test keeps a lone
// quote from counting as both ends.
std::string_view unquoted(std::string_view t) {
  if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front())
    return t.substr(1, t.size() - 2);
  return t;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -1, 0 or 1: digit runs compare as numbers (then the shorter run, with
// fewer leading zeros, first), other characters by their code; a run of
// digits stands where a digit does among the other characters.
int naturalCompare(std::string_view a, std::string_view b) {
  // For "Ethernet2" and "Ethernet10" the letters match one by one, then the runs "2" and "10" are
  // compared by length, 1 against 2, which gives -1.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && isDigit(a[ie])) ++ie;
      while (je < b.size() && isDigit(b[je])) ++je;
      // Leading zeros are dropped but the last digit stays, so "000" becomes "0" and not an empty
      // run.
      std::size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      std::string_view const da = a.substr(is, ie - is), db = b.substr(js, je - js);
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare correctly as text. Nothing is converted, so a run of many digits cannot overflow.
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      if (int const c = da.compare(db)) return c < 0 ? -1 : 1;
      // The same number with different zeros: "a1" comes before "a01". This decides at once, even
      // if the texts differ further on.
      if (ie - i != je - j) return ie - i < je - j ? -1 : 1;
      i = ie;
      j = je;
      continue;
    }
    // Compared as unsigned so that bytes above 127 sort after ASCII, also where plain char is
    // signed.
    unsigned char const ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // One text is a prefix of the other, and the shorter comes first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
  // Ordered by (not a number, the number, the natural order of the text
  // inside its quotes, the text itself): each part a strict weak order.
  std::optional<double> const na = wholeNumber(a), nb = wholeNumber(b);
  // Numbers come before other texts. Two numbers compare by value, so 9 comes before 10 and -3
  // before 2.
  if (na.has_value() != nb.has_value()) return na.has_value();
  if (na && *na != *nb) return *na < *nb;
  // Also reached by two numbers of equal value, such as 10 and 1e1, so that different spellings
  // still get a fixed order.
  if (int const c = naturalCompare(unquoted(a), unquoted(b))) return c < 0;
  // Settles texts that differ just in their quotes. As a result two texts tie only if they are
  // identical, which completions() needs to remove duplicates.
  return a < b;
}

// ---- The shell

struct GenericShell::Target {
  // What an attribute name means on the current object. attr is null when the object knows an id
  // for the name but no attribute is registered; kind is then scalar. target() does not return one
  // whose id is attributeIdNone.
  String8 name;
  MoxAttr const* attr;
  AttributeId id;
  Kind kind;
};

GenericShell::GenericShell(Ptr<GenericIf> root) {
  // The first frame is the root. enter() keeps it in place, so the stack does not become empty and
  // current() has an object to give.
  if (!root) throwRangeException("GenericShell: null root");
  path_.push_back(Frame{"/", std::move(root)});
}

GenericShell::~GenericShell() = default;

void GenericShell::run(std::istream& in, std::ostream& out, std::string_view prompt) {
  std::string line;
  while (true) {
    if (!prompt.empty()) out << prompt << std::flush;
    // A last line without a newline is still read and executed; the following read fails and ends
    // the loop.
    if (!std::getline(in, line)) break;
    if (!execute(line, out)) break;
  }
  // At the end of input the cursor still stands after the prompt, so a newline is added. After
  // quit the stream has not failed and none is needed.
  if (!prompt.empty() && !in) out << '\n';
  out << std::flush;
}

// Collects bytes into lines, however they are cut: "ge" followed by "t\nls\n" runs get, then ls.
// Returns false once a command asks to leave, and the bytes after that line are dropped.
bool GenericShell::feed(std::string_view bytes, std::ostream& out) {
  while (!bytes.empty()) {
    std::size_t const newline = bytes.find('\n');
    std::string_view const piece = bytes.substr(0, newline);
    bool const complete = newline != std::string_view::npos;
    bytes.remove_prefix(complete ? newline + 1 : bytes.size());
    // The rest of an overlong line is thrown away up to its newline, so its tail is not run as a
    // command.
    if (skipping_) {
      skipping_ = !complete;
      continue;
    }
    // Tested before each append, so partial_ stays within maxLineLength and the subtraction does
    // not wrap below zero.
    if (piece.size() > maxLineLength - partial_.size()) {
      errorLine(out) << "line longer than " << maxLineLength << " bytes\n" << std::flush;
      partial_.clear();
      skipping_ = !complete;
      continue;
    }
    partial_.append(piece);
    if (!complete) break;
    std::string line;
    // Swapping empties partial_ before the command runs, so the next line starts clean whatever
    // the command does.
    line.swap(partial_);
    if (!execute(line, out)) return false;
  }
  return true;
}

// Runs a last line that had no newline. After an overlong line partial_ is empty, so nothing of
// that line is executed here.
bool GenericShell::endOfInput(std::ostream& out) {
  skipping_ = false;
  if (partial_.empty()) return true;
  std::string line;
  line.swap(partial_);
  return execute(line, out);
}

// Returns false only for quit and exit. A failed command is reported and gives true, so one bad
// line does not end the session.
bool GenericShell::execute(std::string_view line, std::ostream& out) {
  String8 doing;
  try {
    std::vector<String8> const words = shellWords(line);
    if (words.empty() || words[0][0] == '#') return true;
    if (words[0] == "quit" || words[0] == "exit") return false;
    // Prefix for errors raised below the shell, such as "get intf: ...". It is still empty while
    // the line is being split, so those errors stand without it.
    doing = words[0] + (words.size() > 1 ? " " + words[1] : String8());
    // ShellError must be caught before std::exception, its base, or its finished wording would get
    // the prefix as well.
    dispatch(words, out);
  } catch (ShellError const& e) {
    errorLine(out) << e.what() << '\n';
  } catch (Exception const& e) {
    errorLine(out) << (doing.empty() ? String8() : doing + ": ") << describe(e) << '\n';
  } catch (std::exception const& e) {
    errorLine(out) << (doing.empty() ? String8() : doing + ": ") << e.what() << '\n';
  } catch (...) {
    errorLine(out) << (doing.empty() ? String8() : doing + ": ") << "unexpected failure\n";
  }
  if (err_) *err_ << std::flush;
  out << std::flush;
  return true;
}

// Counts the error and returns the stream with the prefix already written; the caller adds the
// message and newline. Without a separate error stream the error goes to the normal output.
std::ostream& GenericShell::errorLine(std::ostream& out) {
  ++errors_;
  if (!err_) return out << "error: ";
  out << std::flush;  // what came before the error stays before it
  return *err_ << errPrefix_;
}

// Joins the labels above the root: after cd a and cd b this is "/a/b". An element's label has the
// form name[key].
String8 GenericShell::path() const {
  if (path_.size() == 1) return "/";
  String8 text;
  for (std::size_t i = 1; i < path_.size(); ++i) text += "/" + path_[i].label;
  return text;
}

void GenericShell::dispatch(std::vector<String8> const& words, std::ostream& out) {
  using Words = std::vector<String8>;
  // A command: its name, how many words may follow it, the form its usage
  // error shows, and what it does.
  struct Command {
    // min and max count the words after the command itself. Handlers index into words without
    // checking, so these bounds are what keeps words[1] and words[2] in range: set with 2 to 3
    // gets a vector of 3 or 4 words.
    std::string_view name;
    std::size_t min;
    std::size_t max;
    char const* form;
    void (*run)(GenericShell&, Words const&, std::ostream&);
  };
  constexpr std::size_t any = std::numeric_limits<std::size_t>::max();
  static constexpr Command commands[] = {
      {"help", 0, any, "help", [](GenericShell&, Words const&, std::ostream& o) { o << helpText; }},
      {"ls", 0, 0, "ls", [](GenericShell& s, Words const&, std::ostream& o) { s.list(o); }},
      {"get", 0, 2, "get [<attr> [<key>]]", [](GenericShell& s, Words const& w, std::ostream& o) { s.get(w, o); }},
      {"keys", 1, 1, "keys <collection>", [](GenericShell& s, Words const& w, std::ostream& o) { s.keys(w, o); }},
      {"set", 2, 3, "set <attr> <value> | set <collection> <key> <value>",
       [](GenericShell& s, Words const& w, std::ostream&) { s.set(w); }},
      {"del", 1, 2, "del <collection> <key> | del <attr>",
       [](GenericShell& s, Words const& w, std::ostream& o) { s.del(w, o); }},
      {"call", 1, any, "call <function> [<arg> ...]",
       [](GenericShell& s, Words const& w, std::ostream& o) { s.call(w, o); }},
      {"new", 1, any, "new <attr> [<arg> ...]", [](GenericShell& s, Words const& w, std::ostream& o) { s.make(w, o); }},
      {"cd", 0, 2, "cd <attr> [<key>] | cd .. | cd /",
       [](GenericShell& s, Words const& w, std::ostream&) { s.enter(w); }},
      {"up", 0, 0, "up",
       [](GenericShell& s, Words const&, std::ostream&) {
         // Rewritten as "cd ..", so both spellings share the check for standing at the root.
         s.enter(Words{"cd", ".."});
       }},
      {"pwd", 0, 0, "pwd", [](GenericShell& s, Words const&, std::ostream& o) { o << s.path() << '\n'; }},
      {"run", 0, 1, "run [<seconds>]", [](GenericShell& s, Words const& w, std::ostream& o) { s.runLoop(w, o); }},
  };
  String8 const& command = words[0];
  std::size_t const n = words.size() - 1;
  for (Command const& c : commands) {
    if (command != c.name) continue;
    // The word count is checked before the handler runs, so a malformed command has no effect on
    // the object.
    if (n < c.min || n > c.max) throw ShellError(String8("usage: ") + c.form);
    return c.run(*this, words, out);
  }
  throw ShellError("unknown command " + command + " (help lists the commands)");
}

// Joins two independent sources: the registered attribute, which gives types and arguments, and
// the object's own id, which the operations need. Having neither means the name is unknown; an
// attribute without an id is refused too; an id without an attribute is accepted with attr left
// null.
GenericShell::Target GenericShell::target(String8 const& name) const {
  GenericIf const* here = current();
  MoxType const* type = here->wrappedType();
  MoxAttr const* attr = registeredAttr(type, name);
  AttributeId const id = here->attributeId(name);
  if (!attr && id == attributeIdNone)
    throw ShellError("no attribute " + name + " on " + typeText(type) + " (ls lists them)");
  if (id == attributeIdNone) throw ShellError(name + " has no id: generic access does not reach it");
  return Target{name, attr, id, kindOf(attr)};
}

void GenericShell::textReaderIs(MoxType const* type, TextReader reader) {
  if (!type) throwRangeException("GenericShell::textReaderIs: null type");
  // Passing an empty reader removes the one set earlier, which brings back the standard reading of
  // that type.
  if (reader) readers_[type] = std::move(reader);
  else readers_.erase(type);
}

Ptr<GenericIf> GenericShell::valueOf(MoxType const* type, String8 const& text) const {
  // A reader set for exactly this type replaces the standard one; bases are not consulted. A null
  // type has no entry, as textReaderIs() refuses it, so readText() reports it.
  auto const reader = readers_.find(type);
  if (reader == readers_.end()) return readText(type, text);
  try {
    return reader->second(text);
  } catch (Exception const& e) {
    throw ShellError("cannot read " + text + " as " + typeText(type) + ": " + e.message());
  }
}

namespace {

// A word that can stand inside single quotes as it is.
bool isBareWord(std::string_view w) {
  // Without quotes or backslashes, the word needs no escaping when keyFor() puts it in quotes.
  return !w.empty() && w.find_first_of("'\"\\()[]{} \t\r\n") == std::string_view::npos;
}

}  // namespace

// Reads the word as written first and with quotes added second. If both fail, the error shown is
// the first one, which names the word as the user typed it.
Ptr<GenericIf> GenericShell::keyFor(Target const& t, String8 const& text) const {
  if (!t.attr) throw ShellError(t.name + " has no registered key type");
  try {
    return keyAsWritten(t, text);
  } catch (ShellError const&) {
    // A bare word that reads as no key may be a quoted text without its
    // quotes (Ethernet1 for 'Ethernet1'); a word that reads as written
    // keeps that meaning.
    if (!isBareWord(text)) throw;
    // The inner handler is finished before the throw below, so that throw raises the outer error
    // again and not the one about the quoted form.
    try {
      return keyAsWritten(t, "'" + text + "'");
    } catch (ShellError const&) {
    }
    throw;
  }
}

Ptr<GenericIf> GenericShell::keyAsWritten(Target const& t, String8 const& text) const {
  try {
    return valueOf(t.attr->keyType(), text);
  } catch (NoTextReader const& e) {
    // Without a reader, a key is still found by its text form.
    GenericIf* here = current();
    // A walk over the keys, so its cost grows with the collection. It can find only keys that
    // exist: with such a key type, set can replace an element but not add one.
    Ptr<GenericIterRecord> r = here->attributeIteratorConst(t.id);
    for (; here->attributeIterator_nonNull(*r); here->attributeIterator_iterInc(*r))
      if (Ptr<GenericIf> key = here->attributeIterator_iterKey(*r); key && key->strRep() == text) return key;
    throw ShellError("no key " + text + " in " + t.name + " (" + e.what() + ": keys are matched by their text)");
  }
}

// The result may be null when there is no such element: get prints that as None, while enter()
// refuses it.
Ptr<GenericIf> GenericShell::element(Target const& t, Ptr<GenericIf> const& key) const {
  return current()->attributeOp({t.id, GenericIf::opGet}, key, nullptr);
}

void GenericShell::list(std::ostream& out) const {
  GenericIf* here = current();
  auto const& attrs = here->wrappedType()->attributeQ();
  // Names shorter than four characters still get a four-wide column; a longer name widens it for
  // the whole listing.
  std::size_t width = 4;
  for (auto const& a : attrs) width = std::max(width, a->name().size());
  if (attrs.empty()) out << "(no registered attributes on " << typeText(here->wrappedType()) << ")\n";
  for (auto const& a : attrs) {
    Kind const kind = kindOf(a.ptr());
    AttributeId const id = here->attributeId(a->name());
    // A line of its own, so the caller's stream keeps its format.
    std::ostringstream line;
    line << std::left << std::setw(static_cast<int>(width)) << a->name() << std::right << std::setw(5)
         << (id == attributeIdNone ? String8("-") : std::to_string(id)) << "  " << std::left << std::setw(11)
         << kindText(kind) << ' ';
    // The type part differs by kind: a function shows its arguments, a collection its value and
    // key types.
    switch (kind) {
      case Kind::function: line << argsText(a.ptr()); break;
      case Kind::collection: line << typeText(a->valueType()) << " by " << typeText(a->keyType()); break;
      default: line << typeText(a->valueType()); break;
    }
    if (id == attributeIdNone) {
      line << "  (no id: not reachable)";
    } else {
      // Reading is done row by row, so an attribute whose read throws a std::exception is marked
      // on its own line and the listing goes on. Functions match neither branch and are not
      // called, and a collection is counted, not listed.
      try {
        if (kind == Kind::scalar || kind == Kind::object)
          line << " = " << textOf(here->attributeOp({id, GenericIf::opGet}, nullptr, nullptr));
        else if (kind == Kind::collection)
          line << ", " << elementsText(here->attributeOp({id, GenericIf::opCount}, nullptr, nullptr));
      } catch (std::exception const& e) {
        line << " (unreadable: " << e.what() << ')';
      }
    }
    out << line.str() << '\n';
  }
}

void GenericShell::get(std::vector<String8> const& words, std::ostream& out) const {
  if (words.size() == 1) {
    out << current()->strRep() << '\n';
    return;
  }
  Target const t = target(words[1]);
  if (t.kind == Kind::function) throw ShellError(t.name + " is a function: call " + t.name + argsText(t.attr));
  // With a key, the attribute must be a collection; without one, a collection prints its size, so
  // a large one is not dumped by accident.
  if (words.size() == 3) {
    if (t.kind != Kind::collection) throw ShellError(t.name + " is not a collection: get " + t.name + " takes no key");
    out << textOf(element(t, keyFor(t, words[2]))) << '\n';
    return;
  }
  if (t.kind == Kind::collection) {
    out << elementsText(current()->attributeOp({t.id, GenericIf::opCount}, nullptr, nullptr)) << '\n';
    return;
  }
  out << textOf(current()->attributeOp({t.id, GenericIf::opGet}, nullptr, nullptr)) << '\n';
}

void GenericShell::keys(std::vector<String8> const& words, std::ostream& out) const {
  Target const t = target(words[1]);
  if (t.kind != Kind::collection) throw ShellError(t.name + " is not a collection");
  GenericIf* here = current();
  Ptr<GenericIterRecord> r = here->attributeIteratorConst(t.id);
  // The texts are gathered before printing because the order of iteration is not the natural order
  // that is shown.
  std::vector<String8> texts;
  for (; here->attributeIterator_nonNull(*r); here->attributeIterator_iterInc(*r))
    texts.push_back(textOf(here->attributeIterator_iterKey(*r)));
  std::sort(texts.begin(), texts.end(), [](String8 const& a, String8 const& b) { return naturalLess(a, b); });
  for (String8 const& k : texts) out << k << '\n';
  if (texts.empty()) out << "(empty)\n";
}

// ---- Completion

namespace {

// Completion's own list. quit and exit stand here but not in dispatch()'s table, since execute()
// handles them before dispatching.
constexpr char const* commandNames[] = {"cd", "call", "del", "exit", "get", "help", "keys",
                                        "ls", "new",  "pwd", "quit", "run", "set",  "up"};

// Whether the attribute suits the command's first argument.
bool suits(String8 const& command, MoxAttr const* a) {
  // Commands not named below fall through to the rule for get and set, so completions() must first
  // check that the command takes an attribute.
  Kind const kind = kindOf(a);
  if (command == "call") return kind == Kind::function;
  if (command == "keys") return kind == Kind::collection;
  if (command == "del" || command == "new") return kind == Kind::collection || kind == Kind::object;
  // Built-in scalars hold nothing to enter.
  if (command == "cd") return kind != Kind::function && !(kind == Kind::scalar && isBuiltin(a->valueType()));
  return kind != Kind::function;  // get, set
}

// Commands whose second argument may be a key. call and new are absent because their further words
// are constructor or function arguments.
bool takesKey(String8 const& command) {
  return command == "get" || command == "set" || command == "del" || command == "cd";
}

}  // namespace

std::vector<String8> GenericShell::completions(std::string_view line) const {
  // Where the last word starts: blanks outside quotes and brackets end words.
  std::size_t start = line.size();
  // A tolerant version of the scan in shellWords(), needed because a half-typed line may have open
  // quotes or brackets. For "get intf Eth" start ends at 9, so the partial word is "Eth" and the
  // words before it are get and intf. After a trailing blank the partial word is empty and matches
  // all candidates.
  bool inWord = false;
  char quote = 0;
  int depth = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char const c = line[i];
    if (quote) {
      // Inside quotes a backslash hides the next character, as in shellWords(), so both agree on
      // where a word ends.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    bool const blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank && depth == 0) {
      inWord = false;
      start = line.size();
      continue;
    }
    if (!inWord) {
      inWord = true;
      start = i;
    }
    if (c == '\'' || c == '"') quote = c;
    else if (c == '(' || c == '[' || c == '{') ++depth;
    else if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
  }
  String8 const partial(line.substr(start));
  std::vector<String8> words;
  try {
    // The scan above ignores a closer that has no opener, but shellWords() refuses it; a line
    // broken that way gets no suggestions.
    words = shellWords(line.substr(0, start));
  } catch (Exception const&) {
    return {};
  }
  std::vector<String8> out;
  auto const offer = [&](String8 const& candidate) {
    if (candidate.compare(0, partial.size(), partial) == 0) out.push_back(candidate);
  };
  if (words.empty()) {
    for (char const* c : commandNames) offer(c);
  } else if (words.size() == 1) {
    String8 const& command = words[0];
    std::set<String8> names;
    GenericIf const* here = current();
    for (auto const& a : here->wrappedType()->attributeQ())
      if (here->attributeId(a->name()) != attributeIdNone && suits(command, a.ptr())) names.insert(a->name());
    if (command == "cd") names.insert({"..", "/"});
    // Keeps attribute names from being offered after commands such as run or pwd, for which
    // suits() would accept them.
    bool const takesAttr = takesKey(command) || command == "keys" || command == "call" || command == "new";
    if (takesAttr)
      for (String8 const& n : names) offer(n);
  } else if (words.size() == 2 && takesKey(words[0])) {
    try {
      // Throws for an unknown name, which is ordinary while typing, so it ends in no suggestions
      // and not in an error line.
      Target const t = target(words[1]);
      if (t.kind == Kind::collection) out = keyCompletions(t, partial);
    } catch (std::exception const&) {
      // No such attribute here: nothing to offer.
    }
  }
  std::sort(out.begin(), out.end(), [](String8 const& a, String8 const& b) { return naturalLess(a, b); });
  // Works on neighbours only, so it must follow the sort, which places identical texts side by
  // side.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Expects a collection, which guarantees t.attr. The prefix test comes after the quotes are taken
// off, so typing Eth finds the key 'Ethernet1'.
std::vector<String8> GenericShell::keyCompletions(Target const& t, String8 const& partial) const {
  std::vector<String8> out;
  GenericIf* here = current();
  Ptr<GenericIterRecord> r = here->attributeIteratorConst(t.id);
  // A user who began with a quote is offered the quoted form, since the bare one would not extend
  // what is typed.
  bool const quoted = !partial.empty() && (partial[0] == '\'' || partial[0] == '"');
  for (; here->attributeIterator_nonNull(*r); here->attributeIterator_iterInc(*r)) {
    String8 text = textOf(here->attributeIterator_iterKey(*r));
    // 'Ethernet1' is offered as Ethernet1 where that reads back as the
    // same key: it does not read as another one by itself.
    if (!quoted && text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
      String8 const bare = text.substr(1, text.size() - 2);
      bool readsAsOther = false;
      // A text with blanks, quotes or brackets keeps its quotes, as it would be split or refused
      // as a bare word.
      if (isBareWord(bare)) {
        try {
          readsAsOther = textOf(valueOf(t.attr->keyType(), bare)) != text;
        } catch (std::exception const&) {
          // It reads as nothing: the key is found with the quotes added.
        }
        if (!readsAsOther) text = bare;
      }
    }
    if (text.compare(0, partial.size(), partial) == 0) out.push_back(std::move(text));
  }
  return out;
}

void GenericShell::set(std::vector<String8> const& words) const {
  Target const t = target(words[1]);
  if (t.kind == Kind::function) throw ShellError(t.name + " is a function: call " + t.name + argsText(t.attr));
  bool const keyed = words.size() == 4;
  // Catches both mismatches: a key given for a plain attribute, and a collection without one.
  if (keyed != (t.kind == Kind::collection))
    throw ShellError(keyed ? "usage: set <attr> <value>: " + t.name + " is not a collection"
                           : "usage: set <collection> <key> <value>: " + t.name + " is a collection");
  if (!t.attr) throw ShellError(t.name + " has no registered type to read a value as");
  // Key and value are both read before the write below, so text that cannot be read leaves the
  // object as it was.
  Ptr<GenericIf> const key = keyed ? keyFor(t, words[2]) : nullptr;
  Ptr<GenericIf> const value = valueOf(t.attr->valueType(), words.back());
  current()->attributeOp({t.id, GenericIf::opSet}, key, value);
}

void GenericShell::del(std::vector<String8> const& words, std::ostream& out) const {
  Target const t = target(words[1]);
  bool const keyed = words.size() == 3;
  if (t.kind == Kind::collection && !keyed) throw ShellError(t.name + " is a collection: del " + t.name + " <key>");
  // Past this test keyed is true exactly for collections, and what remains without a key is an
  // object attribute.
  if (t.kind != Kind::collection && (keyed || t.kind != Kind::object))
    throw ShellError(t.name + " is not a collection or an object attribute: nothing to delete");
  Ptr<GenericIf> const key = keyed ? keyFor(t, words[2]) : nullptr;
  // Prints what the operation hands back, and nothing when that is null.
  if (Ptr<GenericIf> const removed = current()->attributeOp({t.id, GenericIf::opDel}, key, nullptr))
    out << removed->strRep() << '\n';
}

// Needs a non-null t.attr, which call() gets from the function kind and make() checks itself.
Ptr<GenericIf::List_> GenericShell::arguments(Target const& t, std::vector<String8> const& words) const {
  auto const& args = t.attr->args();
  // The command and the attribute take the first two words: "call f 1 2" has four words and gives
  // 2 arguments, words[2] and words[3]. The table's minimum of one word keeps this from wrapping.
  std::size_t const given = words.size() - 2;
  // The number must match exactly; there are no defaults for arguments left out.
  if (given != args.size())
    throw ShellError(format("%s takes %u argument%s %s, %u given", t.name, unsigned(args.size()),
                            args.size() == 1 ? "" : "s", argsText(t.attr), unsigned(given)));
  Ptr<GenericIf::List_> list(new GenericIf::List_());
  for (std::size_t i = 0; i < given; ++i) {
    MoxType const* type = typeOfText(args[i].type);
    if (!type) throw ShellError("argument " + args[i].name + " of " + t.name + ": no registered type " + args[i].type);
    // Adds which argument was at fault, since the reader knows just the text and the type.
    try {
      list->itemEnq(valueOf(type, words[i + 2]));
    } catch (ShellError const& e) {
      throw ShellError("argument " + args[i].name + " of " + t.name + ": " + e.what());
    }
  }
  return list;
}

void GenericShell::call(std::vector<String8> const& words, std::ostream& out) const {
  Target const t = target(words[1]);
  if (t.kind != Kind::function) throw ShellError(t.name + " is not a function");
  Ptr<GenericIf::List_> const list = arguments(t, words);
  // A function is called by a get with the argument list in the key's place. A null result prints
  // nothing, unlike in get, where it prints None.
  if (Ptr<GenericIf> result = current()->attributeOp({t.id, GenericIf::opGet}, list, nullptr))
    out << result->strRep() << '\n';
}

void GenericShell::make(std::vector<String8> const& words, std::ostream& out) const {
  Target const t = target(words[1]);
  if (t.kind == Kind::function || t.kind == Kind::scalar || !t.attr)
    throw ShellError(t.name + " does not make objects: new takes an object or collection attribute");
  Ptr<GenericIf::List_> const list = arguments(t, words);
  // Making an object is a set with no key and the constructor arguments in the value's place;
  // compare call(), which passes its list as the key.
  out << textOf(current()->attributeOp({t.id, GenericIf::opSet}, nullptr, list)) << '\n';
}

// path_ changes only in the two early branches and in the last step, so a cd that fails leaves the
// shell where it stood.
void GenericShell::enter(std::vector<String8> const& words) {
  if (words.size() == 1 || (words.size() == 2 && words[1] == "/")) {
    // Cuts the stack back to the root frame whatever the depth, and does nothing when already
    // there.
    path_.resize(1);
    return;
  }
  if (words.size() == 2 && words[1] == "..") {
    if (path_.size() == 1) throw ShellError("already at the root");
    path_.pop_back();
    return;
  }
  Target const t = target(words[1]);
  Ptr<GenericIf> next;
  String8 label = t.name;
  if (t.kind == Kind::function) throw ShellError(t.name + " is a function: nothing to enter");
  if (t.kind == Kind::collection) {
    if (words.size() != 3) throw ShellError(t.name + " is a collection: cd " + t.name + " <key>");
    Ptr<GenericIf> const key = keyFor(t, words[2]);
    next = element(t, key);
    label += "[" + textOf(key) + "]";
    if (!next) throw ShellError("no element " + label);
  } else {
    if (words.size() == 3) throw ShellError(t.name + " is not a collection: cd " + t.name + " takes no key");
    next = current()->attributeOp({t.id, GenericIf::opGet}, nullptr, nullptr);
    if (!next) throw ShellError(t.name + " is None: nothing to enter");
  }
  // Something with no attributes on its type or bases would leave the user in a place where names
  // lead nowhere, so it is refused.
  bool hasAttrs = false;
  for (MoxType const* type = next->wrappedType(); type && !hasAttrs; type = type->base())
    hasAttrs = !type->attributeQ().empty();
  if (!hasAttrs) throw ShellError(label + " is a " + typeText(next->wrappedType()) + ": nothing to enter");
  // The frame holds the value fetched now. Going back up returns to the earlier frame's value
  // without fetching it again.
  path_.push_back(Frame{std::move(label), std::move(next)});
}

void GenericShell::runLoop(std::vector<String8> const& words, std::ostream& out) const {
  double limit = runLimit_;
  if (words.size() == 2) {
    // Uses readText() directly, so a reader set for double through textReaderIs() does not affect
    // the time limit.
    limit = fromGeneric<double>(*readText(Builtin<double>::_fwkType(), words[1]));
    // Zero and negative bounds are refused here; inf and nan were already turned away when the
    // number was read.
    if (!(limit > 0)) throw ShellError("run: the bound must be a positive number of seconds");
  }
  if (activityManager()->runUntilIdle(limit)) out << "idle\n";
  else out << "not idle after " << limit << " s\n";
}

// ---- The shell in the event loop

ShellLoopInput::ShellLoopInput(GenericShell& shell, int fd, std::ostream& out, std::string prompt)
    : shell_(shell), fd_(fd), out_(out), prompt_(std::move(prompt)) {
  // The prompt goes out before the watch starts, so it precedes the output of the first command.
  if (!prompt_.empty()) out_ << prompt_ << std::flush;
  watch();
}

// The watch's callback holds this object's address, so the watch must not outlive it.
ShellLoopInput::~ShellLoopInput() { activityManager()->fdWatchDel(fd_); }

void ShellLoopInput::watch() {
  activityManager()->fdWatchIs(fd_, POLLIN, [this](short) { onReady(); });
}

void ShellLoopInput::finish() {
  activityManager()->fdWatchDel(fd_);
  done_ = true;
  out_ << std::flush;
}

void ShellLoopInput::onReady() {
  // After finish() a late callback must not read the descriptor again or run more commands.
  if (done_) return;
  char buf[4096];
  // Reads at most one buffer per event; what remains waits for the next one, and feed() joins
  // lines that span several reads.
  ssize_t const n = ::read(fd_, buf, sizeof buf);
  // Nothing to read yet, or a signal interrupted the call. The watch is still in place, so the
  // next event tries again.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    // The end of input, or a descriptor that cannot be read any more.
    if (n < 0) out_ << "error: reading input: " << std::strerror(errno) << '\n';
    // Runs a last line without a newline. Its result is not needed, as the input ends here either
    // way.
    shell_.endOfInput(out_);
    if (!prompt_.empty()) out_ << '\n';
    finish();
    return;
  }
  // The watch is taken off while commands run: the run command drives this same event loop, which
  // could otherwise call onReady() again in the middle of feed().
  activityManager()->fdWatchDel(fd_);
  if (!shell_.feed(std::string_view(buf, static_cast<std::size_t>(n)), out_)) {
    finish();
    return;
  }
  // Prompts only when this read completed a line, so half a line does not bring a second prompt.
  // Several lines arriving in one read share a single prompt.
  if (!prompt_.empty() && std::memchr(buf, '\n', static_cast<std::size_t>(n))) out_ << prompt_;
  out_ << std::flush;
  // Input is watched again once the commands of this read are done.
  watch();
}

}  // namespace Mox
