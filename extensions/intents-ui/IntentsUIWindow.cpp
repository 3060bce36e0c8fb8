#include "IntentsUIWindow.h"

#include "Velmora/ui/Screen.h"
#include "Velmora/web/WebPresentations.h"
#include "Velmora/web/WebViewController.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"

#include <webkit/webkit.h>

#include <cmath>

namespace velmora {

namespace {

using Spec = intents::SiriUISpecification;

Gtk::Widget* textView(const std::string& text, bool error) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_wrap(true);
    label->set_xalign(0);
    label->set_yalign(0);
    // The margins and size the resolver measured the text with.
    label->set_margin_top(5);
    label->set_margin_start(8);
    label->set_margin_end(8);
    label->set_margin_bottom(8);
    if (error) label->add_css_class("error");
    auto attributes = Pango::AttrList();
    auto size = Pango::Attribute::create_attr_size_absolute(18 * PANGO_SCALE);
    attributes.insert(size);
    if (error) {
        auto red = Pango::Attribute::create_attr_foreground(0xffff, 0x3b3b, 0x3030);
        attributes.insert(red);
    }
    label->set_attributes(attributes);
    return label;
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
    ui::setAccessibleLabel(*picture, name);
    return picture;
}

// A table's rows from its stored form: each cell's texts side by side.
Gtk::Widget* tableView(const nlohmann::json& table) {
    auto* list = Gtk::make_managed<Gtk::ListBox>();
    list->set_selection_mode(Gtk::SelectionMode::NONE);
    auto rows = table.find("rows");
    if (rows == table.end() || !rows->is_array()) return list;
    for (const auto& row : *rows) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        line->set_margin(8);
        if (row.is_object()) {
            if (auto h = row.find("height"); h != row.end() && h->is_number()) line->set_size_request(-1, int(h->get<double>()) - 16);
            if (auto cells = row.find("cells"); cells != row.end() && cells->is_array()) {
                for (const auto& cell : *cells) {
                    std::string text;
                    if (cell.is_object())
                        for (const char* key : {"title", "subtitle", "text"})
                            if (auto t = cell.find(key); t != cell.end() && t->is_string())
                                text += (text.empty() ? "" : "\n") + t->get<std::string>();
                    auto* label = Gtk::make_managed<Gtk::Label>(text);
                    label->set_hexpand(true);
                    label->set_xalign(0);
                    line->append(*label);
                }
            }
        }
        list->append(*line);
    }
    return list;
}

}  // namespace

IntentsUIWindow::IntentsUIWindow(const Spec& specification, intents::SiriUISize maximumAllowedSize)
    : resolved_(intents::SiriUISpecificationResolver().resolve(specification, maximumAllowedSize)) {
    window_.set_title("Velmora");
    window_.set_default_size(std::max(1, int(std::ceil(resolved_.desiredSize.width))),
                             std::max(1, int(std::ceil(resolved_.desiredSize.height))));
    window_.set_resizable(false);
    window_.set_hide_on_close(true);
    Gtk::Widget* content = nullptr;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            std::shared_ptr<WebViewController> web;
            if constexpr (std::is_same_v<T, Spec::PresentWebsite>) web = WebViewController::withURL(v.url, nullptr, true, nullptr);
            else if constexpr (std::is_same_v<T, Spec::PresentWebViewWithURL>) web = WebViewController::withURL(v.url, nullptr, true, nullptr);
            else if constexpr (std::is_same_v<T, Spec::PresentWebViewWithHTML>)
                web = WebViewController::withHTML(v.html, v.baseURL, nullptr, true, nullptr);
            else if constexpr (std::is_same_v<T, Spec::PresentWebViewWithFilePath>)
                web = WebViewController::withFilePath(v.filePath, nullptr, true, nullptr);
            else if constexpr (std::is_same_v<T, Spec::QuickLook>) {
                try {
                    auto screen = web::makeQuickLookScreen(v.url);
                    content = &screen->view();
                    keepAlive_ = screen;
                } catch (const std::exception& error) {
                    content = textView(error.what(), true);
                }
            } else if constexpr (std::is_same_v<T, Spec::PreviewString>) content = textView(v.string, false);
            else if constexpr (std::is_same_v<T, Spec::Error>) content = textView(v.string, true);
            else if constexpr (std::is_same_v<T, Spec::PreviewImage>) content = pictureOf(v.image.pngData().value_or(std::vector<uint8_t>{}), "Image");
            else if constexpr (std::is_same_v<T, Spec::PreviewTable>) content = tableView(v.table);
            else if constexpr (std::is_same_v<T, Spec::PreviewWidget>) {
                WidgetRenderOptions options;
                options.family = v.widgetFamily == intents::SiriUIWidgetFamily::large    ? WidgetFamily::systemLarge
                                 : v.widgetFamily == intents::SiriUIWidgetFamily::medium ? WidgetFamily::systemMedium
                                                                                          : WidgetFamily::systemSmall;
                options.scale = 2;
                try {
                    auto rendering = WidgetRenderer::render(WidgetData::fromJSON(v.widgetData), options);
                    content = pictureOf(rendering.pngData(), "Widget");
                } catch (const std::exception& error) {
                    content = textView(error.what(), true);
                }
            }
            if (web) {
                // Drawn over the host's own background.
                content = &web->view();
                webView_ = web->webView();
                keepAlive_ = web;
            }
        },
        specification.value);
    if (content) window_.set_child(*content);
}

IntentsUIWindow::~IntentsUIWindow() { window_.unset_child(); }

bool IntentsUIWindow::contentReady() const { return !webView_ || !webkit_web_view_is_loading(webView_); }

}  // namespace velmora
