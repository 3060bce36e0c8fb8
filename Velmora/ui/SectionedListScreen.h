#pragma once
// The frame of a screen that lists things in sections, as the notification and voice
// shortcut lists do: an add button in the bar; three pages (what shows until the first
// list is built, the empty view with its own add button, and the sections in a
// scroller); each section a header, a boxed list and a footer; a row's context menu at
// the pointer and the Delete key on a row; and an alert for what went wrong. What the
// rows show, what their menu offers, what adding does and when the list is rebuilt stay
// the screen's own.

#include "Velmora/ui/Screen.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ListEmptyView;

namespace ui {

class SectionedListScreen : public Screen {
public:
    ~SectionedListScreen() override;
    Gtk::Widget& view() override { return pages_; }

protected:
    struct Texts {
        // The screen's title, which also names the page of sections.
        std::string title;
        // The add buttons' title (the bar's, and the empty view's).
        std::string addTitle;
        std::string emptyTitle, emptyDescription;
        // The name of the page shown until the first list is built.
        std::string loadingTitle;
    };
    // `loading`: what shows until the first list (a blank page when null). `add` runs for
    // either add button.
    SectionedListScreen(const Texts& texts, std::unique_ptr<Gtk::Widget> loading, std::function<void()> add);

    Gtk::Stack& pages() { return pages_; }
    // The empty view while there is nothing to list, else the sections.
    void showPage(bool empty);

    // Takes every section out, and closes a row's menu, before the sections are added anew.
    void clearSections();
    // Adds a section below the others and gives its list, which the screen fills. A
    // section without a header stands apart by a margin; `name` is what a screen reader
    // calls its list; an empty footer is left out.
    Gtk::ListBox& appendSection(const std::optional<std::string>& header, const std::string& footer, const std::string& name);

    // One entry of a row's context menu; `name` is its action's name in `group`.
    struct RowAction {
        std::string name, title;
        std::function<void()> run;
    };
    // A secondary click on `row` opens its menu at the pointer; Delete, the keypad's
    // Delete or Backspace on it runs `remove`.
    void addRowActions(Gtk::ListBoxRow& row, const std::string& group, std::vector<RowAction> actions,
                       std::function<void()> remove);

    // An alert with OK over the screen's window, when it is shown.
    void showMessage(const std::string& title, const std::string& message);

private:
    void showContextMenu(Gtk::Widget& row, const std::string& group, const std::vector<RowAction>& actions, double x, double y);

    Gtk::Button* add_ = nullptr;
    Gtk::Stack pages_;
    std::unique_ptr<Gtk::Widget> loading_;
    std::unique_ptr<ListEmptyView> empty_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box sections_{Gtk::Orientation::VERTICAL, 6};
    Gtk::PopoverMenu* menu_ = nullptr;
};

}  // namespace ui
}  // namespace velmora
