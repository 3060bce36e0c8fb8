#pragma once
// The components of the URLs that reach the app. GLib splits the text; before that, a
// text with characters a URI may not hold (raw spaces, non-ASCII, quotes, braces…), a
// malformed escape, a second "#", a bracket outside an IP literal or a second "@" in
// the authority is refused, which GLib would escape or read leniently. An escape that
// decodes to something other than UTF-8 does not parse either, except in a query
// item's value: a link to a script holds the bytes of its file name, which need not be
// text. The scheme keeps its case: the app's scheme is matched exactly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct URIQueryItem {
    std::string name;
    std::optional<std::string> value;  // none for a bare name without "="
    bool isText = true;                // whether the value's bytes are UTF-8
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
    // Percent-decoded host, an IP literal in its brackets; empty when there is no authority.
    const std::string& host() const { return host_; }
    // Percent-decoded path.
    const std::string& path() const { return path_; }
    // Items split at "&", names and values percent-decoded; "+" stays "+".
    const std::vector<URIQueryItem>& queryItems() const { return queryItems_; }
    // The value of the first item named exactly `name`; none when absent, bare or not
    // UTF-8.
    std::optional<std::string> queryItemValue(std::string_view name) const;
    // The same value's bytes, UTF-8 or not (a file name).
    std::optional<std::string> queryItemBytes(std::string_view name) const;

private:
    std::string text_;
    std::optional<std::string> scheme_;
    bool hasAuthority_ = false;
    std::string host_, path_;
    std::vector<URIQueryItem> queryItems_;
};

// Decodes %XX escapes; none for a malformed escape or a result that is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);
// Decodes %XX escapes to bytes of any kind but NUL; none for a malformed escape.
std::optional<std::string> percentDecodeBytes(std::string_view text);

}  // namespace velmora
