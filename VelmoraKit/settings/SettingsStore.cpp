/*
 * Keeps each preference as one entry in a user-defaults store and decides what it reads as when
 * the entry is missing or unusable. Getters look the entry up on each call, many of them through a
 * strict conversion or a raw-value table with a fallback. Setters go through write(), which
 * reports a store error and keeps its text for failureOf(). The conversions in defaults_rules and
 * writeOrReport() are free functions, so the app's other stores share the same rules.
 */
#include "VelmoraKit/settings/SettingsStore.h"

#include "platform/BundleInfo.h"
#include "platform/Ubiquity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {

using platform::DefaultsValue;
using platform::UserDefaults;

// Only the two store error types become a false answer; any other exception passes through to the
// caller. `failure` may be null, and a successful write leaves it untouched.
bool writeOrReport(const std::string& what, const std::function<void()>& write, std::string* failure) {
    auto report = [&](const std::exception& error) {
        std::fprintf(stderr, "velmora: cannot record %s: %s\n", what.c_str(), error.what());
        if (failure) *failure = error.what();
        return false;
    };
    try {
        write();
        return true;
    } catch (const platform::UserDefaultsError& error) {
        return report(error);
    } catch (const platform::UbiquitousKeyValueStoreError& error) {
        return report(error);
    }
}

namespace defaults_rules {

// None means the entry cannot serve as a boolean, which leaves the default to the caller. The
// numbers 0 and 1 are accepted, while 2 or 0.5 give none.
std::optional<bool> exactBool(const std::optional<DefaultsValue>& value) {
    if (!value) return std::nullopt;
    if (auto b = value->get<bool>()) return *b;
    auto number = value->numberAsDouble();
    if (number && (*number == 0 || *number == 1)) return *number == 1;
    return std::nullopt;
}

// Answers only with a finite value that a double holds exactly, so a large integer is refused
// rather than silently rounded.
std::optional<double> exactDouble(const std::optional<DefaultsValue>& value) {
    if (!value) return std::nullopt;
    if (auto d = value->get<double>()) return std::isfinite(*d) ? std::optional<double>(*d) : std::nullopt;
    if (auto i = value->get<std::int64_t>()) {
        // A double has 53 significant bits: 9007199254740993 becomes 9007199254740992, the round
        // trip differs and the answer is none. The bound is tested first because INT64_MAX rounds
        // up to 2^63, and casting that back would be undefined.
        double d = double(*i);
        // 2^63 is not an int64; below it the round trip tells whether nothing was lost.
        if (d >= 9223372036854775808.0 || std::int64_t(d) != *i) return std::nullopt;
        return d;
    }
    if (auto u = value->get<std::uint64_t>()) {
        double d = double(*u);
        // The same test with 2^64 as the bound, which the largest uint64 rounds up to.
        if (d >= 18446744073709551616.0 || std::uint64_t(d) != *u) return std::nullopt;
        return d;
    }
    return std::nullopt;
}

std::optional<std::int64_t> exactInt(const std::optional<DefaultsValue>& value) {
    if (!value) return std::nullopt;
    if (auto i = value->get<std::int64_t>()) return *i;
    if (auto u = value->get<std::uint64_t>()) {
        // A larger value has no int64 counterpart and would turn negative in the cast.
        if (*u > std::uint64_t(INT64_MAX)) return std::nullopt;
        return std::int64_t(*u);
    }
    if (auto d = value->get<double>()) {
        // Whole doubles pass, so 4.0 gives 4 and 4.5 gives none. Infinity equals its own
        // truncation, so it needs the separate finite test.
        if (!std::isfinite(*d) || std::trunc(*d) != *d) return std::nullopt;
        // The comparisons differ because -2^63 is itself an int64, while 2^63 is one past the
        // largest.
        if (*d < -9223372036854775808.0 || *d >= 9223372036854775808.0) return std::nullopt;
        return std::int64_t(*d);
    }
    return std::nullopt;
}

}  // namespace defaults_rules

namespace {

// A missing entry and a text that names no case both give the fallback. The stored text is left as
// it is, so only a setter replaces it.
template <typename E, std::size_t N>
E readRaw(const UserDefaults& store, const std::string& key, const RawValueTable<E, N>& table, E fallback) {
    auto text = store.string(key);
    if (!text) return fallback;
    return table.fromRawValue(*text).value_or(fallback);
}

}  // namespace

SettingsStore::SettingsStore() : store_(UserDefaults::appGroup()) {}

SettingsStore::SettingsStore(UserDefaults store) : store_(std::move(store)) {}

bool SettingsStore::write(const std::string& what, const std::function<void()>& change) {
    return writeOrReport(what, change, &lastWriteFailure_);
}

// A success does not clear the remembered text, so the setter's own result has to say whether it
// applies. Ask right after that setter, before another failing write replaces the text.
std::optional<std::string> SettingsStore::failureOf(bool written) const {
    if (written) return std::nullopt;
    return lastWriteFailure_;
}

std::string SettingsStore::key(std::string_view name) {
    return platform::BundleInfo::bundleIdentifier() + ".SettingsStore." + std::string(name);
}

// On by default. exactBool() keeps a missing entry apart from a stored false, which a plain
// boolean result could not do.
bool SettingsStore::showTimestampsInLog() const {
    return defaults_rules::exactBool(store_.object(key("showTimestampsInLog"))).value_or(true);
}
bool SettingsStore::setShowTimestampsInLog(bool value) {
    return write(key("showTimestampsInLog"), [&] {
        store_.set(key("showTimestampsInLog"), value);
    });
}

Theme SettingsStore::theme() const {
    return readRaw(store_, key("theme"), kThemeRawValues, Theme::system);
}
bool SettingsStore::setTheme(Theme value) {
    return write(key("theme"), [&] {
        store_.set(key("theme"), std::string(rawValue(value)));
    });
}

AppIconStyle SettingsStore::appIconStyle() const {
    return readRaw(store_, key("appIconStyle"), kAppIconStyleRawValues, AppIconStyle::blue);
}
bool SettingsStore::setAppIconStyle(AppIconStyle value) {
    return write(key("appIconStyle"), [&] {
        store_.set(key("appIconStyle"), std::string(rawValue(value)));
    });
}

bool SettingsStore::showLineNumbers() const {
    return store_.boolean(key("showLineNumbers"));
}
bool SettingsStore::setShowLineNumbers(bool value) {
    return write(key("showLineNumbers"), [&] {
        store_.set(key("showLineNumbers"), value);
    });
}

EditorFont SettingsStore::editorFont() const {
    return readRaw(store_, key("editorFont"), kEditorFontRawValues, EditorFont::menloRegular);
}
bool SettingsStore::setEditorFont(EditorFont value) {
    return write(key("editorFont"), [&] {
        store_.set(key("editorFont"), std::string(rawValue(value)));
    });
}

// An entry that exactDouble() refuses, such as infinity, reads as 16, just like a missing one.
double SettingsStore::editorFontSize() const {
    return defaults_rules::exactDouble(store_.object(key("editorFontSize"))).value_or(16);
}
bool SettingsStore::setEditorFontSize(double value) {
    return write(key("editorFontSize"), [&] {
        store_.set(key("editorFontSize"), value);
    });
}

IndentationType SettingsStore::indentationType() const {
    // Only the exact word selects tabs; any other text means spaces.
    return store_.string(key("indentationType")) == "tabs" ? IndentationType::tabs : IndentationType::spaces;
}
bool SettingsStore::setIndentationType(IndentationType value) {
    return write(key("indentationType"), [&] {
        store_.set(key("indentationType"), std::string(rawValue(value)));
    });
}

// A stored 4.0 counts as 4, while 4.5 falls back to 2. The range is not limited here;
// indentationText() does that when it builds the string.
std::int64_t SettingsStore::numberOfSpacesWhenIndenting() const {
    return defaults_rules::exactInt(store_.object(key("numberOfSpacesWhenIndenting"))).value_or(2);
}
bool SettingsStore::setNumberOfSpacesWhenIndenting(std::int64_t value) {
    return write(key("numberOfSpacesWhenIndenting"), [&] {
        store_.set(key("numberOfSpacesWhenIndenting"), value);
    });
}

// The stored name is showDeprecatedAPIs, without the s that the method has after "show". Getter
// and setter must keep the same spelling, or saved choices would no longer be found.
bool SettingsStore::showsDeprecatedAPIs() const {
    return store_.boolean(key("showDeprecatedAPIs"));
}
bool SettingsStore::setShowsDeprecatedAPIs(bool value) {
    return write(key("showDeprecatedAPIs"), [&] {
        store_.set(key("showDeprecatedAPIs"), value);
    });
}

bool SettingsStore::syncScriptOrder() const {
    return store_.boolean(key("syncScriptOrder"));
}
bool SettingsStore::setSyncScriptOrder(bool value) {
    return write(key("syncScriptOrder"), [&] {
        store_.set(key("syncScriptOrder"), value);
    });
}

DrawerArea SettingsStore::preferredScriptDrawerArea() const {
    return readRaw(store_, key("preferredScriptDrawerArea"), kDrawerAreaRawValues, DrawerArea::bottom);
}
bool SettingsStore::setPreferredScriptDrawerArea(DrawerArea value) {
    return write(key("preferredScriptDrawerArea"), [&] {
        store_.set(key("preferredScriptDrawerArea"), std::string(rawValue(value)));
    });
}

// The number of spaces matters only when the type is not tabs; a tab indentation is one tab
// character whatever the count says.
std::string SettingsStore::indentationText() const {
    if (indentationType() == IndentationType::tabs) return "\t";
    auto count = numberOfSpacesWhenIndenting();
    // A count no screen would write (negative, or absurdly large) must not make a
    // gigantic string: clamp to what an indentation can sensibly be.
    constexpr std::int64_t kLargestIndentation = 64;
    // Clamping comes before the cast, since a negative count would become a huge size_t. -3 gives
    // an empty string, 4 gives four spaces and 1000 gives 64.
    return std::string(std::size_t(std::clamp<std::int64_t>(count, 0, kLargestIndentation)), ' ');
}

// The handler is not told what changed, so it has to read again the settings it depends on. The
// closure holds only the handler and not this store, so whatever the handler captures must outlive
// the subscription.
platform::NotificationToken SettingsStore::subscribeToChanges(std::function<void()> handler) const {
    return platform::NotificationCenter::defaultCenter().observe(
        UserDefaults::didChangeNotification, nullptr,
        [handler = std::move(handler)](const platform::Notification&) { handler(); });
}

}  // namespace velmora
