/*
 * Builds date elements and converts between the script's Date, counted in milliseconds, and the
 * WidgetInstant the element stores. Both directions carry an empty date through as empty.
 */
#include "VelmoraKit/bridges/WidgetBridges.h"

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

// The styling is made first with an identifier of its own; the element's comes after.
WidgetDateBridge::WidgetDateBridge(std::optional<WidgetInstant> date) : dateWidgetElement([] {
    WidgetTextStyling styling;
    WidgetDateElement element(makeWidgetIdentifier());
    // Replaces the styling the element was constructed with, so the one made first is the one it
    // keeps.
    element.styling = std::move(styling);
    return element;
}()) {
    // Set in the body because the lambda above captures nothing; an empty date leaves the element
    // without an instant.
    dateWidgetElement.date = date;
}

std::optional<Date> WidgetDateBridge::date() const {
    if (!dateWidgetElement.date) return std::nullopt;
    // Seconds become milliseconds: an instant at 1,700,000,000.5 s comes back as
    // 1,700,000,000,500.
    return dateFromMilliseconds(unixSeconds(*dateWidgetElement.date) * 1000.0);
}

void WidgetDateBridge::setDate(std::optional<Date> date) {
    // The conversion yields an optional as well, so an empty result from it clears the date just
    // as an empty argument does.
    dateWidgetElement.date = date ? instantFromScriptMilliseconds(millisecondsOf(*date)) : std::nullopt;
}

void WidgetDateBridge::setURL(std::optional<std::string> url) {
    // Empty input is ignored, so a stored link stays until another replaces it.
    if (url) dateWidgetElement.rawOpenURL = std::move(url);
}

// The styling entries name members inherited from StyledWidgetTextBridge; a styling member added
// there reaches scripts only when it is listed here too.
void WidgetDateBridge::declare(ClassBuilder<WidgetDateBridge>& c) {
    c.property<&WidgetDateBridge::date, &WidgetDateBridge::setDate>("date")
        .property<&WidgetDateBridge::textColor, &WidgetDateBridge::setTextColor>("textColor")
        .property<&WidgetDateBridge::font, &WidgetDateBridge::setFont>("font")
        .property<&WidgetDateBridge::textOpacity, &WidgetDateBridge::setTextOpacity>("textOpacity")
        .property<&WidgetDateBridge::lineLimit, &WidgetDateBridge::setLineLimit>("lineLimit")
        .property<&WidgetDateBridge::minimumScaleFactor, &WidgetDateBridge::setMinimumScaleFactor>("minimumScaleFactor")
        .property<&WidgetDateBridge::shadowColor, &WidgetDateBridge::setShadowColor>("shadowColor")
        .property<&WidgetDateBridge::shadowRadius, &WidgetDateBridge::setShadowRadius>("shadowRadius")
        .property<&WidgetDateBridge::shadowOffset, &WidgetDateBridge::setShadowOffset>("shadowOffset")
        .property<&WidgetDateBridge::url, &WidgetDateBridge::setURL>("url")
        .method<&WidgetDateBridge::leftAlignText>("leftAlignText")
        .method<&WidgetDateBridge::centerAlignText>("centerAlignText")
        .method<&WidgetDateBridge::rightAlignText>("rightAlignText")
        .method<&WidgetDateBridge::applyTimeStyle>("applyTimeStyle")
        .method<&WidgetDateBridge::applyDateStyle>("applyDateStyle")
        .method<&WidgetDateBridge::applyRelativeStyle>("applyRelativeStyle")
        .method<&WidgetDateBridge::applyOffsetStyle>("applyOffsetStyle")
        .method<&WidgetDateBridge::applyTimerStyle>("applyTimerStyle");
}

VELMORA_INSTALL_BRIDGE(WidgetDateBridge)

}  // namespace velmora
