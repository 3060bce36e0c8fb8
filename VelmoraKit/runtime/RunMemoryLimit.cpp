#include "VelmoraKit/runtime/RunMemoryLimit.h"

#include "platform/HeadlessWatchdog.h"
#include "platform/MainQueue.h"

#include "platform/ImageDecoding.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace velmora {

namespace {

// The limits of the runs active now, for the decoding allowance: a picture must fit in
// what every one of them has left.
std::mutex activeMutex;
std::vector<const RunMemoryLimit*> active;

std::optional<std::uint64_t> decodingAllowance() {
    std::lock_guard lock(activeMutex);
    std::optional<std::uint64_t> allowance;
    for (const auto* limit : active) allowance = std::min(allowance.value_or(UINT64_MAX), limit->remainingBytes());
    return allowance;
}

}  // namespace

RunMemoryLimit::RunMemoryLimit(std::uint64_t growthBytes, std::function<void()> passed)
    : growthBytes_(growthBytes), baseline_(platform::HeadlessWatchdog::memoryInUse()), onPassed_(std::move(passed)) {
    {
        std::lock_guard lock(activeMutex);
        if (active.empty()) platform::setDecodingAllowance(decodingAllowance);
        active.push_back(this);
    }
    thread_ = std::thread([this] { watch(); });
}

std::uint64_t RunMemoryLimit::remainingBytes() const {
    const std::uint64_t now = platform::HeadlessWatchdog::memoryInUse();
    const std::uint64_t grown = now > baseline_ ? now - baseline_ : 0;
    return grown >= growthBytes_ ? 0 : growthBytes_ - grown;
}

RunMemoryLimit::~RunMemoryLimit() {
    {
        std::lock_guard lock(activeMutex);
        std::erase(active, this);
        if (active.empty()) platform::setDecodingAllowance(nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void RunMemoryLimit::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const std::uint64_t now = platform::HeadlessWatchdog::memoryInUse();
        if (now > baseline_ && now - baseline_ > growthBytes_) {
            passed_.store(true, std::memory_order_relaxed);
            // Posted while the limit lives: the owner drops it on the main thread, and a
            // post after that finds the owner's guard (its weak reference) gone.
            if (onPassed_) platform::MainQueue::async(onPassed_);
            return;
        }
        wake_.wait_for(lock, platform::HeadlessWatchdog::sampleInterval, [this] { return stopping_; });
    }
}

}  // namespace velmora
