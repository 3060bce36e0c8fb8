/*
 * Keeps the current sorted list of scripts and hands each new version to the observers on the main
 * queue. A provider's list goes through handle, which sets it aside while the user is reordering
 * and otherwise queues a merge on the operation queue; the merge sorts it, keeps records with
 * unsaved changes, stores the result and posts it. Changes of the cloud order, the order setting
 * and the cloud identity feed lists into the same path. One mutex guards the list, the provider
 * and the state flags, and it is released before calls to the provider, the sorter or an observer.
 */
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/ScriptOrderSetting.h"
#include "VelmoraKit/storage/iCloudFileRepresentationProvider.h"
#include "platform/MainQueue.h"

#include <algorithm>

namespace velmora {

using platform::MainQueue;

// Nothing is subscribed here, because weak_from_this() is still empty during construction; create
// does the wiring.
FileRepresentationWatcher::FileRepresentationWatcher(std::shared_ptr<platform::OperationQueue> operationQueue)
    : operationQueue_(std::move(operationQueue)), sorter_(FileRepresentationSorter::create()) {}

std::shared_ptr<FileRepresentationWatcher> FileRepresentationWatcher::create(
    std::shared_ptr<platform::OperationQueue> operationQueue) {
    std::shared_ptr<FileRepresentationWatcher> watcher(new FileRepresentationWatcher(std::move(operationQueue)));
    std::weak_ptr<FileRepresentationWatcher> weak = watcher;
    // Needs the shared pointer made above, since the provider gets weak_from_this() as its
    // delegate.
    watcher->reloadFileRepresentationProvider();
    watcher->identityToken_ = platform::Ubiquity::observeIdentityChanges([weak] {
        if (auto self = weak.lock()) self->ubiquityIdentityDidChange();
    });
    // The sorter keeps its delegate weakly, so the watcher owning the sorter makes no ownership
    // cycle.
    watcher->sorter_->setDelegate(watcher);
    // The value that settingsDidChange compares with to tell a real change of the order setting
    // from other calls.
    watcher->wasPreferingCloudSorting_ = ScriptOrderSetting::syncScriptOrder();
    watcher->settingsNotificationToken_ = ScriptOrderSetting::subscribeToChanges([weak] {
        if (auto self = weak.lock()) self->settingsDidChange();
    });
    return watcher;
}

FileRepresentationWatcher::~FileRepresentationWatcher() = default;

// The copy is made under the lock, so a caller can walk it while a merge replaces the list. It
// points to the same records, not to copies of them.
FileRepresentationList FileRepresentationWatcher::fileRepresentations() const {
    std::lock_guard lock(mutex_);
    return fileRepresentations_;
}

bool FileRepresentationWatcher::hasPublishedFirstList() const {
    std::lock_guard lock(mutex_);
    return hasPublished_;
}

bool FileRepresentationWatcher::isPrioritising() const {
    std::lock_guard lock(mutex_);
    return isPrioritising_;
}

std::shared_ptr<FileRepresentationProvider> FileRepresentationWatcher::fileRepresentationProvider() const {
    std::lock_guard lock(mutex_);
    return provider_;
}

void FileRepresentationWatcher::reloadFileRepresentationProvider() {
    std::shared_ptr<FileRepresentationProvider> old;
    bool watching;
    {
        std::lock_guard lock(mutex_);
        old = std::move(provider_);
        watching = isWatching_;
    }
    // stop and start are called without the mutex, so a provider may call its delegate from within
    // them; the delegate methods take the same mutex.
    if (old) old->stop();
    std::shared_ptr<FileRepresentationProvider> provider;
    // The identity alone chooses the provider. Whether the order is kept in the cloud is a
    // separate setting that the sorter looks at.
    if (platform::Ubiquity::identityToken())
        provider = iCloudFileRepresentationProvider::create(operationQueue_);
    else
        provider = AppGroupFileRepresentationProvider::create(operationQueue_);
    // Set before the provider is started, so that its first report finds a delegate.
    provider->setDelegate(weak_from_this());
    {
        std::lock_guard lock(mutex_);
        provider_ = provider;
    }
    if (watching) provider->start();
}

void FileRepresentationWatcher::startWatching() {
    std::shared_ptr<FileRepresentationProvider> provider;
    {
        std::lock_guard lock(mutex_);
        // Checking and setting the flag under one lock means that two simultaneous calls cannot
        // both start the provider.
        if (isWatching_) return;
        isWatching_ = true;
        provider = provider_;
    }
    if (provider) provider->start();
}

void FileRepresentationWatcher::stopWatching() {
    std::shared_ptr<FileRepresentationProvider> provider;
    {
        std::lock_guard lock(mutex_);
        if (!isWatching_) return;
        isWatching_ = false;
        provider = provider_;
    }
    if (provider) provider->stop();
}

// From here on handle sets incoming lists aside, so that a folder change does not shift the
// indices that moveItem is given.
void FileRepresentationWatcher::startPrioritising() {
    std::lock_guard lock(mutex_);
    isPrioritising_ = true;
}

// `to` is the index the record has after the move. With a, b, c, d, moving 0 to 2 first leaves b,
// c, d and then gives b, c, a, d. Nothing is stored and no observer is told here; stopPrioritising
// stores the order.
void FileRepresentationWatcher::moveItem(std::size_t from, std::size_t to) {
    std::lock_guard lock(mutex_);
    // Both limits refer to the full list. After the erase, the largest allowed `to` equals the new
    // size, which inserts at the end.
    if (!isPrioritising_ || from >= fileRepresentations_.size() || to >= fileRepresentations_.size()) return;
    auto record = fileRepresentations_[from];
    fileRepresentations_.erase(fileRepresentations_.begin() + static_cast<std::ptrdiff_t>(from));
    fileRepresentations_.insert(fileRepresentations_.begin() + static_cast<std::ptrdiff_t>(to), std::move(record));
}

void FileRepresentationWatcher::stopPrioritising() {
    std::weak_ptr<FileRepresentationWatcher> weak = weak_from_this();
    operationQueue_->addOperation([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto list = self->fileRepresentations();
        // The order is stored while isPrioritising_ is still set, so a list arriving meanwhile is
        // set aside and merged only after the new order can be read.
        self->sorter_->storeSortingLocally(list);
        if (self->sorter_->prefersCloudPriorities() && platform::Ubiquity::identityToken())
            self->sorter_->storeSortingIniCloud(list);
        std::optional<FileRepresentationList> queued;
        {
            std::lock_guard lock(self->mutex_);
            // Clearing the flag and taking the waiting list happen under one lock; otherwise a
            // list could be set aside just after the last look and stay there.
            self->isPrioritising_ = false;
            queued = std::move(self->queuedFileRepresentations_);
            // Moving from an optional leaves it holding a moved-from list, so without the reset
            // the next round would merge that list.
            self->queuedFileRepresentations_.reset();
        }
        if (queued) self->queueMerge(std::move(*queued));
    });
}

// Takes the script out of the shown list without waiting for the provider's next report. An
// identifier that is not listed ends the operation with no notice to observers.
void FileRepresentationWatcher::removeFileRepresentation(std::int64_t documentIdentifier) {
    std::weak_ptr<FileRepresentationWatcher> weak = weak_from_this();
    operationQueue_->addOperation([weak, documentIdentifier] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            auto& list = self->fileRepresentations_;
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const FileRepresentationPtr& r) { return r->documentIdentifier() == documentIdentifier; });
            if (it == list.end()) return;
            list.erase(it);
        }
        MainQueue::async([weak] {
            if (auto self = weak.lock()) self->invokeUpdatedOnObservers();
        });
    });
}

void FileRepresentationWatcher::invokeUpdatedOnObservers() {
    notifyObservers(fileRepresentations());
}

// Strong references are collected under the lock and called after it is released, so an observer
// stays alive during its call and may add or remove observers from it. One removed during the
// round can still get this round's call.
void FileRepresentationWatcher::notifyObservers(const FileRepresentationList& list) {
    std::vector<std::shared_ptr<FileRepresentationWatcherObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, weak] : observations_)
            if (auto observer = weak.lock()) observers.push_back(std::move(observer));
    }
    for (auto& observer : observers) observer->fileRepresentationWatcher(*this, list);
}

void FileRepresentationWatcher::addObserver(const std::shared_ptr<FileRepresentationWatcherObserver>& observer) {
    std::lock_guard lock(mutex_);
    // The address is the key, so adding an observer twice leaves one entry and one call per
    // change. The entry does not keep the observer alive.
    observations_[observer.get()] = observer;
}

void FileRepresentationWatcher::removeObserver(const FileRepresentationWatcherObserver* observer) {
    std::lock_guard lock(mutex_);
    observations_.erase(observer);
}

FileRepresentationPtr FileRepresentationWatcher::fileRepresentation(std::int64_t documentIdentifier) const {
    std::lock_guard lock(mutex_);
    for (auto& record : fileRepresentations_)
        if (record->documentIdentifier() == documentIdentifier) return record;
    return nullptr;
}

FileRepresentationPtr FileRepresentationWatcher::fileRepresentationWithFileURL(const std::filesystem::path& fileURL) const {
    std::lock_guard lock(mutex_);
    for (auto& record : fileRepresentations_)
        if (record->fileURL() == fileURL) return record;
    return nullptr;
}

// Both sides are composed before comparing, so a name finds its script even when the two encode an
// accent differently. The first match in list order is returned, or null.
FileRepresentationPtr FileRepresentationWatcher::fileRepresentationWithFileName(const std::string& fileName) const {
    auto wanted = canonicalName(fileName);
    std::lock_guard lock(mutex_);
    for (auto& record : fileRepresentations_)
        if (canonicalName(record->fileName()) == wanted) return record;
    return nullptr;
}

// The index holds only until the next merge, move or removal.
std::optional<std::size_t> FileRepresentationWatcher::indexOf(const FileRepresentation& record) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < fileRepresentations_.size(); ++i)
        if (*fileRepresentations_[i] == record) return i;
    return std::nullopt;
}

void FileRepresentationWatcher::fileRepresentationProviderDidUpdate(FileRepresentationProvider& provider) {
    bool wasFailing = false;
    {
        std::lock_guard lock(mutex_);
        // Read and cleared in one step, so only the first update after a failure asks for the
        // extra publishing below.
        wasFailing = listingFailure_.has_value();
        listingFailure_.reset();
    }
    handle(provider.fileRepresentations());
    // The folder reads again: observers stop saying it cannot, even when its list is
    // the one they show.
    if (wasFailing) publishCurrentList();
}

// The list itself is left as it was: observers get the last known scripts again and can ask
// listingFailure for the reason.
void FileRepresentationWatcher::fileRepresentationProviderDidFail(FileRepresentationProvider&, const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        listingFailure_ = reason;
        // The folder has been looked at: lookups waiting for the first list answer now.
        hasPublished_ = true;
    }
    publishCurrentList();
}

std::optional<std::string> FileRepresentationWatcher::listingFailure() const {
    std::lock_guard lock(mutex_);
    return listingFailure_;
}

// The list is read when the main queue gets to it, not when this is called, so observers see the
// state of that moment.
void FileRepresentationWatcher::publishCurrentList() {
    std::weak_ptr<FileRepresentationWatcher> weak = weak_from_this();
    MainQueue::async([weak] {
        if (auto self = weak.lock()) self->notifyObservers(self->fileRepresentations());
    });
}

void FileRepresentationWatcher::fileRepresentationSorterCloudSortingDidChangeExternally(FileRepresentationSorter&) {
    // The records are the same ones, but the merge sorts them again and so picks up the new cloud
    // order.
    handle(fileRepresentations());
}

void FileRepresentationWatcher::ubiquityIdentityDidChange() {
    // An empty list clears everything, records with unsaved changes included, because a merge
    // keeps only records whose identifiers are in the incoming list. It is handed over before the
    // new provider can report.
    handle({});
    reloadFileRepresentationProvider();
}

void FileRepresentationWatcher::settingsDidChange() {
    bool now = ScriptOrderSetting::syncScriptOrder();
    // exchange stores the new value and returns the old one in a single step, so repeated notices
    // for one change lead to one merge.
    if (wasPreferingCloudSorting_.exchange(now) == now) return;
    handle(fileRepresentations());
}

void FileRepresentationWatcher::handle(FileRepresentationList list) {
    {
        std::lock_guard lock(mutex_);
        if (isPrioritising_) {
            // Only the latest list waits. Each one is a whole listing, so a newer one replaces an
            // older one without loss.
            queuedFileRepresentations_ = std::move(list);
            return;
        }
    }
    queueMerge(std::move(list));
}

void FileRepresentationWatcher::queueMerge(FileRepresentationList list) {
    std::weak_ptr<FileRepresentationWatcher> weak = weak_from_this();
    operationQueue_->addOperation([weak, list = std::move(list)] {
        if (auto self = weak.lock()) self->mergeFileRepresentations(list);
    });
}

void FileRepresentationWatcher::mergeFileRepresentations(const FileRepresentationList& list) {
    // A script that comes back under its name with another identifier, while its old one
    // is gone, was replaced by a new file (an outside editor's save by rename): it keeps
    // its place in the user's order instead of going to the end.
    std::vector<std::pair<std::int64_t, std::int64_t>> replaced;
    {
        std::lock_guard lock(mutex_);
        auto listed = [](const FileRepresentationList& records, std::int64_t identifier) {
            return std::any_of(records.begin(), records.end(),
                               [&](const FileRepresentationPtr& r) { return r->documentIdentifier() == identifier; });
        };
        for (const auto& record : list) {
            // If 7 is shown for a file and the incoming list has 12 at the same path and no 7, the
            // pair 7, 12 is recorded. If 7 is still listed under another path, that script was
            // moved, and 12 counts as a new one.
            if (listed(fileRepresentations_, record->documentIdentifier())) continue;
            auto before = std::find_if(fileRepresentations_.begin(), fileRepresentations_.end(),
                                       [&](const FileRepresentationPtr& r) { return r->fileURL() == record->fileURL(); });
            if (before != fileRepresentations_.end() && !listed(list, (*before)->documentIdentifier()))
                replaced.emplace_back((*before)->documentIdentifier(), record->documentIdentifier());
        }
    }
    // Has to come before the sort, which reads the stored list: under its new identifier the
    // script would otherwise be unlisted and lose its place.
    sorter_->replaceDocumentIdentifiers(replaced);
    auto sorted = sorter_->sort(list);
    FileRepresentationList result;
    {
        std::lock_guard lock(mutex_);
        result.reserve(sorted.size());
        for (auto& record : sorted) {
            // The mutex was released during the sort, so the current list is searched again
            // instead of reusing anything found above.
            auto current = std::find_if(fileRepresentations_.begin(), fileRepresentations_.end(), [&](const FileRepresentationPtr& r) {
                return r->documentIdentifier() == record->documentIdentifier();
            });
            if (current != fileRepresentations_.end() && (*current)->fileVariables()->hasUnsavedChanges()) {
                // An open script with unsaved header changes keeps its record and the
                // variables in memory; only its place on disk follows the file.
                (*current)->setFileURL(record->fileURL());
                result.push_back(*current);
            } else {
                result.push_back(record);
            }
        }
        // The first list is published even when it is empty, so observers learn that the folder
        // has been read. After that, a list that sameRecords finds equal is dropped without a
        // notice.
        if (hasPublished_ && sameRecords(result, fileRepresentations_)) return;
        // Copied and not moved, because `result` itself goes to the main queue below.
        fileRepresentations_ = result;
        hasPublished_ = true;
    }
    // Each published list reaches observers as it was merged, in order, even when a
    // later merge has already replaced it by the time the main queue runs.
    std::weak_ptr<FileRepresentationWatcher> weak = weak_from_this();
    MainQueue::async([weak, published = std::move(result)] {
        if (auto self = weak.lock()) self->notifyObservers(published);
    });
}

}  // namespace velmora
