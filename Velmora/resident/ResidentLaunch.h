#pragma once
// How `velmora --background` becomes the resident: decided in main(), before anything of
// GTK or the app exists. Shared by `velmora` and `velmora-resident`, which are installed
// side by side.

#include <string>
#include <vector>

namespace velmora::ResidentLaunch {

// Whether the app already runs in this session (its bus name has an owner); none when
// there is no session bus to ask.
enum class AppState { running, notRunning, noSessionBus };
AppState appState();

// Replaces this process with the program `name` found beside this executable, with
// `arguments`; returns (with a line on standard error) only when that fails.
void execSibling(const std::string& name, const std::vector<std::string>& arguments);

// Starts the program `name` found beside this executable with `arguments`, detached.
void spawnSibling(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace velmora::ResidentLaunch
