#pragma once
// The user's preferences, kept in the app group's user-defaults suite so the app and
// every extension read and write the same values. The store keeps no copy: every read
// goes to the suite, every write straight to it. Any number of stores may exist. A
// write that fails (a full or read-only disk, settings that cannot be locked) is said on
// standard error and answered false, and the store keeps why (`failureOf`): the screen
// where the user made the change shows what is stored again and tells them.

#include "VelmoraKit/settings/EditorFont.h"
#include "VelmoraKit/settings/RawValueEnum.h"

#include "platform/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Runs `write` of a setting or of the app's bookkeeping, `what` naming it (its key will
// do): false, said on standard error, when the settings (or the cloud key-value store)
// could not be written; `failure`, when given, then gets why, as a user reads it.
bool writeOrReport(const std::string& what, const std::function<void()>& write, std::string* failure = nullptr);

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
    bool setShowTimestampsInLog(bool value);
    Theme theme() const;
    bool setTheme(Theme value);
    AppIconStyle appIconStyle() const;
    bool setAppIconStyle(AppIconStyle value);
    bool showLineNumbers() const;
    bool setShowLineNumbers(bool value);
    EditorFont editorFont() const;
    bool setEditorFont(EditorFont value);
    double editorFontSize() const;
    bool setEditorFontSize(double value);
    IndentationType indentationType() const;
    bool setIndentationType(IndentationType value);
    std::int64_t numberOfSpacesWhenIndenting() const;
    bool setNumberOfSpacesWhenIndenting(std::int64_t value);
    bool showsDeprecatedAPIs() const;
    bool setShowsDeprecatedAPIs(bool value);
    bool syncScriptOrder() const;
    bool setSyncScriptOrder(bool value);
    DrawerArea preferredScriptDrawerArea() const;
    bool setPreferredScriptDrawerArea(DrawerArea value);

    // One tab for tabs; otherwise that many spaces (none for a negative count).
    std::string indentationText() const;

    // Calls `handler` for every user-defaults change in the process (any suite, any
    // key) and for other processes' writes to the app group's suite, on the thread that
    // posted the change. Lasts as long as the token.
    [[nodiscard]] platform::NotificationToken subscribeToChanges(std::function<void()> handler) const;

    const platform::UserDefaults& store() const { return store_; }

    // For the answer of a setter: none when it wrote, else why the write failed, as a
    // user reads it.
    std::optional<std::string> failureOf(bool written) const;

private:
    bool write(const std::string& what, const std::function<void()>& change);

    platform::UserDefaults store_;
    std::string lastWriteFailure_;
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
