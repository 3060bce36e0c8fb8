// The app's run context for web pages, Quick Look and the share sheet: each is shown
// over the window of the screen that runs the script.

#include "Velmora/apprun/AppExecutorHooks.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/web/WebPresentations.h"
#include "Velmora/web/WebViewScreen.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/RunScope.h"

#include <jsc/jsc.h>

namespace velmora {

namespace {

// Runs a dismissal callback that may be empty.
void dismissed(const ExecutorHooks::Dismissed& didDismiss) {
    if (didDismiss) didDismiss();
}

// What a web view's window is called while its page has no title: the script that
// shows it, else what it is.
std::string untitledWebViewTitle() {
    if (JSCContext* ctx = js::currentContext())
        if (auto scope = RunScope::of(ctx); scope && !scope->scriptName.empty()) return scope->scriptName;
    return localized(Localizable::previewWebViewTitle());
}

}  // namespace

Gtk::Window& AppExecutorHooks::requireWindow() const {
    Gtk::Window* parent = window();
    if (!parent) throw LocalizedError("There is no screen to present on.");
    return *parent;
}

void AppExecutorHooks::presentWebsite(const std::string& url, bool prefersInApp, bool fullscreen, Dismissed didDismiss) {
    if (!prefersInApp) {
        // The app's opener handles its own velmora: links in this window and hands
        // every other URL to the desktop; the desktop alone knows nothing of a build
        // that is not installed, and would drop those links.
        if (urlOpener_) urlOpener_->open(url, nullptr);
        else web::openWithDefaultApplication(url);
        dismissed(didDismiss);
        return;
    }
    // Without a screen to present from nothing is shown, and the caller goes on.
    Gtk::Window* parent = window();
    if (!parent) {
        dismissed(didDismiss);
        return;
    }
    web::presentWebsiteInApp(*parent, url, fullscreen, [didDismiss] { dismissed(didDismiss); });
}

void AppExecutorHooks::presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL,
                                            std::optional<Size>, bool fullscreen, Dismissed didDismiss) {
    auto& parent = requireWindow();
    auto screen = WebViewScreen::withHTML(html, baseURL, urlOpener(), false, [didDismiss] { dismissed(didDismiss); });
    web::presentWebViewScreen(parent, screen, fullscreen, untitledWebViewTitle());
}

void AppExecutorHooks::presentFileInWebView(const std::string& filePath, std::optional<Size>, bool fullscreen, Dismissed didDismiss) {
    auto& parent = requireWindow();
    auto screen = WebViewScreen::withFilePath(filePath, urlOpener(), false, [didDismiss] { dismissed(didDismiss); });
    web::presentWebViewScreen(parent, screen, fullscreen, untitledWebViewTitle());
}

void AppExecutorHooks::presentURLInWebView(const std::string& url, std::optional<Size>, bool fullscreen, Dismissed didDismiss) {
    auto& parent = requireWindow();
    auto screen = WebViewScreen::withURL(url, urlOpener(), false, [didDismiss] { dismissed(didDismiss); });
    web::presentWebViewScreen(parent, screen, fullscreen, untitledWebViewTitle());
}

void AppExecutorHooks::presentWebView(WebKitWebView* webView, bool fullscreen, Dismissed didDismiss) {
    auto& parent = requireWindow();
    auto screen = WebViewScreen::withWebView(webView, false, [didDismiss] { dismissed(didDismiss); });
    web::presentWebViewScreen(parent, screen, fullscreen, untitledWebViewTitle());
}

void AppExecutorHooks::presentQuickLook(const std::string& fileURL, bool fullscreen, Dismissed didDismiss) {
    auto& parent = requireWindow();
    web::presentQuickLook(parent, fileURL, fullscreen, [didDismiss] { dismissed(didDismiss); });
}

void AppExecutorHooks::presentActivitySheet(const NativeArray& activityItems,
                                            std::function<void(std::optional<std::string>, bool)> completionHandler) {
    auto& parent = requireWindow();
    web::presentShareSheet(parent, activityItems, std::move(completionHandler));
}

}  // namespace velmora
