#pragma once
// Scroll bars a screen reader can name: GTK leaves them, and the range inside each,
// unnamed, so they read as their widget class.

#include <gtk/gtk.h>

namespace velmora::windows {

// Names a scroll bar, and the range inside it, `label`.
void nameScrollBar(GtkWidget* bar, const char* label);
// Names `scroller`'s bars for what they move.
void nameScrollBars(GtkScrolledWindow* scroller);
// Names the bars of `root`, if it is a scrolled window, and of every scrolled window
// below it, shown or not.
void nameScrollBarsWithin(GtkWidget* root);
// Names the bars of every scrolled window of this process as it is shown, so a window
// built anywhere (a screen, a row's preview, an alert) never reads out as its class.
// Installed once; later calls do nothing.
void nameEveryScrollBar();

}  // namespace velmora::windows
