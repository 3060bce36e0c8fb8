/*
 * Translates between the JSON user info of a notification request and typed fields. Reading is
 * lenient: entries are checked one by one, and one that is missing or of the wrong type leaves its
 * field unset or at its default instead of throwing. Entries without a reserved prefix are
 * collected as custom data. Writing starts from that custom data, filtered again, and puts the
 * app's own entries on top, so reading, changing a field and writing back keeps the custom
 * entries.
 */
#include "VelmoraKit/notifications/UserNotificationUserInfo.h"

#include "VelmoraKit/core/ReservedKeyPrefixes.h"
#include "platform/GRef.h"

#include <glib.h>

#include <cmath>

namespace velmora {

using json = nlohmann::json;

namespace {
// Returns a reference that outlives the lock. That works because std::map does not move its
// elements when others are inserted, and no entry is erased; a container that relocates its
// strings would break callers.
const std::string& key(const char* suffix) {
    // One string per suffix, made on first use.
    static std::map<std::string, std::string> keys;
    // A static GMutex starts zeroed and needs no g_mutex_init. The lock is needed because keys are
    // looked up from the centre's work queue as well as from other threads.
    static GMutex mutex;
    g_mutex_lock(&mutex);
    auto& k = keys[suffix];
    // An empty string marks an entry that operator[] has just created; the non-empty suffix makes
    // sure it is filled only once.
    if (k.empty()) k = ReservedKeyPrefixes::userInfoKeyPrefix() + suffix;
    g_mutex_unlock(&mutex);
    return k;
}
}  // namespace

// Defines one Key accessor for each stored entry.
#define VELMORA_USER_INFO_KEY(name, suffix) \
    const std::string& UserNotificationUserInfo::Key::name() { return key(suffix); }
// The suffixes are part of the stored data, so changing one makes existing entries unreadable. The
// schedule keys contain ".actions." but are read and written at the top level, not inside an
// action.
VELMORA_USER_INFO_KEY(openURL, ".openURL")
VELMORA_USER_INFO_KEY(sound, ".sound")
VELMORA_USER_INFO_KEY(scriptName, ".scriptName")
VELMORA_USER_INFO_KEY(preferredContentHeight, ".preferredContentHeight")
VELMORA_USER_INFO_KEY(actions, ".actions")
VELMORA_USER_INFO_KEY(actionIdentifier, ".actions.identifier")
VELMORA_USER_INFO_KEY(actionTitle, ".actions.title")
VELMORA_USER_INFO_KEY(actionURL, ".actions.url")
VELMORA_USER_INFO_KEY(actionDestructive, ".actions.destructive")
VELMORA_USER_INFO_KEY(scheduleGroupIdentifier, ".actions.scheduleGroupIdentifier")
VELMORA_USER_INFO_KEY(scheduledFromUI, ".actions.scheduledFromUI")
VELMORA_USER_INFO_KEY(scheduleFrequency, ".actions.scheduleFrequency")
VELMORA_USER_INFO_KEY(scheduleSelectedDays, ".actions.scheduleSelectedDays")
#undef VELMORA_USER_INFO_KEY

namespace {

std::optional<std::string> string(const json& raw, const std::string& k) {
    auto it = raw.find(k);
    // The type is tested first because get<std::string>() throws on any other type.
    if (it == raw.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string newUUID() {
    GCharPtr uuid(g_uuid_string_random());
    std::string text = uuid.get();
    // Changes only the hexadecimal letters; digits and hyphens stay as they are.
    for (auto& c : text) c = g_ascii_toupper(c);
    return text;
}

}  // namespace

UserNotificationUserInfo::Action UserNotificationUserInfo::Action::make(std::string title, std::string url,
                                                                        bool destructive) {
    // Each call draws a new identifier, whereas reading a stored action keeps the one it has.
    return Action{newUUID(), std::move(title), std::move(url), destructive};
}

std::optional<UserNotificationUserInfo::Action> UserNotificationUserInfo::Action::fromRawRepresentation(const json& raw) {
    if (!raw.is_object()) return std::nullopt;
    auto identifier = string(raw, Key::actionIdentifier()), title = string(raw, Key::actionTitle()),
         url = string(raw, Key::actionURL());
    // Identifier, title and URL are all required, so an action lacking one is dropped.
    if (!identifier || !title || !url) return std::nullopt;
    auto flag = raw.find(Key::actionDestructive());
    // A missing or non-boolean flag counts as not destructive and does not reject the action.
    return Action{*identifier, *title, *url, flag != raw.end() && flag->is_boolean() && flag->get<bool>()};
}

json UserNotificationUserInfo::Action::rawRepresentation() const {
    return {{Key::actionIdentifier(), identifier},
            {Key::actionTitle(), title},
            {Key::actionURL(), url},
            {Key::actionDestructive(), destructive}};
}

std::optional<std::pair<std::string, std::string>> UserNotificationUserInfo::reservedKey(const json& raw) {
    if (!raw.is_object()) return std::nullopt;
    // Stops at the first reserved key and returns it with the prefix it matched. nlohmann::json
    // iterates objects in key order, so the same input names the same key each time.
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (auto prefix = ReservedKeyPrefixes::prefixOf(it.key())) return std::make_pair(it.key(), *prefix);
    return std::nullopt;
}

json UserNotificationUserInfo::removeReservedKeys(const json& raw) {
    // Input that is not an object gives an empty object, so callers can add entries to the result
    // directly.
    json result = json::object();
    if (!raw.is_object()) return result;
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (!ReservedKeyPrefixes::prefixOf(it.key())) result[it.key()] = it.value();
    return result;
}

UserNotificationUserInfo UserNotificationUserInfo::fromRawRepresentation(const json& raw) {
    UserNotificationUserInfo info;
    if (!raw.is_object()) return info;
    info.openURL = string(raw, Key::openURL());
    // A text that names no known sound becomes silence, while a missing entry leaves the field's
    // initial value.
    if (auto sound = string(raw, Key::sound()))
        info.sound = UserNotificationSound::fromRawValue(*sound).value_or(UserNotificationSound::Case::none);
    info.scriptName = string(raw, Key::scriptName());
    if (auto it = raw.find(Key::actions()); it != raw.end() && it->is_array()) {
        // One element that is not an object discards the whole list. An object that merely lacks a
        // field costs only that action: of two objects, one without a title, the other is kept.
        bool allDictionaries = true;
        for (const auto& element : *it) allDictionaries = allDictionaries && element.is_object();
        if (allDictionaries)
            for (const auto& element : *it)
                if (auto action = Action::fromRawRepresentation(element)) info.actions.push_back(*action);
    }
    if (auto it = raw.find(Key::preferredContentHeight()); it != raw.end() && it->is_number())
        info.preferredContentHeight = it->get<double>();
    info.scheduleGroupIdentifier = string(raw, Key::scheduleGroupIdentifier());
    if (auto it = raw.find(Key::scheduledFromUI()); it != raw.end() && it->is_boolean())
        info.scheduledFromUI = it->get<bool>();
    if (auto frequency = string(raw, Key::scheduleFrequency()))
        info.scheduleFrequency = UserNotificationSchedule::frequencyFromRawValue(*frequency);
    if (auto it = raw.find(Key::scheduleSelectedDays()); it != raw.end() && it->is_array()) {
        bool allStrings = true;
        for (const auto& element : *it) allStrings = allStrings && element.is_string();
        // The same rule as for actions: a non-string discards the list, while an unknown day name
        // is just skipped. ["monday", "someday"] gives Monday, and ["monday", 3] leaves the field
        // unset. An empty list gives an empty set, which is not the same as unset.
        if (allStrings) {
            std::set<UserNotificationSchedule::Day> days;
            for (const auto& element : *it)
                if (auto day = UserNotificationSchedule::dayFromRawValue(element.get<std::string>())) days.insert(*day);
            info.scheduleSelectedDays = days;
        }
    }
    info.custom = removeReservedKeys(raw);
    return info;
}

json UserNotificationUserInfo::rawRepresentation() const {
    // Custom values never override or fake an entry of the app.
    json raw = removeReservedKeys(custom);
    if (openURL) raw[Key::openURL()] = *openURL;
    // The sound and the scheduledFromUI flag are written whatever their value; the other entries
    // appear only when there is something to store.
    raw[Key::sound()] = sound.rawValue();
    if (scriptName) raw[Key::scriptName()] = *scriptName;
    if (!actions.empty()) {
        json list = json::array();
        for (const auto& action : actions) list.push_back(action.rawRepresentation());
        raw[Key::actions()] = std::move(list);
    }
    if (scheduleGroupIdentifier) raw[Key::scheduleGroupIdentifier()] = *scheduleGroupIdentifier;
    raw[Key::scheduledFromUI()] = scheduledFromUI;
    if (scheduleFrequency) raw[Key::scheduleFrequency()] = UserNotificationSchedule::rawValue(*scheduleFrequency);
    if (scheduleSelectedDays) {
        json days = json::array();
        // The set iterates in enum order, so the days are stored from Sunday to Saturday however
        // they were chosen.
        for (auto day : *scheduleSelectedDays) days.push_back(UserNotificationSchedule::rawValue(day));
        raw[Key::scheduleSelectedDays()] = std::move(days);
    }
    // Zero, negative and non-finite heights are left out and read back as unset. JSON has no form
    // for infinity or NaN, which the library would write as null.
    if (preferredContentHeight && *preferredContentHeight > 0 && std::isfinite(*preferredContentHeight))
        raw[Key::preferredContentHeight()] = *preferredContentHeight;
    return raw;
}

}  // namespace velmora
