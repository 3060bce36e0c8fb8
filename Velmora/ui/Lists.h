#pragma once
// List and grid helpers. Lists are Gtk::ListBox with section header rows (a table view
// with sections); grids are Gtk::GridView over a Gio::ListStore of `Item<T>` objects
// (a collection view). What a screen shows — sections, rows, texts — comes from its
// model; these helpers only bind it.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::ui {

// One row of a sectioned list: a title, an optional subtitle, and what activating it does.
struct ListRow {
    Glib::ustring title;
    Glib::ustring subtitle;
    std::function<void()> activate;
    // Extra classes for the row (e.g. "destructive").
    std::vector<Glib::ustring> cssClasses;
};
struct ListSection {
    std::optional<Glib::ustring> header;
    std::vector<ListRow> rows;
    std::optional<Glib::ustring> footer;
};

// Replaces the list's rows with the sections' rows; titled sections get a header label
// above their first row, and footers a dim label below the last. Returns the row widgets.
std::vector<Gtk::ListBoxRow*> fillList(Gtk::ListBox& list, const std::vector<ListSection>& sections);
// Removes every row.
void clearList(Gtk::ListBox& list);

// A GObject holding one value, for Gio::ListStore.
template <typename T>
class Item : public Glib::Object {
public:
    static Glib::RefPtr<Item> create(T value) { return Glib::make_refptr_for_instance(new Item(std::move(value))); }
    const T& value() const { return value_; }
    T& value() { return value_; }

protected:
    explicit Item(T value) : Glib::ObjectBase(typeid(Item)), value_(std::move(value)) {}

private:
    T value_;
};

// A grid of the store's items: `setup` makes a cell's widget once, `bind` fills it with
// an item, each time the cell shows another item.
template <typename T>
Gtk::GridView* makeGrid(const Glib::RefPtr<Gio::ListStore<Item<T>>>& store, std::function<Gtk::Widget*()> setup,
                        std::function<void(Gtk::Widget&, const T&)> bind) {
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([setup](const Glib::RefPtr<Gtk::ListItem>& item) { item->set_child(*setup()); });
    factory->signal_bind().connect([bind](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto object = std::dynamic_pointer_cast<Item<T>>(item->get_item());
        if (object && item->get_child()) bind(*item->get_child(), object->value());
    });
    auto selection = Gtk::NoSelection::create(store);
    return Gtk::make_managed<Gtk::GridView>(selection, factory);
}

}  // namespace velmora::ui
