#include "Velmora/documentation/model/DocumentationInitialDisplay.h"

#include "Velmora/documentation/model/DocumentationText.h"
#include "VelmoraKit/core/URLEncoding.h"
#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace velmora {

namespace {

// Percent-decoded text, or none when it decodes to bytes that are no text.
std::optional<std::string> decoded(const char* text) {
    if (!text) return std::string();
    GCharPtr value(g_uri_unescape_string(text, nullptr));
    if (!value || !g_utf8_validate(value.get(), -1, nullptr)) return std::nullopt;
    return std::string(value.get());
}

// Only the characters a URL may hold as text: a raw space, a control character or a
// byte beyond ASCII makes the text no URL.
bool hasOnlyURLCharacters(const std::string& text) {
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    for (unsigned char c : text)
        if (!g_ascii_isalnum(c) && allowed.find(char(c)) == std::string_view::npos) return false;
    return true;
}

}  // namespace

std::optional<DocumentationInitialDisplay> DocumentationInitialDisplayURLParser::parse() const {
    if (!hasOnlyURLCharacters(url_)) return std::nullopt;
    char *host = nullptr, *path = nullptr, *fragment = nullptr;
    // Encoded: the parts are decoded below, where bytes that are no text can be refused.
    if (!g_uri_split(url_.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, &host, nullptr, &path, nullptr, &fragment, nullptr))
        return std::nullopt;
    GCharPtr hostText(host), pathText(path), fragmentText(fragment);
    if (!host || host_ != host) return std::nullopt;
    auto bridgeName = decoded(path);
    if (!bridgeName) return std::nullopt;
    bridgeName->erase(std::remove(bridgeName->begin(), bridgeName->end(), '/'), bridgeName->end());
    if (!fragment) return DocumentationInitialDisplay::bridge(*bridgeName);
    auto member = decoded(fragment);
    if (!member) return std::nullopt;
    return DocumentationInitialDisplay::methodOrProperty(*bridgeName, *member);
}

std::string documentationURL(const std::string& bridgeName, const std::string& fragment) {
    std::string address = std::string("https://") + kDocumentationHost + "/" +
                          url::percentEncode(bridgeName, url::componentAllowed);
    if (!fragment.empty()) address += "#" + url::percentEncode(fragment, url::pathAllowed);
    return address;
}

std::string initialDisplayMemberName(const std::string& methodOrPropertyName) {
    std::string name = documentation::folded(methodOrPropertyName);
    name.erase(std::remove(name.begin(), name.end(), '+'), name.end());
    if (!name.empty() && name.front() == '-') name.erase(0, 1);
    std::replace(name.begin(), name.end(), '-', ' ');
    return name;
}

}  // namespace velmora
