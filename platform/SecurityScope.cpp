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
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw BookmarkDataError("The bookmarked item does not exist: " + path.string());
    return {path, static_cast<uint64_t>(info.st_ino) != json["inode"].get<uint64_t>()};
}

}  // namespace velmora::platform
