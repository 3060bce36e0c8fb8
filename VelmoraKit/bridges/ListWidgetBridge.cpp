/*
 * Implements the script's list widget: setters collect background, padding, spacing, URL and
 * refresh date, and the add methods append elements. The present methods turn the state at the
 * time of the call into WidgetData through snapshot and pass it to the presenter with a size.
 * Background values are stored unwrapped, so each read gives the script a new object, and changing
 * that object has no effect until it is assigned back.
 */
#include "VelmoraKit/bridges/WidgetBridges.h"

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

WidgetData ListWidgetBridge::snapshot() const {
    ListWidgetData list;
    list.backgroundColor = widgetBackgroundColor;
    list.backgroundGradient = widgetBackgroundGradient;
    // The image is the one background value that has to be converted for the data, so it needs the
    // check; the optional colour and gradient are assigned as they are, set or not.
    if (widgetBackgroundImage) list.backgroundImage = codableImageOf(*widgetBackgroundImage);
    list.padding = widgetPadding;
    list.spacing = widgetSpacing;
    list.openURL = widgetOpenURL;
    list.refreshAfterDate = widgetRefreshAfterDate;
    list.elements = childElements();
    return WidgetData(std::move(list));
}

std::optional<std::shared_ptr<ColorBridge>> ListWidgetBridge::backgroundColor() const {
    // An unset colour reads as null, so a script can tell it from any colour that was chosen.
    if (!widgetBackgroundColor) return std::nullopt;
    return ColorBridge::make(*widgetBackgroundColor);
}
void ListWidgetBridge::setBackgroundColor(std::optional<std::shared_ptr<ColorBridge>> color) {
    // Null removes the colour. Otherwise the colour is taken out of its wrapper and the wrapper is
    // not kept.
    if (color) widgetBackgroundColor = (*color)->color();
    else widgetBackgroundColor.reset();
}

std::optional<std::shared_ptr<ImageBridge>> ListWidgetBridge::backgroundImage() const {
    if (!widgetBackgroundImage) return std::nullopt;
    return ImageBridge::make(*widgetBackgroundImage);
}
void ListWidgetBridge::setBackgroundImage(std::optional<std::shared_ptr<ImageBridge>> image) {
    if (image) widgetBackgroundImage = (*image)->backingImage();
    else widgetBackgroundImage.reset();
}

std::optional<std::shared_ptr<LinearGradientBridge>> ListWidgetBridge::backgroundGradient() const {
    if (!widgetBackgroundGradient) return std::nullopt;
    return LinearGradientBridge::make(*widgetBackgroundGradient);
}
void ListWidgetBridge::setBackgroundGradient(std::optional<std::shared_ptr<LinearGradientBridge>> gradient) {
    // Stores a copy, so later changes to the script's LinearGradient do not reach the widget.
    if (gradient) widgetBackgroundGradient = (*gradient)->gradient();
    else widgetBackgroundGradient.reset();
}

void ListWidgetBridge::setURL(std::optional<std::string> url) {
    // Unlike the background setters, null is ignored here and the earlier URL stays.
    if (url) widgetOpenURL = std::move(url);
}

std::optional<Date> ListWidgetBridge::refreshAfterDate() const {
    if (!widgetRefreshAfterDate) return std::nullopt;
    // Scripts count dates in milliseconds, the stored instant is read in seconds: 1.5 becomes
    // 1500.
    return dateFromMilliseconds(unixSeconds(*widgetRefreshAfterDate) * 1000.0);
}

// Null clears the refresh date as well, without going through the conversion.
void ListWidgetBridge::setRefreshAfterDate(std::optional<Date> date) {
    // An invalid Date clears the refresh date; any other is clamped to what an instant holds.
    widgetRefreshAfterDate = date ? instantFromScriptMilliseconds(millisecondsOf(*date)) : std::nullopt;
}

std::shared_ptr<WidgetStackBridge> ListWidgetBridge::addStack() {
    // The list keeps the same stack object that the script gets back, so both work on one stack
    // and not on copies.
    auto child = std::make_shared<WidgetStackBridge>(0);
    elementProviders_.push_back(child);
    return child;
}

void ListWidgetBridge::setPadding(double top, double leading, double bottom, double trailing) {
    // The order is top, leading, bottom, trailing, in the braces as in the parameters: 1, 2, 3, 4
    // gives leading 2 and trailing 4.
    widgetPadding = EdgeInsets{top, leading, bottom, trailing};
}

// The snapshot is taken before the presenter is called, so it has the values of this moment. The
// other two present methods differ only in the family, and each call takes a new snapshot.
Promise<void> ListWidgetBridge::presentSmall() {
    return presenter_->present(snapshot(), WidgetFamily::systemSmall);
}
Promise<void> ListWidgetBridge::presentMedium() {
    return presenter_->present(snapshot(), WidgetFamily::systemMedium);
}
Promise<void> ListWidgetBridge::presentLarge() {
    return presenter_->present(snapshot(), WidgetFamily::systemLarge);
}

void ListWidgetBridge::declare(ClassBuilder<ListWidgetBridge>& c) {
    // The strings are the names scripts use: changing one breaks scripts that rely on it, while
    // the C++ names can change freely.
    c.constructor()
        .property<&ListWidgetBridge::backgroundColor, &ListWidgetBridge::setBackgroundColor>("backgroundColor")
        .property<&ListWidgetBridge::backgroundImage, &ListWidgetBridge::setBackgroundImage>("backgroundImage")
        .property<&ListWidgetBridge::backgroundGradient, &ListWidgetBridge::setBackgroundGradient>("backgroundGradient")
        .property<&ListWidgetBridge::spacing, &ListWidgetBridge::setSpacing>("spacing")
        .property<&ListWidgetBridge::url, &ListWidgetBridge::setURL>("url")
        .property<&ListWidgetBridge::refreshAfterDate, &ListWidgetBridge::setRefreshAfterDate>("refreshAfterDate")
        .method<&ListWidgetBridge::addText>("addText", {"text"})
        .method<&ListWidgetBridge::addDate>("addDate", {"date"})
        .method<&ListWidgetBridge::addImage>("addImage", {"image"})
        .method<&ListWidgetBridge::addSpacer>("addSpacer", {"length"})
        .method<&ListWidgetBridge::addStack>("addStack")
        .method<&ListWidgetBridge::setPadding>("setPadding", {"top", "leading", "bottom", "trailing"})
        .method<&ListWidgetBridge::useDefaultPadding>("useDefaultPadding")
        .method<&ListWidgetBridge::presentSmall>("presentSmall")
        .method<&ListWidgetBridge::presentMedium>("presentMedium")
        .method<&ListWidgetBridge::presentLarge>("presentLarge");
}

VELMORA_INSTALL_BRIDGE(ListWidgetBridge)

}  // namespace velmora
