#pragma once
// The run context of a script that builds a home-screen widget: it hands the widget and
// the explicit completion to its owner, lets plain previews pass without showing
// anything, and refuses everything that needs a screen.

#include "VelmoraKit/runcontexts/HeadlessRunContext.h"
#include "VelmoraKit/runcontexts/RunContextRefusals.h"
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

class WidgetExecutorHooks : public HeadlessRunContext {
public:
    std::weak_ptr<WidgetExecutorHooksDelegate> delegate;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::widget; }
    std::optional<Size> maximumReadImageSize() const override { return Size{500, 500}; }

    // Nothing can be shown, so these presentations end at once.
    void presentQuickLook(const std::string&, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentPreview(const std::string&, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentPreview(const PlatformImage&, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentPreview(const std::shared_ptr<UITableBridge>&, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentWebsite(const std::string&, bool, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentHTMLInWebView(const std::string&, const std::optional<std::string>&, std::optional<Size>, bool,
                              Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentFileInWebView(const std::string&, std::optional<Size>, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    void presentURLInWebView(const std::string&, std::optional<Size>, bool, Dismissed didDismiss) override { dismiss(didDismiss); }
    using HeadlessRunContext::presentPreview;
    void presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) override;

    // A web view that cannot be made here (no display) meets its own error: making one
    // only to read a page presents nothing, so the widget's refusal to present one is
    // no answer to it.

    void setWidget(const std::shared_ptr<WidgetData>& widget) override;
    void completeScript() override;
    FeatureAllowance featureAllowanceForContactNotes() override { return FeatureAllowance::disallowed(ContactNotesRefusal::widget()); }

protected:
    [[noreturn]] void refuse(RunContextRequest request) override;
};

}  // namespace velmora
