/*
 * Maps each notification sound to its stored name, title key and sound file through one static
 * table, and names the category for notifications with script content. Parsing a raw value
 * searches the table, while the accessors index it by the enum value. The table is constant, so
 * lookups share no changing state.
 */
#include "VelmoraKit/runcontexts/UserNotificationSound.h"

#include "platform/BundleInfo.h"

#include <glib.h>

namespace velmora {
namespace {

// One sound's data. A null file marks a sound that has no file of its own, as with none and
// default.
struct Row {
    UserNotificationSound::Case value;
    const char* raw;
    const char* titleKey;
    const char* file;
};

// Rows have to stand in the numeric order of Case, because row() uses the enum value as the index.
// A sound inserted in only one of the two places would shift the data of those after it.
const Row rows[] = {
    {UserNotificationSound::Case::none, "none", "notification_sound_picker.sound_none", nullptr},
    {UserNotificationSound::Case::accept, "accept", "notification_sound_picker.sound_accept", "accept.caf"},
    {UserNotificationSound::Case::alert, "alert", "notification_sound_picker.sound_alert", "alert.caf"},
    {UserNotificationSound::Case::complete, "complete", "notification_sound_picker.sound_complete", "complete.caf"},
    {UserNotificationSound::Case::event, "event", "notification_sound_picker.sound_event", "event.caf"},
    {UserNotificationSound::Case::failure, "failure", "notification_sound_picker.sound_failure", "failure.caf"},
    {UserNotificationSound::Case::pianoError, "piano_error", "notification_sound_picker.sound_piano_error", "piano_error.caf"},
    // The title key keeps its historical spelling; raw value and file do not.
    {UserNotificationSound::Case::pianoSuccess, "piano_success", "notification_sound_picker.sound_piano_sucess", "piano_success.caf"},
    {UserNotificationSound::Case::popup, "popup", "notification_sound_picker.sound_popup", "popup.caf"},
    {UserNotificationSound::Case::defaultSound, "default", "notification_sound_picker.sound_default", nullptr},
};

const Row& row(UserNotificationSound::Case value) { return rows[static_cast<int>(value)]; }

}  // namespace

// The match is exact and case-sensitive: "piano_error" is found, "Piano_Error" gives nullopt.
std::optional<UserNotificationSound> UserNotificationSound::fromRawValue(const std::string& raw) {
    for (const auto& r : rows)
        if (raw == r.raw) return UserNotificationSound(r.value);
    return std::nullopt;
}

// The order is the table's, so none comes first and default last.
std::vector<UserNotificationSound> UserNotificationSound::allCases() {
    std::vector<UserNotificationSound> all;
    for (const auto& r : rows) all.emplace_back(r.value);
    return all;
}

std::string UserNotificationSound::rawValue() const { return row(case_).raw; }
std::string UserNotificationSound::titleKey() const { return row(case_).titleKey; }
// Texts are looked up with the key as gettext message id in the "velmora" domain.
std::string UserNotificationSound::title() const { return g_dgettext("velmora", row(case_).titleKey); }

// Gives nullopt for both none and default; notificationSound() tells the two apart.
std::optional<std::string> UserNotificationSound::fileName() const {
    if (!row(case_).file) return std::nullopt;
    return std::string(row(case_).file);
}

std::optional<UserNotificationSound::NotificationSound> UserNotificationSound::notificationSound() const {
    if (case_ == Case::none) return std::nullopt;
    if (case_ == Case::defaultSound) return NotificationSound{true, {}};
    // Dereferencing is valid only while every case other than none and default has a file in the
    // table. For alert this gives {false, "alert.caf"}.
    return NotificationSound{false, *fileName()};
}

namespace UserNotificationCategory {
const std::string& scriptContent() {
    // Built on the first call and kept, so the returned reference stays valid and the bundle
    // identifier is read once.
    static const std::string identifier = platform::BundleInfo::bundleIdentifier() + ".notificationWithScriptContent";
    return identifier;
}
}  // namespace UserNotificationCategory

}  // namespace velmora
