#include "IntentsUIWindow.h"

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/widgets/SharpWidgetImages.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "VelmoraKit/widgets/WidgetDateText.h"
#include "VelmoraKit/widgets/TextAsWritten.h"
#include "desktop/windows/ScrollBars.h"
#include "desktop/windows/ShownAsWritten.h"
#include "desktop/windows/ScriptTableView.h"
#include "desktop/windows/WindowAppearance.h"
#include "platform/GRef.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

namespace velmora {

namespace {

using Spec = intents::SiriUISpecification;

// A shown text is set as the resolver measured it (ExtensionPointStringStyle); an error in red.
using TextStyle = intents::ExtensionPointStringStyle;
constexpr int kTopMargin = int(TextStyle::kTopMargin), kSideMargin = int(TextStyle::kSideMargin),
              kBottomMargin = int(TextStyle::kBottomMargin);
constexpr guint16 kErrorRed = 0xffff, kErrorGreen = 0x3b3b, kErrorBlue = 0x3030;

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// `filling` says the text is taller than the room the window was given; `width` is the
// width the text was measured to wrap at, when it was.
Gtk::Widget* textView(const std::string& text, bool error, bool filling = false, std::optional<double> width = std::nullopt) {
    if (filling) {
        // The window keeps the size it was given rather than stretch past the screen to
        // the text's height, and the rest of the text is a scroll away. A text view, as
        // a label would measure a long unbroken word again and again for seconds.
        auto* view = Gtk::make_managed<Gtk::TextView>();
        auto buffer = view->get_buffer();
        auto tag = buffer->create_tag();
        const ResolvedFont font = TextStyle::font();
        g_object_set(tag->gobj(), "font-desc", pangoFontDescription(font).get(), "insert-hyphens", FALSE, "font-features",
                     asWrittenFontFeatures(font.tabularDigits), nullptr);
        if (error) tag->property_foreground_rgba() = Gdk::RGBA(kErrorRed / 65535.0, kErrorGreen / 65535.0, kErrorBlue / 65535.0);
        buffer->insert_with_tag(buffer->end(), shownText(shownLabelText(text)), tag);
        view->set_editable(false);
        view->set_cursor_visible(false);
        view->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        view->set_top_margin(kTopMargin);
        view->set_left_margin(kSideMargin);
        view->set_right_margin(kSideMargin);
        view->set_bottom_margin(kBottomMargin);
        if (error) view->add_css_class("error");
        // A label is named by its text; a text view by what it holds.
        setAccessibleLabel(*view, error ? "Error" : "Text");
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        windows::nameScrollBars(scroller->gobj());
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_child(*view);
        return scroller;
    }
    auto* label = Gtk::make_managed<Gtk::Label>(shownLabelText(text));
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_yalign(0);
    label->set_margin_top(kTopMargin);
    label->set_margin_start(kSideMargin);
    label->set_margin_end(kSideMargin);
    label->set_margin_bottom(kBottomMargin);
    // A wrapping label asks for the height it takes at its narrowest, and the window is
    // at least that high: "Done" would ask for two lines. At the width it was measured
    // at, it asks for the lines it was measured with.
    if (width) label->set_size_request(int(std::ceil(*width)), -1);
    if (error) label->add_css_class("error");
    GRef<PangoAttrList> attributes = asWrittenAttributes(TextStyle::font());
    if (error) pango_attr_list_insert(attributes.get(), pango_attr_foreground_new(kErrorRed, kErrorGreen, kErrorBlue));
    gtk_label_set_attributes(label->gobj(), attributes.get());
    return label;
}

// A web view drawn over the host's own background, without a URL opener: the
// system's own links inside it are left to WebKit.
struct WebContent {
    GRef<WebKitWebView> webView;
    Gtk::Widget* widget = nullptr;
};
WebContent webContent() {
    WebContent content;
    WebKitWebView* made = VelmoraWebViewConfiguration::makeWebView(nullptr);
    content.webView = adoptGRef(WEBKIT_WEB_VIEW(g_object_ref_sink(made)));  // its floating reference becomes the holder's own
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(content.webView.get(), &clear);
    content.widget = Glib::wrap(GTK_WIDGET(content.webView.get()));
    content.widget->set_hexpand(true);
    content.widget->set_vexpand(true);
    return content;
}

// "" for a path that names no file (an empty one has no absolute form).
std::string fileURI(const std::string& path) {
    std::error_code noFile;
    auto absolute = std::filesystem::absolute(path, noFile).lexically_normal();
    if (noFile) return "";
    GCharPtr uri(g_filename_to_uri(absolute.c_str(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

// A local file as the preview window shows it: a picture, a text, or a PDF page.
Gtk::Widget* quickLookView(const std::string& url, GRef<WebKitWebView>& webView) {
    GCharPtr path(g_filename_from_uri(url.c_str(), nullptr, nullptr));
    if (!path || !QuickLook::canPreviewFile(path.get())) throw LocalizedError("The file cannot be previewed: " + url);
    const std::string mime = mimeTypeForFile(path.get());
    if (mime.rfind("image/", 0) == 0) {
        auto* picture = Gtk::make_managed<Gtk::Picture>(std::string(path.get()));
        picture->set_can_shrink(true);
        setAccessibleLabel(*picture, std::filesystem::path(path.get()).filename().string());
        return picture;
    }
    if (mime == "application/pdf") {
        auto content = webContent();
        webkit_web_view_load_uri(content.webView.get(), url.c_str());
        webView = content.webView;
        return content.widget;
    }
    const auto preview = QuickLook::previewText(path.get());
    if (preview.status == QuickLook::PreviewText::Status::unreadable) throw LocalizedError("The file cannot be read: " + url);
    if (preview.status == QuickLook::PreviewText::Status::notText) throw LocalizedError("The file cannot be previewed: " + url);
    auto* view = Gtk::make_managed<Gtk::TextView>();
    view->get_buffer()->set_text(shownText(preview.text));
    windows::showAsWritten(view->get_buffer()->gobj());
    setAccessibleLabel(*view, std::filesystem::path(path.get()).filename().string());
    view->set_editable(false);
    view->set_monospace(true);
    view->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    view->set_left_margin(12);
    view->set_top_margin(12);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    windows::nameScrollBars(scroller->gobj());
    scroller->set_child(*view);
    if (!preview.isCut()) return scroller;
    scroller->set_vexpand(true);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* notice = Gtk::make_managed<Gtk::Label>(preview.cutNotice());
    notice->set_xalign(0);
    notice->set_margin(12);
    box->append(*notice);
    box->append(*scroller);
    return box;
}

Gtk::Widget* pictureOf(const std::vector<uint8_t>& png, const std::string& name) {
    auto* picture = Gtk::make_managed<Gtk::Picture>();
    try {
        picture->set_paintable(Gdk::Texture::create_from_bytes(Glib::Bytes::create(png.data(), png.size())));
    } catch (const Glib::Error&) {
    }
    picture->set_can_shrink(true);
    picture->set_hexpand(true);
    picture->set_vexpand(true);
    setAccessibleLabel(*picture, name);
    return picture;
}

// A table from its stored form, drawn as every window draws tables; no script stands
// behind it, so rows cannot be selected, buttons do nothing and images at web addresses
// are not fetched.
Gtk::Widget* tableView(const nlohmann::json& stored) {
    std::shared_ptr<UITableBridge> table;
    try {
        table = UITableBridge::fromJSON(stored);
    } catch (const WidgetDataError& error) {
        return textView(std::string("The table cannot be shown: ") + error.what(), true);
    }
    // The window is as high as the rows that fit in its room; the rest are a scroll away
    // rather than stretching it past that. The view goes with its widget.
    return Glib::wrap(windows::ScriptTableView::create(table, {}).widget());
}

// A stored preferred size is outside input: a NaN, negative or absurd one gives a window
// of at least one and at most kMaximumDimension pixels, never an undefined conversion.
int windowDimension(double points) {
    constexpr double kMaximumDimension = 16384;
    if (!(points >= 1)) return 1;
    return int(std::ceil(std::min(points, kMaximumDimension)));
}

}  // namespace

intents::ResolvedSiriUISpecification resolveForIntentsUI(const Spec& specification, intents::SiriUISize maximumAllowedSize) {
    const intents::SiriUISpecificationResolver resolver([](const nlohmann::json& stored, double limit) {
        try {
            return UITableBridge::fromJSON(stored)->desiredHeight(limit);
        } catch (const std::exception&) {
            return 0.0;  // the window says why it shows no table
        }
    });
    return resolver.resolve(specification, maximumAllowedSize);
}

IntentsUIWindow::IntentsUIWindow(const Spec& specification, intents::SiriUISize maximumAllowedSize)
    : resolved_(resolveForIntentsUI(specification, maximumAllowedSize)) {
    window_.set_title("Velmora");
    window_.set_default_size(windowDimension(resolved_.desiredSize.width), windowDimension(resolved_.desiredSize.height));
    window_.set_resizable(false);
    window_.set_hide_on_close(true);
    Gtk::Widget* content = nullptr;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            auto showPage = [&](const std::function<void(WebKitWebView*)>& load) {
                auto web = webContent();
                load(web.webView.get());
                webView_ = web.webView;
                content = web.widget;
            };
            if constexpr (std::is_same_v<T, Spec::PresentWebsite> || std::is_same_v<T, Spec::PresentWebViewWithURL>) {
                showPage([&](WebKitWebView* w) { webkit_web_view_load_uri(w, v.url.c_str()); });
            } else if constexpr (std::is_same_v<T, Spec::PresentWebViewWithHTML>) {
                // A base URL that does not parse is left out.
                std::optional<std::string> base;
                if (v.baseURL && VelmoraWebViewConfiguration::isValidURL(*v.baseURL, true)) base = v.baseURL;
                showPage([&](WebKitWebView* w) { webkit_web_view_load_html(w, v.html.c_str(), base ? base->c_str() : nullptr); });
            } else if constexpr (std::is_same_v<T, Spec::PresentWebViewWithFilePath>) {
                // A path that names no file leaves the page empty, as the app's web view does.
                showPage([&](WebKitWebView* w) {
                    if (auto uri = fileURI(v.filePath); !uri.empty()) webkit_web_view_load_uri(w, uri.c_str());
                });
            } else if constexpr (std::is_same_v<T, Spec::QuickLook>) {
                try {
                    content = quickLookView(v.url, webView_);
                } catch (const std::exception& error) {
                    content = textView(error.what(), true);
                }
            } else if constexpr (std::is_same_v<T, Spec::PreviewString> || std::is_same_v<T, Spec::Error>) {
                const bool filling = resolved_.desiredSize.height >= maximumAllowedSize.height;
                content = textView(v.string, std::is_same_v<T, Spec::Error>, filling,
                                   resolved_.desiredSize.width - 2 * TextStyle::kSideMargin);
            }
            else if constexpr (std::is_same_v<T, Spec::PreviewImage>) content = pictureOf(v.image.pngData().value_or(std::vector<uint8_t>{}), "Image");
            else if constexpr (std::is_same_v<T, Spec::PreviewTable>) content = tableView(v.table);
            else if constexpr (std::is_same_v<T, Spec::PreviewWidget>) {
                WidgetRenderOptions options;
                options.family = v.widgetFamily == intents::SiriUIWidgetFamily::large    ? WidgetFamily::systemLarge
                                 : v.widgetFamily == intents::SiriUIWidgetFamily::medium ? WidgetFamily::systemMedium
                                                                                          : WidgetFamily::systemSmall;
                options.scale = intents::kWidgetPreviewScale;
                // In the appearance of the window around it, as the app's preview is.
                options.appearance = windows::drawsDark() ? WidgetAppearance::dark : WidgetAppearance::light;
                try {
                    // Its symbols at the pixels they were drawn at where the script ran.
                    content = showWidget(SharpWidgetImages::applied(WidgetData::fromJSON(v.widgetData), v.sharpImages), options);
                } catch (const std::exception& error) {
                    content = textView(error.what(), true);
                }
            }
        },
        specification.value);
    if (content) window_.set_child(*content);
}

Gtk::Widget* IntentsUIWindow::showWidget(WidgetData data, WidgetRenderOptions options) {
    auto rendering = WidgetRenderer::render(data, options);
    widgetPicture_ = static_cast<Gtk::Picture*>(pictureOf(rendering.pngData(), "Widget"));
    widget_ = std::move(data);
    widgetOptions_ = options;
    scheduleWidgetRedraw();
    return widgetPicture_;
}

// Timers and relative dates go on counting while the window shows them: the widget is
// drawn again at the pace its texts change, as the app's preview and the desktop's
// widget windows do.
void IntentsUIWindow::scheduleWidgetRedraw() {
    widgetRedrawTimer_.disconnect();
    if (!widget_) return;
    auto interval = widgetRedrawInterval(*widget_, std::chrono::system_clock::now());
    if (!interval) return;
    widgetRedrawTimer_ = Glib::signal_timeout().connect(
        [this] {
            widgetRedrawTimer_ = sigc::connection();  // this one ends as it returns
            try {
                auto png = WidgetRenderer::render(*widget_, widgetOptions_).pngData();
                widgetPicture_->set_paintable(Gdk::Texture::create_from_bytes(Glib::Bytes::create(png.data(), png.size())));
            } catch (const std::exception&) {
                return false;  // what was drawn last stays
            }
            scheduleWidgetRedraw();
            return false;
        },
        static_cast<unsigned>(std::max<int64_t>(1, interval->count())));
}

IntentsUIWindow::~IntentsUIWindow() {
    widgetRedrawTimer_.disconnect();
    window_.unset_child();
    if (webView_) VelmoraWebViewConfiguration::endPageOfUnshownView(webView_.get());
}

bool IntentsUIWindow::contentReady() const { return !webView_ || !webkit_web_view_is_loading(webView_.get()); }

}  // namespace velmora
