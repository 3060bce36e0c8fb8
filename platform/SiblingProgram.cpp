#include "platform/SiblingProgram.h"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace velmora::platform {

std::string siblingProgram(const std::string& name) {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return name;
    path[length] = '\0';
    std::string self(path);
    auto slash = self.rfind('/');
    return slash == std::string::npos ? name : self.substr(0, slash + 1) + name;
}

bool spawnSiblingProgram(const std::string& name, const std::vector<std::string>& arguments, bool ownOutput) {
    std::string program = siblingProgram(name);
    std::vector<char*> argv{program.data()};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP GLib starts the program through an intermediate child
    // that ends at once, so the program is handed to init rather than to this process.
    auto flags = ownOutput ? GSpawnFlags(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL)
                           : G_SPAWN_DEFAULT;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
        std::fprintf(stderr, "velmora: cannot start %s: %s\n", program.c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
        return false;
    }
    return true;
}

}  // namespace velmora::platform
