#pragma once
// What the editor settings screen decides without GTK: the bounds of the font size, the
// text beside it, and which segment stands for which indentation.

#include "VelmoraKit/settings/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

struct EditorSettingsForm {
    static constexpr double minimumEditorFontSize = 12;
    static constexpr double maximumEditorFontSize = 22;
    static constexpr double fontSizeStep = 1;

    // The size beside the stepper: the stored size without its fraction, in the value
    // format ("16 pt").
    static std::string fontSizeValueText(double fontSize);
    // One press of the stepper's plus (+1) or minus (-1) button: the size a step away,
    // kept within the bounds; a press at a bound leaves the size as it is.
    static double steppedFontSize(double fontSize, int direction);

    // Segment 0 is spaces, 1 tabs; other segments choose nothing.
    static std::optional<IndentationType> indentationType(int segment);
    static int segment(IndentationType type);
    // Segment 0 is two spaces, 1 four; other segments choose nothing.
    static std::optional<std::int64_t> spacesIndentWidth(int segment);
    // None for a width neither segment stands for: the control keeps its selection.
    static std::optional<int> segment(std::int64_t spacesIndentWidth);
};

}  // namespace velmora
