#include "Velmora/gallery/model/GalleryLink.h"

#include <glib.h>

namespace velmora {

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
        if (value > 0xFFFF) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
    char buffer[8] = {};
    int length = g_unichar_to_utf8(static_cast<gunichar>(value), buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

GalleryLink GalleryLink::read(const GalleryObjectReader& reader) {
    GalleryLink link;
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
    for (auto& c : lower) c = g_ascii_tolower(c);
    return lower == "http" || lower == "https" || lower == "mailto";
}

}  // namespace velmora
