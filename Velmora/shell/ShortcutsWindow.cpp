#include "Velmora/shell/ShortcutsWindow.h"

#include "platform/GRef.h"

#include <glib.h>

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

}  // namespace

GtkWindow* makeShortcutsWindow(const std::vector<KeyCommandOverviewGroup>& groups) {
    GRef<GtkBuilder> builder(gtk_builder_new_from_string(definition(groups).c_str(), -1), adopt);
    return GTK_WINDOW(gtk_builder_get_object(builder.get(), "shortcuts"));
}

}  // namespace velmora
