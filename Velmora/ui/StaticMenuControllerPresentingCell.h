#pragma once
// A row whose value the user copies from a menu: its menu holds one item, Copy, which
// puts the row's copy text on the clipboard as plain text (and empties the clipboard
// when the row has none). The row opens the menu when it is activated (a click, Enter),
// on a right click, a long press or the Menu key; the screen that holds the row may open
// it too (`presentMenu`).

#include "Velmora/ui/TableCell.h"

#include <functional>
#include <optional>
#include <string>

namespace velmora::ui {

class StaticMenuControllerPresentingCell : public TableCell {
public:
    explicit StaticMenuControllerPresentingCell(TableCellStyle style = TableCellStyle::value1,
                                                std::string reuseIdentifier = "StaticMenuControllerPresentingCell");
    ~StaticMenuControllerPresentingCell() override;

    std::optional<std::string> copyText;
    // Called after Copy put the text on the clipboard: the screen's feedback.
    std::function<void()> didCopy;

    // Opens the menu pointing at the row (or at `x`, `y` inside it).
    void presentMenu(std::optional<std::pair<double, double>> at = std::nullopt);
    // What Copy does.
    void copy();
    // The menu's items (their titles), for whoever checks what it offers.
    Glib::RefPtr<Gio::Menu> menuModel() const { return menuModel_; }
    Gtk::PopoverMenu* menu() const { return menu_; }

private:
    Glib::RefPtr<Gio::Menu> menuModel_;
    Gtk::PopoverMenu* menu_ = nullptr;
    sigc::connection listActivation_;
};

}  // namespace velmora::ui
