#include "platform/SecurityScope.h"

#include "platform/BoundedJSON.h"
#include "platform/GRef.h"

#include <glib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace velmora::platform {

bool startAccessingSecurityScopedResource(const std::filesystem::path&) {
    return true;
}

void stopAccessingSecurityScopedResource(const std::filesystem::path&) {}

std::vector<uint8_t> createBookmarkData(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw BookmarkDataError("Cannot create bookmark data for " + path.string() + ": " +
                                std::strerror(errno));
    GCharPtr uri(g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr));
    if (!uri) throw BookmarkDataError("Cannot create bookmark data for " + path.string());
    nlohmann::json json = {{"uri", uri.get()}, {"inode", static_cast<uint64_t>(info.st_ino)}};
    auto text = json.dump();
    return {text.begin(), text.end()};
}

ResolvedBookmarkData resolveBookmarkData(const std::vector<uint8_t>& data) {
    auto json = parseBoundedJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (json.is_discarded() || !json.is_object() || !json.contains("uri") ||
        !json["uri"].is_string() || !json.contains("inode") || !json["inode"].is_number_unsigned())
        throw BookmarkDataError("The data is not bookmark data.");
    auto uri = json["uri"].get<std::string>();
    GCharPtr filename(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    if (!filename) throw BookmarkDataError("The bookmark names no file: " + uri);
    std::filesystem::path path(filename.get());
    const auto inode = json["inode"].get<uint64_t>();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return {path, static_cast<uint64_t>(info.st_ino) != inode};
    // Renamed in its folder (by the user, or an editor's save by a new file renamed over
    // another name): the folder's entry of that inode. Only that folder is looked in: a
    // search further afield could take any hard link, or take seconds.
    struct stat folder {};
    std::error_code error;
    if (::stat(path.parent_path().c_str(), &folder) == 0)
        for (std::filesystem::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
            struct stat entry {};
            // The folder's own file system: a mount point in it numbers its inodes anew.
            if (::lstat(it->path().c_str(), &entry) == 0 && entry.st_dev == folder.st_dev &&
                static_cast<uint64_t>(entry.st_ino) == inode)
                return {it->path(), true};
        }
    throw BookmarkedItemMissingError(path);
}

}  // namespace velmora::platform
