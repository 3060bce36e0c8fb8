/*
 * Builds the popover's list of sections from two flags, then derives the height from the first
 * section in that list.
 */
#include "Velmora/documentation/model/DocumentationSettingsModel.h"

namespace velmora {

DocumentationSettingsModel::DocumentationSettingsModel(bool allowSharing, bool allowOpeningInNewWindow) {
    std::vector<ButtonCell> buttons;
    if (allowOpeningInNewWindow) buttons.push_back(ButtonCell::openInNewWindow);
    if (allowSharing) buttons.push_back(ButtonCell::share);
    if (!buttons.empty()) sections.push_back({Section::Kind::buttons, std::move(buttons)});
    sections.push_back({Section::Kind::showDeprecatedAPIs, {}});
}

int DocumentationSettingsModel::preferredHeight() const {
    // The constructor adds the switch section in every case, so front() exists; with both flags
    // off it comes first, giving 0 rows and 130.
    const std::size_t rows = sections.front().kind == Section::Kind::buttons ? sections.front().buttons.size() : 0;
    return rows >= 2 ? 310 : rows == 1 ? 220 : 130;
}

}  // namespace velmora
