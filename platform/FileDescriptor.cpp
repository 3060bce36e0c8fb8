#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::platform {

namespace {

std::system_error systemError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

// Opens without waiting on a FIFO. Such an open that would break another process's lease
// on a file fails with EWOULDBLOCK where a blocking one waits for the holder to let go;
// the check for writers (OpenForWriting.h) holds one for a moment, so the open is tried
// again for as long as a holder that answers the notice takes.
int openWithoutWaiting(const char* path, int flags, mode_t mode) {
    int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EWOULDBLOCK) return fd;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline);
    return fd;
}

// Opens a regular file as openRegularFile does and answers its status, or throws.
FileDescriptor openRegularFileExamined(const std::filesystem::path& path, int flags, struct stat& info) {
    if (flags & O_TRUNC) throw std::invalid_argument("openRegularFile: truncate after the check");
    // The system would end the path at a null character and open another file.
    if (path.native().find('\0') != std::string::npos)
        throw std::filesystem::filesystem_error("Could not open the file", path, std::make_error_code(std::errc::invalid_argument));
    FileDescriptor fd(openWithoutWaiting(path.c_str(), flags, 0644));
    if (!fd) {
        // O_NOFOLLOW on a link reports ELOOP: the link is there, it is just no file.
        if (errno == ELOOP && (flags & O_NOFOLLOW)) throw NotRegularFileError(path);
        throw std::filesystem::filesystem_error("Could not open the file", path,
                                                std::error_code(errno, std::generic_category()));
    }
    if (::fstat(fd.get(), &info) != 0)
        throw std::filesystem::filesystem_error("Could not examine the file", path,
                                                std::error_code(errno, std::generic_category()));
    if (!S_ISREG(info.st_mode)) throw NotRegularFileError(path);
    // Back to blocking. The status flags are what `flags` asked for, so they are set
    // without reading them first: one call less on every read of a file.
    if (::fcntl(fd.get(), F_SETFL, flags & (O_APPEND | O_DIRECT | O_NOATIME)) != 0)
        throw std::filesystem::filesystem_error("Could not open the file", path,
                                                std::error_code(errno, std::generic_category()));
    return fd;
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
    struct stat info {};
    return readAll(limit, ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0);
}

std::string FileDescriptor::readAll(std::size_t limit, off_t expectedSize) const {
    // Straight into room for what a regular file's size says, and one byte more to see
    // it end there; a stream, or a file that grows meanwhile, gets more room as it comes.
    // Reading through a chunk and growing the text by appending copied a large file
    // twice over, and fresh memory is slow to come by. A small file gets a small buffer:
    // zeroing 64 KiB for a line of text cost more than reading it.
    std::size_t room = 4096;
    if (expectedSize > 0) room = std::max(room, std::min(std::size_t(expectedSize), limit) + 1);
    else room = 65536;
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

void FileDescriptor::lock(int operation) const {
    while (::flock(fd_, operation) != 0)
        if (errno != EINTR) throw systemError("Could not lock the file");
}

void FileDescriptor::lock(int operation, std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd_, operation | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) throw systemError("Could not lock the file");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FileTooLargeError::FileTooLargeError(std::size_t limit)
    : std::runtime_error("The file is larger than " + std::to_string(limit) + " bytes.") {}

NotRegularFileError::NotRegularFileError(const std::filesystem::path& path)
    : std::filesystem::filesystem_error("Not a regular file", path, std::make_error_code(std::errc::invalid_argument)) {}

FileDescriptor openRegularFile(const std::filesystem::path& path, int flags) {
    struct stat info {};
    return openRegularFileExamined(path, flags, info);
}

std::string readWholeFile(const std::filesystem::path& path, std::size_t limit, LinkPolicy links) {
    struct stat info {};
    auto fd = openRegularFileExamined(path, O_RDONLY | (links == LinkPolicy::refuseLinks ? O_NOFOLLOW : 0), info);
    if (info.st_size == 0) limit = std::min(limit, mostOfASizelessFile);
    // A file whose size is past the limit is refused before a byte of it is read.
    if (std::uintmax_t(info.st_size) > limit) throw FileTooLargeError(limit);
    try {
        return fd.readAll(limit, info.st_size);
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

namespace {

// The name of the `number`th copy of `path` kept aside: "PATH.unreadable", then
// "PATH.unreadable-2", "-3" and so on.
std::filesystem::path keptAsideName(const std::filesystem::path& path, std::uint64_t number) {
    return path.string() + ".unreadable" + (number == 1 ? "" : "-" + std::to_string(number));
}

// The numbers of the copies of `path` kept aside now, in any order.
std::vector<std::uint64_t> keptAsideNumbers(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".unreadable";
    std::vector<std::uint64_t> numbers;
    std::error_code error;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name == prefix) {
            numbers.push_back(1);
            continue;
        }
        if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-')
            continue;
        std::uint64_t number = 0;
        const char* first = name.data() + prefix.size() + 1;
        const char* last = name.data() + name.size();
        auto [stop, failure] = std::from_chars(first, last, number);
        // Only names this function makes count ("-02" or "-2x" are someone else's).
        if (failure == std::errc() && stop == last && number >= 2 && keptAsideName(path, number).filename() == name)
            numbers.push_back(number);
    }
    return numbers;
}

// Moves `path` to `aside` unless that name is taken; false where it is.
bool moveWithoutReplacing(const std::filesystem::path& path, const std::filesystem::path& aside) {
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL) throw systemError(("Could not keep aside " + path.string()).c_str());
    // A file system that cannot rename without replacing: a new link fails where the
    // name is taken just the same.
    if (::link(path.c_str(), aside.c_str()) == 0) {
        if (::unlink(path.c_str()) != 0) throw systemError(("Could not keep aside " + path.string()).c_str());
        return true;
    }
    if (errno != EEXIST) throw systemError(("Could not keep aside " + path.string()).c_str());
    return false;
}

}  // namespace

FileDescriptor replaceFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
    auto temporary = path;
    temporary += ".tmp";
    auto failure = [](const std::filesystem::path& subject, int code) {
        return std::filesystem::filesystem_error("Could not replace the file", subject,
                                                 std::error_code(code, std::generic_category()));
    };
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) throw failure(temporary, errno);
    FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out) throw failure(temporary, errno);
    try {
        out.writeAll(data);
        out.sync();
    } catch (const std::system_error& error) {
        ::unlink(temporary.c_str());
        throw failure(temporary, error.code().value());
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        throw failure(path, code);
    }
    return out;
}

namespace {
std::uint64_t nextKeptAsideNumber(const std::filesystem::path& path) {
    const auto kept = keptAsideNumbers(path);
    return kept.empty() ? 1 : *std::max_element(kept.begin(), kept.end()) + 1;
}
}  // namespace

std::filesystem::path nextKeptAsideName(const std::filesystem::path& path) {
    return keptAsideName(path, nextKeptAsideNumber(path));
}

std::filesystem::path keepAside(const std::filesystem::path& path) {
    // The new copy takes the number after the newest one kept, so the numbers say which
    // is newer; a name another writer takes meanwhile moves it on to the next.
    std::uint64_t number = nextKeptAsideNumber(path);
    constexpr int kMostTries = 100;
    std::filesystem::path aside;
    for (int tries = 0;; ++tries, ++number) {
        if (tries == kMostTries) throw std::system_error(EEXIST, std::generic_category(), "Could not keep aside " + path.string());
        aside = keptAsideName(path, number);
        if (moveWithoutReplacing(path, aside)) break;
    }
    // A file that keeps turning out unreadable must not fill the disk with copies, nor
    // run out of names: only the newest few stay. One that cannot be removed stays too.
    for (std::uint64_t old : keptAsideNumbers(path)) {
        if (old + kMostKeptAside <= number) {
            std::error_code ignored;
            std::filesystem::remove(keptAsideName(path, old), ignored);
        }
    }
    return aside;
}

void replaceFileContents(const std::filesystem::path& path, std::uint64_t size,
                         const std::function<void(const FileDescriptor&)>& write, std::chrono::milliseconds lockWait) {
    // A new file is made in one call; an existing one costs one failed call more.
    FileDescriptor fd(openWithoutWaiting(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    const bool created = bool(fd);
    if (!fd && errno == EEXIST) fd.reset(openWithoutWaiting(path.c_str(), O_WRONLY, 0));
    try {
        if (!fd) throw std::system_error(errno, std::generic_category(), path.string());
        // Writers of one file take turns, under the lock coordinated saves of a script hold:
        // two writes in place at once (two runs, or a run and the app saving that script)
        // would leave the start of one over the rest of the other. A file system that
        // has no locks is written as before. The size is read once the turn has come.
        try {
            fd.lock(LOCK_EX, lockWait);
        } catch (const std::system_error& error) {
            if (error.code().value() == EWOULDBLOCK) throw std::system_error(EWOULDBLOCK, std::generic_category(), path.string());
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) throw std::system_error(errno, std::generic_category(), path.string());
        if (!S_ISREG(info.st_mode)) throw NotRegularFileError(path);
        // Room is reserved before the old contents are touched only where the write needs
        // blocks the file does not have yet. A file made for this write has no contents to
        // keep (a failed write removes it), and blocks the file already holds are written
        // over in place, needing no room (copy-on-write file systems never kept this
        // promise, reserved or not). Reserving for every small file cost a call, and took
        // its blocks at once instead of at write-back: a file soon deleted then had blocks
        // to give back, which is slow on a disk mounted to discard them.
        const bool holdsItsBlocks = off_t(size) <= info.st_size && info.st_blocks * 512 >= info.st_size;
        bool reserved = false;
        if (!created && size > 0 && !holdsItsBlocks) {
            // Only a lack of room refuses the write; where space cannot be reserved at all
            // (the file system does not offer it), the file is written as it comes.
            reserved = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0;
            if (!reserved && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
                const int reason = errno;
                (void)::ftruncate(fd.get(), info.st_size);  // gives back what was reserved past the end
                throw std::system_error(reason, std::generic_category(), path.string());
            }
        }
        write(fd);
        // What was written ends where the writing stopped. A file that was empty when
        // its turn came (a new one) and has nothing reserved past its end holds just that.
        if (info.st_size > 0 || reserved) {
            const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
            if (end < 0 || ::ftruncate(fd.get(), end) != 0)
                throw std::system_error(errno, std::generic_category(), path.string());
        }
    } catch (...) {
        if (created) ::unlink(path.c_str());
        throw;
    }
}

}  // namespace velmora::platform
