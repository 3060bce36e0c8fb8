#pragma once
// The one ordered, observable list of the user's scripts. A provider lists the current
// scripts folder (the cloud one while a cloud identity exists, else the app group's);
// every list it delivers is sorted into the user's order, merged with the current list
// on the operation queue and, when it differs, published to observers on the main queue.
// The first list is always published, even when empty, so observers and lookups know the
// folder has been read. While the user reorders by hand, arriving lists are held back.
//
// The list and the reordering state are touched on the main thread, the operation queue
// and notification threads; they are kept under one lock.

#include "VelmoraKit/storage/FileRepresentationProvider.h"
#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/Ubiquity.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class FileRepresentationWatcher;

class FileRepresentationWatcherObserver {
public:
    virtual ~FileRepresentationWatcherObserver() = default;
    virtual void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) = 0;
};

class FileRepresentationWatcher : public FileRepresentationProviderDelegate,
                                  public FileRepresentationSorterDelegate,
                                  public std::enable_shared_from_this<FileRepresentationWatcher> {
public:
    // `operationQueue` must run one operation at a time.
    static std::shared_ptr<FileRepresentationWatcher> create(std::shared_ptr<platform::OperationQueue> operationQueue);
    ~FileRepresentationWatcher() override;

    FileRepresentationList fileRepresentations() const;
    // True once the first list of the folder has been published.
    bool hasPublishedFirstList() const;

    void startWatching();
    void stopWatching();

    void startPrioritising();
    // Only while prioritising, with `from` inside the list and `to` in 0 ..< count; other
    // calls leave the list as it is.
    void moveItem(std::size_t from, std::size_t to);
    void stopPrioritising();

    void removeFileRepresentation(std::int64_t documentIdentifier);
    void invokeUpdatedOnObservers();
    void addObserver(const std::shared_ptr<FileRepresentationWatcherObserver>& observer);
    void removeObserver(const FileRepresentationWatcherObserver* observer);

    FileRepresentationPtr fileRepresentation(std::int64_t documentIdentifier) const;
    FileRepresentationPtr fileRepresentationWithFileURL(const std::filesystem::path& fileURL) const;
    // Names match when they are canonically equivalent text.
    FileRepresentationPtr fileRepresentationWithFileName(const std::string& fileName) const;
    std::optional<std::size_t> indexOf(const FileRepresentation& record) const;

    void fileRepresentationProviderDidUpdate(FileRepresentationProvider& provider) override;
    void fileRepresentationProviderDidFail(FileRepresentationProvider& provider, const std::string& reason) override;
    // Why the scripts folder could not be listed the last time it was looked at; none
    // once a listing succeeded. Observers hear of a change either way.
    std::optional<std::string> listingFailure() const;
    void fileRepresentationSorterCloudSortingDidChangeExternally(FileRepresentationSorter& sorter) override;
    void ubiquityIdentityDidChange();
    void settingsDidChange();

    const std::shared_ptr<FileRepresentationSorter>& fileRepresentationSorter() const { return sorter_; }
    std::shared_ptr<FileRepresentationProvider> fileRepresentationProvider() const;
    bool isPrioritising() const;

private:
    explicit FileRepresentationWatcher(std::shared_ptr<platform::OperationQueue> operationQueue);
    void reloadFileRepresentationProvider();
    void handle(FileRepresentationList list);
    void queueMerge(FileRepresentationList list);
    void mergeFileRepresentations(const FileRepresentationList& list);
    void notifyObservers(const FileRepresentationList& list);
    void publishCurrentList();

    std::shared_ptr<platform::OperationQueue> operationQueue_;
    std::shared_ptr<FileRepresentationSorter> sorter_;
    mutable std::mutex mutex_;
    FileRepresentationList fileRepresentations_;
    bool hasPublished_ = false;
    std::optional<std::string> listingFailure_;
    std::shared_ptr<FileRepresentationProvider> provider_;
    std::map<const FileRepresentationWatcherObserver*, std::weak_ptr<FileRepresentationWatcherObserver>> observations_;
    bool isWatching_ = false;
    bool isPrioritising_ = false;
    std::optional<FileRepresentationList> queuedFileRepresentations_;
    std::atomic<bool> wasPreferingCloudSorting_{false};
    platform::NotificationToken settingsNotificationToken_;
    platform::ObservationToken identityToken_;
};

}  // namespace velmora
