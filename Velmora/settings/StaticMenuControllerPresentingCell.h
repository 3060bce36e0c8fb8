#pragma once
// A row whose value the user copies from a menu: its menu holds one item, Copy, which
// puts the row's copy text on the clipboard as plain text (and empties the clipboard
// when the row has none). The row opens the menu on a right click, a long press or the
// Menu key; the screen that holds the row may open it too (`presentMenu`).

#include "Velmora/ui/TableCell.h"

#include <optional>
#include <string>

namespace velmora {

class StaticMenuControllerPresentingCell : public ui::TableCell {
public:
    explicit StaticMenuControllerPresentingCell(ui::TableCellStyle style = ui::TableCellStyle::value1,
                                                std::string reuseIdentifier = "StaticMenuControllerPresentingCell");
    ~StaticMenuControllerPresentingCell() override;

    std::optional<std::string> copyText;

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
};

}  // namespace velmora
