// The members the widget classes share: text styling and adding children.

#include "VelmoraKit/bridges/WidgetBridges.h"

namespace velmora {

CodableImagePtr codableImageOf(const platform::PlatformImage& image) {
    return std::make_shared<const CodableImage>(GRef<GdkPixbuf>(image.pixbuf()));
}

// --- styling ----------------------------------------------------------------------

std::optional<std::shared_ptr<ColorBridge>> StyledWidgetTextBridge::textColor() const {
    if (!styling().textColor) return std::nullopt;
    return ColorBridge::make(*styling().textColor);
}

void StyledWidgetTextBridge::setTextColor(std::optional<std::shared_ptr<ColorBridge>> color) {
    if (color) styling().textColor = (*color)->color();
    else styling().textColor.reset();
}

std::shared_ptr<FontBridge> StyledWidgetTextBridge::font() const { return FontBridge::make(styling().font); }
void StyledWidgetTextBridge::setFont(std::shared_ptr<FontBridge> font) { styling().font = font->backingFont(); }

std::shared_ptr<ColorBridge> StyledWidgetTextBridge::shadowColor() const {
    return ColorBridge::make(styling().shadowColor);
}
void StyledWidgetTextBridge::setShadowColor(std::shared_ptr<ColorBridge> color) {
    styling().shadowColor = color->color();
}

std::shared_ptr<PointBridge> StyledWidgetTextBridge::shadowOffset() const {
    return PointBridge::make(styling().shadowOffset.x, styling().shadowOffset.y);
}
void StyledWidgetTextBridge::setShadowOffset(std::shared_ptr<PointBridge> point) {
    styling().shadowOffset = point->point();
}

// --- children ---------------------------------------------------------------------

std::shared_ptr<WidgetTextBridge> WidgetElementContainer::addText(std::string text) {
    auto child = WidgetTextBridge::make(std::move(text));
    elementProviders_.push_back(child);
    return child;
}

std::shared_ptr<WidgetDateBridge> WidgetElementContainer::addDate(Date date) {
    auto child = std::make_shared<WidgetDateBridge>(instantFromScriptMilliseconds(millisecondsOf(date)));
    elementProviders_.push_back(child);
    return child;
}

std::shared_ptr<WidgetImageBridge> WidgetElementContainer::addImage(std::shared_ptr<ImageBridge> image) {
    auto child = WidgetImageBridge::make(image->backingImage());
    elementProviders_.push_back(child);
    return child;
}

std::shared_ptr<WidgetSpacerBridge> WidgetElementContainer::addSpacer(std::optional<double> length) {
    auto child = WidgetSpacerBridge::make(length);
    elementProviders_.push_back(child);
    return child;
}

std::vector<ListWidgetElement> WidgetElementContainer::childElements() const {
    std::vector<ListWidgetElement> elements;
    elements.reserve(elementProviders_.size());
    for (const auto& provider : elementProviders_) elements.push_back(provider->listWidgetElement());
    return elements;
}

}  // namespace velmora
