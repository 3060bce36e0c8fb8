/*
 * Builds a text fingerprint of files from what stat reports, then compares it with, or writes it
 * to, one small cache file behind a fixed header line. checkPassedFor and recordCheckPassed must
 * be given the same fingerprint for a recorded pass to be found again. An empty fingerprint means
 * failure throughout: it matches nothing and is not written.
 */
#include "VelmoraKit/runtime/EngineCheckRecord.h"

#include "platform/FileDescriptor.h"

#include <glib.h>
#include <sys/stat.h>

#include <exception>

namespace velmora::engine {

namespace {

// The first line of a record: which program wrote it, and in which form.
constexpr const char* kHeader = "velmora engine check passed 1\n";
// Far more than any identity of two paths takes.
constexpr std::size_t kMaximumRecordBytes = 16 * 1024;

std::string timeText(const struct timespec& time) {
    // The nanoseconds are not padded, so 5 s and 7 ns give "5.7". That is enough for text that is
    // only compared, not read as a number.
    return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

}  // namespace

std::string libraryIdentity(const std::vector<std::filesystem::path>& libraries) {
    std::string identity;
    for (const auto& library : libraries) {
        struct stat info {};
        // One file that cannot be examined voids the whole identity, rather than leaving a shorter
        // one.
        if (library.empty() || ::stat(library.c_str(), &info) != 0) return {};
        identity += library.string() + " " + std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " +
                    std::to_string(info.st_size) + " " + timeText(info.st_mtim) + " " + timeText(info.st_ctim) + "\n";
    }
    return identity;
}

std::filesystem::path defaultCheckRecord() {
    return std::filesystem::path(g_get_user_cache_dir()) / "velmora" / "engine-check";
}

bool checkPassedFor(const std::filesystem::path& record, const std::string& identity) {
    if (identity.empty()) return false;
    try {
        return platform::readWholeFile(record, kMaximumRecordBytes) == kHeader + identity;
    } catch (const std::exception&) {
        // Whatever the read throws counts as no record.
        return false;
    }
}

void recordCheckPassed(const std::filesystem::path& record, const std::string& identity) {
    if (identity.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(record.parent_path(), ignored);
    const std::string text = kHeader + identity;
    g_file_set_contents(record.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace velmora::engine
