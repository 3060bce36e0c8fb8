#pragma once
// One immutable image inside serialized widget records, written as {"data": BASE64}
// of its PNG bytes.

#include "platform/CairoRef.h"
#include "platform/PlatformImage.h"
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

class CodableImage {
public:
    // Images read from outside input larger than this are refused before their pixels
    // are allocated.
    static constexpr int kMaxDimension = 8192;
    static constexpr int64_t kMaxPixels = 32LL * 1024 * 1024;

    explicit CodableImage(GRef<GdkPixbuf> image);
    // A picture made of outlines, drawn sharp wherever it is shown. Its stored form is
    // still `image`'s pixels: another process gets those.
    CodableImage(GRef<GdkPixbuf> image, std::shared_ptr<const platform::ImageRedraw> redraw);

    // The image, never null. Size in points is its size in pixels (scale 1).
    GdkPixbuf* image() const { return image_.get(); }
    int width() const;
    int height() const;

    // Decodes image file bytes (PNG, JPEG, …); throws WidgetDataError "Data is not a
    // valid image", or a limit error for a picture beyond the limits above.
    static std::shared_ptr<const CodableImage> fromBytes(const uint8_t* data, size_t size);
    // PNG bytes of the image (encoded once, then kept).
    const std::vector<uint8_t>& pngData() const;

    // The pixels as a cairo image surface (premultiplied), made once, owned here; null
    // when none can be made. A picture too big for one is scaled down: size what is
    // drawn by the surface.
    cairo_surface_t* surface() const;

    // How to draw the picture anew at the size it is shown; null for a picture that is
    // only its pixels (every decoded one).
    const std::shared_ptr<const platform::ImageRedraw>& redraw() const { return redraw_; }

    nlohmann::json toJSON() const;
    static std::shared_ptr<const CodableImage> fromJSON(const nlohmann::json& value, const std::string& path);

private:
    GRef<GdkPixbuf> image_;
    std::shared_ptr<const platform::ImageRedraw> redraw_;
    mutable std::once_flag encodeOnce_;
    mutable std::vector<uint8_t> png_;
    mutable std::once_flag surfaceOnce_;
    mutable GRef<cairo_surface_t> surface_;

public:
    CodableImage(const CodableImage&) = delete;
    CodableImage& operator=(const CodableImage&) = delete;
};

using CodableImagePtr = std::shared_ptr<const CodableImage>;

}  // namespace velmora
