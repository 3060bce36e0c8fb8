// The baseline: a bare GtkSourceView showing a 20,000-line script with JavaScript
// highlighting and the editor's light scheme. Prints the milliseconds from the start of
// loading to the first frame drawn.

#include "ScriptSource.h"

#include <gtk/gtk.h>
#include <gtksourceview/gtksource.h>

#include <cstdio>

// Global because the frame handler, a lambda turned into a plain function pointer, cannot capture
// it.
static gint64 started;

int main() {
    gtk_init();
    gtk_source_init();
    // Made before the clock starts, so building the text is not counted in the result.
    std::string text = benchmarkScript(20000);
    started = g_get_monotonic_time();
    GtkSourceStyleSchemeManager* schemes = gtk_source_style_scheme_manager_get_default();
    // Prepending makes this folder win over installed schemes with the same id.
    gtk_source_style_scheme_manager_prepend_search_path(schemes, VELMORA_TEST_RESOURCES_DIR "/editor/styles");
    GtkSourceBuffer* buffer = gtk_source_buffer_new(nullptr);
    gtk_source_buffer_set_language(buffer, gtk_source_language_manager_get_language(gtk_source_language_manager_get_default(), "js"));
    gtk_source_buffer_set_style_scheme(buffer, gtk_source_style_scheme_manager_get_scheme(schemes, "light"));
    // The length is in bytes, not characters, which is what size() gives.
    gtk_text_buffer_set_text(GTK_TEXT_BUFFER(buffer), text.data(), int(text.size()));
    GtkWidget* view = gtk_source_view_new_with_buffer(buffer);
    gtk_source_view_set_show_line_numbers(GTK_SOURCE_VIEW(view), TRUE);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
    gtk_window_set_child(GTK_WINDOW(window), scroller);
    gtk_window_present(GTK_WINDOW(window));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // A widget has a frame clock only once it is realized, which presenting the window does, so
    // this must come after it.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer loop) {
                         // The monotonic time is in microseconds: a difference of 16,000 prints as
                         // 16.00.
                         std::printf("%.2f\n", double(g_get_monotonic_time() - started) / 1000.0);
                         // Ends the loop at the first painted frame, so the program prints its
                         // figure and leaves.
                         g_main_loop_quit(static_cast<GMainLoop*>(loop));
                     }),
                     loop);
    g_main_loop_run(loop);
    return 0;
}
