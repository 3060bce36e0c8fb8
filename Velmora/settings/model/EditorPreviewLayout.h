#pragma once
// The editor settings' preview row, without GTK: its height, the sample script it shows
// in the user's indentation, and where the sample goes within the row.

#include <string>

namespace velmora {

// The editor settings' preview row.
struct EditorPreviewCellMetrics {
    static constexpr double height = 200;
    static constexpr const char* borderImageName = "insetted_group_border";
};
// The sample the settings screens preview: five lines, the third and fourth indented by
// one tab.
inline constexpr const char* kEditorPreviewSampleScript =
    "let myVar = \"Hello world!\"\nif (myVar.match(/hello/i) == true) {\n\tlet favNum = 42\n\tlog(favNum)\n}";
// The sample with every tab replaced by the indentation the user types.
std::string editorPreviewText(const std::string& sample, const std::string& indentationText);
// Where the sample script goes in the row: the spacings above and below it as far as
// the row has room (a negative spacing or one that is not a number counts as none), and
// the height left for the text between them.
struct EditorPreviewLayout {
    double top = 0;
    double text = EditorPreviewCellMetrics::height;
    double bottom = 0;
    bool operator==(const EditorPreviewLayout&) const = default;
};
EditorPreviewLayout editorPreviewLayout(double topSpacing, double bottomSpacing);

}  // namespace velmora
