#include "desktop/windows/PopoverNames.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora::windows {

namespace {

constexpr const char* kNameKey = "velmora-popover-name";
constexpr const char* kFollowedKey = "velmora-label-followed";

void label(gpointer accessible, const char* name) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(accessible), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

// The name of `popover` for its parts: the one it was given, or the completions' for the
// editor's library's popover of completions; none for others.
const std::string* nameOf(GtkWidget* popover) {
    if (const auto* named = static_cast<const std::string*>(g_object_get_data(G_OBJECT(popover), kNameKey))) return named;
    if (g_str_has_prefix(G_OBJECT_TYPE_NAME(popover), "GtkSource")) {
        static const std::string completions = localized(Localizable::scriptEditorCompletionsTitle());
        return &completions;
    }
    return nullptr;
}

// An empty label says nothing, and GTK would read it as its class: it is left out while
// it is empty.
void followEmptiness(GtkLabel* text) {
    auto update = +[](GtkLabel* shown) {
        gtk_accessible_update_state(GTK_ACCESSIBLE(shown), GTK_ACCESSIBLE_STATE_HIDDEN, *gtk_label_get_text(shown) == '\0', -1);
    };
    update(text);
    if (g_object_get_data(G_OBJECT(text), kFollowedKey)) return;
    g_object_set_data(G_OBJECT(text), kFollowedKey, GINT_TO_POINTER(1));
    g_signal_connect(text, "notify::label", G_CALLBACK(+[](GtkLabel* shown, GParamSpec*, gpointer update) {
                         reinterpret_cast<void (*)(GtkLabel*)>(update)(shown);
                     }),
                     reinterpret_cast<gpointer>(update));
}

// One part of a popover: the parts GTK and the editor's library build inside it (its
// content box, the pages of a menu's stack, the rows and cells of a list of completions)
// take the popover's name; a button labelled with a mnemonic ("_Details") is read by its
// text, without the underscore.
void namePart(GtkWidget* part, const std::string& name) {
    const char* type = G_OBJECT_TYPE_NAME(part);
    if (GTK_IS_LABEL(part)) {
        followEmptiness(GTK_LABEL(part));
    } else if (GTK_IS_BUTTON(part)) {
        if (gtk_button_get_use_underline(GTK_BUTTON(part)))
            if (GtkWidget* text = gtk_button_get_child(GTK_BUTTON(part)); text && GTK_IS_LABEL(text))
                label(part, gtk_label_get_text(GTK_LABEL(text)));
    } else if (g_str_equal(type, "GtkPopoverContent") || g_str_has_prefix(type, "GtkSource")) {
        label(part, name.c_str());
    } else if (GTK_IS_STACK(part)) {
        GListModel* pages = G_LIST_MODEL(gtk_stack_get_pages(GTK_STACK(part)));
        for (guint i = 0, n = g_list_model_get_n_items(pages); i < n; ++i) {
            gpointer page = g_list_model_get_item(pages, i);
            label(page, name.c_str());
            g_object_unref(page);
        }
        g_object_unref(pages);
    }
}

void nameParts(GtkWidget* widget, const std::string& name) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        // Not into a popover inside this one (a submenu's own): it is named as it shows.
        if (GTK_IS_POPOVER(child)) continue;
        namePart(child, name);
        nameParts(child, name);
    }
}

gboolean nameOnMap(GSignalInvocationHint*, guint, const GValue* parameters, gpointer) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&parameters[0]));
    // A popover's parts as it shows; a part added to it later (a list's new rows) as
    // that part shows.
    if (GTK_IS_POPOVER(widget)) {
        const auto* name = nameOf(widget);
        if (!name) return TRUE;
        // The library's popover is nameless too: it reads as what it lists.
        if (!g_object_get_data(G_OBJECT(widget), kNameKey)) label(widget, name->c_str());
        nameParts(widget, *name);
    } else if (GtkWidget* popover = gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER)) {
        if (const auto* name = nameOf(popover)) namePart(widget, *name);
    }
    return TRUE;  // the hook stays for every later map
}

}  // namespace

void namePopover(GtkPopover* popover, const std::string& name) {
    g_object_set_data_full(G_OBJECT(popover), kNameKey, new std::string(name),
                           [](gpointer held) { delete static_cast<std::string*>(held); });
    label(popover, name.c_str());
    nameParts(GTK_WIDGET(popover), name);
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
