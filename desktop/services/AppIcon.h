#pragma once
// The app's icon in its five styles. Each is an icon of the hicolor theme under a name
// of its own; the blue style is the primary icon, named after the app. Choosing a style
// rewrites the user's copy of the launcher entry ($XDG_DATA_HOME/applications/<app
// id>.desktop, the file that also holds the quick actions) so that its Icon= names the
// style's icon; the blue style with no quick actions needs no copy, and the installed
// entry shows again.

#include "VelmoraKit/settings/SettingsStore.h"

#include <optional>
#include <string>

namespace velmora {

class ApplicationShortcutItems;

// "AppIcon-Light", "AppIcon-Dark", "AppIcon-SixColors", "AppIcon-Rainbow"; none for
// blue, the primary icon.
std::optional<std::string> alternateIconName(AppIconStyle style);
// The icon theme name: the app id, followed by "." and the alternate name for the
// alternate styles.
std::string appIconName(AppIconStyle style);

// The icon the launcher entry shows now: the Icon= of the user's copy, or the primary
// icon when there is no copy (or it names none).
std::string launcherIconName(const ApplicationShortcutItems& entry);

// Makes the launcher entry show the stored style's icon. Nothing is written when it
// shows that icon already. False, said on standard error, when the entry could not be
// written.
bool applyStoredAppIconStyle(ApplicationShortcutItems& entry, const SettingsStore& settings = SettingsStore());

}  // namespace velmora
