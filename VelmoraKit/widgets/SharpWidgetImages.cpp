/*
 * Carries the sharp pixels of redrawable images from one drawing of a widget to another by way of
 * JSON. The constructor wraps each redraw callback so that drawing recordingData() fills a shared
 * map, toJSON() writes that map out, and applied() gives the matching images a callback that
 * answers from the noted pixels. The index is the only link between the sides, so both must visit
 * the same images in the same order.
 */
#include "VelmoraKit/widgets/SharpWidgetImages.h"

#include "platform/ImageDecoding.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velmora {

SharpWidgetImages::SharpWidgetImages(const WidgetData& data)
    : drawn_(std::make_shared<std::map<int, GRef<GdkPixbuf>>>()), recording_(WidgetData::unknown()) {
    int index = 0;
    recording_ = data.withImages([this, &index](const CodableImagePtr& image) -> CodableImagePtr {
        // Counted before the tests below, so missing images and those without a redraw take a
        // number as well. applied() counts the same way.
        const int at = index++;
        if (!image || !image->redraw()) return image;
        auto redraw = image->redraw();
        // The callback holds the map itself, not this object, so it stays valid if copies of the
        // recording data outlive the recorder.
        auto drawn = drawn_;
        return std::make_shared<const CodableImage>(
            GRef<GdkPixbuf>(image->image()),
            std::make_shared<const platform::ImageRedraw>([redraw, drawn, at](int width, int height) {
                GRef<GdkPixbuf> pixels = (*redraw)(width, height);
                // The largest drawing wins where an image shows in more than one place.
                auto& kept = (*drawn)[at];
                // A drawing 34 wide replaces one of 17, and a later 17 leaves it in place. A
                // failed drawing can leave an empty entry, which toJSON() skips.
                if (pixels && (!kept || gdk_pixbuf_get_width(kept.get()) < width)) kept = pixels;
                return pixels;
            }));
    });
}

nlohmann::json SharpWidgetImages::toJSON() const {
    auto list = nlohmann::json::array();
    for (const auto& [index, pixels] : *drawn_) {
        if (!pixels) continue;
        auto png = platform::PlatformImage::fromPixbuf(pixels.get()).pngData();
        if (!png) continue;
        GCharPtr base64(g_base64_encode(png->data(), png->size()));
        list.push_back({{"index", index}, {"data", base64.get()}});
    }
    return list;
}

WidgetData SharpWidgetImages::applied(const WidgetData& data, const nlohmann::json& sharpImages) {
    std::map<int, GRef<GdkPixbuf>> sharp;
    if (sharpImages.is_array())
        for (const auto& entry : sharpImages) {
            if (!entry.is_object() || !entry.contains("index") || !entry["index"].is_number_integer() ||
                !entry.contains("data") || !entry["data"].is_string())
                continue;
            gsize length = 0;
            std::unique_ptr<guchar, GFreeDeleter> bytes(g_base64_decode(entry["data"].get<std::string>().c_str(), &length));
            auto decoded = platform::decodeImage(bytes.get(), length, {CodableImage::kMaxDimension, CodableImage::kMaxPixels});
            // If an index appears twice, the last entry that decodes wins.
            if (decoded.pixbuf) sharp[entry["index"].get<int>()] = decoded.pixbuf;
        }
    if (sharp.empty()) return data;
    int index = 0;
    return data.withImages([&](const CodableImagePtr& image) -> CodableImagePtr {
        auto found = sharp.find(index++);
        if (!image || found == sharp.end()) return image;
        GRef<GdkPixbuf> pixels = found->second;
        return std::make_shared<const CodableImage>(
            GRef<GdkPixbuf>(image->image()), std::make_shared<const platform::ImageRedraw>([pixels](int width, int height) {
                // Noted pixels of the requested size are handed back unscaled, which keeps them
                // sharp; 34 × 34 asked for at 17 × 17 is scaled.
                if (gdk_pixbuf_get_width(pixels.get()) == width && gdk_pixbuf_get_height(pixels.get()) == height) return pixels;
                return GRef<GdkPixbuf>(gdk_pixbuf_scale_simple(pixels.get(), width, height, GDK_INTERP_BILINEAR), adopt);
            }));
    });
}

}  // namespace velmora
