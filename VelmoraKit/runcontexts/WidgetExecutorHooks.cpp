/*
 * Carries what a widget script does to the owner of its run. Widgets, set or previewed, and the
 * explicit completion go straight to the delegate, while a refused request is mapped to an error
 * case, reported and then thrown into the script. The delegate is held weakly, and once it has
 * gone reports are dropped but refusals still throw.
 */
#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"

namespace velmora {
namespace {
using Case = WidgetExecutorHooksErrorCase;

// Translates a request into the error the script sees. Related requests share a case: opening and
// saving documents both give documentPickerNotSupported, and the five web requests all give
// webViewNotSupported.
Case refusalOf(RunContextRequest request) {
    switch (request) {
    case RunContextRequest::previewJSON: return Case::previewJSONNotSupported;
    case RunContextRequest::previewCalendarEvent: return Case::previewCalendarEventNotSupported;
    case RunContextRequest::previewWidget: return Case::previewWidgetNotSupported;
    case RunContextRequest::mailCompose: return Case::mailComposeNotSupported;
    case RunContextRequest::messageCompose: return Case::messageComposeNotSupported;
    case RunContextRequest::imagePicker: return Case::imagePickerNotSupported;
    case RunContextRequest::alert: return Case::alertBuilderNotSupported;
    case RunContextRequest::activitySheet: return Case::activitySheetNotSupported;
    case RunContextRequest::documentPickerForOpening:
    case RunContextRequest::documentPickerForSaving: return Case::documentPickerNotSupported;
    case RunContextRequest::datePicker:
    case RunContextRequest::countDownTimerPicker: return Case::datePickerNotSupported;
    case RunContextRequest::speech: return Case::speakNotSupported;
    case RunContextRequest::createCalendarEvent: return Case::createCalendarEventNotSupported;
    case RunContextRequest::editCalendarEvent: return Case::editCalendarEventNotSupported;
    case RunContextRequest::pickCalendars: return Case::pickingCalendarsNotSupported;
    case RunContextRequest::dictation: return Case::dictationNotSupported;
    case RunContextRequest::xCallbackURL: return Case::xCallbackURLNotSupported;
    case RunContextRequest::webView:
    case RunContextRequest::website:
    case RunContextRequest::htmlInWebView:
    case RunContextRequest::fileInWebView:
    case RunContextRequest::urlInWebView: return Case::webViewNotSupported;
    // These four presentations are dismissed at once by the overrides in the header, so they have
    // no error of their own. They are listed instead of using a default label, which lets the
    // compiler warn when a new request is not handled.
    case RunContextRequest::quickLook:
    case RunContextRequest::previewText:
    case RunContextRequest::previewImage:
    case RunContextRequest::previewTable: break;
    }
    // Reached by the four cases above, and by a value outside the enumerators, so that the
    // function returns a case for any input.
    return Case::previewWidgetNotSupported;
}
}  // namespace

void WidgetExecutorHooks::refuse(RunContextRequest request) {
    const Case errorCase = refusalOf(request);
    // The owner hears of the refusal even when the script catches the error.
    if (auto d = delegate.lock()) d->widgetExecutorHooksDidFail(errorCase);
    // The method is declared noreturn, so it has to leave by throwing on every path.
    throw WidgetExecutorHooksError(errorCase);
}

void WidgetExecutorHooks::presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily, Dismissed didDismiss) {
    // Previewing a widget inside a widget sets it, whatever the family.
    if (auto d = delegate.lock()) d->widgetExecutorHooksDidSetWidget(widget ? std::optional<WidgetData>(*widget) : std::nullopt);
    // Dismissal comes after the report, so the delegate has the widget before the script learns
    // that its preview ended.
    dismiss(didDismiss);
}

void WidgetExecutorHooks::setWidget(const std::shared_ptr<WidgetData>& widget) {
    // A null pointer is reported as nullopt, not skipped, so the owner can tell that the script
    // handed over no widget.
    if (auto d = delegate.lock()) d->widgetExecutorHooksDidSetWidget(widget ? std::optional<WidgetData>(*widget) : std::nullopt);
}

void WidgetExecutorHooks::completeScript() {
    if (auto d = delegate.lock()) d->widgetExecutorHooksDidCompleteScript();
}

}  // namespace velmora
