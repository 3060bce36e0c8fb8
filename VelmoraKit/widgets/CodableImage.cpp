/*
 * Wraps one non-null pixbuf and derives its other forms from it on demand. Input bytes are decoded
 * under size limits and turned upright before an object exists, and JSON input goes through the
 * same route after base64 decoding. The PNG bytes and the cairo surface are each made on first use
 * and kept, which is sound because the object never switches to another pixbuf.
 */
#include "VelmoraKit/widgets/CodableImage.h"

#include "VelmoraKit/core/WidgetCoding.h"
#include "platform/ImageDecoding.h"
#include "VelmoraKit/widgets/PixbufSurface.h"

namespace velmora {

CodableImage::CodableImage(GRef<GdkPixbuf> image) : image_(std::move(image)) {
    if (!image_) throw std::invalid_argument("CodableImage needs an image");
}

CodableImage::CodableImage(GRef<GdkPixbuf> image, std::shared_ptr<const platform::ImageRedraw> redraw)
    : CodableImage(std::move(image)) {
    // The delegated constructor has already rejected a null image, so even a picture with a redraw
    // always has pixels to store.
    redraw_ = std::move(redraw);
}

cairo_surface_t* CodableImage::surface() const {
    // call_once lets several threads ask for the surface at once. A null result is kept as well,
    // and later calls do not try again.
    std::call_once(surfaceOnce_, [this] { surface_ = surfaceFromPixbuf(image_.get()); });
    return surface_.get();
}

int CodableImage::width() const { return gdk_pixbuf_get_width(image_.get()); }
int CodableImage::height() const { return gdk_pixbuf_get_height(image_.get()); }

std::shared_ptr<const CodableImage> CodableImage::fromBytes(const uint8_t* data, size_t size) {
    auto invalid = [] { return WidgetDataError(WidgetDataError::Kind::dataCorrupted, "Data is not a valid image"); };
    if (size == 0) throw invalid();
    // The side limit and the pixel limit are separate: 8192 by 8192 keeps to the first but has
    // 67,108,864 pixels, twice kMaxPixels.
    auto decoded = platform::decodeImage(data, size, {kMaxDimension, kMaxPixels});
    // Tested before the null check so that an oversized picture is reported as limitExceeded and
    // not as corrupt data.
    if (decoded.tooLarge) throw WidgetDataError(WidgetDataError::Kind::limitExceeded, "The image is too large for a widget.");
    GdkPixbuf* pixbuf = decoded.pixbuf.get();
    if (!pixbuf) throw invalid();
    // Honour the orientation tag of photos so the picture stands upright.
    GRef<GdkPixbuf> upright = adoptGRef(gdk_pixbuf_apply_embedded_orientation(pixbuf));
    return std::make_shared<const CodableImage>(upright ? upright : GRef<GdkPixbuf>(pixbuf));
}

const std::vector<uint8_t>& CodableImage::pngData() const {
    std::call_once(encodeOnce_, [this] {
        gchar* rawBuffer = nullptr;
        gsize length = 0;
        GErrorHolder error;
        const bool saved = gdk_pixbuf_save_to_buffer(image_.get(), &rawBuffer, &length, "png", error.out(), nullptr);
        GCharPtr buffer(rawBuffer);
        // When encoding fails, png_ stays empty for the life of the object. toJSON() takes the
        // empty vector as the failure and throws.
        if (saved) png_.assign(reinterpret_cast<uint8_t*>(buffer.get()), reinterpret_cast<uint8_t*>(buffer.get()) + length);
    });
    return png_;
}

nlohmann::json CodableImage::toJSON() const {
    const auto& png = pngData();
    if (png.empty())
        throw WidgetDataError(WidgetDataError::Kind::invalidValue, "Cannot convert image to PNG or JPEG data");
    GCharPtr base64(g_base64_encode(png.data(), png.size()));
    return {{"data", base64.get()}};
}

std::shared_ptr<const CodableImage> CodableImage::fromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    std::string text = r.string("data");
    gsize length = 0;
    // g_base64_decode skips characters outside the alphabet; what remains must still
    // be an image, so garbage fails below as "Data is not a valid image".
    std::unique_ptr<guchar, GFreeDeleter> bytes(g_base64_decode(text.c_str(), &length));
    try {
        return fromBytes(bytes.get(), length);
    } catch (const WidgetDataError& e) {
        // fromBytes() does not know where its bytes came from, so its error is thrown again with
        // the same kind and text plus the path of the "data" key.
        throw WidgetDataError(e.kind(), e.what(), r.childPath("data"));
    }
}

}  // namespace velmora
