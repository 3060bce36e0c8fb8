#pragma once
// The screen a script's UITable is shown on: one list row per table row, its cells
// side by side with widths by weight. Rows with a select function can be activated;
// button cells call their tap function. A selection or tap that dismisses closes the
// presentation first and runs the script's function once the window is gone, before
// the table's own dismissal callback.

#include "Velmora/ui/Screen.h"

#include <functional>
#include <memory>

namespace velmora {

class UITableBridge;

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
    Gtk::ListBox& list() { return list_; }

private:
    void select(int index);

    std::shared_ptr<UITableBridge> table_;
    Host host_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    Gtk::Button close_;
};

}  // namespace velmora
