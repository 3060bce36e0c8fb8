#pragma once
// What the desktop host's widget gallery decides, without GTK: the sizes a widget is
// offered in, the configuration the user's choices make, and adding and removing
// widgets in "Widgets.json". Every change is made under the list's lock to the list as
// it stands (WidgetCenter::changeConfigurations), so a widget that another host or a
// hand edit put there meanwhile is kept, and a list that does not read is kept aside
// with its notice rather than written over.

#include "VelmoraKit/widgets/WidgetCenter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct WidgetGallerySize {
    WidgetFamily family;
    std::string title;
};

class DesktopWidgetGallery {
public:
    // The sizes offered, smallest first: small, medium and large.
    static std::vector<WidgetGallerySize> sizes();
    // Adding needs a script: a widget without one only asks for one.
    static bool canAdd(const std::optional<std::string>& scriptFileName) { return scriptFileName.has_value(); }
    // What the choices make; an empty parameter is none.
    static WidgetConfiguration configuration(WidgetFamily family, const std::string& scriptFileName,
                                             const std::string& parameter);

    // Adds the widget at the end of the list and returns the list as saved.
    static std::vector<WidgetConfiguration> add(const WidgetConfiguration& configuration);
    // Removes the widget the host shows as `configuration`, which was entry `index` when
    // the host last read the list: that entry while it still is that widget, otherwise
    // the first entry that is; nothing when none is. Returns the list as saved.
    static std::vector<WidgetConfiguration> remove(const WidgetConfiguration& configuration, std::size_t index);
};

}  // namespace velmora
