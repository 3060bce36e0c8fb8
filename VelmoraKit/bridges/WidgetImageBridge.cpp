/*
 * Connects the script's image, size and colour objects to the fields of a WidgetImageElement.
 * Pictures pass through codableImageOf on the way in, whether they arrive at creation or by
 * assignment, so elements showing the same picture can share one widget form.
 */
#include "VelmoraKit/bridges/WidgetBridges.h"

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

std::shared_ptr<WidgetImageBridge> WidgetImageBridge::make(const platform::PlatformImage& image) {
    auto i = std::make_shared<WidgetImageBridge>();
    // The element holds the widget form strongly, while the picture knows it only weakly; the
    // shared form therefore lives as long as some element or snapshot uses it.
    i->imageWidgetElement.codableImage = codableImageOf(image);
    return i;
}

std::optional<std::shared_ptr<ImageBridge>> WidgetImageBridge::image() const {
    // Guards the dereference below: an object created without make may hold no picture.
    if (!imageWidgetElement.codableImage) return std::nullopt;
    return ImageBridge::make(platform::PlatformImage::fromPixbuf(imageWidgetElement.codableImage->image()));
}

void WidgetImageBridge::setImage(std::shared_ptr<ImageBridge> image) {
    // Replaces the picture alone; size, tint, content mode and the other settings carry over to
    // the new one.
    imageWidgetElement.codableImage = codableImageOf(image->backingImage());
}

std::optional<std::shared_ptr<SizeBridge>> WidgetImageBridge::imageSize() const {
    // Empty means that no explicit size is stored, which is not the same as a stored size of 0 by
    // 0.
    if (!imageWidgetElement.imageSize) return std::nullopt;
    return SizeBridge::make(imageWidgetElement.imageSize->width, imageWidgetElement.imageSize->height);
}

void WidgetImageBridge::setImageSize(std::shared_ptr<SizeBridge> size) {
    // Copies the two numbers, so a 120 by 80 size object edited afterwards still leaves 120 by 80
    // here.
    imageWidgetElement.imageSize = WidgetSize{size->width(), size->height()};
}

std::optional<std::shared_ptr<ColorBridge>> WidgetImageBridge::tintColor() const {
    if (!imageWidgetElement.tintColor) return std::nullopt;
    return ColorBridge::make(*imageWidgetElement.tintColor);
}

void WidgetImageBridge::setTintColor(std::optional<std::shared_ptr<ColorBridge>> color) {
    // An empty optional removes the tint; without the reset the former colour would stay in the
    // element.
    if (color) imageWidgetElement.tintColor = (*color)->color();
    else imageWidgetElement.tintColor.reset();
}

void WidgetImageBridge::setURL(std::optional<std::string> url) {
    // Unlike the tint, a link is not removed by an empty value; the stored one stays.
    if (url) imageWidgetElement.rawOpenURL = std::move(url);
}

void WidgetImageBridge::declare(ClassBuilder<WidgetImageBridge>& c) {
    c.property<&WidgetImageBridge::image, &WidgetImageBridge::setImage>("image")
        .property<&WidgetImageBridge::resizable, &WidgetImageBridge::setResizable>("resizable")
        .property<&WidgetImageBridge::imageSize, &WidgetImageBridge::setImageSize>("imageSize")
        .property<&WidgetImageBridge::imageOpacity, &WidgetImageBridge::setImageOpacity>("imageOpacity")
        .property<&WidgetImageBridge::cornerRadius, &WidgetImageBridge::setCornerRadius>("cornerRadius")
        .property<&WidgetImageBridge::borderWidth, &WidgetImageBridge::setBorderWidth>("borderWidth")
        .property<&WidgetImageBridge::borderColor, &WidgetImageBridge::setBorderColor>("borderColor")
        .property<&WidgetImageBridge::containerRelativeShape, &WidgetImageBridge::setContainerRelativeShape>(
            "containerRelativeShape")
        .property<&WidgetImageBridge::tintColor, &WidgetImageBridge::setTintColor>("tintColor")
        .property<&WidgetImageBridge::url, &WidgetImageBridge::setURL>("url")
        .method<&WidgetImageBridge::leftAlignImage>("leftAlignImage")
        .method<&WidgetImageBridge::centerAlignImage>("centerAlignImage")
        .method<&WidgetImageBridge::rightAlignImage>("rightAlignImage")
        .method<&WidgetImageBridge::applyFittingContentMode>("applyFittingContentMode")
        .method<&WidgetImageBridge::applyFillingContentMode>("applyFillingContentMode");
}

VELMORA_INSTALL_BRIDGE(WidgetImageBridge)

}  // namespace velmora
