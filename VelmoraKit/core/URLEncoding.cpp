/*
 * Percent-encodes text against a set of allowed characters, checks the form of a URI reference,
 * and swaps the query of a URL. percentEncode lets GLib write the escapes, then makes a second
 * pass when the set is narrower than what GLib always keeps. replacingQuery sends every name and
 * value through it, but copies the base and the fragment as they stand, so those must arrive
 * already encoded.
 */
#include "VelmoraKit/core/URLEncoding.h"

#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace velmora::url {

namespace {
constexpr std::string_view kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr std::string_view kReserved = ":/?#[]@!$&'()*+,;=";

// The cast matters because isxdigit is undefined for the negative values that bytes from 0x80 up
// can have as plain char.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
}  // namespace

const std::string_view componentAllowed = kUnreserved;
const std::string_view queryAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?";
const std::string_view pathAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/";
const std::string_view queryItemAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$'()*,:@/?";

std::string percentEncode(std::string_view text, std::string_view allowed) {
    // GLib's encoder leaves the unreserved characters and the reserved ones it is given.
    std::string reserved;
    // GLib needs to be told only of ASCII characters beyond the unreserved ones; a NUL in this
    // list would end it early.
    for (char c : allowed)
        if (c != '\0' && static_cast<unsigned char>(c) < 0x80 && kUnreserved.find(c) == std::string_view::npos) reserved += c;
    std::string encoded;
    encoded.reserve(text.size());
    // It reads the characters to keep as a C string, whose end it finds in a NUL byte of
    // the text too, and would keep that byte: a NUL is encoded here.
    for (std::size_t start = 0;;) {
        // The text is encoded in pieces between NUL bytes: "a", NUL, "b" becomes "a%00b". A NUL at
        // the very end leaves an empty last piece.
        const std::size_t nul = text.find('\0', start);
        const auto piece = text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start);
        GCharPtr escaped(g_uri_escape_bytes(reinterpret_cast<const guint8*>(piece.data()), piece.size(), reserved.c_str()));
        encoded += escaped.get();
        if (nul == std::string_view::npos) break;
        encoded += "%00";
        start = nul + 1;
    }
    if (std::all_of(kUnreserved.begin(), kUnreserved.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; }))
        return encoded;
    // A stricter set (letters and digits only) encodes the unreserved characters it lacks
    // too, outside the escapes GLib wrote.
    static const char digits[] = "0123456789ABCDEF";
    std::string strict;
    strict.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            // An escape is copied whole, so its "%" is not encoded a second time.
            strict.append(encoded, i, 3);
            i += 2;
        } else if (allowed.find(c) != std::string_view::npos) {
            strict += c;
        } else {
            strict += '%';
            // The high four bits give the first digit and the low four the second: "-" is 0x2D and
            // becomes "%2D".
            strict += digits[static_cast<unsigned char>(c) >> 4];
            strict += digits[c & 0xF];
        }
    }
    return strict;
}

bool isValidURIReference(std::string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text, so "%4" at the end fails before anything past
            // it is read.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (static_cast<unsigned char>(c) >= 0x80 ||
                   (kUnreserved.find(c) == std::string_view::npos && kReserved.find(c) == std::string_view::npos)) {
            return false;
        }
    }
    // A colon before any "/", "?" or "#" ends a scheme, which must be well formed.
    size_t colon = text.find(':');
    size_t delimiter = text.find_first_of("/?#");
    // In "a/b:c" the slash comes first, so the colon is ordinary and no scheme is checked. ":x"
    // and "1a:b" fail, since a scheme begins with a letter.
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        if (colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
        for (size_t i = 1; i < colon; ++i) {
            char c = text[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
        }
    }
    return true;
}

std::string replacingQuery(std::string_view base, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string_view fragment;
    // The fragment comes off first, so a "?" inside it is not taken for the start of the query.
    if (size_t hash = base.find('#'); hash != std::string_view::npos) {
        fragment = base.substr(hash);
        base = base.substr(0, hash);
    }
    if (size_t question = base.find('?'); question != std::string_view::npos) base = base.substr(0, question);
    std::string url(base);
    // With no items the "?" goes too. Otherwise "x?a=1#f" with the item b, 2 becomes "x?b=2#f";
    // repeated names are all kept.
    if (!items.empty()) {
        url += '?';
        bool first = true;
        for (const auto& [name, value] : items) {
            if (!first) url += '&';
            first = false;
            url += percentEncode(name, queryItemAllowed);
            url += '=';
            url += percentEncode(value, queryItemAllowed);
        }
    }
    url += fragment;
    return url;
}

}  // namespace velmora::url
