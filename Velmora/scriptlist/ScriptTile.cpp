#include "Velmora/scriptlist/ScriptTile.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/ui/Screen.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/icons/IconFont.h"

namespace velmora {

Glib::RefPtr<Gdk::Cursor> pencilCursor() {
    // A pencil outline around the pointer's position: the slanted shaft with its tip at
    // the bottom left, and the rounded cap at the top right.
    static const Glib::RefPtr<Gdk::Cursor> cursor = [] {
        constexpr int size = 24, hotspot = size / 2;
        auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, size, size);
        auto cr = Cairo::Context::create(surface);
        cr->translate(hotspot, hotspot);
        cr->move_to(-11, 6.42);
        cr->line_to(-11, 11);
        cr->line_to(-6.42, 11);
        cr->line_to(7.11, -2.52);
        cr->line_to(2.52, -7.11);
        cr->close_path();
        cr->move_to(10.64, -6.05);
        cr->curve_to(11.11, -6.53, 11.11, -7.31, 10.64, -7.78);
        cr->line_to(7.78, -10.64);
        cr->curve_to(7.31, -11.11, 6.53, -11.11, 6.05, -10.64);
        cr->line_to(3.82, -8.4);
        cr->line_to(8.4, -3.82);
        cr->close_path();
        // Dark with a light rim, so it shows on any tile colour.
        cr->set_source_rgba(0, 0, 0, 0.85);
        cr->fill_preserve();
        cr->set_source_rgba(1, 1, 1, 0.9);
        cr->set_line_width(1);
        cr->stroke();
        surface->flush();
        auto bytes = Glib::Bytes::create(surface->get_data(), std::size_t(surface->get_stride()) * size);
        auto texture = Gdk::MemoryTexture::create(size, size, Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED, bytes,
                                                  surface->get_stride());
        return Gdk::Cursor::create(texture, hotspot, hotspot, Gdk::Cursor::create("pointer"));
    }();
    return cursor;
}

ScriptTile::ScriptTile() {
    registerIconFonts();
    add_css_class("script-grid-tile");
    ui::setAccessibleLabel(background_, localized(Localizable::scriptListTileColorTitle()));
    background_.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        drawTileBackground(cr, width, height, color_);
    });
    glyph_.add_css_class("glyph");
    glyph_.set_halign(Gtk::Align::START);
    glyph_.set_valign(Gtk::Align::START);
    title_.add_css_class("tile-title");
    title_.set_halign(Gtk::Align::START);
    title_.set_valign(Gtk::Align::END);
    title_.set_vexpand(true);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    subtitle_.add_css_class("tile-subtitle");
    subtitle_.set_halign(Gtk::Align::START);
    subtitle_.set_wrap(true);
    subtitle_.set_lines(2);
    subtitle_.set_ellipsize(Pango::EllipsizeMode::END);
    subtitle_.set_xalign(0);
    subtitle_.set_visible(false);
    content_.append(glyph_);
    content_.append(title_);
    content_.append(subtitle_);
    content_.set_margin_start(12);
    content_.set_margin_end(12);
    content_.set_margin_top(10);
    content_.set_margin_bottom(7);
    face_.set_child(background_);
    face_.add_overlay(content_);
    button_.set_child(face_);
    button_.add_css_class("script-tile-button");
    button_.set_hexpand(true);
    button_.set_vexpand(true);
    // A pointer says what a click does: the tile runs its script (a hand), the edit
    // button opens it for writing (a pencil). The style sheet adds the hover looks.
    gtk_widget_set_cursor_from_name(GTK_WIDGET(button_.gobj()), "pointer");
    set_child(button_);

    edit_.set_icon_name("document-edit-symbolic");
    edit_.add_css_class("tile-edit");
    edit_.set_halign(Gtk::Align::END);
    edit_.set_valign(Gtk::Align::START);
    edit_.set_size_request(44, 44);
    edit_.set_cursor(pencilCursor());
    // The tooltip is asked for when the pointer rests on the button: setting its text on
    // every bind would make GTK look up the pointer on the display each time.
    edit_.set_has_tooltip(true);
    edit_.signal_query_tooltip().connect(
        [this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            if (editLabel_.empty()) return false;
            tooltip->set_text(editLabel_);
            return true;
        },
        false);
    add_overlay(edit_);
    closeHint_.set_icon_name("window-close-symbolic");
    closeHint_.add_css_class("tile-edit");
    closeHint_.set_halign(Gtk::Align::END);
    closeHint_.set_valign(Gtk::Align::START);
    closeHint_.set_visible(false);
    ui::labelIconButton(closeHint_, localized(Localizable::appCloseButtonTitle()));
    add_overlay(closeHint_);
    spinner_.set_halign(Gtk::Align::END);
    spinner_.set_valign(Gtk::Align::START);
    spinner_.set_margin_top(14);
    spinner_.set_margin_end(14);
    spinner_.add_css_class("tile-spinner");
    // Read out as what it says of the script, not as its widget class.
    ui::setAccessibleLabel(spinner_, localized(Localizable::scriptEditorRunningTitle()));
    add_overlay(spinner_);
}

ScriptTile::~ScriptTile() {
    if (onDestroyed) onDestroyed();
}

void ScriptTile::show(const ScriptTileState& state, const Color& color) {
    hint_ = false;
    remove_css_class("hint");
    content_.set_valign(Gtk::Align::FILL);
    content_.set_margin_top(10);
    content_.set_margin_bottom(7);
    color_ = color;
    glyph_.set_text(state.glyphUnicode);
    glyph_.set_visible(true);
    // The glyph is a character of the icon font's private range, whose code is all a
    // screen reader could spell out; it hears the glyph's name, as in the icon picker.
    ui::setAccessibleLabel(glyph_, state.glyphName);
    title_.set_text(state.title);
    title_.set_vexpand(true);
    subtitle_.set_visible(false);
    setTitleLabel(state.title);
    if (const Glib::ustring label = "Edit " + state.title; label != editLabel_) {
        editLabel_ = label;
        ui::setAccessibleLabel(edit_, label);
    }
    edit_.set_visible(!state.editButtonHidden);
    closeHint_.set_visible(false);
    spinner_.set_visible(state.activityIndicatorAnimating);
    spinner_.set_spinning(state.activityIndicatorAnimating);
    set_opacity(state.alpha);
    background_.queue_draw();
}

void ScriptTile::setTitleLabel(const Glib::ustring& title) {
    ui::setAccessibleLabel(button_, title);
    ui::setAccessibleLabel(*this, title);
    ui::setAccessibleLabel(face_, title);
    // The grid's cell, when the tile is in one: GTK names an unlabelled cell after its
    // widget type, which is what a screen reader would speak for each script.
    if (auto* cell = get_parent()) ui::setAccessibleLabel(*cell, title);
}

void ScriptTile::showHint(const Glib::ustring& title, const Glib::ustring& subtitle) {
    hint_ = true;
    add_css_class("hint");
    // The title and its two lines sit in the middle of the tile.
    content_.set_valign(Gtk::Align::CENTER);
    content_.set_margin_top(4);
    content_.set_margin_bottom(4);
    script_.reset();
    color_ = Color(0.45, 0.45, 0.5, 1);
    // No glyph: the title and its line of text fill the tile.
    glyph_.set_visible(false);
    title_.set_text(title);
    title_.set_vexpand(false);
    subtitle_.set_text(subtitle);
    subtitle_.set_visible(true);
    setTitleLabel(title);
    edit_.set_visible(false);
    closeHint_.set_visible(true);
    spinner_.set_visible(false);
    spinner_.set_spinning(false);
    set_opacity(1.0);
    background_.queue_draw();
}

}  // namespace velmora
