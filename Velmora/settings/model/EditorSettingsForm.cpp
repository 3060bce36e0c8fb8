/*
 * Answers the editor settings screen's questions as functions of their arguments; the only thing
 * kept between calls is the section table. Segment indexes and the settings they stand for are
 * mapped in both directions. A font size goes through fontSizeStepper to be shown and through
 * steppedFontSize when a button is pressed. Both compare with the same bounds, so for a finite
 * size a button shown as usable is one whose press changes the size.
 */
#include "Velmora/settings/model/EditorSettingsForm.h"

#include "VelmoraKit/localization/Localizable.h"

#include <cmath>

namespace velmora {

const std::vector<std::vector<EditorSettingsRow>>& EditorSettingsForm::sections() {
    using Row = EditorSettingsRow;
    // Built on the first call and returned by reference, so the reference stays good until static
    // destruction.
    static const std::vector<std::vector<Row>> sections{{Row::font, Row::fontSize},
                                                        {Row::showsLineNumbers, Row::indentationType, Row::spacesIndentWidth}};
    return sections;
}

std::string EditorSettingsForm::title(EditorSettingsRow row) {
    switch (row) {
    case EditorSettingsRow::font: return localized(Localizable::editorSettingsFontTitle());
    case EditorSettingsRow::fontSize: return localized(Localizable::editorSettingsFontSizeTitle());
    case EditorSettingsRow::showsLineNumbers: return localized(Localizable::editorSettingsShowsLineNumbersTitle());
    case EditorSettingsRow::indentationType: return localized(Localizable::editorSettingsIndentationTypeTitle());
    case EditorSettingsRow::spacesIndentWidth: return localized(Localizable::editorSettingsSpacesIndentWidthTitle());
    }
    // Reached only for a value outside the enum, since each enumerator returns above.
    return {};
}

std::vector<std::string> EditorSettingsForm::segmentTitles(EditorSettingsRow row) {
    // In the order of the segments that indentationType and spacesIndentWidth read.
    if (row == EditorSettingsRow::indentationType)
        return {localized(Localizable::editorSettingsIndentationTypeSpaces()),
                localized(Localizable::editorSettingsIndentationTypeTabs())};
    if (row == EditorSettingsRow::spacesIndentWidth)
        return {localized(Localizable::editorSettingsSpacesIndentWidthTwo()),
                localized(Localizable::editorSettingsSpacesIndentWidthFour())};
    return {};
}

EditorSettingsForm::FontSizeStepper EditorSettingsForm::fontSizeStepper(double fontSize) {
    // A button that cannot change the size is shown as such; so is every button for a
    // size that is no number.
    return {fontSizeValueText(fontSize), fontSize > minimumEditorFontSize, fontSize < maximumEditorFontSize};
}

std::string EditorSettingsForm::fontSizeDecreaseTitle() {
    return localized(Localizable::editorSettingsFontSizeDecreaseTitle());
}

std::string EditorSettingsForm::fontSizeIncreaseTitle() {
    return localized(Localizable::editorSettingsFontSizeIncreaseTitle());
}

std::string EditorSettingsForm::fontSizeValueText(double fontSize) {
    // A size no screen would store (not finite, or beyond what a whole number holds)
    // still reads as a number instead of undefined behaviour.
    const double whole = std::isfinite(fontSize) ? std::trunc(fontSize) : 0;
    // The fraction is cut, not rounded: 16.9 reads as 16. A finite 1e20 reads as 1000000000000000,
    // the limit set here.
    const auto clamped = std::int64_t(std::fmax(std::fmin(whole, 1e15), -1e15));
    return localizedFormat(Localizable::editorSettingsFontValueFormat(), {std::to_string(clamped)});
}

// A press towards the bounds brings an outside size to the nearer one: 5 with plus becomes 6 and
// then 12, 30 with minus becomes 29 and then 22.
double EditorSettingsForm::steppedFontSize(double fontSize, int direction) {
    if (direction == 0 || !std::isfinite(fontSize)) return fontSize;
    const double next = fontSize + (direction > 0 ? fontSizeStep : -fontSizeStep);
    // Without these two checks plus on a stored 30 would reach 31 and be pulled down to 22, so a
    // press of plus would shrink the size.
    if (direction > 0 && fontSize >= maximumEditorFontSize) return fontSize;
    if (direction < 0 && fontSize <= minimumEditorFontSize) return fontSize;
    return std::fmin(std::fmax(next, minimumEditorFontSize), maximumEditorFontSize);
}

std::optional<IndentationType> EditorSettingsForm::indentationType(int segment) {
    if (segment == 0) return IndentationType::spaces;
    if (segment == 1) return IndentationType::tabs;
    return std::nullopt;
}

// The inverse of indentationType(int); it has an answer for both types, so it needs no optional.
int EditorSettingsForm::segment(IndentationType type) {
    return type == IndentationType::tabs ? 1 : 0;
}

std::optional<std::int64_t> EditorSettingsForm::spacesIndentWidth(int segment) {
    if (segment == 0) return 2;
    if (segment == 1) return 4;
    return std::nullopt;
}

// The stored width is a plain integer, so this inverse has gaps: 4 gives segment 1, while 3 or 8
// gives none.
std::optional<int> EditorSettingsForm::segment(std::int64_t spacesIndentWidth) {
    if (spacesIndentWidth == 2) return 0;
    if (spacesIndentWidth == 4) return 1;
    return std::nullopt;
}

}  // namespace velmora
