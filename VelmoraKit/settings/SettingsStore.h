#pragma once
// The user's preferences, kept in the app group's user-defaults suite so the app and
// every extension read and write the same values. The store keeps no copy: every read
// goes to the suite, every write straight to it. Any number of stores may exist.

#include "VelmoraKit/settings/EditorFont.h"
#include "VelmoraKit/settings/RawValueEnum.h"

#include "platform/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

enum class Theme { system, light, dark };
inline constexpr RawValueTable<Theme, 3> kThemeRawValues{{{
    {Theme::system, "system"}, {Theme::light, "light"}, {Theme::dark, "dark"}}}};
constexpr std::string_view rawValue(Theme theme) {
    return kThemeRawValues.rawValue(theme);
}
enum class UserInterfaceStyle { unspecified = 0, light = 1, dark = 2 };
constexpr UserInterfaceStyle userInterfaceStyle(Theme theme) {
    switch (theme) {
    case Theme::light: return UserInterfaceStyle::light;
    case Theme::dark: return UserInterfaceStyle::dark;
    case Theme::system: break;
    }
    return UserInterfaceStyle::unspecified;
}

enum class AppIconStyle { light, blue, dark, sixColors, rainbow };
inline constexpr RawValueTable<AppIconStyle, 5> kAppIconStyleRawValues{{{
    {AppIconStyle::light, "light"},
    {AppIconStyle::blue, "blue"},
    {AppIconStyle::dark, "dark"},
    {AppIconStyle::sixColors, "sixColors"},
    {AppIconStyle::rainbow, "rainbow"}}}};
constexpr std::string_view rawValue(AppIconStyle style) {
    return kAppIconStyleRawValues.rawValue(style);
}

enum class IndentationType { tabs, spaces };
inline constexpr RawValueTable<IndentationType, 2> kIndentationTypeRawValues{{{
    {IndentationType::tabs, "tabs"}, {IndentationType::spaces, "spaces"}}}};
constexpr std::string_view rawValue(IndentationType type) {
    return kIndentationTypeRawValues.rawValue(type);
}

class SettingsStore {
public:
    // Over the app group's suite.
    SettingsStore();
    explicit SettingsStore(platform::UserDefaults store);

    // The full key of a setting: the bundle identifier, ".SettingsStore." and the name.
    static std::string key(std::string_view name);

    bool showTimestampsInLog() const;
    void setShowTimestampsInLog(bool value);
    Theme theme() const;
    void setTheme(Theme value);
    AppIconStyle appIconStyle() const;
    void setAppIconStyle(AppIconStyle value);
    bool showLineNumbers() const;
    void setShowLineNumbers(bool value);
    EditorFont editorFont() const;
    void setEditorFont(EditorFont value);
    double editorFontSize() const;
    void setEditorFontSize(double value);
    IndentationType indentationType() const;
    void setIndentationType(IndentationType value);
    std::int64_t numberOfSpacesWhenIndenting() const;
    void setNumberOfSpacesWhenIndenting(std::int64_t value);
    bool showsDeprecatedAPIs() const;
    void setShowsDeprecatedAPIs(bool value);
    bool syncScriptOrder() const;
    void setSyncScriptOrder(bool value);
    DrawerArea preferredScriptDrawerArea() const;
    void setPreferredScriptDrawerArea(DrawerArea value);

    // One tab for tabs; otherwise that many spaces (none for a negative count).
    std::string indentationText() const;

    // Calls `handler` for every user-defaults change in the process (any suite, any
    // key) and for other processes' writes to the app group's suite, on the thread that
    // posted the change. Lasts as long as the token.
    [[nodiscard]] platform::NotificationToken subscribeToChanges(std::function<void()> handler) const;

    const platform::UserDefaults& store() const { return store_; }

private:
    platform::UserDefaults store_;
};

// Read rules shared by the app's stores over raw stored values.
namespace defaults_rules {
// A boolean, or a number equal to 0 or 1.
std::optional<bool> exactBool(const std::optional<platform::DefaultsValue>& value);
// A number (not a boolean) a double represents exactly; finite only.
std::optional<double> exactDouble(const std::optional<platform::DefaultsValue>& value);
// A number (not a boolean) with an integral value in the signed 64-bit range.
std::optional<std::int64_t> exactInt(const std::optional<platform::DefaultsValue>& value);
}  // namespace defaults_rules

}  // namespace velmora
