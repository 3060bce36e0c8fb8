#pragma once
// A window's content rendered to a PNG, as it is drawn now: how the extensions' windows
// are looked at in tests and bug reports.

#include <gtk/gtk.h>

#include <string>

namespace velmora::windows {

// False while the window has no size yet (not laid out) or nothing could be drawn.
bool saveWindowSnapshot(GtkWindow* window, const std::string& pngPath);

}  // namespace velmora::windows
