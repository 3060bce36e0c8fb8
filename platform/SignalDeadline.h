#pragma once

#include <chrono>

namespace velmora::platform {

// Ends the process when a termination signal (SIGTERM, SIGINT, SIGHUP) has not ended it
// within `grace`, with the status a shell gives such a signal (128 + its number). A GUI
// program quits on these signals from its main loop, saving first; a script that holds
// the main thread (an endless loop) never lets that loop turn, and the program would
// outlive every `kill` but SIGKILL. Watches from a thread of its own; start it once.
void startSignalDeadline(std::chrono::milliseconds grace);

}  // namespace velmora::platform
