#pragma once

#include "Velmora/ui/model/ScriptLog.h"
#include "VelmoraKit/settings/EditorFont.h"
#include "VelmoraKit/settings/SettingsStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The two looks of the code editor and the script log.
enum class EditorTheme { light, dark };

std::string_view rawValue(EditorTheme theme);
std::optional<EditorTheme> editorThemeFromRawValue(std::string_view raw);
// Dark only for a dark interface style; light for light and unspecified.
EditorTheme editorTheme(UserInterfaceStyle style);

// The style scheme the highlighter uses for the look ("light" or "dark").
inline std::string_view styleName(EditorTheme theme) {
    return rawValue(theme);
}
// "editor_theme_" + the look + the colour's suffix, e.g. "editor_theme_dark_log_message_error_date".
std::string logColorName(EditorTheme theme, LogColor color);
// The colour of that name as CSS ("#rrggbb").
std::string_view logColor(EditorTheme theme, LogColor color);
// Every role's colour in the look, for the log view.
LogPalette logPalette(EditorTheme theme);

// The colours the editor and its gutter take from the look (CSS colours).
struct EditorThemeColors {
    std::string_view background;         // also the log's background
    std::string_view lineNumbersBackground;  // also the gutter's hairline, so it does not stand out
    std::string_view lineNumbers;
    std::string_view lineNumbersSelectedBackground;
    std::string_view caret;
};
EditorThemeColors editorThemeColors(EditorTheme theme);

// A font as the text stack knows it: family and CSS weight.
struct EditorFontFace {
    std::string family;
    int weight = 400;
};
// The face of an editor font. The system cases use the interface's own font; a named
// face that is not installed falls back to the default monospace of the same weight.
EditorFontFace editorFontFace(EditorFont font, bool (*isInstalled)(std::string_view family));
std::string_view editorFontDisplayName(EditorFont font);
std::optional<EditorFont> editorFontFromRawValue(std::string_view raw);

// What the code editor takes from the user's settings, read once per change.
struct EditorSettings {
    EditorFont font = EditorFont::menloRegular;
    double fontSize = 14;
    double lineNumberFontSize = 11;  // 0.8 × the font size, halves rounded away from zero
    int gutterWidth = 35;
    bool showLineNumbers = true;
    std::u32string indentationText = U"  ";

    static EditorSettings from(const SettingsStore& settings);
};

}  // namespace velmora
