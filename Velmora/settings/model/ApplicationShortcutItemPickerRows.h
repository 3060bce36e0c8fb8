#pragma once
// What the quick action picker lists, without widgets: the quick actions the app offers
// now, in their order, each with the script it runs (none when its script is gone or it
// names none), and the scripts that have none, in the scripts' order (so a script whose
// quick action goes returns to its place among them); and when another can be added.

#include "VelmoraKit/storage/FileRepresentation.h"
#include "desktop/services/ApplicationShortcutItemManager.h"

#include <optional>
#include <vector>

namespace velmora {

struct ActiveShortcut {
    ShortcutItem shortcutItem;
    FileRepresentationPtr fileRepresentation;  // null: no script to show
};

class ApplicationShortcutItemPickerRows {
public:
    // The desktop shows no more quick actions than this.
    static constexpr std::size_t maximumShortcutItems = 4;

    static std::vector<ActiveShortcut> activeShortcuts(const std::vector<ShortcutItem>& items,
                                                       const FileRepresentationList& scripts);
    static FileRepresentationList availableFileRepresentations(const std::vector<ShortcutItem>& items,
                                                               const FileRepresentationList& scripts);
    static bool canAddShortcut(const std::vector<ShortcutItem>& items) { return items.size() < maximumShortcutItems; }
};

}  // namespace velmora
