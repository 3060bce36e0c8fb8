#pragma once
// Runs one of the built executables with standard input and collects what it prints.

#include <chrono>
#include <string>
#include <vector>

namespace velmora::test {

struct ProcessResult {
    int exitStatus = -1;     // -1 when it did not exit normally
    bool killed = false;     // still running at the limit, so killed
    double seconds = 0;      // how long it ran
    std::string out;
    std::string err;
};

// Whether the tool sees this process's display. Tools run headless unless a test starts a
// display of its own for them (its virtual display for web views): a developer's session
// must neither get windows opened on it nor have its clipboard used.
enum class ToolDisplay { none, inherited };

// A process still running after `limit` is killed: a hanging executable fails its test
// instead of stalling the suite.
ProcessResult runTool(const std::string& tool, const std::vector<std::string>& arguments, const std::string& input = "",
                      std::chrono::seconds limit = std::chrono::seconds(60), ToolDisplay display = ToolDisplay::none);

}  // namespace velmora::test
