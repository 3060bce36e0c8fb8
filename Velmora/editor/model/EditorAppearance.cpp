/*
 * Turns the chosen look, font and settings into what the editor and the script log draw with:
 * colour strings, font faces and an EditorSettings snapshot. Log colours are indexed by role in
 * constant tables, while fonts are found by enum value through entry, which the face and the
 * display name share. The string views handed out point at string literals, so they stay valid as
 * long as the program runs. EditorSettings::from reads the store once, so a later change shows
 * only after another call.
 */
#include "Velmora/editor/model/EditorAppearance.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

std::string_view rawValue(EditorTheme theme) {
    return theme == EditorTheme::dark ? "dark" : "light";
}

std::optional<EditorTheme> editorThemeFromRawValue(std::string_view raw) {
    if (raw == "light")
        return EditorTheme::light;
    if (raw == "dark")
        return EditorTheme::dark;
    return std::nullopt;
}

EditorTheme editorTheme(UserInterfaceStyle style) {
    return style == UserInterfaceStyle::dark ? EditorTheme::dark : EditorTheme::light;
}

namespace {

// Indexed by the numeric value of LogColor, as are the two colour tables below, so all three must
// keep the order of that enum.
constexpr std::array<std::string_view, 6> kLogColorSuffixes{
    "_log_message_info_date",    "_log_message_info_content",  "_log_message_warning_date",
    "_log_message_warning_content", "_log_message_error_date", "_log_message_error_content"};

// The colour catalog: dates muted, content readable, warnings amber, errors red.
constexpr std::array<std::string_view, 6> kLightLogColors{"#8e8e93", "#1c1c1e", "#b26a00",
                                                          "#8a5300", "#c0392b", "#a61b1b"};
constexpr std::array<std::string_view, 6> kDarkLogColors{"#8e8e93", "#f2f2f7", "#ffb340",
                                                         "#ffd08a", "#ff6b5e", "#ff9d94"};

}  // namespace

std::string logColorName(EditorTheme theme, LogColor color) {
    return "editor_theme_" + std::string(rawValue(theme)) + std::string(kLogColorSuffixes[size_t(color)]);
}

std::string_view logColor(EditorTheme theme, LogColor color) {
    // Both arrays have the same type, so the choice yields a reference to one of them and nothing
    // is copied.
    return (theme == EditorTheme::dark ? kDarkLogColors : kLightLogColors)[size_t(color)];
}

LogPalette logPalette(EditorTheme theme) {
    LogPalette palette;
    // The palette's slots follow the numeric order of LogColor, and its size must not exceed the
    // six entries of the colour tables.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = std::string(logColor(theme, LogColor(i)));
    return palette;
}

EditorThemeColors editorThemeColors(EditorTheme theme) {
    if (theme == EditorTheme::dark)
        return {"#000000", "#1c1c1e", "#98989f", "#2c2c2e", "#ffffff"};
    return {"#ffffff", "#f2f2f7", "#8a8a8e", "#e5e5ea", "#000000"};
}

namespace {

struct FontEntry {
    EditorFont font;
    std::string_view name;
    std::string_view family;  // empty: the interface's own font
    int weight;
};

constexpr std::string_view kInterfaceFamily = "Inter";
constexpr std::string_view kDefaultMonospace = "DejaVu Sans Mono";

// The order matters in one place: entry falls back to index 4, Menlo Regular, so a row added or
// moved above it changes the fallback.
constexpr std::array<FontEntry, 17> kFonts{{
    {EditorFont::systemRegular, "System Regular", "", 400},
    {EditorFont::systemMedium, "System Medium", "", 500},
    {EditorFont::systemSemibold, "System Semibold", "", 600},
    {EditorFont::systemBold, "System Bold", "", 700},
    {EditorFont::menloRegular, "Menlo Regular", "Menlo", 400},
    {EditorFont::menloBold, "Menlo Bold", "Menlo", 700},
    {EditorFont::ankaCoderRegular, "Anka/Coder Regular", "Anka/Coder", 400},
    {EditorFont::ankaCoderBold, "Anka/Coder Bold", "Anka/Coder", 700},
    // Fira Code's "Retina" cut sits between regular and medium.
    {EditorFont::firaCodeRetina, "Fira Code Retina", "Fira Code", 450},
    {EditorFont::firaCodeLight, "Fira Code Light", "Fira Code", 300},
    {EditorFont::firaCodeRegular, "Fira Code Regular", "Fira Code", 400},
    {EditorFont::firaCodeMedium, "Fira Code Medium", "Fira Code", 500},
    {EditorFont::firaCodeBold, "Fira Code Bold", "Fira Code", 700},
    {EditorFont::jetBrainsMonoRegular, "JetBrains Mono Regular", "JetBrains Mono", 400},
    {EditorFont::jetBrainsMonoMedium, "JetBrains Mono Medium", "JetBrains Mono", 500},
    {EditorFont::jetBrainsMonoBold, "JetBrains Mono Bold", "JetBrains Mono", 700},
    {EditorFont::jetBrainsMonoExtraBold, "JetBrains Mono Extra Bold", "JetBrains Mono", 800},
}};

const FontEntry& entry(EditorFont font) {
    for (const auto& e : kFonts)
        if (e.font == font)
            return e;
    // Reached only for a value without a row in the table; returning a real row lets callers use
    // the reference without a check.
    return kFonts[4];
}

}  // namespace

// The check is a plain function pointer and may be null, in which case each named family is
// treated as not installed. The interface's own font is returned without asking.
EditorFontFace editorFontFace(EditorFont font, bool (*isInstalled)(std::string_view family)) {
    const FontEntry& e = entry(font);
    if (e.family.empty())
        return {std::string(kInterfaceFamily), e.weight};
    if (isInstalled && isInstalled(e.family))
        return {std::string(e.family), e.weight};
    // The fallback uses just two weights, so the requested one goes to the nearer side of 600:
    // Fira Code Retina at 450 becomes 400, JetBrains Mono Extra Bold at 800 becomes 700.
    return {std::string(kDefaultMonospace), e.weight >= 600 ? 700 : 400};
}

std::string_view editorFontDisplayName(EditorFont font) {
    return entry(font).name;
}

std::optional<EditorFont> editorFontFromRawValue(std::string_view raw) {
    // Compares the font's raw value, not the display name in the table; unknown text gives no
    // font, unlike the fallback in entry.
    for (const auto& e : kFonts)
        if (velmora::rawValue(e.font) == raw)
            return e.font;
    return std::nullopt;
}

EditorSettings EditorSettings::from(const SettingsStore& settings) {
    EditorSettings result;
    result.font = settings.editorFont();
    result.fontSize = settings.editorFontSize();
    // For the default size: 14 × 0.8 = 11.2, which rounds to 11. The gutter width is not read from
    // the store and keeps its default.
    result.lineNumberFontSize = std::round(result.fontSize * 0.8);
    result.showLineNumbers = settings.showLineNumbers();
    if (settings.indentationType() == IndentationType::tabs) {
        result.indentationText = U"\t";
    } else {
        auto spaces = settings.numberOfSpacesWhenIndenting();
        // Clamped while still signed, before the cast: a negative count would otherwise turn into
        // a huge size. A stored 0 gives one space and 40 gives sixteen, so the indentation is
        // never empty.
        result.indentationText = std::u32string(size_t(std::clamp<std::int64_t>(spaces, 1, 16)), U' ');
    }
    return result;
}

}  // namespace velmora
