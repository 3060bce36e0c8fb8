/*
 * The constructor takes write access away in one of two ways, chosen by the effective user, and
 * records which one; the destructor reads that record to undo exactly what was done.
 */
#include "support/Unwritable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velmora::test {

namespace {
// Sets or clears the immutable flag; false where the file system or the process may not.
bool setImmutable(const std::filesystem::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // The file's other flags, read just before, are written back unchanged.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
}  // namespace

Unwritable::Unwritable(std::filesystem::path path) : path_(std::move(path)) {
    if (::geteuid() == 0) {
        immutable_ = holds_ = setImmutable(path_, true);
        return;
    }
    previous_ = std::filesystem::status(path_).permissions();
    using std::filesystem::perms;
    // A folder keeps its execute bit, without which nothing inside it could be reached.
    const auto readOnly = std::filesystem::is_directory(path_) ? perms::owner_read | perms::owner_exec : perms::owner_read;
    std::filesystem::permissions(path_, readOnly);
    holds_ = true;
}

Unwritable::~Unwritable() {
    // immutable_ can be true only for root, so previous_ is restored just where it was read.
    if (immutable_)
        setImmutable(path_, false);
    else if (holds_)
        std::filesystem::permissions(path_, previous_);
}

}  // namespace velmora::test
