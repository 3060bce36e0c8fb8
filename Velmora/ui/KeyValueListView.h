#pragma once
// A key and value editor: one `KeyValueArgumentCell` per row of a `KeyValueList`, in a
// list box the screen places and names. The view never changes the rows itself: every
// edit the user makes (typing, removing, moving, adding) is told to `didEdit`, whose
// owner applies it to the list it gave to `show`; after an add, a removal or a move the
// view shows that list anew (typing leaves the rows, and the focus, where they are).
//
// A list whose add button is a row of it gives that row to `setTrailingRow`: it stays
// below the pairs. A list without one is hidden while it has no pairs.

#include "Velmora/ui/model/KeyValueList.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class KeyValueArgumentCell;

class KeyValueListView : public Gtk::ListBox {
public:
    // What every row says: its fields' placeholders (also their names for a screen
    // reader) and its remove button's name.
    struct Texts {
        std::string keyPlaceholder, valuePlaceholder, removeTitle;
    };

    explicit KeyValueListView(Texts texts);
    ~KeyValueListView() override;

    // Rows can be dragged onto one another and moved with Alt+Up and Alt+Down.
    void setMovable(bool movable) { movable_ = movable; }
    void setTrailingRow(Gtk::ListBoxRow& row);

    // Shows the rows of `list`, which the owner keeps alive as long as the view.
    void show(const KeyValueList& list);
    // Asks for a new empty row and moves the focus to its key.
    void addRow();
    void focusKey(std::size_t index);

    std::function<void(const KeyValueEdit&)> didEdit;

private:
    void rebuild();
    // Tells the owner, then shows the rows anew.
    void edit(const KeyValueEdit& edit);
    KeyValueArgumentCell* cellAt(std::size_t index);

    Texts texts_;
    bool movable_ = false;
    const KeyValueList* list_ = nullptr;
    Gtk::ListBoxRow* trailingRow_ = nullptr;
    // Expires with the view: what its rows post to the main queue checks it.
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};

}  // namespace velmora
