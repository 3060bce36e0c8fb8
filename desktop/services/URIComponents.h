#pragma once
// Our own RFC 3986 splitter for the URLs that reach the app. It takes the text exactly
// as given (never through a file or URI object that would normalise it), so case and
// percent-encoding survive until a component is read. A text with characters a URI may
// not hold (raw spaces, non-ASCII, quotes, braces…), a malformed escape, a second "#",
// or an escape that decodes to something other than UTF-8 does not parse.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct URIQueryItem {
    std::string name;
    std::optional<std::string> value;  // none for a bare name without "="
    friend bool operator==(const URIQueryItem&, const URIQueryItem&) = default;
};

class URIComponents {
public:
    // None when the text is not a URI reference. A scheme is not required.
    static std::optional<URIComponents> parse(std::string_view text);

    const std::string& text() const { return text_; }
    // Exactly as written; empty when there is none.
    const std::optional<std::string>& scheme() const { return scheme_; }
    bool hasAuthority() const { return hasAuthority_; }
    // Percent-decoded host; empty when there is no authority.
    const std::string& host() const { return host_; }
    // Percent-decoded path.
    const std::string& path() const { return path_; }
    const std::string& percentEncodedPath() const { return rawPath_; }
    const std::optional<std::string>& percentEncodedQuery() const { return rawQuery_; }
    // Items split at "&", names and values percent-decoded; "+" stays "+".
    const std::vector<URIQueryItem>& queryItems() const { return queryItems_; }
    // The value of the first item named exactly `name`; none when absent or bare.
    std::optional<std::string> queryItemValue(std::string_view name) const;

private:
    std::string text_;
    std::optional<std::string> scheme_;
    bool hasAuthority_ = false;
    std::string host_, path_, rawPath_;
    std::optional<std::string> rawQuery_;
    std::vector<URIQueryItem> queryItems_;
};

// Decodes %XX escapes; none for a malformed escape or a result that is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);
// Encodes every byte outside the unreserved characters (letters, digits, "-._~").
std::string percentEncodeComponent(std::string_view text);

}  // namespace velmora
