#pragma once
// Runs one of the built executables with standard input and collects what it prints.

#include <string>
#include <vector>

namespace velmora::test {

struct ProcessResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

ProcessResult runTool(const std::string& tool, const std::vector<std::string>& arguments, const std::string& input = "");

}  // namespace velmora::test
