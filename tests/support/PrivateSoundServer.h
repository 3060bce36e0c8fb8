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
#include <memory>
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

    // Makes the output's monitor the default input: what is played is what a program
    // recording from the default input hears.
    bool listenToOutput() { return pactl({"set-default-source", "speakers.monitor"}); }

    // Whether some program records from the server.
    bool recording() {
        auto launcher = childLauncher(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
        auto process = adoptGRef(g_subprocess_launcher_spawn(launcher.get(), nullptr, "pactl", "list", "short",
                                                             "source-outputs", nullptr));
        char* out = nullptr;
        bool answered = process && g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &out, nullptr, nullptr) &&
                        g_subprocess_get_successful(process.get());
        bool some = answered && out && *out;
        g_free(out);
        return some;
    }

    // Plays a sound file on the output; true once it has been played whole. The main
    // loop runs meanwhile, so the program under test keeps hearing it.
    bool play(const std::filesystem::path& file) {
        auto launcher = childLauncher();
        auto process = adoptGRef(g_subprocess_launcher_spawn(launcher.get(), nullptr, "paplay", file.c_str(), nullptr));
        if (!process) return false;
        // The flag outlives this call: a player that had to be stopped reports later.
        auto ended = std::make_shared<bool>(false);
        g_subprocess_wait_async(
            process.get(), nullptr,
            [](GObject*, GAsyncResult*, gpointer data) {
                std::unique_ptr<std::shared_ptr<bool>> done(static_cast<std::shared_ptr<bool>*>(data));
                **done = true;
            },
            new std::shared_ptr<bool>(ended));
        if (runMainLoopUntil([&] { return *ended; }, 20000)) return g_subprocess_get_successful(process.get());
        g_subprocess_force_exit(process.get());
        g_subprocess_wait(process.get(), nullptr, nullptr);
        return false;
    }

private:
    GRef<GSubprocessLauncher> childLauncher(GSubprocessFlags output = G_SUBPROCESS_FLAGS_STDOUT_SILENCE) {
        auto launcher = adoptGRef(g_subprocess_launcher_new(GSubprocessFlags(output | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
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
