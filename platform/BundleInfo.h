#pragma once
// Facts about the build, fixed when the project is configured.

#include <string>

namespace velmora::platform {

struct BundleInfo {
    static const std::string& appName();
    static const std::string& version();       // "1.0.0"
    static const std::string& build();         // build number
    static const std::string& bundleIdentifier();
};

// Folder of the installed resources: <executable dir>/../share/app.velmora.Velmora.
std::string resourcesDirectory();
// Path of a resource file by its relative name inside the resources folder.
std::string resourcePath(const std::string& relativeName);

}  // namespace velmora::platform
