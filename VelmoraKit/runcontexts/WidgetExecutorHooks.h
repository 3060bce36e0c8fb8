#pragma once
// The run context of a script that builds a home-screen widget: it hands the widget and
// the explicit completion to its owner, lets plain previews pass without showing
// anything, and refuses everything that needs a screen.

#include "VelmoraKit/runcontexts/RunContextRefusals.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/widgets/WidgetData.h"

#include <memory>

namespace velmora {

// What the widget run context reports to its owner, on the main thread.
class WidgetExecutorHooksDelegate {
public:
    virtual ~WidgetExecutorHooksDelegate() = default;
    // The script called Script.complete().
    virtual void widgetExecutorHooksDidCompleteScript() = 0;
    // The script handed a widget to Script.setWidget (none when it handed none), or asked
    // to preview one: in a widget run a preview counts as setting the widget.
    virtual void widgetExecutorHooksDidSetWidget(const std::optional<WidgetData>& widget) = 0;
    // The script asked for something a widget refuses; the hooks throw it into the script
    // right after this call.
    virtual void widgetExecutorHooksDidFail(WidgetExecutorHooksErrorCase error) = 0;
};

class WidgetExecutorHooks : public ExecutorHooks {
public:
    std::weak_ptr<WidgetExecutorHooksDelegate> delegate;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::widget; }
    std::shared_ptr<URLOpener> urlOpener() const override { return nullptr; }
    std::optional<Size> maximumReadImageSize() const override { return Size{500, 500}; }
    double currentLocationTimeout() const override { return 5; }

    void presentQuickLook(const std::string&, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentPreview(const std::string&, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentPreview(const PlatformImage&, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentPreview(const JSONPreviewEntity&, bool, Dismissed) override;
    void presentPreview(const std::shared_ptr<UITableBridge>&, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentPreview(const std::shared_ptr<CalendarEventItem>&, bool, Dismissed) override;
    void presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) override;
    void presentMailCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::vector<std::string>>&,
                            const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                            const std::optional<std::string>&, bool, const std::vector<std::shared_ptr<MailBridgeAttachment>>&,
                            const std::optional<std::string>&, ErrorCompletion) override;
    void presentMessageCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                               const std::optional<std::string>&, const std::vector<std::shared_ptr<MessageBridgeAttachment>>&,
                               ErrorCompletion) override;
    void presentImagePicker(ImagePickerSource, std::function<void(Result<PlatformImage>)>) override;
    std::shared_ptr<ExecutorHooksAlertBuilder> createAlertBuilder() override;
    void presentActivitySheet(const NativeArray&, std::function<void(std::optional<std::string>, bool)>) override;
    void presentDocumentPickerForOpeningFile(const std::vector<std::string>&, bool,
                                             std::function<void(Result<std::vector<std::string>>)>) override;
    void presentDocumentPickerForSavingFile(const std::string&, std::function<void(Result<std::vector<std::string>>)>) override;
    void presentDatePicker(DateMode, std::optional<Date>, std::optional<Date>, int64_t, std::optional<Date>,
                           std::function<void(Result<Date>)>) override;
    void presentCountDownTimerPicker(double, int64_t, std::function<void(Result<double>)>) override;
    void speak(const std::string&) override;
    void createEvent(const std::shared_ptr<EventStore>&, std::function<void(std::shared_ptr<CalendarEventItem>)>) override;
    void edit(const std::shared_ptr<CalendarEventItem>&, const std::shared_ptr<EventStore>&,
              std::function<void(std::shared_ptr<CalendarEventItem>)>) override;
    void pickCalendars(const std::shared_ptr<EventStore>&, bool,
                       std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)>) override;
    void dictate(const std::string&, std::function<void(Result<std::string>)>) override;
    void presentWebsite(const std::string&, bool, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentHTMLInWebView(const std::string&, const std::optional<std::string>&, std::optional<Size>, bool,
                              Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentFileInWebView(const std::string&, std::optional<Size>, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentURLInWebView(const std::string&, std::optional<Size>, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentWebView(WebKitWebView*, bool, Dismissed) override;
    void openXCallbackURL(const std::string&, std::function<void(Result<std::map<std::string, std::string>>)>) override;
    void setShortcutOutput(const std::optional<NativeValue>&) override {}
    void setWidget(const std::shared_ptr<WidgetData>& widget) override;
    void completeScript() override;
    bool addToViewHierarchy(GtkWidget*) override { return false; }
    void removeFromViewHierarchy(GtkWidget*) override {}
    void logMessage(const std::string&) override {}
    void logWarningMessage(const std::string&) override {}
    void logErrorMessage(const std::string&) override {}
    void logDeprecation(const std::string&, const std::string&, const std::optional<std::string>&) override {}
    FeatureAllowance featureAllowanceForFileBookmarks() override { return FeatureAllowance::allowed(); }
    FeatureAllowance featureAllowanceForContactNotes() override { return FeatureAllowance::disallowed(ContactNotesRefusal::widget()); }

private:
    static void dismiss(const Dismissed& didDismiss) {
        if (didDismiss) didDismiss();
    }
    [[noreturn]] void refuse(WidgetExecutorHooksErrorCase errorCase);
};

}  // namespace velmora
