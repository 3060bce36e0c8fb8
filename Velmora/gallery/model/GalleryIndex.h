#pragma once
// The gallery index: every section the gallery shows, in display order, read from the
// one JSON document the gallery host serves. It is read whole or not at all.

#include "Velmora/gallery/model/GalleryFeaturedItem.h"

#include <string_view>

namespace velmora {

enum class GalleryScriptListSectionLayout { single, double_, triple };

struct GalleryFeaturedSectionData {
    std::string id;
    std::optional<std::string> title;
    std::vector<GalleryFeaturedItem> items;
    bool operator==(const GalleryFeaturedSectionData&) const = default;
};

struct GalleryScriptListSectionData {
    std::string id;
    GalleryScriptListSectionLayout layout = GalleryScriptListSectionLayout::double_;
    std::optional<std::string> title;
    std::vector<GalleryScript> items;
    bool operator==(const GalleryScriptListSectionData&) const = default;
};

struct GalleryLinksSectionData {
    std::string id;
    std::optional<std::string> title;
    std::vector<GalleryLink> items;
    bool operator==(const GalleryLinksSectionData&) const = default;
};

struct GallerySection {
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    std::variant<GalleryFeaturedSectionData, GalleryScriptListSectionData, GalleryLinksSectionData, Unknown> value;
    bool operator==(const GallerySection&) const = default;
};

// The most values an index may hold: an index of thousands of scripts holds a few hundred
// thousand, and a million keeps what parsing it takes to a small multiple of the largest
// body the client accepts.
inline constexpr std::size_t galleryMaxIndexElements = 1'000'000;

struct GalleryIndex {
    std::vector<GallerySection> sections;

    // Reads an index body; `indexURL` is the URL it came from, against which relative
    // URLs in it resolve. Throws GalleryDecodingError, also for a body of more than
    // `galleryMaxIndexElements` values.
    static GalleryIndex decode(std::string_view body, const std::string& indexURL);
    // The first featured script item's or list script's script with this share URL.
    const GalleryScript* script(const std::string& shareURL) const;
};

const char* galleryLayoutName(GalleryScriptListSectionLayout layout);

}  // namespace velmora
