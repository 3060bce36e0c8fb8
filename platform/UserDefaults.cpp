#include "platform/UserDefaults.h"

#include "platform/BundleInfo.h"
#include "platform/FileDescriptor.h"
#include "platform/GRef.h"
#include "platform/KeptAsideNotices.h"
#include "platform/LockedStore.h"
#include "platform/NotificationDemand.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::platform {

const std::string UserDefaults::didChangeNotification = "UserDefaultsDidChange";
const std::string UserDefaults::appGroupIdentifier = "group.app.velmora.Velmora";
const std::string UserDefaults::keptAsideNoticeStore = "settings";
const std::string UserDefaults::keptAsideKeysNoticeStore = "settingsKeys";
const std::string UserDefaults::didKeepAsideNotification = "UserDefaultsDidKeepAside";

// ---------------------------------------------------------------------------------
// Values

DefaultsValue DefaultsValue::stringArray(const std::vector<std::string>& strings) {
    DefaultsArray array;
    array.reserve(strings.size());
    for (const auto& s : strings) array.emplace_back(s);
    return DefaultsValue(std::move(array));
}

bool DefaultsValue::isNumber() const {
    auto k = kind();
    return k == Kind::signedInteger || k == Kind::unsignedInteger || k == Kind::floatingPoint;
}

std::optional<double> DefaultsValue::numberAsDouble() const {
    if (auto v = get<std::int64_t>()) return double(*v);
    if (auto v = get<std::uint64_t>()) return double(*v);
    if (auto v = get<double>()) return *v;
    return std::nullopt;
}

std::optional<std::vector<std::string>> DefaultsValue::strings() const {
    auto array = get<DefaultsArray>();
    if (!array) return std::nullopt;
    std::vector<std::string> result;
    result.reserve(array->size());
    for (const auto& element : *array) {
        auto s = element.get<std::string>();
        if (!s) return std::nullopt;
        result.push_back(*s);
    }
    return result;
}

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw UserDefaultsError(what + ": " + std::strerror(errno));
}

void requireUtf8(const std::string& text) {
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        throw UserDefaultsError("user defaults keys and strings must be valid UTF-8");
}

// Dates are the only tuples in a suite file, so a one-element tuple of a double is
// unambiguous.
const GVariantType* dateType() {
    return G_VARIANT_TYPE("(d)");
}

GVariant* toVariant(const DefaultsValue& value);

// A builder whose collected values are released when a refused value (text that is not
// UTF-8) ends the building early.
class VariantBuilder {
public:
    explicit VariantBuilder(const GVariantType* type) { g_variant_builder_init(&builder_, type); }
    ~VariantBuilder() {
        if (!ended_) g_variant_builder_clear(&builder_);
    }
    VariantBuilder(const VariantBuilder&) = delete;
    VariantBuilder& operator=(const VariantBuilder&) = delete;
    GVariantBuilder* get() { return &builder_; }
    GVariant* end() {
        ended_ = true;
        return g_variant_builder_end(&builder_);
    }

private:
    GVariantBuilder builder_;
    bool ended_ = false;
};

GVariant* dictionaryToVariant(const DefaultsDictionary& dictionary) {
    VariantBuilder builder(G_VARIANT_TYPE_VARDICT);
    for (const auto& [key, value] : dictionary) {
        requireUtf8(key);
        g_variant_builder_add(builder.get(), "{sv}", key.c_str(), toVariant(value));
    }
    return builder.end();
}

GVariant* toVariant(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> GVariant* {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return g_variant_new_boolean(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return g_variant_new_int64(v);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                return g_variant_new_uint64(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return g_variant_new_double(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                requireUtf8(v);
                return g_variant_new_string(v.c_str());
            } else if constexpr (std::is_same_v<T, DefaultsData>) {
                return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, v.data(), v.size(), 1);
            } else if constexpr (std::is_same_v<T, DefaultsDate>) {
                return g_variant_new("(d)", v.secondsSince1970);
            } else if constexpr (std::is_same_v<T, DefaultsArray>) {
                VariantBuilder builder(G_VARIANT_TYPE("av"));
                for (const auto& element : v) g_variant_builder_add(builder.get(), "v", toVariant(element));
                return builder.end();
            } else {
                return dictionaryToVariant(v);
            }
        },
        value.storage());
}

std::optional<DefaultsValue> fromVariant(GVariant* variant);

DefaultsDictionary dictionaryFromVariant(GVariant* dictionary) {
    DefaultsDictionary result;
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary);
    const char* key = nullptr;
    GVariant* child = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &child)) {
        auto owned = adoptGRef(child);
        if (auto value = fromVariant(child)) result.insert_or_assign(key, std::move(*value));
    }
    return result;
}

// Values of kinds a suite never holds (written by other tools) are skipped.
std::optional<DefaultsValue> fromVariant(GVariant* variant) {
    const GVariantType* type = g_variant_get_type(variant);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_VARIANT)) {
        auto inner = adoptGRef(g_variant_get_variant(variant));
        return fromVariant(inner.get());
    }
    switch (g_variant_classify(variant)) {
    case G_VARIANT_CLASS_BOOLEAN: return DefaultsValue(bool(g_variant_get_boolean(variant)));
    case G_VARIANT_CLASS_INT64: return DefaultsValue(std::int64_t(g_variant_get_int64(variant)));
    case G_VARIANT_CLASS_INT32: return DefaultsValue(std::int64_t(g_variant_get_int32(variant)));
    case G_VARIANT_CLASS_INT16: return DefaultsValue(std::int64_t(g_variant_get_int16(variant)));
    case G_VARIANT_CLASS_UINT64: return DefaultsValue(std::uint64_t(g_variant_get_uint64(variant)));
    case G_VARIANT_CLASS_UINT32: return DefaultsValue(std::uint64_t(g_variant_get_uint32(variant)));
    case G_VARIANT_CLASS_UINT16: return DefaultsValue(std::uint64_t(g_variant_get_uint16(variant)));
    case G_VARIANT_CLASS_DOUBLE: return DefaultsValue(g_variant_get_double(variant));
    case G_VARIANT_CLASS_STRING: return DefaultsValue(std::string(g_variant_get_string(variant, nullptr)));
    default: break;
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(variant, &size, 1));
        return DefaultsValue(DefaultsData(bytes, bytes + size));
    }
    if (g_variant_type_equal(type, dateType())) {
        double seconds = 0;
        g_variant_get(variant, "(d)", &seconds);
        return DefaultsValue(DefaultsDate{seconds});
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_VARDICT)) return DefaultsValue(dictionaryFromVariant(variant));
    if (g_variant_type_is_array(type)) {
        DefaultsArray array;
        gsize n = g_variant_n_children(variant);
        for (gsize i = 0; i < n; ++i) {
            auto child = adoptGRef(g_variant_get_child_value(variant, i));
            if (auto value = fromVariant(child.get())) array.push_back(std::move(*value));
        }
        return DefaultsValue(std::move(array));
    }
    return std::nullopt;
}

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool exists = false;

    bool operator==(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const struct stat& st) {
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, true};
}

std::string dataHome() {
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return xdg;
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : g_get_home_dir()) + "/.local/share";
}

}  // namespace

// ---------------------------------------------------------------------------------
// Suites

namespace detail {

struct DefaultsSuite {
    std::string name;
    std::filesystem::path file;
    std::filesystem::path lockFile;

    std::mutex mutex;  // guards everything below
    DefaultsDictionary cache;
    FileStamp stamp;
    // The file last read stays open: its inode cannot be reused by a later file while
    // we hold it, so an unchanged stamp really means an unchanged file.
    FileDescriptor openFile;
    GRef<GFileMonitor> monitor;
    // Why the file last read holds no suite (larger than the bound, damaged); its values
    // read as none until the next write keeps it aside.
    std::optional<std::string> unreadable;
    // A write kept the file aside and the notification of it is still to be posted.
    bool keptAsideSincePosted = false;
    // A keep-aside of keys of the wrong kind whose remaining values are not written yet.
    bool keptAsideKeys = false;

    // Re-reads the file when it differs from what the cache was made of. Returns true
    // when the contents changed. Caller holds `mutex`.
    bool refreshLocked(bool force = false) {
        // Without blocking: a FIFO put in the file's place would hold the open (and every
        // user of the suite, the main loop too) until a writer came, for ever.
        auto fd = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd) {
            if (errno != ENOENT) throwErrno("cannot open " + file.string());
            bool changed = !cache.empty();
            cache.clear();
            stamp = FileStamp{};
            openFile = FileDescriptor(-1);
            unreadable.reset();
            return changed;
        }
        struct stat st {};
        if (fstat(fd.get(), &st) != 0) throwErrno("cannot stat " + file.string());
        // Nor is a device read (a link to /dev/zero never ends): no suite is kept there.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            throw UserDefaultsError("cannot read " + file.string() + ": not a regular file");
        FileStamp current = stampOf(st);
        if (!force && current == stamp) return false;

        DefaultsDictionary fresh;
        std::optional<std::string> problem;
        // A file past the bound is no suite of ours, and is not read: one of gigabytes
        // took every process that read the settings, and its memory, with it.
        if (std::uintmax_t(st.st_size) > UserDefaults::maximumFileSize) {
            problem = "it is larger than " + std::to_string(UserDefaults::maximumFileSize >> 20) + " MiB";
        } else {
            std::string bytes;
            try {
                bytes = fd.readAll(UserDefaults::maximumFileSize, st.st_size);
            } catch (const FileTooLargeError&) {
                problem = "it is larger than " + std::to_string(UserDefaults::maximumFileSize >> 20) + " MiB";
            } catch (const std::system_error& error) {
                errno = error.code().value();
                throwErrno("cannot read " + file.string());
            }
            if (!bytes.empty()) {
                auto gbytes = adoptGRef(g_bytes_new(bytes.data(), bytes.size()));
                // Untrusted data: GVariant checks it and reads malformed parts as defaults.
                auto root = GRef<GVariant>(g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, gbytes.get(), FALSE));
                // What this system writes is always in normal form; anything else (random
                // bytes, a file cut short) would read as a few stray values or none, and
                // the next write would replace the user's settings with them.
                if (g_variant_is_normal_form(root.get())) fresh = dictionaryFromVariant(root.get());
                else problem = "it holds no settings";
            }
        }
        if (problem && (problem != unreadable || !(current == stamp)))
            g_warning("user defaults %s: %s could not be read (%s); its values read as none until it is kept aside",
                      name.c_str(), file.c_str(), problem->c_str());
        unreadable = problem;
        bool changed = fresh != cache;
        cache = std::move(fresh);
        stamp = current;
        openFile = std::move(fd);
        return changed;
    }

    // Temporaries of this suite left by writers killed between creating and renaming
    // them, from the versions that named them per writer; the one fixed name used now is
    // replaced by the next write itself. Call with the cross-process lock held: a writer
    // makes its temporary only while it holds that lock, and removes it itself when its
    // write fails, so with the lock in our hands every temporary there belongs to a
    // writer that is gone.
    void removeStaleTemporaries() {
        auto prefix = file.filename().string() + ".";
        std::error_code error;
        for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end;
             it.increment(error)) {
            auto name = it->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            auto rest = name.substr(prefix.size());
            // "tmp-<pid>-XXXXXX", or the bare "XXXXXX" of writers before pids were named.
            bool named = rest.compare(0, 4, "tmp-") == 0;
            bool bare = rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](unsigned char c) {
                            return g_ascii_isalnum(c);
                        });
            if (!named && !bare) continue;
            if (g_unlink(it->path().c_str()) == 0) g_debug("user defaults %s: removed stale %s", this->name.c_str(), name.c_str());
        }
    }

    // Runs `change` over the current contents under the cross-process lock and writes
    // the result atomically when it differs. Returns whether anything changed.
    bool mutate(const std::function<bool(DefaultsDictionary&)>& change, const std::vector<DefaultsKeyShape>& shape = {}) {
        // The lock is released when `locked` goes.
        std::optional<LockedStore> locked;
        try {
            locked.emplace(file, lockFile);
        } catch (const std::system_error& error) {
            throw UserDefaultsError(error.what());
        }

        std::lock_guard guard(mutex);
        refreshLocked(true);
        if (unreadable) keepAsideLocked(*locked);
        if (!shape.empty()) keepAsideMisshapenLocked(*locked, shape);
        DefaultsDictionary updated = cache;
        const bool mustWrite = std::exchange(keptAsideKeys, false);
        if ((!change(updated) || updated == cache) && !mustWrite) return false;

        removeStaleTemporaries();
        GRef<GVariant> root(dictionaryToVariant(updated));
        const char* data = static_cast<const char*>(g_variant_get_data(root.get()));
        std::size_t size = g_variant_get_size(root.get());
        // Nor is such a file written: no process could read it back.
        if (size > UserDefaults::maximumFileSize)
            throw UserDefaultsError("cannot store the settings " + name + ": they would be larger than " +
                                    std::to_string(UserDefaults::maximumFileSize >> 20) + " MiB");
        FileDescriptor fd;
        try {
            fd = locked->replace(std::string_view(data, size));
        } catch (const std::filesystem::filesystem_error& error) {
            errno = error.code().value();
            throwErrno("cannot replace " + error.path1().string());
        }
        // Take the new file as read; keeps its inode pinned as above.
        struct stat st {};
        if (fstat(fd.get(), &st) == 0) {
            stamp = stampOf(st);
            openFile = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        } else {
            stamp = FileStamp{};
        }
        cache = std::move(updated);
        return true;
    }

    // Moves the file that holds no suite aside for a person to look at, before a write
    // replaces it, and leaves the app a notice to show. Where it cannot be moved, nothing
    // is written. Caller holds `mutex` and the store's lock.
    void keepAsideLocked(const LockedStore& locked) {
        try {
            locked.keepAside(UserDefaults::keptAsideNoticeStore,
                             "The settings in " + file.string() + " could not be read: " + *unreadable + ".");
        } catch (const std::system_error& error) {
            throw UserDefaultsError("cannot keep aside " + file.string() + ": " + error.what());
        }
        cache.clear();
        stamp = FileStamp{};
        openFile = FileDescriptor(-1);
        unreadable.reset();
        keptAsideSincePosted = true;
    }

    // A suite that reads but holds a key of another kind than its caller keeps there (a
    // list of names that is a number) is a store of the wrong shape: changed as it is,
    // the entries the key described would be written away. The file is kept aside with
    // its notice, and the values of the right kind are written back without those keys.
    // Caller holds `mutex` and the store's lock.
    void keepAsideMisshapenLocked(const LockedStore& locked, const std::vector<DefaultsKeyShape>& shape) {
        std::optional<std::string> problem;
        std::vector<std::string> misshapen;
        for (const auto& key : shape) {
            auto it = cache.find(key.key);
            if (it == cache.end() || key.fits(it->second)) continue;
            if (!problem) problem = "its \"" + key.key + "\" is no " + key.kind;
            misshapen.push_back(key.key);
        }
        if (!problem) return;
        try {
            locked.keepAside(UserDefaults::keptAsideKeysNoticeStore,
                             "The settings in " + file.string() + " could not be read: " + *problem + ".");
        } catch (const std::system_error& error) {
            throw UserDefaultsError("cannot keep aside " + file.string() + ": " + error.what());
        }
        for (const auto& key : misshapen) cache.erase(key);
        // What is left is written back by the change, even one that changes nothing.
        stamp = FileStamp{};
        openFile = FileDescriptor(-1);
        keptAsideSincePosted = true;
        keptAsideKeys = true;
    }

    // Reads never fail: a file that cannot be read now (permissions, I/O) leaves the
    // values last read in place.
    template <typename F>
    auto read(F&& reader) {
        std::lock_guard guard(mutex);
        try {
            refreshLocked();
        } catch (const UserDefaultsError& error) {
            g_warning("user defaults %s: %s", name.c_str(), error.what());
        }
        return reader(cache);
    }

    // Posted outside the suite's locks: observers may read the suite.
    void postChange() {
        postKeptAside();
        NotificationCenter::defaultCenter().post(UserDefaults::didChangeNotification, this);
    }
    void postKeptAside() {
        bool keptAside = false;
        {
            std::lock_guard guard(mutex);
            keptAside = std::exchange(keptAsideSincePosted, false);
        }
        if (keptAside) NotificationCenter::defaultCenter().post(UserDefaults::didKeepAsideNotification, this);
    }
};

namespace {

void onFileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) {
    auto* suite = static_cast<DefaultsSuite*>(data);
    bool changed = false;
    try {
        std::lock_guard guard(suite->mutex);
        changed = suite->refreshLocked();
    } catch (const UserDefaultsError& error) {
        g_warning("user defaults %s: %s", suite->name.c_str(), error.what());
    }
    if (changed) suite->postChange();
}

// The monitor dispatches on the thread-default main context of the thread that starts it
// (the default one for the main thread).
void startMonitor(DefaultsSuite* suite) {
    auto gfile = adoptGRef(g_file_new_for_path(suite->file.c_str()));
    GRef<GFileMonitor> monitor = adoptGRef(g_file_monitor_file(gfile.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
    if (!monitor) return;
    g_signal_connect(monitor.get(), "changed", G_CALLBACK(onFileChanged), suite);
    std::lock_guard guard(suite->mutex);
    suite->monitor = std::move(monitor);
}

std::shared_ptr<DefaultsSuite> openSuite(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        throw UserDefaultsError("invalid user defaults suite name \"" + name + "\"");
    auto directory = UserDefaults::preferencesDirectory();
    auto file = directory / (name + ".gvariant");

    static std::mutex registryMutex;
    // Suites live for the process, like their file monitors.
    static auto* registry = new std::map<std::string, std::shared_ptr<DefaultsSuite>>;
    std::lock_guard lock(registryMutex);
    auto& slot = (*registry)[file.string()];
    if (slot) return slot;

    auto suite = std::make_shared<DefaultsSuite>();
    suite->name = name;
    suite->file = file;
    suite->lockFile = directory / (name + ".lock");
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // Other processes' writes matter only to observers of changes (reads compare the
    // file's stamp anyway), and a monitor costs a short run a thread and GIO's module
    // scan: it starts when the first observer registers. Callbacks find the suite alive
    // because suites are never freed.
    whenObserved(NotificationCenter::defaultCenter(), UserDefaults::didChangeNotification,
                 [raw = suite.get()] { startMonitor(raw); });
    slot = suite;
    return suite;
}

}  // namespace
}  // namespace detail

// ---------------------------------------------------------------------------------
// UserDefaults

UserDefaults::UserDefaults(const std::string& suiteName) : suite_(detail::openSuite(suiteName)) {}

UserDefaults::UserDefaults(std::shared_ptr<detail::DefaultsSuite> suite) : suite_(std::move(suite)) {}

UserDefaults UserDefaults::appGroup() {
    return UserDefaults(appGroupIdentifier);
}

UserDefaults UserDefaults::standard() {
    return UserDefaults(BundleInfo::bundleIdentifier());
}

std::filesystem::path UserDefaults::preferencesDirectory() {
    return std::filesystem::path(dataHome()) / "velmora" / "Library" / "Preferences";
}

const std::string& UserDefaults::suiteName() const {
    return suite_->name;
}

std::filesystem::path UserDefaults::filePath() const {
    return suite_->file;
}

const void* UserDefaults::identity() const {
    return suite_.get();
}

std::optional<DefaultsValue> UserDefaults::object(const std::string& key) const {
    return suite_->read([&](const DefaultsDictionary& values) -> std::optional<DefaultsValue> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    });
}

namespace {
template <typename T>
std::optional<T> typed(const std::optional<DefaultsValue>& value) {
    if (!value) return std::nullopt;
    if (auto v = value->get<T>()) return *v;
    return std::nullopt;
}

// Where a string's own leading integer starts and ends, after blanks and a sign.
std::optional<std::int64_t> leadingInteger(const std::string& text) {
    const char* p = text.c_str();
    while (g_ascii_isspace(*p)) ++p;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    if (end == p) return std::nullopt;
    return std::int64_t(v);  // strtoll clamps on overflow, like the platform
}
}  // namespace

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    return typed<std::string>(object(key));
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto value = object(key);
    return value ? value->strings() : std::nullopt;
}

std::optional<DefaultsArray> UserDefaults::array(const std::string& key) const {
    return typed<DefaultsArray>(object(key));
}

std::optional<DefaultsDictionary> UserDefaults::dictionary(const std::string& key) const {
    return typed<DefaultsDictionary>(object(key));
}

std::optional<DefaultsData> UserDefaults::data(const std::string& key) const {
    return typed<DefaultsData>(object(key));
}

std::optional<DefaultsDate> UserDefaults::date(const std::string& key) const {
    return typed<DefaultsDate>(object(key));
}

bool UserDefaults::boolean(const std::string& key) const {
    auto value = object(key);
    if (!value) return false;
    if (auto b = value->get<bool>()) return *b;
    if (auto n = value->numberAsDouble()) return *n != 0;
    if (auto s = value->get<std::string>()) {
        const char* p = s->c_str();
        while (g_ascii_isspace(*p)) ++p;
        if (*p == 'Y' || *p == 'y' || *p == 'T' || *p == 't') return true;
        if (*p == '+' || *p == '-') ++p;
        while (*p == '0') ++p;
        return *p >= '1' && *p <= '9';
    }
    return false;
}

std::int64_t UserDefaults::integer(const std::string& key) const {
    auto value = object(key);
    if (!value) return 0;
    if (auto b = value->get<bool>()) return *b ? 1 : 0;
    if (auto v = value->get<std::int64_t>()) return *v;
    if (auto v = value->get<std::uint64_t>()) return *v > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(*v);
    if (auto v = value->get<double>()) {
        if (std::isnan(*v)) return 0;
        if (*v >= 9223372036854775807.0) return INT64_MAX;
        if (*v <= -9223372036854775808.0) return INT64_MIN;
        return std::int64_t(*v);
    }
    if (auto s = value->get<std::string>()) return leadingInteger(*s).value_or(0);
    return 0;
}

double UserDefaults::doubleValue(const std::string& key) const {
    auto value = object(key);
    if (!value) return 0;
    if (auto b = value->get<bool>()) return *b ? 1 : 0;
    if (auto n = value->numberAsDouble()) return *n;
    if (auto s = value->get<std::string>()) return g_ascii_strtod(s->c_str(), nullptr);
    return 0;
}

DefaultsDictionary UserDefaults::dictionaryRepresentation() const {
    return suite_->read([](const DefaultsDictionary& values) { return values; });
}

void UserDefaults::set(const std::string& key, DefaultsValue value) {
    requireUtf8(key);
    suite_->mutate([&](DefaultsDictionary& values) {
        values.insert_or_assign(key, value);
        return true;
    });
    suite_->postChange();
}

void UserDefaults::remove(const std::string& key) {
    suite_->mutate([&](DefaultsDictionary& values) { return values.erase(key) > 0; });
    suite_->postChange();
}

std::optional<DefaultsValue> UserDefaults::update(
    const std::string& key, const std::function<std::optional<DefaultsValue>(std::optional<DefaultsValue>)>& change) {
    requireUtf8(key);
    std::optional<DefaultsValue> stored;
    suite_->mutate([&](DefaultsDictionary& values) {
        auto it = values.find(key);
        std::optional<DefaultsValue> current;
        if (it != values.end()) current = it->second;
        stored = change(current);
        if (stored) values.insert_or_assign(key, *stored);
        else values.erase(key);
        return true;
    });
    suite_->postChange();
    return stored;
}

void UserDefaults::updateValues(const std::function<bool(DefaultsDictionary&)>& change,
                                const std::vector<DefaultsKeyShape>& shape) {
    bool changed = false;
    suite_->mutate([&](DefaultsDictionary& values) { return changed = change(values); }, shape);
    if (changed) suite_->postChange();
    else suite_->postKeptAside();
}

NotificationToken UserDefaults::observeChanges(std::function<void()> handler) const {
    return NotificationCenter::defaultCenter().observe(didChangeNotification, identity(),
                                                       [handler = std::move(handler)](const Notification&) { handler(); });
}

}  // namespace velmora::platform
