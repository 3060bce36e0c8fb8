/*
 * Turns what a script presents during a Siri run into specifications handed to the owner through a
 * weak delegate. Each presentation goes through record, which releases the script first and then
 * builds and reports the specification. Requests that need a screen end in refuse, which tells the
 * owner and then throws into the script. Speech, output and completion go straight to the
 * delegate, and without a living owner they are dropped.
 */
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/runcontexts/ExternalRunContext.h"
#include "VelmoraKit/widgets/SharpWidgetImages.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"

namespace velmora {
using Case = SiriExecutorHooksErrorCase;
using Spec = intents::SiriUISpecification;

namespace {
// No size stays no size, so the receiver can tell a script that gave none from one that asked for
// particular dimensions.
std::optional<intents::SiriUISize> siriSize(const std::optional<Size>& size) {
    if (!size) return std::nullopt;
    return intents::SiriUISize{size->width, size->height};
}
}  // namespace

intents::SiriUIWidgetFamily SiriExecutorHooks::siriUIWidgetFamily(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemMedium: return intents::SiriUIWidgetFamily::medium;
    case WidgetFamily::systemLarge: return intents::SiriUIWidgetFamily::large;
    // Every family other than medium and large is shown as small.
    default: return intents::SiriUIWidgetFamily::small;
    }
}

// An empty didDismiss is allowed. With no owner, make is never called, so no table or widget is
// converted for nothing; when make returns nothing, nothing is reported. Since make runs before
// this returns, the callers' lambdas can capture their arguments by reference.
void SiriExecutorHooks::record(const Dismissed& didDismiss, const std::function<std::optional<Spec>()>& make) {
    if (didDismiss) didDismiss();
    auto d = delegate.lock();
    if (!d) return;
    if (auto specification = make()) d->siriExecutorHooksDidPresent(*specification);
}

namespace {
// Maps a refused request to the error the script and the owner see. Both document pickers share
// one case, as do the date and countdown pickers.
Case refusalOf(RunContextRequest request) {
    switch (request) {
    case RunContextRequest::previewJSON: return Case::previewJSONNotSupported;
    case RunContextRequest::previewCalendarEvent: return Case::previewCalendarEventNotSupported;
    case RunContextRequest::mailCompose: return Case::mailComposeNotSupported;
    case RunContextRequest::messageCompose: return Case::messageComposeNotSupported;
    case RunContextRequest::imagePicker: return Case::imagePickerNotSupported;
    case RunContextRequest::alert: return Case::alertBuilderNotSupported;
    case RunContextRequest::activitySheet: return Case::activitySheetNotSupported;
    case RunContextRequest::documentPickerForOpening:
    case RunContextRequest::documentPickerForSaving: return Case::documentPickerNotSupported;
    case RunContextRequest::datePicker:
    case RunContextRequest::countDownTimerPicker: return Case::datePickerNotSupported;
    case RunContextRequest::createCalendarEvent: return Case::createCalendarEventNotSupported;
    case RunContextRequest::editCalendarEvent: return Case::editCalendarEventNotSupported;
    case RunContextRequest::pickCalendars: return Case::pickingCalendarsNotSupported;
    case RunContextRequest::dictation: return Case::dictationNotSupported;
    case RunContextRequest::xCallbackURL: return Case::xCallbackURLNotSupported;
    default: break;
    }
    // Reached by each request without a case of its own above, so a newly added request is
    // reported as an unsupported web view until it gets one.
    return Case::webViewNotSupported;
}
}  // namespace

void SiriExecutorHooks::refuse(RunContextRequest request) {
    const Case errorCase = refusalOf(request);
    // The owner hears first, so the refusal is what Siri shows even when the script catches it.
    if (auto d = delegate.lock()) d->siriExecutorHooksDidRefuse(errorCase);
    // The throw is also what keeps the noreturn promise of the declaration: control must not come
    // back to the caller, whether or not an owner was there to hear.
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
void SiriExecutorHooks::presentPreview(const std::shared_ptr<UITableBridge>& table, bool, Dismissed didDismiss) {
    record(didDismiss, [&]() -> std::optional<Spec> {
        // A missing table presents nothing, though the script has already been told that the
        // presentation is over.
        if (!table) return std::nullopt;
        try {
            // The table is turned into JSON here, while the script is still in this call, so the
            // specification holds its content as it was when presented.
            return Spec{Spec::PreviewTable{table->toJSON()}};
        } catch (const WidgetDataError& error) {
            // An image without a PNG form: the window says why the table is missing.
            return Spec{Spec::Error{error.what()}};
        }
    });
}
// Renders the widget once to learn which symbol images it needs, then sends three things to the
// owner: the widget's JSON, its Siri family and the recorded images.
void SiriExecutorHooks::presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) {
    record(didDismiss, [&]() -> std::optional<Spec> {
        if (!widget) return std::nullopt;
        // The stored widget keeps only its symbols' pixels at their own size: the window
        // that shows it draws them larger (at its imageSize, at twice the pixels), so the
        // pixels they are drawn at here go with it, and it shows them sharp as the app does.
        SharpWidgetImages sharp(*widget);
        WidgetRenderOptions options;
        options.family = family;
        options.scale = intents::kWidgetPreviewScale;
        // The render's own result is not used. It runs so that sharp can record the images drawn
        // through recordingData, and therefore must come before sharp.toJSON() below. Family and
        // scale have to match the preview window, or the recorded pixels would be for another
        // size.
        WidgetRenderer::render(WidgetView::content(sharp.recordingData()), options);
        return Spec{Spec::PreviewWidget{widget->toJSON(), siriUIWidgetFamily(family), sharp.toJSON()}};
    });
}
void SiriExecutorHooks::speak(const std::string& text) {
    if (auto d = delegate.lock()) d->siriExecutorHooksSpeak(text);
}
// Both flags are ignored: whatever the script prefers, the owner gets just the URL.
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
void SiriExecutorHooks::setShortcutOutput(const std::optional<NativeValue>& output) {
    // An absent output is still reported, as JSON null, so the owner can tell an output set to
    // nothing from one that was never set.
    if (auto d = delegate.lock()) d->siriExecutorHooksDidSetShortcutOutput(output ? jsonFromNativeValue(*output) : nlohmann::json(nullptr));
}
void SiriExecutorHooks::completeScript() {
    if (auto d = delegate.lock()) d->siriExecutorHooksDidCompleteScript();
}

}  // namespace velmora
