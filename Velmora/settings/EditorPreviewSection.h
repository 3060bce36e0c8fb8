#pragma once
// The preview row the editor settings and both font pickers show below their rows: the
// sample script as the editor draws it with the user's settings, in a section of its own.

#include "Velmora/settings/EditorPreviewCell.h"

#include <gtkmm.h>

namespace velmora {

class EditorPreviewSection : public Gtk::ListBox {
public:
    EditorPreviewSection();
    EditorPreviewCell& cell() { return *cell_; }

private:
    EditorPreviewCell* cell_;
};

}  // namespace velmora
