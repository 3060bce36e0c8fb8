#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"

#include "VelmoraKit/runtime/VirtualMachineStart.h"
#include "platform/GRef.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velmora::VelmoraWebViewConfiguration {

namespace {

constexpr const char* openerKey = "velmora-url-opener";
constexpr const char* madeHereKey = "velmora-web-view";

// WebKit's own answer to a download is to save it in the user's download folder
// unasked and unshown, also one a page starts by itself as it loads. Nothing of ours
// downloads, so a download of a view made here ends before it has a file.
void cancelDownloadOfOurViews(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
    WebKitWebView* webView = webkit_download_get_web_view(download);
    if (webView && g_object_get_data(G_OBJECT(webView), madeHereKey)) webkit_download_cancel(download);
}

constexpr const char* unansweredKey = "velmora-unanswered-requests";

// The URL is opened outside the page, and the request is never answered: an answer, even
// an error, would replace the page with what it says. The request is kept (WebKit wants
// each one finished or alive) until its view goes.
void handleVelmoraRequest(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    WebKitWebView* webView = webkit_uri_scheme_request_get_web_view(request);
    if (!webView) return;
    auto* kept = static_cast<std::vector<GRef<WebKitURISchemeRequest>>*>(g_object_get_data(G_OBJECT(webView), unansweredKey));
    if (!kept) {
        kept = new std::vector<GRef<WebKitURISchemeRequest>>();
        g_object_set_data_full(G_OBJECT(webView), unansweredKey, kept,
                               [](gpointer p) { delete static_cast<std::vector<GRef<WebKitURISchemeRequest>>*>(p); });
    }
    kept->emplace_back(request);
    if (auto opener = urlOpener(webView); opener && uri) opener->open(uri, nullptr);
}

constexpr const char* ownerFiltersKey = "velmora-owner-filters-navigations";

gboolean handOffAppLinkUnlessFiltered(WebKitWebView* webView, WebKitPolicyDecision* decision, WebKitPolicyDecisionType, gpointer) {
    if (g_object_get_data(G_OBJECT(webView), ownerFiltersKey)) return FALSE;
    return handOffAppLink(webView, decision);
}

// A page's dialog or print request in a view nobody sees could never be answered: the
// page would wait for ever, and printing runs its dialog modally, holding up the whole
// app. Such a view answers at once, as a user who dismissed the dialog would: an alert
// is closed, a confirmation and a question are declined, leaving the page is allowed,
// nothing is printed. A shown view keeps WebKit's own dialogs.
gboolean answerDialogOfUnseenView(WebKitWebView* webView, WebKitScriptDialog* dialog, gpointer) {
    if (gtk_widget_get_mapped(GTK_WIDGET(webView))) return FALSE;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
    default:
        break;
    }
    return TRUE;
}

gboolean printNothingInUnseenView(WebKitWebView* webView, WebKitPrintOperation*, gpointer) {
    return !gtk_widget_get_mapped(GTK_WIDGET(webView));
}

bool& processPrepared() {
    static bool prepared = false;
    return prepared;
}

// A process that starts the web engine only for the scripts that name a web view
// (the headless ones) starts it through the runtime, which loads this library first.
struct EngineUserRegistration {
    EngineUserRegistration() { VirtualMachineStart::registerEngineUser("WebView", &prepareProcess); }
} engineUserRegistration;

void cancelDownloadsOfOurViews() {
    static const bool connected = [] {
        g_signal_connect(webkit_network_session_get_default(), "download-started", G_CALLBACK(cancelDownloadOfOurViews), nullptr);
        return true;
    }();
    (void)connected;
}

// Views with an opener hand the app's "velmora" URLs to it. The scheme belongs to a web
// context, not to a view: views without an opener (a window that opens nothing, as the
// Siri results) live in a context of their own with no handler, which leaves such links
// to WebKit as any scheme it does not know.
WebKitWebContext* sharedContext(bool opensAppURLs) {
    cancelDownloadsOfOurViews();
    if (opensAppURLs) {
        static WebKitWebContext* context = [] {
            WebKitWebContext* c = webkit_web_context_get_default();
            webkit_web_context_register_uri_scheme(c, "velmora", handleVelmoraRequest, nullptr, nullptr);
            return c;
        }();
        return context;
    }
    static WebKitWebContext* withoutHandler = webkit_web_context_new();
    return withoutHandler;
}

}  // namespace

bool prepareProcess() {
    if (processPrepared()) return true;
    if (!ensureDisplay()) return false;
    // Settings are the smallest WebKit object; making one (dropped at once) sets WebKit up.
    const auto settings = adoptGRef(webkit_settings_new());
    processPrepared() = true;
    return true;
}

bool ensureDisplay() {
    if (gtk_is_initialized()) return gdk_display_get_default() != nullptr;
    return gtk_init_check() && gdk_display_get_default() != nullptr;
}

WebKitWebView* makeWebView(std::shared_ptr<URLOpener> opener) {
    if (!ensureDisplay()) throw WebViewUnavailableError::noDisplay();
    // A program that starts WebKit late (after its first window) starts it now.
    if (!processPrepared()) VirtualMachineStart::runPreparation();
    if (!processPrepared()) throw WebViewUnavailableError::lateStart();
    GRef<WebKitSettings> settings(webkit_settings_new(), adopt);
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
    webkit_settings_set_media_playback_allows_inline(settings.get(), TRUE);
    GRef<WebKitUserContentManager> contentManager(webkit_user_content_manager_new(), adopt);
    auto* webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedContext(opener != nullptr), "settings",
                                                 settings.get(), "user-content-manager", contentManager.get(), nullptr));
    g_object_set_data(G_OBJECT(webView), madeHereKey, GINT_TO_POINTER(1));
    g_signal_connect(webView, "script-dialog", G_CALLBACK(answerDialogOfUnseenView), nullptr);
    g_signal_connect(webView, "print", G_CALLBACK(printNothingInUnseenView), nullptr);
    if (opener) {
        g_object_set_data_full(G_OBJECT(webView), openerKey, new std::shared_ptr<URLOpener>(std::move(opener)),
                               [](gpointer p) { delete static_cast<std::shared_ptr<URLOpener>*>(p); });
        g_signal_connect(webView, "decide-policy", G_CALLBACK(handOffAppLinkUnlessFiltered), nullptr);
    }
    return webView;
}

bool handOffAppLink(WebKitWebView* webView, WebKitPolicyDecision* decision) {
    if (!WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) return false;
    auto opener = urlOpener(webView);
    if (!opener) return false;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    GCharPtr scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
    if (!scheme || g_ascii_strcasecmp(scheme.get(), "velmora") != 0) return false;
    // Ignored, the navigation never starts: the page stays as it is and goes on drawing.
    // Started, it would wait for ever on its unanswered request, and WebKit stops showing
    // the page's new drawings while a navigation of its frame is under way.
    const std::string link = uri;
    webkit_policy_decision_ignore(decision);
    opener->open(link, nullptr);
    return true;
}

void letOwnerFilterNavigationsFirst(WebKitWebView* webView) {
    g_object_set_data(G_OBJECT(webView), ownerFiltersKey, GINT_TO_POINTER(1));
}

void endPageOfUnshownView(WebKitWebView* webView) {
    if (!gtk_widget_get_parent(GTK_WIDGET(webView))) webkit_web_view_terminate_web_process(webView);
}

std::shared_ptr<URLOpener> urlOpener(WebKitWebView* webView) {
    auto* stored = static_cast<std::shared_ptr<URLOpener>*>(g_object_get_data(G_OBJECT(webView), openerKey));
    return stored ? *stored : nullptr;
}

bool isValidURL(const std::string& text, bool absolute) {
    if (text.empty() || !g_utf8_validate_len(text.data(), text.size(), nullptr)) return false;
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 32 || c == 127; })) return false;
    if (g_uri_is_valid(text.c_str(), G_URI_FLAGS_ENCODED, nullptr)) return true;
    if (absolute) return false;
    // A reference without a scheme: valid when it resolves against any base.
    using Uri = std::unique_ptr<GUri, decltype(&g_uri_unref)>;
    Uri base(g_uri_parse("http://base.invalid/", G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
    Uri resolved(g_uri_parse_relative(base.get(), text.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
    return resolved != nullptr;
}

void loadHTML(WebKitWebView* webView, const std::string& html, const std::optional<std::string>& baseURL) {
    const bool baseIsValid = baseURL && isValidURL(*baseURL, true);
    webkit_web_view_load_html(webView, html.c_str(), baseIsValid ? baseURL->c_str() : nullptr);
}

void loadURI(WebKitWebView* webView, const std::string& uri) { webkit_web_view_load_uri(webView, uri.c_str()); }

}  // namespace velmora::VelmoraWebViewConfiguration
