#pragma once
// How every window of a Velmora process looks: light or dark, the system font its texts
// draw in, and the app icon they carry. The theme setting ("system", "light", "dark") lives in the app group's shared
// settings, so a choice made in the app reaches the notification windows and the intents
// window at once, in whichever process shows them. "System" follows the desktop's own
// colour scheme (the settings portal), also when it changes.
//
// GTK's C library only: the resident and the agents load no C++ bindings.

#include "VelmoraKit/settings/SettingsStore.h"

#include <functional>
#include <memory>

namespace velmora::windows {

// Makes this process's windows follow the theme and app icon settings from now on: the
// stored values at once, every later change (from any process) as it is written. Their
// texts draw in the system font, without contextual alternates. Call once GTK has a
// display; later calls do nothing.
void followAppearanceSettings();

// Sets the look of every window of the process; `system` follows the portal.
void setTheme(Theme theme);
Theme theme();
// Whether windows draw dark now: the one answer every look of the process follows.
bool drawsDark();
// The observation of the appearance windows draw in: `observer` is called on the main
// thread each time drawsDark() changes, whatever changed it (the theme setting, the
// desktop's colour scheme, a theme GTK was told to load), for as long as the caller
// holds what this returns.
using DrawnAppearanceObservation = std::shared_ptr<std::function<void()>>;
[[nodiscard]] DrawnAppearanceObservation observeDrawnAppearance(std::function<void()> observer);
// The desktop's own appearance, whatever the app forces on its windows: unspecified
// until the portal answered (or without one).
UserInterfaceStyle desktopAppearance();
// The observation of the desktop's appearance: `observer` is called on the main thread
// each time it changes, for as long as the caller holds what this returns.
using DesktopAppearanceObservation = std::shared_ptr<std::function<void()>>;
[[nodiscard]] DesktopAppearanceObservation observeDesktopAppearance(std::function<void()> observer);

}  // namespace velmora::windows
