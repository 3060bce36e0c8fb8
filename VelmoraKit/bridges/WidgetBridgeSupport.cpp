// The members the widget classes share: text styling and adding children.

#include "VelmoraKit/bridges/WidgetBridges.h"

namespace velmora {

// One widget picture per picture: each keeps the surface it is drawn from, so a widget
// that shows one picture in many places would otherwise hold as many copies of its
// pixels (120 places of a 2000 × 2000 picture took 1.9 GB to draw). The picture knows
// its widget picture weakly; the widget picture holds the picture.
CodableImagePtr codableImageOf(const platform::PlatformImage& image) {
    using Known = std::weak_ptr<const CodableImage>;
    static const GQuark key = g_quark_from_static_string("velmora-codable-image");
    GdkPixbuf* pixbuf = image.pixbuf();
    if (auto* known = static_cast<Known*>(g_object_get_qdata(G_OBJECT(pixbuf), key)))
        if (auto shared = known->lock(); shared && shared->redraw() == image.redraw()) return shared;
    auto made = std::make_shared<const CodableImage>(GRef<GdkPixbuf>(pixbuf), image.redraw());
    g_object_set_qdata_full(G_OBJECT(pixbuf), key, new Known(made), [](gpointer known) { delete static_cast<Known*>(known); });
    return made;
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
