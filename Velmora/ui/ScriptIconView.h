#pragma once
// A script's icon beside its name in the rows that name a script: the coloured square
// with its sheen and the glyph, 33 points, or a grey square without a glyph for a script
// whose file is gone. Only for the eye: the row's text names the script.

#include "VelmoraKit/storage/FileRepresentation.h"

#include <gtkmm.h>

namespace velmora {

class ScriptIconView : public Gtk::Overlay {
public:
    ScriptIconView();
    // Null: the grey square of a missing script.
    void setScript(const FileRepresentationPtr& script);

private:
    Gtk::DrawingArea background_;
    Gtk::Label glyph_;
    std::optional<Color> color_;
};

}  // namespace velmora
