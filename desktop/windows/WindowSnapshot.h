#pragma once
// A window's content rendered to a PNG, as it is drawn now: how the extensions' windows
// are looked at in tests and bug reports.

#include <gtk/gtk.h>

#include <string>

namespace velmora::windows {

// False while the window has no size yet (not laid out) or nothing could be drawn.
bool saveWindowSnapshot(GtkWindow* window, const std::string& pngPath);
// The same for any surface of its own: a window, or an open popover (drawn apart from
// the window it points into).
bool saveNativeSnapshot(GtkNative* native, const std::string& pngPath);

}  // namespace velmora::windows
