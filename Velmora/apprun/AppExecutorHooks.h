#pragma once
// The run context of a script run from the app: alerts, previews, pickers and the
// dictation screen are shown over the window of the screen that runs the script, which
// its delegate names; mail goes to the desktop's mail program. Requests this context
// cannot serve yet are refused with a message naming them. Every presentation answers
// its completion once, after its window has gone, however it was closed.

#include "Velmora/calendarui/model/CalendarInterfaceHandler.h"
#include "VelmoraKit/runtime/RunContextBase.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class AppExecutorHooksDelegate {
public:
    virtual ~AppExecutorHooksDelegate() = default;
    // The window presentations go over; null when the screen is gone.
    virtual Gtk::Window* presentationWindow() = 0;
    virtual void appExecutorHooksDidCompleteScript() {}
};

class XCallbackURLManager;
class DatePickerSheet;
namespace ui {
class Presentation;
}

class AppExecutorHooks : public RunContextBase {
public:
    // What every run in the app reaches, whichever screen runs it: the app's URL opener
    // and its one manager of x-callback-url calls. The app sets them while it lives.
    struct AppServices {
        std::shared_ptr<URLOpener> urlOpener;
        std::shared_ptr<XCallbackURLManager> xCallbackURLManager;
    };
    static void setAppServices(AppServices services);

    // Without a URL opener of its own the context uses the app's.
    explicit AppExecutorHooks(std::shared_ptr<URLOpener> urlOpener = nullptr);

    std::weak_ptr<AppExecutorHooksDelegate> delegate;
    bool runsInActionExtension = false;

    ExternalExecutorSource source() const override {
        return runsInActionExtension ? ExternalExecutorSource::actionExtension : ExternalExecutorSource::hostApp;
    }
    std::shared_ptr<URLOpener> urlOpener() const override { return urlOpener_; }
    double currentLocationTimeout() const override { return 10; }

    std::shared_ptr<ExecutorHooksAlertBuilder> createAlertBuilder() override;
    void presentQuickLook(const std::string& fileURL, bool fullscreen, Dismissed didDismiss) override;
    using RunContextBase::presentPreview;
    void presentPreview(const std::string& text, bool fullscreen, Dismissed didDismiss) override;
    void presentPreview(const PlatformImage& image, bool fullscreen, Dismissed didDismiss) override;
    void presentPreview(const JSONPreviewEntity& json, bool fullscreen, Dismissed didDismiss) override;
    void presentPreview(const std::shared_ptr<UITableBridge>& table, bool fullscreen, Dismissed didDismiss) override;
    void presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) override;

    void presentMailCompose(const std::optional<std::vector<std::string>>& toRecipients,
                            const std::optional<std::vector<std::string>>& ccRecipients,
                            const std::optional<std::vector<std::string>>& bccRecipients,
                            const std::optional<std::string>& subject, const std::optional<std::string>& body, bool isBodyHTML,
                            const std::vector<std::shared_ptr<MailBridgeAttachment>>& attachments,
                            const std::optional<std::string>& preferredSendingEmailAddress, ErrorCompletion completion) override;
    void presentMessageCompose(const std::optional<std::vector<std::string>>& recipients, const std::optional<std::string>& subject,
                               const std::optional<std::string>& body,
                               const std::vector<std::shared_ptr<MessageBridgeAttachment>>& attachments,
                               ErrorCompletion completion) override;
    void presentImagePicker(ImagePickerSource source, std::function<void(Result<PlatformImage>)> completion) override;
    void presentDocumentPickerForOpeningFile(const std::vector<std::string>& types, bool allowsMultipleSelection,
                                             std::function<void(Result<std::vector<std::string>>)> completion) override;
    void presentDocumentPickerForSavingFile(const std::string& fileURL,
                                            std::function<void(Result<std::vector<std::string>>)> completion) override;
    void presentDatePicker(DateMode mode, std::optional<Date> minimumDate, std::optional<Date> maximumDate,
                           int64_t minuteInterval, std::optional<Date> selectedDate,
                           std::function<void(Result<Date>)> completion) override;
    void presentCountDownTimerPicker(double countDownDuration, int64_t minuteInterval,
                                     std::function<void(Result<double>)> completion) override;
    void dictate(const std::string& locale, std::function<void(Result<std::string>)> completion) override;
    // Spoken through the process's synthesizer; without a speech service the text is
    // dropped, as speech never fails in the app.
    void speak(const std::string& text) override;

    // The calendar interface: an event viewer, the event editor and the calendar chooser
    // over the presentation window.
    void presentPreview(const std::shared_ptr<CalendarEventItem>& event, bool fullscreen, Dismissed didDismiss) override;
    void createEvent(const std::shared_ptr<EventStore>& store,
                     std::function<void(std::shared_ptr<CalendarEventItem>)> completion) override;
    void edit(const std::shared_ptr<CalendarEventItem>& event, const std::shared_ptr<EventStore>& store,
              std::function<void(std::shared_ptr<CalendarEventItem>)> completion) override;
    void pickCalendars(const std::shared_ptr<EventStore>& store, bool allowMultiple,
                       std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)> completion) override;

    // Web pages, previews and the share sheet (AppExecutorHooksWeb.cpp).
    void presentWebsite(const std::string& url, bool prefersInApp, bool fullscreen, Dismissed didDismiss) override;
    void presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL, std::optional<Size> preferredSize,
                              bool fullscreen, Dismissed didDismiss) override;
    void presentFileInWebView(const std::string& filePath, std::optional<Size> preferredSize, bool fullscreen,
                              Dismissed didDismiss) override;
    void presentURLInWebView(const std::string& url, std::optional<Size> preferredSize, bool fullscreen, Dismissed didDismiss) override;
    void presentWebView(WebKitWebView* webView, bool fullscreen, Dismissed didDismiss) override;
    void presentActivitySheet(const NativeArray& activityItems,
                              std::function<void(std::optional<std::string>, bool)> completionHandler) override;

    void openXCallbackURL(const std::string& url,
                          std::function<void(Result<std::map<std::string, std::string>>)> completion) override;

    // The screen gives way to another request: every window the run shows (an alert, an
    // action sheet, a date picker, a preview) closes as the user's cancel closes it, and
    // the run hears that answer before this returns. From then on the run has no screen,
    // so it shows nothing more.
    void dismissPresented();

    void completeScript() override;
    // A deprecated call is a warning line of the run's log. The lines the bridges log (a
    // web page's console, a file warning) go to the log sink the run gives
    // (AppScriptRun), with the script's own.
    void logDeprecation(const std::string& apiName, const std::string& deprecationVersion,
                        const std::optional<std::string>& message) override;
    FeatureAllowance featureAllowanceForFileBookmarks() override;

protected:
    [[noreturn]] void refuse(RunContextRequest request) override;

private:
    // What the run has shown and not yet closed, and whether its screen gave it up.
    struct ShownWindows;

    Gtk::Window* window() const;
    // Kept until the run's screen gives way, when `cancel` closes it as the user's cancel
    // would; `isOpen` tells when it went by itself.
    void keepShown(std::function<bool()> isOpen, std::function<void()> cancel);
    void keepSheet(const std::shared_ptr<DatePickerSheet>& sheet);
    void keepPresentation(const std::shared_ptr<ui::Presentation>& presentation);
    std::shared_ptr<ShownWindows> shown_;
    CalendarInterfaceHandler& calendarInterface();
    std::shared_ptr<CalendarInterfaceHandler> calendarInterface_;

    Gtk::Window& requireWindow() const;
    std::shared_ptr<URLOpener> urlOpener_;
};

}  // namespace velmora
