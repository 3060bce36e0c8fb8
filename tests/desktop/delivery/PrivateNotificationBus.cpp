/*
 * Runs a private D-Bus daemon and, on it, a python-dbusmock process that plays the desktop's
 * notification server, so tests can see what was sent and act as the user. Starting writes a bus
 * configuration, spawns the daemon, puts its address in the environment, spawns the server and
 * polls until that owns its name. The other methods then talk to the server over one shared
 * connection, mostly through dbusmock's control interface: they read its log of calls, replace its
 * methods or make it emit signals. Starting must therefore come before anything that opens the
 * session bus.
 */
#include "PrivateNotificationBus.h"

#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {
namespace {

// Set by start() and cleared by stop(); 0 means there is no process to end.
GPid busPid = 0, serverPid = 0;

// The first call fixes the connection for good, so it must come after start() has set the bus
// address.
GDBusConnection* bus() {
    static GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return connection;
}

// A floating `parameters` is consumed by the call. A null `replyType` accepts a reply of any type.
// On failure the error is printed and the result is null, so callers that read the reply test it
// first.
GRef<GVariant> callMock(const char* method, GVariant* parameters, const char* replyType) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                  "org.freedesktop.DBus.Mock", method, parameters,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  5000, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "mock call %s failed: %s\n", method, error->message);
        g_error_free(error);
    }
    return GRef<GVariant>(reply, adopt);
}

// Waits for the process to end, since GLib was told to leave reaping to this code. Clearing `pid`
// makes a second stop() do nothing.
void kill(GPid& pid) {
    if (!pid) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    pid = 0;
}

}  // namespace

bool PrivateNotificationBus::start(std::string& error) {
    const auto dir = makeTempDir("bus");
    const auto config = dir / "session.conf";
    // No service directories are listed, so the bus has nothing to launch on demand. The stream is
    // a temporary: it closes at the end of this statement, and the file is complete before the
    // daemon reads it.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:tmpdir=" << dir.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string configArg = "--config-file=" + config.string();
    // With --nofork the spawned pid stays the daemon's own, the one stop() must signal. The
    // address goes to descriptor 1, which is the pipe read below.
    const char* busArgs[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1", nullptr};
    int out = -1;
    GError* spawnError = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(busArgs), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &busPid,
                                  nullptr, &out, nullptr, &spawnError)) {
        error = spawnError->message;
        g_error_free(spawnError);
        return false;
    }
    // The read blocks until the daemon prints its line; if it exits first, the pipe ends and the
    // address stays empty.
    std::string address;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') address += c;
    ::close(out);
    if (address.empty()) {
        error = "the bus printed no address";
        return false;
    }
    // Set before the server is spawned, because the server inherits this environment, and before
    // the first bus() below.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);

    // The server's log of calls goes to a file, not into the test's output.
    const std::string log = (dir / "notifications.log").string();
    const char* serverArgs[] = {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p",
                                "{\"capabilities\": \"body actions action-icons sound persistence\"}", "-l", log.c_str(),
                                nullptr};
    if (!g_spawn_async(nullptr, const_cast<char**>(serverArgs), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                       &serverPid, &spawnError)) {
        error = spawnError->message;
        g_error_free(spawnError);
        return false;
    }
    // Wait for the server's name, never a fixed sleep.
    for (int i = 0; i < 200; ++i) {
        // The bus itself answers this, so it works before the server is up. A failed call counts
        // as not yet.
        GRef<GVariant> owned(g_dbus_connection_call_sync(bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "NameHasOwner",
                                                         g_variant_new("(s)", "org.freedesktop.Notifications"),
                                                         G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
                                                         nullptr),
                             adopt);
        gboolean has = FALSE;
        if (owned) g_variant_get(owned.get(), "(b)", &has);
        if (has) return true;
        // 200 rounds of 50 ms give the server about 10 seconds, plus the time of the calls.
        g_usleep(50 * 1000);
    }
    error = "the mock notification server did not start";
    return false;
}

void PrivateNotificationBus::stop() {
    kill(serverPid);
    kill(busPid);
}

std::vector<PrivateNotificationBus::NotifyCall> PrivateNotificationBus::notifyCalls() {
    auto lastCalls = callMock("GetMethodCalls", g_variant_new("(s)", "Notify"), "(a(tav))");
    std::vector<NotifyCall> calls;
    if (!lastCalls) return calls;
    // The reply is a tuple holding one array; each entry is a timestamp and the call's arguments.
    GRef<GVariant> list(g_variant_get_child_value(lastCalls.get(), 0), adopt);
    for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
        GRef<GVariant> call(g_variant_get_child_value(list.get(), i), adopt);
        GRef<GVariant> args(g_variant_get_child_value(call.get(), 1), adopt);
        // Each argument is boxed in a variant: the child is the box, and its content is what
        // callers want.
        auto arg = [&](gsize n) {
            GRef<GVariant> boxed(g_variant_get_child_value(args.get(), n), adopt);
            return GRef<GVariant>(g_variant_get_variant(boxed.get()), adopt);
        };
        NotifyCall c;
        // Notify's arguments are application name, replaced id, icon, summary, body, actions,
        // hints and timeout, hence indexes 3 to 6.
        c.summary = g_variant_get_string(arg(3).get(), nullptr);
        c.body = g_variant_get_string(arg(4).get(), nullptr);
        auto actions = arg(5);
        for (gsize a = 0; a < g_variant_n_children(actions.get()); ++a) {
            GRef<GVariant> s(g_variant_get_child_value(actions.get(), a), adopt);
            c.actions.push_back(g_variant_get_string(s.get(), nullptr));
        }
        auto hints = arg(6);
        GVariantIter iter;
        g_variant_iter_init(&iter, hints.get());
        const char* key;
        GVariant* value;
        // `key` is borrowed from `hints`, but `value` is a new reference each round and must be
        // released.
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) c.hints[key] = g_variant_get_string(value, nullptr);
            g_variant_unref(value);
        }
        calls.push_back(c);
    }
    return calls;
}

int PrivateNotificationBus::methodCallCount(const std::string& method) {
    auto reply = callMock("GetMethodCalls", g_variant_new("(s)", method.c_str()), "(a(tav))");
    // -1 tells a failed query from a method that was not called.
    if (!reply) return -1;
    GRef<GVariant> list(g_variant_get_child_value(reply.get(), 0), adopt);
    return int(g_variant_n_children(list.get()));
}

uint32_t PrivateNotificationBus::nextNotificationId() {
    // The mock's counter is not on its interface: a method the test adds reads it.
    callMock("AddMethod",
             g_variant_new("(sssss)", "org.freedesktop.Notifications", "TestNextId", "", "u", "ret = self.next_id"), nullptr);
    // The added method is on the notification interface, not the mock's own, so callMock cannot
    // reach it.
    GError* error = nullptr;
    GRef<GVariant> reply(g_dbus_connection_call_sync(bus(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "TestNextId", nullptr,
                                                     G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error),
                         adopt);
    if (!reply) {
        std::fprintf(stderr, "reading the next notification id failed: %s\n", error->message);
        g_error_free(error);
        return 0;
    }
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    return id;
}

void PrivateNotificationBus::setCapabilities(const std::vector<std::string>& capabilities) {
    std::string list;
    // For body and actions the code becomes ret = ['body', 'actions']; an empty list gives ret =
    // [].
    for (const auto& capability : capabilities) list += (list.empty() ? "" : ", ") + ("'" + capability + "'");
    const std::string code = "ret = [" + list + "]";
    // clearCalls() does not undo this: the new answer stays for later tests until it is set again.
    callMock("AddMethod",
             g_variant_new("(sssss)", "org.freedesktop.Notifications", "GetCapabilities", "", "as", code.c_str()), nullptr);
}

void PrivateNotificationBus::clearCalls() { callMock("ClearCalls", nullptr, nullptr); }

void PrivateNotificationBus::emitActionInvoked(uint32_t id, const std::string& action) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
    g_variant_builder_add(&args, "v", g_variant_new_string(action.c_str()));
    // g_variant_new consumes the builder, so it needs no end or clear. "us" must match the types
    // added above, in order.
    callMock("EmitSignal", g_variant_new("(sssav)", "org.freedesktop.Notifications", "ActionInvoked", "us", &args), nullptr);
}

void PrivateNotificationBus::emitNotificationClosed(uint32_t id, uint32_t reason) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
    g_variant_builder_add(&args, "v", g_variant_new_uint32(reason));
    callMock("EmitSignal", g_variant_new("(sssav)", "org.freedesktop.Notifications", "NotificationClosed", "uu", &args), nullptr);
}

}  // namespace velmora::test
