/*
 * Asks the session bus whether the app's name has an owner, and starts programs installed beside
 * this one, either in place of this process or next to it. The functions share no state: each call
 * to appState asks the bus anew, so its answer holds only for the moment it was given.
 */
#include "Velmora/resident/ResidentLaunch.h"

#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/SiblingProgram.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora::ResidentLaunch {
namespace {

// The pointers lead into `program` and `arguments`, so both must outlive the result and stay
// unchanged. One argument gives three entries: the program, the argument and the null that execv
// needs at the end.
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
    // A bus that fails to answer counts as no bus at all.
    if (!reply) return AppState::noSessionBus;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned ? AppState::running : AppState::notRunning;
}

void execSibling(const std::string& name, const std::vector<std::string>& arguments) {
    std::string program = platform::siblingProgram(name);
    auto argv = argumentVector(program, arguments);
    ::execv(program.c_str(), argv.data());
    std::fprintf(stderr, "velmora: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
}

void spawnSibling(const std::string& name, const std::vector<std::string>& arguments) {
    platform::spawnSiblingProgram(name, arguments);
}

}  // namespace velmora::ResidentLaunch
