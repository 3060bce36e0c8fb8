/*
 * Builds the groups of the shortcuts window from the same command lists that the screens supply,
 * so a command added there shows up here without a change.
 */
#include "Velmora/shell/model/KeyCommandOverview.h"

#include "Velmora/editor/model/ScriptScreenKeyCommands.h"
#include "Velmora/scriptlist/model/ScriptListItems.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/BundleInfo.h"

namespace velmora {

std::vector<KeyCommandOverviewGroup> keyCommandOverview(const FileRepresentationList& scripts) {
    KeyCommandOverviewGroup list{localized(Localizable::scriptListTitle()), {}};
    // A script list command builds its accelerator text through a call, while a script screen
    // command already holds one as a field.
    for (const auto& command : scriptListKeyCommands(scripts)) list.items.push_back({command.title, command.accelerator()});
    KeyCommandOverviewGroup screen{localized(Localizable::editorSettingsTitle()), {}};
    for (const auto& command : scriptScreenKeyCommands()) screen.items.push_back({command.title, command.accelerators});
    KeyCommandOverviewGroup app{platform::BundleInfo::appName(),
                                {{localized(Localizable::keyCommandsWindowTitle()), keyCommandsWindowAccelerator}}};
    // The order of the groups is the order in the result, and the strings are moved out of the
    // locals.
    return {std::move(list), std::move(screen), std::move(app)};
}

}  // namespace velmora
