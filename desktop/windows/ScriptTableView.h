#pragma once
// A script's UITable as every window that shows one draws it (the app's table screen,
// the windows of notification-run scripts, the intents UI window): one list row per
// table row, its cells side by side with widths by weight and inset from the window's
// edges, each row as high as the script asked (its separator line inside it). Row
// widgets exist only for the rows on screen and near it, and are filled again as the
// list scrolls, so a table of a hundred thousand rows shows at once. Each row is named
// for screen readers by what its cells show, and its buttons answer a screen reader's
// press whether or not the row is on screen.
//
// With a script behind the table, rows with a select function can be activated and
// button cells call their tap function; a selection or tap that dismisses closes the
// presentation first and runs the script's function after. Without one (a table read
// back from its stored form) rows do not activate, buttons are inactive and images at
// web addresses are not fetched.
//
// GTK's C library only: the resident delivers notifications without the C++ bindings.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class UITableBridge;
class UITableRowBridge;

}  // namespace velmora

namespace velmora::windows {

class ScriptTableView {
public:
    struct Host {
        // Closes the presentation that shows the table, then runs `then`. None: no script
        // stands behind the table.
        std::function<void(std::function<void()> then)> dismissThen;
    };

    // A new view of `table`; it lives as long as its widget, which starts floating, as
    // a new GTK widget does.
    static ScriptTableView& create(std::shared_ptr<UITableBridge> table, Host host);

    // The scrolled window that holds the list.
    GtkWidget* widget() const { return scroller_; }
    GtkListView* list() const { return list_; }
    // Takes the table's rows anew and fills every shown row again (the table's reload).
    void reloadRows();

    // What a screen reader calls a row: the texts of its cells in order, an image as
    // "Image", a button by its title, joined by ", ".
    static std::string accessibleRowName(const UITableRowBridge& row);

    ~ScriptTableView();
    ScriptTableView(const ScriptTableView&) = delete;
    ScriptTableView& operator=(const ScriptTableView&) = delete;

private:
    struct Rows;
    ScriptTableView(std::shared_ptr<UITableBridge> table, Host host);

    std::shared_ptr<Rows> rows_;
    GtkWidget* scroller_ = nullptr;  // owns this view
    GtkListView* list_ = nullptr;    // inside scroller_
};

}  // namespace velmora::windows
