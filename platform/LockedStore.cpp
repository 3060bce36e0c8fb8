#include "platform/LockedStore.h"

#include "platform/KeptAsideNotices.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace velmora::platform {

LockedStore::LockedStore(std::filesystem::path file, std::filesystem::path lockFile) : file_(std::move(file)) {
    if (lockFile.empty()) lockFile = file_.string() + ".lock";
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    if (error) throw std::system_error(error, "Could not create " + file_.parent_path().string());
    lock_.reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock_) throw std::system_error(errno, std::generic_category(), "Could not open " + lockFile.string());
    try {
        lock_.lock(LOCK_EX);
    } catch (const std::system_error& failure) {
        throw std::system_error(failure.code(), "Could not lock " + lockFile.string());
    }
}

StoreText LockedStore::read(std::size_t limit) const { return readStoreText(file_, limit); }

std::filesystem::path LockedStore::keepAside(const std::string& noticeStore, const std::string& problem) const {
    // The notice first, naming where the file will go: a writer killed before the move
    // leaves the file where it was and the notice of the name the next writer moves it
    // to (the same name, so the notice is not doubled).
    const auto notices = KeptAsideNotices::forStore(file_);
    const KeptAsideNotice planned{noticeStore, problem, nextKeptAsideName(file_)};
    notices.record(planned);
    std::filesystem::path aside;
    try {
        aside = platform::keepAside(file_);
    } catch (const std::system_error&) {
        notices.withdraw(planned);
        throw;
    }
    if (aside != planned.keptAs) {
        notices.withdraw(planned);
        notices.record({noticeStore, problem, aside});
    }
    g_warning("%s Kept as %s", problem.c_str(), aside.c_str());
    return aside;
}

std::string unreadableStoreMessage(const std::string& contents, const std::filesystem::path& file,
                                   const std::string& problem) {
    return "The " + contents + " in " + file.string() + " could not be read: " + problem + ".";
}

FileDescriptor LockedStore::replace(std::string_view text, mode_t mode) const {
    return replaceFileAtomically(file_, text, mode);
}

}  // namespace velmora::platform
