#include "VelmoraKit/bridges/web/WebViewBridge.h"

#include "VelmoraKit/bridges/GeometryBridges.h"
#include "VelmoraKit/bridges/http/HttpLoad.h"
#include "VelmoraKit/bridges/http/RequestBridge.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/EngineJSON.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "platform/MainQueue.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>

namespace velmora {

VELMORA_INSTALL_BRIDGE(WebViewBridge)

void WebViewBridge::declare(ClassBuilder<WebViewBridge>& c) {
    c.constructor<&WebViewBridge::make>()
        .property<&WebViewBridge::shouldAllowRequest, &WebViewBridge::setShouldAllowRequest>("shouldAllowRequest")
        .method<&WebViewBridge::loadURL>("loadURL", {"url"})
        .method<&WebViewBridge::loadRequest>("loadRequest", {"request"})
        .method<&WebViewBridge::loadHTML>("loadHTML", {"html", "baseURL"})
        .method<&WebViewBridge::loadFile>("loadFile", {"path"})
        .method<&WebViewBridge::evaluateJavaScript>("evaluateJavaScript", {"javaScript", {"useCallback", byDefault(false)}})
        .method<&WebViewBridge::getHTML>("getHTML")
        .method<&WebViewBridge::present>("present", {{"fullscreen", byDefault(false)}})
        .method<&WebViewBridge::waitForLoad>("waitForLoad")
        .staticMethod<&WebViewBridge::presentHTML>("loadHTML", {"html", "baseURL", "size", {"fullscreen", byDefault(false)}})
        .staticMethod<&WebViewBridge::presentFile>("loadFile", {"path", "size", {"fullscreen", byDefault(false)}})
        .staticMethod<&WebViewBridge::presentURL>("loadURL", {"url", "size", {"fullscreen", byDefault(false)}});
}

namespace {

// Evaluations carry a fixed source URI, so WebKit's error text names it and the
// line after it is the line of the evaluated text.
constexpr const char* evaluationSourceURI = "velmora-web-view://evaluation";

// The navigation filters of one run's web views: script values, so they live in the
// run's scope and never inside the WebView, which the script's context owns.
struct NavigationFilters {
    struct Filter {
        OwnedValue value;
        OwnedValue callable;
    };
    std::map<const WebViewBridge*, Filter> filters;
};

// The web views a run made, kept until it ends, then let go of in a later turn of the
// main queue, after the run's script engine is gone. A view freed while that engine
// lives (collected as garbage in a script that allocates a lot) corrupts the engine's
// memory and crashes the run at its end: WebKit interns texts in the table of the
// script engine that runs while it makes them, which for a view is the script's. Kept
// so, a view the script no longer refers to also still settles the load it awaits.
struct RunWebViews {
    std::vector<std::shared_ptr<WebViewBridge>> views;
    void runDidEnd() { platform::MainQueue::async([views = std::exchange(views, {})] {}); }
};

std::optional<std::string> pageValueJSON(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return std::nullopt;
    GCharPtr json(jsc_value_to_json(value, 0));
    if (!json) return std::nullopt;
    return std::string(json.get());
}

// WebKit starts no navigation for a javascript: URL handed to a load, nor loads HTML
// under such a base, and reports nothing: the load's promise would wait for ever.
bool startsNoNavigation(const std::string& url) {
    const char* scheme = g_uri_peek_scheme(url.c_str());  // lower case
    return scheme && g_str_equal(scheme, "javascript");
}

std::optional<Size> sizeOf(const std::optional<std::shared_ptr<SizeBridge>>& size) {
    if (!size || !*size) return std::nullopt;
    return Size{(*size)->width(), (*size)->height()};
}

// The end of ":DIGITS" starting at `at`, or npos when there is none.
size_t endOfNumber(const std::string& text, size_t at) {
    if (at >= text.size() || text[at] != ':') return std::string::npos;
    size_t end = at + 1;
    while (end < text.size() && g_ascii_isdigit(text[end])) ++end;
    return end > at + 1 ? end : std::string::npos;
}

// A weak handle that survives a trip through a C callback's user data.
struct WeakBridge {
    std::weak_ptr<WebViewBridge> bridge;
};

}  // namespace

const OpaqueJSValue* ToEngineValue<PageValue>::convert(JSCContext* ctx, const PageValue& value) {
    // Text the page's engine wrote as JSON always parses; anything else reads as null.
    return js::engineValueFromJSON(ctx, value.json ? value.json->c_str() : nullptr);
}

OwnedValue ToEngineValue<PageValue>::convertThroughGLib(JSCContext* ctx, const PageValue& value) {
    if (!value.json) return js::null(ctx);
    // Text the page's engine wrote as JSON always parses; anything else reads as null,
    // and raises nothing in the script.
    jsc_context_push_exception_handler(
        ctx, [](JSCContext* c, JSCException*, gpointer) { jsc_context_clear_exception(c); }, nullptr, nullptr);
    OwnedValue parsed = js::adopt(jsc_value_new_from_json(ctx, value.json->c_str()));
    jsc_context_pop_exception_handler(ctx);
    return parsed ? parsed : js::null(ctx);
}

WebViewBridgeError evaluationError(const std::string& message) {
    // "URI:LINE:COLUMN: text", the URI itself possibly holding colons; a syntax error
    // names no column. Read by hand: the page chooses the text and its length, which a
    // backtracking pattern would pay for in stack depth.
    const size_t firstLineEnd = message.find('\n');
    for (size_t colon = message.find(':'); colon < firstLineEnd; colon = message.find(':', colon + 1)) {
        const size_t lineEnd = endOfNumber(message, colon);
        if (lineEnd == std::string::npos) continue;
        size_t end = lineEnd;
        if (size_t columnEnd = endOfNumber(message, lineEnd); columnEnd != std::string::npos && message.compare(columnEnd, 2, ": ") == 0)
            end = columnEnd;
        if (message.compare(end, 2, ": ") != 0) continue;
        try {
            return WebViewBridgeError::evaluationFailedWithDetails(std::stoll(message.substr(colon + 1, lineEnd - colon - 1)),
                                                                   message.substr(end + 2));
        } catch (const std::out_of_range&) {
            break;
        }
    }
    return WebViewBridgeError::evaluationFailed(message);
}

std::string WebViewBridge::supportScript() {
    // Runs before the page's own scripts in every document the view loads. Each name is
    // a plain property of the window, so a page that declares its own `log` or
    // `completion` (a `const log = …` is common) still loads, and its own wins. The
    // page's console keeps its other members: `log` and `logError` are added to it.
    std::string s;
    s += "(function () {\n";
    s += "function _velmora_createLogMessage(obj) {\n";
    s += "  if (obj == null) {\n";
    s += "    return obj\n";
    s += "  }\n";
    s += "  let str = obj.toString()\n";
    s += "  if (typeof obj == \"string\" || obj instanceof String) {\n";
    s += "    return str\n";
    s += "  } else if ((str.startsWith(\"[object\") && str.endsWith(\"]\")) || obj instanceof Array) {\n";
    s += "    return JSON.stringify(obj)\n";
    s += "  } else {\n";
    s += "    return str\n";
    s += "  }\n";
    s += "}\n";
    s += "function log(obj) {\n";
    s += "  let str = _velmora_createLogMessage(obj)\n";
    s += std::string("  window.webkit.messageHandlers.") + logHandlerName + ".postMessage(str)\n";
    s += "}\n";
    s += "function logError(obj) {\n";
    s += "  let str = _velmora_createLogMessage(obj)\n";
    s += std::string("  window.webkit.messageHandlers.") + logErrorHandlerName + ".postMessage(str)\n";
    s += "}\n";
    s += "const completion = function(value) {\n";
    s += std::string("  window.webkit.messageHandlers.") + completionHandlerName + ".postMessage(value)\n";
    s += "}\n";
    s += "window._velmora_createLogMessage = _velmora_createLogMessage\n";
    s += "window.log = log\n";
    s += "window.logError = logError\n";
    s += "window.completion = completion\n";
    s += "if (window.console) {\n";
    s += "  window.console.log = log\n";
    s += "  window.console.logError = logError\n";
    s += "} else {\n";
    s += "  window.console = { log: log, logError: logError }\n";
    s += "}\n";
    s += "})()\n";
    return s;
}

std::shared_ptr<WebViewBridge> WebViewBridge::make() {
    auto bridge = std::shared_ptr<WebViewBridge>(new WebViewBridge());
    bridge->setUp();
    if (auto scope = RunScope::of(js::currentContext()); scope && !scope->hasEnded())
        scope->state<RunWebViews>()->views.push_back(bridge);
    return bridge;
}

void WebViewBridge::setUp() {
    hooks_ = ExecutorHooks::ofCurrentCall();
    auto hooks = runHooks();
    WebKitWebView* made = nullptr;
    try {
        made = VelmoraWebViewConfiguration::makeWebView(hooks ? hooks->urlOpener() : nullptr);
    } catch (const WebViewUnavailableError&) {
        // The run context's refusal comes before the process's: a widget refuses its
        // script a web view whether or not this process has a display.
        if (hooks) hooks->webViewUnavailable();
        throw;
    }
    webView_ = adoptGRef(WEBKIT_WEB_VIEW(g_object_ref_sink(made)));  // its floating reference becomes the holder's own

    auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
        signalHandlers_.push_back(g_signal_connect(instance, signal, callback, this));
    };
    connect(webView_.get(), "load-changed", G_CALLBACK(onLoadChanged));
    connect(webView_.get(), "load-failed", G_CALLBACK(onLoadFailed));
    connect(webView_.get(), "web-process-terminated", G_CALLBACK(onWebProcessTerminated));
    connect(webView_.get(), "decide-policy", G_CALLBACK(onDecidePolicy));
    // The script's filter sees links to the app too, before they are handed over.
    VelmoraWebViewConfiguration::letOwnerFilterNavigationsFirst(webView_.get());

    WebKitUserContentManager* contentManager = webkit_web_view_get_user_content_manager(webView_.get());
    for (const char* name : {logHandlerName, logWarningHandlerName, logErrorHandlerName, completionHandlerName}) {
        webkit_user_content_manager_register_script_message_handler(contentManager, name, nullptr);
        std::string signal = std::string("script-message-received::") + name;
        g_signal_connect(contentManager, signal.c_str(), G_CALLBACK(onScriptMessage), this);
    }

    // The support functions belong to every page the view shows, not to the document it
    // holds now: a load replaces that document, and a page that answers through
    // `completion` would find nothing to call. A user script runs in each new document
    // before the page's own scripts, in the page's world, where evaluations run too.
    std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> support(
        webkit_user_script_new(supportScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr),
        &webkit_user_script_unref);
    webkit_user_content_manager_add_script(contentManager, support.get());
}

WebViewBridge::~WebViewBridge() {
    if (auto scope = filterScope_.lock(); scope && !scope->hasEnded())
        scope->state<NavigationFilters>()->filters.erase(this);
    if (!webView_) return;
    for (auto id : signalHandlers_) g_signal_handler_disconnect(webView_.get(), id);
    WebKitUserContentManager* contentManager = webkit_web_view_get_user_content_manager(webView_.get());
    g_signal_handlers_disconnect_by_data(contentManager, this);
    webkit_user_content_manager_unregister_script_message_handler(contentManager, completionHandlerName, nullptr);
    leaveViewHierarchy();
    webkit_web_view_stop_loading(webView_.get());
    VelmoraWebViewConfiguration::endPageOfUnshownView(webView_.get());
}

// --- The navigation filter -------------------------------------------------------------

OwnedValue WebViewBridge::shouldAllowRequest() const {
    JSCContext* ctx = js::currentContext();
    if (auto scope = filterScope_.lock(); scope && !scope->hasEnded()) {
        auto& filters = scope->state<NavigationFilters>()->filters;
        if (auto it = filters.find(this); it != filters.end()) return it->second.value;
    }
    return js::undefined(ctx);
}

void WebViewBridge::setShouldAllowRequest(Callback filter) {
    auto scope = RunScope::of(jsc_value_get_context(filter.value.get()));
    if (!scope) return;
    if (auto old = filterScope_.lock(); old && old != scope && !old->hasEnded())
        old->state<NavigationFilters>()->filters.erase(this);
    scope->state<NavigationFilters>()->filters[this] = {std::move(filter.value), std::move(filter.callable)};
    filterScope_ = scope;
}

bool WebViewBridge::allowNavigation(const std::string& url, const std::string& method,
                                    const std::vector<std::pair<std::string, std::string>>& headers) {
    auto scope = filterScope_.lock();
    if (!scope || scope->hasEnded()) return true;
    auto& filters = scope->state<NavigationFilters>()->filters;
    auto it = filters.find(this);
    if (it == filters.end()) return true;
    OwnedValue callable = it->second.callable;  // the filter may replace itself
    JSCContext* ctx = jsc_value_get_context(callable.get());
    HttpRequestDescription description;
    description.url = url;
    description.method = method.empty() ? "GET" : method;
    description.headers = headers;
    // WebKit does not expose a navigation's body: the Request has none.
    OwnedValue result = js::callFunction(ctx, callable.get(), {toJS(ctx, RequestBridge::fromDescription(description))});
    if (!result || !jsc_value_is_boolean(result.get())) return true;
    return jsc_value_to_boolean(result.get());
}

gboolean WebViewBridge::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, gpointer data) {
    auto* self = static_cast<WebViewBridge*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return self->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) return FALSE;
    if (self->initialLoadPending_ && g_strcmp0(uri, "about:blank") == 0) return FALSE;  // our own first page
    // A load the script replaced before WebKit asked about it must not go ahead: WebKit
    // could start it after the replacing one and leave that one waiting.
    if (auto it = self->supersededURIs_.find(uri); it != self->supersededURIs_.end()) {
        if (--it->second == 0) self->supersededURIs_.erase(it);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (SoupMessageHeaders* fields = webkit_uri_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, fields);
        const char *name, *value;
        while (soup_message_headers_iter_next(&iter, &name, &value)) headers.emplace_back(name, value);
    }
    const char* method = webkit_uri_request_get_http_method(request);
    if (self->allowNavigation(uri, method ? method : "GET", headers))
        return VelmoraWebViewConfiguration::handOffAppLink(self->webView_.get(), decision);
    webkit_policy_decision_ignore(decision);
    // A load of our own refused by the filter never starts, so nothing else would
    // settle its promise.
    if (self->pendingLoadPromise_ && self->pendingLoadURI_ == uri) {
        if (auto refused = std::exchange(self->pendingLoadPromise_, std::nullopt)) refused->reject(WebViewBridgeError::loadCancelled());
    }
    return TRUE;
}

// A page's answer that WebKit will not show: a type it cannot show (an archive, a
// binary file), an attachment, which it would download, or no content at all. WebKit
// then reports only that the load was interrupted by a policy change, as it does for
// our own refusals, which settle what waits at the decision: so does this.
gboolean WebViewBridge::decideResponse(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;  // WebKit's own choice
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    char* disposition = nullptr;
    SoupMessageHeaders* fields = webkit_uri_response_get_http_headers(response);
    const bool attachment = fields && soup_message_headers_get_content_disposition(fields, &disposition, nullptr) &&
                            g_ascii_strcasecmp(disposition, "attachment") == 0;
    GCharPtr ownedDisposition(disposition);
    if (attachment) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        navigationFailed("The page was sent as a file to download, and web views download nothing.", false);
        return TRUE;
    }
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) {
        const char* mimeType = webkit_uri_response_get_mime_type(response);
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        navigationFailed(std::string("The web view cannot show content of type ") + (mimeType ? mimeType : "unknown") + ".", false);
        return TRUE;
    }
    const unsigned status = webkit_uri_response_get_status_code(response);
    if (status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_RESET_CONTENT)
        navigationFailed("The server sent no page (HTTP status " + std::to_string(status) + ").", false);
    return FALSE;
}

// --- Loads ---------------------------------------------------------------------------

void WebViewBridge::stopAndCancelPendingLoad() {
    ++loadGeneration_;
    deferredLoad_ = nullptr;
    if (!initialLoadPending_) webkit_web_view_stop_loading(webView_.get());
    if (pendingLoadPromise_ && !pendingLoadURI_.empty()) ++supersededURIs_[pendingLoadURI_];
    pendingLoadURI_.clear();
    if (auto cancelled = std::exchange(pendingLoadPromise_, std::nullopt)) cancelled->reject(WebViewBridgeError::loadCancelled());
}

void WebViewBridge::startLoad(std::function<void()> load) {
    // While our about:blank loads, a load waits for it: its end must not be taken for
    // the end of the script's load.
    if (initialLoadPending_) {
        deferredLoad_ = std::move(load);
        return;
    }
    load();
}


Promise<NullValue> WebViewBridge::loadURL(OrReject<std::string> given) {
    Promise<NullValue> promise;
    const std::string url = *std::move(given);
    stopAndCancelPendingLoad();
    if (!VelmoraWebViewConfiguration::isValidURL(url, true)) {
        promise.reject(WebViewBridgeError::invalidURL(url));
        return promise;
    }
    if (startsNoNavigation(url)) {
        promise.reject(WebViewBridgeError::cannotShowURL());
        return promise;
    }
    pendingLoadPromise_ = promise;
    pendingLoadURI_ = url;
    GRef<WebKitWebView> webView = webView_;
    startLoad([webView, url] { webkit_web_view_load_uri(webView.get(), url.c_str()); });
    return promise;
}

Promise<NullValue> WebViewBridge::loadRequest(OrReject<std::shared_ptr<RequestBridge>> given) {
    Promise<NullValue> promise;
    std::shared_ptr<RequestBridge> request = *std::move(given);
    stopAndCancelPendingLoad();
    HttpRequestDescription description;
    try {
        description = request->makeURLRequest();
    } catch (const std::exception& error) {
        promise.reject(error);
        return promise;
    }
    std::string method = description.method.empty() ? "GET" : description.method;
    const bool webKitLoads = method == "GET" && !description.body;
    if (webKitLoads && startsNoNavigation(description.url)) {
        promise.reject(WebViewBridgeError::cannotShowURL());
        return promise;
    }
    pendingLoadPromise_ = promise;
    pendingLoadURI_ = description.url;
    if (webKitLoads) {
        GRef<WebKitWebView> webView = webView_;
        startLoad([webView, description] {
            GRef<WebKitURIRequest> uriRequest(webkit_uri_request_new(description.url.c_str()), adopt);
            if (SoupMessageHeaders* fields = webkit_uri_request_get_http_headers(uriRequest.get()))
                for (const auto& [name, value] : description.headers) soup_message_headers_replace(fields, name.c_str(), value.c_str());
            webkit_web_view_load_request(webView.get(), uriRequest.get());
        });
        return promise;
    }
    // WebKit loads only GET requests without a body: fetch such a request here and
    // show its answer under the request's URL.
    fetchAndLoad(std::move(request), description);
    return promise;
}

void WebViewBridge::fetchAndLoad(std::shared_ptr<RequestBridge> request, const HttpRequestDescription& description) {
    // The same load as a Request's, so a hostile server meets the same bounds: the
    // decoded body's size, the time-out, and the reason a certificate was refused.
    std::weak_ptr<WebViewBridge> weak = std::static_pointer_cast<WebViewBridge>(shared_from_this());
    const uint64_t generation = loadGeneration_;
    const std::string url = description.url;
    HttpLoad::fetch(std::move(request), description, js::currentContext(),
                    [weak, generation, url](std::variant<HttpLoad::Fetched, std::string> outcome) {
                        auto self = weak.lock();
                        if (!self || self->loadGeneration_ != generation) return;  // replaced meanwhile
                        if (auto* failure = std::get_if<std::string>(&outcome)) {
                            self->navigationFailed(*failure, false);
                            return;
                        }
                        auto& fetched = std::get<HttpLoad::Fetched>(outcome);
                        auto body = std::make_shared<std::vector<uint8_t>>(std::move(fetched.body));
                        GRef<GBytes> bytes(g_bytes_new_with_free_func(
                                               body->data(), body->size(),
                                               [](gpointer data) { delete static_cast<std::shared_ptr<std::vector<uint8_t>>*>(data); },
                                               new std::shared_ptr<std::vector<uint8_t>>(body)),
                                           adopt);
                        GRef<WebKitWebView> webView = self->webView_;
                        self->startLoad([webView, bytes, mimeType = fetched.mimeType, encoding = fetched.charset, url] {
                            webkit_web_view_load_bytes(webView.get(), bytes.get(), mimeType.c_str(),
                                                       encoding.empty() ? nullptr : encoding.c_str(), url.c_str());
                        });
                    });
}

Promise<NullValue> WebViewBridge::loadHTML(OrReject<std::string> given, std::optional<std::string> baseURL) {
    Promise<NullValue> promise;
    const std::string html = *std::move(given);
    stopAndCancelPendingLoad();
    if (baseURL && !VelmoraWebViewConfiguration::isValidURL(*baseURL, true)) {
        promise.reject(WebViewBridgeError::invalidURL(*baseURL));
        return promise;
    }
    if (baseURL && startsNoNavigation(*baseURL)) {
        promise.reject(WebViewBridgeError::cannotShowURL());
        return promise;
    }
    pendingLoadPromise_ = promise;
    GRef<WebKitWebView> webView = webView_;
    startLoad([webView, html, baseURL] {
        webkit_web_view_load_html(webView.get(), html.c_str(), baseURL ? baseURL->c_str() : nullptr);
    });
    return promise;
}

Promise<NullValue> WebViewBridge::loadFile(OrReject<std::string> given) {
    Promise<NullValue> promise;
    const std::string path = *std::move(given);
    stopAndCancelPendingLoad();
    GCharPtr absolute(g_canonicalize_filename(path.c_str(), nullptr));
    // A null character would end the path early, naming another file.
    GCharPtr uri(path.find('\0') == std::string::npos ? g_filename_to_uri(absolute.get(), nullptr, nullptr) : nullptr);
    if (!uri) {
        promise.reject(WebViewBridgeError::invalidURL(path));
        return promise;
    }
    pendingLoadPromise_ = promise;
    pendingLoadURI_ = uri.get();
    GRef<WebKitWebView> webView = webView_;
    std::string fileURI = uri.get();
    startLoad([webView, fileURI] { webkit_web_view_load_uri(webView.get(), fileURI.c_str()); });
    return promise;
}

Promise<NullValue> WebViewBridge::waitForLoad() {
    Promise<NullValue> promise;
    queuedLoadingPromises_.push_back(promise);
    return promise;
}

void WebViewBridge::onLoadChanged(WebKitWebView*, int event, gpointer data) {
    auto* self = static_cast<WebViewBridge*>(data);
    // A new navigation: the one that failed before it sends no further finish.
    if (event == WEBKIT_LOAD_STARTED && !self->initialLoadPending_) self->swallowNextFinish_ = false;
    // A new page replaced the one a callback evaluation waits on.
    if (event == WEBKIT_LOAD_COMMITTED) self->abandonAwaitedCompletion(WebViewBridgeError::loadCancelled());
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (self->initialLoadPending_) {
        self->initialLoadPending_ = false;
        self->swallowNextFinish_ = false;
        self->pageReady_ = true;
        if (auto load = std::exchange(self->deferredLoad_, nullptr)) load();
        self->evaluateNextQueuedJavaScript();
        return;
    }
    if (std::exchange(self->swallowNextFinish_, false)) return;
    // The page is there before the script hears of it: its next evaluation runs in it.
    const bool wasReady = std::exchange(self->pageReady_, true);
    self->navigationFinished();
    if (!wasReady) self->evaluateNextQueuedJavaScript();
}

gboolean WebViewBridge::onLoadFailed(WebKitWebView*, int event, char*, GError* error, gpointer data) {
    auto* self = static_cast<WebViewBridge*>(data);
    if (self->initialLoadPending_) return FALSE;  // its finish follows and ends the initial load
    // WebKit follows a failure with a finish of the same navigation, in the same turn;
    // that finish is not a page. A flag left set past this turn would eat the finish
    // of the navigation that replaced this one.
    self->swallowNextFinish_ = true;
    const uint64_t token = ++self->swallowToken_;
    platform::MainQueue::async([weak = std::weak_ptr<WebViewBridge>(std::static_pointer_cast<WebViewBridge>(self->shared_from_this())), token] {
        if (auto bridge = weak.lock(); bridge && bridge->swallowToken_ == token) bridge->swallowNextFinish_ = false;
    });
    // The cancellation of a navigation that another one replaced (ours or the page's):
    // the replacing navigation settles what waits.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    // A navigation refused at its policy decision (the filter, or a replaced load):
    // what waited on it was settled at the decision.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) return TRUE;
    const bool committed = event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED;
    const bool wasReady = std::exchange(self->pageReady_, true);
    self->navigationFailed(error && error->message ? error->message : "The page could not be loaded.", committed);
    if (!wasReady) self->evaluateNextQueuedJavaScript();
    // The script hears of the failure; WebKit's own error page would be one more
    // navigation, whose end would be taken for the next load's.
    return TRUE;
}

void WebViewBridge::onWebProcessTerminated(WebKitWebView*, int, gpointer data) {
    auto* self = static_cast<WebViewBridge*>(data);
    const auto error = WebViewBridgeError::webViewTerminated();
    self->abandonAwaitedCompletion(error);
    if (self->initialLoadPending_) {
        self->initialLoadPending_ = false;
        self->deferredLoad_ = nullptr;
    }
    self->pageReady_ = true;
    auto pending = std::exchange(self->pendingLoadPromise_, std::nullopt);
    auto queued = std::exchange(self->queuedLoadingPromises_, {});
    platform::MainQueue::async([pending, queued, error] {
        if (pending) pending->reject(error);
        for (auto& promise : queued) promise.reject(error);
    });
}

// The promises leave the object when WebKit reports the end, and are settled in a
// later turn of the main queue: the script's continuations may start the next load,
// which must neither find them still pending nor run inside WebKit's own signal.
void WebViewBridge::navigationFinished() {
    supersededURIs_.clear();  // every earlier navigation has been decided by now
    pendingLoadURI_.clear();
    auto pending = std::exchange(pendingLoadPromise_, std::nullopt);
    auto queued = std::exchange(queuedLoadingPromises_, {});
    platform::MainQueue::async([pending, queued] {
        if (pending) pending->resolve(NullValue{});
        for (auto& promise : queued) promise.resolve(NullValue{});
    });
}

void WebViewBridge::navigationFailed(const std::string& description, bool committed) {
    const LocalizedError error(description);
    supersededURIs_.clear();
    pendingLoadURI_.clear();
    auto pending = std::exchange(pendingLoadPromise_, std::nullopt);
    // A navigation that never started to show content (an unknown host, a refused
    // connection) settles only the load that asked for it; waitForLoad waits on.
    auto queued = committed ? std::exchange(queuedLoadingPromises_, {}) : std::vector<Promise<NullValue>>{};
    platform::MainQueue::async([pending, queued, error] {
        if (pending) pending->reject(error);
        for (auto& promise : queued) promise.reject(error);
    });
}

// --- Presenting ------------------------------------------------------------------------

Promise<NullValue> WebViewBridge::present(Defaulted<bool> fullscreen) {
    Promise<NullValue> promise;
    leaveViewHierarchy();
    auto hooks = runHooks();
    if (!hooks) return promise;
    hooks->presentWebView(webView_.get(), fullscreen, [promise] { promise.resolve(NullValue{}); });
    return promise;
}

Promise<NullValue> WebViewBridge::presentHTML(std::string html, std::optional<std::string> baseURL,
                                              std::optional<std::shared_ptr<SizeBridge>> preferredSize, Defaulted<bool> fullscreen) {
    Promise<NullValue> promise;
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentHTMLInWebView(html, baseURL, sizeOf(preferredSize), fullscreen, [promise] { promise.resolve(NullValue{}); });
    return promise;
}

Promise<NullValue> WebViewBridge::presentFile(std::string path, std::optional<std::shared_ptr<SizeBridge>> preferredSize,
                                              Defaulted<bool> fullscreen) {
    Promise<NullValue> promise;
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentFileInWebView(path, sizeOf(preferredSize), fullscreen, [promise] { promise.resolve(NullValue{}); });
    return promise;
}

Promise<NullValue> WebViewBridge::presentURL(std::string url, Lenient<std::shared_ptr<SizeBridge>> preferredSize,
                                             Defaulted<bool> fullscreen) {
    Promise<NullValue> promise;
    if (!VelmoraWebViewConfiguration::isValidURL(url, true)) {
        promise.reject(WebViewBridgeError::invalidURL(url));
        return promise;
    }
    preferredSize.raiseMismatch();
    auto size = sizeOf(preferredSize);
    if (auto hooks = ExecutorHooks::ofCurrentCall())
        hooks->presentURLInWebView(url, size, fullscreen, [promise] { promise.resolve(NullValue{}); });
    return promise;
}

// --- Evaluation ------------------------------------------------------------------------

Promise<PageValue> WebViewBridge::evaluateJavaScript(OrReject<std::string> javaScript, OrReject<Defaulted<bool>> useCallback) {
    Promise<PageValue> promise;
    queueJavaScriptEvaluation(*std::move(javaScript), useCallback->value, [promise](std::optional<std::string> json, std::exception_ptr error) {
        if (error) promise.reject(error);
        else promise.resolve(PageValue{std::move(json)});
    });
    return promise;
}

Promise<PageValue> WebViewBridge::getHTML() {
    Promise<PageValue> promise;
    queueJavaScriptEvaluation("document.documentElement.outerHTML.toString()", false,
                              [promise](std::optional<std::string> json, std::exception_ptr error) {
                                  if (error) promise.reject(error);
                                  else promise.resolve(PageValue{std::move(json)});
                              });
    return promise;
}

void WebViewBridge::queueJavaScriptEvaluation(std::string javaScript, bool useCallback, EvaluationCompletion completion) {
    auto evaluation = std::make_shared<QueuedJavaScriptEvaluation>();
    evaluation->javaScript = std::move(javaScript);
    evaluation->useCallback = useCallback;
    evaluation->completion = std::move(completion);
    queuedJavaScriptEvaluations_.push_back(std::move(evaluation));
    evaluateNextQueuedJavaScript();
}

void WebViewBridge::evaluateNextQueuedJavaScript() {
    if (isEvaluatingJavaScript_ || queuedJavaScriptEvaluations_.empty()) return;
    if (!pageReady_) {
        // Nothing loaded and nothing loading: a page to evaluate in.
        if (!initialLoadPending_ && !webkit_web_view_is_loading(webView_.get())) {
            initialLoadPending_ = true;
            webkit_web_view_load_uri(webView_.get(), "about:blank");
        }
        return;
    }
    auto head = queuedJavaScriptEvaluations_.front();
    isEvaluatingJavaScript_ = true;
    if (auto hooks = runHooks()) didAddToViewHierarchy_ = hooks->addToViewHierarchy(GTK_WIDGET(webView_.get()));
    struct Pending {
        std::weak_ptr<WebViewBridge> bridge;
        std::shared_ptr<QueuedJavaScriptEvaluation> evaluation;
    };
    auto* pending = new Pending{std::static_pointer_cast<WebViewBridge>(shared_from_this()), head};
    webkit_web_view_evaluate_javascript(
        webView_.get(), head->javaScript.c_str(), static_cast<gssize>(head->javaScript.size()), nullptr, evaluationSourceURI,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GErrorHolder error;
            GRef<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()), adopt);
            std::optional<std::string> json;
            std::exception_ptr failure;
            if (error) failure = std::make_exception_ptr(evaluationError(error.message()));
            else json = pageValueJSON(value.get());
            // WebKit reports from a turn of the main loop of its own, never inside the
            // script's call: the result is handled here, without one more turn of the
            // main queue per evaluation.
            if (auto self = pending->bridge.lock()) self->didEvaluate(pending->evaluation, std::move(json), failure);
        },
        pending);
}

void WebViewBridge::didEvaluate(std::shared_ptr<QueuedJavaScriptEvaluation> evaluation, std::optional<std::string> json,
                                std::exception_ptr error) {
    evaluation->haveFinishedEvaluating = true;
    if (queuedJavaScriptEvaluations_.empty() || queuedJavaScriptEvaluations_.front() != evaluation) return;
    if (error) {
        leaveViewHierarchy();
        // The failed evaluation and every one behind it end with its error.
        auto failed = std::exchange(queuedJavaScriptEvaluations_, {});
        isEvaluatingJavaScript_ = false;
        for (auto& each : failed)
            if (auto completion = std::exchange(each->completion, nullptr)) completion(std::nullopt, error);
        return;
    }
    if (evaluation->useCallback) {
        if (!evaluation->pendingResult) {
            if (evaluation->abandoned) finishHeadEvaluation(std::nullopt, evaluation->abandoned);
            return;  // otherwise it waits for the page's completion message
        }
        json = *evaluation->pendingResult;
    }
    finishHeadEvaluation(std::move(json));
}

void WebViewBridge::abandonAwaitedCompletion(const WebViewBridgeError& error) {
    if (!isEvaluatingJavaScript_ || queuedJavaScriptEvaluations_.empty()) return;
    auto head = queuedJavaScriptEvaluations_.front();
    if (!head->useCallback || head->pendingResult || head->abandoned) return;
    head->abandoned = std::make_exception_ptr(error);
    // Settled in a later turn, out of WebKit's signal; a completion message the page
    // sent before it went is queued ahead of this and still wins.
    platform::MainQueue::async([weak = std::weak_ptr<WebViewBridge>(std::static_pointer_cast<WebViewBridge>(shared_from_this())), head] {
        auto self = weak.lock();
        if (!self || self->queuedJavaScriptEvaluations_.empty() || self->queuedJavaScriptEvaluations_.front() != head) return;
        // Still evaluating: WebKit's report of the evaluation ends it.
        if (head->haveFinishedEvaluating && !head->pendingResult) self->finishHeadEvaluation(std::nullopt, head->abandoned);
    });
}


void WebViewBridge::didReceiveCompletionMessage(std::optional<std::string> json) {
    if (queuedJavaScriptEvaluations_.empty() || !queuedJavaScriptEvaluations_.front()->useCallback) return;
    auto& head = queuedJavaScriptEvaluations_.front();
    if (!head->haveFinishedEvaluating) {
        head->pendingResult = std::move(json);
        return;
    }
    finishHeadEvaluation(std::move(json));
}

void WebViewBridge::finishHeadEvaluation(std::optional<std::string> json, std::exception_ptr error) {
    leaveViewHierarchy();
    auto head = queuedJavaScriptEvaluations_.front();
    queuedJavaScriptEvaluations_.pop_front();
    isEvaluatingJavaScript_ = false;
    if (auto completion = std::exchange(head->completion, nullptr)) completion(std::move(json), error);
    evaluateNextQueuedJavaScript();
}

void WebViewBridge::leaveViewHierarchy() {
    if (!std::exchange(didAddToViewHierarchy_, false)) return;
    if (auto hooks = runHooks()) hooks->removeFromViewHierarchy(GTK_WIDGET(webView_.get()));
}

void WebViewBridge::onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* self = static_cast<WebViewBridge*>(data);
    // The handler's name is not passed along: tell the messages apart by the detail of
    // the signal that is being emitted.
    GSignalInvocationHint* hint = g_signal_get_invocation_hint(webkit_web_view_get_user_content_manager(self->webView_.get()));
    const char* name = hint ? g_quark_to_string(hint->detail) : "";
    if (g_strcmp0(name, completionHandlerName) == 0) {
        std::weak_ptr<WebViewBridge> weak = std::static_pointer_cast<WebViewBridge>(self->shared_from_this());
        platform::MainQueue::async([weak, json = pageValueJSON(value)] {
            if (auto bridge = weak.lock()) bridge->didReceiveCompletionMessage(json);
        });
        return;
    }
    auto hooks = self->runHooks();
    if (!hooks) return;
    GCharPtr text(jsc_value_to_string(value));
    std::string message = text ? text.get() : "";
    if (g_strcmp0(name, logHandlerName) == 0) hooks->logMessage(message);
    else if (g_strcmp0(name, logWarningHandlerName) == 0) hooks->logWarningMessage(message);
    else if (g_strcmp0(name, logErrorHandlerName) == 0) hooks->logErrorMessage(message);
}

}  // namespace velmora
