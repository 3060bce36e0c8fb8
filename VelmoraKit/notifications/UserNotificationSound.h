#pragma once
// The fixed set of sounds a script notification can play, and the category of
// notifications that show a script's output.

#include <optional>
#include <string>
#include <vector>

namespace velmora {

class UserNotificationSound {
public:
    enum class Case { none, accept, alert, complete, event, failure, pianoError, pianoSuccess, popup, defaultSound };

    constexpr UserNotificationSound(Case value) : case_(value) {}
    // Exact, case-sensitive match of the raw text.
    static std::optional<UserNotificationSound> fromRawValue(const std::string& raw);
    static std::vector<UserNotificationSound> allCases();

    Case value() const { return case_; }
    std::string rawValue() const;
    // The localization key of the title the sound picker shows.
    std::string titleKey() const;
    // The localized title.
    std::string title() const;
    // The sound file in the app's resources; none for `none` and `default`.
    std::optional<std::string> fileName() const;

    // What a notification plays: nothing, the platform default, or a named sound file.
    struct NotificationSound {
        bool isDefault = false;
        std::string named;
    };
    std::optional<NotificationSound> notificationSound() const;
    // The freedesktop sound-theme name that stands for the sound on the desktop, both
    // when a notification plays it and when the sound picker previews it; none for
    // `none`.
    std::optional<std::string> themeSoundName() const;

    bool operator==(const UserNotificationSound&) const = default;

private:
    Case case_;
};

namespace UserNotificationCategory {
// The bundle identifier + ".notificationWithScriptContent".
const std::string& scriptContent();
}

}  // namespace velmora
