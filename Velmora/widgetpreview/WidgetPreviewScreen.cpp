#include "Velmora/widgetpreview/WidgetPreviewScreen.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/widgets/WidgetDateText.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"

#include <cmath>

namespace velmora {

namespace {

// The app shows the preview on the secondary background in light, and on black in dark,
// where the secondary background is the widget's own dark colour and its edge would be
// lost; Siri shows it on whatever lies below, so there the screen draws no background.
constexpr const char* kStyle =
    ".widget-preview-app { background-color: #F2F2F7; }"
    ".widget-preview-app.dark { background-color: #000000; }"
    ".widget-preview-siri { background-color: transparent; }";

// The app's default sheet size; Siri asks for the size of the widget and its spacing.
constexpr int kAppWindowWidth = 540;
constexpr int kAppWindowHeight = 620;

void addRoundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, double radius) {
    radius = std::min({radius, width / 2, height / 2});
    cr->begin_new_sub_path();
    cr->arc(width - radius, radius, radius, -M_PI / 2, 0);
    cr->arc(width - radius, height - radius, radius, 0, M_PI / 2);
    cr->arc(radius, height - radius, radius, M_PI / 2, M_PI);
    cr->arc(radius, radius, radius, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

}  // namespace

WidgetPreviewView::WidgetPreviewView(const WidgetPreview& preview) : preview_(preview) {
    WidgetSize size = preview_.widgetSize();
    set_content_width(static_cast<int>(size.width));
    set_content_height(static_cast<int>(size.height));
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_hexpand(true);
    set_vexpand(true);
    int spacing = static_cast<int>(preview_.minimumVerticalSpacing());
    set_margin_top(spacing);
    set_margin_bottom(spacing);
    set_overflow(Gtk::Overflow::HIDDEN);
    set_draw_func(sigc::mem_fun(*this, &WidgetPreviewView::draw));
}

void WidgetPreviewView::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    addRoundedRectangle(cr, width, height, WidgetPreview::kContainerCornerRadius);
    cr->clip();
    WidgetRenderOptions options;
    options.family = preview_.family();
    options.appearance = ui::isDark() ? WidgetAppearance::dark : WidgetAppearance::light;
    // The renderer draws at the family's size; the container has exactly that size.
    const WidgetView view = WidgetView::content(preview_.data());
    const int scale = get_scale_factor();
    if (scale <= 1) {
        WidgetRenderer::draw(cr->cobj(), view, options, nullptr);
        return;
    }
    // GTK keeps this drawing and plays it back at the screen's scale later, so pictures
    // drawn now at one pixel per point (symbols drawn anew for their place) would be
    // enlarged then: the widget is drawn at the screen's pixels, as a desktop widget is.
    options.scale = scale;
    const WidgetRendering rendering = WidgetRenderer::render(view, options);
    cr->save();
    cr->scale(1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr->cobj(), rendering.surface(), 0, 0);
    cr->paint();
    cr->restore();
}

WidgetPreviewScreen::WidgetPreviewScreen(DisplayContext context, std::shared_ptr<const WidgetData> data,
                                                         WidgetFamily family, std::function<void()> didDismiss)
    : preview_(context, std::move(data), family, std::move(didDismiss)),
      content_(Gtk::Orientation::VERTICAL),
      container_(preview_) {
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("close", sigc::mem_fun(*this, &WidgetPreviewScreen::close));
    window_.insert_action_group("preview", actions);

    window_.set_titlebar(headerBar_);
    // In the app the bar leads with Close, as the other previews do, and it alone closes
    // the preview there.
    if (context == DisplayContext::app) {
        close_.set_label(localized(Localizable::appCloseButtonTitle()));
        close_.add_css_class("suggested-action");
        close_.set_action_name("preview.close");
        headerBar_.pack_start(close_);
        headerBar_.set_show_title_buttons(false);
    }
    // The name a screen reader speaks for the window, which GTK would otherwise give
    // after its type.
    window_.set_title(localized(Localizable::widgetPreviewTitle()));

    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType(0)),
                                                  Gtk::NamedAction::create("preview.close")));
    window_.add_controller(shortcuts);

    auto style = Gtk::CssProvider::create();
    style->load_from_data(kStyle);
    content_.get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    bool app = context == DisplayContext::app;
    content_.add_css_class(app ? "widget-preview-app" : "widget-preview-siri");
    if (app && ui::isDark()) content_.add_css_class("dark");
    content_.append(makeReadable());
    window_.set_child(content_);

    // Closing the window by its frame or the window manager is the interactive
    // dismissal: the preview ends as with Close.
    window_.signal_close_request().connect(
        [this] {
            close();
            return true;
        },
        false);

    if (app) {
        window_.set_default_size(kAppWindowWidth, kAppWindowHeight);
    } else {
        WidgetSize size = preview_.preferredSizeWhenShownInSiri();
        window_.set_default_size(static_cast<int>(size.width), static_cast<int>(size.height));
    }
    scheduleRedraw();
}

WidgetPreviewScreen::~WidgetPreviewScreen() { redrawTimer_.disconnect(); }

void WidgetPreviewScreen::scheduleRedraw() {
    redrawTimer_.disconnect();
    auto interval = widgetRedrawInterval(preview_.data(), std::chrono::system_clock::now());
    if (!interval || preview_.isClosed()) return;
    redrawTimer_ = Glib::signal_timeout().connect(
        [this] {
            redrawTimer_ = sigc::connection();  // this one ends as it returns
            redraw();
            return false;  // scheduled again at the pace the texts then need
        },
        static_cast<unsigned>(interval->count()));
}

void WidgetPreviewScreen::redraw() {
    container_.queue_draw();
    // The texts come in the same order each time: only what the dates say changes.
    auto elements = preview_.readElements(std::chrono::system_clock::now());
    size_t text = 0;
    for (const auto& element : elements) {
        if (element.kind != WidgetPreview::ReadElement::Kind::text) continue;
        if (text < readableTexts_.size() && readableTexts_[text]->get_text().raw() != element.name)
            readableTexts_[text]->set_text(element.name);
        ++text;
    }
    scheduleRedraw();
}

Gtk::Widget& WidgetPreviewScreen::makeReadable() {
    // GTK 4.8 cannot describe what a widget draws by itself to a screen reader: the
    // drawing is kept out of the tree, and each text and image the widget draws is
    // given as an invisible child of the group over it, in drawing order.
    readable_ = Gtk::manage(Glib::wrap(GTK_OVERLAY(g_object_new(GTK_TYPE_OVERLAY, "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr))));
    ui::setAccessibleLabel(*readable_, localized(Localizable::widgetPreviewTitle()));
    readable_->set_halign(Gtk::Align::CENTER);
    readable_->set_valign(Gtk::Align::CENTER);
    readable_->set_hexpand(true);
    readable_->set_vexpand(true);
    readable_->set_child(container_);
    gtk_accessible_update_state(GTK_ACCESSIBLE(container_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    for (const auto& element : preview_.readElements(std::chrono::system_clock::now())) {
        Gtk::Widget* child = nullptr;
        if (element.kind == WidgetPreview::ReadElement::Kind::text) {
            auto* label = Gtk::make_managed<Gtk::Label>(element.name);
            label->set_ellipsize(Pango::EllipsizeMode::END);
            label->set_single_line_mode(true);
            readableTexts_.push_back(label);
            child = label;
        } else {
            auto* picture = Gtk::make_managed<Gtk::Picture>();
            ui::setAccessibleLabel(*picture, element.name);
            child = picture;
        }
        // Laid over one another at the widget's top-left corner, unseen, where they
        // catch no pointer.
        child->set_halign(Gtk::Align::START);
        child->set_valign(Gtk::Align::START);
        child->set_opacity(0);
        child->set_can_target(false);
        readable_->add_overlay(*child);
    }
    return *readable_;
}

void WidgetPreviewScreen::present(Gtk::Window* parent) {
    if (parent) window_.set_transient_for(*parent);
    window_.set_modal(true);
    window_.present();
}

void WidgetPreviewScreen::close() {
    if (preview_.isClosed()) return;
    redrawTimer_.disconnect();
    closedWindow_ = ui::withdrawWindow(window_);
    preview_.close();
}

}  // namespace velmora
