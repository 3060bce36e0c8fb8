#pragma once
// Watches how much a process that keeps running after a run (the app, with every open
// screen) grows while the run is active. A thread of its own measures the process's
// memory (resident plus swapped) every few milliseconds from the run's start; once it
// has grown by more than the bound, the limit counts as passed and `passed` is called
// once, on the main queue. The Executor then stops the run: inside a long call into the
// engine through the engine's watchdog, which asks `isPassed` (ExecutionTimeLimit.h),
// otherwise as soon as the main loop turns. A single call of the engine's own code (a
// JSON.parse, a sort) cannot be stopped halfway: it is stopped when it returns.
//
// While a limit is active, a picture is decoded only when its pixels fit in what is left
// of it (platform/ImageDecoding.h): a decode is one such call, and a picture of a
// gigabyte would take the process past the bound before any stop could come.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora {

class RunMemoryLimit {
public:
    // Starts measuring now, from the process's memory now.
    RunMemoryLimit(std::uint64_t growthBytes, std::function<void()> passed);
    // Stops measuring (joins the thread); `passed` is not called after this returns.
    ~RunMemoryLimit();
    RunMemoryLimit(const RunMemoryLimit&) = delete;
    RunMemoryLimit& operator=(const RunMemoryLimit&) = delete;

    // Safe on any thread, and cheap: the engine's watchdog asks it often.
    bool isPassed() const { return passed_.load(std::memory_order_relaxed); }
    std::uint64_t growthBytes() const { return growthBytes_; }
    // How much more the process may grow now before the limit is passed.
    std::uint64_t remainingBytes() const;

private:
    void watch();

    const std::uint64_t growthBytes_;
    const std::uint64_t baseline_;
    std::function<void()> onPassed_;
    std::atomic<bool> passed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // under mutex_
    std::thread thread_;
};

}  // namespace velmora
