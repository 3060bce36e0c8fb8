#pragma once
// Popovers a screen reader can name: GTK names a popover nobody named, and the parts it
// builds inside every popover (its content, the pages of a menu), after their classes
// ("GtkPopoverMenu", "GtkPopoverContent", "GtkStackPage").

#include <gtk/gtk.h>

#include <string>

namespace velmora::windows {

// Names `popover`, and the parts inside it as it shows, for what it offers.
void namePopover(GtkPopover* popover, const std::string& name);
// Names the parts of every popover of this process as they show: after the name
// `namePopover` gave the popover (the editor's completions after what they are), its
// buttons labelled with a mnemonic by their text, its empty labels left out.
// Installed once; later calls do nothing.
void nameEveryPopover();

}  // namespace velmora::windows
