/*
 * Walks the widget tree of a finished shortcuts window, depth first, and sets each part's
 * accessible state or label by its widget kind. The window's title is read once and passed down
 * unchanged as the name for parts without a text of their own. Only widgets that exist at the time
 * of the call are reached, so the window must be built and titled first.
 */
#include "Velmora/shell/ShortcutsWindowNames.h"

#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/ScrollBars.h"
#include "platform/GRef.h"

#include <string>

namespace velmora {

namespace {

void label(gpointer accessible, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(accessible), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// A key combination as the interface writes it ("Ctrl+N"), alternatives joined.
std::string spoken(const char* accelerators) {
    // "<Control>n <Control>t" gives "Ctrl+N, Ctrl+T"; null, empty pieces and pieces that do not
    // parse add nothing.
    std::string result;
    GStrv alternatives = g_strsplit(accelerators ? accelerators : "", " ", -1);
    for (int i = 0; alternatives[i]; ++i) {
        guint key = 0;
        GdkModifierType modifiers{};
        if (!*alternatives[i] || !gtk_accelerator_parse(alternatives[i], &key, &modifiers)) continue;
        GCharPtr shown(gtk_accelerator_get_label(key, modifiers));
        result += (result.empty() ? "" : ", ") + std::string(shown.get());
    }
    g_strfreev(alternatives);
    return result;
}

void nameWithin(GtkWidget* widget, const std::string& title) {
    // GtkBuiltinIcon is private to GTK and has no type macro, so it is matched by its exact type
    // name.
    const std::string type = G_OBJECT_TYPE_NAME(widget);
    if (GTK_IS_IMAGE(widget) || type == "GtkBuiltinIcon") {
        // Decoration: what it stands for is named on the widget around it.
        gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    } else if (GTK_IS_SEARCH_ENTRY(widget)) {
        label(widget, localized(Localizable::appSearchTitle()));
    } else if (GTK_IS_MENU_BUTTON(widget)) {
        label(widget, title);
    } else if (type == "GtkShortcutLabel") {
        gchar* accelerator = nullptr;
        g_object_get(widget, "accelerator", &accelerator, nullptr);
        label(widget, spoken(accelerator));
        g_free(accelerator);
    } else if (GTK_IS_BUTTON(widget) && GTK_IS_IMAGE(gtk_button_get_child(GTK_BUTTON(widget)))) {
        // The header's button that shows the search.
        label(widget, localized(Localizable::appSearchTitle()));
    } else if (GTK_IS_STACK(widget)) {
        // Both the page list and each item come with a reference the caller owns; adopt takes it
        // over, so neither leaks.
        GRef<GtkSelectionModel> pages(gtk_stack_get_pages(GTK_STACK(widget)), adopt);
        for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(pages.get())); ++i) {
            GRef<GtkStackPage> page(GTK_STACK_PAGE(g_list_model_get_item(G_LIST_MODEL(pages.get()), i)), adopt);
            const char* pageTitle = gtk_stack_page_get_title(page.get());
            label(page.get(), pageTitle && *pageTitle ? pageTitle : title);
        }
    }
    // Runs for labelled widgets too: a search entry or button still holds icons to hide.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        nameWithin(child, title);
}

}  // namespace

void nameShortcutsWindowParts(GtkWindow* window) {
    const char* title = gtk_window_get_title(window);
    nameWithin(GTK_WIDGET(window), title ? title : "");
    windows::nameScrollBarsWithin(GTK_WIDGET(window));
}

}  // namespace velmora
