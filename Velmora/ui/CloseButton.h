#pragma once
// The Close button at the leading end of a presented screen's bar: a text button in the
// done style that ends the screen, as Escape does; the window presenting the screen then
// shows no close control of its own beside it.
//
//   ui::addCloseButton(screen, close_, [weak] { if (auto shown = weak.lock()) shown->dismiss(); });

#include "Velmora/ui/Screen.h"

#include <functional>

namespace velmora::ui {

// `close` runs on each press; it may be empty while the screen is not yet shown.
void addCloseButton(Screen& screen, Gtk::Button& button, std::function<void()> close);

}  // namespace velmora::ui
