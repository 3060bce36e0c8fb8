/*
 * Turns an editor font into one Pango font attribute on the label, leaving the text itself
 * untouched.
 */
#include "Velmora/settings/EditorFontLabel.h"

#include "Velmora/editor/CodeTextView.h"
#include "Velmora/editor/model/EditorAppearance.h"

namespace velmora {

void setEditorFont(Gtk::Label& label, EditorFont font, double size) {
    const EditorFontFace face = editorFontFace(font, &isFontFamilyInstalled);
    Pango::FontDescription description;
    description.set_family(face.family);
    description.set_weight(static_cast<Pango::Weight>(face.weight));
    // Pango sizes are integers in units of 1/PANGO_SCALE, so 16 becomes 16 * 1024 = 16384.
    description.set_absolute_size(size * PANGO_SCALE);
    Pango::AttrList attributes;
    auto attribute = Pango::Attribute::create_attr_font_desc(description);
    attributes.insert(attribute);
    label.set_attributes(attributes);
}

}  // namespace velmora
