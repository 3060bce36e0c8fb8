#pragma once
// The resident instance started at login (`velmora --background`) while the app does not
// run: a plain GLib process that hosts the notification delivery agent and nothing else.
// It starts no GTK and opens no display — a display connection with its GL context, the
// theme and the app's own start-up would make a process that mostly sleeps many times
// bigger than the agent it hosts.
//
// It holds the agent's bus name (only one process of the session delivers), so clicks on
// the notifications it showed come back to it:
//   - a run link runs its script here, in the notification run context;
//   - the app's other links, and a click on a notification without a link, start
//     `velmora` with that request (a running app receives it as any second `velmora`);
//   - other URLs open on the desktop.
// It does not claim the app's own bus name: a later `velmora` starts the app with its
// main window, and that app leaves delivery to the resident.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ResidentAgent {
public:
    // Starts the program (`velmora`) with these arguments, not waiting for it.
    using AppLauncher = std::function<void(const std::vector<std::string>& arguments)>;

    // Runs the resident until its bus connection ends, and returns the exit status; none
    // when this process must be the app after all: there is no session bus, or the app
    // already runs (a `--background` reaches it as any second `velmora` does).
    static std::optional<int> run(AppLauncher launchApp);

    // Starts this very executable with `arguments`, detached.
    static void launchSelf(const std::vector<std::string>& arguments);
};

}  // namespace velmora
