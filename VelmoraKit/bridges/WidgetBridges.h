/*
 * Gives scripts mutable objects for composing a widget and turns their state into plain values on
 * demand. Containers own their children as ListWidgetElementProvider pointers and ask each for its
 * element when a value is wanted; a stack does the same for its own children in turn. Text and
 * date objects expose their different elements through a virtual styling(), so one set of styling
 * members serves both. Colour, font, image and size objects are unwrapped to their backing values
 * when set and wrapped again when read, and optional fields keep "not set" apart from a set value.
 */
#pragma once
// The script classes a widget is built from: ListWidget, WidgetStack, WidgetText,
// WidgetDate, WidgetImage and WidgetSpacer. They are mutable builders; a widget
// leaves them as a WidgetData value, taken when the script hands it over or
// previews it.

#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/bridges/FontBridge.h"
#include "VelmoraKit/bridges/GeometryBridges.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/LinearGradientBridge.h"
#include "VelmoraKit/bridges/ScriptBridge.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetPresenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The widget form of a script's image: its pixels, one pixel per point.
CodableImagePtr codableImageOf(const platform::PlatformImage& image);

// What every element object yields to the container that holds it: its element as it
// is at that moment.
class ListWidgetElementProvider {
public:
    // Virtual because containers own their children through this base type, whatever the concrete
    // class.
    virtual ~ListWidgetElementProvider() = default;
    // Returns by value: an element already handed out keeps its content when the script changes
    // the object later, and the change shows in the next call.
    virtual ListWidgetElement listWidgetElement() const = 0;
};

// The styling members WidgetText and WidgetDate share.
class StyledWidgetTextBridge {
protected:
    // Protected, so outside code cannot destroy an object through this base, which has no fields
    // of its own.
    virtual ~StyledWidgetTextBridge() = default;
    // Must refer to the styling inside the derived class's own element. The setters write through
    // this reference, so a reference to a copy would lose what they wrote.
    virtual WidgetTextStyling& styling() = 0;
    // The const getters land in this overload; both must name the same object, or a value would
    // read back differently from what was set.
    virtual const WidgetTextStyling& styling() const = 0;

public:
    // Empty while no text colour is stored; assigning an empty value through the setter returns to
    // that state.
    std::optional<std::shared_ptr<ColorBridge>> textColor() const;
    void setTextColor(std::optional<std::shared_ptr<ColorBridge>> color);
    std::shared_ptr<FontBridge> font() const;
    void setFont(std::shared_ptr<FontBridge> font);
    double textOpacity() const { return styling().textOpacity; }
    // Stored exactly as given, like the other numbers below: nothing here clamps, so 1.5 reads
    // back as 1.5.
    void setTextOpacity(double v) { styling().textOpacity = v; }
    int64_t lineLimit() const { return styling().lineLimit; }
    void setLineLimit(int64_t v) { styling().lineLimit = v; }
    double minimumScaleFactor() const { return styling().minimumScaleFactor; }
    void setMinimumScaleFactor(double v) { styling().minimumScaleFactor = v; }
    std::shared_ptr<ColorBridge> shadowColor() const;
    void setShadowColor(std::shared_ptr<ColorBridge> color);
    double shadowRadius() const { return styling().shadowRadius; }
    void setShadowRadius(double v) { styling().shadowRadius = v; }
    // Built from the two stored coordinates, so editing the returned point leaves the styling as
    // it was until the script assigns the point back.
    std::shared_ptr<PointBridge> shadowOffset() const;
    void setShadowOffset(std::shared_ptr<PointBridge> point);
};

// Keeps its state in one WidgetTextElement, which the members edit in place and listWidgetElement
// copies out.
class WidgetTextBridge : public BridgeObject, public ListWidgetElementProvider, public StyledWidgetTextBridge {
    VELMORA_BRIDGE_CLASS(WidgetTextBridge)
public:
    static std::shared_ptr<WidgetTextBridge> make(std::string text);
    ListWidgetElement listWidgetElement() const override { return textWidgetElement; }

    std::optional<std::string> text() const { return textWidgetElement.text; }
    void setText(std::string text) { textWidgetElement.text = std::move(text); }
    std::optional<std::string> url() const { return textWidgetElement.rawOpenURL; }
    void setURL(std::optional<std::string> url);
    void leftAlignText() { textWidgetElement.horizontalTextAlignment = HorizontalAlignment::left; }
    void centerAlignText() { textWidgetElement.horizontalTextAlignment = HorizontalAlignment::center; }
    void rightAlignText() { textWidgetElement.horizontalTextAlignment = HorizontalAlignment::right; }

    static void declare(ClassBuilder<WidgetTextBridge>& c);

    WidgetTextElement textWidgetElement;

protected:
    // Points the shared styling members at this element, which is how a colour set by the script
    // reaches the next copy.
    WidgetTextStyling& styling() override { return textWidgetElement.styling; }
    const WidgetTextStyling& styling() const override { return textWidgetElement.styling; }
};

// Pairs an instant with a display style. Date, style, alignment and styling are separate fields,
// so the script may set them in any order.
class WidgetDateBridge : public BridgeObject, public ListWidgetElementProvider, public StyledWidgetTextBridge {
    VELMORA_BRIDGE_CLASS(WidgetDateBridge)
public:
    // The date may be empty: addDate passes on the result of a conversion that itself yields an
    // optional.
    explicit WidgetDateBridge(std::optional<WidgetInstant> date);
    ListWidgetElement listWidgetElement() const override { return dateWidgetElement; }

    std::optional<Date> date() const;
    void setDate(std::optional<Date> date);
    std::optional<std::string> url() const { return dateWidgetElement.rawOpenURL; }
    void setURL(std::optional<std::string> url);
    void leftAlignText() { dateWidgetElement.horizontalTextAlignment = HorizontalAlignment::left; }
    void centerAlignText() { dateWidgetElement.horizontalTextAlignment = HorizontalAlignment::center; }
    void rightAlignText() { dateWidgetElement.horizontalTextAlignment = HorizontalAlignment::right; }
    // The five style calls write the same field, so the last one wins: applyTimeStyle followed by
    // applyTimerStyle leaves timer.
    void applyTimeStyle() { dateWidgetElement.dateStyle = WidgetDateStyle::time; }
    void applyDateStyle() { dateWidgetElement.dateStyle = WidgetDateStyle::date; }
    void applyRelativeStyle() { dateWidgetElement.dateStyle = WidgetDateStyle::relative; }
    void applyOffsetStyle() { dateWidgetElement.dateStyle = WidgetDateStyle::offset; }
    void applyTimerStyle() { dateWidgetElement.dateStyle = WidgetDateStyle::timer; }

    static void declare(ClassBuilder<WidgetDateBridge>& c);

    WidgetDateElement dateWidgetElement;

protected:
    WidgetTextStyling& styling() override { return dateWidgetElement.styling; }
    const WidgetTextStyling& styling() const override { return dateWidgetElement.styling; }
};

// Holds the picture in its widget form, not as the ImageBridge the script passed, so conversion
// happens when the image is set and not on each snapshot.
class WidgetImageBridge : public BridgeObject, public ListWidgetElementProvider {
    VELMORA_BRIDGE_CLASS(WidgetImageBridge)
public:
    static std::shared_ptr<WidgetImageBridge> make(const platform::PlatformImage& image);
    ListWidgetElement listWidgetElement() const override { return imageWidgetElement; }

    std::optional<std::shared_ptr<ImageBridge>> image() const;
    void setImage(std::shared_ptr<ImageBridge> image);
    bool resizable() const { return imageWidgetElement.resizable; }
    void setResizable(bool v) { imageWidgetElement.resizable = v; }
    std::optional<std::shared_ptr<SizeBridge>> imageSize() const;
    // Takes a size, not an optional: once given, it can be replaced through this member but not
    // cleared.
    void setImageSize(std::shared_ptr<SizeBridge> size);
    double imageOpacity() const { return imageWidgetElement.imageOpacity; }
    void setImageOpacity(double v) { imageWidgetElement.imageOpacity = v; }
    double cornerRadius() const { return imageWidgetElement.cornerRadius; }
    void setCornerRadius(double v) { imageWidgetElement.cornerRadius = v; }
    double borderWidth() const { return imageWidgetElement.borderWidth; }
    void setBorderWidth(double v) { imageWidgetElement.borderWidth = v; }
    std::shared_ptr<ColorBridge> borderColor() const { return ColorBridge::make(imageWidgetElement.borderColor); }
    void setBorderColor(std::shared_ptr<ColorBridge> c) { imageWidgetElement.borderColor = c->color(); }
    bool containerRelativeShape() const { return imageWidgetElement.containerRelativeShape; }
    void setContainerRelativeShape(bool v) { imageWidgetElement.containerRelativeShape = v; }
    std::optional<std::shared_ptr<ColorBridge>> tintColor() const;
    void setTintColor(std::optional<std::shared_ptr<ColorBridge>> color);
    std::optional<std::string> url() const { return imageWidgetElement.rawOpenURL; }
    void setURL(std::optional<std::string> url);
    void leftAlignImage() { imageWidgetElement.imageAlignment = HorizontalAlignment::left; }
    void centerAlignImage() { imageWidgetElement.imageAlignment = HorizontalAlignment::center; }
    void rightAlignImage() { imageWidgetElement.imageAlignment = HorizontalAlignment::right; }
    void applyFittingContentMode() { imageWidgetElement.contentMode = ContentMode::fit; }
    void applyFillingContentMode() { imageWidgetElement.contentMode = ContentMode::fill; }

    static void declare(ClassBuilder<WidgetImageBridge>& c);

    WidgetImageElement imageWidgetElement;
};

class WidgetSpacerBridge : public BridgeObject, public ListWidgetElementProvider {
    VELMORA_BRIDGE_CLASS(WidgetSpacerBridge)
public:
    static std::shared_ptr<WidgetSpacerBridge> make(std::optional<double> length);
    ListWidgetElement listWidgetElement() const override { return spacerWidgetElement; }

    std::optional<double> length() const { return spacerWidgetElement.length; }
    // An empty length stays empty instead of becoming 0, so the element can tell the two apart.
    void setLength(std::optional<double> length) { spacerWidgetElement.length = length; }

    static void declare(ClassBuilder<WidgetSpacerBridge>& c);

    WidgetSpacerElement spacerWidgetElement;
};

// The add members ListWidget and WidgetStack share, filing children in call order.
class WidgetElementContainer {
public:
    // Each add member creates the child, files it and returns that same object, so styling applied
    // afterwards still appears in the next snapshot. Two calls with equal text file two separate
    // children.
    std::shared_ptr<WidgetTextBridge> addText(std::string text);
    std::shared_ptr<WidgetDateBridge> addDate(Date date);
    std::shared_ptr<WidgetImageBridge> addImage(std::shared_ptr<ImageBridge> image);
    std::shared_ptr<WidgetSpacerBridge> addSpacer(std::optional<double> length);

    // Reads the children in filing order into a fresh vector, one element per child; without
    // children the vector is empty.
    std::vector<ListWidgetElement> childElements() const;

protected:
    // Protected and not virtual: a container is destroyed as its concrete class, not through this
    // base.
    ~WidgetElementContainer() = default;
    // Shared with the script's own handles, so a child stays in the widget after the script drops
    // its variable. As addStack creates a stack instead of accepting one, no stack can end up
    // inside itself.
    std::vector<std::shared_ptr<ListWidgetElementProvider>> elementProviders_;
};

// Child and parent at once: as a provider it yields one element, as a container it gathers the
// elements to put inside it. Its state lies in separate fields, from which listWidgetElement
// assembles a new element on each call.
class WidgetStackBridge : public BridgeObject, public ListWidgetElementProvider, public WidgetElementContainer {
    VELMORA_BRIDGE_CLASS(WidgetStackBridge)
public:
    // `depth`: how many stacks enclose this one.
    explicit WidgetStackBridge(int depth = 0) : depth_(depth) {}
    ListWidgetElement listWidgetElement() const override;

    std::optional<std::shared_ptr<ColorBridge>> backgroundColor() const;
    void setBackgroundColor(std::optional<std::shared_ptr<ColorBridge>> color);
    std::optional<std::shared_ptr<ImageBridge>> backgroundImage() const;
    void setBackgroundImage(std::optional<std::shared_ptr<ImageBridge>> image);
    std::optional<std::shared_ptr<LinearGradientBridge>> backgroundGradient() const;
    void setBackgroundGradient(std::optional<std::shared_ptr<LinearGradientBridge>> gradient);
    double spacing() const { return stackSpacing; }
    void setSpacing(double v) { stackSpacing = v; }
    std::shared_ptr<SizeBridge> size() const { return SizeBridge::make(stackSize.width, stackSize.height); }
    void setSize(std::shared_ptr<SizeBridge> size) { stackSize = {size->width(), size->height()}; }
    double cornerRadius() const { return stackCornerRadius; }
    void setCornerRadius(double v) { stackCornerRadius = v; }
    double borderWidth() const { return stackBorderWidth; }
    void setBorderWidth(double v) { stackBorderWidth = v; }
    std::shared_ptr<ColorBridge> borderColor() const { return ColorBridge::make(stackBorderColor); }
    void setBorderColor(std::shared_ptr<ColorBridge> c) { stackBorderColor = c->color(); }
    std::optional<std::string> url() const { return stackRawOpenURL; }
    void setURL(std::optional<std::string> url);
    std::shared_ptr<WidgetStackBridge> addStack();
    void setPadding(double top, double leading, double bottom, double trailing);
    // Drops the stored insets, which differs from setPadding(0, 0, 0, 0): that call stores four
    // explicit zeros.
    void useDefaultPadding() { stackPadding.reset(); }
    void topAlignContent() { stackAlignment = VerticalAlignment::top; }
    void centerAlignContent() { stackAlignment = VerticalAlignment::center; }
    void bottomAlignContent() { stackAlignment = VerticalAlignment::bottom; }
    void layoutHorizontally() { stackContentDirection = WidgetContentDirection::horizontal; }
    void layoutVertically() { stackContentDirection = WidgetContentDirection::vertical; }

    static void declare(ClassBuilder<WidgetStackBridge>& c);

    WidgetContentDirection stackContentDirection = WidgetContentDirection::horizontal;
    std::optional<Color> stackBackgroundColor;
    std::optional<LinearGradient> stackBackgroundGradient;
    // Kept as the platform image and turned into its widget form while the element is built, so
    // the getter can wrap it again without converting back.
    std::optional<platform::PlatformImage> stackBackgroundImage;
    double stackSpacing = 0;
    VerticalAlignment stackAlignment = VerticalAlignment::top;
    WidgetSize stackSize;
    double stackCornerRadius = 0;
    double stackBorderWidth = 0;
    Color stackBorderColor{0, 0, 0, 1};
    std::optional<EdgeInsets> stackPadding;
    std::optional<std::string> stackRawOpenURL;

private:
    // Fixed at creation, which is enough because a nested stack is created by its parent and has
    // no member that moves it elsewhere.
    int depth_;
};

// The root of the tree. It provides widget data and is not an element provider, so it cannot be
// filed as a child of a container.
class ListWidgetBridge : public BridgeObject, public WidgetDataProvider, public WidgetElementContainer {
    VELMORA_BRIDGE_CLASS(ListWidgetBridge)
public:
    // The presenter is made together with the widget, so presenter() has one to return before
    // anything is presented.
    ListWidgetBridge() : presenter_(std::make_shared<WidgetPresenter>()) {}
    // A value snapshot of the widget as it is now (what Script.setWidget hands over).
    std::shared_ptr<WidgetData> widgetData() override { return std::make_shared<WidgetData>(snapshot()); }
    // Const, so the builder is left as it is and the script can go on editing and have another
    // snapshot taken.
    WidgetData snapshot() const;

    std::optional<std::shared_ptr<ColorBridge>> backgroundColor() const;
    void setBackgroundColor(std::optional<std::shared_ptr<ColorBridge>> color);
    std::optional<std::shared_ptr<ImageBridge>> backgroundImage() const;
    void setBackgroundImage(std::optional<std::shared_ptr<ImageBridge>> image);
    std::optional<std::shared_ptr<LinearGradientBridge>> backgroundGradient() const;
    void setBackgroundGradient(std::optional<std::shared_ptr<LinearGradientBridge>> gradient);
    double spacing() const { return widgetSpacing; }
    void setSpacing(double v) { widgetSpacing = v; }
    std::optional<std::string> url() const { return widgetOpenURL; }
    void setURL(std::optional<std::string> url);
    std::optional<Date> refreshAfterDate() const;
    void setRefreshAfterDate(std::optional<Date> date);
    std::shared_ptr<WidgetStackBridge> addStack();
    void setPadding(double top, double leading, double bottom, double trailing);
    void useDefaultPadding() { widgetPadding.reset(); }
    Promise<void> presentSmall();
    Promise<void> presentMedium();
    Promise<void> presentLarge();

    // A reference to the member: a caller that may outlive the widget has to copy the pointer to
    // keep the presenter alive.
    const std::shared_ptr<WidgetPresenter>& presenter() const { return presenter_; }

    static void declare(ClassBuilder<ListWidgetBridge>& c);

    // The three backgrounds are separate fields, so more than one can be set at the same time.
    std::optional<Color> widgetBackgroundColor;
    std::optional<LinearGradient> widgetBackgroundGradient;
    std::optional<platform::PlatformImage> widgetBackgroundImage;
    double widgetSpacing = 0;
    std::optional<EdgeInsets> widgetPadding;
    std::optional<std::string> widgetOpenURL;
    std::optional<WidgetInstant> widgetRefreshAfterDate;

private:
    std::shared_ptr<WidgetPresenter> presenter_;
};

}  // namespace velmora
