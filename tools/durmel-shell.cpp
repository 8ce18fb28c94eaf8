// An interactive shell over a running library: builds a small topology in
// the input models (Port-Channel1 over Ethernet1 and Ethernet2 in VLANs 10
// and 20, Ethernet3 in VLAN 10, Ethernet3.30 in VLAN 30), starts the library
// on it, and walks it from its Root through generic access, reading
// commands from standard input. On a terminal it prompts and edits lines
// (history, completion); a script piped in gets nothing but the answers.
#include "DemoTopology.h"
#include "ShellEditor.h"
#include "ShellSetup.h"
#include <unistd.h>

#include <iostream>

#include "bridging/VlanPortStatus.h"
#include "bridging/VlanStatus.h"
#include "derivation/Root.h"
#include "interface/EthLagIntfStatus.h"
#include "introspection/TypeRegistry.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Activity.h"
#include "mox/Shell.h"

using Bridging::VlanId;
using Kavro::IntfId;

int main() {
  try {
    DemoTopology::Inputs const in = DemoTopology::build();
    auto root = Durmel::rootFactory("durmel");
    root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", in.vlans, in.lags, in.published);
    Mox::activityManager()->runUntilIdle(10.0);

    Mox::GenericShell shell(Mox::toGeneric(root));
    ShellSetup::addInputModelReaders(shell);

    bool const interactive = isatty(STDIN_FILENO) == 1;
    if (interactive) std::cout << "Durmel over a small topology; help lists the commands.\n";
    if (interactive && ShellEditor::usable()) {
      ShellEditor::Editor editor(shell, std::cout, "durmel> ");
      editor.run();
      return 0;
    }
    shell.run(std::cin, std::cout, interactive ? "durmel> " : "");
    return 0;
  } catch (std::exception const& e) {
    std::cerr << "durmel-shell: " << e.what() << "\n";
    return 1;
  }
}
