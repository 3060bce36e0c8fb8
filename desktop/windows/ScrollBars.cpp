#include "desktop/windows/ScrollBars.h"

#include <utility>

namespace velmora::windows {

void nameScrollBar(GtkWidget* bar, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
    for (GtkWidget* inner = gtk_widget_get_first_child(bar); inner; inner = gtk_widget_get_next_sibling(inner))
        gtk_accessible_update_property(GTK_ACCESSIBLE(inner), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

void nameScrollBars(GtkScrolledWindow* scroller) {
    for (auto [bar, label] : {std::pair{gtk_scrolled_window_get_vscrollbar(scroller), "Vertical scroll bar"},
                              std::pair{gtk_scrolled_window_get_hscrollbar(scroller), "Horizontal scroll bar"}})
        if (bar) nameScrollBar(bar, label);
}

void nameScrollBarsWithin(GtkWidget* root) {
    if (GTK_IS_SCROLLED_WINDOW(root)) nameScrollBars(GTK_SCROLLED_WINDOW(root));
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        nameScrollBarsWithin(child);
}

namespace {

gboolean nameOnMap(GSignalInvocationHint*, guint, const GValue* parameters, gpointer) {
    // Named at each show rather than marked as done: a few property writes.
    auto* widget = g_value_get_object(&parameters[0]);
    if (GTK_IS_SCROLLED_WINDOW(widget)) nameScrollBars(GTK_SCROLLED_WINDOW(widget));
    return TRUE;  // the hook stays for every later map
}

}  // namespace

void nameEveryScrollBar() {
    // A scrolled window's bars exist from its construction and are mapped with it, so
    // naming them when the window maps is before any screen reader can reach them.
    static const gulong hook = [] {
        // The signal exists once the widget class does, which may be before any widget.
        g_type_class_ref(GTK_TYPE_WIDGET);
        const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
        return g_signal_add_emission_hook(map, 0, nameOnMap, nullptr, nullptr);
    }();
    (void)hook;
}

}  // namespace velmora::windows
