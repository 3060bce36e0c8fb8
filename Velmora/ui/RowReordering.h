#pragma once
// Rows the user can put in another order: a movable row is dragged onto another movable
// row of the same list, or moved one place with Alt+Up and Alt+Down while it has the
// focus. A drop anywhere else leaves it where it was. The owner moves its entry and
// shows its rows anew when told.

#include <gtkmm.h>

#include <functional>

namespace velmora {

// `index` is the row's place among the `count` movable rows of `list`.
void makeRowMovable(Gtk::ListBox& list, Gtk::ListBoxRow& row, std::size_t index, std::size_t count,
                    std::function<void(std::size_t from, std::size_t to)> move);

}  // namespace velmora
