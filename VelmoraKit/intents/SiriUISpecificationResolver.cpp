#include "VelmoraKit/intents/SiriUISpecificationResolver.h"

#include "VelmoraKit/core/ShownText.h"
#include "platform/CairoRef.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace velmora::intents {
using Spec = SiriUISpecification;
using View = ResolvedSiriUISpecification::View;

SiriUISize SiriUISpecificationResolver::stringDesiredSize(const std::string& text, SiriUISize constrainedTo) {
    constexpr double top = 5, leading = 8, bottom = 8, trailing = 8;
    double width = std::max(0.0, constrainedTo.width - leading - trailing);
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    auto context = adoptGRef(pango_font_map_create_context(fontMap));
    auto layout = adoptGRef(pango_layout_new(context.get()));
    PangoFontDescriptionPtr font(pango_font_description_from_string("Sans"));
    pango_font_description_set_absolute_size(font.get(), 18 * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // Measured as the window shows it.
    const std::string shown = shownLabelText(text);
    pango_layout_set_text(layout.get(), shown.c_str(), static_cast<int>(shown.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    double measuredWidth = static_cast<double>(logical.width) / PANGO_SCALE;
    // Lines below the available height are not shown, and take no room.
    double height = std::max(0.0, constrainedTo.height - top - bottom);
    double measuredHeight = std::min(static_cast<double>(logical.height) / PANGO_SCALE, height);
    return {measuredWidth, std::ceil(measuredHeight + top + bottom)};
}

ResolvedSiriUISpecification SiriUISpecificationResolver::resolve(const Spec& specification, SiriUISize max) const {
    const double W = max.width, H = max.height;
    return std::visit([&](const auto& v) -> ResolvedSiriUISpecification {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Spec::PresentWebsite>) return {View::webView, {W, 1.7 * W}};
        else if constexpr (std::is_same_v<T, Spec::QuickLook>) return {View::quickLook, {W, std::min(H, 1.5 * W)}};
        else if constexpr (std::is_same_v<T, Spec::PreviewString>) return {View::string, stringDesiredSize(v.string, max)};
        else if constexpr (std::is_same_v<T, Spec::Error>) return {View::errorString, stringDesiredSize(v.string, max)};
        else if constexpr (std::is_same_v<T, Spec::PreviewImage>) {
            double w = v.image.width(), h = v.image.height();
            if (w <= 0 || h <= 0) return {View::image, {0, 0}};
            double scale = std::min(W / w, H / h);
            return {View::image, {w * scale, h * scale}};
        } else if constexpr (std::is_same_v<T, Spec::PreviewTable>) {
            return {View::table, {W, tableHeight_ ? tableHeight_(v.table, H) : 0}};
        } else if constexpr (std::is_same_v<T, Spec::PreviewWidget>) {
            switch (v.widgetFamily) {
            case SiriUIWidgetFamily::small: return {View::widget, {155, 185}};
            case SiriUIWidgetFamily::medium: return {View::widget, {329, 185}};
            case SiriUIWidgetFamily::large: return {View::widget, {329, 359}};
            }
            return {View::widget, {155, 185}};
        } else {
            return {View::webView, v.preferredSize.value_or(SiriUISize{W, H})};
        }
    }, specification.value);
}

}  // namespace velmora::intents
