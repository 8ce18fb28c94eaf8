// Line editing for the generic shell on a terminal, through libedit's
// readline-compatible callback interface: the line is edited in place,
// earlier lines come back with the arrow keys, and Tab completes commands,
// attribute names and keys with the shell's own candidates. Each finished
// line is fed to the shell.
//
// The editor reads standard input one character at a time and only when it
// is ready, so it runs from the event loop's descriptor watch (the loop goes
// on serving while a line is edited) or from a wait of its own. Built
// without libedit (DURMEL_HAVE_LIBEDIT undefined), or where standard input
// or output is not a terminal, `usable()` is false and the tools read plain
// lines.
#pragma once

#include <ostream>
#include <string>

#include "mox/Shell.h"

#ifdef DURMEL_HAVE_LIBEDIT

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <editline/readline.h>

#include "mox/Activity.h"

namespace ShellEditor {

// Lines are edited where both standard input and standard output are a
// terminal; elsewhere the tools read plain lines as they always did.
inline bool usable() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

// One editor at a time: the callback interface has one line handler.
class Editor {
 public:
  Editor(Mox::GenericShell& shell, std::ostream& out, std::string prompt)
      : shell_(shell), out_(out), prompt_(std::move(prompt)) {
    if (current()) throw std::logic_error("a second line editor");
    current() = this;
    saved_ = tcgetattr(STDIN_FILENO, &termios_) == 0;
    // The tools' own handlers stay: libedit's would re-raise signals to the
    // whole process group.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_readline_name = "durmel";
    rl_basic_word_break_characters = " \t\n";
    rl_attempted_completion_function = &Editor::complete;
    out_ << std::flush;
    rl_callback_handler_install(prompt_.c_str(), &Editor::onLine);
    installed_ = true;
  }
  ~Editor() {
    stopWatching();
    finish();
    current() = nullptr;
  }
  Editor(Editor const&) = delete;
  Editor& operator=(Editor const&) = delete;

  bool done() const noexcept { return done_; }

  // Serves the editor from the event loop: standard input is one more
  // source, read when ready.
  void watch() {
    if (done_ || watching_) return;
    watching_ = true;
    Mox::activityManager()->fdWatchIs(STDIN_FILENO, POLLIN, [this](short events) { onReady(events); });
  }

  // Runs the editor on its own until quit or the end of input. SIGINT and
  // SIGTERM end it too: the terminal is restored, then the signal goes to
  // the handler that was there before.
  void run() {
    signalled() = 0;
    struct sigaction mine {
    }, oldInt{}, oldTerm{};
    mine.sa_handler = [](int signo) { signalled() = signo; };
    sigemptyset(&mine.sa_mask);
    sigaction(SIGINT, &mine, &oldInt);
    sigaction(SIGTERM, &mine, &oldTerm);
    while (!done_ && !signalled()) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      int const n = ::poll(&p, 1, -1);
      if (n < 0 && errno != EINTR) break;
      if (n > 0) onReady(p.revents);
    }
    finish();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (int const signo = signalled()) std::raise(signo);
  }

 private:
  static Editor*& current() {
    static Editor* editor = nullptr;
    return editor;
  }
  static volatile std::sig_atomic_t& signalled() {
    static volatile std::sig_atomic_t signo = 0;
    return signo;
  }

  void onReady(short events) {
    if (done_) return;
    int available = 0;
    bool const hungUp = events & (POLLHUP | POLLERR | POLLNVAL);
    // Ready with nothing to read is the end of input (a terminal hung up):
    // libedit would return without a word and the loop would spin.
    if ((hungUp || (events & POLLIN)) && (ioctl(STDIN_FILENO, FIONREAD, &available) != 0 || available == 0)) {
      endOfInput();
      return;
    }
    rl_resize_terminal();
    lineRan_ = false;
    rl_callback_read_char();
    // Removed here, not in the line handler: libedit sets the terminal up
    // again once the handler returns.
    if (done_) {
      finish();
    } else if (lineRan_) {
      // After a line libedit leaves the terminal as the line's command had
      // it (echoing, by lines) and shows the prompt only at the next key;
      // installing the handler anew puts the terminal in character mode and
      // shows the prompt now.
      rl_callback_handler_remove();
      rl_callback_handler_install(prompt_.c_str(), &Editor::onLine);
    }
  }

  static void onLine(char* line) {
    Editor* self = current();
    if (!self) {
      std::free(line);
      return;
    }
    if (!line) {
      self->endOfInput();
      return;
    }
    std::string text(line);
    std::free(line);
    self->lineRan_ = true;
    if (text.find_first_not_of(" \t") != std::string::npos) add_history(text.c_str());
    // While the line runs the descriptor is not watched, so a command that
    // runs the loop does not read the next one.
    bool const watched = self->watching_;
    self->stopWatching();
    if (!self->shell_.feed(text + "\n", self->out_)) self->done_ = true;
    self->out_ << std::flush;
    if (watched && !self->done_) self->watch();
  }

  void endOfInput() {
    if (done_) return;
    done_ = true;
    out_ << '\n' << std::flush;
    stopWatching();
  }

  void stopWatching() {
    if (!watching_) return;
    watching_ = false;
    Mox::activityManager()->fdWatchDel(STDIN_FILENO);
  }

  void finish() {
    // Ended by a signal in the middle of a line: the next output starts on
    // a line of its own.
    if (!done_) out_ << '\n';
    done_ = true;
    stopWatching();
    if (installed_) {
      installed_ = false;
      rl_callback_handler_remove();
    }
    if (saved_) tcsetattr(STDIN_FILENO, TCSADRAIN, &termios_);
    out_ << std::flush;
  }

  // The shell's candidates for the word before the cursor, as the
  // callback interface wants them: the text to put in its place (their
  // common start), then each candidate; null when there is none.
  static char** complete(char const* text, int, int end) {
    rl_attempted_completion_over = 1;  // never file names
    Editor* self = current();
    if (!self || !rl_line_buffer || end < 0) return nullptr;
    std::string_view const word(text ? text : "");
    std::size_t const upTo = std::min<std::size_t>(std::strlen(rl_line_buffer), static_cast<std::size_t>(end));
    std::vector<Mox::String8> candidates;
    for (Mox::String8& c : self->shell_.completions(std::string_view(rl_line_buffer, upTo)))
      if (c.compare(0, word.size(), word) == 0) candidates.push_back(std::move(c));
    if (candidates.empty()) return nullptr;
    std::size_t common = candidates[0].size();
    for (Mox::String8 const& c : candidates) {
      std::size_t n = 0;
      while (n < common && n < c.size() && c[n] == candidates[0][n]) ++n;
      common = n;
    }
    std::size_t const count = candidates.size() == 1 ? 1 : candidates.size() + 1;
    // Null-ended, with a null more: libedit reads matches[2] even after a
    // single match.
    auto** matches = static_cast<char**>(std::calloc(count + 2, sizeof(char*)));
    if (!matches) return nullptr;
    matches[0] = strndup(candidates[0].c_str(), common);
    for (std::size_t i = 1; i < count; ++i) matches[i] = strdup(candidates[i - 1].c_str());
    return matches;
  }

  Mox::GenericShell& shell_;
  std::ostream& out_;
  std::string prompt_;
  termios termios_{};
  bool saved_ = false;
  bool installed_ = false;
  bool watching_ = false;
  bool done_ = false;
  bool lineRan_ = false;
};

}  // namespace ShellEditor

#else

namespace ShellEditor {

inline bool usable() { return false; }

// Never made: the tools read plain lines when usable() is false.
class Editor {
 public:
  Editor(Mox::GenericShell&, std::ostream&, std::string) {}
  bool done() const noexcept { return true; }
  void watch() {}
  void run() {}
};

}  // namespace ShellEditor

#endif
