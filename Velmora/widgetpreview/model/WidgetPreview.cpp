#include "Velmora/widgetpreview/model/WidgetPreview.h"

namespace velmora {

WidgetPreview::WidgetPreview(DisplayContext context, std::shared_ptr<const WidgetData> data, WidgetFamily family,
                             std::function<void()> didDismiss)
    : context_(context), data_(std::move(data)), family_(family), didDismiss_(std::move(didDismiss)) {}

WidgetSize WidgetPreview::preferredSizeWhenShownInSiri() const {
    WidgetSize size = widgetSize();
    return {size.width, size.height + 2 * kSiriMinimumVerticalSpacing};
}

void WidgetPreview::close() {
    if (closed_) return;
    closed_ = true;
    if (auto callback = std::move(didDismiss_)) callback();
}

}  // namespace velmora
