/*
 * Reads the links of the gallery and prepares what is needed to show and open them. An icon keeps
 * its raw text at first, and character turns a hexadecimal code into UTF-8 as a separate step that
 * may fail. The two free functions work on plain strings: one tells by the scheme whether a URL
 * belongs to another program, the other makes the web addresses in a description clickable.
 */
#include "Velmora/gallery/model/GalleryLink.h"

#include <glib.h>

namespace velmora {

// The kind decides which key supplies the icon's text, so that text means nothing without the kind
// beside it.
GalleryLink::Icon GalleryLink::Icon::read(const GalleryObjectReader& reader) {
    using Kind = GalleryLink::Icon::Kind;
    Kind kind = reader.kind<Kind>("type", "Velmora.GalleryLinkIconType",
                                  {{"system", Kind::system},
                                   {"sfSymbol", Kind::sfSymbol},
                                   {"fontAwesomeSolid", Kind::fontAwesomeSolid},
                                   {"fontAwesomeBrand", Kind::fontAwesomeBrand}},
                                  Kind::unknown);
    switch (kind) {
    case Kind::system: return {kind, reader.string("text")};
    case Kind::sfSymbol: return {kind, reader.string("name")};
    case Kind::fontAwesomeSolid:
    case Kind::fontAwesomeBrand: return {kind, reader.string("unicode")};
    case Kind::unknown: break;
    }
    return {Kind::unknown, {}};
}

// Takes hexadecimal digits with an optional sign and gives the character in UTF-8: "41" is 4 × 16
// + 1 = 65, the letter A. An empty string, a lone sign or a prefix such as 0x gives nothing.
std::optional<std::string> GalleryLink::Icon::character(const std::string& unicode) {
    std::size_t at = 0;
    bool negative = false;
    if (at < unicode.size() && (unicode[at] == '+' || unicode[at] == '-')) negative = unicode[at++] == '-';
    if (at == unicode.size()) return std::nullopt;
    unsigned long value = 0;
    for (; at < unicode.size(); ++at) {
        int digit = g_ascii_xdigit_value(unicode[at]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned long>(digit);
        // Tested after each digit, so value stays small enough that a long string cannot overflow
        // it; leading zeros do no harm.
        if (value > 0xFFFF) return std::nullopt;
    }
    // A minus sign is accepted only in front of zero.
    if (negative && value != 0) return std::nullopt;
    // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form of their own.
    if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
    char buffer[8] = {};
    int length = g_unichar_to_utf8(static_cast<gunichar>(value), buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

GalleryLink GalleryLink::read(const GalleryObjectReader& reader) {
    GalleryLink link;
    // The icon may be missing, and then link.icon keeps its initial value.
    if (reader.optional("icon")) link.icon = Icon::read(reader.object("icon"));
    link.title = reader.string("title");
    link.url = reader.url("url");
    link.openInApp = reader.optionalBool("openInApp", true);
    return link;
}

bool galleryLinkOpensOutside(const std::string& url) {
    GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
    if (!scheme) return false;
    std::string lower(scheme.get());
    // Schemes do not depend on case, so MAILTO counts like mailto. A URL without a scheme has
    // already returned false.
    for (auto& c : lower) c = g_ascii_tolower(c);
    return lower == "http" || lower == "https" || lower == "mailto";
}

// Builds markup by alternating escaped plain text with links. Each part is escaped on its own,
// after the search, so that the search sees the original characters and the added tags stay tags.
std::string galleryDescriptionMarkup(const std::string& text) {
    auto escaped = [](std::string_view part) {
        // The length is passed because a view into the text does not end in a zero byte.
        GCharPtr markup(g_markup_escape_text(part.data(), static_cast<gssize>(part.size())));
        return std::string(markup.get());
    };
    std::string markup;
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t start = std::string::npos;
        // Takes whichever scheme comes first from done on; a fixed order of preference would skip
        // over an earlier link of the other kind.
        for (const char* scheme : {"https://", "http://"}) {
            auto found = text.find(scheme, done);
            if (found != std::string::npos && found < start) start = found;
        }
        if (start == std::string::npos) break;
        std::size_t end = start;
        while (end < text.size() && !g_ascii_isspace(text[end]) && text[end] != '"' && text[end] != '<' && text[end] != '>') ++end;
        while (end > start && std::string_view(".,;:!?)'").find(text[end - 1]) != std::string_view::npos) --end;
        const auto url = std::string_view(text).substr(start, end - start);
        markup += escaped(std::string_view(text).substr(done, start - done));
        // An ampersand in a query has to be escaped in the attribute as well as in the visible
        // text, or the markup would not parse.
        markup += "<a href=\"" + escaped(url) + "\">" + escaped(url) + "</a>";
        done = end;
    }
    // Adds what follows the last link, or the whole text when there was none.
    markup += escaped(std::string_view(text).substr(done));
    return markup;
}

}  // namespace velmora
