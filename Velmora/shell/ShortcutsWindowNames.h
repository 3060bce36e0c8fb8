#pragma once
// Names the parts GTK builds inside the window of key commands (its search, its section
// menu, its pages, the key combinations, the scroll bars) and hides its decorative
// icons: left as they are, a screen reader reads them out as their widget classes.

#include <gtk/gtk.h>

namespace velmora {

void nameShortcutsWindowParts(GtkWindow* window);

}  // namespace velmora
