#pragma once
// The one argument of a build-time generator: its output path. `--help` (or `-h`) prints
// the usage and any other option is refused, so neither is taken for a path to write.

#include <iostream>
#include <optional>
#include <string_view>

namespace velmora::tools {

// The exit status to end with at once, or none when `argv[1]` is the output path.
inline std::optional<int> checkOutputArgument(int argc, char** argv, const char* usage) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << usage << std::endl;
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == 0) {
        std::cerr << usage << std::endl;
        return 2;
    }
    return std::nullopt;
}

}  // namespace velmora::tools
