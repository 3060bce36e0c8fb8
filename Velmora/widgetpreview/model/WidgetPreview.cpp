/*
 * Flattens a widget's element tree into what a screen reader reads, sizes the preview for Siri and
 * ends it. Reading caches nothing: each call walks the shared data again for the instant it is
 * given.
 */
#include "Velmora/widgetpreview/model/WidgetPreview.h"

#include "VelmoraKit/widgets/WidgetDateText.h"

namespace velmora {

WidgetPreview::WidgetPreview(DisplayContext context, std::shared_ptr<const WidgetData> data, WidgetFamily family,
                             std::function<void()> didDismiss)
    : context_(context), data_(std::move(data)), family_(family), didDismiss_(std::move(didDismiss)) {}

WidgetSize WidgetPreview::preferredSizeWhenShownInSiri() const {
    WidgetSize size = widgetSize();
    // Adds the spacing whatever the display context: a container 155 high gives 155 + 2 * 15 =
    // 185.
    return {size.width, size.height + 2 * kSiriMinimumVerticalSpacing};
}

namespace {

void read(const std::vector<ListWidgetElement>& elements, WidgetInstant now, std::vector<WidgetPreview::ReadElement>& into) {
    using Read = WidgetPreview::ReadElement;
    for (const auto& element : elements) {
        if (const auto* text = element.as<WidgetTextElement>()) {
            if (text->text && !text->text->empty()) into.push_back({Read::Kind::text, *text->text});
        } else if (const auto* date = element.as<WidgetDateElement>()) {
            if (date->date) into.push_back({Read::Kind::text, widgetDateText(*date->date, date->dateStyle, now)});
        } else if (const auto* image = element.as<WidgetImageElement>()) {
            if (image->codableImage) into.push_back({Read::Kind::image, "Image"});
        } else if (const auto* stack = element.as<WidgetStackElement>()) {
            // Appending to the same vector keeps drawing order: text A, a stack of B and C, then D
            // reads A, B, C, D.
            read(stack->elements, now, into);
        }
    }
}

}  // namespace

std::vector<WidgetPreview::ReadElement> WidgetPreview::readElements(WidgetInstant now) const {
    std::vector<ReadElement> elements;
    // Data without a list gives an empty result; `data_` itself must not be null.
    if (const auto* list = data_->list()) read(list->elements, now, elements);
    return elements;
}

void WidgetPreview::close() {
    if (closed_) return;
    // Set before the callback runs, so a callback that calls `close` again returns at once.
    closed_ = true;
    if (auto callback = std::move(didDismiss_)) callback();
}

}  // namespace velmora
