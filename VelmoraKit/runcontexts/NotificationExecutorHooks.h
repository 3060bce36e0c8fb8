#pragma once
// The run context of a script run from a notification. A notification has a small,
// fixed room, so texts, images, tables, web pages and Quick Look items are shown at a
// size computed from that room: the context makes a screen for the value through an
// injected factory (the app's windows; tests need no GTK) and hands it with its size
// to its delegate. A website that should not open in the app goes to the delegate to
// open; speech goes to the speech synthesizer; everything that needs more interaction
// is refused, and the delegate hears of each refusal before it is thrown. Its lines go
// where a headless program's go: a notification's run has no screen of log lines.

#include "VelmoraKit/runcontexts/HeadlessRunContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

enum class NotificationExecutorHooksErrorCase {
    previewJSONNotSupported, previewCalendarEventNotSupported, previewWidgetNotSupported, mailComposeNotSupported,
    messageComposeNotSupported, imagePickerNotSupported, alertBuilderNotSupported, activitySheetNotSupported,
    documentPickerNotSupported, datePickerNotSupported, createCalendarEventNotSupported, editCalendarEventNotSupported,
    pickingCalendarsNotSupported, dictationNotSupported, xCallbackURLNotSupported,
};

std::string description(NotificationExecutorHooksErrorCase errorCase);

class NotificationExecutorHooksError : public LocalizedError {
public:
    explicit NotificationExecutorHooksError(NotificationExecutorHooksErrorCase c)
        : LocalizedError(velmora::description(c)), errorCase(c) {}
    NotificationExecutorHooksErrorCase errorCase;
};

// One screen made for a value; the delegate takes it over.
class NotificationScreen {
public:
    virtual ~NotificationScreen() = default;
};

// What a web view screen shows.
struct NotificationWebContent {
    struct HTML {
        std::string html;
        std::optional<std::string> baseURL;
    };
    struct FilePath {
        std::string path;
    };
    struct URL {
        std::string url;
    };
    struct WebView {
        WebKitWebView* view;  // the script's configured web view
    };
    std::variant<HTML, FilePath, URL, WebView> value;
};

class NotificationScreenFactory {
public:
    virtual ~NotificationScreenFactory() = default;
    virtual std::unique_ptr<NotificationScreen> quickLook(const std::string& fileURL) = 0;
    // A text screen and the size it wants within `bounds`.
    virtual std::unique_ptr<NotificationScreen> text(const std::string& text) = 0;
    virtual Size desiredTextSize(const std::string& text, Size bounds) = 0;
    virtual std::unique_ptr<NotificationScreen> image(const PlatformImage& image) = 0;
    virtual std::unique_ptr<NotificationScreen> table(const std::shared_ptr<UITableBridge>& table) = 0;
    virtual std::unique_ptr<NotificationScreen> web(const NotificationWebContent& content, std::shared_ptr<URLOpener> opener) = 0;
};

class NotificationExecutorHooks;

class NotificationExecutorHooksDelegate {
public:
    virtual ~NotificationExecutorHooksDelegate() = default;
    virtual void notificationExecutorHooksOpen(NotificationExecutorHooks& hooks, const std::string& url) = 0;
    virtual void notificationExecutorHooksPresent(NotificationExecutorHooks& hooks, std::unique_ptr<NotificationScreen> screen,
                                                  Size preferredSize) = 0;
    virtual void notificationExecutorHooksDidCompleteScript(NotificationExecutorHooks& hooks) = 0;
    virtual void notificationExecutorHooksDidRefuse(NotificationExecutorHooks& hooks, NotificationExecutorHooksErrorCase error) = 0;
};

class NotificationExecutorHooks : public HeadlessRunContext {
public:
    NotificationExecutorHooks(std::shared_ptr<URLOpener> urlOpener, Size maximumAllowedViewSize,
                              std::shared_ptr<NotificationScreenFactory> screens);

    std::weak_ptr<NotificationExecutorHooksDelegate> delegate;
    Size maximumAllowedViewSize() const { return maximumAllowedViewSize_; }

    ExternalExecutorSource source() const override { return ExternalExecutorSource::notification; }
    std::shared_ptr<URLOpener> urlOpener() const override { return urlOpener_; }
    std::optional<Size> maximumReadImageSize() const override { return Size{1000, 1000}; }
    double currentLocationTimeout() const override { return 10; }

    void presentQuickLook(const std::string& fileURL, bool, Dismissed didDismiss) override;
    void presentPreview(const std::string& text, bool, Dismissed didDismiss) override;
    void presentPreview(const PlatformImage& image, bool, Dismissed didDismiss) override;
    void presentPreview(const std::shared_ptr<UITableBridge>& table, bool, Dismissed didDismiss) override;
    using RunContextBase::presentPreview;
    void speak(const std::string& text) override;
    void presentWebsite(const std::string& url, bool prefersInApp, bool, Dismissed didDismiss) override;
    void presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL, std::optional<Size> preferredSize,
                              bool, Dismissed didDismiss) override;
    void presentFileInWebView(const std::string& filePath, std::optional<Size> preferredSize, bool, Dismissed didDismiss) override;
    void presentURLInWebView(const std::string& url, std::optional<Size> preferredSize, bool, Dismissed didDismiss) override;
    void presentWebView(WebKitWebView* webView, bool, Dismissed didDismiss) override;
    void completeScript() override;
    FeatureAllowance featureAllowanceForContactNotes() override;

protected:
    [[noreturn]] void refuse(RunContextRequest request) override;

private:
    void show(std::unique_ptr<NotificationScreen> screen, Size size, const Dismissed& didDismiss);
    Size webSize(std::optional<Size> preferred) const;

    std::shared_ptr<URLOpener> urlOpener_;
    Size maximumAllowedViewSize_;
    std::shared_ptr<NotificationScreenFactory> screens_;
};

}  // namespace velmora
