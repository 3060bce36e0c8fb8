/*
 * Creates text elements and gives scripts their names for the text, link, alignment and shared
 * styling members. The object's state lives in its WidgetTextElement, so a change made through any
 * of these names shows in the next element copied out.
 */
#include "VelmoraKit/bridges/WidgetBridges.h"

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

std::shared_ptr<WidgetTextBridge> WidgetTextBridge::make(std::string text) {
    // Default construction comes first and the text is moved in after it, so styling and alignment
    // start from the element's own defaults.
    auto t = std::make_shared<WidgetTextBridge>();
    t->textWidgetElement.text = std::move(text);
    return t;
}

// Null and undefined leave a link in place: once set it can be replaced, not removed.
void WidgetTextBridge::setURL(std::optional<std::string> url) {
    // The text of the link is stored as given; nothing is parsed or checked at this point.
    if (url) textWidgetElement.rawOpenURL = std::move(url);
}

// The strings are the names scripts use, so renaming a C++ member is harmless to them while
// changing a string is not.
void WidgetTextBridge::declare(ClassBuilder<WidgetTextBridge>& c) {
    c.property<&WidgetTextBridge::text, &WidgetTextBridge::setText>("text")
        .property<&WidgetTextBridge::textColor, &WidgetTextBridge::setTextColor>("textColor")
        .property<&WidgetTextBridge::font, &WidgetTextBridge::setFont>("font")
        .property<&WidgetTextBridge::textOpacity, &WidgetTextBridge::setTextOpacity>("textOpacity")
        .property<&WidgetTextBridge::lineLimit, &WidgetTextBridge::setLineLimit>("lineLimit")
        .property<&WidgetTextBridge::minimumScaleFactor, &WidgetTextBridge::setMinimumScaleFactor>("minimumScaleFactor")
        .property<&WidgetTextBridge::shadowColor, &WidgetTextBridge::setShadowColor>("shadowColor")
        .property<&WidgetTextBridge::shadowRadius, &WidgetTextBridge::setShadowRadius>("shadowRadius")
        .property<&WidgetTextBridge::shadowOffset, &WidgetTextBridge::setShadowOffset>("shadowOffset")
        .property<&WidgetTextBridge::url, &WidgetTextBridge::setURL>("url")
        .method<&WidgetTextBridge::leftAlignText>("leftAlignText")
        .method<&WidgetTextBridge::centerAlignText>("centerAlignText")
        .method<&WidgetTextBridge::rightAlignText>("rightAlignText");
}

VELMORA_INSTALL_BRIDGE(WidgetTextBridge)

}  // namespace velmora
