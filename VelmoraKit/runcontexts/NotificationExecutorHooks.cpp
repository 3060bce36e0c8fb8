/*
 * Turns what a script wants shown in a notification into a screen with a size, and hands both to
 * the delegate. The present methods ask the injected factory for a screen, settle on a size and
 * meet in show, which ends the presentation for the script before the delegate gets the screen.
 * Requests that need more interaction end in refuse, which picks an error case, tells the delegate
 * and throws. The delegate is held weakly and locked for each call, so without one the screens are
 * dropped, while refusals are still thrown.
 */
#include "VelmoraKit/runcontexts/NotificationExecutorHooks.h"

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/runcontexts/RunContextRefusals.h"
#include "VelmoraKit/runcontexts/SpeechSynthesizer.h"

namespace velmora {

using Case = NotificationExecutorHooksErrorCase;

// There is no default label, so a compiler that checks enum switches can point out a case added
// without a text. The empty string after the switch is reached only by a value outside the named
// cases.
std::string description(NotificationExecutorHooksErrorCase errorCase) {
    switch (errorCase) {
    case Case::previewJSONNotSupported: return "Previewing JSON is not supported in notifications.";
    case Case::previewCalendarEventNotSupported: return "Previewing calendar event is not supported in notifications.";
    case Case::previewWidgetNotSupported: return "Previewing widget in event is not supported in notifications.";
    case Case::mailComposeNotSupported: return "Composing mails is not supported in notifications.";
    case Case::messageComposeNotSupported: return "Composing messages is not supported in notifications.";
    case Case::imagePickerNotSupported: return "Picking images is not supported in notifications.";
    case Case::alertBuilderNotSupported: return "Alerts are not supported in notifications.";
    case Case::activitySheetNotSupported: return "Activity picker is not supported in notifications.";
    case Case::documentPickerNotSupported: return "Document picker is not supported in notifications.";
    case Case::datePickerNotSupported: return "Date picker is not supported in notifications.";
    case Case::createCalendarEventNotSupported:
        return "Presenting a view for creating calendar events is not supported in notifications.";
    case Case::editCalendarEventNotSupported:
        return "Presenting a view for editing calendar events is not supported in notifications.";
    case Case::pickingCalendarsNotSupported: return "Presenting a view for picking calendars is not supported in notifications.";
    case Case::dictationNotSupported: return "Dictation is not supported in notifications.";
    case Case::xCallbackURLNotSupported: return "XCallbackURL is not supported in notifications.";
    }
    return {};
}

// The factory is used below without a null check, so it must be given. The maximum size is set
// once here, and the computed sizes start from it.
NotificationExecutorHooks::NotificationExecutorHooks(std::shared_ptr<URLOpener> urlOpener, Size maximumAllowedViewSize,
                                                     std::shared_ptr<NotificationScreenFactory> screens)
    : urlOpener_(std::move(urlOpener)), maximumAllowedViewSize_(maximumAllowedViewSize), screens_(std::move(screens)) {}

void NotificationExecutorHooks::show(std::unique_ptr<NotificationScreen> screen, Size size, const Dismissed& didDismiss) {
    // The script learns at once that the presentation is over; the value stays visible.
    dismiss(didDismiss);
    // The lock keeps the delegate alive during the call. If it is already gone, the screen is
    // destroyed unseen, though the script has been told the presentation is over.
    if (auto owner = delegate.lock()) owner->notificationExecutorHooksPresent(*this, std::move(screen), size);
}

// A size the script asks for is returned unchanged, not cut to the maximum. Without one the height
// comes from the width alone: a maximum width of 300 gives 300 by 360.
Size NotificationExecutorHooks::webSize(std::optional<Size> preferred) const {
    if (preferred) return *preferred;
    const double w = maximumAllowedViewSize_.width;
    return {w, 1.2 * w};
}

void NotificationExecutorHooks::presentQuickLook(const std::string& fileURL, bool, Dismissed didDismiss) {
    // Quick Look has no preferred size to pass, so it gets the shape webSize falls back to.
    const double w = maximumAllowedViewSize_.width;
    show(screens_->quickLook(fileURL), {w, 1.2 * w}, didDismiss);
}

void NotificationExecutorHooks::presentPreview(const std::string& text, bool, Dismissed didDismiss) {
    auto screen = screens_->text(text);
    // The factory measures the text with the whole maximum size as its bounds, and its answer is
    // used as it comes.
    show(std::move(screen), screens_->desiredTextSize(text, maximumAllowedViewSize_), didDismiss);
}

void NotificationExecutorHooks::presentPreview(const PlatformImage& image, bool, Dismissed didDismiss) {
    // The image takes the full allowed width and its height follows the aspect ratio: at a width
    // of 300, an image of 600 by 300 gets 300 / 2 = 150.
    const double w = maximumAllowedViewSize_.width;
    // An image without width or height has no aspect ratio: it is shown square.
    const double height = image.width() > 0 && image.height() > 0 ? w / (image.width() / image.height()) : w;
    show(screens_->image(image), {w, height}, didDismiss);
}

void NotificationExecutorHooks::presentPreview(const std::shared_ptr<UITableBridge>& table, bool, Dismissed didDismiss) {
    // The table is told the maximum height and answers with the one it wants. A null table counts
    // as height 0 and still goes to the factory.
    const double height = table ? table->desiredHeight(maximumAllowedViewSize_.height) : 0;
    show(screens_->table(table), {maximumAllowedViewSize_.width, height}, didDismiss);
}

void NotificationExecutorHooks::speak(const std::string& text) {
    // Speech never fails here: without a speech service the text is dropped.
    if (auto synthesizer = SpeechSynthesizer::shared()) synthesizer->speak(text);
}

void NotificationExecutorHooks::presentWebsite(const std::string& url, bool prefersInApp, bool, Dismissed didDismiss) {
    if (prefersInApp) {
        show(screens_->web({NotificationWebContent::URL{url}}, urlOpener_), webSize(std::nullopt), didDismiss);
        return;
    }
    // No screen is made on this path, so show is not used, but the order is the same: the script's
    // presentation ends before the delegate is asked to open the address. Without a delegate
    // nothing is opened and no error is thrown.
    dismiss(didDismiss);
    if (auto owner = delegate.lock()) owner->notificationExecutorHooksOpen(*this, url);
}

void NotificationExecutorHooks::presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL,
                                                     std::optional<Size> preferredSize, bool, Dismissed didDismiss) {
    show(screens_->web({NotificationWebContent::HTML{html, baseURL}}, urlOpener_), webSize(preferredSize), didDismiss);
}

void NotificationExecutorHooks::presentFileInWebView(const std::string& filePath, std::optional<Size> preferredSize, bool,
                                                     Dismissed didDismiss) {
    show(screens_->web({NotificationWebContent::FilePath{filePath}}, urlOpener_), webSize(preferredSize), didDismiss);
}

// Differs from the in-app path of presentWebsite only in that the script can ask for a size.
void NotificationExecutorHooks::presentURLInWebView(const std::string& url, std::optional<Size> preferredSize, bool,
                                                    Dismissed didDismiss) {
    show(screens_->web({NotificationWebContent::URL{url}}, urlOpener_), webSize(preferredSize), didDismiss);
}

// The content carries the plain pointer and takes no reference to the view here.
void NotificationExecutorHooks::presentWebView(WebKitWebView* webView, bool, Dismissed didDismiss) {
    show(screens_->web({NotificationWebContent::WebView{webView}}, urlOpener_), webSize(std::nullopt), didDismiss);
}

void NotificationExecutorHooks::completeScript() {
    if (auto owner = delegate.lock()) owner->notificationExecutorHooksDidCompleteScript(*this);
}

// Reuses the text written for Siri and the Shortcuts app, so a script run from a notification
// reads those names in the refusal.
FeatureAllowance NotificationExecutorHooks::featureAllowanceForContactNotes() {
    return FeatureAllowance::disallowed(ContactNotesRefusal::siri());
}

void NotificationExecutorHooks::refuse(RunContextRequest request) {
    // Left unset on purpose of the switch: each way through it either assigns the error or throws.
    Case error;
    switch (request) {
    case RunContextRequest::previewJSON: error = Case::previewJSONNotSupported; break;
    case RunContextRequest::previewCalendarEvent: error = Case::previewCalendarEventNotSupported; break;
    case RunContextRequest::previewWidget: error = Case::previewWidgetNotSupported; break;
    case RunContextRequest::mailCompose: error = Case::mailComposeNotSupported; break;
    case RunContextRequest::messageCompose: error = Case::messageComposeNotSupported; break;
    case RunContextRequest::imagePicker: error = Case::imagePickerNotSupported; break;
    case RunContextRequest::alert: error = Case::alertBuilderNotSupported; break;
    case RunContextRequest::activitySheet: error = Case::activitySheetNotSupported; break;
    // Opening and saving share one error case, as do the two pickers for dates and countdowns
    // below, so the delegate cannot tell the requests of a pair apart.
    case RunContextRequest::documentPickerForOpening:
    case RunContextRequest::documentPickerForSaving: error = Case::documentPickerNotSupported; break;
    case RunContextRequest::datePicker:
    case RunContextRequest::countDownTimerPicker: error = Case::datePickerNotSupported; break;
    case RunContextRequest::createCalendarEvent: error = Case::createCalendarEventNotSupported; break;
    case RunContextRequest::editCalendarEvent: error = Case::editCalendarEventNotSupported; break;
    case RunContextRequest::pickCalendars: error = Case::pickingCalendarsNotSupported; break;
    case RunContextRequest::dictation: error = Case::dictationNotSupported; break;
    case RunContextRequest::xCallbackURL: error = Case::xCallbackURLNotSupported; break;
    // This throw comes before the delegate is called, so such a request is not reported there, and
    // the exception carries no error case.
    default:
        // Every other request is served above; reaching here is a fault of the base.
        throw LocalizedError("The request is not supported in notifications.");
    }
    // The delegate has to be told first, since nothing after the throw runs. The throw itself does
    // not depend on a delegate being there.
    if (auto owner = delegate.lock()) owner->notificationExecutorHooksDidRefuse(*this, error);
    throw NotificationExecutorHooksError(error);
}

}  // namespace velmora
