#pragma once
// One script tile: a rounded square in the script's colour that falls darker towards the
// bottom right under a faint sheen on its left, the glyph at the top left, the name along
// the bottom, an edit button at the top right and a spinner in its place while the script
// runs. The whole tile is one button named after the script (a tap runs it); the grid
// recycles tiles, so everything shown is set by `show`.

#include "Velmora/scriptlist/model/ScriptListItems.h"
#include "Velmora/ui/ScriptTileBackground.h"

#include "Velmora/ui/SteadyLineLabel.h"

#include <gtkmm.h>

namespace velmora {

class ScriptTile : public Gtk::Overlay {
public:
    ScriptTile();
    ~ScriptTile() override;
    // Runs when the grid destroys the tile, so its owner stops reaching for it.
    std::function<void()> onDestroyed;

    void show(const ScriptTileState& state, const Color& color);
    // The gallery hint in this tile's place.
    void showHint(const Glib::ustring& title, const Glib::ustring& subtitle);

    Gtk::Button& tileButton() { return button_; }
    Gtk::Button& editButton() { return edit_; }
    Gtk::Button& closeHintButton() { return closeHint_; }
    const FileRepresentationPtr& script() const { return script_; }
    void setScript(FileRepresentationPtr script) { script_ = std::move(script); }
    bool isHint() const { return hint_; }
    // The grid place the tile is bound to, none while unbound.
    const std::optional<std::size_t>& place() const { return place_; }
    void setPlace(std::optional<std::size_t> place) { place_ = place; }

private:
    // The name a screen reader speaks for the tile, its parts and the grid's cell it is in.
    void setTitleLabel(const Glib::ustring& title);
    FileRepresentationPtr script_;
    bool hint_ = false;
    std::optional<std::size_t> place_;
    Glib::ustring editLabel_;
    Color color_;
    Gtk::Button button_;
    Gtk::Overlay face_;
    Gtk::DrawingArea background_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL};
    Gtk::Label glyph_, subtitle_;
    // As high as a line of the system font, whatever faces the title's characters take,
    // so every tile's title sits alike.
    ui::SteadyLineLabel title_;
    Gtk::Button edit_, closeHint_;
    Gtk::Spinner spinner_;
};

// The edit button's pointer: a pencil whose hot spot is its middle.
Glib::RefPtr<Gdk::Cursor> pencilCursor();

}  // namespace velmora
