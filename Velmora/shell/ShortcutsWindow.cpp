#include "Velmora/shell/ShortcutsWindow.h"

#include "platform/GRef.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <string>

namespace velmora {

namespace {

std::string escaped(const std::string& text) {
    char* escapedText = g_markup_escape_text(text.c_str(), gssize(text.size()));
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

std::string definition(const std::vector<KeyCommandOverviewGroup>& groups) {
    std::string xml =
        "<interface>\n"
        "  <object class=\"GtkShortcutsWindow\" id=\"shortcuts\">\n"
        "    <property name=\"modal\">1</property>\n"
        "    <child>\n"
        "      <object class=\"GtkShortcutsSection\">\n"
        "        <property name=\"section-name\">velmora</property>\n"
        "        <property name=\"max-height\">14</property>\n";
    for (const auto& group : groups) {
        xml += "        <child>\n"
               "          <object class=\"GtkShortcutsGroup\">\n"
               "            <property name=\"title\">" + escaped(group.title) + "</property>\n";
        for (const auto& item : group.items)
            xml += "            <child>\n"
                   "              <object class=\"GtkShortcutsShortcut\">\n"
                   "                <property name=\"title\">" + escaped(item.title) + "</property>\n"
                   "                <property name=\"accelerator\">" + escaped(item.accelerators) + "</property>\n"
                   "              </object>\n"
                   "            </child>\n";
        xml += "          </object>\n"
               "        </child>\n";
    }
    xml += "      </object>\n"
           "    </child>\n"
           "  </object>\n"
           "</interface>\n";
    return xml;
}

// A script's name can be as long as its author likes: its command's title ends in "…"
// past a line's worth, so a long name does not stretch the window over the screen (a
// screen reader still reads the whole title).
void shortenLongTitles(GtkWidget* widget, bool inShortcut = false) {
    constexpr int kTitleCharacters = 40;
    // The key caps are labels too; they stay as they are.
    if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkShortcutLabel") == 0) return;
    inShortcut = inShortcut || g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkShortcutsShortcut") == 0;
    if (inShortcut && GTK_IS_LABEL(widget)) {
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(widget), kTitleCharacters);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        shortenLongTitles(child, inShortcut);
}

}  // namespace

GtkWindow* makeShortcutsWindow(const std::vector<KeyCommandOverviewGroup>& groups) {
    GRef<GtkBuilder> builder(gtk_builder_new_from_string(definition(groups).c_str(), -1), adopt);
    auto* window = GTK_WINDOW(gtk_builder_get_object(builder.get(), "shortcuts"));
    shortenLongTitles(GTK_WIDGET(window));
    return window;
}

}  // namespace velmora
