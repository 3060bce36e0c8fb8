/*
 * Lists the script files of a folder and reports changes to it. AppGroupFileRepresentationProvider
 * starts its DirectoryWatcher and queues a listing operation; a change the watcher reports queues
 * another. The operation reads the folder under coordination, buildFileRepresentations makes the
 * records, and the completion block stores the list and tells the delegate. The watcher keeps the
 * wish to watch apart from its registration as a presenter, so it can pause and resume. Mutexes
 * guard the shared state and are released before delegates are called.
 */
#include "VelmoraKit/storage/LocalScriptListing.h"

#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "VelmoraKit/storage/FileTypeHelpers.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <iostream>
#include <system_error>

namespace velmora {

using platform::MainQueue;
using platform::Result;

// Keeps only JavaScript files and builds a record for each; a file whose record throws a
// std::exception is logged and left out, and the others still come back. skipped may be null.
FileRepresentationList buildFileRepresentations(const std::vector<std::filesystem::path>& urls,
                                                std::vector<std::pair<std::filesystem::path, std::string>>* skipped) {
    std::vector<std::filesystem::path> scripts;
    scripts.reserve(urls.size());
    for (auto& url : urls)
        if (isJavaScriptFile(url)) scripts.push_back(url);

    // Building a record waits on the file system (open, lock, read); large folders are
    // built by a few threads at once, each record in its own slot so the list keeps the
    // folder's order.
    std::vector<FileRepresentationPtr> built(scripts.size());
    std::vector<std::optional<std::string>> failures(scripts.size());
    auto build = [&](std::size_t index) {
        try {
            built[index] = std::make_shared<FileRepresentation>(scripts[index]);
        } catch (const std::exception& error) {
            failures[index] = error.what();
        }
    };
    constexpr std::size_t filesPerThread = 256;
    // hardware_concurrency may answer 0 when the count is unknown, hence the floor of 1; 4 is the
    // ceiling.
    std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 4);
    // One thread for every started 256 files: 256 scripts give 511 / 256 = 1 and stay on the
    // calling thread, 600 give 855 / 256 = 3 (two workers and the caller), and an empty folder
    // gives 0 and an empty loop.
    threads = std::min(threads, (scripts.size() + filesPerThread - 1) / filesPerThread);
    if (threads <= 1) {
        for (std::size_t i = 0; i < scripts.size(); ++i) build(i);
    } else {
        // Each next++ hands an index to exactly one thread, so the slots of built and failures
        // need no lock.
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i = next++; i < scripts.size(); i = next++) build(i);
        };
        std::vector<std::thread> workers;
        for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
        work();
        for (auto& worker : workers) worker.join();
    }

    FileRepresentationList records;
    records.reserve(scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        if (built[i]) {
            records.push_back(std::move(built[i]));
            continue;
        }
        // build fills either the record or the failure text, so an empty record slot means there
        // is a text to dereference.
        std::cout << "Skipped script " << scripts[i].string() << ": " << *failures[i] << std::endl;
        if (skipped) skipped->emplace_back(scripts[i], *failures[i]);
    }
    return records;
}

// Rethrows the stored error to learn its type. Errors with a code give only the code's message,
// since their what() may repeat the path the sentence already names. Closing dots are stripped so
// that the sentence ends in just one.
std::string unreadableScriptsFolderText(const std::filesystem::path& folder, std::exception_ptr error) {
    std::string reason;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error& failure) {
        reason = failure.code().message();
    } catch (const std::system_error& failure) {
        reason = failure.code().message();
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    return "The scripts folder " + folder.string() + " cannot be read: " + reason + ".";
}

FetchLocalScriptDocumentsOperation::FetchLocalScriptDocumentsOperation(std::filesystem::path directoryURL)
    : directoryURL_(std::move(directoryURL)),
      result_(Result<FileRepresentationList>::failure(FetchLocalScriptDocumentsOperationError())) {}

Result<FileRepresentationList> FetchLocalScriptDocumentsOperation::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

std::vector<std::pair<std::filesystem::path, std::string>> FetchLocalScriptDocumentsOperation::skippedFiles() const {
    std::lock_guard lock(mutex_);
    return skipped_;
}

void FetchLocalScriptDocumentsOperation::main() {
    if (isCancelled()) return;
    // Stays empty when cancellation ends the work early; nothing is published then and the result
    // stays as it was.
    std::optional<Result<FileRepresentationList>> outcome;
    std::vector<std::pair<std::filesystem::path, std::string>> skipped;
    try {
        platform::FileCoordinator coordinator;
        coordinator.coordinateReading(directoryURL_, platform::FileCoordinator::readingNone,
                                      [&](const std::filesystem::path& url) {
                                          std::vector<std::filesystem::path> items;
                                          std::error_code error;
                                          for (std::filesystem::directory_iterator it(url, error), end; !error && it != end;
                                               it.increment(error)) {
                                              if (isHiddenFromScriptList(it->path())) continue;
                                              items.push_back(it->path());
                                          }
                                          // An iteration error ends the loop just as the end of
                                          // the folder does, so it is checked here: a listing cut
                                          // short is a failure, not a shorter list.
                                          if (error) {
                                              outcome = Result<FileRepresentationList>::failure(
                                                  std::filesystem::filesystem_error("Could not list the folder", url, error));
                                              return;
                                          }
                                          if (isCancelled()) return;
                                          auto records = buildFileRepresentations(items, &skipped);
                                          if (isCancelled()) return;
                                          outcome = Result<FileRepresentationList>::success(std::move(records));
                                      });
    } catch (...) {
        outcome = Result<FileRepresentationList>::failure(std::current_exception());
    }
    if (isCancelled() || !outcome) return;
    std::lock_guard lock(mutex_);
    result_ = std::move(*outcome);
    skipped_ = std::move(skipped);
}

// DirectoryWatcher

DirectoryWatcher::DirectoryWatcher(std::filesystem::path directoryURL, std::shared_ptr<platform::OperationQueue> queue)
    : directoryURL_(std::move(directoryURL)), queue_(std::move(queue)) {}

// The observers hold the watcher weakly, so a subscription does not keep it alive. It must be
// owned by a shared_ptr because startWatching calls shared_from_this.
std::shared_ptr<DirectoryWatcher> DirectoryWatcher::create(std::filesystem::path directoryURL,
                                                           std::shared_ptr<platform::OperationQueue> operationQueue) {
    std::shared_ptr<DirectoryWatcher> watcher(new DirectoryWatcher(std::move(directoryURL), std::move(operationQueue)));
    std::weak_ptr<DirectoryWatcher> weak = watcher;
    auto& center = platform::NotificationCenter::defaultCenter();
    watcher->resignToken_ = center.observe(applicationWillResignActiveNotification, nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->applicationWillResignActive();
    });
    watcher->becomeActiveToken_ = center.observe(applicationDidBecomeActiveNotification, nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
    });
    return watcher;
}

DirectoryWatcher::~DirectoryWatcher() {
    platform::FileCoordinator::removeFilePresenter(this);
}

void DirectoryWatcher::setDelegate(std::weak_ptr<DirectoryWatcherDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

bool DirectoryWatcher::isWatching() const {
    std::lock_guard lock(mutex_);
    return isWatching_;
}

bool DirectoryWatcher::isPresenting() const {
    std::lock_guard lock(mutex_);
    return isPresenting_;
}

// isWatching_ says that watching is wanted, isPresenting_ that the watcher is registered. Both
// change under the lock, but the coordinator is called after its release, since a call back into
// the watcher that takes this mutex would deadlock. A second start does nothing.
void DirectoryWatcher::startWatching() {
    bool present = false;
    {
        std::lock_guard lock(mutex_);
        if (isWatching_) return;
        isWatching_ = true;
        if (!isPresenting_) present = isPresenting_ = true;
    }
    if (present) platform::FileCoordinator::addFilePresenter(shared_from_this());
}

// While the app is inactive the registration is already gone; then only the wish to watch is
// cleared, and a later activation does not bring it back.
void DirectoryWatcher::stopWatching() {
    bool unpresent = false;
    {
        std::lock_guard lock(mutex_);
        if (!isWatching_) return;
        isWatching_ = false;
        if (isPresenting_) {
            isPresenting_ = false;
            unpresent = true;
        }
    }
    if (unpresent) platform::FileCoordinator::removeFilePresenter(this);
}

// Registers again only if watching is still wanted. The delegate is told even without a reported
// change, because changes made during a pause may have gone unseen.
void DirectoryWatcher::resumeWatching() {
    bool present = false;
    {
        std::lock_guard lock(mutex_);
        if (!isWatching_) return;
        if (!isPresenting_) present = isPresenting_ = true;
    }
    if (present) platform::FileCoordinator::addFilePresenter(shared_from_this());
    tellDelegate();
}

// isWatching_ stays set, which is what lets resumeWatching restore the registration later.
void DirectoryWatcher::applicationWillResignActive() {
    bool unpresent = false;
    {
        std::lock_guard lock(mutex_);
        if (isPresenting_) {
            isPresenting_ = false;
            unpresent = true;
        }
    }
    if (unpresent) platform::FileCoordinator::removeFilePresenter(this);
}

void DirectoryWatcher::applicationDidBecomeActive() {
    resumeWatching();
}

void DirectoryWatcher::presentedItemDidChange() {
    tellDelegate();
}

// The weak delegate is turned into a strong one under the lock and called outside it, so it lives
// through the call and may itself use the watcher's locking methods.
void DirectoryWatcher::tellDelegate() {
    std::shared_ptr<DirectoryWatcherDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->directoryWatcherDidChange(*this);
}

// AppGroupFileRepresentationProvider

AppGroupFileRepresentationProvider::AppGroupFileRepresentationProvider(std::shared_ptr<platform::OperationQueue> operationQueue)
    : operationQueue_(std::move(operationQueue)) {}

// Handing the provider to the watcher as a weak delegate needs an existing shared_ptr, so the
// wiring happens here and not in the constructor. The provider owns the watcher, which points back
// only weakly, so the two form no cycle.
std::shared_ptr<AppGroupFileRepresentationProvider> AppGroupFileRepresentationProvider::create(
    std::shared_ptr<platform::OperationQueue> operationQueue) {
    std::shared_ptr<AppGroupFileRepresentationProvider> provider(new AppGroupFileRepresentationProvider(operationQueue));
    provider->directoryWatcher_ = DirectoryWatcher::create(FileManagerLocations::appGroupDocumentsURL(), operationQueue);
    provider->directoryWatcher_->setDelegate(provider);
    return provider;
}

void AppGroupFileRepresentationProvider::setDelegate(std::weak_ptr<FileRepresentationProviderDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

FileRepresentationList AppGroupFileRepresentationProvider::fileRepresentations() const {
    std::lock_guard lock(mutex_);
    return fileRepresentations_;
}

// Watching begins before the first listing, so a change made while that listing runs can queue
// another one; the other way round, a change in between could be missed.
void AppGroupFileRepresentationProvider::start() {
    directoryWatcher_->startWatching();
    fetchFileRepresentations();
}

void AppGroupFileRepresentationProvider::stop() {
    directoryWatcher_->stopWatching();
}

void AppGroupFileRepresentationProvider::fetchFileRepresentations() {
    auto operation = std::make_shared<FetchLocalScriptDocumentsOperation>(FileManagerLocations::appGroupDocumentsURL());
    std::weak_ptr<AppGroupFileRepresentationProvider> weak = weak_from_this();
    // Completion blocks run on the main queue, where the delegate expects its call.
    operation->setCompletionBlock([weak, operation] {
        auto self = weak.lock();
        if (!self || operation->isCancelled()) return;
        auto result = operation->result();
        // A failure leaves the previous list in place and gives the delegate a reason to show.
        if (!result.isSuccess()) {
            const auto reason = unreadableScriptsFolderText(operation->directoryURL(), result.error());
            std::cout << "Failed listing scripts: " << reason << std::endl;
            // Said where the scripts would show: an empty list alone made them look gone.
            std::shared_ptr<FileRepresentationProviderDelegate> delegate;
            {
                std::lock_guard lock(self->mutex_);
                delegate = self->delegate_.lock();
            }
            if (delegate) delegate->fileRepresentationProviderDidFail(*self, reason);
            return;
        }
        std::shared_ptr<FileRepresentationProviderDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            // The list is replaced before the delegate is told, so a delegate that calls
            // fileRepresentations() gets the new one. The lock is released first, as that method
            // takes it too.
            self->fileRepresentations_ = result.value();
            delegate = self->delegate_.lock();
        }
        if (delegate) delegate->fileRepresentationProviderDidUpdate(*self);
    });
    operationQueue_->addOperation(operation);
}

void AppGroupFileRepresentationProvider::directoryWatcherDidChange(DirectoryWatcher&) {
    fetchFileRepresentations();
}

// This also keeps the sidecars of RecoverableSave out of the list, as their names begin with a
// dot: "a.js" has ".a.js.saving".
bool isHiddenFromScriptList(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return !name.empty() && name.front() == '.';
}

// A script whose record cannot be built is only logged, as no list for skipped files is passed.
// The records are sorted here, whereas the listing operation hands them on in folder order.
FileRepresentationList FileRepresentationLoader::loadFileRepresentations(const std::filesystem::path& directoryURL) {
    std::vector<std::filesystem::path> urls;
    for (auto& entry : std::filesystem::directory_iterator(directoryURL)) urls.push_back(entry.path());
    auto records = buildFileRepresentations(urls);
    return FileRepresentationSorter::create()->sort(std::move(records));
}

}  // namespace velmora
