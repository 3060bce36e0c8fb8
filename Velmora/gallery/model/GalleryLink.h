#pragma once
// A gallery link: a titled URL with an optional small icon, in a links section of the
// index or among a script's links.

#include "Velmora/gallery/model/GalleryRecordReading.h"

#include <optional>
#include <string>

namespace velmora {

struct GalleryLink {
    struct Icon {
        enum class Kind { system, sfSymbol, fontAwesomeSolid, fontAwesomeBrand, unknown };
        Kind kind = Kind::unknown;
        // `text` of a system icon, `name` of a symbol, `unicode` (hexadecimal) of the icon
        // font's two faces; empty for `unknown`.
        std::string payload;
        bool operator==(const Icon&) const = default;

        static Icon read(const GalleryObjectReader& reader);
        // The one character a Font Awesome `unicode` text names: an optional sign, one or
        // more hexadecimal digits, a value up to FFFF that is no surrogate; else nothing.
        static std::optional<std::string> character(const std::string& unicode);
    };

    std::optional<Icon> icon;
    std::string title;
    std::string url;
    bool openInApp = true;
    bool operator==(const GalleryLink&) const = default;

    static GalleryLink read(const GalleryObjectReader& reader);
};

// Whether a link may leave the app for the desktop's handler: only web pages and mail.
bool galleryLinkOpensOutside(const std::string& url);

// A description as Pango markup: the text escaped, each http(s) address in it a link to
// itself (ending before white space, quotes or angle brackets, and without trailing
// punctuation that ends the sentence around it).
std::string galleryDescriptionMarkup(const std::string& text);

}  // namespace velmora
