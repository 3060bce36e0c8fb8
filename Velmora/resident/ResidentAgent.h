#pragma once
// The resident instance started at login (`velmora --background`) while the app does not
// run: `velmora` hands its process over to `velmora-resident` (ResidentLaunch.h), a plain
// GLib program that hosts the notification delivery agent and nothing else. It links no
// GTK bindings and opens no display: a display connection with its GL context, the theme,
// the app's own start-up and the relocations of the app's C++ libraries would make a
// process that mostly sleeps several times bigger than the agent it hosts.
//
// It holds the agent's bus name (only one process of the session delivers), so clicks on
// the notifications it showed come back to it:
//   - a run link runs its script in the notification run context, in a process of its
//     own (`velmora-notification-agent --run-clicked`) that ends when the run no longer
//     shows or holds anything, so the resident returns to its size after every run;
//   - the app's other links, and a click on a notification without a link, start
//     `velmora` with that request (a running app receives it as any second `velmora`);
//   - other URLs open on the desktop.
// It does not claim the app's own bus name: a later `velmora` starts the app with its
// main window, and that app, finding the agent's name taken, leaves delivery to the
// resident. A resident that finds the name taken ends, changing nothing.

#include <functional>
#include <string>
#include <vector>

namespace velmora {

class ResidentAgent {
public:
    // Starts the app (`velmora`) with these arguments, not waiting for it.
    using AppLauncher = std::function<void(const std::vector<std::string>& arguments)>;

    // Runs the resident until it has nothing left to do (another process delivers, or the
    // session bus went away) and returns the exit status.
    static int run(AppLauncher launchApp);
};

}  // namespace velmora
