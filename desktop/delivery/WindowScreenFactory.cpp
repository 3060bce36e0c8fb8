#include "desktop/delivery/WindowScreenFactory.h"
#include "desktop/windows/WindowSnapshot.h"

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "desktop/windows/RedrawnPaintable.h"
#include "desktop/windows/ScrollBars.h"
#include "desktop/windows/ShownAsWritten.h"
#include "desktop/windows/ScriptTableView.h"
#include "desktop/windows/WindowAppearance.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace velmora {
namespace {

bool displayAvailable() {
    static const bool available = [] {
        if (!gtk_init_check()) return false;
        // The windows look as the app's theme says, and follow it when it changes.
        windows::followAppearanceSettings();
        return true;
    }();
    return available;
}

// The windows shown now, oldest first.
std::vector<GtkWindow*>& shownWindows() {
    static std::vector<GtkWindow*> windows;
    return windows;
}

// A window is named after the script whose run made its screen, as "Water Plants — Velmora":
// a user with several windows open, or a screen reader listing them, tells them apart by
// it. Screens are made while the run's code calls for them; one made outside any run
// gets the app's name alone.
std::string windowTitle() {
    const std::string& app = platform::BundleInfo::appName();
    JSCContext* context = js::currentContext();
    const auto run = context ? RunScope::of(context) : nullptr;
    return run && !run->scriptName.empty() ? run->scriptName + " — " + app : app;
}

GtkWidget* newWindow(const std::string& title, Size size) {
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), int(std::lround(size.width)), int(std::lround(size.height)));
    shownWindows().push_back(GTK_WINDOW(window));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer) {
                         auto& windows = shownWindows();
                         windows.erase(std::remove(windows.begin(), windows.end(), GTK_WINDOW(gone)), windows.end());
                     }),
                     nullptr);
    return window;
}

// Screen readers name a widget by its accessible label; without one GTK offers its type
// name ("GtkPicture"), which tells a listener nothing.
void setAccessibleLabel(GtkWidget* widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

// A scrolled window whose scroll bars are named for what they move.
GtkWidget* newScroller(GtkWidget* child) {
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), child);
    windows::nameScrollBars(GTK_SCROLLED_WINDOW(scroller));
    return scroller;
}

// An image has no words of its own to read out.
GtkWidget* newPicture(GdkPaintable* paintable) {
    GtkWidget* picture = gtk_picture_new_for_paintable(paintable);
    setAccessibleLabel(picture, "Image");
    return picture;
}

// A window showing one widget; it owns its screen until it is closed.
class WidgetScreen : public WindowScreen {
public:
    using Make = std::function<GtkWidget*()>;
    WidgetScreen(std::string description, Make make)
        : description_(std::move(description)), title_(windowTitle()), make_(std::move(make)) {}

    void present(Size size) override {
        if (!displayAvailable()) {
            std::fprintf(stderr, "The script presents %s\n", description_.c_str());
            return;
        }
        GtkWidget* window = newWindow(title_, size);
        gtk_window_set_child(GTK_WINDOW(window), make_());
        gtk_window_present(GTK_WINDOW(window));
        // A text takes the focus as the window opens, and a focused selectable label
        // selects all of itself: the text opens to be read, not as a selection.
        if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window)); focus && GTK_IS_LABEL(focus))
            gtk_label_select_region(GTK_LABEL(focus), 0, 0);
    }

private:
    std::string description_;
    std::string title_;
    Make make_;
};

// Opened by the desktop's application for it.
class ExternalScreen : public WindowScreen {
public:
    ExternalScreen(std::string url, std::function<void(const std::string&)> open) : url_(std::move(url)), open_(std::move(open)) {}
    void present(Size) override {
        if (open_) open_(url_);
    }

private:
    std::string url_;
    std::function<void(const std::string&)> open_;
};

// A script's table, drawn as every window draws tables. Rows with a select function can
// be activated and buttons call their tap function while the script's run lasts; either
// closes the window first when the script asked for that. The rows are those the table
// had when the window opened: later changes of the table do not reach it.
GtkWidget* tableView(const std::shared_ptr<UITableBridge>& table) {
    auto shown = std::make_shared<GtkWidget*>(nullptr);
    auto& view = windows::ScriptTableView::create(table, {[shown](std::function<void()> then) {
                                       if (*shown)
                                           if (auto* window = GTK_WINDOW(gtk_widget_get_root(*shown))) gtk_window_destroy(window);
                                       then();
                                   }});
    *shown = view.widget();
    return view.widget();
}

// What no window here can show, described.
class DescribedScreen : public WindowScreen {
public:
    explicit DescribedScreen(std::string what) : what_(std::move(what)) {}
    void present(Size) override { std::fprintf(stderr, "The script presents %s; open it in the app to see it.\n", what_.c_str()); }

private:
    std::string what_;
};

}  // namespace

bool WindowScreenFactory::snapshotNewestWindow(const std::string& pngPath) {
    if (shownWindows().empty()) return false;
    struct Attempt {
        GtkWindow* window;
        std::string path;
        int left = 200;
    };
    auto* attempt = new Attempt{shownWindows().back(), pngPath};
    // The window may close before it has drawn: the attempts end with it.
    g_object_add_weak_pointer(G_OBJECT(attempt->window), reinterpret_cast<gpointer*>(&attempt->window));
    auto tryOnce = +[](gpointer data) -> gboolean {
        auto* a = static_cast<Attempt*>(data);
        return a->window && !windows::saveWindowSnapshot(a->window, a->path) && --a->left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    };
    g_timeout_add_full(G_PRIORITY_DEFAULT, 50, tryOnce, attempt, +[](gpointer data) {
        auto* a = static_cast<Attempt*>(data);
        if (a->window) g_object_remove_weak_pointer(G_OBJECT(a->window), reinterpret_cast<gpointer*>(&a->window));
        delete a;
    });
    return true;
}

WindowScreenFactory::WindowScreenFactory(std::function<void(const std::string&)> openExternally)
    : openExternally_(std::move(openExternally)) {}

std::unique_ptr<NotificationScreen> WindowScreenFactory::quickLook(const std::string& fileURL) {
    return std::make_unique<ExternalScreen>(fileURL, openExternally_);
}

std::unique_ptr<NotificationScreen> WindowScreenFactory::text(const std::string& text) {
    return std::make_unique<WidgetScreen>("text: " + text, [text] {
        // As the app's text preview shows it: a text of megabytes, or one long line, would
        // hold the agent for seconds while it is laid out.
        const auto preview = QuickLook::previewOfText(text);
        std::string shown = shownText(preview.text);
        if (preview.isCut()) shown = preview.cutNotice() + "\n\n" + shown;
        // A read-only text view, as the app's preview: a label lays out its whole text at
        // once, and a megabyte of short lines held the agent for minutes.
        GtkWidget* view = gtk_text_view_new();
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), shown.c_str(), gint(shown.size()));
        windows::showAsWritten(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
        gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 12);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 12);
        gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 12);
        gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), 12);
        setAccessibleLabel(view, "Text");
        return newScroller(view);
    });
}

Size WindowScreenFactory::desiredTextSize(const std::string& text, Size bounds) {
    // About 8 points a character and 20 a line, with the margins; good enough to size
    // a window that scrolls when the estimate is short.
    const double perLine = std::max(1.0, std::floor((bounds.width - 24) / 8));
    double lines = 0;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const double characters = double(g_utf8_strlen(line.c_str(), gssize(line.size())));
        lines += std::max(1.0, std::ceil(characters / perLine));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {bounds.width, std::min(bounds.height, lines * 20 + 24)};
}

std::unique_ptr<NotificationScreen> WindowScreenFactory::image(const PlatformImage& image) {
    GRef<GdkPixbuf> pixbuf(image.pixbuf());
    return std::make_unique<WidgetScreen>("an image", [pixbuf, image] {
        // A symbol fills the window sharp, drawn anew at the window's size.
        if (GRef<GdkPaintable> redrawn = windows::redrawnPaintable(image)) {
            GtkWidget* picture = newPicture(redrawn.get());
            windows::followScreenScale(redrawn.get(), picture);
            return picture;
        }
        GRef<GdkTexture> texture(pixbuf ? gdk_texture_new_for_pixbuf(pixbuf.get()) : nullptr, adopt);
        return newPicture(texture ? GDK_PAINTABLE(texture.get()) : nullptr);
    });
}

std::unique_ptr<NotificationScreen> WindowScreenFactory::table(const std::shared_ptr<UITableBridge>& table) {
    return std::make_unique<WidgetScreen>("a table", [table] { return tableView(table); });
}

std::unique_ptr<NotificationScreen> WindowScreenFactory::web(const NotificationWebContent& content,
                                                            std::shared_ptr<URLOpener> opener) {
    // A page, a file or HTML shows in the window, at the size the run context asks for.
    auto page = [opener](std::function<void(WebKitWebView*)> load) {
        return std::make_unique<WidgetScreen>("a web page", [opener, load]() -> GtkWidget* {
            try {
                WebKitWebView* view = VelmoraWebViewConfiguration::makeWebView(opener);
                load(view);
                // The page's content does not reach the accessibility tree: the view at least says what it is.
                setAccessibleLabel(GTK_WIDGET(view), "Web page");
                return GTK_WIDGET(view);
            } catch (const WebViewUnavailableError& error) {
                return gtk_label_new(error.what());
            }
        });
    };
    if (auto* url = std::get_if<NotificationWebContent::URL>(&content.value))
        return page([url = url->url](WebKitWebView* view) { VelmoraWebViewConfiguration::loadURI(view, url); });
    if (auto* file = std::get_if<NotificationWebContent::FilePath>(&content.value)) {
        // Relative links of the file reach the files beside it: WebKit lets a file page read
        // files, as the app's web view screen loads one.
        const auto path = std::filesystem::absolute(file->path).lexically_normal();
        GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (!uri) return std::make_unique<DescribedScreen>("a web page");
        return page([uri = std::string(uri.get())](WebKitWebView* view) { VelmoraWebViewConfiguration::loadURI(view, uri); });
    }
    if (auto* html = std::get_if<NotificationWebContent::HTML>(&content.value))
        return page([html = *html](WebKitWebView* view) { VelmoraWebViewConfiguration::loadHTML(view, html.html, html.baseURL); });
    // The script's own web view, shown as it is unless another window already shows it.
    GtkWidget* scriptView = GTK_WIDGET(std::get<NotificationWebContent::WebView>(content.value).view);
    if (!scriptView || gtk_widget_get_parent(scriptView)) return std::make_unique<DescribedScreen>("a web page");
    GRef<GtkWidget> view(scriptView);
    return std::make_unique<WidgetScreen>("a web page", [view] {
        setAccessibleLabel(view.get(), "Web page");
        return view.get();
    });
}

size_t WindowScreenFactory::shownWindowCount() { return shownWindows().size(); }

void WindowScreenFactory::present(std::unique_ptr<NotificationScreen> screen, Size size) {
    auto* window = dynamic_cast<WindowScreen*>(screen.get());
    if (window) window->present(size);
}

}  // namespace velmora
