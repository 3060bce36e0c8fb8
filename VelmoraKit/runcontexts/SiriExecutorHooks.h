#pragma once
// The run context of a script run by Siri or the Shortcuts app: values Siri can show
// become a Siri UI specification for the owner; spoken text, the output and the explicit
// completion go to the owner; everything that needs a screen is refused.

#include "VelmoraKit/intents/SiriUISpecification.h"
#include "VelmoraKit/runcontexts/HeadlessRunContext.h"
#include "VelmoraKit/runcontexts/RunContextRefusals.h"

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

class SiriExecutorHooks : public HeadlessRunContext {
public:
    static intents::SiriUIWidgetFamily siriUIWidgetFamily(WidgetFamily family);

    std::weak_ptr<SiriExecutorHooksDelegate> delegate;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::siriIntent; }

    void presentQuickLook(const std::string& fileURL, bool, Dismissed didDismiss) override;
    void presentPreview(const std::string& text, bool, Dismissed didDismiss) override;
    void presentPreview(const PlatformImage& image, bool, Dismissed didDismiss) override;
    void presentPreview(const std::shared_ptr<UITableBridge>& table, bool, Dismissed didDismiss) override;
    void presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) override;
    using HeadlessRunContext::presentPreview;
    void speak(const std::string& text) override;
    void presentWebsite(const std::string& url, bool prefersInApp, bool, Dismissed didDismiss) override;
    void presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL, std::optional<Size> preferredSize,
                              bool, Dismissed didDismiss) override;
    void presentFileInWebView(const std::string& filePath, std::optional<Size> preferredSize, bool, Dismissed didDismiss) override;
    void presentURLInWebView(const std::string& url, std::optional<Size> preferredSize, bool, Dismissed didDismiss) override;
    void setShortcutOutput(const std::optional<NativeValue>& output) override;
    void completeScript() override;
    FeatureAllowance featureAllowanceForContactNotes() override { return FeatureAllowance::disallowed(ContactNotesRefusal::siri()); }

protected:
    [[noreturn]] void refuse(RunContextRequest request) override;

private:
    // The script learns at once that the presentation is over; then the owner records it.
    void record(const Dismissed& didDismiss, const std::function<std::optional<intents::SiriUISpecification>()>& make);
};

}  // namespace velmora
