/*
 * Looks up a platform type identifier by a path's extension and tests it, by conformance or by
 * exact equality. A path without an identifier fails both tests.
 */
#include "VelmoraKit/storage/FileTypeHelpers.h"

#include "platform/TypeIdentifiers.h"

namespace velmora {

std::optional<std::string> typeIdentifierOf(const std::filesystem::path& url) {
    auto extension = url.extension().string();
    // `extension()` keeps the dot: "main.js" gives ".js", looked up as "js".
    if (!extension.empty()) extension.erase(0, 1);
    return platform::TypeIdentifiers::preferredIdentifierForExtension(extension);
}

bool conformsToTypeIdentifier(const std::filesystem::path& url, const std::string& identifier) {
    auto type = typeIdentifierOf(url);
    if (!type) return false;
    return platform::TypeIdentifiers::conformsTo(*type, identifier);
}

bool isJavaScriptFile(const std::filesystem::path& url) {
    return typeIdentifierOf(url) == javascriptTypeIdentifier;
}

}  // namespace velmora
