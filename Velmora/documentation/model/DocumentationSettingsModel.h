#pragma once
// The documentation settings popover: up to two action rows (open in a new window,
// share a link) and the switch that shows deprecated interfaces.

#include <cstddef>
#include <vector>

namespace velmora {

struct DocumentationSettingsModel {
    enum class ButtonCell { openInNewWindow, share };
    struct Section {
        enum class Kind { buttons, showDeprecatedAPIs };
        Kind kind;
        std::vector<ButtonCell> buttons;  // buttons only
    };

    DocumentationSettingsModel(bool allowSharing, bool allowOpeningInNewWindow);

    std::vector<Section> sections;
    // The popover's size: 320 wide; 310, 220 or 130 high with two, one or no action rows.
    int preferredWidth() const { return 320; }
    int preferredHeight() const;
};

}  // namespace velmora
