#pragma once
// The folder the app and its extensions share: $XDG_DATA_HOME/velmora. Resolving it
// creates it with its Documents/ and Library/ folders, which every process expects.

#include <filesystem>

namespace velmora::platform {

class AppGroup {
public:
    // The container; created, with Documents/ and Library/, when missing.
    static std::filesystem::path containerURL();
};

// A file URL's text for a path ("file:///x/Documents/"); folders end in a slash.
std::string fileURLString(const std::filesystem::path& path, bool isDirectory);

}  // namespace velmora::platform
