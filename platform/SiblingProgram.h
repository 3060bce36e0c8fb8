#pragma once
// The programs of this system are installed side by side: one starts another from the
// folder of its own executable, so a build folder and an installed system both find the
// programs that belong to them rather than whatever another install put on the PATH.

#include <string>
#include <vector>

namespace velmora::platform {

// The path of the program `name` in the folder of this executable (`name` alone when
// that folder cannot be read).
std::string siblingProgram(const std::string& name);

// Starts the program `name` found beside this executable with `arguments`, detached: it
// is never this process's child, so it outlives it and never lingers as a zombie. False,
// with a line on standard error, when it could not start. `ownOutput`: it gets no
// standard input and writes to no standard output or error of this process, so whoever
// reads this process's output does not wait for the program to end.
bool spawnSiblingProgram(const std::string& name, const std::vector<std::string>& arguments, bool ownOutput = false);

}  // namespace velmora::platform
