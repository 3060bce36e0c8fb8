/*
 * Turns the text of a data: URL into the bytes it carries, or throws a RequestBridgeError. GLib's
 * parser only vets the URL; the media type and the data are then cut from the original string. The
 * data is percent-decoded first and, where the media type ends in ";base64", decoded from Base64
 * after that. Both paths hold the result to DataBridge::kMaximumSize.
 */
#include "VelmoraKit/bridges/http/DataURL.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/http/RequestBridge.h"
#include "platform/GRef.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <string_view>

namespace velmora {

namespace {

bool isASCIIWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool isBase64Character(char c) { return g_ascii_isalnum(c) || c == '+' || c == '/'; }

std::vector<uint8_t> decodeBase64(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    std::copy_if(raw.begin(), raw.end(), std::back_inserter(text), [](char c) { return !isASCIIWhitespace(c); });
    // Padding counts only when it completes a group of four: "QQ==" becomes "QQ", while "QQ="
    // keeps its "=" and is refused below.
    if (text.size() % 4 == 0) {
        for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) text.pop_back();
    }
    if (text.size() % 4 == 1 || !std::all_of(text.begin(), text.end(), isBase64Character))
        throw RequestBridgeError::invalidBase64InDataURL();
    // Six characters give 6 / 4 * 3 + (2 - 1) = 4 bytes, known before the output is allocated.
    const size_t length = text.size() / 4 * 3 + (text.size() % 4 == 0 ? 0 : text.size() % 4 - 1);
    if (length > DataBridge::kMaximumSize) throw RequestBridgeError::tooLargeToLoad("The data URL's content");
    // GLib's decoder writes bytes out only for whole groups of four, so stripped or omitted
    // padding is put back.
    text.append((4 - text.size() % 4) % 4, '=');
    std::vector<uint8_t> bytes(text.size() / 4 * 3);
    gint state = 0;
    guint save = 0;
    if (!bytes.empty()) bytes.resize(g_base64_decode_step(text.data(), text.size(), bytes.data(), &state, &save));
    return bytes;
}

}  // namespace

std::vector<uint8_t> decodeDataURL(const std::string& url) {
    GRef<GUri> uri = adoptGRef(g_uri_parse(url.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr));
    if (!uri || g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "data") != 0 || g_uri_get_host(uri.get()))
        throw RequestBridgeError::cannotCreateURL();
    std::string_view text = url;
    text.remove_prefix(text.find(':') + 1);
    text = text.substr(0, text.find('#'));  // the fragment is no part of the data
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) throw RequestBridgeError::cannotCreateURL();

    std::string_view mediaType = text.substr(0, comma);
    while (!mediaType.empty() && isASCIIWhitespace(mediaType.back())) mediaType.remove_suffix(1);
    constexpr std::string_view kBase64 = ";base64";
    const bool base64 = mediaType.size() >= kBase64.size() &&
                        g_ascii_strncasecmp(mediaType.data() + mediaType.size() - kBase64.size(), kBase64.data(),
                                            kBase64.size()) == 0;

    const std::string_view escaped = text.substr(comma + 1);
    // Each byte takes one to three characters ("%41"): more than three times the limit
    // cannot fit, and is not copied to find out.
    if (!base64 && escaped.size() / 3 > DataBridge::kMaximumSize)
        throw RequestBridgeError::tooLargeToLoad("The data URL's content");
    // The length is passed because a fragment may follow the view in the same string. A malformed
    // escape gives null.
    GRef<GBytes> unescaped = adoptGRef(g_uri_unescape_bytes(escaped.data(), gssize(escaped.size()), nullptr, nullptr));
    if (!unescaped) throw RequestBridgeError::cannotCreateURL();
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(unescaped.get(), &size));
    if (base64) return decodeBase64(std::string_view(data, size));
    // The check above lets through up to about three times the limit, so the exact size is tested
    // here.
    if (size > DataBridge::kMaximumSize) throw RequestBridgeError::tooLargeToLoad("The data URL's content");
    return std::vector<uint8_t>(data, data + size);
}

}  // namespace velmora
