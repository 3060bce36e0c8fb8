#pragma once
// The widget's two programs are installed side by side: `velmora-widget`, which has no
// GTK so a timeline request starts quickly, and `velmora-widget-host`, the desktop
// windows, which `velmora-widget` becomes when it is run without arguments and which
// runs each request as a `velmora-widget timeline` child.

#include <unistd.h>

#include <climits>
#include <string>

namespace velmora {

// The program `name` in the folder of this executable.
inline std::string siblingProgram(const std::string& name) {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return name;
    std::string self(path, static_cast<size_t>(length));
    auto slash = self.rfind('/');
    return slash == std::string::npos ? name : self.substr(0, slash + 1) + name;
}

}  // namespace velmora
