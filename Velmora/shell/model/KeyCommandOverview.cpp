#include "Velmora/shell/model/KeyCommandOverview.h"

#include "Velmora/editor/model/ScriptScreenKeyCommands.h"
#include "Velmora/scriptlist/model/ScriptListItems.h"
#include "VelmoraKit/localization/Localizable.h"

#include <glib.h>

namespace velmora {

namespace {

std::string escaped(const std::string& text) {
    char* escapedText = g_markup_escape_text(text.c_str(), gssize(text.size()));
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

}  // namespace

std::vector<KeyCommandOverviewGroup> keyCommandOverview(const FileRepresentationList& scripts) {
    KeyCommandOverviewGroup list{localized(Localizable::scriptListTitle()), {}};
    for (const auto& command : scriptListKeyCommands(scripts)) list.items.push_back({command.title, command.accelerator()});
    KeyCommandOverviewGroup screen{localized(Localizable::editorSettingsTitle()), {}};
    for (const auto& command : scriptScreenKeyCommands()) screen.items.push_back({command.title, command.accelerators});
    return {std::move(list), std::move(screen)};
}

std::string shortcutsWindowDefinition(const std::vector<KeyCommandOverviewGroup>& groups) {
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

}  // namespace velmora
