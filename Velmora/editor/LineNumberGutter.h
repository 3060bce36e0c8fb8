#pragma once
// The code editor's line numbers: a column in the view's left gutter with the number of
// every line, right-aligned a few points short of the code, and the mark of the line
// that holds the cursor. The mark is a strip across the gutter beside that line, drawn
// only while the numbers show and the user edits (the view has the keys), with the
// line's number in bold; the code itself gets no band. A line that wraps has one number,
// beside its first row, and its mark covers all its rows.
//
// GtkSourceView's own line numbers stay off: they mark the current line only together
// with a band across the code, and mark it whenever the band is on.

#include <gtksourceview/gtksource.h>

#include <string_view>

namespace velmora {

class LineNumberGutter {
public:
    // Adds the column to the view's left gutter, hidden until `setShown(true)`.
    explicit LineNumberGutter(GtkSourceView* view);
    LineNumberGutter(const LineNumberGutter&) = delete;
    LineNumberGutter& operator=(const LineNumberGutter&) = delete;

    // The numbers (and with them the gutter) show or not.
    void setShown(bool shown);
    bool isShown() const;
    // Whether the user is editing: the mark shows only then.
    void setEditing(bool editing);
    // The width the gutter keeps at least, and the mark's colour (CSS).
    void setLook(int width, std::string_view markColor);
    // Told after every change of the text (more digits may need more room) and every
    // move of the cursor (the mark follows it).
    void textChanged();
    void cursorMoved();

private:
    GtkSourceView* view_;
    GtkSourceGutterRenderer* renderer_;  // the gutter's
};

}  // namespace velmora
