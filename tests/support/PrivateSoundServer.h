#pragma once
// A sound server of the test's own: PulseAudio with a null output (and, for tests that
// record, the output's monitor as the default input), in a folder of its own, reached
// through PULSE_SERVER from construction on. libpulse speaks to it as it speaks to a
// desktop's PulseAudio or PipeWire.
//
// The server is a child of the test that ends with it: the destructor stops and reaps
// it, and a test process that is killed takes it along (parent-death signal).

#include "support/TestSupport.h"
#include "platform/GRef.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

class PrivateSoundServer {
public:
    PrivateSoundServer() : folder_(makeTempDir("sound-server")) {
        const char* old = std::getenv("PULSE_SERVER");
        if (old) previousServer_ = old;
        std::filesystem::create_directories(folder_ / "runtime");
        std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all);
        socket_ = (folder_ / "runtime" / "native").string();
        const std::string protocol = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        auto launcher = childLauncher();
        server_ = adoptGRef(g_subprocess_launcher_spawn(launcher.get(), nullptr, "pulseaudio", "-n", "--daemonize=no",
                                                        "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr",
                                                        "-L", "module-null-sink sink_name=speakers", "-L",
                                                        protocol.c_str(), nullptr));
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    }
    ~PrivateSoundServer() {
        if (server_) {
            g_subprocess_send_signal(server_.get(), SIGTERM);
            g_subprocess_wait(server_.get(), nullptr, nullptr);
        }
        if (previousServer_) setenv("PULSE_SERVER", previousServer_->c_str(), 1);
        else unsetenv("PULSE_SERVER");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Waits until the server answers.
    bool ready() {
        return server_ && runMainLoopUntil([&] { return std::filesystem::exists(socket_) && pactl({"info"}); }, 10000);
    }

    // Runs `pactl ARGUMENTS...` against the server; false when it failed.
    bool pactl(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv{"pactl"};
        for (const auto& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        auto launcher = childLauncher();
        GErrorHolder error;
        auto process = adoptGRef(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
        return process && g_subprocess_wait_check(process.get(), nullptr, nullptr);
    }

private:
    GRef<GSubprocessLauncher> childLauncher() {
        auto launcher = adoptGRef(g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                                             G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
        // Its configuration and state stay in the folder, never the developer's.
        g_subprocess_launcher_setenv(launcher.get(), "HOME", folder_.c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "XDG_CONFIG_HOME", (folder_ / "config").c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "PULSE_SERVER", ("unix:" + socket_).c_str(), TRUE);
        g_subprocess_launcher_set_child_setup(launcher.get(), [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, nullptr);
        return launcher;
    }

    std::filesystem::path folder_;
    std::string socket_;
    std::optional<std::string> previousServer_;
    GRef<GSubprocess> server_;
};

}  // namespace velmora::test
