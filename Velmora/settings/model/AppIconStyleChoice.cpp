/*
 * Turns the stored icon style into picker rows, giving each style its localized title and checking
 * the one that equals the stored value.
 */
#include "Velmora/settings/model/AppIconStyleChoice.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

std::string localizedTitle(AppIconStyle style) {
    switch (style) {
    case AppIconStyle::light: return localized(Localizable::settingsAppIconStylePickerLightTitle());
    case AppIconStyle::blue: return localized(Localizable::settingsAppIconStylePickerBlueTitle());
    case AppIconStyle::dark: return localized(Localizable::settingsAppIconStylePickerDarkTitle());
    case AppIconStyle::sixColors: return localized(Localizable::settingsAppIconStylePickerSixColorsTitle());
    case AppIconStyle::rainbow: return localized(Localizable::settingsAppIconStylePickerRainbowTitle());
    }
    // Reached only by a value outside the enumeration, which gets an empty title.
    return {};
}

std::vector<AppIconStyleRow> appIconStyleRows(AppIconStyle stored) {
    std::vector<AppIconStyleRow> rows;
    // This list sets the row order and is separate from the switch above, so a new style must be
    // added to both.
    for (AppIconStyle style :
         {AppIconStyle::light, AppIconStyle::blue, AppIconStyle::dark, AppIconStyle::sixColors, AppIconStyle::rainbow})
        rows.push_back({style, localizedTitle(style), style == stored});
    return rows;
}

}  // namespace velmora
