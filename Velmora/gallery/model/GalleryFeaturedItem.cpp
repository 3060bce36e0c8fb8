/*
 * Reads a featured item in two steps: its type picks a script card or a picture, and for a picture
 * a second field picks what it opens. Kinds that are not known become an Unknown value instead of
 * an error, so an index with newer kinds of item can still be read. The two accessors then let
 * callers ask what an item has to show without walking the nested variants.
 */
#include "Velmora/gallery/model/GalleryFeaturedItem.h"

namespace velmora {

namespace {

// Works on the same object as GalleryFeaturedItem::read, because contentType sits beside type and
// not in an object of its own.
GalleryFeaturedImageItem readImageItem(const GalleryObjectReader& reader) {
    enum class Content { script, url, unknown };
    Content content = reader.kind<Content>("contentType", "Velmora.FeaturedGalleryItemContentType",
                                           {{"script", Content::script}, {"url", Content::url}}, Content::unknown);
    switch (content) {
    case Content::script: {
        GalleryFeaturedImageItem::ScriptContentType item;
        // The id is made here and not taken from the document. It takes part in the defaulted
        // comparison, so equal content alone does not make two items equal.
        item.id = makeGalleryRecordID();
        item.image = GalleryImage::read(reader.object("image"));
        item.script = GalleryScript::read(reader.object("script"));
        return {item};
    }
    case Content::url: {
        GalleryFeaturedImageItem::URLContentType item;
        item.id = makeGalleryRecordID();
        item.image = GalleryImage::read(reader.object("image"));
        item.url = reader.url("url");
        // A link that says nothing about it opens in the app.
        item.openInApp = reader.optionalBool("openInApp", true);
        return {item};
    }
    case Content::unknown: break;
    }
    return {GalleryFeaturedImageItem::Unknown{}};
}

}  // namespace

GalleryFeaturedItem GalleryFeaturedItem::read(const GalleryObjectReader& reader) {
    enum class Type { script, image, unknown };
    Type type = reader.kind<Type>("type", "Velmora.GalleryFeaturedItemType",
                                  {{"script", Type::script}, {"image", Type::image}}, Type::unknown);
    switch (type) {
    case Type::script: {
        GalleryFeaturedScriptItem item;
        item.id = makeGalleryRecordID();
        item.script = GalleryScript::read(reader.object("script"));
        return {item};
    }
    case Type::image: return {readImageItem(reader)};
    case Type::unknown: break;
    }
    return {Unknown{}};
}

// Points into this item, so the result lasts only as long as the item stays in place and
// unchanged. A picture that opens a script gives null, which also keeps that script out of
// GalleryIndex::script.
const GalleryScript* GalleryFeaturedItem::featuredScript() const {
    if (const auto* item = std::get_if<GalleryFeaturedScriptItem>(&value)) return &item->script;
    return nullptr;
}

// Null covers three cases: a script card, an unknown item, and a picture whose content is unknown.
const GalleryImage* GalleryFeaturedItem::shownImage() const {
    const auto* picture = std::get_if<GalleryFeaturedImageItem>(&value);
    if (!picture) return nullptr;
    if (const auto* item = std::get_if<GalleryFeaturedImageItem::ScriptContentType>(&picture->content)) return &item->image;
    if (const auto* item = std::get_if<GalleryFeaturedImageItem::URLContentType>(&picture->content)) return &item->image;
    return nullptr;
}

}  // namespace velmora
