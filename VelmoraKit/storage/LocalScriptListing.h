#pragma once
// Lists the scripts of a folder on the device and keeps the list current: a one-off
// listing operation, the app group provider that lists again whenever its folder
// changes, the folder watcher (paused while the app is inactive) and a synchronous
// loader for processes without a watcher.

#include "VelmoraKit/storage/FileRepresentationProvider.h"
#include "platform/FileCoordinator.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/Result.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

class FetchLocalScriptDocumentsOperationError : public std::runtime_error {
public:
    FetchLocalScriptDocumentsOperationError() : std::runtime_error("The listing has not run.") {}
};

class FetchLocalScriptDocumentsOperation : public platform::Operation {
public:
    explicit FetchLocalScriptDocumentsOperation(std::filesystem::path directoryURL);
    // FetchLocalScriptDocumentsOperationError until the operation has run; read it after
    // it finished.
    platform::Result<FileRepresentationList> result() const;
    // Files that are scripts by name but could not be listed.
    std::vector<std::pair<std::filesystem::path, std::string>> skippedFiles() const;
    const std::filesystem::path& directoryURL() const { return directoryURL_; }

protected:
    void main() override;

private:
    std::filesystem::path directoryURL_;
    mutable std::mutex mutex_;
    platform::Result<FileRepresentationList> result_;
    std::vector<std::pair<std::filesystem::path, std::string>> skipped_;
};

// What a user reads when the scripts folder could not be listed: the folder and why.
std::string unreadableScriptsFolderText(const std::filesystem::path& folder, std::exception_ptr error);

// The app's activity, posted on the default notification centre by the app shell.
inline const std::string applicationWillResignActiveNotification = "ApplicationWillResignActive";
inline const std::string applicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";

class DirectoryWatcher;

class DirectoryWatcherDelegate {
public:
    virtual ~DirectoryWatcherDelegate() = default;
    virtual void directoryWatcherDidChange(DirectoryWatcher& watcher) = 0;
};

class DirectoryWatcher : public platform::FilePresenter, public std::enable_shared_from_this<DirectoryWatcher> {
public:
    static std::shared_ptr<DirectoryWatcher> create(std::filesystem::path directoryURL,
                                                    std::shared_ptr<platform::OperationQueue> operationQueue);
    ~DirectoryWatcher() override;

    void setDelegate(std::weak_ptr<DirectoryWatcherDelegate> delegate);
    void startWatching();
    void stopWatching();
    void resumeWatching();
    bool isWatching() const;
    bool isPresenting() const;

    void applicationWillResignActive();
    void applicationDidBecomeActive();

    std::filesystem::path presentedItemURL() const override { return directoryURL_; }
    std::shared_ptr<platform::OperationQueue> presentedItemOperationQueue() const override { return queue_; }
    void presentedItemDidChange() override;

private:
    DirectoryWatcher(std::filesystem::path directoryURL, std::shared_ptr<platform::OperationQueue> queue);
    void tellDelegate();

    std::filesystem::path directoryURL_;
    std::shared_ptr<platform::OperationQueue> queue_;
    mutable std::mutex mutex_;
    std::weak_ptr<DirectoryWatcherDelegate> delegate_;
    bool isWatching_ = false;
    bool isPresenting_ = false;
    platform::NotificationToken resignToken_;
    platform::NotificationToken becomeActiveToken_;
};

class AppGroupFileRepresentationProvider : public FileRepresentationProvider,
                                           public DirectoryWatcherDelegate,
                                           public std::enable_shared_from_this<AppGroupFileRepresentationProvider> {
public:
    static std::shared_ptr<AppGroupFileRepresentationProvider> create(std::shared_ptr<platform::OperationQueue> operationQueue);

    void setDelegate(std::weak_ptr<FileRepresentationProviderDelegate> delegate) override;
    FileRepresentationList fileRepresentations() const override;
    void start() override;
    void stop() override;
    // Queues one listing of the folder.
    void fetchFileRepresentations();
    void directoryWatcherDidChange(DirectoryWatcher& watcher) override;
    const std::shared_ptr<DirectoryWatcher>& directoryWatcher() const { return directoryWatcher_; }

private:
    explicit AppGroupFileRepresentationProvider(std::shared_ptr<platform::OperationQueue> operationQueue);

    std::shared_ptr<platform::OperationQueue> operationQueue_;
    std::shared_ptr<DirectoryWatcher> directoryWatcher_;
    mutable std::mutex mutex_;
    std::weak_ptr<FileRepresentationProviderDelegate> delegate_;
    FileRepresentationList fileRepresentations_;
};

// Whether the script list leaves `file` out as hidden (its name starts with "."). A
// script left out of the list is also out of reach of a run by name.
bool isHiddenFromScriptList(const std::filesystem::path& file);

struct FileRepresentationLoader {
    // The folder's scripts in the user's order, on the caller's thread; throws when the
    // folder cannot be listed.
    static FileRepresentationList loadFileRepresentations(const std::filesystem::path& directoryURL);
};

}  // namespace velmora
