#pragma once
// The screen a script's UITable is shown on: one list row per table row, its cells
// side by side with widths by weight. Row widgets exist only for the rows on screen and
// are filled again as the list scrolls, so a table of thousands of rows shows at once. Rows with a select function can be activated;
// button cells call their tap function. A selection or tap that dismisses closes the
// presentation first and runs the script's function once the window is gone, before
// the table's own dismissal callback.

#include "Velmora/ui/Screen.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmora {

namespace ui {
class PositionList;
}
class UITableBridge;
class UITableCellBridge;
class UITableRowBridge;

class TablePreviewScreen : public ui::Screen {
public:
    // `dismiss` closes the presentation that shows the screen; `afterDismissal` runs
    // a function after that (before the table's dismissal callback).
    struct Host {
        std::function<void()> dismiss;
        std::function<void(std::function<void()>)> afterDismissal;
    };
    TablePreviewScreen(std::shared_ptr<UITableBridge> table, Host host);
    ~TablePreviewScreen() override;
    Gtk::Widget& view() override { return scroller_; }

    // Rebuilds the rows from the table (the table's reload).
    void reloadRows();
    Gtk::ListView& list() { return *list_; }

private:
    void select(int index);
    void bindRow(Gtk::ListItem& item, size_t index);
    void tapped(const std::weak_ptr<UITableCellBridge>& cell);
    Glib::RefPtr<Gdk::Texture> imageOf(const UITableCellBridge& cell);

    std::shared_ptr<UITableBridge> table_;
    Host host_;
    // The rows as of the last reload: what the list's positions stand for until the next.
    std::vector<std::shared_ptr<UITableRowBridge>> rows_;
    // Image cells' textures, made once per cell while its rows are shown.
    std::map<const UITableCellBridge*, Glib::RefPtr<Gdk::Texture>> images_;
    std::unique_ptr<ui::PositionList> positions_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListView* list_ = nullptr;  // inside scroller_
    Gtk::Button close_;
};

}  // namespace velmora
