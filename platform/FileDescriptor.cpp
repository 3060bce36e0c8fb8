#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace velmora::platform {

namespace {

std::system_error systemError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void FileDescriptor::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd < 0 ? -1 : fd;
}

std::size_t FileDescriptor::readSome(char* buffer, std::size_t count) const {
    for (;;) {
        ssize_t n = ::read(fd_, buffer, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw systemError("Could not read the file");
    }
}

std::string FileDescriptor::readAll(std::size_t limit) const {
    // Straight into room for what a regular file's size says, and one byte more to see
    // it end there; a stream, or a file that grows meanwhile, gets more room as it comes.
    // Reading through a chunk and growing the text by appending copied a large file
    // twice over, and fresh memory is slow to come by.
    std::size_t room = 65536;
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        room = std::max(room, std::min(std::size_t(info.st_size), limit) + 1);
    std::string data(room, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() * 2);
        std::size_t n = readSome(data.data() + used, data.size() - used);
        if (n == 0) break;
        if (n > limit - used) throw FileTooLargeError(limit);
        used += n;
    }
    data.resize(used);
    // A file that said it was far larger than it read (some generated files do) keeps
    // no room for what never came.
    if (data.capacity() > 2 * used + 65536) data.shrink_to_fit();
    return data;
}

void FileDescriptor::writeAll(std::string_view data) const {
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw systemError("Could not write the file");
        }
        written += static_cast<std::size_t>(n);
    }
}

void FileDescriptor::sync() const {
    if (::fsync(fd_) != 0) throw systemError("Could not write the file to disk");
}

FileTooLargeError::FileTooLargeError(std::size_t limit)
    : std::runtime_error("The file is larger than " + std::to_string(limit) + " bytes.") {}

NotRegularFileError::NotRegularFileError(const std::filesystem::path& path)
    : std::filesystem::filesystem_error("Not a regular file", path, std::make_error_code(std::errc::invalid_argument)) {}

FileDescriptor openRegularFile(const std::filesystem::path& path, int flags) {
    if (flags & O_TRUNC) throw std::invalid_argument("openRegularFile: truncate after the check");
    // The system would end the path at a null character and open another file.
    if (path.native().find('\0') != std::string::npos)
        throw std::filesystem::filesystem_error("Could not open the file", path, std::make_error_code(std::errc::invalid_argument));
    // O_NONBLOCK: opening a FIFO must not wait for a writer (or a reader).
    FileDescriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd) {
        // O_NOFOLLOW on a link reports ELOOP: the link is there, it is just no file.
        if (errno == ELOOP && (flags & O_NOFOLLOW)) throw NotRegularFileError(path);
        throw std::filesystem::filesystem_error("Could not open the file", path,
                                                std::error_code(errno, std::generic_category()));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw std::filesystem::filesystem_error("Could not examine the file", path,
                                                std::error_code(errno, std::generic_category()));
    if (!S_ISREG(info.st_mode)) throw NotRegularFileError(path);
    int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        throw std::filesystem::filesystem_error("Could not open the file", path,
                                                std::error_code(errno, std::generic_category()));
    return fd;
}

std::string readWholeFile(const std::filesystem::path& path, std::size_t limit, LinkPolicy links) {
    auto fd = openRegularFile(path, O_RDONLY | (links == LinkPolicy::refuseLinks ? O_NOFOLLOW : 0));
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size == 0) limit = std::min(limit, mostOfASizelessFile);
    try {
        return fd.readAll(limit);
    } catch (const std::system_error& error) {
        throw std::filesystem::filesystem_error("Could not read the file", path, error.code());
    }
}

std::string readCommandInput(const std::filesystem::path& path, std::size_t limit) {
    const bool standardInput = path == "-";
    FileDescriptor fd(standardInput ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        throw std::filesystem::filesystem_error("Could not open the file", path, std::error_code(errno, std::generic_category()));
    try {
        return fd.readAll(limit);
    } catch (const std::system_error& error) {
        throw std::filesystem::filesystem_error("Could not read the file", path, error.code());
    }
}

void writeNewFile(const std::filesystem::path& path, std::string_view data) {
    std::error_code removal;
    std::filesystem::remove_all(path, removal);  // removes a link itself, never what it points at
    if (removal) throw std::filesystem::filesystem_error("Could not replace the file", path, removal);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        throw std::filesystem::filesystem_error("Could not create the file", path, std::error_code(errno, std::generic_category()));
    fd.writeAll(data);
    // A write the file system reports late (a full disk on a network file system) shows here.
    if (::close(fd.release()) != 0) throw systemError("Could not write the file");
}

std::filesystem::path keepAside(const std::filesystem::path& path) {
    constexpr int kMostKept = 1000;
    for (int n = 1; n <= kMostKept; ++n) {
        std::filesystem::path aside = path.string() + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL) throw systemError(("Could not keep aside " + path.string()).c_str());
        // A file system that cannot rename without replacing: a new link fails where the
        // name is taken just the same.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0) throw systemError(("Could not keep aside " + path.string()).c_str());
            return aside;
        }
        if (errno != EEXIST) throw systemError(("Could not keep aside " + path.string()).c_str());
    }
    throw std::system_error(EEXIST, std::generic_category(), "Could not keep aside " + path.string());
}

void replaceFileContents(const std::filesystem::path& path, std::uint64_t size,
                         const std::function<void(const FileDescriptor&)>& write, std::chrono::milliseconds lockWait) {
    bool created = false;
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd && errno == ENOENT) {
        fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666));
        created = bool(fd);
    }
    try {
        if (!fd) throw std::system_error(errno, std::generic_category(), path.string());
        // Writers of one file take turns, under the lock coordinated saves of a script hold:
        // two writes in place at once (two runs, or a run and the app saving that script)
        // would leave the start of one over the rest of the other. A file system that
        // has no locks is written as before. The size is read once the turn has come.
        const auto deadline = std::chrono::steady_clock::now() + lockWait;
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) break;
            if (std::chrono::steady_clock::now() >= deadline)
                throw std::system_error(EWOULDBLOCK, std::generic_category(), path.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) throw std::system_error(errno, std::generic_category(), path.string());
        if (!S_ISREG(info.st_mode)) throw NotRegularFileError(path);
        // Only a lack of room refuses the write; where space cannot be reserved at all
        // (the file system does not offer it), the file is written as it comes.
        if (size > 0 && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 &&
            (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
            const int reason = errno;
            (void)::ftruncate(fd.get(), info.st_size);  // gives back what was reserved past the end
            throw std::system_error(reason, std::generic_category(), path.string());
        }
        write(fd);
        // What was written ends where the writing stopped.
        const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fd.get(), end) != 0) throw std::system_error(errno, std::generic_category(), path.string());
    } catch (...) {
        if (created) ::unlink(path.c_str());
        throw;
    }
}

bool isOpenForWritingElsewhere(const std::filesystem::path& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return false;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (std::filesystem::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (pid == self || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        std::error_code unreadable;  // a process that ended, or one of another user
        for (std::filesystem::directory_iterator fd(process->path() / "fd", unreadable), fdEnd; !unreadable && fd != fdEnd;
             fd.increment(unreadable)) {
            struct stat opened {};
            if (::stat(fd->path().c_str(), &opened) != 0 || opened.st_dev != target.st_dev || opened.st_ino != target.st_ino)
                continue;
            // The descriptor's open flags, in octal, on the "flags:" line of its fdinfo.
            std::string info;
            try {
                info = readWholeFile(process->path() / "fdinfo" / fd->path().filename(), 4096);
            } catch (...) {
                continue;
            }
            auto at = info.find("flags:");
            if (at == std::string::npos) continue;
            const long flags = std::strtol(info.c_str() + at + 6, nullptr, 8);
            if ((flags & O_ACCMODE) != O_RDONLY) return true;
        }
    }
    return false;
}

}  // namespace velmora::platform
