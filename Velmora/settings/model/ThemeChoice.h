#pragma once
// The rows of the theme picker: system, light and dark, the checkmark at the stored
// theme, and under "System" what the desktop's appearance is right now.

#include "VelmoraKit/settings/SettingsStore.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ThemeRow {
    Theme theme;
    std::string title;
    // Only the system row has one, and only while the desktop says light or dark.
    std::optional<std::string> subtitle;
    bool showsCheckmark = false;
    bool operator==(const ThemeRow&) const = default;
};

// `systemStyle` is the desktop's own appearance, whatever the app forces on its windows.
std::vector<ThemeRow> themeRows(Theme stored, UserInterfaceStyle systemStyle);

}  // namespace velmora
