#include "desktop/windows/PopoverNames.h"

namespace velmora::windows {

namespace {

constexpr const char* kNameKey = "velmora-popover-name";

void label(gpointer accessible, const char* name) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(accessible), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

// The parts GTK builds inside a popover: its content box, and the pages of the stack a
// menu keeps its main part and submenus in.
void nameParts(GtkWidget* widget, const char* name) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (name && g_str_equal(G_OBJECT_TYPE_NAME(child), "GtkPopoverContent")) label(child, name);
        if (name && GTK_IS_STACK(child)) {
            GListModel* pages = G_LIST_MODEL(gtk_stack_get_pages(GTK_STACK(child)));
            for (guint i = 0, n = g_list_model_get_n_items(pages); i < n; ++i) {
                gpointer page = g_list_model_get_item(pages, i);
                label(page, name);
                g_object_unref(page);
            }
            g_object_unref(pages);
        }
        // A button labelled with a mnemonic ("_Details") is read with its underscore.
        if (GTK_IS_BUTTON(child) && gtk_button_get_use_underline(GTK_BUTTON(child)))
            if (GtkWidget* text = gtk_button_get_child(GTK_BUTTON(child)); text && GTK_IS_LABEL(text))
                label(child, gtk_label_get_text(GTK_LABEL(text)));
        // Not into a popover inside this one (a submenu's own): it is named as it shows.
        if (!GTK_IS_POPOVER(child)) nameParts(child, name);
    }
}

gboolean nameOnMap(GSignalInvocationHint*, guint, const GValue* parameters, gpointer) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&parameters[0]));
    if (!GTK_IS_POPOVER(widget)) return TRUE;
    // Named after the popover's name where it has one; the mnemonic buttons inside a
    // library's own popover (the editor's completions) in any case.
    const auto* named = static_cast<const std::string*>(g_object_get_data(G_OBJECT(widget), kNameKey));
    nameParts(widget, named ? named->c_str() : nullptr);
    return TRUE;  // the hook stays for every later map
}

}  // namespace

void namePopover(GtkPopover* popover, const std::string& name) {
    g_object_set_data_full(G_OBJECT(popover), kNameKey, new std::string(name),
                           [](gpointer held) { delete static_cast<std::string*>(held); });
    label(popover, name.c_str());
    nameParts(GTK_WIDGET(popover), name.c_str());
}

void nameEveryPopover() {
    // A popover's parts exist from its construction (a menu's pages from its model) and
    // are mapped with it; a popover is in the accessibility tree only while it shows.
    static const gulong hook = [] {
        // The signal exists once the widget class does, which may be before any widget.
        g_type_class_ref(GTK_TYPE_WIDGET);
        const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
        return g_signal_add_emission_hook(map, 0, nameOnMap, nullptr, nullptr);
    }();
    (void)hook;
}

}  // namespace velmora::windows
