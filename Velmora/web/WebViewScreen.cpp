/*
 * Hosts a WebKit view under a bar with Close and Share, and loads its content according to kind.
 * The static makers pair a content description with a web view, and the constructor wires the
 * buttons, places the view and starts the load last. Share first reads the page's HTML
 * asynchronously where needed, then offers choices in a popover, and a choice opens the share
 * sheet. The web view is reference counted and may belong to others as well, so the destructor
 * detaches whatever ties it to the screen.
 */
#include "Velmora/web/WebViewScreen.h"

#include "Velmora/web/WebPresentations.h"
#include "VelmoraKit/bridges/web/ShareSheetBridge.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"

#include <webkit/webkit.h>

namespace velmora {

namespace {

// The new view's floating reference becomes the holder's own.
GRef<WebKitWebView> newWebView(std::shared_ptr<URLOpener> opener) {
    // Sinking first matters: adopting a reference that is still floating would let the box claim
    // the same one, and the holder's release would then be one too many.
    return adoptGRef(WEBKIT_WEB_VIEW(g_object_ref_sink(VelmoraWebViewConfiguration::makeWebView(std::move(opener)))));
}

// The name a screen reader speaks for the page: its title once it has one (GTK would
// name the view after its type).
void nameAfterPage(WebKitWebView* webView) {
    const char* title = webkit_web_view_get_title(webView);
    // The fallback string is a temporary that lives until the end of this statement, long enough
    // for the call. The -1 ends the list of properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(webView), GTK_ACCESSIBLE_PROPERTY_LABEL, title && *title ? title : localized(Localizable::webViewPageTitle()).c_str(), -1);
}

}  // namespace

std::shared_ptr<WebViewScreen> WebViewScreen::withURL(const std::string& url, std::shared_ptr<URLOpener> opener,
                                                               bool runsWithSiri, std::function<void()> didDismiss) {
    // This local reference keeps the new view alive until the constructor has taken its own in
    // webView_; after the return the screen holds the view.
    auto webView = newWebView(std::move(opener));
    auto screen = std::make_shared<WebViewScreen>(WebViewContent{WebViewContent::Kind::url, url, {}}, webView.get(),
                                                      runsWithSiri, std::move(didDismiss));
    return screen;
}

std::shared_ptr<WebViewScreen> WebViewScreen::withHTML(const std::string& html, std::optional<std::string> baseURL,
                                                                std::shared_ptr<URLOpener> opener, bool runsWithSiri,
                                                                std::function<void()> didDismiss) {
    auto webView = newWebView(std::move(opener));
    auto screen = std::make_shared<WebViewScreen>(WebViewContent{WebViewContent::Kind::html, html, std::move(baseURL)},
                                                      webView.get(), runsWithSiri, std::move(didDismiss));
    return screen;
}

std::shared_ptr<WebViewScreen> WebViewScreen::withFilePath(const std::string& path, std::shared_ptr<URLOpener> opener,
                                                                    bool runsWithSiri, std::function<void()> didDismiss) {
    auto webView = newWebView(std::move(opener));
    auto screen = std::make_shared<WebViewScreen>(WebViewContent{WebViewContent::Kind::filePath, path, {}}, webView.get(),
                                                      runsWithSiri, std::move(didDismiss));
    return screen;
}

std::shared_ptr<WebViewScreen> WebViewScreen::withWebView(WebKitWebView* webView, bool runsWithSiri,
                                                                   std::function<void()> didDismiss) {
    return std::make_shared<WebViewScreen>(WebViewContent{WebViewContent::Kind::webView, {}, {}}, webView, runsWithSiri,
                                               std::move(didDismiss));
}

WebViewScreen::WebViewScreen(WebViewContent content, WebKitWebView* webView, bool runsWithSiri,
                                     std::function<void()> didDismiss)
    : content_(std::move(content)), webView_(webView), runsWithSiri_(runsWithSiri), didDismiss_(std::move(didDismiss)) {
    closeButton_.set_label(Localizable::appCloseButtonTitle().contents());
    // Without a presentation there is no close function, so the button reports the dismissal
    // directly instead of doing nothing.
    closeButton_.signal_clicked().connect([this] {
        if (close) close();
        else this->didDismiss();
    });
    addStartButton(closeButton_);
    shareButton_ = ui::makeIconButton("send-to-symbolic", localized(Localizable::scriptPreviewActionShareTitle()));
    shareButton_->signal_clicked().connect([this] { pickItemToShare(); });
    addEndButton(*shareButton_);

    GtkWidget* widget = GTK_WIDGET(webView_.get());
    // A configured web view may still sit where the script's run context put it.
    if (gtk_widget_get_parent(widget)) gtk_widget_unparent(widget);
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    gtk_widget_set_visible(widget, TRUE);
    gtk_box_append(GTK_BOX(box_.gobj()), widget);
    // Named once now as well, because a web view handed in may already have a title and the signal
    // below fires only on changes.
    nameAfterPage(webView_.get());
    // The handler gets a bare pointer to the screen, so its id is kept and the destructor
    // disconnects it.
    titleHandler_ = g_signal_connect(webView_.get(), "notify::title", G_CALLBACK(+[](WebKitWebView* webView, GParamSpec*, gpointer self) {
                                         nameAfterPage(webView);
                                         if (auto& then = static_cast<WebViewScreen*>(self)->pageTitleDidChange) then();
                                     }),
                                     this);
    // A see-through page needs both parts: the style class for the box, and an alpha of 0 for the
    // background WebKit paints behind the page.
    if (runsWithSiri_) {
        box_.add_css_class("velmora-transparent");
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(webView_.get(), &clear);
    }

    sharePopover_.set_child(shareBox_);
    // Anchors the popover to the Share button. A parent set by hand like this also has to be
    // removed by hand, which the destructor does.
    sharePopover_.set_parent(*shareButton_);
    // Comes last, so the title handler is connected and the view is in place before the page
    // starts to load.
    loadContent();
}

WebViewScreen::~WebViewScreen() {
    // Has to happen while the screen still exists: if the view lives on, a later title change
    // would otherwise call into a destroyed screen.
    g_signal_handler_disconnect(webView_.get(), titleHandler_);
    sharePopover_.unparent();
    // The web view may outlive the screen (a script's WebView): take it out.
    GtkWidget* widget = GTK_WIDGET(webView_.get());
    // Removed only if it is still in this box. Another WebViewScreen made for the same view has by
    // then moved it into its own box, and must not lose it here.
    if (gtk_widget_get_parent(widget) == GTK_WIDGET(box_.gobj())) gtk_box_remove(GTK_BOX(box_.gobj()), widget);
}

std::string WebViewScreen::pageTitle() const {
    const char* title = webkit_web_view_get_title(webView_.get());
    return title ? title : "";
}

void WebViewScreen::didDismiss() {
    // The callback is taken out before it runs, so repeated or nested calls find it empty and the
    // caller hears of the dismissal once.
    if (auto callback = std::exchange(didDismiss_, nullptr)) callback();
}

void WebViewScreen::loadContent() {
    switch (content_.kind) {
    case WebViewContent::Kind::url:
        webkit_web_view_load_uri(webView_.get(), content_.text.c_str());
        break;
    case WebViewContent::Kind::filePath:
        // When the path yields no load the view is left as it is, with no error raised.
        if (auto load = webViewFileLoad(content_.text)) webkit_web_view_load_uri(webView_.get(), load->fileURL.c_str());
        break;
    case WebViewContent::Kind::html: {
        auto base = webViewBaseURL(content_.baseURL);
        // With no base URL WebKit gets null, and relative links in the HTML then have nothing to
        // resolve against.
        webkit_web_view_load_html(webView_.get(), content_.text.c_str(), base ? base->c_str() : nullptr);
        break;
    }
    case WebViewContent::Kind::webView:
        // The view came with its own page, so loading anything would replace it.
        break;
    }
}

void WebViewScreen::pickItemToShare() {
    if (content_.kind == WebViewContent::Kind::filePath) {
        // A local file needs no HTML, so the options appear at once. The result is dereferenced
        // unchecked, which relies on webViewShareActions returning a list for this kind even
        // without a URI or HTML.
        presentShareOptions(*webViewShareActions(content_.kind, std::nullopt, std::nullopt), std::nullopt);
        return;
    }
    // The script's answer arrives later, when the screen may be closed; the weak pointer lets the
    // callback notice that instead of keeping the screen alive.
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    webkit_web_view_evaluate_javascript(
        webView_.get(), "document.documentElement.outerHTML.toString()", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes over the pointer allocated for the call, so it is freed on every way out of
            // the callback.
            std::unique_ptr<std::weak_ptr<ui::Screen>> weak(static_cast<std::weak_ptr<ui::Screen>*>(data));
            GErrorHolder error;
            auto value = adoptGRef(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            std::optional<std::string> html;
            // A failed script or a result that is not a string leaves html empty, and
            // webViewShareActions decides what can still be offered.
            if (!error && value && jsc_value_is_string(value.get())) {
                GCharPtr text(jsc_value_to_string(value.get()));
                html = text.get();
            }
            auto screen = std::static_pointer_cast<WebViewScreen>(weak->lock());
            if (!screen) return;
            // Read now rather than when Share was pressed, so it is the address the view has once
            // the script has answered.
            const char* uri = webkit_web_view_get_uri(screen->webView_.get());
            auto actions = webViewShareActions(screen->content_.kind, uri ? std::optional<std::string>(uri) : std::nullopt, html);
            // No list means there is nothing to offer, and the popover stays closed.
            if (actions) screen->presentShareOptions(*actions, html);
        },
        new std::weak_ptr<ui::Screen>(weak));
}

// Rebuilds the popover's buttons on each use, since the choices and the captured HTML belong to
// one press of Share. Earlier buttons are removed first, or they would pile up.
void WebViewScreen::presentShareOptions(const std::vector<WebViewShareAction>& actions, const std::optional<std::string>& html) {
    if (onShareOptions) onShareOptions(actions);
    while (auto* child = shareBox_.get_first_child()) shareBox_.remove(*child);
    for (auto action : actions) {
        auto* button = Gtk::make_managed<Gtk::Button>(action == WebViewShareAction::shareURL
                                                          ? Localizable::webViewShareURL().contents()
                                                          : Localizable::webViewShareHTML().contents());
        button->set_has_frame(false);
        // The HTML is copied into the handler because the reference ends with this call. It is the
        // page as it was when Share was pressed, while the URL is read at the click.
        button->signal_clicked().connect([this, action, html] {
            sharePopover_.popdown();
            NativeArray items;
            if (action == WebViewShareAction::shareURL) {
                if (content_.kind == WebViewContent::Kind::filePath) {
                    // For a local file, sharing the URL means sharing the file itself, so the
                    // sheet can copy, save or open it.
                    items.emplace_back(std::shared_ptr<BridgeObject>(std::make_shared<ShareSheetFileItem>(content_.text)));
                } else if (const char* uri = webkit_web_view_get_uri(webView_.get())) {
                    items.emplace_back(std::string(uri));
                }
            } else if (html) {
                items.emplace_back(*html);
            }
            // A view without a URI leaves items empty, and the sheet then opens with its notice
            // that there is nothing to share. No completion is passed, as the outcome is not used
            // here.
            if (auto* parent = window()) web::presentShareSheet(*parent, items, nullptr);
        });
        shareBox_.append(*button);
    }
    auto* cancel = Gtk::make_managed<Gtk::Button>(Localizable::appCancelButtonTitle().contents());
    cancel->set_has_frame(false);
    cancel->signal_clicked().connect([this] { sharePopover_.popdown(); });
    shareBox_.append(*cancel);
    sharePopover_.popup();
}

}  // namespace velmora
