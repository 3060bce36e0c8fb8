#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptFileNames.h"

#include "platform/FileCoordinator.h"
#include "platform/FileDescriptor.h"
#include "platform/GRef.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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

// What a save writes: `prefix`, then everything `rest` holds from its start to its
// end when it is given. A file is copied in pieces, never held whole.
struct Content {
    std::string_view prefix;
    const FileDescriptor* rest = nullptr;
};

// Truncates and writes the whole content, stopping at `half` once half of it is written
// so tests can stop a save there.
void overwrite(const FileDescriptor& fd, const Content& content, const std::filesystem::path& path,
               RecoverableSave::Step half) {
    try {
        struct stat restInfo {};
        if (content.rest && ::fstat(content.rest->get(), &restInfo) != 0)
            throw fileError("Could not save the file", path);
        const std::uint64_t middle = (content.prefix.size() + std::uint64_t(content.rest ? restInfo.st_size : 0)) / 2;
        if (::ftruncate(fd.get(), 0) != 0) throw fileError("Could not save the file", path);
        if (::lseek(fd.get(), 0, SEEK_SET) < 0) throw fileError("Could not save the file", path);
        std::uint64_t written = 0;
        bool halfWritten = false;
        auto emit = [&](std::string_view piece) {
            if (!halfWritten && written + piece.size() >= middle) {
                const auto first = static_cast<std::size_t>(middle - written);
                fd.writeAll(piece.substr(0, first));
                written += first;
                piece.remove_prefix(first);
                halfWritten = true;
                reach(half);
            }
            fd.writeAll(piece);
            written += piece.size();
        };
        emit(content.prefix);
        if (content.rest) {
            std::string buffer(std::size_t(1) << 20, '\0');
            for (off_t offset = 0;;) {
                ssize_t count = ::pread(content.rest->get(), buffer.data(), buffer.size(), offset);
                if (count < 0 && errno == EINTR) continue;
                if (count < 0) throw fileError("Could not save the file", path);
                if (count == 0) break;
                emit(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
                offset += count;
            }
        }
        fd.sync();
    } catch (const std::filesystem::filesystem_error&) {
        throw;
    } catch (const std::system_error& error) {
        throw std::filesystem::filesystem_error("Could not save the file", path, error.code());
    }
}

std::uint64_t sizeOf(const Content& content, const std::filesystem::path& path) {
    struct stat restInfo {};
    if (content.rest && ::fstat(content.rest->get(), &restInfo) != 0) throw fileError("Could not save the file", path);
    return content.prefix.size() + std::uint64_t(content.rest ? restInfo.st_size : 0);
}

// Refuses, before anything is truncated, a write of `size` bytes over the file that
// the file system has no room for: the file gives back the blocks it holds, and the
// rest must be free. A write that ran out of room midway would leave the file cut.
// Where the file system does not tell, the write goes ahead.
void ensureRoom(const FileDescriptor& fd, std::uint64_t size, const std::filesystem::path& path) {
    struct statvfs fileSystem {};
    struct stat info {};
    if (::fstatvfs(fd.get(), &fileSystem) != 0 || ::fstat(fd.get(), &info) != 0 || fileSystem.f_frsize == 0) return;
    const std::uint64_t block = fileSystem.f_frsize;
    const std::uint64_t needed = (size + block - 1) / block * block;
    const std::uint64_t held = std::uint64_t(info.st_blocks) * 512;
    // The blocks kept back for the administrator are free to it alone.
    const std::uint64_t free = std::uint64_t(::geteuid() == 0 ? fileSystem.f_bfree : fileSystem.f_bavail) * block;
    if (needed > held + free) throw fileError("Could not save the file", path, ENOSPC);
}

// Whether the first `count` bytes of `a` and `b` are the same.
bool startsWithTheSameBytes(const FileDescriptor& a, const FileDescriptor& b, off_t count,
                            const std::filesystem::path& path) {
    std::string left(std::size_t(1) << 20, '\0'), right(left.size(), '\0');
    auto readAt = [&](const FileDescriptor& fd, std::string& buffer, off_t offset, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::pread(fd.get(), buffer.data() + done, size - done, offset + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw fileError("Could not read the file", path);
            if (n == 0) return false;  // shorter than it said
            done += std::size_t(n);
        }
        return true;
    };
    for (off_t offset = 0; offset < count;) {
        const auto size = static_cast<std::size_t>(std::min<off_t>(count - offset, off_t(left.size())));
        if (!readAt(a, left, offset, size) || !readAt(b, right, offset, size)) return false;
        if (std::memcmp(left.data(), right.data(), size) != 0) return false;
        offset += off_t(size);
    }
    return true;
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
    const auto name = fileURL.filename().string();
    // The sidecar, and the ".new" copy written before it is published, must be file
    // names too: a script named near the file system's limit of 255 bytes could otherwise
    // never be saved, nor get its header. Such a name keeps its start and gets a digest
    // of the whole name (the start of its SHA-256), so each script still has a sidecar of
    // its own.
    constexpr std::string_view dot = ".", suffix = ".saving", pendingSuffix = ".new";
    if (dot.size() + name.size() + suffix.size() + pendingSuffix.size() <= longestFileName)
        return fileURL.parent_path() / ("." + name + ".saving");
    constexpr std::size_t digestLength = 16;
    GCharPtr digest(g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(name.data()), name.size()));
    const std::size_t room = longestFileName - dot.size() - 1 - digestLength - suffix.size() - pendingSuffix.size();
    return fileURL.parent_path() /
           ("." + wholeCharactersWithin(name, room) + "~" + std::string(digest.get(), digestLength) + ".saving");
}

namespace {

// Writes `content` into the sidecar, publishes it, then overwrites `target` in place:
// with the same bytes when they are in memory, and from the sidecar when they were
// copied from a file, which may be `target` itself (a header put in front).
void saveThroughSidecar(const std::filesystem::path& fileURL, const FileDescriptor& target, Content content) {
    auto sidecar = RecoverableSave::sidecarURL(fileURL);
    // Saves of one file hold its coordinated write, so one fixed name for the sidecar
    // being written is enough; a killed save's leftover is simply written over.
    auto pending = sidecar;
    pending += ".new";
    auto copy = platform::openRegularFile(pending, O_RDWR | O_CREAT | O_NOFOLLOW);
    const std::uint64_t size = sizeOf(content, fileURL);
    try {
        ensureRoom(copy, size, pending);
        overwrite(copy, content, pending, RecoverableSave::Step::sidecarPartlyWritten);
    } catch (...) {
        // The file is untouched; a part of the sidecar would only hold on to room.
        ::unlink(pending.c_str());
        throw;
    }
    if (::rename(pending.c_str(), sidecar.c_str()) != 0) {
        auto error = fileError("Could not save the file", sidecar);
        ::unlink(pending.c_str());
        throw error;
    }
    syncFolder(folderOf(fileURL));
    reach(RecoverableSave::Step::sidecarPublished);

    // The save fails here with the file as it was. The sidecar keeps the new text: the
    // next listing or opening puts it in place once there is room, so the text is not
    // lost should the app end before a save goes through.
    ensureRoom(target, size, fileURL);
    overwrite(target, content.rest ? Content{{}, &copy} : content, fileURL, RecoverableSave::Step::filePartlyWritten);
    reach(RecoverableSave::Step::fileWritten);
    ::unlink(sidecar.c_str());
}

int linkFlag(RecoverableSave::LinkPolicy policy) {
    return policy == RecoverableSave::LinkPolicy::refuseLinks ? O_NOFOLLOW : 0;
}

}  // namespace

void RecoverableSave::write(const std::filesystem::path& fileURL, std::string_view data, LinkPolicy policy) {
    // Check the target before anything is written: a FIFO, device or refused link is
    // left alone and no sidecar is made for it.
    auto target = platform::openRegularFile(fileURL, O_WRONLY | O_CREAT | linkFlag(policy));
    saveThroughSidecar(fileURL, target, Content{data});
}

void RecoverableSave::prepend(const std::filesystem::path& fileURL, std::string_view prefix, LinkPolicy policy) {
    auto target = platform::openRegularFile(fileURL, O_RDWR | linkFlag(policy));
    saveThroughSidecar(fileURL, target, Content{prefix, &target});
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
            auto saved = platform::openRegularFile(sidecar, O_RDONLY | O_NOFOLLOW);
            struct stat fileInfo {};
            if (::stat(url.c_str(), &fileInfo) != 0) {
                // The script was deleted or renamed since: nothing to restore into.
                ::unlink(sidecar.c_str());
                return;
            }
            auto target = platform::openRegularFile(url, O_RDWR);
            // Compared in pieces, like the copy below: a large script is never held whole.
            struct stat savedInfo {}, currentInfo {};
            if (::fstat(saved.get(), &savedInfo) != 0 || ::fstat(target.get(), &currentInfo) != 0)
                throw fileError("Could not read the file", url);
            const bool startsAlike =
                startsWithTheSameBytes(saved, target, std::min(savedInfo.st_size, currentInfo.st_size), url);
            const bool same = startsAlike && currentInfo.st_size == savedInfo.st_size;
            const bool cutShort = currentInfo.st_size < savedInfo.st_size && startsAlike;
            auto sidecarTime = sidecarInfo.st_mtim;
            auto fileTime = fileInfo.st_mtim;
            bool olderThanSave = fileTime.tv_sec < sidecarTime.tv_sec ||
                                 (fileTime.tv_sec == sidecarTime.tv_sec && fileTime.tv_nsec <= sidecarTime.tv_nsec);
            if (!same && (cutShort || olderThanSave)) {
                // Without room the sidecar waits for a later listing; the file is not cut.
                ensureRoom(target, std::uint64_t(savedInfo.st_size), url);
                overwrite(target, Content{{}, &saved}, url, Step::filePartlyWritten);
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
