#pragma once
// The rows of the app icon style picker: the five styles in the order light, blue, dark,
// six colours, rainbow, each with its title and the checkmark at the stored style.

#include "VelmoraKit/settings/SettingsStore.h"

#include <string>
#include <vector>

namespace velmora {

// The style's title, also the settings screen's text for the current style.
std::string localizedTitle(AppIconStyle style);

struct AppIconStyleRow {
    AppIconStyle style;
    std::string title;
    bool showsCheckmark = false;
    bool operator==(const AppIconStyleRow&) const = default;
};

std::vector<AppIconStyleRow> appIconStyleRows(AppIconStyle stored);

}  // namespace velmora
