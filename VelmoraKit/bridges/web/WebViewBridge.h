#pragma once
// `WebView`: a web page a script loads, filters while it navigates, evaluates
// JavaScript in and presents. Loads settle when the page reports the end of its
// navigation; evaluations run one at a time, in call order, and hand their result
// back as JSON (undefined becomes null, a Date its ISO text).
//
// The web view lives in a WebKit web process; a WebView made without a display
// raises a clear error instead of starting one.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/NativeValue.h"
#include "platform/GRef.h"

#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitResponsePolicyDecision WebKitResponsePolicyDecision;

namespace velmora {

class RunScope;
struct HttpRequestDescription;
class RequestBridge;
class SizeBridge;

class WebViewBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static WebViewBridgeError invalidURL(const std::string& rawURL) {
        return WebViewBridgeError("The URL is invalid: " + rawURL);
    }
    static WebViewBridgeError evaluationFailedWithDetails(int64_t lineNumber, const std::string& message) {
        return WebViewBridgeError("Failed evaluating JavaScript with error on line " + std::to_string(lineNumber) + ": " +
                                  message);
    }
    static WebViewBridgeError evaluationFailed(const std::string& message) {
        return WebViewBridgeError("Failed evaluating JavaScript with error: " + message);
    }
    static WebViewBridgeError loadCancelled() { return WebViewBridgeError("The loading operation was cancelled."); }
    static WebViewBridgeError webViewTerminated() { return WebViewBridgeError("The web view was terminated by the system."); }
    // WebKit's own text for the URLs it will not show (mailto:, unknown schemes).
    static WebViewBridgeError cannotShowURL() { return WebViewBridgeError("The URL can’t be shown"); }
};

// A value handed back from a page, as JSON text; none stands for null.
struct PageValue {
    std::optional<std::string> json;
};
// Parsed in the script's context by the engine itself: no GLib value on the way.
template <>
struct ToEngineValue<PageValue> {
    static constexpr bool available = true;
    static const OpaqueJSValue* convert(JSCContext* ctx, const PageValue& value);
    static OwnedValue convertThroughGLib(JSCContext* ctx, const PageValue& value);
};

// The error of a failed evaluation, from WebKit's message ("URI:LINE:COLUMN: text", or
// "URI:LINE: text" for a syntax error): with its line when the message carries one.
WebViewBridgeError evaluationError(const std::string& webKitMessage);

class WebViewBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(WebViewBridge)
public:
    static constexpr const char* completionHandlerName = "velmora_js_evaluation_completion";
    static constexpr const char* logHandlerName = "velmora_js_evaluation_log";
    static constexpr const char* logWarningHandlerName = "velmora_js_evaluation_logWarning";
    static constexpr const char* logErrorHandlerName = "velmora_js_evaluation_logError";
    // The text that defines log, logError, console.log, console.logError and completion in
    // every page the view loads.
    static std::string supportScript();

    static std::shared_ptr<WebViewBridge> make();
    ~WebViewBridge() override;
    static void declare(ClassBuilder<WebViewBridge>& c);

    OwnedValue shouldAllowRequest() const;
    void setShouldAllowRequest(Callback filter);

    // A load's or an evaluation's argument of another type rejects; a wrong base URL
    // throws at the call.
    Promise<NullValue> loadURL(OrReject<std::string> url);
    Promise<NullValue> loadRequest(OrReject<std::shared_ptr<RequestBridge>> request);
    Promise<NullValue> loadHTML(OrReject<std::string> html, std::optional<std::string> baseURL);
    Promise<NullValue> loadFile(OrReject<std::string> path);
    Promise<PageValue> evaluateJavaScript(OrReject<std::string> javaScript, OrReject<Defaulted<bool>> useCallback);
    Promise<PageValue> getHTML();
    Promise<NullValue> present(Defaulted<bool> fullscreen);
    Promise<NullValue> waitForLoad();

    static Promise<NullValue> presentHTML(std::string html, std::optional<std::string> baseURL,
                                          std::optional<std::shared_ptr<SizeBridge>> preferredSize, Defaulted<bool> fullscreen);
    static Promise<NullValue> presentFile(std::string path, std::optional<std::shared_ptr<SizeBridge>> preferredSize,
                                          Defaulted<bool> fullscreen);
    // An invalid URL rejects even when the size is of another type, which throws otherwise.
    static Promise<NullValue> presentURL(std::string url, Lenient<std::shared_ptr<SizeBridge>> preferredSize,
                                         Defaulted<bool> fullscreen);

    // The owned web view (Quick Look presents it).
    WebKitWebView* webView() const { return webView_.get(); }

    // Queues an evaluation; `completion` gets the value or the error.
    using EvaluationCompletion = std::function<void(std::optional<std::string> json, std::exception_ptr error)>;
    void queueJavaScriptEvaluation(std::string javaScript, bool useCallback, EvaluationCompletion completion);

private:
    struct QueuedJavaScriptEvaluation {
        std::string javaScript;
        bool useCallback = false;
        bool haveFinishedEvaluating = false;
        // A completion message that came before the platform's report.
        std::optional<std::optional<std::string>> pendingResult;
        // Set when the page that was to send the completion message is gone (replaced
        // by a load, or its process ended): no message will come.
        std::exception_ptr abandoned;
        EvaluationCompletion completion;
    };

    WebViewBridge() = default;
    void setUp();
    void evaluateNextQueuedJavaScript();
    void didEvaluate(std::shared_ptr<QueuedJavaScriptEvaluation> evaluation, std::optional<std::string> json,
                     std::exception_ptr error);
    void didReceiveCompletionMessage(std::optional<std::string> json);
    // Ends the head evaluation with its result, or with `error`, and starts the next.
    void finishHeadEvaluation(std::optional<std::string> json, std::exception_ptr error = nullptr);
    // The page a callback evaluation waits on is gone: the evaluation rejects with
    // `error` rather than wait for a message that cannot come.
    void abandonAwaitedCompletion(const WebViewBridgeError& error);
    void leaveViewHierarchy();

    // Stops the current load and rejects the pending load's promise with loadCancelled.
    void stopAndCancelPendingLoad();
    // Runs `load` now, or once the first page has loaded.
    void startLoad(std::function<void()> load);
    void fetchAndLoad(std::shared_ptr<RequestBridge> request, const HttpRequestDescription& description);

    // WebKit signals.
    static void onLoadChanged(WebKitWebView*, int event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, int event, char* uri, GError* error, gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, int reason, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, gpointer self);
    gboolean decideResponse(WebKitResponsePolicyDecision* decision);
    static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self);

    void navigationFinished();
    void navigationFailed(const std::string& description, bool committed);
    bool allowNavigation(const std::string& url, const std::string& method, const std::vector<std::pair<std::string, std::string>>& headers);

    GRef<WebKitWebView> webView_;
    std::optional<Promise<NullValue>> pendingLoadPromise_;
    std::string pendingLoadURI_;  // what the pending load asked for, when known
    std::map<std::string, int> supersededURIs_;  // replaced loads WebKit may still ask about
    std::function<void()> deferredLoad_;
    std::vector<Promise<NullValue>> queuedLoadingPromises_;
    std::deque<std::shared_ptr<QueuedJavaScriptEvaluation>> queuedJavaScriptEvaluations_;
    bool isEvaluatingJavaScript_ = false;
    bool didAddToViewHierarchy_ = false;
    // The host of the run that made the view: page messages, presentations and the
    // view hierarchy go there, also from callbacks no script call is behind.
    std::weak_ptr<ExecutorHooks> hooks_;
    std::shared_ptr<ExecutorHooks> runHooks() const { return hooks_.lock(); }
    // Evaluations wait for a page: the end of the first load, or the about:blank an
    // evaluation asked for before any load (whose end settles nothing).
    bool pageReady_ = false;
    bool initialLoadPending_ = false;
    // WebKit ends a failed navigation with a finish as well; that finish is not a page.
    bool swallowNextFinish_ = false;
    uint64_t swallowToken_ = 0;
    // The run whose scope holds the navigation filter (a script value).
    std::weak_ptr<RunScope> filterScope_;
    // Bumped on every replacing load: a fetch for loadRequest that comes back after
    // another load started loads nothing.
    uint64_t loadGeneration_ = 0;
    std::vector<unsigned long> signalHandlers_;
};

}  // namespace velmora
