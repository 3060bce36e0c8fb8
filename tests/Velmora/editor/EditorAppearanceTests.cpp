// The editor's looks, fonts and the settings it reads.

#include "Velmora/editor/model/EditorAppearance.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace velmora {
namespace {

// Checks the lookups that turn stored names and enum values into what the editor draws with, and
// the settings derived from a store. Themes and fonts are resolved by free functions, the font one
// asking a caller's predicate which families exist. EditorSettings::from reads a SettingsStore and
// works out the line number size and the indentation text.
TEST(EditorTheme, FollowsTheInterfaceStyleAndNamesItsColors) {
    EXPECT_EQ(editorTheme(UserInterfaceStyle::unspecified), EditorTheme::light);
    EXPECT_EQ(editorTheme(UserInterfaceStyle::light), EditorTheme::light);
    EXPECT_EQ(editorTheme(UserInterfaceStyle::dark), EditorTheme::dark);
    EXPECT_EQ(styleName(EditorTheme::dark), "dark");
    EXPECT_EQ(editorThemeFromRawValue("light"), EditorTheme::light);
    // Raw values match by exact case, and an unknown one gives nullopt instead of a default look.
    EXPECT_EQ(editorThemeFromRawValue("Dark"), std::nullopt);
    EXPECT_EQ(logColorName(EditorTheme::dark, LogColor::errorDate), "editor_theme_dark_log_message_error_date");
    EXPECT_EQ(logColorName(EditorTheme::light, LogColor::infoDate), "editor_theme_light_log_message_info_date");
    // Dates and contents differ within a look, and the looks differ for content.
    EXPECT_NE(logColor(EditorTheme::light, LogColor::errorDate),
              logColor(EditorTheme::light, LogColor::errorContent));
    EXPECT_NE(logColor(EditorTheme::light, LogColor::infoContent),
              logColor(EditorTheme::dark, LogColor::infoContent));
}

// Stands in for the installed fonts, so the expected faces do not depend on the machine that runs
// the test.
bool onlyFira(std::string_view family) {
    return family == "Fira Code";
}

TEST(EditorFont, FacesFallBackToTheDefaultMonospaceWhenMissing) {
    struct Case {
        EditorFont font;
        const char* family;
        int weight;
    };
    // Fira Code passes the predicate and keeps its own weights, even 450. The other two named
    // fonts fall back to DejaVu Sans Mono, where the extra bold face is held to 700. Inter is
    // refused by the predicate as well, yet the system font keeps it and does not turn monospace.
    for (const auto& c : {Case{EditorFont::firaCodeRetina, "Fira Code", 450},
                          Case{EditorFont::firaCodeBold, "Fira Code", 700},
                          Case{EditorFont::menloRegular, "DejaVu Sans Mono", 400},
                          Case{EditorFont::jetBrainsMonoExtraBold, "DejaVu Sans Mono", 700},
                          Case{EditorFont::systemSemibold, "Inter", 600}}) {
        EditorFontFace face = editorFontFace(c.font, &onlyFira);
        EXPECT_EQ(face.family, c.family) << rawValue(c.font);
        EXPECT_EQ(face.weight, c.weight) << rawValue(c.font);
    }
    EXPECT_EQ(editorFontDisplayName(EditorFont::ankaCoderRegular), "Anka/Coder Regular");
    // The raw value is spelled like the enumerator, not like the font's hyphenated name.
    EXPECT_EQ(editorFontFromRawValue("menloRegular"), EditorFont::menloRegular);
    EXPECT_EQ(editorFontFromRawValue("Menlo-Regular"), std::nullopt);
    EXPECT_EQ(editorFontFromRawValue(""), std::nullopt);
}

TEST(EditorSettings, ReadsFontSizeLineNumbersAndIndentation) {
    // The process id in the suite name keeps parallel runs from sharing stored values.
    SettingsStore store(platform::UserDefaults("editor-settings-" + std::to_string(getpid())));
    store.setEditorFontSize(17);
    store.setIndentationType(IndentationType::spaces);
    store.setNumberOfSpacesWhenIndenting(4);
    EditorSettings settings = EditorSettings::from(store);
    // The size is 0.8 of the editor's: 17 × 0.8 = 13.6.
    EXPECT_EQ(settings.lineNumberFontSize, 14);  // 13.6 rounded
    EXPECT_EQ(settings.indentationText, U"    ");
    store.setIndentationType(IndentationType::tabs);
    store.setEditorFontSize(16);
    settings = EditorSettings::from(store);
    // The stored count of four spaces has no effect on tabs: one level is one tab.
    EXPECT_EQ(settings.indentationText, U"\t");
    EXPECT_EQ(settings.lineNumberFontSize, 13);  // 12.8 rounded
}

}  // namespace
}  // namespace velmora
