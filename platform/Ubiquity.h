#pragma once
// The cloud container: $XDG_DATA_HOME/velmora/Cloud. The platform "gives a container"
// and an identity exactly while that folder exists; a user who wants sync links it to a
// folder a sync client keeps. Everything in it counts as downloaded. Its key-value store
// is a JSON file inside it, shared by every process.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::platform {

class OperationQueue;

// Ends an observation when released.
using ObservationToken = std::shared_ptr<void>;

class Ubiquity {
public:
    // The Cloud folder when it exists.
    static std::optional<std::filesystem::path> containerURL();
    // Present exactly while the container exists (the folder's device and inode, so a
    // container linked elsewhere is another identity).
    static std::optional<std::string> identityToken();
    // Whether `path` lies inside the container.
    static bool isUbiquitousItem(const std::filesystem::path& path);

    // Calls `observer` on the main queue whenever the identity appears, disappears or
    // changes. The observation ends when the token is released.
    static ObservationToken observeIdentityChanges(std::function<void()> observer);
};

// Downloading states of items in the container. Every item here is local, so items are
// always current.
inline constexpr const char* ubiquitousItemDownloadingStatusCurrent = "current";
inline constexpr const char* ubiquitousItemDownloadingStatusDownloaded = "downloaded";
inline constexpr const char* ubiquitousItemDownloadingStatusNotDownloaded = "notDownloaded";

// The metadata query over the container's Documents folder: reports the end of its
// first gathering and every later change, on the given queue, and lists the items below
// the folder with their content type.
class UbiquityMetadataQuery {
public:
    struct Item {
        std::filesystem::path url;
        std::optional<std::string> contentType;
        std::optional<std::string> downloadingStatus;
        bool operator==(const Item&) const = default;
    };

    UbiquityMetadataQuery(std::shared_ptr<OperationQueue> queue, std::string contentType);
    ~UbiquityMetadataQuery();

    void setGatheringFinishedHandler(std::function<void()> handler);
    void setUpdateHandler(std::function<void(const std::vector<Item>& removedItems)> handler);
    bool start();
    void stop();
    // The current results: every item of the content type below Documents.
    std::vector<Item> results() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

class UbiquitousKeyValueStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UbiquitousKeyValueStore {
public:
    static UbiquitousKeyValueStore& defaultStore();

    std::optional<nlohmann::json> object(const std::string& key);
    // Stores at once. Throws UbiquitousKeyValueStoreError for a value nested more than
    // 64 levels deep, a key that is not UTF-8, or a failed write (the value is then not
    // set); text that is not UTF-8 is stored with U+FFFD in place of its invalid bytes.
    void set(const std::string& key, nlohmann::json value);
    // Read-modify-write of one key under the store's lock, across threads and processes:
    // `change` gets the value stored now (null when there is none) and answers the one to
    // store, or none to leave it as it is (then nothing is written and false returned).
    // `change` must not use the store. Throws as `set` does.
    bool update(const std::string& key, const std::function<std::optional<nlohmann::json>(const nlohmann::json*)>& change);
    // Throws UbiquitousKeyValueStoreError for a failed write.
    void remove(const std::string& key);
    // Writes are stored at once; this re-reads what other processes wrote.
    bool synchronize();

    // Calls `observer` on the main queue with the keys another process changed.
    ObservationToken observeExternalChanges(std::function<void(const std::vector<std::string>&)> observer);

    // The file that holds the values while the container exists.
    static std::optional<std::filesystem::path> storageURL();
    // The most the file may hold. A larger file (it comes from a sync client) is not
    // read: the store starts empty, with a warning, and writes fail until it is smaller.
    static constexpr std::size_t maximumFileSize = std::size_t(4) << 20;
    // The name of this store's notices in KeptAsideNotices: a write over a file that holds
    // no store keeps it aside first and leaves one.
    static const std::string keptAsideNoticeStore;

    // Reads the file on a worker thread, so a large or slow one never holds the main
    // thread at start-up. Until it has been read the store answers as empty (and writes
    // wait for it); observers of external changes then get its keys.
    static void loadInBackground();

private:
    UbiquitousKeyValueStore() = default;
    struct Shared;
    static std::shared_ptr<Shared> shared();
};

}  // namespace velmora::platform
