#include "VelmoraKit/bridges/files/FileOperations.h"

#include "platform/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <memory>

namespace velmora::fileops {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path) {
    std::string name = path.filename().string();
    if (name.empty()) name = path.string();
    return "\"" + name + "\"";
}

std::string reason(int error) { return g_strerror(error); }

[[noreturn]] void fail(const std::string& text) { throw FileOperationError(text); }

[[noreturn]] void failTransfer(const char* verb, const fs::path& from, const fs::path& to, int error) {
    if (error == EEXIST || error == ENOTEMPTY)
        fail(quoted(from) + " couldn't be " + verb + " to " + quoted(to.parent_path()) +
             " because an item with the same name already exists.");
    if (error == ENOENT && !fs::exists(fs::symlink_status(from)))
        fail("The file " + quoted(from) + " couldn't be " + verb + " because there is no such file.");
    fail(quoted(from) + " couldn't be " + verb + " to " + quoted(to.parent_path()) + ": " + reason(error) + ".");
}

fs::path absoluteNormal(const fs::path& path) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(path, ignored);
    // The folder's real place, so a link cannot hide that one item is inside the other.
    // Resolved before ".." is dropped: "a/link/.." is the folder above the link's
    // target, not "a".
    fs::path canonical = fs::weakly_canonical(absolute, ignored);
    return ignored ? absolute.lexically_normal() : canonical;
}

// Whether `inner` is `outer` or lies below it.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto relative = absoluteNormal(inner).lexically_relative(absoluteNormal(outer));
    return !relative.empty() && *relative.begin() != "..";
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

void copyRegularFile(const fs::path& from, const fs::path& to, mode_t mode, bool* created) {
    platform::FileDescriptor source(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!source) throw errno;
    struct stat info {};
    if (fstat(source.get(), &info) != 0) throw errno;
    if (!S_ISREG(info.st_mode)) throw EINVAL;
    platform::FileDescriptor destination(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777));
    if (!destination) throw errno;
    if (created) *created = true;
    const std::size_t most = info.st_size == 0 ? platform::mostOfASizelessFile : platform::unlimitedSize;
    std::size_t copied = 0;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(source.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw errno;
        if (n == 0) break;
        copied += size_t(n);
        if (copied > most) throw EFBIG;
        try {
            destination.writeAll(std::string_view(buffer, size_t(n)));
        } catch (const std::system_error& error) {
            throw error.code().value();
        }
    }
}

// Copies one item, creating everything exclusively. Throws the error number of the
// first failing call.
void copyRecursively(const fs::path& from, const fs::path& to, int depth, bool& createdTop) {
    if (depth > 256) throw ELOOP;
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) throw errno;
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        fs::path target = fs::read_symlink(from, error);
        if (error) throw error.value();
        if (symlink(target.c_str(), to.c_str()) != 0) throw errno;
        if (depth == 0) createdTop = true;
    } else if (S_ISDIR(info.st_mode)) {
        if (mkdir(to.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) throw errno;
        if (depth == 0) createdTop = true;
        std::unique_ptr<DIR, DirCloser> dir(opendir(from.c_str()));
        if (!dir) throw errno;
        while (dirent* entry = readdir(dir.get())) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            copyRecursively(from / name, to / name, depth + 1, createdTop);
        }
        chmod(to.c_str(), info.st_mode & 07777);
    } else if (S_ISREG(info.st_mode)) {
        copyRegularFile(from, to, info.st_mode, depth == 0 ? &createdTop : nullptr);
    } else {
        // A FIFO, socket or device has no contents to copy; reading one could block.
        throw EINVAL;
    }
}

}  // namespace

void copyItem(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) failTransfer("copied", from, to, errno);
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        fail(quoted(from) + " couldn't be copied because it isn't a file or a folder.");
    if (S_ISDIR(info.st_mode) && isWithin(to, from))
        fail(quoted(from) + " couldn't be copied to " + quoted(to.parent_path()) + " because it would be inside itself.");
    if (lstat(to.c_str(), &info) == 0) failTransfer("copied", from, to, EEXIST);
    bool createdTop = false;
    try {
        copyRecursively(from, to, 0, createdTop);
    } catch (int error) {
        // No half copy is left behind: everything below `to` was created by us.
        std::error_code ignored;
        if (createdTop) fs::remove_all(to, ignored);
        failTransfer("copied", from, to, error);
    }
}

void moveItem(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) failTransfer("moved", from, to, errno);
    if (S_ISDIR(info.st_mode) && isWithin(to, from))
        fail(quoted(from) + " couldn't be moved to " + quoted(to.parent_path()) + " because it would be inside itself.");
    struct stat existing {};
    if (lstat(to.c_str(), &existing) == 0) failTransfer("moved", from, to, EEXIST);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL) {
        // The file system cannot rename without replacing: a hard link cannot replace
        // either, and for a folder the check below is the best it allows.
        if (!S_ISDIR(info.st_mode)) {
            if (link(from.c_str(), to.c_str()) == 0) {
                if (unlink(from.c_str()) == 0) return;
                error = errno;
                unlink(to.c_str());
                failTransfer("moved", from, to, error);
            }
            error = errno;
        } else {
            struct stat existing {};
            if (lstat(to.c_str(), &existing) == 0) failTransfer("moved", from, to, EEXIST);
            if (rename(from.c_str(), to.c_str()) == 0) return;
            error = errno;
        }
    }
    if (error == EXDEV) {
        // Another file system: copy without replacing, then remove the original.
        copyItem(from, to);
        removeItem(from);
        return;
    }
    failTransfer("moved", from, to, error);
}

namespace {
// Whether the path's last component (trailing separators aside) is "." or "..".
bool namesFolderByDots(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    auto slash = text.rfind('/');
    std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    return last == "." || last == "..";
}

// Whatever the path's spelling ("/", "//", "/tmp/.."): the same folder as "/".
bool isFileSystemRoot(const struct stat& info) {
    struct stat root {};
    return S_ISDIR(info.st_mode) && stat("/", &root) == 0 && info.st_dev == root.st_dev && info.st_ino == root.st_ino;
}
}  // namespace

void removeItem(const fs::path& spelled) {
    // A trailing separator makes the system follow a link: "link/" names the folder it
    // leads to, whose contents were all removed before the link itself could not be
    // removed by that name. Without the separators the path names the item itself,
    // for a link as for any other.
    std::string text = spelled.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const fs::path path(text);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        fail(quoted(path) + " couldn't be removed because it doesn't exist.");
    // Removing it with its contents would delete everything the user may write to,
    // the system's own files too when run with the rights to, before the first item
    // it may not remove stops it. Like rm, refuse it.
    if (isFileSystemRoot(info))
        fail(quoted(path) + " couldn't be removed because it is the root folder of the file system.");
    // "a/." and "a/b/.." name a folder that cannot be unlinked by that name: removing
    // one emptied the folder and then failed, or reported success once "b" was gone.
    // Through a link, "a/link/.." is not even "a". Like rm, refuse them.
    if (namesFolderByDots(path))
        fail("\"" + spelled.string() + "\" couldn't be removed because it ends in \".\" or \"..\".");
    std::error_code error;
    fs::remove_all(path, error);
    if (error) fail(quoted(path) + " couldn't be removed: " + reason(error.value()) + ".");
}

void createDirectory(const fs::path& path, bool withIntermediateDirectories) {
    if (!withIntermediateDirectories) {
        if (mkdir(path.c_str(), 0777) == 0) return;
        int error = errno;
        if (error == EEXIST)
            fail("The file " + quoted(path) + " couldn't be saved because a file with the same name already exists.");
        if (error == ENOENT)
            fail("The folder " + quoted(path) + " couldn't be saved because its parent folder doesn't exist.");
        fail("The folder " + quoted(path) + " couldn't be saved: " + reason(error) + ".");
    }
    std::error_code error;
    fs::create_directories(path, error);
    if (!error && fs::is_directory(path, error)) return;
    if (!error) error = std::make_error_code(std::errc::file_exists);
    if (error.value() == EEXIST || error.value() == ENOTDIR)
        fail("The file " + quoted(path) + " couldn't be saved because a file with the same name already exists.");
    fail("The folder " + quoted(path) + " couldn't be saved: " + reason(error.value()) + ".");
}

std::vector<std::string> contentsOfDirectory(const fs::path& path) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) {
        int error = errno;
        if (error == ENOENT) fail("The folder " + quoted(path) + " doesn't exist.");
        if (error == ENOTDIR) fail("The file " + quoted(path) + " couldn't be opened because it isn't a folder.");
        fail("The folder " + quoted(path) + " couldn't be opened: " + reason(error) + ".");
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    return names;
}

}  // namespace velmora::fileops
