/*
 * Turns the body of an index into typed sections and finds scripts in them. Decoding goes from the
 * cheap check to the costly one: count the values, parse within bounds, then read the sections
 * through a reader that knows the index URL. Each section reads its own items with the reader of
 * their type, and an unknown section keeps its place as an empty marker.
 */
#include "Velmora/gallery/model/GalleryIndex.h"

#include "platform/BoundedJSON.h"

namespace velmora {

namespace {

// The type decides both the struct and how the entries of items are read, so the same key holds
// featured items, scripts or links.
GallerySection readSection(const GalleryObjectReader& reader) {
    enum class Type { featured, scripts, links, unknown };
    Type type = reader.kind<Type>("type", "Velmora.GallerySectionType",
                                  {{"featured", Type::featured}, {"scripts", Type::scripts}, {"links", Type::links}},
                                  Type::unknown);
    switch (type) {
    case Type::featured: {
        GalleryFeaturedSectionData data;
        data.id = makeGalleryRecordID();
        data.title = reader.optionalString("title");
        data.items = reader.array("items", GalleryFeaturedItem::read);
        return {data};
    }
    case Type::scripts: {
        GalleryScriptListSectionData data;
        data.id = makeGalleryRecordID();
        using Layout = GalleryScriptListSectionLayout;
        // An unknown layout shows as the double one.
        data.layout = reader.object("layout").kind<Layout>(
            "type", "Velmora.GalleryScriptListSectionLayoutType",
            {{"single", Layout::single}, {"double", Layout::double_}, {"triple", Layout::triple}}, Layout::double_);
        data.title = reader.optionalString("title");
        data.items = reader.array("items", GalleryScript::read);
        return {data};
    }
    case Type::links: {
        GalleryLinksSectionData data;
        data.id = makeGalleryRecordID();
        data.title = reader.optionalString("title");
        data.items = reader.array("items", GalleryLink::read);
        return {data};
    }
    case Type::unknown: break;
    }
    return {GallerySection::Unknown{}};
}

}  // namespace

// Exactly 1,000,000 values still pass; one more throws before any tree is built.
GalleryIndex GalleryIndex::decode(std::string_view body, const std::string& indexURL) {
    // Counted before parsing: a body of empty sections would take many times its size.
    if (platform::jsonTextElements(body) > galleryMaxIndexElements)
        throw GalleryDecodingError("The index holds more than " + std::to_string(galleryMaxIndexElements) + " values.");
    auto json = platform::parseBoundedJSON(body);
    // The parser reports bad input by a discarded value, so this has to be tested before the
    // reader touches it.
    if (json.is_discarded())
        throw GalleryDecodingError(body.empty() ? "The answer is empty, not a JSON document."
                                                : "The answer is not a JSON document (or nests too deeply).");
    GErrorHolder error;
    // Relative URLs in the document resolve against this base, which must outlive the reading
    // below because the reader is given only a bare pointer.
    GRef<GUri> base = adoptGRef(g_uri_parse(indexURL.c_str(), G_URI_FLAGS_ENCODED, error.out()));
    GalleryObjectReader top(json, "", base.get());
    GalleryIndex index;
    index.sections = top.array("sections", readSection);
    return index;
}

// Searches in display order and returns the first match, so a script listed twice is found in its
// earlier section. Scripts behind pictures and links sections are not searched. The pointer leads
// into this index and ends with it or with a change to its sections.
const GalleryScript* GalleryIndex::script(const std::string& shareURL) const {
    for (const auto& section : sections) {
        if (const auto* featured = std::get_if<GalleryFeaturedSectionData>(&section.value)) {
            for (const auto& item : featured->items)
                if (const auto* script = item.featuredScript(); script && script->shareURL == shareURL) return script;
        } else if (const auto* list = std::get_if<GalleryScriptListSectionData>(&section.value)) {
            for (const auto& script : list->items)
                if (script.shareURL == shareURL) return &script;
        }
    }
    return nullptr;
}

// The names are the same words readSection accepts for a layout's type.
const char* galleryLayoutName(GalleryScriptListSectionLayout layout) {
    switch (layout) {
    case GalleryScriptListSectionLayout::single: return "single";
    case GalleryScriptListSectionLayout::double_: return "double";
    case GalleryScriptListSectionLayout::triple: return "triple";
    }
    // Reached only by a value outside the enum; it agrees with the default layout.
    return "double";
}

}  // namespace velmora
