#pragma once
// A gallery script record (what the lists and the details page show of one example
// script, where its export file is downloaded from, its public link) and the picture
// record that script details and featured pictures use.

#include "Velmora/gallery/model/GalleryLink.h"
#include "VelmoraKit/glyphs/ScriptIconGlyph.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct GalleryImage {
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;  // 0 and -0 compare equal as doubles
    };
    std::string url;
    Size size;
    bool operator==(const GalleryImage&) const = default;

    static GalleryImage read(const GalleryObjectReader& reader);
};

struct GalleryScript {
    struct Icon {
        // "glyph" absent, null, not a string or no glyph's name: `magic`, silently.
        ScriptIconGlyph glyph = ScriptIconGlyph::magic();
        // A colour name of the icon palette, kept as read; unknown names show yellow.
        std::string color;
        bool operator==(const Icon&) const = default;
    };

    std::string id;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;
    Icon icon;
    std::string downloadURL;
    std::vector<GalleryImage> images;
    std::vector<GalleryLink> links;
    std::optional<std::string> shareURL;
    bool operator==(const GalleryScript&) const = default;

    static GalleryScript read(const GalleryObjectReader& reader);
};

}  // namespace velmora
