// An interactive shell over a running library: builds a small topology in
// the input models (Port-Channel1 over Ethernet1 and Ethernet2 in VLANs 10
// and 20, Ethernet3 in VLAN 10, Ethernet3.30 in VLAN 30), starts the library
// on it, and walks it from its Root through generic access, reading
// commands from standard input. On a terminal it prompts and edits lines
// (history, completion); a script piped in gets nothing but the answers;
// failed commands go to standard error and make the exit code 1.
#include <unistd.h>
#include "Cli.h"
#include "DemoTopology.h"
#include "ShellEditor.h"
#include "ShellSetup.h"

#include <iostream>

#include "bridging/VlanPortStatus.h"
#include "bridging/VlanStatus.h"
#include "derivation/Root.h"
#include "interface/EthLagIntfStatus.h"
#include "introspection/TypeRegistry.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Activity.h"
#include "mox/Shell.h"

namespace {

char const* const usageText =
    "usage: durmel-shell\n"
    "Starts the library on a small topology and reads shell commands from standard input\n"
    "(help lists them); answers go to standard output, failed commands to standard error.";

}  // namespace

int main(int argc, char** argv) {
  return Cli::run("durmel-shell", [&] {
    CLI::App app;
    Cli::setUp(app, usageText);
    if (auto rc = Cli::parse(app, argc, argv)) return *rc;

    DemoTopology::Inputs const in = DemoTopology::build();
    auto root = Durmel::rootFactory("durmel");
    root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", in.vlans, in.lags, in.published);
    Mox::activityManager()->runUntilIdle(10.0);

    Mox::GenericShell shell(Mox::toGeneric(root));
    ShellSetup::addInputModelReaders(shell);
    shell.errorStreamIs(&std::cerr, Cli::programName() + ": ");

    bool const interactive = isatty(STDIN_FILENO) == 1;
    if (interactive) std::cout << "Durmel over a small topology; help lists the commands.\n";
    if (interactive && ShellEditor::usable()) {
      ShellEditor::Editor editor(shell, std::cout, "durmel> ");
      editor.run();
      return 0;
    }
    shell.run(std::cin, std::cout, interactive ? "durmel> " : "");
    // A script with a failed command fails, after running to its end.
    return shell.errors() ? int(Cli::exitFailure) : int(Cli::exitOk);
  });
}
