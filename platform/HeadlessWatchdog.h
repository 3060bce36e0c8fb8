#pragma once
// Guards the one run of a headless process (the intents and widget executables, the
// run-script tool) from a script that holds the main thread or eats memory. The bounds
// and the answers are the process's to give; this only measures and ends.
//
// The run's own time-out is a main-loop timer, and a script in a busy loop never lets the
// loop turn; nothing on the main thread can stop it either. So a thread of its own watches
// the run: when the deadline passes, or the process's memory (resident plus swapped)
// grows past the ceiling, it writes the process's answer itself and ends the process with
// `_exit`, without touching the script engine.
//
// The main thread and the watchdog agree on who writes the answer through one atomic
// claim: the first to claim it writes, the other writes nothing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::platform {

class HeadlessWatchdog {
public:
    // Writes the process's answer and returns its exit status. Runs on the watchdog's
    // thread while the main thread may still be inside the script: it must touch neither
    // the script engine nor anything the main thread owns.
    using Ending = std::function<int()>;

    // Resident plus swapped memory is measured every 25 ms, not counted by allocation: a
    // counting of allocations would miss what the engine takes for itself.
    static constexpr std::chrono::milliseconds sampleInterval{25};

    // Starts watching memory at once; `outOfMemory` ends the process past the ceiling.
    HeadlessWatchdog(uint64_t memoryCeilingBytes, Ending outOfMemory);
    // Claims the answer (see `claimAnswer`) and stops the thread.
    ~HeadlessWatchdog();
    HeadlessWatchdog(const HeadlessWatchdog&) = delete;
    HeadlessWatchdog& operator=(const HeadlessWatchdog&) = delete;

    // From now on, `timedOut` ends the process after `after` unless the answer was claimed.
    void armDeadline(std::chrono::milliseconds after, Ending timedOut);

    // Makes the calling thread the one that writes the answer; claiming again is harmless.
    // When the watchdog has already claimed it, this never returns: the watchdog is
    // writing the answer and ending the process.
    void claimAnswer();

    // Writes all of `text` to a file descriptor; safe on any thread, no stdio buffers.
    static void write(int fd, const std::string& text);
    // Resident plus swapped bytes of this process, from /proc/self/status; 0 if unreadable.
    // Safe on any thread.
    static uint64_t memoryInUse();

    // Test hook, not a configuration: tests pass "--test-deadline-ms=N" (replaces the
    // deadline the executable arms) and "--test-memory-ceiling-mb=N" so they reach the
    // limits in a moment. Takes them out of `arguments`; no usage text names them.
    struct TestOverrides {
        std::optional<std::chrono::milliseconds> deadline;
        std::optional<uint64_t> memoryCeilingBytes;
    };
    static TestOverrides takeTestOverrides(std::vector<std::string>& arguments);

private:
    void watch();
    void end(const Ending& ending);

    const uint64_t memoryCeilingBytes_;
    const Ending outOfMemory_;
    enum class Claim { none, caller, watchdog };
    std::atomic<Claim> claim_{Claim::none};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;  // under mutex_
    Ending timedOut_;                                                // under mutex_
    std::thread thread_;
};

}  // namespace velmora::platform
