#include "platform/ProgramOptions.h"

#include "platform/BundleInfo.h"

#include <iostream>

namespace velmora::platform {

std::optional<int> answerProgramOption(const std::string& argument, const std::string& program, const std::string& usage) {
    if (argument == "--help" || argument == "-h") {
        std::cout << usage;
        if (!usage.empty() && usage.back() != '\n') std::cout << '\n';
    } else if (argument == "--version") {
        std::cout << versionLine(program) << '\n';
    } else {
        return std::nullopt;
    }
    std::cout.flush();
    // Help that could not be written (a closed pipe, a full disk) is no answer.
    return std::cout ? 0 : 2;
}

std::string versionLine(const std::string& program) {
    return program + " (" + BundleInfo::appName() + ") " + BundleInfo::version() + ", build " + BundleInfo::build();
}

}  // namespace velmora::platform
