// One keystroke in the script screen on a 20,000-line script: the typing rules (a line
// break with its indentation, a closing brace) and every change callback the screen
// runs (autosave timer, completion request). Needs a display.

#include "ScriptSource.h"

#include "Velmora/editor/ScriptEditorScreen.h"

#include <gtkmm/init.h>

#include <benchmark/benchmark.h>

#include <fstream>

using namespace velmora;

namespace {

struct Fixture {
    std::string folder;
    std::shared_ptr<ScriptEditorScreen> screen;
    GtkWidget* window = nullptr;

    Fixture() {
        char name[] = "/tmp/velmora-bench-XXXXXX";
        folder = g_mkdtemp(name);
        g_setenv("XDG_DATA_HOME", folder.c_str(), TRUE);
        std::ofstream(folder + "/Long.js") << benchmarkScript(20000);
        screen = std::make_shared<ScriptEditorScreen>(std::make_shared<FileRepresentation>(folder + "/Long.js"));
        window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(screen->view().gobj()));
        gtk_window_present(GTK_WINDOW(window));
        gtk_widget_grab_focus(GTK_WIDGET(screen->editor().sourceView()));
        for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) {}
        // The cursor in the middle of the script, inside a block.
        GtkTextIter middle;
        gtk_text_buffer_get_iter_at_line(GTK_TEXT_BUFFER(screen->editor().buffer()), &middle, 10003);
        gtk_text_iter_forward_to_line_end(&middle);
        gtk_text_buffer_place_cursor(GTK_TEXT_BUFFER(screen->editor().buffer()), &middle);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void settle() {
    for (int i = 0; i < 3 && g_main_context_iteration(nullptr, FALSE); ++i) {}
}

GtkTextBuffer* buffer() {
    return GTK_TEXT_BUFFER(fixture().screen->editor().buffer());
}

// Each iteration types one key, then (untimed) takes back everything the case did, so
// every iteration types into the same text. The highlighter's idle re-scan and the deferred
// completion request are not part of the keystroke. A few main-loop turns between keystrokes let the view lay out and scroll
// as it would between a user's keys.
void BM_Keystroke(benchmark::State& state, guint keyval, bool afterLineBreak) {
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        int undos = 1;
        if (afterLineBreak) {
            // An indented empty line, where "}" goes back one level.
            f.screen->editor().handleKeyPress(GDK_KEY_Return, Gdk::ModifierType{});
            ++undos;
        }
        state.ResumeTiming();
        if (!f.screen->editor().handleKeyPress(keyval, Gdk::ModifierType{})) {
            // Not a typing rule: the view inserts the character, as it does for a key press.
            const gunichar c = gdk_keyval_to_unicode(keyval);
            char utf8[8] = {};
            g_unichar_to_utf8(c, utf8);
            gtk_text_buffer_insert_interactive_at_cursor(buffer(), utf8, -1, TRUE);
        }
        state.PauseTiming();
        for (int i = 0; i < undos; ++i) gtk_text_buffer_undo(buffer());
        settle();
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(BM_Keystroke, line_break, GDK_KEY_Return, false)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(BM_Keystroke, closing_brace, GDK_KEY_braceright, true)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(BM_Keystroke, letter, GDK_KEY_a, false)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
