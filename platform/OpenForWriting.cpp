#include "platform/OpenForWriting.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

namespace velmora::platform {

namespace {

// The kernel's answer, or none where it gives no lease to ask with.
std::optional<bool> isOpenForWritingByLease(const std::filesystem::path& path) {
    // Read-only, as a read lease needs; without blocking, as a FIFO would.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT) return false;
        // Another process holds a write lease it is being asked to give up: it has the
        // file to itself and may well be writing it.
        if (errno == EWOULDBLOCK) return true;
        return std::nullopt;
    }
    // While the lease is held, a process that opens the file for writing makes the kernel
    // signal the holder, by default with SIGIO, whose default action ends this process.
    // Nothing here waits for that notice (the lease goes with the descriptor a moment
    // later), so it comes as SIGURG, which a process ignores unless it asks for it.
    if (::fcntl(fd.get(), F_SETSIG, SIGURG) != 0) return std::nullopt;
    if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0) return false;  // closing lets go of it
    // EAGAIN: some descriptor is open for writing. EACCES: the file is another user's.
    // EINVAL: no lease on this file system (or leases are turned off), or no regular file.
    if (errno == EAGAIN) return true;
    return std::nullopt;
}

}  // namespace

bool isOpenForWriting(const std::filesystem::path& path) {
    if (auto answer = isOpenForWritingByLease(path)) return *answer;
    // Slow, and blind to processes of other users, but true to what it sees: these files
    // are rare in a scripts folder, and rewriting one under its writer loses data.
    return isOpenForWritingInProcessTable(path);
}

bool isOpenForWritingInProcessTable(const std::filesystem::path& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return false;
    std::error_code error;
    for (std::filesystem::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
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
