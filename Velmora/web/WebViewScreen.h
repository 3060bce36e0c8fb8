#pragma once
// The screen a web page is shown on: a URL, an HTML text with its base URL, a local
// file, or a web view a script configured. Its bar has Close and Share; Share offers
// the page's URL and its current HTML.

#include "Velmora/ui/Screen.h"
#include "Velmora/web/model/WebScreensModel.h"
#include "VelmoraKit/core/URLOpener.h"
#include "platform/GRef.h"

#include <functional>
#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace velmora {

class WebViewScreen : public ui::Screen {
public:
    static std::shared_ptr<WebViewScreen> withURL(const std::string& url, std::shared_ptr<URLOpener> opener, bool runsWithSiri,
                                                      std::function<void()> didDismiss);
    static std::shared_ptr<WebViewScreen> withHTML(const std::string& html, std::optional<std::string> baseURL,
                                                       std::shared_ptr<URLOpener> opener, bool runsWithSiri,
                                                       std::function<void()> didDismiss);
    static std::shared_ptr<WebViewScreen> withFilePath(const std::string& path, std::shared_ptr<URLOpener> opener,
                                                           bool runsWithSiri, std::function<void()> didDismiss);
    // The given web view keeps its page and its own configuration.
    static std::shared_ptr<WebViewScreen> withWebView(WebKitWebView* webView, bool runsWithSiri,
                                                          std::function<void()> didDismiss);

    WebViewScreen(WebViewContent content, WebKitWebView* webView, bool runsWithSiri, std::function<void()> didDismiss);
    ~WebViewScreen() override;

    Gtk::Widget& view() override { return box_; }
    WebKitWebView* webView() const { return webView_.get(); }
    const WebViewContent& content() const { return content_; }
    bool runsWithSiri() const { return runsWithSiri_; }

    // What closes the screen (the presentation sets it); runs `didDismiss` afterwards.
    std::function<void()> close;
    // The page's title; empty while it has none.
    std::string pageTitle() const;
    // Runs each time the page's title changes.
    std::function<void()> pageTitleDidChange;
    // Runs didDismiss once (the presentation's dismissal callback calls it).
    void didDismiss();

    Gtk::Button& closeButton() { return closeButton_; }
    Gtk::Button& shareButton() { return *shareButton_; }
    // The share options last offered (for tests), and the sheet showing them.
    std::function<void(std::vector<WebViewShareAction>)> onShareOptions;
    void pickItemToShare();

private:
    void loadContent();
    void presentShareOptions(const std::vector<WebViewShareAction>& actions, const std::optional<std::string>& html);

    WebViewContent content_;
    GRef<WebKitWebView> webView_;
    bool runsWithSiri_;
    std::function<void()> didDismiss_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL};
    Gtk::Button closeButton_;
    Gtk::Button* shareButton_ = nullptr;
    Gtk::Popover sharePopover_;
    Gtk::Box shareBox_{Gtk::Orientation::VERTICAL};
    gulong titleHandler_ = 0;
};

}  // namespace velmora
