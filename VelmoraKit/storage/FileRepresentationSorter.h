#pragma once
// The order of scripts: the user's priority list, kept locally (document identifiers in
// the app group's defaults) or in the cloud key-value store (file names) while the user
// keeps the order in the cloud and a cloud identity exists. Scripts the list does not
// name follow the listed ones: dated scripts by creation date, then undated ones by
// name, so the order is a valid one whatever mix of records a list holds.

#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/NotificationCenter.h"
#include "platform/Ubiquity.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class FileRepresentationSorter;

class FileRepresentationSorterDelegate {
public:
    virtual ~FileRepresentationSorterDelegate() = default;
    virtual void fileRepresentationSorterCloudSortingDidChangeExternally(FileRepresentationSorter& sorter) = 0;
};

struct LocalPriorityStore {
    // Bundle identifier + ".PriorityStore.PrioritizedDocumentIdentifiers".
    static const std::string& key();
    // The stored array of integers; anything else reads as empty.
    std::vector<std::int64_t> prioritizedDocumentIdentifiers() const;
    void setPrioritizedDocumentIdentifiers(const std::vector<std::int64_t>& identifiers);
    // Read-modify-write of the stored list under the settings' lock, across threads and
    // processes; `change` answers whether it changed the list.
    void changePrioritizedDocumentIdentifiers(const std::function<bool(std::vector<std::int64_t>&)>& change);
};

struct iCloudPriorityStore {
    // Bundle identifier + ".iCloudPriorityStore.prioritizedFileNames".
    static const std::string& key();
    // The stored array when every element is a string; anything else reads as empty.
    std::vector<std::string> prioritizedFileNames() const;
    void setPrioritizedFileNames(const std::vector<std::string>& names, bool synchronize);
    // Read-modify-write of the stored list under the store's lock, across threads and
    // processes; `change` answers whether it changed the list.
    void changePrioritizedFileNames(const std::function<bool(std::vector<std::string>&)>& change, bool synchronize);
    // Any value at all is stored under the key.
    bool hasPrioritizedFileNames() const;
};

class FileRepresentationSorter : public std::enable_shared_from_this<FileRepresentationSorter> {
public:
    // Made shared so the subscriptions can hold it weakly.
    static std::shared_ptr<FileRepresentationSorter> create();
    ~FileRepresentationSorter() = default;

    void setDelegate(std::weak_ptr<FileRepresentationSorterDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isiCloudSortingAvailable() const;
    bool hasPrioritiesStoredIniCloud() const;
    bool prefersCloudPriorities() const { return prefersCloudPriorities_.load(); }

    bool isFileRepresentation(const FileRepresentation& a, const FileRepresentation& b) const;
    // A stable sort by the order above; the stored list is read once per sort.
    FileRepresentationList sort(FileRepresentationList list) const;

    void storeSorting(const FileRepresentationList& list);
    void storeSortingLocally(const FileRepresentationList& list);
    void storeSortingIniCloud(const FileRepresentationList& list);
    // Places a new file right after another one in the stored lists; throws the
    // attribute errors before writing anything.
    void insertFile(const std::filesystem::path& newFileURL, const std::filesystem::path& afterFileURL);
    // Carries the places of scripts replaced under their names (a file written anew and
    // renamed over the old one, as many editors save, has a new document identifier)
    // over to their new identifiers in the local list: each pair is (old, new). The
    // order is the user's, and a save is no reason to move a script.
    void replaceDocumentIdentifiers(const std::vector<std::pair<std::int64_t, std::int64_t>>& replaced);
    // Carries a renamed script's place in the cloud list over to its new name.
    void resortRenamedFile(const std::filesystem::path& oldURL, const std::filesystem::path& newURL);

private:
    FileRepresentationSorter() = default;
    struct OrderKey;
    bool inCloudMode() const;
    std::function<OrderKey(const FileRepresentation&)> keyFunction() const;

    std::weak_ptr<FileRepresentationSorterDelegate> delegate_;
    LocalPriorityStore localPriorityStore_;
    iCloudPriorityStore cloudPriorityStore_;
    std::atomic<bool> prefersCloudPriorities_{false};
    platform::NotificationToken settingsNotificationToken_;
    platform::ObservationToken cloudStoreToken_;
};

// Canonically composed text, for comparing names as users see them.
std::string canonicalName(const std::string& name);

}  // namespace velmora
