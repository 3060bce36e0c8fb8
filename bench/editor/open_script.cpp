// The script screen (editor, drawer, toolbar and completion engine) opening a
// 20,000-line script from disk. Prints the milliseconds from the start of opening to the
// first frame drawn; compare with bench_editor_plain_open (run.sh does).

#include "ScriptSource.h"

#include "Velmora/editor/ScriptEditorScreen.h"

#include <gtkmm/init.h>
#include "Velmora/ui/Style.h"
#include "VelmoraKit/settings/SettingsStore.h"

#include <cstdio>
#include <fstream>

using namespace velmora;

static gint64 started;

int main() {
    gtk_init();
    Gtk::init_gtkmm_internals();
    gtk_source_init();
    char folder[] = "/tmp/velmora-bench-XXXXXX";
    if (!g_mkdtemp(folder)) return 1;
    g_setenv("XDG_DATA_HOME", folder, TRUE);
    std::string path = std::string(folder) + "/Long.js";
    std::ofstream(path) << benchmarkScript(20000);
    ui::installStyle();
    // Line numbers on, as in the baseline.
    SettingsStore().setShowLineNumbers(true);
    started = g_get_monotonic_time();
    auto screen = std::make_shared<ScriptEditorScreen>(std::make_shared<FileRepresentation>(path));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(screen->view().gobj()));
    gtk_window_present(GTK_WINDOW(window));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer loop) {
                         std::printf("%.2f\n", double(g_get_monotonic_time() - started) / 1000.0);
                         g_main_loop_quit(static_cast<GMainLoop*>(loop));
                     }),
                     loop);
    g_main_loop_run(loop);
    gtk_window_set_child(GTK_WINDOW(window), nullptr);
    screen.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
