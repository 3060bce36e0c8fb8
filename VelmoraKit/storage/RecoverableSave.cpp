#include "VelmoraKit/storage/RecoverableSave.h"

#include "platform/FileCoordinator.h"
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>

namespace velmora {

using platform::FileDescriptor;

namespace {

std::mutex hookMutex;
std::function<void(RecoverableSave::Step)> stepHook;

void reach(RecoverableSave::Step step) {
    std::function<void(RecoverableSave::Step)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = stepHook;
    }
    if (hook) hook(step);
}

std::filesystem::filesystem_error fileError(const char* what, const std::filesystem::path& path, int error = errno) {
    return std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Truncates and writes the whole content, in two halves so tests can stop between them.
void overwrite(const FileDescriptor& fd, std::string_view data, const std::filesystem::path& path,
               RecoverableSave::Step half) {
    try {
        if (::ftruncate(fd.get(), 0) != 0) throw fileError("Could not save the file", path);
        if (::lseek(fd.get(), 0, SEEK_SET) < 0) throw fileError("Could not save the file", path);
        fd.writeAll(data.substr(0, data.size() / 2));
        reach(half);
        fd.writeAll(data.substr(data.size() / 2));
        fd.sync();
    } catch (const std::system_error& error) {
        throw std::filesystem::filesystem_error("Could not save the file", path, error.code());
    }
}

void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

std::filesystem::path folderOf(const std::filesystem::path& fileURL) {
    auto folder = fileURL.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::filesystem::path RecoverableSave::sidecarURL(const std::filesystem::path& fileURL) {
    return fileURL.parent_path() / ("." + fileURL.filename().string() + ".saving");
}

void RecoverableSave::write(const std::filesystem::path& fileURL, std::string_view data, LinkPolicy policy) {
    int linkFlag = policy == LinkPolicy::refuseLinks ? O_NOFOLLOW : 0;
    // Check the target before anything is written: a FIFO, device or refused link is
    // left alone and no sidecar is made for it.
    auto target = platform::openRegularFile(fileURL, O_WRONLY | O_CREAT | linkFlag);

    auto sidecar = sidecarURL(fileURL);
    // Saves of one file hold its coordinated write, so one fixed name for the sidecar
    // being written is enough; a killed save's leftover is simply written over.
    auto pending = sidecar;
    pending += ".new";
    {
        auto fd = platform::openRegularFile(pending, O_WRONLY | O_CREAT | O_NOFOLLOW);
        overwrite(fd, data, pending, Step::sidecarPartlyWritten);
    }
    if (::rename(pending.c_str(), sidecar.c_str()) != 0) {
        auto error = fileError("Could not save the file", sidecar);
        ::unlink(pending.c_str());
        throw error;
    }
    syncFolder(folderOf(fileURL));
    reach(Step::sidecarPublished);

    overwrite(target, data, fileURL, Step::filePartlyWritten);
    reach(Step::fileWritten);
    ::unlink(sidecar.c_str());
}

bool RecoverableSave::recover(const std::filesystem::path& fileURL) {
    auto sidecar = sidecarURL(fileURL);
    struct stat sidecarInfo {};
    if (::lstat(sidecar.c_str(), &sidecarInfo) != 0) return false;  // the usual case: nothing to do
    bool restored = false;
    try {
        platform::FileCoordinator coordinator;
        coordinator.coordinateWriting(fileURL, platform::FileCoordinator::writingNone, [&](const std::filesystem::path& url) {
            // Another process may have finished the recovery while we waited for the lock.
            if (::lstat(sidecar.c_str(), &sidecarInfo) != 0) return;
            if (!S_ISREG(sidecarInfo.st_mode)) return;  // not ours; leave it alone
            auto saved = platform::readWholeFile(sidecar);
            struct stat fileInfo {};
            if (::stat(url.c_str(), &fileInfo) != 0) {
                // The script was deleted or renamed since: nothing to restore into.
                ::unlink(sidecar.c_str());
                return;
            }
            auto target = platform::openRegularFile(url, O_RDWR);
            std::string current = target.readAll();
            bool cutShort = current.size() < saved.size() && saved.compare(0, current.size(), current) == 0;
            auto sidecarTime = sidecarInfo.st_mtim;
            auto fileTime = fileInfo.st_mtim;
            bool olderThanSave = fileTime.tv_sec < sidecarTime.tv_sec ||
                                 (fileTime.tv_sec == sidecarTime.tv_sec && fileTime.tv_nsec <= sidecarTime.tv_nsec);
            if (current != saved && (cutShort || olderThanSave)) {
                overwrite(target, saved, url, Step::filePartlyWritten);
                restored = true;
                std::cout << "Restored " << url.string() << " from a save that did not finish." << std::endl;
            }
            ::unlink(sidecar.c_str());
        });
    } catch (const std::exception& error) {
        std::cout << "Could not recover " << fileURL.string() << ": " << error.what() << std::endl;
    }
    return restored;
}

void RecoverableSave::setStepHookForTesting(std::function<void(Step)> hook) {
    std::lock_guard lock(hookMutex);
    stepHook = std::move(hook);
}

}  // namespace velmora
