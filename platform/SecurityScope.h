#pragma once
// Security-scoped access and bookmark data. Linux has no sandbox: access always starts,
// and bookmark data records where a file was and which file it was, so resolving it
// can tell a replaced file (stale) from the same one.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::platform {

// Starts access to a file or folder; true when access was granted (always here).
bool startAccessingSecurityScopedResource(const std::filesystem::path& path);
void stopAccessingSecurityScopedResource(const std::filesystem::path& path);

// Access to one item for the life of the object: started when made, stopped (when it
// was granted) when destroyed, also when the scope is left by an exception.
class SecurityScopedAccess {
public:
    explicit SecurityScopedAccess(std::filesystem::path path)
        : path_(std::move(path)), accessing_(startAccessingSecurityScopedResource(path_)) {}
    ~SecurityScopedAccess() {
        if (accessing_) stopAccessingSecurityScopedResource(path_);
    }
    SecurityScopedAccess(const SecurityScopedAccess&) = delete;
    SecurityScopedAccess& operator=(const SecurityScopedAccess&) = delete;

    bool isAccessing() const { return accessing_; }

private:
    std::filesystem::path path_;
    bool accessing_;
};

class BookmarkDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bookmark data of an existing file or folder: the bytes of {"uri": ..., "inode": N}.
// Throws BookmarkDataError when the item does not exist.
std::vector<uint8_t> createBookmarkData(const std::filesystem::path& path);

// The bookmarked item is neither where it was nor under another name in that folder
// (moved elsewhere, or removed).
class BookmarkedItemMissingError : public BookmarkDataError {
public:
    explicit BookmarkedItemMissingError(std::filesystem::path path)
        : BookmarkDataError("The bookmarked item does not exist: " + path.string()), path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ResolvedBookmarkData {
    std::filesystem::path path;
    // The item at the recorded place is not the recorded one any more, or the recorded
    // one was found under a new name; the caller should store fresh data.
    bool isStale = false;
};
// The recorded place, or, when nothing is there any more, the item of the recorded
// inode in the same folder: a rename keeps a file in its folder and its inode. Throws
// BookmarkedItemMissingError when neither is there, and BookmarkDataError for data that
// is not bookmark data.
ResolvedBookmarkData resolveBookmarkData(const std::vector<uint8_t>& data);

}  // namespace velmora::platform
