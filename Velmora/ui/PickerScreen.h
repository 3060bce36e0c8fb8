#pragma once
// A screen that offers a few choices as the rows of one table, with room for a widget of
// the screen's own below them (a preview). The rows are made once, in the order of the
// choices; activating one picks its choice. What a row shows (its title, its mark, its
// face) and what picking does belong to the screen: it fills the rows, and fills them
// again whenever what they show changes.

#include "Velmora/ui/Screen.h"
#include "Velmora/ui/SectionedTableView.h"

#include <vector>

namespace velmora::ui {

class PickerScreen : public Screen {
public:
    Gtk::Widget& view() override { return scroller_; }
    // The choices' rows, in order.
    const std::vector<TableCell*>& rows() const { return rows_; }
    // Picks the choice at `index`, as activating its row does; an index past the rows
    // picks nothing.
    void pick(std::size_t index);

protected:
    // The list is named `title` for a screen reader.
    explicit PickerScreen(Glib::ustring title);
    // Shows `rows` (managed cells, one per choice, in order) as the list.
    void setRows(std::vector<TableCell*> rows);
    // The row at `index` as the cell class the screen made it of.
    template <typename Cell>
    Cell& row(std::size_t index) const {
        return static_cast<Cell&>(*rows_.at(index));
    }
    // A widget below the list (owned by the screen, or managed).
    void appendBelowList(Gtk::Widget& widget);
    // What picking the choice at `index` (within the rows) does.
    virtual void didPick(std::size_t index) = 0;

private:
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    SectionedTableView table_;
    std::vector<TableCell*> rows_;
};

}  // namespace velmora::ui
