/*
 * Maps a stored specification and the largest allowed size to a view kind and a desired size.
 * Control branches on the alternative the variant holds: texts and errors are measured with Pango,
 * a table's height comes from the function given at construction, and the remaining sizes are
 * derived from the limit, the content or fixed numbers. Nothing is kept between calls apart from
 * that function.
 */
#include "VelmoraKit/intents/SiriUISpecificationResolver.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/widgets/TextAsWritten.h"
#include "platform/CairoRef.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace velmora::intents {
using Spec = SiriUISpecification;
using View = ResolvedSiriUISpecification::View;

ResolvedFont ExtensionPointStringStyle::font() {
    ResolvedFont font;
    font.size = 18;
    return font;
}

SiriUISize SiriUISpecificationResolver::stringDesiredSize(const std::string& text, SiriUISize constrainedTo) {
    using Style = ExtensionPointStringStyle;
    const double sides = 2 * Style::kSideMargin, margins = Style::kTopMargin + Style::kBottomMargin;
    // Kept at zero or above because Pango takes a negative width to mean no wrapping: a room 10
    // points wide less 16 of side margins would give -6.
    double width = std::max(0.0, constrainedTo.width - sides);
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    auto context = adoptGRef(pango_font_map_create_context(fontMap));
    auto layout = adoptGRef(pango_layout_new(context.get()));
    setAsWritten(layout.get(), Style::font());
    // Pango lengths are integers in units of 1/PANGO_SCALE: a room of 320 points leaves 304 for
    // text, passed as 311296.
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // Measured as the window shows it.
    const std::string shown = shownLabelText(text);
    pango_layout_set_text(layout.get(), shown.c_str(), static_cast<int>(shown.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // The label stands between the side margins: the window holds them beside the text.
    double measuredWidth = static_cast<double>(logical.width) / PANGO_SCALE + sides;
    // Lines below the available height are not shown, and take no room.
    double height = std::max(0.0, constrainedTo.height - margins);
    // With a room 100 points high the text gets at most 87: a text 40.2 high gives 53.2, rounded
    // up to 54, and one 200 high gives 100.
    double measuredHeight = std::min(static_cast<double>(logical.height) / PANGO_SCALE, height);
    return {measuredWidth, std::ceil(measuredHeight + margins)};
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
            // The smaller ratio keeps the proportions and fits both sides: in 320 by 480, an image
            // of 400 by 200 scales by 0.8 to 320 by 160. Smaller images are enlarged the same way.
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
            // Reached only by a value outside the enumerators, which gets the small size.
            return {View::widget, {155, 185}};
        } else {
            // Serves the three web view alternatives, so an alternative added to the variant needs
            // its own branch above unless it has a preferredSize. A preferred size is used as it
            // stands, without being held to the limit.
            return {View::webView, v.preferredSize.value_or(SiriUISize{W, H})};
        }
    }, specification.value);
}

}  // namespace velmora::intents
