/*
 * Decides text styles, the stacking of the empty list view and the shrink factor, as plain values
 * without widgets. The style functions map each text role to a TextStyle, arrangeListEmptyView
 * adds up measured heights from the top down, and shrinkScale compares the width a text needs with
 * the width it gets. No state is kept between calls.
 */
#include "Velmora/ui/model/ListCellViews.h"

#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>
#include <cmath>

namespace velmora {

double shrinkScale(double naturalWidth, double availableWidth)
{
    // The negated test also catches NaN, which fails every comparison; a width of zero or less
    // leaves nothing to divide by.
    if (!(naturalWidth > 0) || !std::isfinite(naturalWidth) || std::isnan(availableWidth) ||
        availableWidth >= naturalWidth)
        return 1;
    // 300 needed and 240 available gives 0.8; 100 available would give 0.33 and is held at 0.5.
    return std::max(minimumShrinkScale, std::max(0.0, availableWidth) / naturalWidth);
}

TextStyle listEmptyViewStyle(ListEmptyViewText text)
{
    switch (text) {
        case ListEmptyViewText::title:
            return {FontWeight::semibold, 24, 1, TextAlignment::center, TextColor::label, 1, false};
        case ListEmptyViewText::description:
            return {FontWeight::regular, 17, 0, TextAlignment::center, TextColor::label, 1, false};
        case ListEmptyViewText::elaborateDescription:
            return {FontWeight::regular, 15, 0, TextAlignment::center, TextColor::label, 0.6, false};
        case ListEmptyViewText::addButtonTitle:
            return {FontWeight::semibold, 17, 1, TextAlignment::center, TextColor::label, 1, false};
    }
    // Reached only by a value outside the enum, which gets the default style.
    return {};
}

ListEmptyViewArrangement arrangeListEmptyView(double titleHeight, double descriptionHeight,
                                              double elaborateDescriptionHeight, bool showsElaborateDescription,
                                              bool elaborateDescriptionIsEmpty)
{
    using M = ListEmptyViewMetrics;
    ListEmptyViewArrangement result;
    result.showsElaborateDescription = showsElaborateDescription && !elaborateDescriptionIsEmpty;
    double top = titleHeight + M::textSpacing + descriptionHeight;
    if (result.showsElaborateDescription) {
        top += M::textSpacing + elaborateDescriptionHeight;
        result.addButtonSpacing = M::addButtonSpacing;
    } else {
        // An empty elaborate description still adds its 7 gap. With heights 30 and 20 the texts
        // end at 57: asked for but empty, the spacing is 37, the button starts at 94 and the
        // height is 142; not asked for, these are 30, 87 and 135.
        result.addButtonSpacing = showsElaborateDescription ? M::textSpacing + M::addButtonSpacing : M::addButtonSpacing;
    }
    result.addButtonTop = top + result.addButtonSpacing;
    result.height = result.addButtonTop + M::addButtonHeight;
    return result;
}

TextStyle pickScriptTitleStyle()
{
    return {FontWeight::regular, 18, 1, TextAlignment::left, TextColor::label, 1, false};
}

std::string pickScriptTitle(PickScriptPurpose purpose)
{
    return localized(purpose == PickScriptPurpose::siriShortcut ? Localizable::addSiriShortcutScriptPickScriptTitle()
                                                                : Localizable::addNotificationScriptPickScriptTitle());
}

TextStyle scheduleCellStyle(ScheduleCellText text)
{
    // The two detail lines share everything but their size.
    auto detail = [](double size) {
        // The final true lets these lines shrink, which relies on the line count of 1.
        return TextStyle{FontWeight::regular, size, 1, TextAlignment::right, TextColor::secondaryLabel, 1, true};
    };
    switch (text) {
        case ScheduleCellText::title:
            return {FontWeight::regular, 17, 1, TextAlignment::left, TextColor::label, 1, false};
        case ScheduleCellText::detailTitle:
            return detail(17);
        case ScheduleCellText::detailSubtitle:
            return detail(15);
    }
    return {};
}

}  // namespace velmora
