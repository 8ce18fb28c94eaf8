// Child processes of the benchmark program. They are forked by a launcher
// that main forks before anything else, while this program is still small,
// and each replaces itself by exec: a child then neither shares the big heap
// a benchmark built (no copy-on-write faults while it works) nor counts it in
// its peak RSS (Linux counts there the image a child replaced by exec).
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace Bench {

void startLauncher();
void stopLauncher();

struct Outcome {
  double seconds = 0;  // from fork to exit
  long peakKiB = 0;
  int status = 0;  // as from wait
};

// Runs `argv` to its end, its standard output discarded.
Outcome runToEnd(std::vector<std::string> const& argv);

// Starts `argv` with `fds` as its descriptors 3, 4, ...; returns its pid at
// once. The caller closes its own copies of `fds` when it likes.
pid_t launch(std::vector<std::string> const& argv, std::vector<int> const& fds);
// The wait status of a child `launch` started, once it has exited.
int waitFor(pid_t pid);

// This program, to launch in a child mode: `durmel-bench --child MODE ARGS`.
std::string selfProgram();

}  // namespace Bench
