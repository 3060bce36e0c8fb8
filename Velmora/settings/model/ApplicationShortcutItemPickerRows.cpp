/*
 * Matches quick actions with scripts by document identifier, once from each side: each action
 * looks for its script, and each script is checked against the actions.
 */
#include "Velmora/settings/model/ApplicationShortcutItemPickerRows.h"

#include <algorithm>

namespace velmora {

namespace {

// An item without an identifier matches no script, so it ends up listed with a null one.
bool namesScript(const ShortcutItem& item, const FileRepresentation& script) {
    auto identifier = ApplicationShortcutItemManager::documentIdentifier(item);
    return identifier && *identifier == script.documentIdentifier();
}

}  // namespace

std::vector<ActiveShortcut> ApplicationShortcutItemPickerRows::activeShortcuts(const std::vector<ShortcutItem>& items,
                                                                               const FileRepresentationList& scripts) {
    std::vector<ActiveShortcut> active;
    for (const auto& item : items) {
        auto found = std::find_if(scripts.begin(), scripts.end(),
                                  [&](const FileRepresentationPtr& script) { return script && namesScript(item, *script); });
        // Items without a script are kept, so the result has one entry per item, in the same
        // order.
        active.push_back({item, found == scripts.end() ? nullptr : *found});
    }
    return active;
}

FileRepresentationList ApplicationShortcutItemPickerRows::availableFileRepresentations(
    const std::vector<ShortcutItem>& items, const FileRepresentationList& scripts) {
    FileRepresentationList available;
    for (const auto& script : scripts) {
        if (!script) continue;
        // One matching item is enough; two items naming the same script still remove it just once.
        const bool active =
            std::any_of(items.begin(), items.end(), [&](const ShortcutItem& item) { return namesScript(item, *script); });
        if (!active) available.push_back(script);
    }
    return available;
}

}  // namespace velmora
