#pragma once
// Named suites of preferences shared by every process of the app. Each suite is one
// GVariant a{sv} file in $XDG_DATA_HOME/velmora/Library/Preferences/. Values keep
// their exact kind (a boolean is not an integer, a string "4" is not a number), so
// readers can apply strict rules. Writes are read-modify-write under an exclusive
// flock with an atomic replace, so concurrent writers in several processes never lose
// each other's keys. Every write posts `didChangeNotification` on the default
// notification centre on the writing thread; a write by another process is noticed by
// a file monitor and posted on the main loop.
//
// File contents: booleans 'b', signed 'x', unsigned 't', doubles 'd', strings 's', data
// 'ay', dates '(d)' (seconds since 1970), arrays 'av', dictionaries 'a{sv}'.

#include "platform/NotificationCenter.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velmora::platform {

// A point in time, as seconds since 1970-01-01 UTC.
struct DefaultsDate {
    double secondsSince1970 = 0;
    friend bool operator==(const DefaultsDate&, const DefaultsDate&) = default;
};

class DefaultsValue;
using DefaultsData = std::vector<std::uint8_t>;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<std::string, DefaultsValue>;

class DefaultsValue {
public:
    enum class Kind { boolean, signedInteger, unsignedInteger, floatingPoint, string, data, date, array, dictionary };
    using Storage = std::variant<bool, std::int64_t, std::uint64_t, double, std::string, DefaultsData, DefaultsDate,
                                 DefaultsArray, DefaultsDictionary>;

    DefaultsValue(bool v) : storage_(v) {}
    DefaultsValue(int v) : storage_(std::int64_t(v)) {}
    DefaultsValue(std::int64_t v) : storage_(v) {}
    DefaultsValue(std::uint64_t v) : storage_(v) {}
    DefaultsValue(double v) : storage_(v) {}
    DefaultsValue(std::string v) : storage_(std::move(v)) {}
    DefaultsValue(const char* v) : storage_(std::string(v)) {}
    DefaultsValue(DefaultsData v) : storage_(std::move(v)) {}
    DefaultsValue(DefaultsDate v) : storage_(v) {}
    DefaultsValue(DefaultsArray v) : storage_(std::move(v)) {}
    DefaultsValue(DefaultsDictionary v) : storage_(std::move(v)) {}
    static DefaultsValue stringArray(const std::vector<std::string>& strings);

    Kind kind() const { return Kind(storage_.index()); }
    const Storage& storage() const { return storage_; }
    template <typename T>
    const T* get() const { return std::get_if<T>(&storage_); }
    // True for the three number kinds; booleans are not numbers here.
    bool isNumber() const;
    // The value of a number kind as a double (possibly rounded), else none.
    std::optional<double> numberAsDouble() const;
    // The elements of an array whose elements are all strings, else none.
    std::optional<std::vector<std::string>> strings() const;

    friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;

private:
    Storage storage_;
};

class UserDefaultsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key its caller keeps values of one kind under, and that kind as a message names it
// ("list of texts"): a change that needs it of that kind is given the shape.
struct DefaultsKeyShape {
    std::string key;
    std::function<bool(const DefaultsValue&)> fits;
    std::string kind;
};

namespace detail {
struct DefaultsSuite;
}

class UserDefaults {
public:
    // Posted on NotificationCenter::defaultCenter() with the suite's `identity()` as object.
    static const std::string didChangeNotification;
    // Names the app group's shared container and its suite; the same in every process.
    static const std::string appGroupIdentifier;
    // The most bytes a suite's file holds. A larger file is not read: its values read as
    // none, with a warning naming it, and the next write keeps it aside (as a file that
    // holds no suite, random bytes, is kept) and leaves a notice under
    // `keptAsideNoticeStore` in the app group's KeptAsideNotices for the app to show.
    static constexpr std::size_t maximumFileSize = std::size_t(16) << 20;
    static const std::string keptAsideNoticeStore;
    // The notices of a suite kept aside for a key of the wrong kind (updateValues with a
    // shape), whose other values were written back.
    static const std::string keptAsideKeysNoticeStore;
    // Posted on NotificationCenter::defaultCenter(), on the writing thread, with the
    // suite's `identity()`, once a write kept such a file aside and left its notice.
    static const std::string didKeepAsideNotification;

    // The suite of this name; every handle to one name in a process shares one cache.
    // Throws UserDefaultsError for a name that is empty or not a plain file name.
    explicit UserDefaults(const std::string& suiteName);
    // The app group's suite, shared by the app and every extension.
    static UserDefaults appGroup();
    // The running process's own suite (named by the bundle identifier).
    static UserDefaults standard();
    // $XDG_DATA_HOME/velmora/Library/Preferences (read from the environment each call).
    static std::filesystem::path preferencesDirectory();

    const std::string& suiteName() const;
    std::filesystem::path filePath() const;
    const void* identity() const;

    // Raw read: the stored value with its exact kind, or none.
    std::optional<DefaultsValue> object(const std::string& key) const;
    // Only a stored string; no number is turned into text.
    std::optional<std::string> string(const std::string& key) const;
    // Only an array whose elements are all strings.
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<DefaultsArray> array(const std::string& key) const;
    std::optional<DefaultsDictionary> dictionary(const std::string& key) const;
    std::optional<DefaultsData> data(const std::string& key) const;
    std::optional<DefaultsDate> date(const std::string& key) const;
    // Lenient platform readings: absent or unusable values read false / 0.
    // boolean: a number is true when non-zero; a string when it starts (after blanks,
    // a sign and zeros) with Y, y, T, t or a digit 1–9.
    bool boolean(const std::string& key) const;
    // A number truncated toward zero (clamped), or a string's leading integer.
    std::int64_t integer(const std::string& key) const;
    double doubleValue(const std::string& key) const;
    DefaultsDictionary dictionaryRepresentation() const;

    void set(const std::string& key, DefaultsValue value);
    void remove(const std::string& key);
    // Atomic read-modify-write of one key across threads and processes: `change` gets
    // the current value and returns the new one (none removes the key). Returns what
    // was stored. `change` runs under the suite's lock: it must not use this suite.
    std::optional<DefaultsValue> update(
        const std::string& key, const std::function<std::optional<DefaultsValue>(std::optional<DefaultsValue>)>& change);
    // The same for values that belong together under several keys (a list and a map of
    // its entries): `change` gets every value of the suite as stored now, changes them in
    // place and answers whether it changed anything; on false nothing is written and no
    // change is posted. `change` runs under the suite's lock: it must not use this suite.
    // With a `shape`, a suite that holds one of its keys of another kind is of the wrong
    // shape: it is kept aside (leaving a notice under `keptAsideKeysNoticeStore`) and
    // written back without those keys before `change` gets its values.
    void updateValues(const std::function<bool(DefaultsDictionary&)>& change,
                      const std::vector<DefaultsKeyShape>& shape = {});

    // Observes changes of this suite only (any key, any process).
    [[nodiscard]] NotificationToken observeChanges(std::function<void()> handler) const;

private:
    explicit UserDefaults(std::shared_ptr<detail::DefaultsSuite> suite);
    std::shared_ptr<detail::DefaultsSuite> suite_;
};

}  // namespace velmora::platform
