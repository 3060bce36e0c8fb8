#include "platform/SignalDeadline.h"

#include <glib-unix.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::platform;

namespace {

// The status of `pid`, or none when it has not ended within `limit` (it is then killed).
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

}  // namespace

// A process whose main thread never comes back (a script's endless loop) still ends on
// each termination signal, with the status a shell gives it.
TEST(SignalDeadline, EndsAProcessWhoseMainThreadNeverAnswersTheSignal) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            // As in the app: the main loop's own handler, which would quit normally, but
            // the main thread never turns the loop.
            g_unix_signal_add(signal, +[](gpointer) -> gboolean { _exit(0); }, nullptr);
            startSignalDeadline(std::chrono::milliseconds(100));
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();  // busy elsewhere for ever: no main loop turns
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::kill(pid, signal);
        auto status = waitFor(pid, std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value()) << "still running after the signal";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by the signal itself, not by the deadline";
        EXPECT_EQ(WEXITSTATUS(*status), 128 + signal);
    }
}
