// The code editor in a real window: the line commands on the text view's own buffer
// and selection, and what they leave alone when the view is read-only, as it is over a
// script that could not be opened.

#include "Velmora/editor/CodeTextView.h"
#include "Velmora/editor/ScriptEditorScreen.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(CodeTextView, LineCommandsLeaveAReadOnlyTextAlone) {
    ASSERT_TRUE(test::ensureDisplay());
    struct Command {
        const char* name;
        std::function<void(CodeTextView&)> run;
    };
    const Command commands[] = {
        {"indent", [](CodeTextView& view) { view.indent(); }},
        {"unindent", [](CodeTextView& view) { view.unindent(); }},
        {"toggle comment", [](CodeTextView& view) { view.toggleComment(); }},
        {"opening parenthesis", [](CodeTextView& view) { view.insertPair(U"(", U")", true); }},
        {"closing brace", [](CodeTextView& view) { view.insertPair(U"{", U"}", false); }},
    };
    Gtk::Window window;
    CodeTextView view;
    window.set_child(view.widget());
    window.present();
    for (const auto& command : commands) {
        view.setText("  log('x')\n    \n");
        view.setEditable(false);
        // The cursor on the line of only indentation, where every command would change something.
        GtkTextIter line;
        gtk_text_buffer_get_iter_at_offset(GTK_TEXT_BUFFER(view.buffer()), &line, 15);
        gtk_text_buffer_place_cursor(GTK_TEXT_BUFFER(view.buffer()), &line);
        command.run(view);
        EXPECT_EQ(view.text(), "  log('x')\n    \n") << command.name;
    }
    window.unset_child();
}

TEST(CodeTextView, ASelectionMadeBackwardsKeepsItsCursorAtTheStart) {
    ASSERT_TRUE(test::ensureDisplay());
    struct Case {
        const char* name;
        std::function<void(CodeTextView&)> run;
        int start, end;  // the selection afterwards
    };
    // "a\n  b\nc" with "a\n  b" selected from its end up to its start.
    const Case cases[] = {
        {"indent", [](CodeTextView& view) { view.indent(); }, 2, 9},
        {"unindent", [](CodeTextView& view) { view.unindent(); }, 0, 3},
        {"toggle comment", [](CodeTextView& view) { view.toggleComment(); }, 0, 11},
        {"parentheses", [](CodeTextView& view) { view.insertPair(U"(", U")", true); }, 0, 7},
    };
    Gtk::Window window;
    CodeTextView view;
    window.set_child(view.widget());
    window.present();
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(view.buffer());
    for (const auto& c : cases) {
        view.setText("");
        view.setText("a\n  b\nc");
        GtkTextIter start, end;
        gtk_text_buffer_get_iter_at_offset(buffer, &start, 0);
        gtk_text_buffer_get_iter_at_offset(buffer, &end, 5);
        gtk_text_buffer_select_range(buffer, &start, &end);  // the cursor, then the other end
        c.run(view);
        GtkTextIter cursor, bound;
        gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
        gtk_text_buffer_get_iter_at_mark(buffer, &bound, gtk_text_buffer_get_selection_bound(buffer));
        EXPECT_EQ(gtk_text_iter_get_offset(&cursor), c.start) << c.name << ": " << view.text();
        EXPECT_EQ(gtk_text_iter_get_offset(&bound), c.end) << c.name << ": " << view.text();
    }
    window.unset_child();
}

TEST(CodeTextView, TheScriptScreenOfAnUnopenedScriptStaysEmpty) {
    ASSERT_TRUE(test::ensureDisplay());
    // Without a script the screen shows an empty, read-only editor; its key commands
    // (Ctrl+/ among them) reach the editor all the same.
    Gtk::Window window;
    auto screen = std::make_shared<ScriptEditorScreen>(nullptr);
    window.set_child(screen->view());
    window.present();
    ASSERT_FALSE(screen->editor().isEditable());
    screen->toggleComment();
    screen->indent();
    EXPECT_EQ(screen->editor().text(), "");
    EXPECT_FALSE(screen->hasUnsavedChanges());
    window.unset_child();
}

}  // namespace
}  // namespace velmora
