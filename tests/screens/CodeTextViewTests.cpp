// The code editor in a real window: what its line commands do to the text view's
// buffer when the view is read-only, as it is over a script that could not be opened.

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
