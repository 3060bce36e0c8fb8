#pragma once
// Draws a label's text in an editor font, as the font pickers and the editor settings
// show each font's name in its own face. A face that is not installed is drawn in the
// editor's stand-in for it, as the editor itself would draw it.

#include "VelmoraKit/settings/EditorFont.h"

#include <gtkmm.h>

namespace velmora {

// `size` in the desktop's points (device-independent pixels).
void setEditorFont(Gtk::Label& label, EditorFont font, double size);

}  // namespace velmora
