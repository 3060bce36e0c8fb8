#pragma once
// What the editor settings screen decides without GTK: its rows in their sections and
// their texts, the bounds of the font size, the text beside it and which of its buttons
// can still change it, and which segment stands for which indentation.

#include "VelmoraKit/settings/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The screen's rows, each with a control of its kind: the font leads to the font
// family picker, the size has a stepper, line numbers a switch, and the two
// indentation rows a segmented control each.
enum class EditorSettingsRow { font, fontSize, showsLineNumbers, indentationType, spacesIndentWidth };

struct EditorSettingsForm {
    // The rows in their sections, top to bottom: the font and its size, then the editing rows.
    static const std::vector<std::vector<EditorSettingsRow>>& sections();
    static std::string title(EditorSettingsRow row);
    // The segments of the indentation rows, in segment order; none for other rows.
    static std::vector<std::string> segmentTitles(EditorSettingsRow row);


    static constexpr double minimumEditorFontSize = 12;
    static constexpr double maximumEditorFontSize = 22;
    static constexpr double fontSizeStep = 1;

    // The size beside the stepper: the stored size without its fraction, in the value
    // format ("16 pt").
    static std::string fontSizeValueText(double fontSize);
    // One press of the stepper's plus (+1) or minus (-1) button: the size a step away,
    // kept within the bounds; a press at a bound leaves the size as it is.
    static double steppedFontSize(double fontSize, int direction);
    // What the font size row shows for a stored size: the value and whether a press of
    // minus or plus would change it. The buttons are named for a screen reader.
    struct FontSizeStepper {
        std::string valueText;
        bool canDecrease = false;
        bool canIncrease = false;
        bool operator==(const FontSizeStepper&) const = default;
    };
    static FontSizeStepper fontSizeStepper(double fontSize);
    static std::string fontSizeDecreaseTitle();
    static std::string fontSizeIncreaseTitle();

    // Segment 0 is spaces, 1 tabs; other segments choose nothing.
    static std::optional<IndentationType> indentationType(int segment);
    static int segment(IndentationType type);
    // Segment 0 is two spaces, 1 four; other segments choose nothing.
    static std::optional<std::int64_t> spacesIndentWidth(int segment);
    // None for a width neither segment stands for: the control keeps its selection.
    static std::optional<int> segment(std::int64_t spacesIndentWidth);
};

}  // namespace velmora
