#pragma once
// The two options every program of the system answers alike, before it reads anything
// else or opens a window: `--help` (or `-h`) prints the program's usage on standard
// output, `--version` its name and the build's version; both end the program with 0.

#include <optional>
#include <string>

namespace velmora::platform {

// The exit status when `argument` asked for help or the version (after printing the
// answer), or none when it is any other argument.
std::optional<int> answerProgramOption(const std::string& argument, const std::string& program, const std::string& usage);

// "velmora-intents (Velmora) 1.0.0, build 100".
std::string versionLine(const std::string& program);

}  // namespace velmora::platform
