#pragma once
// A private bus standing in for the system bus, with one python-dbusmock service on
// it (a built-in template such as "upower", or a template file of ours). The process's
// system-bus address points at it from construction on.
//
// Both processes are children of the test that end with it: the destructor stops and
// reaps them, and a test process that is killed takes them along (parent-death signal),
// so no bus or mock outlives its test.

#include "support/TestSupport.h"
#include "platform/GRef.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmora::test {

class MockSystemService {
public:
    MockSystemService(const std::string& busName, const std::string& dbusmockTemplate, const std::string& parameters = "{}")
        : busName_(busName), folder_(makeTempDir("system-bus")) {
        // A bus that starts nothing by itself: the test starts exactly the service it needs.
        writeFile(folder_ / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:tmpdir=" +
                      folder_.string() +
                      "</listen><auth>EXTERNAL</auth>"
                      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        const std::string config = "--config-file=" + (folder_ / "bus.conf").string();
        auto daemonLauncher = childLauncher(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        daemon_ = adoptGRef(g_subprocess_launcher_spawn(daemonLauncher.get(), nullptr, "dbus-daemon", config.c_str(), "--nofork",
                                                        "--print-address=1", nullptr));
        if (!daemon_) return;
        auto lines = adoptGRef(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
        GCharPtr address(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
        if (!address) return;
        address_ = address.get();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        auto launcher = childLauncher(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
        g_subprocess_launcher_setenv(launcher.get(), "DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), TRUE);
        // Debian's python: another one on PATH may lack the module.
        mock_ = adoptGRef(g_subprocess_launcher_spawn(launcher.get(), nullptr, "/usr/bin/python3", "-m", "dbusmock", "--system",
                                                      "--template", dbusmockTemplate.c_str(), "-p", parameters.c_str(), nullptr));
        connection_ = adoptGRef(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }
    ~MockSystemService() {
        if (mock_) {
            g_subprocess_force_exit(mock_.get());
            g_subprocess_wait(mock_.get(), nullptr, nullptr);
        }
        if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
        connection_.reset();
        if (daemon_) {
            g_subprocess_send_signal(daemon_.get(), SIGTERM);
            g_subprocess_wait(daemon_.get(), nullptr, nullptr);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    MockSystemService(const MockSystemService&) = delete;
    MockSystemService& operator=(const MockSystemService&) = delete;

    // Waits for the service to own its name (a name watch wakes the main loop).
    bool ready() {
        if (!mock_ || !connection_) return false;
        bool owned = false;
        guint watch = g_bus_watch_name_on_connection(
            connection_.get(), busName_.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr, &owned,
            nullptr);
        bool result = runMainLoopUntil([&] { return owned; }, 10000);
        g_bus_unwatch_name(watch);
        return result;
    }

    // Calls a method of the mock's control interface on `path`.
    bool callMock(const char* path, const char* method, GVariant* parameters) {
        GErrorHolder error;
        auto reply = adoptGRef(g_dbus_connection_call_sync(connection_.get(), busName_.c_str(), path, "org.freedesktop.DBus.Mock",
                                                           method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                           error.out()));
        EXPECT_TRUE(reply) << (error.get() ? error.get()->message : "");
        return bool(reply);
    }

    // A property of an object of the service; null when it cannot be read.
    GRef<GVariant> property(const char* path, const char* interface, const char* name) {
        auto reply = adoptGRef(g_dbus_connection_call_sync(connection_.get(), busName_.c_str(), path,
                                                           "org.freedesktop.DBus.Properties", "Get",
                                                           g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"),
                                                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
        if (!reply) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        return adoptGRef(value);
    }

private:
    // A launcher whose children die with the test process.
    static GRef<GSubprocessLauncher> childLauncher(GSubprocessFlags flags) {
        auto launcher = adoptGRef(g_subprocess_launcher_new(flags));
        g_subprocess_launcher_set_child_setup(launcher.get(), [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, nullptr);
        return launcher;
    }

    std::string busName_;
    std::filesystem::path folder_;
    GRef<GSubprocess> daemon_;
    std::string address_;
    GRef<GSubprocess> mock_;
    GRef<GDBusConnection> connection_;
};

}  // namespace velmora::test
