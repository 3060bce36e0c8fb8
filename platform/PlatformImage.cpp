/*
 * Wraps gdk-pixbuf bitmaps as images whose copies share one pixbuf. Decoded data and files are
 * first turned upright according to their embedded orientation, then pass through `fromPixbuf`,
 * which takes its own reference and settles the scale. Encoding to PNG and JPEG goes through one
 * helper that returns none on failure.
 */
#include "platform/PlatformImage.h"

#include "platform/GRef.h"
#include "platform/ImageDecoding.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace velmora::platform {
namespace {

std::shared_ptr<GdkPixbuf> share(GdkPixbuf* adopted) {
    // The shared pointer owns the adopted reference through a holder it keeps alive.
    auto holder = std::make_shared<GRef<GdkPixbuf>>(adoptGRef(adopted));
    // The aliasing constructor points at the pixbuf but counts references on the holder, so the
    // last copy to go destroys the holder, which drops the GObject reference.
    return std::shared_ptr<GdkPixbuf>(holder, holder->get());
}

std::optional<std::vector<uint8_t>> save(GdkPixbuf* pixbuf, const char* type, char** keys, char** values) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GErrorHolder error;
    if (!gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, type, keys, values, error.out())) return std::nullopt;
    // Takes over the buffer GLib allocated, so it is freed on return, after its bytes have been
    // copied into the vector.
    GCharPtr owned(buffer);
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
}

}  // namespace

std::optional<ImageOrientation> imageOrientationFromCode(int64_t code) {
    // Checks the range before the cast, as codes come from stored files: 7 gives `rightMirrored`,
    // while 8 and -1 give none.
    if (code < 0 || code > 7) return std::nullopt;
    return static_cast<ImageOrientation>(code);
}

namespace {
// A photo's orientation tag says how its stored pixels are turned: the picture is kept
// as it is seen, upright, so its size and drawing match what a viewer shows.
std::optional<PlatformImage> upright(const DecodedImage& decoded) {
    if (!decoded.pixbuf) return std::nullopt;
    GRef<GdkPixbuf> turned = adoptGRef(gdk_pixbuf_apply_embedded_orientation(decoded.pixbuf.get()));
    // Falls back to the pixels as stored when turning them yields no pixbuf.
    return PlatformImage::fromPixbuf(turned ? turned.get() : decoded.pixbuf.get());
}
}  // namespace

std::optional<PlatformImage> PlatformImage::fromData(const std::vector<uint8_t>& data) {
    return upright(decodeImage(data.data(), data.size()));
}

std::optional<PlatformImage> PlatformImage::fromFile(const std::string& path) {
    return upright(decodeImageFile(path));
}

PlatformImage PlatformImage::fromPixbuf(GdkPixbuf* pixbuf, double scale, ImageOrientation orientation) {
    // `share` adopts a reference, so one is added here and the caller keeps its own. A scale of
    // zero or less becomes 1.0, because `width()` and `height()` divide by it.
    return PlatformImage(share(GDK_PIXBUF(g_object_ref(pixbuf))), scale > 0 ? scale : 1.0, orientation);
}

PlatformImage PlatformImage::drawn(GdkPixbuf* pixbuf, double scale, ImageRedraw redraw) {
    PlatformImage image = fromPixbuf(pixbuf, scale);
    if (redraw) image.redraw_ = std::make_shared<const ImageRedraw>(std::move(redraw));
    return image;
}

PlatformImage PlatformImage::withScaleAndOrientation(double scale, ImageOrientation orientation) const {
    return PlatformImage(pixbuf_, scale > 0 ? scale : 1.0, orientation,
                         orientation == ImageOrientation::up ? redraw_ : nullptr);
}

std::optional<std::vector<uint8_t>> PlatformImage::pngData() const {
    return save(pixbuf_.get(), "png", nullptr, nullptr);
}

std::optional<std::vector<uint8_t>> PlatformImage::jpegData(double quality) const {
    // Adding 0.5 rounds to the nearest percent: 0.125 becomes 13. The result is then held within 0
    // to 100, so 1.5 encodes at 100.
    int q = static_cast<int>(quality * 100.0 + 0.5);
    if (q < 0) q = 0;
    if (q > 100) q = 100;
    std::string qualityText = std::to_string(q);
    char key[] = "quality";
    char* keys[] = {key, nullptr};
    char* values[] = {qualityText.data(), nullptr};
    // JPEG has no alpha channel.
    GRef<GdkPixbuf> opaque;
    GdkPixbuf* source = pixbuf_.get();
    if (gdk_pixbuf_get_has_alpha(source)) {
        // Composites over a checkerboard of 8-pixel squares whose two colours are both white, so
        // transparent areas come out plain white. 255 keeps the image's own alpha unscaled, and
        // the size is unchanged.
        opaque = adoptGRef(gdk_pixbuf_composite_color_simple(source, gdk_pixbuf_get_width(source),
                                                             gdk_pixbuf_get_height(source),
                                                             GDK_INTERP_NEAREST, 255, 8, 0xffffff, 0xffffff));
        if (!opaque) return std::nullopt;
        source = opaque.get();
    }
    return save(source, "jpeg", keys, values);
}

int PlatformImage::pixelWidth() const { return gdk_pixbuf_get_width(pixbuf_.get()); }
int PlatformImage::pixelHeight() const { return gdk_pixbuf_get_height(pixbuf_.get()); }

bool PlatformImage::hasSamePixels(const PlatformImage& other) const {
    GdkPixbuf* a = pixbuf_.get();
    GdkPixbuf* b = other.pixbuf_.get();
    if (gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) || gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b) ||
        gdk_pixbuf_get_n_channels(a) != gdk_pixbuf_get_n_channels(b))
        return false;
    // Only the bytes that hold pixels are compared. Rows may end in padding and the two rowstrides
    // may differ: 3 pixels of 3 channels compare 9 bytes, whatever the stride. Scale and
    // orientation play no part.
    int rowBytes = gdk_pixbuf_get_width(a) * gdk_pixbuf_get_n_channels(a);
    for (int y = 0; y < gdk_pixbuf_get_height(a); ++y) {
        const guint8* rowA = gdk_pixbuf_read_pixels(a) + y * gdk_pixbuf_get_rowstride(a);
        const guint8* rowB = gdk_pixbuf_read_pixels(b) + y * gdk_pixbuf_get_rowstride(b);
        if (std::memcmp(rowA, rowB, rowBytes) != 0) return false;
    }
    return true;
}

}  // namespace velmora::platform
