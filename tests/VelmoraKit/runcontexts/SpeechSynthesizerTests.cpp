/*
 * Checks a speech synthesizer that talks to speech-dispatcher over a Unix socket, once with no
 * daemon to reach and once with a daemon that stalls. The stalling daemon runs inside the test
 * process, on a thread of its own, and speaks just enough of the line protocol to take texts and
 * record them. Each test steers the synthesizer to its own socket through an environment variable
 * set before the synthesizer is constructed. The daemon's state is shared between its thread and
 * the test under one mutex, and the daemon must outlive the synthesizer connected to it.
 */
#include "VelmoraKit/runcontexts/SpeechSynthesizer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {
namespace {

TEST(SpeechDispatcherSynthesizerTest, WithoutADaemonSpeakingIsSilentAndSaysWhy) {
    // An empty runtime folder holds no speech-dispatcher socket.
    auto runtimeDir = test::makeTempDir("runtime");
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string because the pointer from getenv may refer to storage that the setenv
    // below replaces.
    std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    // An address in this variable could lead to a socket outside the empty folder, as the second
    // test does on purpose.
    unsetenv("SPEECHD_ADDRESS");

    SpeechDispatcherSynthesizer synthesizer;
    synthesizer.speak("Hello");
    // A second text after a failed first one shows that the failure neither raises nor is
    // forgotten.
    synthesizer.speak("Again");
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(synthesizer.lastFailure());
    EXPECT_FALSE(synthesizer.lastFailure()->empty());

    if (previous) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

// A speech-dispatcher that takes its time over a text: it answers the greeting at once
// but answers a request to speak only once the test lets it (or after a long while).
class SlowSpeechDaemon {
public:
    // The socket is bound and listening before the thread starts, so a client that connects right
    // after construction is queued by the kernel even if accept has not run yet.
    explicit SlowSpeechDaemon(const std::string& socketPath) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the array holds keeps the terminating zero of the
        // zero-initialised address.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 1), 0);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: release() wakes a stalled reply, the join waits until the client has hung
    // up, and the listener closes once the thread no longer uses it. A client must have connected
    // and gone by then, or the join waits on.
    ~SlowSpeechDaemon() {
        release();
        thread_.join();
        close(listener_);
    }
    void release() {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the waiting thread cannot miss it, and left true so that later
        // requests are answered without a stall.
        released_ = true;
        changed_.notify_all();
    }
    bool hasAnswered() {
        std::lock_guard lock(mutex_);
        return answered_;
    }
    std::vector<std::string> texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    // Serves a single client until it hangs up, switching between reading commands and, after
    // SPEAK, reading the lines of a text.
    void serve() {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        std::string pending, text;
        bool receiving = false;
        char buffer[4096];
        auto answer = [&](const char* line) { return write(client, line, std::strlen(line)) > 0; };
        for (ssize_t n; (n = read(client, buffer, sizeof buffer)) > 0;) {
            // A read may bring half a line or several, so bytes collect here and only complete
            // lines are taken off the front.
            pending.append(buffer, size_t(n));
            for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (receiving) {
                    // A lone dot ends the text. Other lines are joined with a newline, which the
                    // first line goes without.
                    if (line != ".") {
                        text += (text.empty() ? "" : "\n") + line;
                        continue;
                    }
                    receiving = false;
                    std::lock_guard lock(mutex_);
                    // The text is recorded before the reply goes out, so a client that has its
                    // reply can count on texts() showing it. The exchange leaves the buffer empty
                    // for the next message.
                    texts_.push_back(std::exchange(text, {}));
                    answer("225-1\r\n225 OK MESSAGE QUEUED\r\n");
                } else if (strncasecmp(line.c_str(), "SPEAK", 5) == 0) {
                    std::unique_lock lock(mutex_);
                    // Waiting gives up the mutex, so the test can call release() and hasAnswered()
                    // meanwhile. The time limit turns a synthesizer that waits for its reply into
                    // a failed check instead of a hang.
                    changed_.wait_for(lock, std::chrono::milliseconds(test::scaledTimeout(5000)), [&] { return released_; });
                    answered_ = true;
                    receiving = true;
                    answer("230 OK RECEIVING DATA\r\n");
                } else if (strncasecmp(line.c_str(), "QUIT", 4) == 0) {
                    answer("231 HAPPY HACKING\r\n");
                } else {
                    answer("200 OK\r\n");
                }
            }
        }
        close(client);
    }

    int listener_ = -1;
    std::thread thread_;
    // Guards the two flags and the texts below; changed_ signals that released_ was set.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool answered_ = false;
    std::vector<std::string> texts_;
};

// Speaking hands the text over and returns: the daemon's slowness (seconds for a long
// text, for ever when it hangs) must not hold the app's main thread. The texts still
// reach it, in order.
TEST(SpeechDispatcherSynthesizerTest, SpeakingReturnsBeforeTheDaemonHasTakenTheText) {
    const auto folder = test::makeTempDir("speechd");
    const std::string socketPath = (folder / "speechd.sock").string();
    const char* previous = std::getenv("SPEECHD_ADDRESS");
    std::string saved = previous ? previous : "";
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + socketPath).c_str(), 1);
    {
        SlowSpeechDaemon daemon(socketPath);
        // Declared after the daemon and so destroyed before it, which lets the daemon's destructor
        // join its thread.
        SpeechDispatcherSynthesizer synthesizer;
        synthesizer.speak("First sentence");
        synthesizer.speak("Second sentence");
        // The reply is withheld until release(), so a speak() that waited would return only after
        // the daemon's time limit, with the answer already marked as given.
        EXPECT_FALSE(daemon.hasAnswered()) << "speak() waited for the daemon";
        daemon.release();
        // Must come before the texts are compared: the test has no wait of its own and counts on
        // this call returning once the queued texts have been dealt with.
        EXPECT_EQ(synthesizer.lastFailure(), std::nullopt);
        EXPECT_EQ(daemon.texts(), (std::vector<std::string>{"First sentence", "Second sentence"}));
    }
    if (previous) setenv("SPEECHD_ADDRESS", saved.c_str(), 1);
    else unsetenv("SPEECHD_ADDRESS");
}

}  // namespace
}  // namespace velmora
