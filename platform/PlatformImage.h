#pragma once
// An immutable bitmap with the scale and orientation the original platform carries
// with every image. Copies share the pixels. A picture made of outlines (a symbol) also
// keeps how to draw itself again, so it can be shown sharp at any size and pixel density.

#include "platform/GRef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace velmora::platform {

// Orientation codes as stored in files that cross processes:
// 0 up, 1 down, 2 left, 3 right, 4 up mirrored, 5 down mirrored, 6 left mirrored, 7 right mirrored.
enum class ImageOrientation : int {
    up = 0, down, left, right, upMirrored, downMirrored, leftMirrored, rightMirrored
};
std::optional<ImageOrientation> imageOrientationFromCode(int64_t code);

// Draws a picture made of outlines anew at exactly `pixelWidth` × `pixelHeight` pixels,
// upright; null when it cannot. Called on the thread that draws.
using ImageRedraw = std::function<GRef<GdkPixbuf>(int pixelWidth, int pixelHeight)>;

class PlatformImage {
public:
    // Decodes PNG, JPEG or any other format gdk-pixbuf reads; none when the bytes are no image.
    static std::optional<PlatformImage> fromData(const std::vector<uint8_t>& data);
    static std::optional<PlatformImage> fromFile(const std::string& path);
    // Takes a new reference to the pixbuf.
    static PlatformImage fromPixbuf(GdkPixbuf* pixbuf, double scale = 1.0,
                                    ImageOrientation orientation = ImageOrientation::up);
    // A picture made of outlines: `pixbuf` is it at its own size and scale, `redraw`
    // draws it at any other pixel size.
    static PlatformImage drawn(GdkPixbuf* pixbuf, double scale, ImageRedraw redraw);

    // The same pixels with another scale and orientation. Only an upright picture keeps
    // its redraw, which draws it upright.
    PlatformImage withScaleAndOrientation(double scale, ImageOrientation orientation) const;

    std::optional<std::vector<uint8_t>> pngData() const;
    // `quality` from 0 to 1.
    std::optional<std::vector<uint8_t>> jpegData(double quality) const;

    int pixelWidth() const;
    int pixelHeight() const;
    // Size in points: pixels divided by the scale.
    double width() const { return pixelWidth() / scale_; }
    double height() const { return pixelHeight() / scale_; }
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    GdkPixbuf* pixbuf() const { return pixbuf_.get(); }
    // How to draw the picture anew at another pixel size; null for a picture that is
    // only its pixels.
    const std::shared_ptr<const ImageRedraw>& redraw() const { return redraw_; }

    // Same pixel bytes, dimensions and layout.
    bool hasSamePixels(const PlatformImage& other) const;

private:
    PlatformImage(std::shared_ptr<GdkPixbuf> pixbuf, double scale, ImageOrientation orientation,
                  std::shared_ptr<const ImageRedraw> redraw = nullptr)
        : pixbuf_(std::move(pixbuf)), redraw_(std::move(redraw)), scale_(scale), orientation_(orientation) {}
    std::shared_ptr<GdkPixbuf> pixbuf_;
    std::shared_ptr<const ImageRedraw> redraw_;
    double scale_ = 1.0;
    ImageOrientation orientation_ = ImageOrientation::up;
};

}  // namespace velmora::platform
