/*
 * Gives a table row a one-item menu and carries that item out. The constructor routes activation,
 * secondary click, long press and the menu keys to `presentMenu`, which points a popover at the
 * press or the row. Choosing the item triggers the row's own action, which runs `copy`; `copyText`
 * and `didCopy` are read only then.
 */
#include "Velmora/ui/StaticMenuControllerPresentingCell.h"

#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/PopoverNames.h"

namespace velmora::ui {

StaticMenuControllerPresentingCell::StaticMenuControllerPresentingCell(TableCellStyle style, std::string reuseIdentifier)
    : TableCell(style, std::move(reuseIdentifier)) {
    // The popover is parented to the row, so its item finds "cell.copy" by searching up the widget
    // tree for this group.
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("copy", [this] { copy(); });
    insert_action_group("cell", actions);
    menuModel_ = Gio::Menu::create();
    menuModel_->append(localized(Localizable::staticMenuCopyTitle()), "cell.copy");

    // Pressing the row (a click, Enter) asks for its menu: the row does nothing else. The
    // list it is in reports the press.
    set_activatable(true);
    // Runs again at each change of parent: the old list's connection goes first, so a moved row
    // answers only its current list, and a row without one answers none.
    property_parent().signal_changed().connect([this] {
        listActivation_.disconnect();
        if (auto* list = dynamic_cast<Gtk::ListBox*>(get_parent()))
            listActivation_ = list->signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
                // The list emits this for whichever row was activated, so the others are filtered
                // out.
                if (row == this) presentMenu();
            });
    });
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([this](int, double x, double y) { presentMenu(std::make_pair(x, y)); });
    add_controller(click);
    auto press = Gtk::GestureLongPress::create();
    press->signal_pressed().connect([this](double x, double y) { presentMenu(std::make_pair(x, y)); });
    add_controller(press);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) {
            const bool shiftF10 = key == GDK_KEY_F10 && (modifiers & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            if (key != GDK_KEY_Menu && !shiftF10) return false;
            presentMenu();
            return true;
        },
        false);
    add_controller(keys);
}

StaticMenuControllerPresentingCell::~StaticMenuControllerPresentingCell() {
    listActivation_.disconnect();
    // A popover attached with `set_parent` must be unparented before its parent is finalized. It
    // is null if the menu was never opened.
    if (menu_) menu_->unparent();
}

void StaticMenuControllerPresentingCell::presentMenu(std::optional<std::pair<double, double>> at) {
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(menuModel_);
        menu_->set_parent(*this);
        menu_->set_has_arrow(true);
        // Named by what it offers (Copy), not by its class.
        windows::namePopover(GTK_POPOVER(menu_->gobj()), localized(Localizable::staticMenuCopyTitle()));
    }
    // Fractions are cut off: a press at (40.7, 12.2) gives a one-pixel target at (40, 12).
    if (at) menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(at->first), static_cast<int>(at->second), 1, 1));
    else menu_->set_pointing_to(Gdk::Rectangle(0, 0, get_width(), get_height()));
    menu_->popup();
}

void StaticMenuControllerPresentingCell::copy() {
    auto clipboard = get_clipboard();
    if (copyText) clipboard->set_text(*copyText);
    // No text: the clipboard holds nothing afterwards, rather than what it held before.
    else gdk_clipboard_set_content(clipboard->gobj(), nullptr);
    // Runs on both paths, so also after the clipboard was emptied.
    if (didCopy) didCopy();
}

}  // namespace velmora::ui
