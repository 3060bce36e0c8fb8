/*
 * Turns one decoded index object into a gallery record. Required and optional fields go through
 * different reader calls, and a script's pictures and links are read by handing the element type's
 * own read function to the array reader.
 */
#include "Velmora/gallery/model/GalleryScript.h"

namespace velmora {

GalleryImage GalleryImage::read(const GalleryObjectReader& reader) {
    GalleryImage image;
    image.url = reader.url("url");
    auto size = reader.object("size");
    image.size.width = size.number("width");
    image.size.height = size.number("height");
    return image;
}

GalleryScript GalleryScript::read(const GalleryObjectReader& reader) {
    GalleryScript script;
    // Made here rather than read, so two readings of the same entry yield records that differ
    // under the defaulted ==, which compares ids too.
    script.id = makeGalleryRecordID();
    script.title = reader.string("title");
    script.subtitle = reader.optionalString("subtitle");
    script.description = reader.optionalString("description");
    auto icon = reader.object("icon");
    if (const auto* glyph = icon.optional("glyph"); glyph && glyph->is_string())
        script.icon.glyph = ScriptIconGlyph::fromRawValue(glyph->get<std::string>()).value_or(ScriptIconGlyph::magic());
    script.icon.color = icon.string("color");
    script.downloadURL = reader.url("downloadURL");
    script.images = reader.optionalArray("images", GalleryImage::read);
    script.links = reader.optionalArray("links", GalleryLink::read);
    script.shareURL = reader.optionalURL("shareURL");
    return script;
}

}  // namespace velmora
