#pragma once
// The views that draw a widget's elements, built over the layout engine: texts and
// dates with their styling, images with their eight decoration steps, spacers, stacks,
// the list widget itself and the root content view.

#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetLayout.h"

#include <optional>
#include <string>

namespace velmora::layout {

// One element, chosen by its kind and by where it sits: top-level texts, dates and
// images get a full-width row placed by their own alignment; inside a script-built
// stack the stack places them.
ViewPtr elementView(const ListWidgetElement& element, WidgetContentDirection parentDirection,
                    bool isInStackCreatedByUser, bool isLinksEnabled, int depth = 0);
ViewPtr listWidgetView(const ListWidgetData& data, bool isLinksEnabled);
ViewPtr textView(std::string text, const WidgetTextStyling& styling, HorizontalAlignment alignment,
                 std::optional<std::string> url, bool isLinksEnabled);
// A plain text in the default body style, in `color` (the label colour when absent).
ViewPtr plainText(std::string text, std::optional<Color> color = std::nullopt, bool headline = false);

// The moment dates are written against, for the views built after this call on the
// calling thread.
void setDrawingMoment(WidgetInstant now);

// The label colour the widget texts default to.
Color labelColor();
// The platform red the error view uses.
Color errorRed();

}  // namespace velmora::layout
