#pragma once
// The rows of settings-like lists (the app's settings, a script's settings, the
// notification editor and its schedule picker): one line within the row's margins, its
// title at the leading edge taking the room the rest leaves, then what the owner appends
// (a detail, a switch, a disclosure arrow; an icon may go before the title). A row that
// does something when pressed holds its line in a SettingsRowButton; a row with a control
// of its own (a switch) shows the line as it is.

#include <gtkmm.h>

namespace velmora::ui {

struct SettingsRowMargins {
    int horizontal = 10;
    int vertical = 8;
};

class SettingsRowLine : public Gtk::Box {
public:
    explicit SettingsRowLine(const Glib::ustring& title, SettingsRowMargins margins = {});
    Gtk::Label& titleLabel() { return title_; }
    // A detail in the secondary colour after what the line holds; hidden while empty.
    Gtk::Label& appendDetail(const Glib::ustring& text);
    // The arrow of a row that leads to another screen; a screen reader skips it.
    void appendDisclosureIndicator();

private:
    Gtk::Label title_;
};

// A flat button filling the row around its line, named after the line's title for a
// screen reader (an owner whose title changes names it again).
class SettingsRowButton : public Gtk::Button {
public:
    explicit SettingsRowButton(SettingsRowLine& line);
};

// A list row holding a row button, for lists whose rows are not buttons themselves.
Gtk::ListBoxRow* settingsListRow(SettingsRowButton& button);

}  // namespace velmora::ui
