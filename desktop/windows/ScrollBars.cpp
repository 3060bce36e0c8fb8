#include "desktop/windows/ScrollBars.h"

#include <utility>

namespace velmora::ui {

void nameScrollBars(GtkScrolledWindow* scroller) {
    for (auto [bar, label] : {std::pair{gtk_scrolled_window_get_vscrollbar(scroller), "Vertical scroll bar"},
                              std::pair{gtk_scrolled_window_get_hscrollbar(scroller), "Horizontal scroll bar"}}) {
        if (!bar) continue;
        gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
        for (GtkWidget* inner = gtk_widget_get_first_child(bar); inner; inner = gtk_widget_get_next_sibling(inner))
            gtk_accessible_update_property(GTK_ACCESSIBLE(inner), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
    }
}

}  // namespace velmora::ui
