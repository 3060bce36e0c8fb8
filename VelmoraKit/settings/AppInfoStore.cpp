/*
 * Reads and writes the app's bookkeeping in a user-defaults store: flags and prompt and version
 * records in one class, two event counters in the other. Each key joins the bundle identifier, a
 * prefix of the class's own and a name, so both classes can share one suite without colliding.
 * Getters ask the store each time and keep no copy, while setters and counters run their change
 * inside writeOrReport(), which turns a store error into a false answer. Reading a counter and
 * raising it use the same conversion, so both agree on oddly typed entries.
 */
#include "VelmoraKit/settings/AppInfoStore.h"

#include "VelmoraKit/settings/SettingsStore.h"

#include "platform/BundleInfo.h"

#include <cmath>
#include <limits>

namespace velmora {

using platform::DefaultsValue;
using platform::UserDefaults;

AppInfoStore::AppInfoStore() : store_(UserDefaults::appGroup()) {}

AppInfoStore::AppInfoStore(UserDefaults store) : store_(std::move(store)) {}

std::string AppInfoStore::key(std::string_view name) {
    return platform::BundleInfo::bundleIdentifier() + ".AppInfoStore." + std::string(name);
}

// Set only for a stored true or a value whose number is exactly 1. A missing entry or another
// number, such as 2, reads false.
bool AppInfoStore::hasImportedInitialScripts() const {
    return defaults_rules::exactBool(store_.object(key("hasImportedInitialScripts"))).value_or(false);
}
bool AppInfoStore::setHasImportedInitialScripts(bool value) {
    return writeOrReport(key("hasImportedInitialScripts"), [&] {
        store_.set(key("hasImportedInitialScripts"), value);
    });
}

bool AppInfoStore::hasClosedExampleScriptsHint() const {
    return defaults_rules::exactBool(store_.object(key("hasClosedExampleScriptsHint"))).value_or(false);
}
bool AppInfoStore::setHasClosedExampleScriptsHint(bool value) {
    return writeOrReport(key("hasClosedExampleScriptsHint"), [&] {
        store_.set(key("hasClosedExampleScriptsHint"), value);
    });
}

// Expects the finished key from key(), not a bare name. Removing the entry for none keeps "no
// value" distinct from a stored empty string when it is read back.
bool AppInfoStore::setOptionalString(const std::string& fullKey, const std::optional<std::string>& value) {
    return writeOrReport(fullKey, [&] {
        if (value) store_.set(fullKey, *value);
        else store_.remove(fullKey);
    });
}

std::optional<std::string> AppInfoStore::lastVersionPromptedForReview() const {
    return store_.string(key("lastVersionPromptedForReview"));
}
bool AppInfoStore::setLastVersionPromptedForReview(const std::optional<std::string>& value) {
    return setOptionalString(key("lastVersionPromptedForReview"), value);
}

std::optional<platform::DefaultsDate> AppInfoStore::lastDatePromptedForReview() const {
    return store_.date(key("lastDatePromptedForReview"));
}
bool AppInfoStore::setLastDatePromptedForReview(const std::optional<platform::DefaultsDate>& value) {
    return writeOrReport(key("lastDatePromptedForReview"), [&] {
        if (value) store_.set(key("lastDatePromptedForReview"), *value);
        else store_.remove(key("lastDatePromptedForReview"));
    });
}

// What counts as true here is decided by the store's own boolean reading, not by exactBool() as
// for the two flags above.
bool AppInfoStore::havePromptedForReview() const {
    return store_.boolean(key("havePromptedForReview"));
}
bool AppInfoStore::setHavePromptedForReview(bool value) {
    return writeOrReport(key("havePromptedForReview"), [&] {
        store_.set(key("havePromptedForReview"), value);
    });
}

std::optional<std::string> AppInfoStore::versionNumber() const {
    return store_.string(key("versionNumber"));
}
bool AppInfoStore::setVersionNumber(const std::optional<std::string>& value) {
    return setOptionalString(key("versionNumber"), value);
}

std::optional<std::string> AppInfoStore::buildNumber() const {
    return store_.string(key("buildNumber"));
}
bool AppInfoStore::setBuildNumber(const std::optional<std::string>& value) {
    return setOptionalString(key("buildNumber"), value);
}

// ---------------------------------------------------------------------------------

AppEventsStore::AppEventsStore(UserDefaults store) : store_(std::move(store)) {}

std::string AppEventsStore::key(std::string_view name) {
    return platform::BundleInfo::bundleIdentifier() + ".AppEventsStore." + std::string(name);
}

// Tries the possible types in turn and converts the first that matches. A missing entry is 0, so a
// counter needs no initial write.
std::uint64_t AppEventsStore::counterValue(const std::optional<DefaultsValue>& value) {
    if (!value) return 0;
    if (auto b = value->get<bool>()) return *b ? 1 : 0;
    if (auto u = value->get<std::uint64_t>()) return *u;
    if (auto i = value->get<std::int64_t>()) return std::uint64_t(*i);  // -1 reads as the largest value
    if (auto d = value->get<double>()) {
        // Casting NaN or an out-of-range double to an integer is undefined in C++, so these cases
        // are settled before the casts below.
        if (std::isnan(*d)) return 0;
        // The bound is 2^64, because a double cannot hold 2^64 - 1 exactly. From there on the
        // counter saturates.
        if (*d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
        // At or below -2^63 the value is held at the smallest int64, which reads as
        // 9223372036854775808 unsigned.
        if (*d <= -9223372036854775808.0) return std::uint64_t(std::numeric_limits<std::int64_t>::min());
        // Goes through int64 because a direct cast of a negative double to an unsigned type is
        // undefined. -1.5 truncates to -1 and wraps to 18446744073709551615.
        if (*d < 0) return std::uint64_t(std::int64_t(*d));
        return std::uint64_t(*d);
    }
    return 0;
}

namespace {
// The conversion runs inside the update callback, so the number raised is the one the store hands
// over there, not one read earlier. A missing entry becomes 1 and a stored 2.7 becomes 3.
void increment(UserDefaults& store, const std::string& key) {
    store.update(key, [](std::optional<DefaultsValue> current) -> std::optional<DefaultsValue> {
        auto n = AppEventsStore::counterValue(current);
        // Without this check the unsigned addition would wrap a full counter to 0. A stored -1
        // already reads as the largest value and therefore stays there.
        if (n < std::numeric_limits<std::uint64_t>::max()) ++n;
        return DefaultsValue(n);
    });
}
}  // namespace

std::uint64_t AppEventsStore::scriptsSuccessfullyRunSinceLastReviewPrompt() const {
    return counterValue(store_.object(key("scriptsSuccessfullyRunSinceLastReviewPrompt")));
}
std::uint64_t AppEventsStore::scriptsCreatedSinceLastReviewPrompt() const {
    return counterValue(store_.object(key("scriptsCreatedSinceLastReviewPrompt")));
}
bool AppEventsStore::scriptSuccessfullyRunEvent() {
    return writeOrReport(key("scriptsSuccessfullyRunSinceLastReviewPrompt"), [&] {
        increment(store_, key("scriptsSuccessfullyRunSinceLastReviewPrompt"));
    });
}
bool AppEventsStore::scriptCreatedEvent() {
    return writeOrReport(key("scriptsCreatedSinceLastReviewPrompt"), [&] {
        increment(store_, key("scriptsCreatedSinceLastReviewPrompt"));
    });
}
bool AppEventsStore::resetScriptsSuccessfullyRunSinceLastReviewPrompt() {
    return writeOrReport(key("scriptsSuccessfullyRunSinceLastReviewPrompt"), [&] {
        // Stores a zero instead of removing the entry; counterValue() reads both as 0. The signed
        // type does no harm, since the next increment writes an unsigned 1.
        store_.set(key("scriptsSuccessfullyRunSinceLastReviewPrompt"), std::int64_t(0));
    });
}
bool AppEventsStore::resetScriptsCreatedSinceLastReviewPrompt() {
    return writeOrReport(key("scriptsCreatedSinceLastReviewPrompt"), [&] {
        store_.set(key("scriptsCreatedSinceLastReviewPrompt"), std::int64_t(0));
    });
}

}  // namespace velmora
