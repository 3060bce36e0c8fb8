#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"


namespace velmora {
using Case = WidgetExecutorHooksErrorCase;

void WidgetExecutorHooks::refuse(Case errorCase) {
    WidgetExecutorHooksError error(errorCase);
    // The owner hears of the refusal even when the script catches the error.
    if (auto d = delegate.lock()) d->widgetExecutorHooksDidFail(errorCase);
    throw error;
}

void WidgetExecutorHooks::presentPreview(const JSONPreviewEntity&, bool, Dismissed) { refuse(Case::previewJSONNotSupported); }
void WidgetExecutorHooks::presentPreview(const std::shared_ptr<CalendarEventItem>&, bool, Dismissed) {
    refuse(Case::previewCalendarEventNotSupported);
}

void WidgetExecutorHooks::presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily, Dismissed didDismiss) {
    // Previewing a widget inside a widget sets it, whatever the family.
    if (auto d = delegate.lock()) d->widgetExecutorHooksDidSetWidget(widget ? std::optional<WidgetData>(*widget) : std::nullopt);
    dismiss(didDismiss);
}

void WidgetExecutorHooks::presentMailCompose(const std::optional<std::vector<std::string>>&,
                                             const std::optional<std::vector<std::string>>&,
                                             const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                                             const std::optional<std::string>&, bool,
                                             const std::vector<std::shared_ptr<MailBridgeAttachment>>&,
                                             const std::optional<std::string>&, ErrorCompletion) {
    refuse(Case::mailComposeNotSupported);
}
void WidgetExecutorHooks::presentMessageCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                                                const std::optional<std::string>&,
                                                const std::vector<std::shared_ptr<MessageBridgeAttachment>>&, ErrorCompletion) {
    refuse(Case::messageComposeNotSupported);
}
void WidgetExecutorHooks::presentImagePicker(ImagePickerSource, std::function<void(Result<PlatformImage>)>) { refuse(Case::imagePickerNotSupported); }
std::shared_ptr<ExecutorHooksAlertBuilder> WidgetExecutorHooks::createAlertBuilder() { refuse(Case::alertBuilderNotSupported); }
void WidgetExecutorHooks::presentActivitySheet(const NativeArray&, std::function<void(std::optional<std::string>, bool)>) {
    refuse(Case::activitySheetNotSupported);
}
void WidgetExecutorHooks::presentDocumentPickerForOpeningFile(const std::vector<std::string>&, bool,
                                                              std::function<void(Result<std::vector<std::string>>)>) {
    refuse(Case::documentPickerNotSupported);
}
void WidgetExecutorHooks::presentDocumentPickerForSavingFile(const std::string&, std::function<void(Result<std::vector<std::string>>)>) {
    refuse(Case::documentPickerNotSupported);
}
void WidgetExecutorHooks::presentDatePicker(DateMode, std::optional<Date>, std::optional<Date>, int64_t, std::optional<Date>,
                                            std::function<void(Result<Date>)>) {
    refuse(Case::datePickerNotSupported);
}
void WidgetExecutorHooks::presentCountDownTimerPicker(double, int64_t, std::function<void(Result<double>)>) {
    refuse(Case::datePickerNotSupported);
}
void WidgetExecutorHooks::speak(const std::string&) { refuse(Case::speakNotSupported); }
void WidgetExecutorHooks::createEvent(const std::shared_ptr<EventStore>&, std::function<void(std::shared_ptr<CalendarEventItem>)>) {
    refuse(Case::createCalendarEventNotSupported);
}
void WidgetExecutorHooks::edit(const std::shared_ptr<CalendarEventItem>&, const std::shared_ptr<EventStore>&,
                               std::function<void(std::shared_ptr<CalendarEventItem>)>) {
    refuse(Case::editCalendarEventNotSupported);
}
void WidgetExecutorHooks::pickCalendars(const std::shared_ptr<EventStore>&, bool,
                                        std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)>) {
    refuse(Case::pickingCalendarsNotSupported);
}
void WidgetExecutorHooks::dictate(const std::string&, std::function<void(Result<std::string>)>) { refuse(Case::dictationNotSupported); }
void WidgetExecutorHooks::presentWebView(WebKitWebView*, bool, Dismissed) { refuse(Case::webViewNotSupported); }
void WidgetExecutorHooks::openXCallbackURL(const std::string&, std::function<void(Result<std::map<std::string, std::string>>)>) {
    refuse(Case::xCallbackURLNotSupported);
}

void WidgetExecutorHooks::setWidget(const std::shared_ptr<WidgetData>& widget) {
    if (auto d = delegate.lock()) d->widgetExecutorHooksDidSetWidget(widget ? std::optional<WidgetData>(*widget) : std::nullopt);
}

void WidgetExecutorHooks::completeScript() {
    if (auto d = delegate.lock()) d->widgetExecutorHooksDidCompleteScript();
}

}  // namespace velmora
