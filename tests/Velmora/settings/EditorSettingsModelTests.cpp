// What the editor settings, the font pickers and the theme and app icon style pickers
// decide, headless: the font families and their rows, the screen's rows and texts, the
// font size stepper with its text and which of its buttons work, the indentation
// segments, the preview's sample, the theme rows with the desktop's appearance, and the
// app icon styles with their titles and icon names.

#include "Velmora/settings/model/AppIconStyleChoice.h"
#include "Velmora/settings/model/EditorFontCatalog.h"
#include "Velmora/settings/model/EditorSettingsForm.h"
#include "Velmora/settings/model/ThemeChoice.h"
#include "Velmora/settings/model/EditorPreviewLayout.h"
#include "desktop/services/AppIcon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace velmora {
namespace {

// The order matters as well as the contents: groups are compared with the table by index, and the
// next test relies on the second family's place.
TEST(EditorFontCatalog, FiveFamiliesHoldEachEditorFontOnceInPickerOrder) {
    const auto& groups = editorFontGroups();
    // The first font of a family and its regular one are held apart because they need not agree:
    // the fourth family opens with its retina font while its regular font is another.
    struct Case {
        const char* name;
        std::size_t fonts;
        EditorFont first;
        EditorFont regular;
    } cases[] = {
        {"System", 4, EditorFont::systemRegular, EditorFont::systemRegular},
        {"Menlo", 2, EditorFont::menloRegular, EditorFont::menloRegular},
        {"Anka/Coder", 2, EditorFont::ankaCoderRegular, EditorFont::ankaCoderRegular},
        {"Fira Code", 5, EditorFont::firaCodeRetina, EditorFont::firaCodeRegular},
        {"JetBrains Mono", 4, EditorFont::jetBrainsMonoRegular, EditorFont::jetBrainsMonoRegular},
    };
    // An ASSERT, since the loop indexes the table with the groups' index and a longer list would
    // read past its end.
    ASSERT_EQ(groups.size(), std::size(cases));
    std::set<EditorFont> seen;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(groups[i].name, cases[i].name);
        EXPECT_EQ(groups[i].fonts.size(), cases[i].fonts);
        EXPECT_EQ(groups[i].fonts.front(), cases[i].first);
        EXPECT_EQ(groups[i].regular, cases[i].regular);
        // insert() reports false for a value already in the set, so a font listed twice, in one
        // family or in two, fails here.
        for (EditorFont font : groups[i].fonts) EXPECT_TRUE(seen.insert(font).second) << rawValue(font);
    }
    // With duplicates ruled out, an equal count shows that no font is left out: 4 + 2 + 2 + 5 + 4
    // makes 17.
    EXPECT_EQ(seen.size(), kEditorFontRawValues.cases.size());
}

TEST(EditorFontCatalog, OnlyTheStoredFontsRowIsChecked) {
    // Index 1 relies on the family order that the test above pins down.
    const auto& menlo = editorFontGroups()[1];
    auto rows = editorFontRows(menlo, EditorFont::menloBold);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (EditorFontRow{EditorFont::menloRegular, "Menlo Regular", false}));
    EXPECT_EQ(rows[1], (EditorFontRow{EditorFont::menloBold, "Menlo Bold", true}));
    // A stored font of another family checks no row.
    for (const auto& row : editorFontRows(menlo, EditorFont::firaCodeLight)) EXPECT_FALSE(row.showsCheckmark) << row.title;
}

TEST(EditorSettingsForm, TheFontSizeTextDropsTheFraction) {
    // The fraction is cut towards zero, not rounded: 12.999 gives 12 and -3.5 gives -3 rather than
    // -4. A huge size is held at 10 to the 15th, so the conversion to a whole number cannot
    // overflow.
    struct Case {
        double size;
        const char* text;
    } cases[] = {{16, "16 pt"}, {13.7, "13 pt"}, {22, "22 pt"}, {12.999, "12 pt"}, {-3.5, "-3 pt"}, {1e300, "1000000000000000 pt"}};
    for (const auto& c : cases) EXPECT_EQ(EditorSettingsForm::fontSizeValueText(c.size), c.text) << c.size;
}

TEST(EditorSettingsForm, TheStepperMovesOneStepWithinTwelveToTwentyTwo) {
    // A step that would pass a limit stops on it: 12.5 down gives 12, not 11.5. From outside the
    // range, a step back towards it lands on the nearer limit (30 down gives 22, 8 up gives 12),
    // while a step further away leaves the size as it is, so 30 up stays 30.
    struct Case {
        double size;
        int direction;
        double expected;
    } cases[] = {
        {16, +1, 17}, {16, -1, 15}, {22, +1, 22}, {12, -1, 12}, {13.7, -1, 12.7}, {12.5, -1, 12},
        {21.5, +1, 22}, {30, +1, 30}, {30, -1, 22}, {8, +1, 12},
    };
    // The comparison allows the last few bits to differ, as 13.7 - 1 need not be the very double
    // written as 12.7.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(EditorSettingsForm::steppedFontSize(c.size, c.direction), c.expected)
            << c.size << " " << c.direction;
}

TEST(EditorSettingsForm, TheRowsComeInTwoSectionsWithTheirTitlesAndSegments) {
    using Row = EditorSettingsRow;
    // Compared as a whole, so a row that moves to the other section or changes places within its
    // own fails too.
    const std::vector<std::vector<Row>> expected{{Row::font, Row::fontSize},
                                                 {Row::showsLineNumbers, Row::indentationType, Row::spacesIndentWidth}};
    EXPECT_EQ(EditorSettingsForm::sections(), expected);
    struct Case {
        Row row;
        const char* title;
        // Empty for the rows that offer no segments; the order of the titles is the order of the
        // segment indices.
        std::vector<std::string> segments;
    } cases[] = {
        {Row::font, "Font", {}},
        {Row::fontSize, "Font Size", {}},
        {Row::showsLineNumbers, "Show Line Numbers", {}},
        {Row::indentationType, "Indentation", {"Spaces", "Tabs"}},
        {Row::spacesIndentWidth, "Spaces per Indent", {"2", "4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(EditorSettingsForm::title(c.row), c.title);
        EXPECT_EQ(EditorSettingsForm::segmentTitles(c.row), c.segments);
    }
    EXPECT_EQ(EditorSettingsForm::fontSizeDecreaseTitle(), "Smaller");
    EXPECT_EQ(EditorSettingsForm::fontSizeIncreaseTitle(), "Larger");
}

TEST(EditorSettingsForm, AStepperButtonIsOffWhereItCouldNotChangeTheSize) {
    using Stepper = EditorSettingsForm::FontSizeStepper;
    // The expected stepper holds the text, then whether the smaller and the larger button work. At
    // 12.5 both do, though the text already says 12, because a step down still moves the size by a
    // half. At 30 only the smaller one does, as a step up would change nothing. A size that is not
    // a number reads as 0 and turns both off.
    struct Case {
        double size;
        Stepper expected;
    } cases[] = {
        {16, {"16 pt", true, true}},
        {12, {"12 pt", false, true}},
        {22, {"22 pt", true, false}},
        {12.5, {"12 pt", true, true}},
        {30, {"30 pt", true, false}},
        {8, {"8 pt", false, true}},
        {std::nan(""), {"0 pt", false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(EditorSettingsForm::fontSizeStepper(c.size), c.expected) << c.size;
}

// The two directions must mirror each other: an index read from the control gives a setting, and
// that setting selects the same index again. Indices outside the two segments give no value, so
// there is nothing to store for them.
TEST(EditorSettingsForm, SegmentsStandForSpacesOrTabsAndTwoOrFourSpaces) {
    EXPECT_EQ(EditorSettingsForm::indentationType(0), IndentationType::spaces);
    EXPECT_EQ(EditorSettingsForm::indentationType(1), IndentationType::tabs);
    EXPECT_EQ(EditorSettingsForm::indentationType(2), std::nullopt);
    EXPECT_EQ(EditorSettingsForm::indentationType(-1), std::nullopt);
    EXPECT_EQ(EditorSettingsForm::segment(IndentationType::spaces), 0);
    EXPECT_EQ(EditorSettingsForm::segment(IndentationType::tabs), 1);
    EXPECT_EQ(EditorSettingsForm::spacesIndentWidth(0), 2);
    EXPECT_EQ(EditorSettingsForm::spacesIndentWidth(1), 4);
    EXPECT_EQ(EditorSettingsForm::spacesIndentWidth(5), std::nullopt);
    // segment() takes a width here and an indentation type above; the 64-bit argument selects the
    // one for widths. 2 and 4 lead back to the indices 0 and 1.
    EXPECT_EQ(EditorSettingsForm::segment(std::int64_t(2)), 0);
    EXPECT_EQ(EditorSettingsForm::segment(std::int64_t(4)), 1);
    // A width this screen never writes leaves the control's selection alone.
    EXPECT_EQ(EditorSettingsForm::segment(std::int64_t(3)), std::nullopt);
}

TEST(EditorSettingsForm, ThePreviewIndentsTheSampleAsTheUserTypes) {
    const std::string sample = kEditorPreviewSampleScript;
    // Pins the stored sample, whose two indented lines start with one tab each. Four spaces in
    // place of each tab would make it 95 + 2 * 3 = 101 long.
    EXPECT_EQ(sample.size(), 95u);
    // A tab as the unit gives the sample back unchanged, because tabs are what the function
    // replaces.
    EXPECT_EQ(editorPreviewText(sample, "\t"), sample);
    EXPECT_EQ(editorPreviewText(sample, "    "),
              "let myVar = \"Hello world!\"\nif (myVar.match(/hello/i) == true) {\n    let favNum = 42\n    log(favNum)\n}");
    // An empty unit removes the indentation but keeps the line breaks.
    EXPECT_EQ(editorPreviewText(sample, ""),
              "let myVar = \"Hello world!\"\nif (myVar.match(/hello/i) == true) {\nlet favNum = 42\nlog(favNum)\n}");
}

// The subtitle depends on the desktop alone: with the light theme stored and a dark desktop, the
// first row still says that the desktop is dark. An unspecified appearance gives no subtitle at
// all.
TEST(ThemeChoice, OneCheckmarkAtTheStoredThemeAndTheDesktopsAppearanceUnderSystem) {
    struct Case {
        Theme stored;
        UserInterfaceStyle desktop;
        // The index of the row expected to carry the checkmark; the rows come as system, light,
        // dark.
        int checked;
        std::optional<std::string> subtitle;
    } cases[] = {
        {Theme::system, UserInterfaceStyle::light, 0, "Currently light"},
        {Theme::light, UserInterfaceStyle::dark, 1, "Currently dark"},
        {Theme::dark, UserInterfaceStyle::unspecified, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.stored)));
        auto rows = themeRows(c.stored, c.desktop);
        // The checks below index three rows, so a shorter list has to end the test here.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].title, "System");
        EXPECT_EQ(rows[1].title, "Light");
        EXPECT_EQ(rows[2].title, "Dark");
        EXPECT_EQ(rows[0].subtitle, c.subtitle);
        EXPECT_EQ(rows[1].subtitle, std::nullopt);
        EXPECT_EQ(rows[2].subtitle, std::nullopt);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i].showsCheckmark, i == c.checked) << i;
    }
}

TEST(AppIconStyleChoice, FiveStylesWithTitlesIconNamesAndTheCheckmarkAtTheStoredOne) {
    struct Case {
        AppIconStyle style;
        const char* title;
        // No value for the blue style, which uses the application's own icon name. The others
        // append a dot and this name to it.
        std::optional<std::string> alternate;
        const char* iconName;
    } cases[] = {
        {AppIconStyle::light, "Light", "AppIcon-Light", "app.velmora.Velmora.AppIcon-Light"},
        {AppIconStyle::blue, "Blue", std::nullopt, "app.velmora.Velmora"},
        {AppIconStyle::dark, "Dark", "AppIcon-Dark", "app.velmora.Velmora.AppIcon-Dark"},
        {AppIconStyle::sixColors, "Six Colors", "AppIcon-SixColors", "app.velmora.Velmora.AppIcon-SixColors"},
        {AppIconStyle::rainbow, "Rainbow", "AppIcon-Rainbow", "app.velmora.Velmora.AppIcon-Rainbow"},
    };
    // The stored style is the fourth in the table, so a checkmark that merely sat on the first row
    // would be noticed.
    auto rows = appIconStyleRows(AppIconStyle::sixColors);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(rows[i].style, cases[i].style);
        EXPECT_EQ(rows[i].title, cases[i].title);
        EXPECT_EQ(localizedTitle(cases[i].style), cases[i].title);
        EXPECT_EQ(rows[i].showsCheckmark, cases[i].style == AppIconStyle::sixColors);
        EXPECT_EQ(alternateIconName(cases[i].style), cases[i].alternate);
        EXPECT_EQ(appIconName(cases[i].style), cases[i].iconName);
    }
}

}  // namespace
}  // namespace velmora
