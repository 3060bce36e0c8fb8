/*
 * Describes each notification sound in one table row and answers the questions about raw text,
 * title and file from it. Lookups by sound index the table with the enum's number, while lookups
 * by raw text scan it. What a notification plays is derived from the row's file, except for
 * silence and the platform default, which have none. The desktop theme's names come from a
 * separate switch, so a new sound needs an enum value, a row and a case there.
 */
#include "VelmoraKit/notifications/UserNotificationSound.h"

#include "platform/BundleInfo.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {
namespace {

// `file` is null for sounds without a file of their own, and readers must check it before making a
// string of it.
struct Row {
    UserNotificationSound::Case value;
    const char* raw;
    const char* titleKey;
    const char* file;
    // A function pointer, so the title is fetched when asked for and not while the table is being
    // initialized.
    const Localizable& (*title)();
};

// Rows must stand in the order of UserNotificationSound::Case, because row() uses the enum's
// number as the index. A row out of place would give one sound the text and file of another.
const Row rows[] = {
    {UserNotificationSound::Case::none, "none", "notification_sound_picker.sound_none", nullptr, &Localizable::notificationSoundPickerSoundNone},
    {UserNotificationSound::Case::accept, "accept", "notification_sound_picker.sound_accept", "accept.caf", &Localizable::notificationSoundPickerSoundAccept},
    {UserNotificationSound::Case::alert, "alert", "notification_sound_picker.sound_alert", "alert.caf", &Localizable::notificationSoundPickerSoundAlert},
    {UserNotificationSound::Case::complete, "complete", "notification_sound_picker.sound_complete", "complete.caf", &Localizable::notificationSoundPickerSoundComplete},
    {UserNotificationSound::Case::event, "event", "notification_sound_picker.sound_event", "event.caf", &Localizable::notificationSoundPickerSoundEvent},
    {UserNotificationSound::Case::failure, "failure", "notification_sound_picker.sound_failure", "failure.caf", &Localizable::notificationSoundPickerSoundFailure},
    {UserNotificationSound::Case::pianoError, "piano_error", "notification_sound_picker.sound_piano_error", "piano_error.caf", &Localizable::notificationSoundPickerSoundPianoError},
    // The title key keeps its historical spelling; raw value and file do not.
    {UserNotificationSound::Case::pianoSuccess, "piano_success", "notification_sound_picker.sound_piano_sucess", "piano_success.caf", &Localizable::notificationSoundPickerSoundPianoSuccess},
    {UserNotificationSound::Case::popup, "popup", "notification_sound_picker.sound_popup", "popup.caf", &Localizable::notificationSoundPickerSoundPopup},
    {UserNotificationSound::Case::defaultSound, "default", "notification_sound_picker.sound_default", nullptr, &Localizable::notificationSoundPickerSoundDefault},
};

// There is no range check: each enum value needs its row.
const Row& row(UserNotificationSound::Case value) { return rows[static_cast<int>(value)]; }

}  // namespace

std::optional<UserNotificationSound> UserNotificationSound::fromRawValue(const std::string& raw) {
    // An unknown text gives none, which differs from the sound `none`; the user info reader turns
    // the first into the second.
    for (const auto& r : rows)
        if (raw == r.raw) return UserNotificationSound(r.value);
    return std::nullopt;
}

std::vector<UserNotificationSound> UserNotificationSound::allCases() {
    std::vector<UserNotificationSound> all;
    for (const auto& r : rows) all.emplace_back(r.value);
    return all;
}

std::string UserNotificationSound::rawValue() const { return row(case_).raw; }
std::string UserNotificationSound::titleKey() const { return row(case_).titleKey; }
std::string UserNotificationSound::title() const { return localized(row(case_).title()); }

std::optional<std::string> UserNotificationSound::fileName() const {
    // Building a std::string from a null pointer is undefined, hence the test first.
    if (!row(case_).file) return std::nullopt;
    return std::string(row(case_).file);
}

std::optional<UserNotificationSound::NotificationSound> UserNotificationSound::notificationSound() const {
    // The two sounds without a file are handled before the last line, which dereferences
    // fileName(). So pianoError gives the file "piano_error.caf", defaultSound sets isDefault with
    // no name, and none gives no sound at all. Another row without a file would need its own test
    // here.
    if (case_ == Case::none) return std::nullopt;
    if (case_ == Case::defaultSound) return NotificationSound{true, {}};
    return NotificationSound{false, *fileName()};
}

std::optional<std::string> UserNotificationSound::themeSoundName() const {
    // The desktop sound theme has no sounds of these names; each maps to the theme's
    // nearest event sound.
    switch (case_) {
    case Case::none: return std::nullopt;
    case Case::accept:
    case Case::complete:
    case Case::pianoSuccess: return "complete";
    case Case::alert: return "dialog-warning";
    case Case::failure:
    case Case::pianoError: return "dialog-error";
    case Case::event: return "message";
    case Case::popup:
    case Case::defaultSound: return "message-new-instant";
    }
    // Reached only for a number outside the enum.
    return std::nullopt;
}

namespace UserNotificationCategory {
const std::string& scriptContent() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::string identifier = platform::BundleInfo::bundleIdentifier() + ".notificationWithScriptContent";
    return identifier;
}
}  // namespace UserNotificationCategory

}  // namespace velmora
