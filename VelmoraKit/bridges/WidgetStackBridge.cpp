/*
 * Assembles a stack's element from its separate fields and its children, and limits how deeply
 * stacks nest. Setters only store values; the background picture is converted and the children are
 * read when listWidgetElement runs. That call recurses through nested stacks, so the depth check
 * in addStack also bounds the recursion here.
 */
#include "VelmoraKit/bridges/WidgetBridges.h"

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

ListWidgetElement WidgetStackBridge::listWidgetElement() const {
    // Stays null when there is no background picture, and is passed on to the element that way.
    CodableImagePtr image;
    // Runs on every build, yet reuses the picture's existing widget form while something still
    // holds it.
    if (stackBackgroundImage) image = codableImageOf(*stackBackgroundImage);
    // A new identifier on every build; the children are read as they are now.
    return WidgetStackElement(stackContentDirection, stackBackgroundColor, stackBackgroundGradient, image, stackSpacing,
                              stackAlignment, childElements(), stackSize, stackCornerRadius, stackBorderWidth,
                              stackBorderColor, stackPadding, stackRawOpenURL);
}

std::optional<std::shared_ptr<ColorBridge>> WidgetStackBridge::backgroundColor() const {
    if (!stackBackgroundColor) return std::nullopt;
    return ColorBridge::make(*stackBackgroundColor);
}
void WidgetStackBridge::setBackgroundColor(std::optional<std::shared_ptr<ColorBridge>> color) {
    // Leaves the gradient and the picture alone: the three backgrounds are stored side by side and
    // all go to the element.
    if (color) stackBackgroundColor = (*color)->color();
    else stackBackgroundColor.reset();
}

std::optional<std::shared_ptr<ImageBridge>> WidgetStackBridge::backgroundImage() const {
    if (!stackBackgroundImage) return std::nullopt;
    return ImageBridge::make(*stackBackgroundImage);
}
void WidgetStackBridge::setBackgroundImage(std::optional<std::shared_ptr<ImageBridge>> image) {
    // Stores the backing image, not the script object, so the stack does not depend on that object
    // staying alive.
    if (image) stackBackgroundImage = (*image)->backingImage();
    else stackBackgroundImage.reset();
}

std::optional<std::shared_ptr<LinearGradientBridge>> WidgetStackBridge::backgroundGradient() const {
    if (!stackBackgroundGradient) return std::nullopt;
    return LinearGradientBridge::make(*stackBackgroundGradient);
}
void WidgetStackBridge::setBackgroundGradient(std::optional<std::shared_ptr<LinearGradientBridge>> gradient) {
    if (gradient) stackBackgroundGradient = (*gradient)->gradient();
    else stackBackgroundGradient.reset();
}

void WidgetStackBridge::setURL(std::optional<std::string> url) {
    // An empty value is skipped, so it cannot clear a link set earlier.
    if (url) stackRawOpenURL = std::move(url);
}

std::shared_ptr<WidgetStackBridge> WidgetStackBridge::addStack() {
    // Deeper trees than any widget draws would only exhaust the stack while building.
    if (depth_ + 1 >= kMaxWidgetNesting)
        throw LocalizedError("Stacks cannot be nested more than " + std::to_string(kMaxWidgetNesting) + " levels deep.");
    // The check comes before anything is created, so a refused call leaves the children unchanged.
    // With a limit of 3, say, depths 0, 1 and 2 are allowed, and addStack on the stack at depth 2
    // throws because 2 + 1 reaches 3.
    auto child = std::make_shared<WidgetStackBridge>(depth_ + 1);
    // Filed before it is returned, so the stack takes its place among the children now, even if
    // the script fills it later.
    elementProviders_.push_back(child);
    return child;
}

void WidgetStackBridge::setPadding(double top, double leading, double bottom, double trailing) {
    // Positional, so the order must match the fields of EdgeInsets and the argument names in
    // declare: setPadding(1, 2, 3, 4) means top 1, leading 2, bottom 3, trailing 4.
    stackPadding = EdgeInsets{top, leading, bottom, trailing};
}

// The add members for text, dates, images and spacers come from WidgetElementContainer, while
// addStack is the stack's own because it needs the depth.
void WidgetStackBridge::declare(ClassBuilder<WidgetStackBridge>& c) {
    c.property<&WidgetStackBridge::backgroundColor, &WidgetStackBridge::setBackgroundColor>("backgroundColor")
        .property<&WidgetStackBridge::backgroundImage, &WidgetStackBridge::setBackgroundImage>("backgroundImage")
        .property<&WidgetStackBridge::backgroundGradient, &WidgetStackBridge::setBackgroundGradient>("backgroundGradient")
        .property<&WidgetStackBridge::spacing, &WidgetStackBridge::setSpacing>("spacing")
        .property<&WidgetStackBridge::size, &WidgetStackBridge::setSize>("size")
        .property<&WidgetStackBridge::cornerRadius, &WidgetStackBridge::setCornerRadius>("cornerRadius")
        .property<&WidgetStackBridge::borderWidth, &WidgetStackBridge::setBorderWidth>("borderWidth")
        .property<&WidgetStackBridge::borderColor, &WidgetStackBridge::setBorderColor>("borderColor")
        .property<&WidgetStackBridge::url, &WidgetStackBridge::setURL>("url")
        .method<&WidgetStackBridge::addText>("addText", {"text"})
        .method<&WidgetStackBridge::addDate>("addDate", {"date"})
        .method<&WidgetStackBridge::addImage>("addImage", {"image"})
        .method<&WidgetStackBridge::addSpacer>("addSpacer", {"length"})
        .method<&WidgetStackBridge::addStack>("addStack")
        .method<&WidgetStackBridge::setPadding>("setPadding", {"top", "leading", "bottom", "trailing"})
        .method<&WidgetStackBridge::useDefaultPadding>("useDefaultPadding")
        .method<&WidgetStackBridge::topAlignContent>("topAlignContent")
        .method<&WidgetStackBridge::centerAlignContent>("centerAlignContent")
        .method<&WidgetStackBridge::bottomAlignContent>("bottomAlignContent")
        .method<&WidgetStackBridge::layoutHorizontally>("layoutHorizontally")
        .method<&WidgetStackBridge::layoutVertically>("layoutVertically");
}

VELMORA_INSTALL_BRIDGE(WidgetStackBridge)

}  // namespace velmora
