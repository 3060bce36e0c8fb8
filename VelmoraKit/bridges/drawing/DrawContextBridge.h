#pragma once
// `DrawContext`: a bitmap canvas a script draws shapes, paths, images and text on,
// then takes out as an Image. The canvas opens at the first drawing member, which
// freezes the size, scale and opacity until getImage closes it again.

#include "VelmoraKit/bridges/GeometryBridges.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/widgets/BackingFont.h"
#include "VelmoraKit/widgets/ResolvedFont.h"
#include "platform/CairoRef.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ColorBridge;
class FontBridge;
class ImageBridge;
class PathBridge;

class DrawContextBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static DrawContextBridgeError invalidSize(double width, double height);
    // A size past the bounds of a canvas: the invalid size's text, then the bounds.
    static DrawContextBridgeError sizeTooLarge(double width, double height);
    static DrawContextBridgeError cannotSetSizeAfterDrawing() {
        return DrawContextBridgeError("The size cannot be changed after performing one of the previous operations. "
                                      "Please set the size immediately after creating the DrawContext.");
    }
    static DrawContextBridgeError cannotSetRespectScreenScaleAfterDrawing() {
        return DrawContextBridgeError("Cannot change whether to respect the screen scale after performing one of the "
                                      "previous operations. Please set this property immediately after creating the "
                                      "DrawContext.");
    }
    static DrawContextBridgeError cannotSetOpaqueAfterDrawing() {
        return DrawContextBridgeError("The opaqueness cannot be changed after performing one of the previous "
                                      "operations. Please set the opaqueness immediately after creating the "
                                      "DrawContext.");
    }
};

// A double as the original platform prints it by default: whole numbers with one
// decimal place ("-1.0"), others with the shortest text that reads back the same.
std::string defaultDecimalText(double value);

class DrawContextBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(DrawContextBridge)
public:
    // A canvas is never larger than a widget image may be (128 MB of pixels): a bigger
    // size is refused at the first drawing member, as an invalid one is.
    static constexpr int kMaxDimension = 8192;
    static constexpr int64_t kMaxPixels = 32LL * 1024 * 1024;

    static std::shared_ptr<DrawContextBridge> make();
    static void declare(ClassBuilder<DrawContextBridge>& c);

    std::shared_ptr<SizeBridge> size() const { return size_; }
    // A value of another type stores the default (the initial size, not respecting
    // the screen scale, opaque), without an error.
    void setSize(Lenient<std::shared_ptr<SizeBridge>> size);
    bool respectScreenScale() const { return respectScreenScale_; }
    void setRespectScreenScale(Defaulted<bool> respect);
    bool opaque() const { return opaque_; }
    void setOpaque(Defaulted<bool> opaque);

    std::optional<std::shared_ptr<ImageBridge>> getImage();
    void drawImageInRect(std::shared_ptr<ImageBridge> image, std::shared_ptr<RectBridge> rect);
    void drawImageAtPoint(std::shared_ptr<ImageBridge> image, std::shared_ptr<PointBridge> point);
    void setFillColor(std::shared_ptr<ColorBridge> color);
    void setStrokeColor(std::shared_ptr<ColorBridge> color);
    void setLineWidth(double width);
    void fill(std::shared_ptr<RectBridge> rect);
    void fillEllipse(std::shared_ptr<RectBridge> rect);
    void stroke(std::shared_ptr<RectBridge> rect);
    void strokeEllipse(std::shared_ptr<RectBridge> rect);
    void addPath(std::shared_ptr<PathBridge> path);
    void strokePath();
    void fillPath();
    void drawText(std::string text, std::shared_ptr<PointBridge> point);
    void drawTextInRect(std::string text, std::shared_ptr<RectBridge> rect);
    void setFontSize(double size);
    void setFont(std::shared_ptr<FontBridge> font);
    void setTextColor(std::shared_ptr<ColorBridge> color);
    void setTextAlignedLeft() { alignment_ = PANGO_ALIGN_LEFT; }
    void setTextAlignedCenter() { alignment_ = PANGO_ALIGN_CENTER; }
    void setTextAlignedRight() { alignment_ = PANGO_ALIGN_RIGHT; }

private:
    DrawContextBridge() = default;
    // Opens the canvas at the first drawing member; false when there is none to draw on.
    bool beginDrawing();
    void shape(std::shared_ptr<RectBridge> rect, bool ellipse, bool stroke);
    void text(const std::string& text, double x, double y, std::optional<double> width, std::optional<double> height);
    // The face, weight and size text draws in now.
    ResolvedFont drawnFont() const;

    std::shared_ptr<SizeBridge> size_;
    bool respectScreenScale_ = false;
    bool opaque_ = true;
    std::optional<BackingFont> font_;
    double fontSize_ = 14;
    std::shared_ptr<ColorBridge> textColor_;  // resolved when text is drawn; none is black
    PangoAlignment alignment_ = PANGO_ALIGN_LEFT;
    bool didBeginDrawing_ = false;

    // The open canvas and the state that belongs to it.
    GRef<cairo_surface_t> surface_;
    GRef<cairo_t> context_;
    double width_ = 0, height_ = 0, scale_ = 1;
    Color::Components fillColor_{0, 0, 0, 1};
    Color::Components strokeColor_{0, 0, 0, 1};
    double canvasFontSize_ = 0;
};

}  // namespace velmora
