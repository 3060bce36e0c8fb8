/*
 * Turns the user's gallery choices into a widget configuration and adds or removes such entries in
 * the saved list, keeping no state of its own: both edits work on the list that
 * WidgetCenter::changeConfigurations hands their callback.
 */
#include "DesktopWidgetGallery.h"

#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>

namespace velmora {

std::vector<WidgetGallerySize> DesktopWidgetGallery::sizes() {
    return {{WidgetFamily::systemSmall, localized(Localizable::widgetGallerySmallTitle())},
            {WidgetFamily::systemMedium, localized(Localizable::widgetGalleryMediumTitle())},
            {WidgetFamily::systemLarge, localized(Localizable::widgetGalleryLargeTitle())}};
}

WidgetConfiguration DesktopWidgetGallery::configuration(WidgetFamily family, const std::string& scriptFileName,
                                                        const std::string& parameter) {
    WidgetConfiguration configuration;
    configuration.family = family;
    configuration.scriptFileName = scriptFileName;
    // Left unset rather than set to an empty text, so the reloader passes no --parameter to the
    // child.
    if (!parameter.empty()) configuration.parameter = parameter;
    return configuration;
}

std::vector<WidgetConfiguration> DesktopWidgetGallery::add(const WidgetConfiguration& configuration) {
    return WidgetCenter::changeConfigurations([&](std::vector<WidgetConfiguration>& configurations) {
        configurations.push_back(configuration);
        return true;
    });
}

std::vector<WidgetConfiguration> DesktopWidgetGallery::remove(const WidgetConfiguration& configuration, std::size_t index) {
    // Trying the index first picks the right one of two equal entries. If A and B were shown and A
    // has gone meanwhile, B at index 1 is out of range, and the search finds it at 0.
    return WidgetCenter::changeConfigurations([&](std::vector<WidgetConfiguration>& configurations) {
        auto found = index < configurations.size() && configurations[index] == configuration
                         ? configurations.begin() + static_cast<std::ptrdiff_t>(index)
                         : std::find(configurations.begin(), configurations.end(), configuration);
        if (found == configurations.end()) return false;
        configurations.erase(found);
        return true;
    });
}

}  // namespace velmora
