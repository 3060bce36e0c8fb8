/*
 * Supplies default answers to the hooks a running script calls on its host. A request to show,
 * pick, compose or speak something goes to the virtual refuse() with a tag naming it; refuse()
 * throws, so the error travels straight back to the caller and any callback handed in is dropped
 * uncalled. Log messages take another path, through logLine() to an optional sink, while script
 * results and views are quietly ignored. A derived context replaces a default by overriding that
 * method, and can use dismiss() to report that what it presented has closed.
 */
#pragma once
// The base of every run context: each request that needs something from the host
// (a screen, a picker, a composer, speech) is refused through the context's own
// refusal unless the context overrides it, and the rest does nothing. A context then
// writes only what it supports and how it refuses the rest.

#include "VelmoraKit/core/LogLevel.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <functional>
#include <string>

namespace velmora {

// The requests a run context may refuse.
enum class RunContextRequest {
    // Each value is passed to refuse() by exactly one method of RunContextBase, so an override can
    // tell from the tag alone which call was made, down to the kind of preview. A new refusing
    // hook needs a value of its own to keep that true.
    quickLook, previewText, previewImage, previewJSON, previewTable, previewCalendarEvent, previewWidget,
    mailCompose, messageCompose, imagePicker, alert, activitySheet, documentPickerForOpening, documentPickerForSaving,
    datePicker, countDownTimerPicker, speech, createCalendarEvent, editCalendarEvent, pickCalendars, dictation,
    website, htmlInWebView, fileInWebView, urlInWebView, webView, xCallbackURL,
};

// The lines a run context is given to log from outside the script (a web page's `log`).
using RunLogSink = std::function<void(LogLevel, const std::string&)>;

// Stays abstract because refuse() has no body here: no context can be created without deciding how
// it turns requests down.
class RunContextBase : public ExecutorHooks {
public:
    // A host without a screen of log lines (a headless program) prints these lines with
    // the script's own; without a sink they are dropped.
    void setLogSink(RunLogSink sink) { logSink_ = std::move(sink); }

    // These queries answer instead of refusing, so asking them never throws. Callers have to cope
    // with a null opener and with an empty optional, which names no maximum size.
    std::shared_ptr<URLOpener> urlOpener() const override { return nullptr; }
    std::optional<Size> maximumReadImageSize() const override { return std::nullopt; }
    double currentLocationTimeout() const override { return 5; }

    // Parameters stay unnamed in the refusing methods because nothing reads them: the throw comes
    // before any callback could run.
    void presentQuickLook(const std::string&, bool, Dismissed) override { refuse(RunContextRequest::quickLook); }
    // The preview overloads differ by their first parameter, and each has its own tag. A derived
    // class that overrides just one of them hides the others from calls made through the derived
    // type, unless it adds a using-declaration; calls through a base reference still reach them
    // all.
    void presentPreview(const std::string&, bool, Dismissed) override { refuse(RunContextRequest::previewText); }
    void presentPreview(const PlatformImage&, bool, Dismissed) override { refuse(RunContextRequest::previewImage); }
    void presentPreview(const JSONPreviewEntity&, bool, Dismissed) override { refuse(RunContextRequest::previewJSON); }
    void presentPreview(const std::shared_ptr<UITableBridge>&, bool, Dismissed) override { refuse(RunContextRequest::previewTable); }
    void presentPreview(const std::shared_ptr<CalendarEventItem>&, bool, Dismissed) override {
        refuse(RunContextRequest::previewCalendarEvent);
    }
    void presentPreview(const std::shared_ptr<WidgetData>&, WidgetFamily, Dismissed) override { refuse(RunContextRequest::previewWidget); }
    void presentMailCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::vector<std::string>>&,
                            const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                            const std::optional<std::string>&, bool, const std::vector<std::shared_ptr<MailBridgeAttachment>>&,
                            const std::optional<std::string>&, ErrorCompletion) override {
        refuse(RunContextRequest::mailCompose);
    }
    void presentMessageCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                               const std::optional<std::string>&, const std::vector<std::shared_ptr<MessageBridgeAttachment>>&,
                               ErrorCompletion) override {
        refuse(RunContextRequest::messageCompose);
    }
    void presentImagePicker(ImagePickerSource, std::function<void(Result<PlatformImage>)>) override {
        refuse(RunContextRequest::imagePicker);
    }
    // The one refusing method that returns a value. A caller never sees the null, since refuse()
    // leaves by exception, so a refused alert shows up as an error and not as a missing builder.
    std::shared_ptr<ExecutorHooksAlertBuilder> createAlertBuilder() override {
        refuse(RunContextRequest::alert);
        return nullptr;  // not reached; the compiler cannot see through the virtual call
    }
    void presentActivitySheet(const NativeArray&, std::function<void(std::optional<std::string>, bool)>) override {
        refuse(RunContextRequest::activitySheet);
    }
    void presentDocumentPickerForOpeningFile(const std::vector<std::string>&, bool,
                                             std::function<void(Result<std::vector<std::string>>)>) override {
        refuse(RunContextRequest::documentPickerForOpening);
    }
    void presentDocumentPickerForSavingFile(const std::string&, std::function<void(Result<std::vector<std::string>>)>) override {
        refuse(RunContextRequest::documentPickerForSaving);
    }
    void presentDatePicker(DateMode, std::optional<Date>, std::optional<Date>, int64_t, std::optional<Date>,
                           std::function<void(Result<Date>)>) override {
        refuse(RunContextRequest::datePicker);
    }
    void presentCountDownTimerPicker(double, int64_t, std::function<void(Result<double>)>) override {
        refuse(RunContextRequest::countDownTimerPicker);
    }
    void speak(const std::string&) override { refuse(RunContextRequest::speech); }
    // The callback here, like the one of edit(), takes only an event and has no place for an
    // error, so the exception is what tells the caller of a refusal.
    void createEvent(const std::shared_ptr<EventStore>&, std::function<void(std::shared_ptr<CalendarEventItem>)>) override {
        refuse(RunContextRequest::createCalendarEvent);
    }
    void edit(const std::shared_ptr<CalendarEventItem>&, const std::shared_ptr<EventStore>&,
              std::function<void(std::shared_ptr<CalendarEventItem>)>) override {
        refuse(RunContextRequest::editCalendarEvent);
    }
    void pickCalendars(const std::shared_ptr<EventStore>&, bool,
                       std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)>) override {
        refuse(RunContextRequest::pickCalendars);
    }
    void dictate(const std::string&, std::function<void(Result<std::string>)>) override { refuse(RunContextRequest::dictation); }
    void presentWebsite(const std::string&, bool, bool, Dismissed) override { refuse(RunContextRequest::website); }
    void presentHTMLInWebView(const std::string&, const std::optional<std::string>&, std::optional<Size>, bool, Dismissed) override {
        refuse(RunContextRequest::htmlInWebView);
    }
    void presentFileInWebView(const std::string&, std::optional<Size>, bool, Dismissed) override {
        refuse(RunContextRequest::fileInWebView);
    }
    void presentURLInWebView(const std::string&, std::optional<Size>, bool, Dismissed) override {
        refuse(RunContextRequest::urlInWebView);
    }
    void presentWebView(WebKitWebView*, bool, Dismissed) override { refuse(RunContextRequest::webView); }
    void openXCallbackURL(const std::string&, std::function<void(Result<std::map<std::string, std::string>>)>) override {
        refuse(RunContextRequest::xCallbackURL);
    }

    // A script may hand over a result in a context that has no use for it, so the value is ignored
    // and the script carries on.
    void setShortcutOutput(const std::optional<NativeValue>&) override {}
    void setWidget(const std::shared_ptr<WidgetData>&) override {}
    void completeScript() override {}
    // False reports that the widget was not added; the matching removal therefore has nothing to
    // undo.
    bool addToViewHierarchy(GtkWidget*) override { return false; }
    void removeFromViewHierarchy(GtkWidget*) override {}
    void logMessage(const std::string& message) override { logLine(LogLevel::info, message); }
    void logWarningMessage(const std::string& message) override { logLine(LogLevel::warning, message); }
    void logErrorMessage(const std::string& message) override { logLine(LogLevel::error, message); }
    // Unlike the three kinds of message above, a deprecation is dropped even when a sink is set; a
    // context that wants it must override this.
    void logDeprecation(const std::string&, const std::string&, const std::optional<std::string>&) override {}
    // Both features are allowed by default, so a context that restricts them has to override
    // these.
    FeatureAllowance featureAllowanceForFileBookmarks() override { return FeatureAllowance::allowed(); }
    FeatureAllowance featureAllowanceForContactNotes() override { return FeatureAllowance::allowed(); }

protected:
    // Throws the context's error for a request it does not serve, after telling its
    // owner where the context reports refusals.
    [[noreturn]] virtual void refuse(RunContextRequest request) = 0;

    // Lets an override finish a presentation without checking for a callback itself: calling an
    // empty std::function would throw.
    static void dismiss(const Dismissed& didDismiss) {
        if (didDismiss) didDismiss();
    }

private:
    // Looks at the sink on every line, so one set midway receives the lines from then on; earlier
    // ones are not kept or replayed.
    void logLine(LogLevel level, const std::string& message) {
        if (logSink_) logSink_(level, message);
    }
    RunLogSink logSink_;
};

}  // namespace velmora
