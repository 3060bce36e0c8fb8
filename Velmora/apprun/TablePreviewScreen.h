#pragma once
// The screen a script's UITable is shown on: the table view every window draws tables
// with (desktop/windows/ScriptTableView.h). Close in its bar, Escape and the window's
// own close button close it. A selection or tap that dismisses
// closes the presentation first and runs the script's function once the window is gone,
// before the table's own dismissal callback.

#include "Velmora/ui/Screen.h"
#include "platform/GRef.h"

#include <functional>
#include <memory>

namespace velmora {

class UITableBridge;
namespace windows {
class ScriptTableView;
}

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
    Gtk::Widget& view() override { return *view_; }

    // Rebuilds the rows from the table (the table's reload).
    void reloadRows();

private:
    Host host_;
    windows::ScriptTableView* table_;  // lives as long as its widget, held by `widget_`
    GRef<GtkWidget> widget_;
    Gtk::Widget* view_ = nullptr;  // wraps `widget_`
    Gtk::Button close_;
};

}  // namespace velmora
