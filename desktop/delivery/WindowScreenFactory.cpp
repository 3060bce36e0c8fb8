#include "desktop/delivery/WindowScreenFactory.h"
#include "desktop/windows/WindowSnapshot.h"

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "desktop/windows/LazyListView.h"
#include "desktop/windows/ScrollBars.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {
namespace {

bool displayAvailable() {
    static const bool available = gtk_init_check();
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
    JSCContext* context = jsc_context_get_current();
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
    ui::nameScrollBars(GTK_SCROLLED_WINDOW(scroller));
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

// A text cell: its title over its subtitle, aligned as the script asked. A header row's
// texts are headings, as they look: a screen reader announces them as such and lets its
// user move from one to the next. (GTK 4.8 hands the column-header role to screen
// readers as a mere filler, which they skip.)
GtkWidget* textCell(const UITableCellBridge& cell, const UITableCellBridge::Text& text, bool header) {
    std::string shown = shownCellText(text.title.value_or(""));
    if (text.subtitle) shown += (shown.empty() ? "" : "\n") + shownCellText(*text.subtitle);
    GtkWidget* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role",
                                               header ? GTK_ACCESSIBLE_ROLE_HEADING : GTK_ACCESSIBLE_ROLE_LABEL, nullptr));
    gtk_label_set_text(GTK_LABEL(label), shown.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    const auto alignment = cell.alignment();
    gtk_label_set_xalign(GTK_LABEL(label), alignment == UITableCellBridge::Alignment::center  ? 0.5f
                                           : alignment == UITableCellBridge::Alignment::right ? 1.0f
                                                                                              : 0.0f);
    if (header) gtk_widget_add_css_class(label, "heading");
    return label;
}

// Closes the window that shows `widget`, then runs `after`.
void dismissThen(GtkWidget* widget, const std::function<void()>& after) {
    if (auto* window = GTK_WINDOW(gtk_widget_get_root(widget))) gtk_window_destroy(window);
    after();
}

// The style class of lists whose rows the theme does not pad above and below: with its
// padding two lines of text no longer fit in a row of the usual height, and each row
// grows past the height it was given.
const char* unpaddedRowsClass() {
    static const bool styled = [] {
        GRef<GtkCssProvider> css(gtk_css_provider_new(), adopt);
        gtk_css_provider_load_from_data(css.get(), "listview.notification-table > row { padding-top: 0; padding-bottom: 0; }", -1);
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css.get()),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
    (void)styled;
    return "notification-table";
}

// Fills `line` with the cells of `row`, side by side.
void fillRow(GtkWidget* line, const UITableBridge::Row& row) {
    const double spacing = std::isfinite(row->cellSpacing()) ? std::clamp(row->cellSpacing(), 0.0, 100.0) : 0.0;
    gtk_box_set_spacing(GTK_BOX(line), int(spacing));
    for (const auto& cell : row->cells()) {
        GtkWidget* view = nullptr;
        if (const auto* text = std::get_if<UITableCellBridge::Text>(&cell->cellItem())) {
            view = textCell(*cell, *text, row->isHeader());
        } else if (const auto* image = std::get_if<UITableCellBridge::Image>(&cell->cellItem())) {
            GRef<GdkTexture> texture(image->image && image->image->pixbuf() ? gdk_texture_new_for_pixbuf(image->image->pixbuf()) : nullptr, adopt);
            view = newPicture(texture ? GDK_PAINTABLE(texture.get()) : nullptr);
        } else if (const auto* button = std::get_if<UITableCellBridge::Button>(&cell->cellItem())) {
            view = gtk_button_new_with_label(shownCellText(button->title.value_or("")).c_str());
            gtk_widget_set_valign(view, GTK_ALIGN_CENTER);
            g_signal_connect_data(view, "clicked", G_CALLBACK(+[](GtkButton* pressed, gpointer data) {
                                      auto cell = *static_cast<std::shared_ptr<UITableCellBridge>*>(data);
                                      if (cell->dismissOnTap()) dismissThen(GTK_WIDGET(pressed), [cell] { cell->invokeOnTap(); });
                                      else cell->invokeOnTap();
                                  }),
                                  new std::shared_ptr<UITableCellBridge>(cell),
                                  [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<UITableCellBridge>*>(data); },
                                  GConnectFlags(0));
        } else {
            // Images at a web address are not fetched here: the cell keeps its place.
            view = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        }
        gtk_widget_set_hexpand(view, TRUE);
        gtk_box_append(GTK_BOX(line), view);
    }
}

void emptyRow(GtkWidget* line) {
    while (GtkWidget* child = gtk_widget_get_first_child(line)) gtk_box_remove(GTK_BOX(line), child);
}

// A script's table: its rows with their cells side by side. Rows with a select function
// can be activated and buttons call their tap function while the script's run lasts;
// either closes the window first when the script asked for that. Only the rows on
// screen are built, so a table of a hundred thousand rows opens at once.
GtkWidget* tableView(const std::shared_ptr<UITableBridge>& table) {
    // The rows as shown: later changes of the table do not reach this window.
    auto rows = std::make_shared<const std::vector<UITableBridge::Row>>(table->rows());
    GtkWidget* list = gtk_list_view_new(nullptr, nullptr);
    gtk_widget_add_css_class(list, unpaddedRowsClass());
    gtk_list_view_set_show_separators(GTK_LIST_VIEW(list), table->showsSeparators());
    gtk_list_view_set_single_click_activate(GTK_LIST_VIEW(list), TRUE);
    ui::LazyRows lazy;
    lazy.setup = [](GtkListItem* item) {
        GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_margin_start(line, 8);
        gtk_widget_set_margin_end(line, 8);
        gtk_list_item_set_child(item, line);
    };
    lazy.bind = [rows](GtkListItem* item, std::size_t index) {
        GtkWidget* line = gtk_list_item_get_child(item);
        if (!line || index >= rows->size()) return;
        const auto& row = (*rows)[index];
        fillRow(line, row);
        // The window is as high as the rows' heights added up: the height is asked of the
        // whole row, its separator line inside it, or the last rows would fall below the
        // window's edge.
        if (GtkWidget* listRow = gtk_widget_get_parent(line))
            gtk_widget_set_size_request(listRow, -1, int(shownRowHeight(row->height())));
        gtk_list_item_set_activatable(item, row->isSelectable());
    };
    lazy.unbind = [](GtkListItem* item) {
        if (GtkWidget* line = gtk_list_item_get_child(item)) emptyRow(line);
    };
    // The view holds the positions' model; the holder may go.
    ui::setUpLazyList(GTK_LIST_VIEW(list), ui::PositionList(rows->size()), std::move(lazy));
    g_signal_connect_data(list, "activate", G_CALLBACK(+[](GtkListView* view, guint position, gpointer data) {
                              const auto& rows = *static_cast<std::shared_ptr<const std::vector<UITableBridge::Row>>*>(data);
                              if (position >= rows->size()) return;
                              auto row = (*rows)[position];
                              if (!row->isSelectable()) return;
                              const int index = int(position);
                              if (row->dismissOnSelect()) dismissThen(GTK_WIDGET(view), [row, index] { row->invokeOnSelect(index); });
                              else row->invokeOnSelect(index);
                          }),
                          new std::shared_ptr<const std::vector<UITableBridge::Row>>(rows),
                          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<const std::vector<UITableBridge::Row>>*>(data); },
                          GConnectFlags(0));
    setAccessibleLabel(list, "Table");
    GtkWidget* scroller = newScroller(list);
    // Rows take the window's width; only the list's length scrolls.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    return scroller;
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
        return a->window && !saveWindowSnapshot(a->window, a->path) && --a->left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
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
    return std::make_unique<WidgetScreen>("an image", [pixbuf] {
        GRef<GdkTexture> texture(pixbuf ? gdk_texture_new_for_pixbuf(pixbuf.get()) : nullptr, adopt);
        return newPicture(texture ? GDK_PAINTABLE(texture.get()) : nullptr);
    });
}

std::unique_ptr<NotificationScreen> WindowScreenFactory::table(const std::shared_ptr<UITableBridge>& table) {
    return std::make_unique<WidgetScreen>("a table", [table] { return tableView(table); });
}

std::unique_ptr<NotificationScreen> WindowScreenFactory::web(const NotificationWebContent& content,
                                                            std::shared_ptr<URLOpener> opener) {
    if (auto* url = std::get_if<NotificationWebContent::URL>(&content.value))
        return std::make_unique<ExternalScreen>(url->url, openExternally_);
    if (auto* file = std::get_if<NotificationWebContent::FilePath>(&content.value)) {
        char* uri = g_filename_to_uri(file->path.c_str(), nullptr, nullptr);
        std::string text = uri ? uri : file->path;
        g_free(uri);
        return std::make_unique<ExternalScreen>(text, openExternally_);
    }
    if (auto* html = std::get_if<NotificationWebContent::HTML>(&content.value)) {
        return std::make_unique<WidgetScreen>("a web page", [html = *html, opener]() -> GtkWidget* {
            try {
                WebKitWebView* view = VelmoraWebViewConfiguration::makeWebView(opener);
                VelmoraWebViewConfiguration::loadHTML(view, html.html, html.baseURL);
                // The page's content does not reach the accessibility tree: the view at least says what it is.
                setAccessibleLabel(GTK_WIDGET(view), "Web page");
                return GTK_WIDGET(view);
            } catch (const WebViewUnavailableError& error) {
                return gtk_label_new(error.what());
            }
        });
    }
    // The script's own web view, shown as it is unless another window already shows it.
    GtkWidget* scriptView = GTK_WIDGET(std::get<NotificationWebContent::WebView>(content.value).view);
    if (!scriptView || gtk_widget_get_parent(scriptView)) return std::make_unique<DescribedScreen>("a web page");
    GRef<GtkWidget> view(scriptView);
    return std::make_unique<WidgetScreen>("a web page", [view] {
        setAccessibleLabel(view.get(), "Web page");
        return view.get();
    });
}

void WindowScreenFactory::present(std::unique_ptr<NotificationScreen> screen, Size size) {
    auto* window = dynamic_cast<WindowScreen*>(screen.get());
    if (window) window->present(size);
}

}  // namespace velmora
