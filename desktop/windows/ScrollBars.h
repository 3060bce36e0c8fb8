#pragma once
// Scroll bars a screen reader can name: GTK leaves them, and the range inside each,
// unnamed, so they read as their widget class.

#include <gtk/gtk.h>

namespace velmora::ui {

// Names `scroller`'s bars for what they move.
void nameScrollBars(GtkScrolledWindow* scroller);

}  // namespace velmora::ui
