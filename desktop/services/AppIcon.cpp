/*
 * Maps the chosen icon style to an icon theme name and brings the launcher entry into line with
 * it. The style gives a name through alternateIconName and appIconName, launcherIconName reads the
 * name the entry carries now, and applyStoredAppIconStyle compares the two and has the entry
 * rewritten only when they differ.
 */
#include "desktop/services/AppIcon.h"

#include "desktop/services/ApplicationShortcutItemManager.h"
#include "platform/BundleInfo.h"

#include <glib.h>

#include <memory>

namespace velmora {

std::optional<std::string> alternateIconName(AppIconStyle style) {
    switch (style) {
    case AppIconStyle::light: return "AppIcon-Light";
    case AppIconStyle::blue: return std::nullopt;
    case AppIconStyle::dark: return "AppIcon-Dark";
    case AppIconStyle::sixColors: return "AppIcon-SixColors";
    case AppIconStyle::rainbow: return "AppIcon-Rainbow";
    }
    // Reached only by a value outside the enumerators, which then counts as the primary icon.
    return std::nullopt;
}

std::string appIconName(AppIconStyle style) {
    auto alternate = alternateIconName(style);
    return platform::BundleInfo::bundleIdentifier() + (alternate ? "." + *alternate : std::string());
}

std::string launcherIconName(const ApplicationShortcutItems& entry) {
    std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)> file(g_key_file_new(), g_key_file_unref);
    // A missing or unreadable entry is no error here: it falls through to the primary icon, as
    // does an empty Icon= value.
    if (g_key_file_load_from_file(file.get(), entry.desktopFile().c_str(), G_KEY_FILE_NONE, nullptr)) {
        std::unique_ptr<char, decltype(&g_free)> icon(
            g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr), g_free);
        if (icon && *icon) return icon.get();
    }
    return appIconName(AppIconStyle::blue);
}

bool applyStoredAppIconStyle(ApplicationShortcutItems& entry, const SettingsStore& settings) {
    if (launcherIconName(entry) == appIconName(settings.appIconStyle())) return true;
    // The entry is written anew from the app's own entry, its quick actions kept; its
    // Icon= comes from the stored style.
    return entry.setItems(entry.items());
}

}  // namespace velmora
