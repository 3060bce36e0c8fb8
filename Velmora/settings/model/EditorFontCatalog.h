#pragma once
// The editor's fonts as the font pickers offer them: five families, each with the
// faces the family picker opens and the face its name is drawn in, and the rows of one
// family's picker with the checkmark at the stored font.

#include "VelmoraKit/settings/EditorFont.h"

#include <string>
#include <vector>

namespace velmora {

struct EditorFontGroup {
    // The family's name in the list and the title of its font picker (not translated).
    std::string name;
    // The family's faces, in the order its picker lists them.
    std::vector<EditorFont> fonts;
    // The face the family's name is drawn in.
    EditorFont regular;
};

// System, Menlo, Anka/Coder, Fira Code and JetBrains Mono, in that order; together they
// hold each editor font once.
const std::vector<EditorFontGroup>& editorFontGroups();

struct EditorFontRow {
    EditorFont font;
    std::string title;
    bool showsCheckmark = false;
    bool operator==(const EditorFontRow&) const = default;
};

// One row per face of the family; only the stored font's row is checked (none when the
// stored font is of another family).
std::vector<EditorFontRow> editorFontRows(const EditorFontGroup& group, EditorFont stored);

}  // namespace velmora
