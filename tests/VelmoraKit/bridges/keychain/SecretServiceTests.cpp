// The keychain over a real Secret Service: gnome-keyring in a private session bus that
// starts nothing by itself, then the same bus without a keyring, and no bus at all.
// Each state answers at once with the bridge's own texts and one line on standard
// error that never holds a secret.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include "VelmoraKit/bridges/keychain/KeychainBridge.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

// A session bus of this test's own: no service directories, so nothing starts unless
// the test starts it. Stopped (by its process id) when the test ends.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        folder_ = makeTempDir("bus");
        fs::create_directories(folder_ / "runtime");
        fs::permissions(folder_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(folder_ / "session.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string config = "--config-file=" + (folder_ / "session.conf").string();
        const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr};
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                      &pid_, nullptr, &out, nullptr, &error)) {
            ADD_FAILURE() << "dbus-daemon: " << error->message;
            g_error_free(error);
            return;
        }
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        close(out);
        address_ = line;
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
        g_setenv("XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), TRUE);
        g_unsetenv("GNOME_KEYRING_CONTROL");
        g_unsetenv("DISPLAY");
    }
    ~PrivateSessionBus() {
        // The shared connection must not end this process when its bus goes away.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        secret_service_disconnect();
        if (keyringPid_ > 0) kill(keyringPid_, SIGTERM);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool isRunning() const { return !address_.empty(); }

    // gnome-keyring with a fresh "login" keyring, unlocked and the default; with
    // "--replace" first, in place of the one running.
    bool startKeyring(const char* first = nullptr) {
        std::vector<const char*> argv = {"gnome-keyring-daemon"};
        if (first) argv.push_back(first);
        for (const char* option : {"--unlock", "--components=secrets", "--daemonize"}) argv.push_back(option);
        argv.push_back(nullptr);
        int in = -1, out = -1;
        GPid pid;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), nullptr,
                                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                                      &in, &out, nullptr, &error)) {
            ADD_FAILURE() << "gnome-keyring-daemon: " << error->message;
            g_error_free(error);
            return false;
        }
        const std::string password = "test-password";  // no newline: it would be part of it
        if (write(in, password.data(), password.size()) != ssize_t(password.size())) return false;
        close(in);
        std::string printed;
        char buffer[256];
        for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) printed.append(buffer, size_t(n));
        close(out);
        waitpid(pid, nullptr, 0);
        if (auto at = printed.find("GNOME_KEYRING_PID="); at != std::string::npos)
            keyringPid_ = std::atoi(printed.c_str() + at + 18);
        return waitForService();
    }

    // gnome-keyring as a session without a login keyring starts it: no password given,
    // so no keyring is made and none is the default. It ends with the bus.
    bool startKeyringWithoutPassword() {
        const char* argv[] = {"gnome-keyring-daemon", "--start", "--components=secrets", nullptr};
        gint status = -1;
        GError* error = nullptr;
        if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                          GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                          nullptr, nullptr, nullptr, &status, &error)) {
            ADD_FAILURE() << "gnome-keyring-daemon: " << error->message;
            g_error_free(error);
            return false;
        }
        return waitForService();
    }

private:
    // Waits for the name on the bus, never a fixed sleep.
    static bool waitForService() {
        const char* wait[] = {"gdbus", "wait", "--session", "--timeout", "10", "org.freedesktop.secrets", nullptr};
        gint status = -1;
        if (!g_spawn_sync(nullptr, const_cast<char**>(wait), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                          nullptr, &status, nullptr))
            return false;
        return g_spawn_check_wait_status(status, nullptr);
    }

    fs::path folder_;
    GPid pid_ = 0;
    pid_t keyringPid_ = 0;
    std::string address_;
};

std::vector<std::string> run(const std::string& source) {
    ScriptRun script;
    EXPECT_TRUE(script.run(source, ScriptRun::inlineInfo(), 60000)) << source;
    return script.delegate.events;
}

std::string value(const std::string& expression) {
    auto events = run("try { log(String(" + expression + ")) } catch (e) { log('threw: ' + e.message) }");
    return events.empty() ? "" : events.front().substr(4);
}

TEST(SecretService, NoServiceLockedAndUnlockedKeyrings) {
    KeychainBackend::setCurrent(nullptr);  // the Secret Service

    // No session bus at all: at once, the bridge's texts.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (testHome() / "no-bus").string()).c_str(), TRUE);
    testing::internal::CaptureStderr();
    EXPECT_EQ(value("Keychain.contains('token')"), "false");
    EXPECT_EQ(value("Keychain.set('token', 's3cr3t-value')"),
              "threw: Cannot set value for key 'token' to keychain: no Secret Service (org.freedesktop.secrets) is available.");
    EXPECT_EQ(value("Keychain.get('token')"), "threw: The key 'token' does not exist in the keychain.");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Velmora keychain: no Secret Service (org.freedesktop.secrets) is available"), std::string::npos) << said;
    EXPECT_EQ(said.find("s3cr3t"), std::string::npos) << said;

    // A bus on which nobody provides the Secret Service.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    EXPECT_EQ(value("Keychain.set('token', 's3cr3t-value')"),
              "threw: Cannot set value for key 'token' to keychain: no Secret Service (org.freedesktop.secrets) is available.");
    EXPECT_EQ(value("Keychain.contains('token')"), "false");

    // gnome-keyring: stored, updated, read, removed.
    ASSERT_TRUE(bus.startKeyring());
    EXPECT_EQ(value("(Keychain.set('token', 'one'), Keychain.set('token', 'zwei ü'), Keychain.get('token'))"), "zwei ü");
    EXPECT_EQ(value("Keychain.contains('token')"), "true");
    {
        // One item, with the app's attributes; the protection class of the add.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, (gpointer) "account", (gpointer) "token");
        GError* error = nullptr;
        auto service = adoptGRef(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
        ASSERT_TRUE(service) << (error ? error->message : "");
        GList* items = secret_service_search_sync(service.get(), nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
        ASSERT_EQ(g_list_length(items), 1u);
        auto* item = static_cast<SecretItem*>(items->data);
        GHashTable* stored = secret_item_get_attributes(item);
        EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(stored, "service")), "app.velmora.Velmora.UserKeychain");
        EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(stored, "access-group")), "VELMORATM1.app.velmora.Velmora");
        EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(stored, "accessible")), "kSecAttrAccessibleAfterFirstUnlock");
        g_hash_table_unref(stored);
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(attributes);
    }
    // A key holding a null character names no item. The Secret Service keeps keys as
    // text that ends there, so these reached "token": replaced its value, removed it.
    EXPECT_EQ(value("Keychain.set('token\\0copy', 'other')").rfind("threw: Cannot set value for key 'token", 0), 0u);
    EXPECT_EQ(value("Keychain.contains('token\\0copy')"), "false");
    EXPECT_EQ(value("Keychain.get('token\\0copy')").rfind("threw: The key 'token", 0), 0u);
    EXPECT_EQ(value("Keychain.remove('token\\0copy')").rfind("threw: The key 'token", 0), 0u);
    EXPECT_EQ(value("Keychain.get('token')"), "zwei ü");
    // A value larger than a D-Bus message may be would make the bus drop the connection,
    // which ends this process: it is refused before it is sent, new or replacing, and the
    // keychain goes on working. One of the largest size allowed is kept whole.
    EXPECT_EQ(value("Keychain.set('huge', 'x'.repeat(65 * 1024 * 1024))"), "threw: Cannot set value for key 'huge' to keychain: the value is larger than the 4 MiB an item may hold.");
    EXPECT_EQ(value("Keychain.set('token', 'x'.repeat(65 * 1024 * 1024))"), "threw: Cannot set value for key 'token' to keychain: the value is larger than the 4 MiB an item may hold.");
    EXPECT_EQ(value("Keychain.contains('huge')"), "false");
    EXPECT_EQ(value("Keychain.get('token')"), "zwei ü");
    EXPECT_EQ(value("(() => { const v = 'y'.repeat(4 * 1024 * 1024); Keychain.set('large', v); return Keychain.get('large') === v })()"),
              "true");
    EXPECT_EQ(value("(Keychain.remove('large'), Keychain.contains('large'))"), "false");
    // Another group is another item.
    KeychainStore other{"app.velmora.Velmora.UserKeychain", std::string("OTHER.group"),
                        KeychainStore::Accessibility::afterFirstUnlock};
    EXPECT_FALSE(other.contains("token"));
    EXPECT_TRUE(other.set({'x'}, "token"));
    EXPECT_EQ(value("Keychain.get('token')"), "zwei ü");
    EXPECT_EQ(value("(Keychain.remove('token'), Keychain.contains('token'))"), "false");
    EXPECT_TRUE(other.contains("token"));

    // A locked keyring reads as absent and refuses to store, without any prompt.
    EXPECT_EQ(value("(Keychain.set('kept', 'v'), Keychain.get('kept'))"), "v");
    {
        GError* error = nullptr;
        auto connection = adoptGRef(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        ASSERT_TRUE(connection);
        GVariant* alias = g_dbus_connection_call_sync(connection.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                      "org.freedesktop.Secret.Service", "ReadAlias",
                                                      g_variant_new("(s)", "default"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                      nullptr, &error);
        ASSERT_TRUE(alias) << error->message;
        const char* path = nullptr;
        g_variant_get(alias, "(&o)", &path);
        const char* paths[] = {path};
        GVariant* locked = g_dbus_connection_call_sync(
            connection.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
            g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        ASSERT_TRUE(locked) << error->message;
        g_variant_unref(locked);
        g_variant_unref(alias);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(value("Keychain.contains('kept')"), "false");
    EXPECT_EQ(value("Keychain.get('kept')"), "threw: The key 'kept' does not exist in the keychain.");
    EXPECT_EQ(value("Keychain.set('kept', 'hidden-value')"), "threw: Cannot set value for key 'kept' to keychain: the default keyring is locked.");
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Velmora keychain: the default keyring is locked"), std::string::npos) << said;
    EXPECT_EQ(said.find("hidden-value"), std::string::npos) << said;
}

// A session whose keyring daemon has no login keyring (started without a password) has
// no default keyring: storing fails and the script's error says so. The README's advice
// for such a session, the daemon replaced by one that unlocks with a password, makes the
// login keyring, which then stores.
TEST(SecretService, NoDefaultKeyringIsNamedAndTheAdvisedUnlockMendsIt) {
    KeychainBackend::setCurrent(nullptr);  // the Secret Service
    const std::string dataHome = g_getenv("XDG_DATA_HOME") ? g_getenv("XDG_DATA_HOME") : "";
    // No keyring of an earlier test: the daemon reads its keyrings there.
    g_setenv("XDG_DATA_HOME", makeTempDir("no-keyring").c_str(), TRUE);
    {
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(bus.startKeyringWithoutPassword());
        EXPECT_EQ(value("Keychain.set('token', 'v')"),
                  "threw: Cannot set value for key 'token' to keychain: the Secret Service has no default keyring.");
        EXPECT_EQ(value("Keychain.contains('token')"), "false");

        ASSERT_TRUE(bus.startKeyring("--replace"));
        // A process started after the replacement: this one's connection knew the daemon
        // that was replaced.
        secret_service_disconnect();
        EXPECT_EQ(value("(Keychain.set('token', 'v'), Keychain.get('token'))"), "v");
    }
    g_setenv("XDG_DATA_HOME", dataHome.c_str(), TRUE);
}

}  // namespace
