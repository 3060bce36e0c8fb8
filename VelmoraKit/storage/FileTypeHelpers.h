#pragma once
// Type identifiers of files by their name extension; the contents are never read.

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

inline constexpr const char* javascriptTypeIdentifier = "com.netscape.javascript-source";

// The preferred type identifier for the path's extension, or none.
std::optional<std::string> typeIdentifierOf(const std::filesystem::path& url);
// Whether that identifier conforms to `identifier` (an identifier conforms to itself).
bool conformsToTypeIdentifier(const std::filesystem::path& url, const std::string& identifier);
// A script file by type: the extension's identifier is the JavaScript one.
bool isJavaScriptFile(const std::filesystem::path& url);

}  // namespace velmora
