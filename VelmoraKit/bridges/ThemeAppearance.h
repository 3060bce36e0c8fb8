#pragma once
// The appearance a process without windows runs its scripts in: the app's theme setting
// decides, and "system" follows the desktop's colour scheme. A process with windows
// tells the scripts the appearance its windows draw in instead (ColorBridge).

#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/settings/SettingsStore.h"

namespace velmora {

// Whether the desktop prefers dark windows (GNOME's colour scheme, which the desktop
// portal also reports); false where the desktop says nothing.
bool desktopPrefersDark();

// "dark" and "light" as they say, "system" as the desktop prefers.
WidgetAppearance appearanceOfTheme(Theme theme);

}  // namespace velmora
