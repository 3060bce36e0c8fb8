#pragma once
// The code editor: a GtkSourceView with JavaScript highlighting, the editor's looks
// (two style schemes among the resources), the user's font, line numbers and
// indentation, and the editing rules of LineEditing applied to what the user types.
// GtkSourceView's own auto-indent and indent-on-tab stay off: the rules here are the
// only ones, and text set by the program never goes through them.

#include "Velmora/editor/LineNumberGutter.h"
#include "Velmora/editor/model/EditorAppearance.h"
#include "Velmora/editor/model/LineEditing.h"
#include "platform/GRef.h"

#include <gtkmm.h>
#include <gtksourceview/gtksource.h>

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class CodeTextView {
public:
    CodeTextView();
    ~CodeTextView();
    CodeTextView(const CodeTextView&) = delete;
    CodeTextView& operator=(const CodeTextView&) = delete;

    // The scrolled editor, ready to be put into a screen.
    Gtk::Widget& widget() { return scroller_; }
    GtkSourceView* sourceView() const { return view_; }
    GtkSourceBuffer* buffer() const { return buffer_.get(); }

    std::string text() const;
    // Replaces the whole text without the typing rules and without undo history; an
    // equal text leaves the buffer (and its cursor) alone.
    void setText(const std::string& text);
    void setEditable(bool editable);
    bool isEditable() const;

    void applySettings(const EditorSettings& settings, EditorTheme theme);
    // Room at the bottom that something floats over (the toolbar): the last lines can
    // scroll clear of it, and the cursor the keys move is kept above it.
    void setBottomInset(int inset);
    EditorTheme theme() const { return theme_; }
    const LineEditing& lineEditing() const { return editing_; }

    // The line commands, each one undoable step.
    void indent();
    void unindent();
    void toggleComment();
    void insertPair(std::u32string_view opening, std::u32string_view closing, bool insertsOpening);

    // A key as the view's key handler sees it; true when a typing rule handled it.
    bool handleKeyPress(guint keyval, Gdk::ModifierType state) { return onKeyPressed(keyval, 0, state); }

    // Told after every change of the text and of the selection.
    std::function<void()> onTextChanged;
    std::function<void()> onSelectionChanged;
    // Tab without modifiers; true when it was handled (otherwise the view inserts a tab).
    std::function<bool()> onTab;
    // Whether the completion popup shows: Return and Tab then choose from it.
    std::function<bool()> isCompletionShowing;

private:
    using Rule = std::function<std::optional<TextEdit>(std::u32string_view, TextRange)>;
    // Runs a rule over the lines around the selection (plus one character on each side,
    // which the empty-line test looks at), so a keystroke costs the same in a long script.
    bool run(const Rule& rule);
    bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType state);
    // After the frames that show the moved cursor: scrolls it out from under the inset.
    void cursorDidMove();
    void watchNextFrame();
    void stopWatchingFrames();
    void keepCursorClear();

    Gtk::ScrolledWindow scroller_;
    GtkSourceView* view_ = nullptr;
    GRef<GtkSourceBuffer> buffer_;
    std::unique_ptr<LineNumberGutter> lineNumbers_;
    GtkEventController* focus_ = nullptr;  // the view's
    Glib::RefPtr<Gtk::CssProvider> css_;
    LineEditing editing_{U"  "};
    EditorTheme theme_ = EditorTheme::light;
    bool settingText_ = false;
    int bottomInset_ = 0;
    GdkFrameClock* waitingClock_ = nullptr;
    gulong afterPaint_ = 0;
    // Frames still to look at after a cursor move although the view does not scroll (its
    // scroll may begin a frame later), and its scroll position at the last one.
    int framesToWatch_ = 0;
    double lastScrollValue_ = 0;
};

// The family is known to the font system of this process.
bool isFontFamilyInstalled(std::string_view family);

}  // namespace velmora
