/*
 * Loads the bytes of an intent's file, and maps intents and plain numbers to their names and
 * codes. Bytes already in memory win over a path; a path is opened once, checked through the open
 * descriptor and read up to a fixed limit, and failures are thrown as IntentFileError. Numbers are
 * checked against the known codes before they become enum values.
 */
#include "VelmoraKit/core/Intents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::intents {

namespace {

// Closes the descriptor on every way out of the read, including the exceptions; a failed open
// leaves a negative number, which is not closed.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void refuseFile(const std::string& path, const std::string& reason) {
    throw IntentFileError("The file " + path + " cannot be used: " + reason);
}

}  // namespace

std::vector<uint8_t> IntentFile::contents() const {
    if (data) return *data;
    if (!fileURL) return {};
    const std::string& path = *fileURL;
    // Non-blocking, so opening a FIFO does not wait for a writer; what it is decides
    // after the open, on the very file opened.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) refuseFile(path, std::strerror(errno));
    struct stat info;
    if (::fstat(file.fd, &info) != 0) refuseFile(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) refuseFile(path, "it is not a regular file.");
    constexpr std::size_t limitMiB = kMaxIntentFileSize >> 20;
    const std::string tooLarge = "it is larger than " + std::to_string(limitMiB) + " MiB.";
    // Refuses an oversized file before any memory is reserved for it. The size is only a snapshot,
    // so the loop below counts again.
    if (static_cast<uint64_t>(info.st_size) > kMaxIntentFileSize) refuseFile(path, tooLarge);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t count = ::read(file.fd, chunk, sizeof chunk);
        // A read interrupted by a signal is tried again; only a count of zero means the end of the
        // file.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) refuseFile(path, std::strerror(errno));
        if (count == 0) break;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(count) > kMaxIntentFileSize) refuseFile(path, tooLarge);
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    return bytes;
}

// The bounds are the first and last enumerators: 0 gives `unknown`, while 5 gives none.
std::optional<WidgetInteractAction> widgetInteractActionFromValue(int64_t value) {
    if (value < 0 || value > 4) return std::nullopt;
    return static_cast<WidgetInteractAction>(value);
}

std::string intentClassName(const Intent& intent) {
    // The names stand in the order of the alternatives of `Intent`, because the variant's index
    // picks one: index 3 is RunScriptInlineIntent. A new alternative needs its name at the same
    // position.
    static const char* names[] = {"RunScriptIntent", "RunScriptWithArgumentsIntent", "ParameterizedRunScriptIntent",
                                  "RunScriptInlineIntent", "CreateFileBookmarkIntent",
                                  "RunScriptWidgetConfigurationIntent", "RefreshAllWidgetsIntent"};
    return names[intent.index()];
}

std::optional<IntentResponseCode> plainResponseCode(int64_t value) {
    if (value < 0 || value > 6) return std::nullopt;
    return static_cast<IntentResponseCode>(value);
}

std::optional<IntentResponseCode> runScriptResponseCode(int64_t value) {
    // Only these two values lie outside the plain range, so 4 passes on to `success`, while 7 and
    // 99 give none.
    if (value == 100 || value == 101) return static_cast<IntentResponseCode>(value);
    return plainResponseCode(value);
}

RunScriptIntentResponse RunScriptIntentResponse::successWithAnswer(std::string answer) {
    RunScriptIntentResponse response;
    response.code = static_cast<int64_t>(IntentResponseCode::successWithAnswer);
    response.answer = std::move(answer);
    return response;
}

RunScriptIntentResponse RunScriptIntentResponse::failureWithMessage(std::string errorMessage) {
    RunScriptIntentResponse response;
    response.code = static_cast<int64_t>(IntentResponseCode::failureWithMessage);
    response.errorMessage = std::move(errorMessage);
    return response;
}

}  // namespace velmora::intents
