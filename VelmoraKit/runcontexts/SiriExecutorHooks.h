#pragma once
// The run context of a script run by Siri or the Shortcuts app: values Siri can show
// become a Siri UI specification for the owner; spoken text, the output and the explicit
// completion go to the owner; everything that needs a screen is refused.

#include "VelmoraKit/intents/SiriUISpecification.h"
#include "VelmoraKit/runcontexts/RunContextRefusals.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace velmora {

// What the Siri run context reports to its owner, on the main thread.
class SiriExecutorHooksDelegate {
public:
    virtual ~SiriExecutorHooksDelegate() = default;
    virtual void siriExecutorHooksDidPresent(const intents::SiriUISpecification& specification) = 0;
    virtual void siriExecutorHooksDidRefuse(SiriExecutorHooksErrorCase error) = 0;
    virtual void siriExecutorHooksSpeak(const std::string& text) = 0;
    // JSON null stands for a missing (nil) output; a value JSON cannot hold is a discarded value.
    virtual void siriExecutorHooksDidSetShortcutOutput(const nlohmann::json& output) = 0;
    virtual void siriExecutorHooksDidCompleteScript() = 0;
};

class SiriExecutorHooks : public ExecutorHooks {
public:
    // The serialized form of a script's table, as the table bridge writes it.
    using TableSerializer = std::function<nlohmann::json(const UITableBridge&)>;
    static void setTableSerializer(TableSerializer serializer);

    static intents::SiriUIWidgetFamily siriUIWidgetFamily(WidgetFamily family);

    std::weak_ptr<SiriExecutorHooksDelegate> delegate;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::siriIntent; }
    std::shared_ptr<URLOpener> urlOpener() const override { return nullptr; }
    std::optional<Size> maximumReadImageSize() const override { return std::nullopt; }
    double currentLocationTimeout() const override { return 5; }

    void presentQuickLook(const std::string& fileURL, bool, Dismissed didDismiss) override;
    void presentPreview(const std::string& text, bool, Dismissed didDismiss) override;
    void presentPreview(const PlatformImage& image, bool, Dismissed didDismiss) override;
    void presentPreview(const JSONPreviewEntity&, bool, Dismissed) override;
    void presentPreview(const std::shared_ptr<UITableBridge>& table, bool, Dismissed didDismiss) override;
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
    void speak(const std::string& text) override;
    void createEvent(const std::shared_ptr<EventStore>&, std::function<void(std::shared_ptr<CalendarEventItem>)>) override;
    void edit(const std::shared_ptr<CalendarEventItem>&, const std::shared_ptr<EventStore>&,
              std::function<void(std::shared_ptr<CalendarEventItem>)>) override;
    void pickCalendars(const std::shared_ptr<EventStore>&, bool,
                       std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)>) override;
    void dictate(const std::string&, std::function<void(Result<std::string>)>) override;
    void presentWebsite(const std::string& url, bool prefersInApp, bool, Dismissed didDismiss) override;
    void presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL, std::optional<Size> preferredSize,
                              bool, Dismissed didDismiss) override;
    void presentFileInWebView(const std::string& filePath, std::optional<Size> preferredSize, bool, Dismissed didDismiss) override;
    void presentURLInWebView(const std::string& url, std::optional<Size> preferredSize, bool, Dismissed didDismiss) override;
    void presentWebView(WebKitWebView*, bool, Dismissed) override;
    void openXCallbackURL(const std::string&, std::function<void(Result<std::map<std::string, std::string>>)>) override;
    void setShortcutOutput(const std::optional<NativeValue>& output) override;
    void setWidget(const std::shared_ptr<WidgetData>&) override {}
    void completeScript() override;
    bool addToViewHierarchy(GtkWidget*) override { return false; }
    void removeFromViewHierarchy(GtkWidget*) override {}
    void logMessage(const std::string&) override {}
    void logWarningMessage(const std::string&) override {}
    void logErrorMessage(const std::string&) override {}
    void logDeprecation(const std::string&, const std::string&, const std::optional<std::string>&) override {}
    FeatureAllowance featureAllowanceForFileBookmarks() override { return FeatureAllowance::allowed(); }
    FeatureAllowance featureAllowanceForContactNotes() override { return FeatureAllowance::disallowed(ContactNotesRefusal::siri()); }

private:
    // The script learns at once that the presentation is over; then the owner records it.
    void record(const Dismissed& didDismiss, const std::function<std::optional<intents::SiriUISpecification>()>& make);
    [[noreturn]] void refuse(SiriExecutorHooksErrorCase errorCase);
};

}  // namespace velmora
