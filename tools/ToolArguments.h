#pragma once
// The one argument of a build-time generator: its output path. `--help` (or `-h`) prints
// the usage and any other option is refused, so neither is taken for a path to write.
// And how a generator writes what it makes there.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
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

// Writes `text` to `path`; the reason it could not, naming the path, or none. The file
// is closed before answering: a short file's bytes reach the disk only then, and a full
// disk refuses them only then.
inline std::optional<std::string> writeOutputFile(const std::filesystem::path& path, std::string_view text) {
    errno = 0;
    std::ofstream out(path, std::ios::binary);
    if (out) out.write(text.data(), std::streamsize(text.size()));
    if (out) out.close();
    if (out) return std::nullopt;
    return "cannot write " + path.string() + (errno ? std::string(": ") + std::strerror(errno) : std::string());
}

}  // namespace velmora::tools
