// A widget text that fits its column is drawn whole, on one line, whatever its alignment
// and the widget's padding; one that does not fit is cut or wrapped. Each case sizes its
// font so that the text's width lies just under or just over the column.

#include "VelmoraKit/core/WidgetFamily.h"
#include "VelmoraKit/widgets/ResolvedFont.h"
#include "VelmoraKit/widgets/TextAsWritten.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "platform/GRef.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The width of `text` on one line, laid out as widgets lay text out: in points, with
// metrics unhinted and each glyph placed at a whole point.
double lineWidth(const std::string& text, const BackingFont& backing) {
    const ResolvedFont font = resolveFont(backing);
    auto pango = adoptGRef(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    pango_cairo_context_set_resolution(pango.get(), 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango.get(), options);
    cairo_font_options_destroy(options);
    auto layout = adoptGRef(pango_layout_new(pango.get()));
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    setAsWritten(layout.get(), font);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

struct Drawn {
    std::vector<uint32_t> pixels;
    int inkRows = 0;  // rows with anything but the background
};

Drawn draw(const WidgetTextElement& element, std::optional<EdgeInsets> padding, const std::string& keepAs) {
    ListWidgetData list;
    list.padding = padding;
    list.backgroundColor = Color(1, 1, 1, 1);
    list.elements.emplace_back(element);
    WidgetRenderOptions options;
    options.family = WidgetFamily::systemSmall;
    auto rendering = WidgetRenderer::render(WidgetData(list), options);
    if (const char* dir = std::getenv("VELMORA_WIDGET_PNG_DIR")) rendering.writePNG(std::string(dir) + "/" + keepAs + ".png");
    cairo_surface_t* surface = rendering.surface();
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    Drawn drawn;
    for (int y = 0; y < height; ++y) {
        bool ink = false;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            drawn.pixels.push_back(pixel);
            ink = ink || (pixel & 0xFFFFFF) != 0xFFFFFF;
        }
        drawn.inkRows += ink;
    }
    return drawn;
}

TEST(WidgetTextFit, ATextIsDrawnWholeOnOneLineExactlyWhenItFitsItsColumn) {
    // Each text has a twin that differs only in its last character, of the same width:
    // the two draw differently exactly when that last character is drawn.
    struct Text {
        const char* name;
        std::string text, twin;
        BackingFont font;
    } texts[] = {
        {"date line", "May 11 2005 · 7890", "May 11 2005 · 7891", BackingFont::monospacedSystemWithWeight(10, FontWeight::bold)},
        {"one long word", "ABCDEFGH12", "ABCDEFGH13", BackingFont::monospacedSystemWithWeight(17, FontWeight::regular)},
        {"ideographs", "仅支持中尺寸", "仅支持中尺中", BackingFont::systemWithWeight(17, FontWeight::regular)},
    };
    struct Alignment {
        const char* name;
        HorizontalAlignment value;
    } alignments[] = {{"left", HorizontalAlignment::left}, {"center", HorizontalAlignment::center},
                      {"right", HorizontalAlignment::right}};
    struct Padding {
        const char* name;
        std::optional<EdgeInsets> insets;
        double across;  // what the padding takes off the widget's width
    } paddings[] = {{"default padding", std::nullopt, 32}, {"no padding", EdgeInsets{0, 0, 0, 0}, 0},
                    {"padding 10", EdgeInsets{10, 10, 10, 10}, 20}};
    const double widgetWidth = widgetSize(WidgetFamily::systemSmall).width;
    for (const auto& t : texts) {
        for (const auto& padding : paddings) {
            const double column = widgetWidth - padding.across;
            // Just under and just over the column. Glyphs are placed at whole points, so
            // widths grow in steps of a few points as the size grows; and where pango breaks
            // a word between its characters it counts a point or two less than it draws, so
            // "over" is a few points over.
            auto fontOfSize = [&](double size) {
                return t.font.kind() == BackingFont::Kind::monospacedSystemWithWeight
                           ? BackingFont::monospacedSystemWithWeight(size, t.font.weight())
                           : BackingFont::systemWithWeight(size, t.font.weight());
            };
            for (double target : {column - 1, column + 4}) {
                const bool under = target < column;
                double low = 1, high = 100;  // width(low) <= target < width(high)
                for (int step = 0; step < 40; ++step) {
                    const double middle = (low + high) / 2;
                    (lineWidth(t.text, fontOfSize(middle)) <= target ? low : high) = middle;
                }
                const double size = under ? low : high;
                const BackingFont font = fontOfSize(size);
                const double width = lineWidth(t.text, font);
                ASSERT_NEAR(width, target, 12) << t.name;
                ASSERT_EQ(width <= column, under) << t.name << ": width " << width;
                ASSERT_EQ(lineWidth(t.twin, font), width) << t.name << ": the twin must be as wide";
                const bool fits = width <= column;
                for (const auto& alignment : alignments)
                    for (int64_t lineLimit : {0, 1}) {
                        const std::string name = std::string(t.name) + ", " + padding.name + ", " + alignment.name +
                                                 ", line limit " + std::to_string(lineLimit) + ", " +
                                                 (fits ? "fits" : "too wide");
                        SCOPED_TRACE(name);
                        WidgetTextElement element;
                        element.styling.font = font;
                        element.styling.lineLimit = lineLimit;
                        element.horizontalTextAlignment = alignment.value;
                        element.text = t.text;
                        const Drawn text = draw(element, padding.insets, "text-fit " + name);
                        element.text = t.twin;
                        const Drawn twin = draw(element, padding.insets, "text-fit twin " + name);
                        const bool lastDrawn = text.pixels != twin.pixels;
                        const bool oneLine = text.inkRows <= std::ceil(size * 1.5);
                        EXPECT_EQ(lastDrawn && oneLine, fits)
                            << "last character drawn: " << lastDrawn << ", ink rows: " << text.inkRows
                            << ", width " << width << " in a column of " << column;
                    }
            }
        }
    }
}

}  // namespace
}  // namespace velmora
