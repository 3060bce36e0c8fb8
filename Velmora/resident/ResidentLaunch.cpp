#include "Velmora/resident/ResidentLaunch.h"

#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace velmora::ResidentLaunch {
namespace {

// The program `name` in the folder of this executable.
std::string sibling(const std::string& name) {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return name;
    path[length] = '\0';
    std::string self(path);
    auto slash = self.rfind('/');
    return slash == std::string::npos ? name : self.substr(0, slash + 1) + name;
}

std::vector<char*> argumentVector(std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{program.data()};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

AppState appState() {
    GRef<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), adopt);
    if (!connection) return AppState::noSessionBus;
    GRef<GVariant> reply(g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "NameHasOwner",
                                                     g_variant_new("(s)", platform::BundleInfo::bundleIdentifier().c_str()),
                                                     G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr),
                         adopt);
    if (!reply) return AppState::noSessionBus;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned ? AppState::running : AppState::notRunning;
}

void execSibling(const std::string& name, const std::vector<std::string>& arguments) {
    std::string program = sibling(name);
    auto argv = argumentVector(program, arguments);
    ::execv(program.c_str(), argv.data());
    std::fprintf(stderr, "velmora: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
}

void spawnSibling(const std::string& name, const std::vector<std::string>& arguments) {
    std::string program = sibling(name);
    auto argv = argumentVector(program, arguments);
    GError* error = nullptr;
    // Not reaped here: GLib hands the child over so it never lingers as a zombie.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        std::fprintf(stderr, "velmora: cannot start %s: %s\n", program.c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

}  // namespace velmora::ResidentLaunch
