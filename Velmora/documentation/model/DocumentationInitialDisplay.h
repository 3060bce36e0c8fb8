#pragma once
// Where the documentation opens: at a bridge's page, or at one of its methods or
// properties. Documentation links name them on the documentation host: the path is
// the bridge, the fragment the member (https://docs.velmora.app/Alert#-present).

#include <optional>
#include <string>

namespace velmora {

inline constexpr const char* kDocumentationHost = "docs.velmora.app";

struct DocumentationInitialDisplay {
    enum class Kind { bridge, methodOrProperty };
    Kind kind = Kind::bridge;
    std::string bridgeName;
    std::string methodOrPropertyName;  // methodOrProperty only

    static DocumentationInitialDisplay bridge(std::string name) { return {Kind::bridge, std::move(name), {}}; }
    static DocumentationInitialDisplay methodOrProperty(std::string bridgeName, std::string memberName) {
        return {Kind::methodOrProperty, std::move(bridgeName), std::move(memberName)};
    }
    friend bool operator==(const DocumentationInitialDisplay&, const DocumentationInitialDisplay&) = default;
};

class DocumentationInitialDisplayURLParser {
public:
    explicit DocumentationInitialDisplayURLParser(std::string url, std::string host = kDocumentationHost)
        : url_(std::move(url)), host_(std::move(host)) {}
    // None for a text that is no URL, a URL on another host (compared exactly) or one
    // whose path or fragment does not decode. Never throws.
    std::optional<DocumentationInitialDisplay> parse() const;

private:
    std::string url_, host_;
};

// The link of a bridge's page, or of one of its members (`fragment` as the page's
// member lookup reads it: "-" for spaces, see `initialDisplayMemberName`).
std::string documentationURL(const std::string& bridgeName, const std::string& fragment = {});
// The member name a link's fragment stands for, as compared with entries' short names:
// lower-cased, "+" removed, one leading "-" dropped, other "-" read as spaces.
std::string initialDisplayMemberName(const std::string& methodOrPropertyName);

}  // namespace velmora
