#pragma once
// The app's shortcuts window (Ctrl+?): a GtkShortcutsWindow that lists the groups of key
// commands it is given. GTK 4.8 fills such a window only through a builder definition,
// so the window is read from one written here, every text escaped.

#include "Velmora/shell/model/KeyCommandOverview.h"

#include <gtk/gtk.h>

#include <vector>

namespace velmora {

// A new window, not yet shown. GTK keeps it among its toplevels until it is closed,
// then frees it.
GtkWindow* makeShortcutsWindow(const std::vector<KeyCommandOverviewGroup>& groups);

}  // namespace velmora
