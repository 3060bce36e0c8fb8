#pragma once
// An alert: a small modal window with a title, a message, optional text fields and a
// row of buttons, Cancel leading (a column, when there are more than two, Cancel last).
// The message shows whole, and scrolls only when it is taller than the screen leaves
// room for. Each button runs its handler once, after the alert has closed, with
// the texts of the fields. Escape and the window's close request are the cancel
// button (or close silently when there is none); Enter in a field is the default
// button.
//
//   auto alert = ui::AlertWindow::create("Rename", "Enter a new name");
//   alert->addTextField("Name", current);
//   alert->addAction("Cancel", ui::AlertWindow::Style::cancel);
//   alert->addAction("Rename", ui::AlertWindow::Style::defaultAction,
//                    [](const std::vector<std::string>& texts) { ... });
//   alert->present(parentWindow);   // the alert keeps itself alive while it shows

#include "platform/GRef.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::ui {

class AlertWindow : public std::enable_shared_from_this<AlertWindow> {
public:
    enum class Style { defaultAction, cancel, destructive };
    using Handler = std::function<void(const std::vector<std::string>& texts)>;

    static std::shared_ptr<AlertWindow> create(Glib::ustring title, Glib::ustring message = {});
    ~AlertWindow();

    Gtk::Entry& addTextField(const Glib::ustring& placeholder, const Glib::ustring& text = {});
    // A field for a secret: it shows a bullet per character and holds nothing else, so
    // no accessibility client reads the text; texts() gives the text typed.
    Gtk::PasswordEntry& addSecureTextField(const Glib::ustring& placeholder, const Glib::ustring& text = {});
    Gtk::Button& addAction(const Glib::ustring& title, Style style, Handler handler = {});
    // With no-argument handlers, for alerts without text fields.
    Gtk::Button& addAction(const Glib::ustring& title, Style style, std::function<void()> handler);

    void present(Gtk::Window& parent);
    // Closes the alert as its cancel button would, or silently when it has none.
    void cancel();
    bool isClosed() const { return closed_; }

    Gtk::Window& window() { return window_; }
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& messageLabel() { return message_; }
    std::vector<std::string> texts() const;

private:
    AlertWindow(Glib::ustring title, Glib::ustring message);
    void choose(std::size_t index);
    void chooseDefault();
    void addField(Gtk::Widget& field, Gtk::Editable& editable, const Glib::ustring& label);

    // Puts the buttons in their places for the row or the column they stand in.
    void arrangeButtons();
    // How tall the message may be before it scrolls, on the screen of `parent`.
    int messageRoom(Gtk::Window& parent);

    struct Action {
        Style style;
        Handler handler;
        Gtk::Button* button;
    };
    // Holds the window once it is closed and out of GTK's list; declared before it, so it
    // lets go only after the window's wrapper.
    GRef<GtkWindow> closedWindow_;
    Gtk::Window window_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL, 8};
    // Holds the message's scroller at the height the message takes at the width it is
    // drawn at (see MessageLayout), up to the room the screen leaves.
    Gtk::Box messageRoom_;
    Glib::RefPtr<Gtk::LayoutManager> messageLayout_;
    Gtk::ScrolledWindow messageScroller_;
    Gtk::Label title_, message_;
    Gtk::Box fields_{Gtk::Orientation::VERTICAL, 6};
    Gtk::ScrolledWindow buttonsScroller_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
    std::vector<Gtk::Editable*> entries_;
    // Per field: the text of a secure field, which its widget does not hold; empty for
    // the others.
    std::vector<std::function<std::string()>> secrets_;
    std::vector<Action> actions_;
    std::shared_ptr<AlertWindow> keepAlive_;
    bool closed_ = false;
};

// An action sheet: a popover menu anchored at `source`, one item per action, a
// destructive one in red. Choosing an item runs its handler once; closing the menu
// otherwise runs nothing.
struct SheetAction {
    Glib::ustring title;
    AlertWindow::Style style = AlertWindow::Style::defaultAction;
    std::function<void()> handler;
};
struct SheetOptions {
    // Above the items, saying what the choice is for.
    Glib::ustring title, message;
    // What a screen reader calls the sheet when it has neither title nor message
    // (without any name it would hear the popover's class).
    Glib::ustring accessibleName;
    // Points at the middle of `source` rather than hanging below it: a sheet that
    // belongs to a whole window.
    bool pointsAtCentre = false;
};
// Shows the sheet and returns its popover (owned by `source` until it closes).
Gtk::PopoverMenu& presentActionSheet(Gtk::Widget& source, const std::vector<SheetAction>& actions,
                                     const SheetOptions& options = {});

}  // namespace velmora::ui
