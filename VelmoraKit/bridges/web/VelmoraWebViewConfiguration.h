#pragma once
// How every web view of the system is made: media may play inline without a user
// gesture, and pages reach the app's own "velmora" URLs through a URL opener.
//
// The "velmora" scheme is registered once on the web context of views made with an
// opener; each request asks the web view that made it for its opener (kept on the view)
// and hands the URL to it. The request is never answered, so the page stays as it was.
// A navigation to such a URL never gets that far: it is handed over and ignored when it
// is decided on (handOffAppLink), so only a page's own loads (an image, a fetch) reach
// the scheme.
// Views made without an opener share a context with no handler for the scheme: WebKit
// treats such links as any scheme it does not know. Web views made here download
// nothing: WebKit would save a download unasked in the user's download folder.

#include "VelmoraKit/core/URLOpener.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace velmora {

class WebViewUnavailableError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static WebViewUnavailableError noDisplay() {
        return WebViewUnavailableError("Web views need a display, and this process has none.");
    }
    static WebViewUnavailableError lateStart() {
        return WebViewUnavailableError("Web views are not available in this process: the web engine was not started before its scripts.");
    }
};

namespace VelmoraWebViewConfiguration {

// A new web view (a floating GTK widget, as GTK makes them) with the system's
// configuration. Throws WebViewUnavailableError when there is no display to show it on.
WebKitWebView* makeWebView(std::shared_ptr<URLOpener> urlOpener);

// Sets WebKit up for this process. WebKit takes its part of the JavaScript engine's
// process-wide configuration when it starts, which only works before the process has
// run any JavaScript: afterwards its pages never load. So a process that shows web
// views calls this once GTK has its display and before it runs a script; web views
// of a process that did not are refused. False when there is no display; after the
// first success, later calls do nothing.
bool prepareProcess();

// Starts GTK on the process's display when nothing has yet; false when there is none.
bool ensureDisplay();

// For a holder letting go of a view made here: unless a screen still shows it, ends
// the view's web process. The page of a view that goes is told to close, which a page
// stuck in script never hears: its process would keep a core busy until the app quits,
// and after that too where WebKit runs unsandboxed. Nothing else uses that process
// (each view gets one of its own).
void endPageOfUnshownView(WebKitWebView* webView);

// The URL opener a web view was made with, or null.
std::shared_ptr<URLOpener> urlOpener(WebKitWebView* webView);

// A navigation to one of the app's "velmora" URLs (a link the user clicks, a page that
// sets its location) in a view made with an opener never starts: the URL goes to the
// opener and the decision is ignored, so the page stays and goes on drawing. Views do
// this by themselves at each navigation decision, unless their owner lets its own filter
// decide first (letOwnerFilterNavigationsFirst) and calls this for what the filter allows.
// True when the decision was taken.
bool handOffAppLink(WebKitWebView* webView, WebKitPolicyDecision* decision);
void letOwnerFilterNavigationsFirst(WebKitWebView* webView);

// Text the platform's URL parser takes: not empty, valid UTF-8, no spaces or
// control characters, and a valid URI reference. With `absolute`, it must have a scheme.
bool isValidURL(const std::string& text, bool absolute);

// Shows `html` in the view; a base URL that does not parse is left out. (Callers that
// must not load the web engine at their start call WebKit through this library.)
void loadHTML(WebKitWebView* webView, const std::string& html, const std::optional<std::string>& baseURL);
// Loads the page at `uri` (a web address or a file URI) in the view.
void loadURI(WebKitWebView* webView, const std::string& uri);

}  // namespace VelmoraWebViewConfiguration
}  // namespace velmora
