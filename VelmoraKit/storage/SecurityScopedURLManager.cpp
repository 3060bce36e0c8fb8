/*
 * Starts security-scoped access to a run's files, remembers each URL with whether access began,
 * and ends the accesses together. A static initializer hooks this into RunScope, so a run's input
 * files land in the manager held in that run's state.
 */
#include "VelmoraKit/storage/SecurityScopedURLManager.h"

#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/GRef.h"
#include "platform/SecurityScope.h"

#include <glib.h>

namespace velmora {
namespace {

// Removes percent escapes; none for a malformed escape.
std::optional<std::string> removingPercentEncoding(const std::string& text) {
    GCharPtr unescaped(g_uri_unescape_string(text.c_str(), nullptr));
    if (!unescaped) return std::nullopt;
    return std::string(unescaped.get());
}

// A run's input files are reached with security-scoped access for as long as the run
// lasts.
const bool installedAsInputFileAccess = [] {
    RunScope::setInputFileAccess([](RunScope& scope, const std::filesystem::path& fileURL) {
        scope.state<SecurityScopedURLManager>()->storeURL(fileURL);
    });
    return true;
}();

}  // namespace

void SecurityScopedURLManager::storeURL(const std::filesystem::path& fileURL) {
    bool started = platform::startAccessingSecurityScopedResource(fileURL);
    // A URL stored twice has two entries, each with its own start, so stopAccessingAll can match
    // stops to starts one to one.
    storedURLs_.push_back({fileURL, started});
}

std::optional<std::filesystem::path> SecurityScopedURLManager::storedURL(const std::string& path) const {
    auto wanted = removingPercentEncoding(removingPrefix(path, "file://"));
    for (auto& stored : storedURLs_) {
        std::string storedPath = stored.fileURL.string();
        if (storedPath.rfind("file://", 0) == 0) storedPath.erase(0, 7);
        if (removingPercentEncoding(storedPath) == wanted) return stored.fileURL;
    }
    return std::nullopt;
}

void SecurityScopedURLManager::stopAccessingAll() {
    for (auto& stored : storedURLs_)
        if (stored.didStartAccessingSecurityScopedResource)
            platform::stopAccessingSecurityScopedResource(stored.fileURL);
    storedURLs_.clear();
}

}  // namespace velmora
