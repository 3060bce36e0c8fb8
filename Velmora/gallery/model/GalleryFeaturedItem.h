#pragma once
// A featured item of the gallery: a script shown as a large card, or a picture that
// opens a script or a link when it is activated.

#include "Velmora/gallery/model/GalleryScript.h"

#include <variant>

namespace velmora {

struct GalleryFeaturedScriptItem {
    std::string id;
    GalleryScript script;
    bool operator==(const GalleryFeaturedScriptItem&) const = default;
};

struct GalleryFeaturedImageItem {
    struct ScriptContentType {
        std::string id;
        GalleryImage image;
        GalleryScript script;
        bool operator==(const ScriptContentType&) const = default;
    };
    struct URLContentType {
        std::string id;
        GalleryImage image;
        std::string url;
        bool openInApp = true;
        bool operator==(const URLContentType&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    std::variant<ScriptContentType, URLContentType, Unknown> content;
    bool operator==(const GalleryFeaturedImageItem&) const = default;
};

struct GalleryFeaturedItem {
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    std::variant<GalleryFeaturedScriptItem, GalleryFeaturedImageItem, Unknown> value;
    bool operator==(const GalleryFeaturedItem&) const = default;

    static GalleryFeaturedItem read(const GalleryObjectReader& reader);
    // The script of a featured script item, else null (pictures never count).
    const GalleryScript* featuredScript() const;
    // The picture of an image item with script or URL content, else null.
    const GalleryImage* shownImage() const;
};

}  // namespace velmora
