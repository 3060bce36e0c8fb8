/*
 * Builds the three rows of the theme picker in a fixed order from the stored theme and the
 * desktop's appearance, keeping no state.
 */
#include "Velmora/settings/model/ThemeChoice.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

std::vector<ThemeRow> themeRows(Theme stored, UserInterfaceStyle systemStyle) {
    std::vector<ThemeRow> rows;
    for (Theme theme : {Theme::system, Theme::light, Theme::dark}) {
        // The title starts empty and is filled by the switch, which has a case for each theme of
        // the loop. The subtitle starts as none, and an appearance that is neither light nor dark
        // leaves it so.
        ThemeRow row{theme, {}, std::nullopt, rawValue(theme) == rawValue(stored)};
        switch (theme) {
        case Theme::system:
            row.title = localized(Localizable::settingsThemePickerSystemTitle());
            if (systemStyle == UserInterfaceStyle::light)
                row.subtitle = localized(Localizable::settingsThemePickerSystemLightSubtitle());
            else if (systemStyle == UserInterfaceStyle::dark)
                row.subtitle = localized(Localizable::settingsThemePickerSystemDarkSubtitle());
            break;
        case Theme::light: row.title = localized(Localizable::settingsThemePickerLightTitle()); break;
        case Theme::dark: row.title = localized(Localizable::settingsThemePickerDarkTitle()); break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace velmora
