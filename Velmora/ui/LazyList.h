#pragma once
// The screens' long lists: a list view that builds row widgets only for the rows on
// screen (see desktop/windows), with gtkmm's list items.

#include "desktop/windows/LazyListView.h"

#include <gtkmm.h>

#include <cstddef>
#include <functional>

namespace velmora::ui {

// What a lazy list does with its row widgets: `setup` makes the widget a row shows
// (once per row widget), `bind` fills it with the row at a position (each time the
// widget comes to show another row), `unbind` lets go of what bind attached. Both get
// the list item, for its child and its activatable flag.
struct LazyListRows {
    std::function<void(Gtk::ListItem&)> setup;
    std::function<void(Gtk::ListItem&, std::size_t position)> bind;
    std::function<void(Gtk::ListItem&)> unbind;
};

// A list view over `positions` whose rows `rows` builds. The view is managed: it belongs
// to the container it is put into. Selection is off.
Gtk::ListView* makeLazyList(const windows::PositionList& positions, LazyListRows rows);

}  // namespace velmora::ui
