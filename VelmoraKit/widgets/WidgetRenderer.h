#pragma once
// Draws a widget headless with cairo and pango: the picture of a family at a scale,
// and the rectangles of the links in it, so taps can be resolved without a display.

#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/core/WidgetFamily.h"

#include "platform/CairoRef.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One tap target, in points from the widget's top-left corner.
struct WidgetLink {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::string url;

    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct WidgetRenderOptions {
    WidgetFamily family = WidgetFamily::systemSmall;
    WidgetAppearance appearance = WidgetAppearance::light;
    double scale = 1;  // pixels per point
    // The moment relative, offset and timer dates are measured from; now when absent.
    std::optional<WidgetInstant> now;
};

// What a timeline entry or a preview shows.
class WidgetView {
public:
    enum class Kind { content, placeholder, selectScript, error };

    static WidgetView content(WidgetData data) { return WidgetView(Kind::content, std::move(data), {}); }
    static WidgetView placeholder() { return WidgetView(Kind::placeholder, WidgetData::unknown(), {}); }
    static WidgetView selectScript() { return WidgetView(Kind::selectScript, WidgetData::unknown(), {}); }
    static WidgetView error(std::string text) { return WidgetView(Kind::error, WidgetData::unknown(), std::move(text)); }

    Kind kind() const { return kind_; }
    const WidgetData& data() const { return data_; }
    const std::string& errorText() const { return errorText_; }
    // "content", "error", "selectScript", "placeholder".
    const char* kindName() const;

private:
    WidgetView(Kind kind, WidgetData data, std::string error)
        : kind_(kind), data_(std::move(data)), errorText_(std::move(error)) {}
    Kind kind_;
    WidgetData data_;
    std::string errorText_;
};

class WidgetRendering {
public:
    WidgetRendering(GRef<cairo_surface_t> surface, std::vector<WidgetLink> links, std::optional<std::string> widgetURL,
                    WidgetSize size);
    // Out of line, so a program that holds a rendering links no cairo of its own: the
    // kit loads cairo when it first draws, and a run that draws nothing never does.
    ~WidgetRendering();
    WidgetRendering(const WidgetRendering&);
    WidgetRendering(WidgetRendering&&) noexcept;
    WidgetRendering& operator=(const WidgetRendering&);
    WidgetRendering& operator=(WidgetRendering&&) noexcept;

    // The picture, ARGB32 (premultiplied), `size` × scale pixels.
    cairo_surface_t* surface() const { return surface_.get(); }
    WidgetSize size() const { return size_; }
    // Element links in drawing order; inner links come after the links that hold them.
    const std::vector<WidgetLink>& links() const { return links_; }
    // The URL a tap on the widget as a whole opens (in the small family the only one).
    const std::optional<std::string>& widgetURL() const { return widgetURL_; }

    // The URL a tap at a point (in points) opens: the innermost link there, else the
    // widget's own URL.
    std::optional<std::string> urlAt(double x, double y) const;
    // The colour of one pixel (pixel coordinates), unpremultiplied, 0xAARRGGBB.
    uint32_t pixel(int x, int y) const;

    std::vector<uint8_t> pngData() const;
    void writePNG(const std::filesystem::path& path) const;

private:
    GRef<cairo_surface_t> surface_;
    std::vector<WidgetLink> links_;
    std::optional<std::string> widgetURL_;
    WidgetSize size_;
};

class WidgetRenderer {
public:
    static WidgetRendering render(const WidgetView& view, const WidgetRenderOptions& options);
    static WidgetRendering render(const WidgetData& data, const WidgetRenderOptions& options) {
        return render(WidgetView::content(data), options);
    }
    // Draws into a cairo context already scaled to points, at (0, 0), the family's size.
    // Appends the links drawn; returns the widget's own URL.
    static std::optional<std::string> draw(cairo_t* cr, const WidgetView& view, const WidgetRenderOptions& options,
                                           std::vector<WidgetLink>* links);
};

// What a widget without a chosen script says, in the user's language.
std::string widgetSelectScriptPrompt();

// Default widget backgrounds: #FFFFFF in light and #1C1C1E in dark appearance.
Color widgetBackgroundColor();

}  // namespace velmora
