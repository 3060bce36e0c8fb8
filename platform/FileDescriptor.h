#pragma once
// An owned file descriptor, closed exactly once, with whole reads and writes that retry
// interrupted calls and short writes; and the one way this system reads a whole file.
//
// Files that scripts and users put in our folders may be anything: a FIFO would block an
// open or a read for ever, a device (/dev/zero) never ends. Opening "a regular file"
// here opens without blocking, checks what was opened and refuses everything else.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velmora::platform {

class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives up ownership without closing.
    int release() noexcept {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) noexcept;

    // Reads from the current offset to the end. Throws std::system_error on a read error
    // and FileTooLargeError past `limit` bytes.
    std::string readAll(std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    // The same for a regular file whose size the caller has just read (0: unknown), to
    // make room for it at once.
    std::string readAll(std::size_t limit, off_t expectedSize) const;
    // Reads at most `count` bytes, retrying interrupted calls; 0 at the end. Throws
    // std::system_error.
    std::size_t readSome(char* buffer, std::size_t count) const;
    // Writes every byte, retrying interrupted calls and short writes. Throws std::system_error.
    void writeAll(std::string_view data) const;
    // Throws std::system_error.
    void sync() const;
    // Takes an flock of `operation` (LOCK_SH or LOCK_EX) on the file, waiting for its
    // holder and retrying interrupted waits: the one lock loop of every file that
    // several processes take turns on. With `wait`, waits at most that long and then
    // throws EWOULDBLOCK, rather than hold a thread for as long as another program keeps
    // the lock. Throws std::system_error with the errno of what failed (ENOLCK where the
    // file system has no locks).
    void lock(int operation) const;
    void lock(int operation, std::chrono::milliseconds wait) const;

private:
    int fd_ = -1;
};

class FileTooLargeError : public std::runtime_error {
public:
    explicit FileTooLargeError(std::size_t limit);
};

// The item is there but is no regular file (a folder, FIFO, socket or device, or a link
// to one).
class NotRegularFileError : public std::filesystem::filesystem_error {
public:
    explicit NotRegularFileError(const std::filesystem::path& path);
};

// Opens a regular file (following symbolic links unless `flags` has O_NOFOLLOW) without
// ever blocking on a FIFO, and returns it in blocking mode. Throws
// std::filesystem::filesystem_error when it cannot be opened, NotRegularFileError for
// anything but a regular file. O_CLOEXEC is always added; O_TRUNC is refused (truncate
// after the check instead, so a refused item is left as it was).
FileDescriptor openRegularFile(const std::filesystem::path& path, int flags);

inline constexpr std::size_t unlimitedSize = std::numeric_limits<std::size_t>::max();

enum class LinkPolicy { followLinks, refuseLinks };

// Files that report no size, the kernel's generated files under /proc and /sys, are
// made as they are read, and some hardly end: /proc/self/pagemap describes the whole
// address space, hundreds of gigabytes. Reading or copying one stops at this many bytes
// (the largest of them that people read, /proc/kallsyms, is a few megabytes).
inline constexpr std::size_t mostOfASizelessFile = std::size_t(64) << 20;

// The whole content of a regular file, at most `limit` bytes (and at most
// mostOfASizelessFile when it reports no size). Throws what
// openRegularFile throws (NotRegularFileError for a link with refuseLinks),
// FileTooLargeError, and std::filesystem::filesystem_error for a failed read.
std::string readWholeFile(const std::filesystem::path& path, std::size_t limit = unlimitedSize,
                          LinkPolicy links = LinkPolicy::followLinks);

// What a command-line tool is handed to read: the file named on its command line, or
// standard input for "-". Like any command it reads what it is given, a pipe (`<(…)`) or
// a device too, and waits for a FIFO's writer; but at most `limit` bytes, since a device
// or a generator on a pipe may never end. Throws FileTooLargeError past `limit` and
// std::filesystem::filesystem_error for what cannot be opened or read (a folder).
std::string readCommandInput(const std::filesystem::path& path, std::size_t limit);

// Writes `data` as a new file of mode 0600 at `path`. Whatever had that name (a file, a
// folder, a link) is removed first, and a link is never followed: what a file we hand on
// holds stays ours. Throws std::system_error (std::filesystem::filesystem_error for the
// removal and the creation).
void writeNewFile(const std::filesystem::path& path, std::string_view data);

// Replaces the file at `path` with a new one that holds `data`, so a reader, or the disk
// after a crash, finds the old contents or the new, never a part: written to "PATH.tmp"
// (made afresh with `mode`, whatever had that name removed first, so neither a link nor a
// file someone else holds open there is written through), synced, then renamed over
// `path`. Writers of one file must take turns (a lock): the temporary name is fixed, so a
// killed writer's leftover is replaced by the next write instead of piling up. On failure
// the temporary file is removed and `path` is as it was. Returns the new file, still open,
// for a caller that keeps its status. Throws std::filesystem::filesystem_error naming the
// file of the step that failed, whose code is that step's errno.
FileDescriptor replaceFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0600);

// How many copies of one file keepAside keeps: the newest ones.
inline constexpr std::uint64_t kMostKeptAside = 5;

// Moves a file that holds something we cannot read out of the way, for a person to look
// at: to "PATH.unreadable" for the first copy, then "PATH.unreadable-2", "-3" and so on,
// each numbered after the newest copy there, never over a file kept aside earlier. Only
// the newest kMostKeptAside copies stay; older ones are removed. Returns where it went.
// Throws std::system_error when it cannot be moved; the caller then leaves it alone.
std::filesystem::path keepAside(const std::filesystem::path& path);
// Where keepAside would move `path` now: the name after the newest copy kept.
std::filesystem::path nextKeptAsideName(const std::filesystem::path& path);

// Replaces the contents of the regular file at `path` (following links; made when it is
// missing) in place with what `write` writes from its start, `size` being the bytes it is
// expected to write. Where that needs blocks the file does not hold yet, they are
// reserved before the old contents are touched, so a write that cannot fit (a full disk)
// leaves the file as it was; a failed write removes a file made for it. File systems
// that cannot reserve space are written as it comes.
// The file keeps its links, mode and attributes. Writers of one file take turns: the
// write waits for the file's lock at most `lockWait`, then fails (EWOULDBLOCK) rather
// than hold its thread for as long as another program keeps the file locked. Throws
// what failed: std::system_error, NotRegularFileError or what `write` threw.
void replaceFileContents(const std::filesystem::path& path, std::uint64_t size,
                         const std::function<void(const FileDescriptor&)>& write,
                         std::chrono::milliseconds lockWait = std::chrono::seconds(5));

}  // namespace velmora::platform
