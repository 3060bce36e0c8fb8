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
    if (!parameter.empty()) configuration.parameter = parameter;
    return configuration;
}

std::vector<WidgetConfiguration> DesktopWidgetGallery::add(const WidgetConfiguration& configuration) {
    auto configurations = WidgetCenter::currentConfigurations();
    configurations.push_back(configuration);
    WidgetCenter::saveConfigurations(configurations);
    return configurations;
}

std::vector<WidgetConfiguration> DesktopWidgetGallery::remove(const WidgetConfiguration& configuration, std::size_t index) {
    auto configurations = WidgetCenter::currentConfigurations();
    auto found = index < configurations.size() && configurations[index] == configuration
                     ? configurations.begin() + static_cast<std::ptrdiff_t>(index)
                     : std::find(configurations.begin(), configurations.end(), configuration);
    if (found == configurations.end()) return configurations;
    configurations.erase(found);
    WidgetCenter::saveConfigurations(configurations);
    return configurations;
}

}  // namespace velmora
