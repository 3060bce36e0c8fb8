/*
 * Expands the tabs of the preview sample and divides the row's fixed height among the top spacing,
 * the text and the bottom spacing.
 */
#include "Velmora/settings/model/EditorPreviewLayout.h"

#include <algorithm>
#include <cmath>

namespace velmora {

std::string editorPreviewText(const std::string& sample, const std::string& indentationText) {
    std::string text;
    text.reserve(sample.size());
    for (char c : sample) {
        if (c == '\t')
            text += indentationText;
        else
            text += c;
    }
    return text;
}

EditorPreviewLayout editorPreviewLayout(double topSpacing, double bottomSpacing)
{
    constexpr double height = EditorPreviewCellMetrics::height;
    auto spacing = [](double value, double room) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, room); };
    EditorPreviewLayout layout;
    layout.top = spacing(topSpacing, height);
    // The top spacing is served first: 150 and 100 in a row of 200 give top 150, bottom 50 and
    // text 0, so the parts fill the row and none is negative.
    layout.bottom = spacing(bottomSpacing, height - layout.top);
    layout.text = height - layout.top - layout.bottom;
    return layout;
}

}  // namespace velmora
