/*
 * Stacks a text glyph over a drawn square. setScript stores the colour and asks for a redraw, and
 * the draw function reads that colour when it runs; an unset colour selects the plain grey fill.
 */
#include "Velmora/ui/ScriptIconView.h"

#include "Velmora/ui/Screen.h"
#include "Velmora/ui/ScriptTileBackground.h"
#include "VelmoraKit/icons/IconFont.h"
#include "VelmoraKit/icons/ScriptIconTile.h"

namespace velmora {

namespace {

constexpr int kTileSize = 33;

}  // namespace

ScriptIconView::ScriptIconView() {
    registerIconFonts();
    background_.set_content_width(kTileSize);
    background_.set_content_height(kTileSize);
    // Captures this rather than a colour, so one function serves whichever script was set last.
    background_.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        if (color_) {
            drawTileBackground(cr, width, height, *color_, scriptIconProportions(height).cornerRadius);
            return;
        }
        // The system fill of a script that is gone.
        cr->set_source_rgba(0.47, 0.47, 0.5, 0.2);
        cr->rectangle(0, 0, width, height);
        cr->fill();
    });
    glyph_.add_css_class("glyph");
    // The glyph in the tile's proportions, as every script icon draws it: 21 px in 33.
    auto attributes = Pango::AttrList();
    // Pango takes absolute sizes in units of 1/PANGO_SCALE, with a scale of 1024: 21 px becomes
    // 21504.
    auto size = Pango::Attribute::create_attr_size_absolute(int(scriptIconProportions(kTileSize).glyphSize * PANGO_SCALE));
    attributes.insert(size);
    glyph_.set_attributes(attributes);
    set_child(background_);
    add_overlay(glyph_);
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::START);
    ui::hideFromScreenReaders(background_);
    ui::hideFromScreenReaders(glyph_);
    ui::hideFromScreenReaders(*this);
}

void ScriptIconView::setScript(const FileRepresentationPtr& script) {
    auto variables = script ? script->fileVariables() : nullptr;
    // Three cases: no script leaves the colour unset, a script without variables gets a default
    // Color and no glyph, and one with variables gets its own colour and glyph.
    color_ = script ? std::optional<Color>(variables ? variables->iconColor() : Color()) : std::nullopt;
    glyph_.set_text(variables ? std::string(variables->iconGlyph().unicode()) : std::string());
    background_.queue_draw();
}

}  // namespace velmora
