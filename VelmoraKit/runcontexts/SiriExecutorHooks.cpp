#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"

#include "VelmoraKit/runcontexts/ExternalRunContext.h"
#include "VelmoraKit/widgets/WidgetData.h"

namespace velmora {
using Case = SiriExecutorHooksErrorCase;
using Spec = intents::SiriUISpecification;

namespace {
SiriExecutorHooks::TableSerializer& tableSerializer() {
    static SiriExecutorHooks::TableSerializer serializer;
    return serializer;
}
std::optional<intents::SiriUISize> siriSize(const std::optional<Size>& size) {
    if (!size) return std::nullopt;
    return intents::SiriUISize{size->width, size->height};
}
}  // namespace

void SiriExecutorHooks::setTableSerializer(TableSerializer serializer) { tableSerializer() = std::move(serializer); }

intents::SiriUIWidgetFamily SiriExecutorHooks::siriUIWidgetFamily(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemMedium: return intents::SiriUIWidgetFamily::medium;
    case WidgetFamily::systemLarge: return intents::SiriUIWidgetFamily::large;
    default: return intents::SiriUIWidgetFamily::small;
    }
}

void SiriExecutorHooks::record(const Dismissed& didDismiss, const std::function<std::optional<Spec>()>& make) {
    if (didDismiss) didDismiss();
    auto d = delegate.lock();
    if (!d) return;
    if (auto specification = make()) d->siriExecutorHooksDidPresent(*specification);
}

void SiriExecutorHooks::refuse(Case errorCase) {
    // The owner hears first, so the refusal is what Siri shows even when the script catches it.
    if (auto d = delegate.lock()) d->siriExecutorHooksDidRefuse(errorCase);
    throw SiriExecutorHooksError(errorCase);
}

void SiriExecutorHooks::presentQuickLook(const std::string& fileURL, bool, Dismissed didDismiss) {
    record(didDismiss, [&] { return Spec{Spec::QuickLook{fileURL}}; });
}
void SiriExecutorHooks::presentPreview(const std::string& text, bool, Dismissed didDismiss) {
    record(didDismiss, [&] { return Spec{Spec::PreviewString{text}}; });
}
void SiriExecutorHooks::presentPreview(const PlatformImage& image, bool, Dismissed didDismiss) {
    record(didDismiss, [&] { return Spec{Spec::PreviewImage{image}}; });
}
void SiriExecutorHooks::presentPreview(const JSONPreviewEntity&, bool, Dismissed) { refuse(Case::previewJSONNotSupported); }
void SiriExecutorHooks::presentPreview(const std::shared_ptr<UITableBridge>& table, bool, Dismissed didDismiss) {
    record(didDismiss, [&]() -> std::optional<Spec> {
        if (!table || !tableSerializer()) return std::nullopt;
        return Spec{Spec::PreviewTable{tableSerializer()(*table)}};
    });
}
void SiriExecutorHooks::presentPreview(const std::shared_ptr<CalendarEventItem>&, bool, Dismissed) {
    refuse(Case::previewCalendarEventNotSupported);
}
void SiriExecutorHooks::presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) {
    record(didDismiss, [&]() -> std::optional<Spec> {
        if (!widget) return std::nullopt;
        return Spec{Spec::PreviewWidget{widget->toJSON(), siriUIWidgetFamily(family)}};
    });
}
void SiriExecutorHooks::presentMailCompose(const std::optional<std::vector<std::string>>&,
                                           const std::optional<std::vector<std::string>>&,
                                           const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                                           const std::optional<std::string>&, bool,
                                           const std::vector<std::shared_ptr<MailBridgeAttachment>>&,
                                           const std::optional<std::string>&, ErrorCompletion) {
    refuse(Case::mailComposeNotSupported);
}
void SiriExecutorHooks::presentMessageCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                                              const std::optional<std::string>&,
                                              const std::vector<std::shared_ptr<MessageBridgeAttachment>>&, ErrorCompletion) {
    refuse(Case::messageComposeNotSupported);
}
void SiriExecutorHooks::presentImagePicker(ImagePickerSource, std::function<void(Result<PlatformImage>)>) { refuse(Case::imagePickerNotSupported); }
std::shared_ptr<ExecutorHooksAlertBuilder> SiriExecutorHooks::createAlertBuilder() { refuse(Case::alertBuilderNotSupported); }
void SiriExecutorHooks::presentActivitySheet(const NativeArray&, std::function<void(std::optional<std::string>, bool)>) {
    refuse(Case::activitySheetNotSupported);
}
void SiriExecutorHooks::presentDocumentPickerForOpeningFile(const std::vector<std::string>&, bool,
                                                            std::function<void(Result<std::vector<std::string>>)>) {
    refuse(Case::documentPickerNotSupported);
}
void SiriExecutorHooks::presentDocumentPickerForSavingFile(const std::string&, std::function<void(Result<std::vector<std::string>>)>) {
    refuse(Case::documentPickerNotSupported);
}
void SiriExecutorHooks::presentDatePicker(DateMode, std::optional<Date>, std::optional<Date>, int64_t, std::optional<Date>,
                                          std::function<void(Result<Date>)>) {
    refuse(Case::datePickerNotSupported);
}
void SiriExecutorHooks::presentCountDownTimerPicker(double, int64_t, std::function<void(Result<double>)>) {
    refuse(Case::datePickerNotSupported);
}
void SiriExecutorHooks::speak(const std::string& text) {
    if (auto d = delegate.lock()) d->siriExecutorHooksSpeak(text);
}
void SiriExecutorHooks::createEvent(const std::shared_ptr<EventStore>&, std::function<void(std::shared_ptr<CalendarEventItem>)>) {
    refuse(Case::createCalendarEventNotSupported);
}
void SiriExecutorHooks::edit(const std::shared_ptr<CalendarEventItem>&, const std::shared_ptr<EventStore>&,
                             std::function<void(std::shared_ptr<CalendarEventItem>)>) {
    refuse(Case::editCalendarEventNotSupported);
}
void SiriExecutorHooks::pickCalendars(const std::shared_ptr<EventStore>&, bool,
                                      std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)>) {
    refuse(Case::pickingCalendarsNotSupported);
}
void SiriExecutorHooks::dictate(const std::string&, std::function<void(Result<std::string>)>) { refuse(Case::dictationNotSupported); }
void SiriExecutorHooks::presentWebsite(const std::string& url, bool, bool, Dismissed didDismiss) {
    record(didDismiss, [&] { return Spec{Spec::PresentWebsite{url}}; });
}
void SiriExecutorHooks::presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL,
                                             std::optional<Size> preferredSize, bool, Dismissed didDismiss) {
    record(didDismiss, [&] { return Spec{Spec::PresentWebViewWithHTML{html, baseURL, siriSize(preferredSize)}}; });
}
void SiriExecutorHooks::presentFileInWebView(const std::string& filePath, std::optional<Size> preferredSize, bool,
                                             Dismissed didDismiss) {
    record(didDismiss, [&] { return Spec{Spec::PresentWebViewWithFilePath{filePath, siriSize(preferredSize)}}; });
}
void SiriExecutorHooks::presentURLInWebView(const std::string& url, std::optional<Size> preferredSize, bool, Dismissed didDismiss) {
    record(didDismiss, [&] { return Spec{Spec::PresentWebViewWithURL{url, siriSize(preferredSize)}}; });
}
void SiriExecutorHooks::presentWebView(WebKitWebView*, bool, Dismissed) { refuse(Case::webViewNotSupported); }
void SiriExecutorHooks::openXCallbackURL(const std::string&, std::function<void(Result<std::map<std::string, std::string>>)>) {
    refuse(Case::xCallbackURLNotSupported);
}
void SiriExecutorHooks::setShortcutOutput(const std::optional<NativeValue>& output) {
    if (auto d = delegate.lock()) d->siriExecutorHooksDidSetShortcutOutput(output ? jsonFromNativeValue(*output) : nlohmann::json(nullptr));
}
void SiriExecutorHooks::completeScript() {
    if (auto d = delegate.lock()) d->siriExecutorHooksDidCompleteScript();
}

}  // namespace velmora
