#include "platform/Ubiquity.h"

#include "platform/AppGroup.h"
#include "platform/BoundedJSON.h"
#include "platform/FileCoordinator.h"
#include "platform/FileDescriptor.h"
#include "platform/GRef.h"
#include "platform/LockedStore.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "platform/TypeIdentifiers.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <condition_variable>
#include <set>
#include <system_error>
#include <thread>

namespace velmora::platform {
namespace {

using Observers = std::map<int, std::function<void()>>;

// Watches one folder on the main context and calls `onChange` for every event.
class FolderMonitor {
public:
    FolderMonitor(const std::filesystem::path& folder, std::function<void()> onChange)
        : onChange_(std::move(onChange)) {
        auto file = adoptGRef(g_file_new_for_path(folder.c_str()));
        GFileMonitor* monitor = g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        if (!monitor) return;
        monitor_ = adoptGRef(monitor);
        g_file_monitor_set_rate_limit(monitor, 50);
        handler_ = g_signal_connect(monitor, "changed", G_CALLBACK(changed), this);
    }
    ~FolderMonitor() {
        if (!monitor_) return;
        g_signal_handler_disconnect(monitor_.get(), handler_);
        g_file_monitor_cancel(monitor_.get());
    }
    FolderMonitor(const FolderMonitor&) = delete;
    FolderMonitor& operator=(const FolderMonitor&) = delete;

private:
    static void changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
        static_cast<FolderMonitor*>(self)->onChange_();
    }
    std::function<void()> onChange_;
    GRef<GFileMonitor> monitor_;
    gulong handler_ = 0;
};

struct IdentityWatch {
    std::mutex mutex;
    Observers observers;
    int nextId = 1;
    std::optional<std::string> lastToken;
    std::unique_ptr<FolderMonitor> monitor;
};

IdentityWatch& identityWatch() {
    static auto* watch = new IdentityWatch;
    return *watch;
}

void identityMayHaveChanged() {
    auto& watch = identityWatch();
    std::vector<std::function<void()>> toCall;
    {
        std::lock_guard lock(watch.mutex);
        auto token = Ubiquity::identityToken();
        if (token == watch.lastToken) return;
        watch.lastToken = token;
        for (auto& [id, observer] : watch.observers) toCall.push_back(observer);
    }
    for (auto& observer : toCall) MainQueue::async(observer);
}

// The stored values; a value nested deeper than the bound is dropped (with a warning)
// rather than handed to code that would recurse through it. `unreadable`, when given,
// tells whether the text holds something that is no store at all (cut short, garbage).
std::map<std::string, nlohmann::json> parseValues(const std::optional<std::string>& text, bool* unreadable = nullptr) {
    std::map<std::string, nlohmann::json> values;
    if (unreadable) *unreadable = false;
    if (!text) return values;
    std::string currentKey;
    std::set<std::string> tooDeep;
    nlohmann::json::parser_callback_t guard = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::key && depth == 1 && parsed.is_string()) currentKey = parsed.get<std::string>();
        // The stored value's own container starts at depth 1.
        if ((event == Event::object_start || event == Event::array_start) &&
            static_cast<std::size_t>(depth) > maxJSONNesting) {
            tooDeep.insert(currentKey);
            return false;
        }
        return true;
    };
    // The guard makes the parse slow on long arrays (see jsonTextNesting): only a file
    // with a value nested too deep is parsed with it.
    auto json = jsonTextNesting(*text) <= maxJSONNesting + 1
                    ? nlohmann::json::parse(text->begin(), text->end(), nullptr, /*allow_exceptions=*/false)
                    : nlohmann::json::parse(text->begin(), text->end(), guard, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        if (unreadable) *unreadable = text->find_first_not_of(" \t\r\n") != std::string::npos;
        return values;
    }
    for (auto& [key, value] : json.items()) {
        if (tooDeep.count(key)) {
            g_warning("cloud key-value store: dropped the value of \"%s\", nested more than %zu levels deep", key.c_str(),
                      maxJSONNesting);
            continue;
        }
        values[key] = value;
    }
    return values;
}

}  // namespace

std::optional<std::filesystem::path> Ubiquity::containerURL() {
    auto cloud = AppGroup::containerURL() / "Cloud";
    std::error_code ignored;
    if (!std::filesystem::is_directory(cloud, ignored)) return std::nullopt;
    return cloud;
}

std::optional<std::string> Ubiquity::identityToken() {
    auto container = containerURL();
    if (!container) return std::nullopt;
    struct stat info {};
    if (::stat(container->c_str(), &info) != 0) return std::nullopt;
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

bool Ubiquity::isUbiquitousItem(const std::filesystem::path& path) {
    auto container = containerURL();
    if (!container) return false;
    // An empty path has no absolute form (and names no item): it lies nowhere.
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) return false;
    auto relative = absolute.lexically_normal().lexically_relative(*container);
    return !relative.empty() && *relative.begin() != "..";
}

ObservationToken Ubiquity::observeIdentityChanges(std::function<void()> observer) {
    auto& watch = identityWatch();
    int id;
    {
        std::lock_guard lock(watch.mutex);
        id = watch.nextId++;
        watch.observers[id] = std::move(observer);
        if (!watch.monitor) {
            watch.lastToken = identityToken();
            watch.monitor = std::make_unique<FolderMonitor>(AppGroup::containerURL(), identityMayHaveChanged);
        }
    }
    return ObservationToken(nullptr, [id](void*) {
        auto& watch = identityWatch();
        std::lock_guard lock(watch.mutex);
        watch.observers.erase(id);
    });
}

// Metadata query

struct UbiquityMetadataQuery::Impl : FilePresenter {
    std::shared_ptr<OperationQueue> queue;
    std::string contentType;
    std::function<void()> gatheringFinished;
    std::function<void(const std::vector<Item>&)> updated;
    std::filesystem::path documents;
    bool running = false;

    std::filesystem::path presentedItemURL() const override { return documents; }
    std::shared_ptr<OperationQueue> presentedItemOperationQueue() const override { return queue; }
    void presentedItemDidChange() override {
        if (updated) updated({});
    }
};

UbiquityMetadataQuery::UbiquityMetadataQuery(std::shared_ptr<OperationQueue> queue, std::string contentType)
    : impl_(std::make_shared<Impl>()) {
    impl_->queue = std::move(queue);
    impl_->contentType = std::move(contentType);
}

UbiquityMetadataQuery::~UbiquityMetadataQuery() {
    stop();
}

void UbiquityMetadataQuery::setGatheringFinishedHandler(std::function<void()> handler) {
    impl_->gatheringFinished = std::move(handler);
}

void UbiquityMetadataQuery::setUpdateHandler(std::function<void(const std::vector<Item>&)> handler) {
    impl_->updated = std::move(handler);
}

bool UbiquityMetadataQuery::start() {
    if (impl_->running) return false;
    impl_->running = true;
    auto container = Ubiquity::containerURL();
    if (container) {
        impl_->documents = *container / "Documents";
        // A Cloud folder the user just made has no Documents yet: made now, where scripts
        // go, so that new scripts can be written there and the folder is watched from the
        // start (a folder that is not there is not followed when it comes).
        std::error_code error;
        std::filesystem::create_directories(impl_->documents, error);
        if (error) g_warning("cloud: could not create %s: %s", impl_->documents.c_str(), error.message().c_str());
        FileCoordinator::addFilePresenter(impl_);
    }
    std::weak_ptr<Impl> weak = impl_;
    impl_->queue->addOperation([weak] {
        auto impl = weak.lock();
        if (impl && impl->running && impl->gatheringFinished) impl->gatheringFinished();
    });
    return true;
}

void UbiquityMetadataQuery::stop() {
    if (!impl_->running) return;
    impl_->running = false;
    FileCoordinator::removeFilePresenter(impl_.get());
}

std::vector<UbiquityMetadataQuery::Item> UbiquityMetadataQuery::results() const {
    std::vector<Item> items;
    auto container = Ubiquity::containerURL();
    if (!container) return items;
    std::error_code error;
    auto documents = *container / "Documents";
    for (std::filesystem::recursive_directory_iterator it(documents, error), end; !error && it != end;
         it.increment(error)) {
        auto extension = it->path().extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        auto type = TypeIdentifiers::preferredIdentifierForExtension(extension);
        if (type != impl_->contentType) continue;
        items.push_back({it->path(), type, std::string(ubiquitousItemDownloadingStatusCurrent)});
    }
    return items;
}

// Key-value store

namespace {

// The values of the store file at `path` as this process starts with them: none, with a
// warning that names the file, when it is larger than the bound, cannot be read or holds
// no store. The file comes from a sync client; such a file is left as it is for a person
// to look at (a write keeps it aside first).
std::map<std::string, nlohmann::json> readStoreFile(const std::filesystem::path& path) {
    std::string failure;
    std::optional<std::string> text;
    try {
        text = readWholeFile(path, UbiquitousKeyValueStore::maximumFileSize);
    } catch (const FileTooLargeError&) {
        g_warning("cloud key-value store: %s is larger than %zu MiB; starting with an empty store", path.c_str(),
                  UbiquitousKeyValueStore::maximumFileSize >> 20);
        return {};
    } catch (const NotRegularFileError&) {
        // A folder, FIFO or device holds no store; it is not waited on nor read.
        g_warning("cloud key-value store: %s is not a regular file; starting with an empty store", path.c_str());
        return {};
    } catch (const std::filesystem::filesystem_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) return {};
        failure = error.code().message();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        g_warning("cloud key-value store: %s could not be read (%s); starting with an empty store", path.c_str(),
                  failure.c_str());
        return {};
    }
    bool unreadable = false;
    auto values = parseValues(text, &unreadable);
    if (unreadable)
        g_warning("cloud key-value store: %s holds no store; starting with an empty store", path.c_str());
    return values;
}

}  // namespace

struct UbiquitousKeyValueStore::Shared {
    std::mutex mutex;
    std::map<std::string, nlohmann::json> values;
    bool loaded = false;
    // While a worker reads the file (loadInBackground): reads answer what is known, and
    // writes wait for it.
    bool loading = false;
    std::condition_variable loadEnded;
    std::map<int, std::function<void(const std::vector<std::string>&)>> observers;
    int nextId = 1;
    std::unique_ptr<FolderMonitor> monitor;
    std::optional<std::filesystem::path> monitoredFolder;

    // With the mutex held: follow the container as it appears or moves.
    void prepare() {
        auto file = storageURL();
        if (!loaded && !loading) {
            values = file ? readStoreFile(*file) : decltype(values){};
            loaded = true;
        }
        std::optional<std::filesystem::path> folder;
        if (file) folder = file->parent_path();
        if (folder != monitoredFolder) {
            monitor.reset();
            monitoredFolder = folder;
            if (folder) monitor = std::make_unique<FolderMonitor>(*folder, [] { reloadFromDisk(); });
        }
    }

    // Writes one change into the file: read-modify-write under an exclusive lock, then
    // an atomic replace (written and fsynced first), so concurrent writers of other keys
    // lose nothing and a writer killed midway leaves the old file. Compact JSON: an
    // indented file grows with the square of a value's depth. Throws
    // UbiquitousKeyValueStoreError.
    void persist(const std::string& key, const std::optional<nlohmann::json>& value) {
        persistChange(key, [&](std::optional<nlohmann::json>&) { return value; });
    }

    // The same with the new value made from the one stored now, under the lock: `change`
    // answers the value to store (none removes the key) and may leave it as stored.
    // Returns what the key holds afterwards.
    using Change = std::function<std::optional<nlohmann::json>(std::optional<nlohmann::json>&)>;
    std::optional<nlohmann::json> persistChange(const std::string& key, const Change& change) {
        auto file = storageURL();
        if (!file) {
            std::optional<nlohmann::json> current;
            if (auto it = values.find(key); it != values.end()) current = it->second;
            return change(current);
        }
        auto fail = [&](const std::string& what) {
            throw UbiquitousKeyValueStoreError("Could not store \"" + key + "\" in " + file->string() + ": " + what);
        };
        // The lock is released when `locked` goes, also when this throws.
        std::optional<LockedStore> locked;
        try {
            locked.emplace(*file);
        } catch (const std::system_error& error) {
            fail(error.code().message());
        }
        auto read = locked->read(maximumFileSize);
        // A store that is there but cannot be read now holds keys of its own: writing
        // this one alone would replace them all. An item that is no file at all (a
        // folder, a FIFO) holds none, and the new store takes its place.
        if (read.problem && !read.notRegularFile) fail(*read.problem);
        bool unreadable = false;
        auto stored = parseValues(read.text, &unreadable);
        std::optional<nlohmann::json> current;
        if (auto it = stored.find(key); it != stored.end()) current = it->second;
        auto value = change(current);
        if (value == current) return value;  // nothing to write
        if (unreadable) {
            // Keep what could not be read for a person to look at, instead of writing
            // over every other key with this one; where it cannot be moved, nothing is
            // written.
            try {
                locked->keepAside(keptAsideNoticeStore,
                                  "The cloud key-value store in " + file->string() + " could not be read: it holds no store.");
            } catch (const std::system_error& error) {
                fail(error.what());
            }
        }
        if (value)
            stored[key] = *value;
        else
            stored.erase(key);
        nlohmann::json object = nlohmann::json::object();
        for (auto& [k, v] : stored) object[k] = v;
        // Values were made valid UTF-8 when set; text from the file is replaced the same way.
        auto text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        try {
            locked->replace(text);
        } catch (const std::system_error& error) {
            fail(error.code().message());
        }
        return value;
    }

    static void reloadFromDisk();
};

const std::string UbiquitousKeyValueStore::keptAsideNoticeStore = "cloudKeyValueStore";

std::shared_ptr<UbiquitousKeyValueStore::Shared> UbiquitousKeyValueStore::shared() {
    static auto instance = std::make_shared<Shared>();
    return instance;
}

void UbiquitousKeyValueStore::Shared::reloadFromDisk() {
    auto s = UbiquitousKeyValueStore::shared();
    std::vector<std::string> changed;
    std::vector<std::function<void(const std::vector<std::string>&)>> toCall;
    {
        std::lock_guard lock(s->mutex);
        auto file = storageURL();
        if (s->loading) return;  // the load under way reports what it finds
        auto current = file ? parseValues(readStoreText(*file, maximumFileSize).text) : decltype(s->values){};
        for (auto& [key, value] : current) {
            auto it = s->values.find(key);
            if (it == s->values.end() || it->second != value) changed.push_back(key);
        }
        for (auto& [key, value] : s->values)
            if (!current.count(key)) changed.push_back(key);
        if (changed.empty()) return;
        s->values = std::move(current);
        for (auto& [id, observer] : s->observers) toCall.push_back(observer);
    }
    for (auto& observer : toCall) MainQueue::async([observer, changed] { observer(changed); });
}

void UbiquitousKeyValueStore::loadInBackground() {
    auto s = shared();
    {
        std::lock_guard lock(s->mutex);
        if (s->loaded || s->loading) return;
        s->loading = true;
    }
    std::thread([s] {
        auto file = storageURL();
        auto values = file ? readStoreFile(*file) : decltype(s->values){};
        std::vector<std::string> keys;
        std::vector<std::function<void(const std::vector<std::string>&)>> toCall;
        {
            std::lock_guard lock(s->mutex);
            s->loading = false;
            if (!s->loaded) {
                s->values = std::move(values);
                s->loaded = true;
                for (auto& [key, value] : s->values) keys.push_back(key);
                for (auto& [id, observer] : s->observers) toCall.push_back(observer);
            }
        }
        s->loadEnded.notify_all();
        // Whoever read before the load sees the keys arrive as another process's writes.
        if (!keys.empty())
            for (auto& observer : toCall) MainQueue::async([observer, keys] { observer(keys); });
    }).detach();
}

UbiquitousKeyValueStore& UbiquitousKeyValueStore::defaultStore() {
    static UbiquitousKeyValueStore store;
    return store;
}

std::optional<std::filesystem::path> UbiquitousKeyValueStore::storageURL() {
    auto container = Ubiquity::containerURL();
    if (!container) return std::nullopt;
    return *container / "KeyValueStore.json";
}

std::optional<nlohmann::json> UbiquitousKeyValueStore::object(const std::string& key) {
    auto s = shared();
    std::lock_guard lock(s->mutex);
    s->prepare();
    auto it = s->values.find(key);
    if (it == s->values.end()) return std::nullopt;
    return it->second;
}

namespace {

// The value as stored: throws UbiquitousKeyValueStoreError for one nested too deep or a
// key that is not UTF-8. Text that is not UTF-8 (a name read as Latin-1) has no JSON
// form: its invalid bytes become U+FFFD, in memory as on disk.
nlohmann::json storableValue(const std::string& key, const nlohmann::json& value) {
    if (jsonNesting(value) > maxJSONNesting)
        throw UbiquitousKeyValueStoreError("The value of \"" + key + "\" is nested more than " +
                                           std::to_string(maxJSONNesting) + " levels deep.");
    if (!g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr))
        throw UbiquitousKeyValueStoreError("The key is not UTF-8 text.");
    auto valid = nlohmann::json::parse(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (valid != value) g_warning("cloud key-value store: replaced text that is not UTF-8 in \"%s\"", key.c_str());
    return valid;
}

}  // namespace

void UbiquitousKeyValueStore::set(const std::string& key, nlohmann::json value) {
    auto valid = storableValue(key, value);
    auto s = shared();
    std::unique_lock lock(s->mutex);
    s->loadEnded.wait(lock, [&] { return !s->loading; });
    s->prepare();
    s->persist(key, valid);
    s->values[key] = std::move(valid);
}

bool UbiquitousKeyValueStore::update(const std::string& key,
                                     const std::function<std::optional<nlohmann::json>(const nlohmann::json*)>& change) {
    auto s = shared();
    std::unique_lock lock(s->mutex);
    s->loadEnded.wait(lock, [&] { return !s->loading; });
    s->prepare();
    bool changed = false;
    auto stored = s->persistChange(key, [&](std::optional<nlohmann::json>& current) {
        auto value = change(current ? &*current : nullptr);
        if (!value) return current;
        changed = true;
        return std::optional<nlohmann::json>(storableValue(key, *value));
    });
    if (stored)
        s->values[key] = std::move(*stored);
    else
        s->values.erase(key);
    return changed;
}

void UbiquitousKeyValueStore::remove(const std::string& key) {
    auto s = shared();
    std::unique_lock lock(s->mutex);
    s->loadEnded.wait(lock, [&] { return !s->loading; });
    s->prepare();
    s->persist(key, std::nullopt);
    s->values.erase(key);
}

bool UbiquitousKeyValueStore::synchronize() {
    {
        auto s = shared();
        std::lock_guard lock(s->mutex);
        s->prepare();
    }
    Shared::reloadFromDisk();
    return true;
}

ObservationToken UbiquitousKeyValueStore::observeExternalChanges(
    std::function<void(const std::vector<std::string>&)> observer) {
    auto s = shared();
    int id;
    {
        std::lock_guard lock(s->mutex);
        s->prepare();
        id = s->nextId++;
        s->observers[id] = std::move(observer);
    }
    std::weak_ptr<Shared> weak = s;
    return ObservationToken(nullptr, [weak, id](void*) {
        if (auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            s->observers.erase(id);
        }
    });
}

}  // namespace velmora::platform
