#include "desktop/services/URIComponents.h"

#include <glib.h>

namespace velmora {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}
// pchar plus "/" and "?", the characters a path, query or fragment may hold unescaped.
bool isQueryChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/' || c == '?'; }

// Every character is allowed in `part`, and every "%" starts a whole escape.
bool wellFormed(std::string_view part, bool (*allowed)(char)) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '%') {
            if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool isAuthorityChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '[' || c == ']'; }

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) return std::nullopt;
    return out;
}

std::string percentEncodeComponent(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isUnreserved(static_cast<char>(c))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<URIComponents> URIComponents::parse(std::string_view text) {
    URIComponents result;
    result.text_ = std::string(text);
    std::string_view rest = text;

    // Fragment: everything after the first "#"; a second one is not allowed.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!wellFormed(fragment, isQueryChar) || !percentDecode(fragment)) return std::nullopt;
        rest = rest.substr(0, hash);
    }
    // Scheme: letters first, up to a ":" that comes before any "/", "?".
    auto colon = rest.find(':');
    auto delimiter = rest.find_first_of("/?");
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        std::string_view scheme = rest.substr(0, colon);
        if (scheme.empty() || !isAlpha(scheme[0])) return std::nullopt;
        for (char c : scheme)
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        result.scheme_ = std::string(scheme);
        rest = rest.substr(colon + 1);
    }
    // Query.
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!wellFormed(query, isQueryChar)) return std::nullopt;
        result.rawQuery_ = std::string(query);
        rest = rest.substr(0, question);
        std::size_t start = 0;
        while (true) {
            auto end = query.find('&', start);
            std::string_view item = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            auto equals = item.find('=');
            auto name = percentDecode(item.substr(0, equals));
            if (!name) return std::nullopt;
            URIQueryItem parsed{*name, std::nullopt};
            if (equals != std::string_view::npos) {
                auto value = percentDecode(item.substr(equals + 1));
                if (!value) return std::nullopt;
                parsed.value = *value;
            }
            result.queryItems_.push_back(std::move(parsed));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    // Authority.
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (!wellFormed(authority, isAuthorityChar)) return std::nullopt;
        result.hasAuthority_ = true;
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
        std::string_view host = authority;
        if (!host.empty() && host[0] == '[') {
            auto close = host.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view after = host.substr(close + 1);
            host = host.substr(0, close + 1);
            if (!after.empty() && after[0] != ':') return std::nullopt;
            authority = after;
        } else {
            auto portColon = host.find(':');
            authority = portColon == std::string_view::npos ? std::string_view() : host.substr(portColon);
            host = host.substr(0, portColon);
            if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
        }
        if (!authority.empty())
            for (char c : authority.substr(1))
                if (!isDigit(c)) return std::nullopt;
        auto decodedHost = percentDecode(host);
        if (!decodedHost) return std::nullopt;
        result.host_ = *decodedHost;
    }
    // Path.
    if (!wellFormed(rest, [](char c) { return isQueryChar(c) && c != '?'; })) return std::nullopt;
    auto path = percentDecode(rest);
    if (!path) return std::nullopt;
    result.rawPath_ = std::string(rest);
    result.path_ = *path;
    return result;
}

std::optional<std::string> URIComponents::queryItemValue(std::string_view name) const {
    for (const auto& item : queryItems_)
        if (item.name == name) return item.value;
    return std::nullopt;
}

}  // namespace velmora
