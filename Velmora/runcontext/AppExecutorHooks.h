#pragma once
// The run context of a script run from the app: alerts and tables are shown over the
// window of the screen that runs the script, which its delegate names. Requests this
// context cannot serve yet are refused with a message naming them.

#include "VelmoraKit/runtime/RunContextBase.h"

#include <gtkmm.h>

#include <memory>
#include <string>

namespace velmora {

class AppExecutorHooksDelegate {
public:
    virtual ~AppExecutorHooksDelegate() = default;
    // The window presentations go over; null when the screen is gone.
    virtual Gtk::Window* presentationWindow() = 0;
    virtual void appExecutorHooksLog(const std::string&) {}
    virtual void appExecutorHooksDidCompleteScript() {}
};

class AppExecutorHooks : public RunContextBase {
public:
    explicit AppExecutorHooks(std::shared_ptr<URLOpener> urlOpener = nullptr) : urlOpener_(std::move(urlOpener)) {}

    std::weak_ptr<AppExecutorHooksDelegate> delegate;
    bool runsInActionExtension = false;

    ExternalExecutorSource source() const override {
        return runsInActionExtension ? ExternalExecutorSource::actionExtension : ExternalExecutorSource::hostApp;
    }
    std::shared_ptr<URLOpener> urlOpener() const override { return urlOpener_; }
    double currentLocationTimeout() const override { return 10; }

    std::shared_ptr<ExecutorHooksAlertBuilder> createAlertBuilder() override;
    using RunContextBase::presentPreview;
    void presentPreview(const std::shared_ptr<UITableBridge>& table, bool fullscreen, Dismissed didDismiss) override;

    // Web pages, previews and the share sheet (AppExecutorHooksWeb.cpp).
    void presentWebsite(const std::string& url, bool prefersInApp, bool fullscreen, Dismissed didDismiss) override;
    void presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL, std::optional<Size> preferredSize,
                              bool fullscreen, Dismissed didDismiss) override;
    void presentFileInWebView(const std::string& filePath, std::optional<Size> preferredSize, bool fullscreen,
                              Dismissed didDismiss) override;
    void presentURLInWebView(const std::string& url, std::optional<Size> preferredSize, bool fullscreen, Dismissed didDismiss) override;
    void presentWebView(WebKitWebView* webView, bool fullscreen, Dismissed didDismiss) override;
    void presentQuickLook(const std::string& fileURL, bool fullscreen, Dismissed didDismiss) override;
    void presentActivitySheet(const NativeArray& activityItems,
                              std::function<void(std::optional<std::string>, bool)> completionHandler) override;

    void completeScript() override;
    void logMessage(const std::string& message) override;
    void logWarningMessage(const std::string& message) override;
    void logErrorMessage(const std::string& message) override;
    FeatureAllowance featureAllowanceForFileBookmarks() override;

protected:
    [[noreturn]] void refuse(RunContextRequest request) override;

private:
    Gtk::Window* window() const;
    Gtk::Window& requireWindow() const;
    std::shared_ptr<URLOpener> urlOpener_;
};

}  // namespace velmora
