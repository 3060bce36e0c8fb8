#pragma once
// What the widget preview screen decides, apart from any toolkit: the size of the
// rounded container a family is shown in, the spacing around it, the size the screen
// asks for when Siri shows it, and what a screen reader reads of the drawn widget. The
// window that binds it draws the widget with WidgetRenderer and calls `close` from its
// close button and from Escape alike.

#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/core/WidgetFamily.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class WidgetPreview {
public:
    enum class DisplayContext { app, siri };

    static constexpr double kContainerCornerRadius = 21;
    static constexpr double kSiriMinimumVerticalSpacing = 15;

    WidgetPreview(DisplayContext context, std::shared_ptr<const WidgetData> data, WidgetFamily family,
                  std::function<void()> didDismiss);

    DisplayContext displayContext() const { return context_; }
    const WidgetData& data() const { return *data_; }
    WidgetFamily family() const { return family_; }

    // The container: small 155×155, medium 329×155, large 329×329, any other family 155×155.
    WidgetSize widgetSize() const { return velmora::widgetSize(family_); }
    // Least distance between the container and the top and bottom margins.
    double minimumVerticalSpacing() const {
        return context_ == DisplayContext::siri ? kSiriMinimumVerticalSpacing : 0;
    }
    // The family's width, and its height with the Siri spacing above and below.
    WidgetSize preferredSizeWhenShownInSiri() const;

    // One thing a screen reader reads in the drawn widget: a text (a date as it is
    // written at that moment) or an image.
    struct ReadElement {
        enum class Kind { text, image };
        Kind kind;
        std::string name;
        bool operator==(const ReadElement&) const = default;
    };
    // The widget's texts, dates and images in the order they are drawn, stacks opened;
    // empty texts, spacers and backgrounds say nothing. Images are read as "Image": a
    // script gives them no name.
    std::vector<ReadElement> readElements(WidgetInstant now) const;

    // Ends the preview (close button, Escape, or dismissing the window): the dismissal
    // callback runs once, whichever way the preview ends.
    void close();
    bool isClosed() const { return closed_; }

private:
    DisplayContext context_;
    std::shared_ptr<const WidgetData> data_;
    WidgetFamily family_;
    std::function<void()> didDismiss_;
    bool closed_ = false;
};

}  // namespace velmora
