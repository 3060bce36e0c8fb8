#pragma once
// A private bus standing in for the system bus, with one python-dbusmock service on
// it (a built-in template such as "upower", or a template file of ours). The process's
// system-bus address points at it from construction on.

#include "support/TestSupport.h"
#include "platform/GRef.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace velmora::test {

class MockSystemService {
public:
    MockSystemService(const std::string& busName, const std::string& dbusmockTemplate, const std::string& parameters = "{}")
        : busName_(busName) {
        bus_ = adoptGRef(g_test_dbus_new(G_TEST_DBUS_NONE));
        g_test_dbus_up(bus_.get());
        address_ = g_test_dbus_get_bus_address(bus_.get());
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        auto launcher = adoptGRef(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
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
        if (mock_) g_subprocess_force_exit(mock_.get());
        connection_.reset();
        // Stopped, not taken down: libraries keep their system-bus connection for the
        // rest of the process, which taking down would wait for.
        g_test_dbus_stop(bus_.get());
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
    std::string busName_;
    GRef<GTestDBus> bus_;
    std::string address_;
    GRef<GSubprocess> mock_;
    GRef<GDBusConnection> connection_;
};

}  // namespace velmora::test
