#include "platform/HeadlessWatchdog.h"

#include "platform/ImageDecoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::platform {

HeadlessWatchdog::HeadlessWatchdog(uint64_t memoryCeilingBytes, Ending outOfMemory)
    : memoryCeilingBytes_(memoryCeilingBytes), outOfMemory_(std::move(outOfMemory)) {
    // A decode is one allocation no sampling can stop halfway: a picture is decoded only
    // when it fits under the ceiling with what the process holds already, so that the
    // drawing after the answer stays inside the ceiling too.
    setDecodingAllowance([ceiling = memoryCeilingBytes]() -> std::optional<uint64_t> {
        const uint64_t used = memoryInUse();
        return used >= ceiling ? 0 : ceiling - used;
    });
    thread_ = std::thread([this] { watch(); });
}

HeadlessWatchdog::~HeadlessWatchdog() {
    claimAnswer();
    if (thread_.joinable()) thread_.join();
    setDecodingAllowance(nullptr);
}

void HeadlessWatchdog::armDeadline(std::chrono::milliseconds after, Ending timedOut) {
    {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + after;
        timedOut_ = std::move(timedOut);
    }
    wake_.notify_one();
}

void HeadlessWatchdog::claimAnswer() {
    Claim expected = Claim::none;
    if (!claim_.compare_exchange_strong(expected, Claim::caller) && expected == Claim::watchdog) {
        // The watchdog is writing the answer and ends the process in a moment.
        for (;;) pause();
    }
    wake_.notify_one();
}

void HeadlessWatchdog::watch() {
    std::unique_lock lock(mutex_);
    while (claim_.load() == Claim::none) {
        if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) end(timedOut_);
        if (memoryInUse() > memoryCeilingBytes_) end(outOfMemory_);
        wake_.wait_for(lock, sampleInterval);
    }
}

void HeadlessWatchdog::end(const Ending& ending) {
    Claim expected = Claim::none;
    if (!claim_.compare_exchange_strong(expected, Claim::watchdog)) return;  // the caller answers
    _exit(ending ? ending() : 1);
}

void HeadlessWatchdog::write(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody reads the answer any more
        written += static_cast<size_t>(n);
    }
}

uint64_t HeadlessWatchdog::memoryInUse() {
    // Read with plain system calls into a buffer on the stack: this runs every few
    // milliseconds and may run while the allocator is under pressure.
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[8192];
    size_t length = 0;
    while (length < sizeof buffer - 1) {
        ssize_t n = ::read(fd, buffer + length, sizeof buffer - 1 - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    ::close(fd);
    buffer[length] = '\0';
    uint64_t kilobytes = 0;
    for (const char* field : {"\nVmRSS:", "\nVmSwap:"})
        if (const char* at = std::strstr(buffer, field)) kilobytes += std::strtoull(at + std::strlen(field), nullptr, 10);
    return kilobytes * 1024;
}

HeadlessWatchdog::TestOverrides HeadlessWatchdog::takeTestOverrides(std::vector<std::string>& arguments) {
    TestOverrides overrides;
    std::vector<std::string> kept;
    for (const auto& argument : arguments) {
        static const std::string deadline = "--test-deadline-ms=", ceiling = "--test-memory-ceiling-mb=";
        if (argument.starts_with(deadline))
            overrides.deadline = std::chrono::milliseconds(std::strtoull(argument.c_str() + deadline.size(), nullptr, 10));
        else if (argument.starts_with(ceiling))
            overrides.memoryCeilingBytes = std::strtoull(argument.c_str() + ceiling.size(), nullptr, 10) << 20;
        else
            kept.push_back(argument);
    }
    arguments = std::move(kept);
    return overrides;
}

}  // namespace velmora::platform
