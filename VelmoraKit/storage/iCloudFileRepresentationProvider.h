#pragma once
// Lists the scripts of the cloud folder's Documents and keeps the list current through
// the container's metadata query. Every report runs on the watcher's operation queue.

#include "VelmoraKit/storage/FileRepresentationProvider.h"
#include "platform/OperationQueue.h"
#include "platform/Ubiquity.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class iCloudFileRepresentationProvider : public FileRepresentationProvider,
                                         public std::enable_shared_from_this<iCloudFileRepresentationProvider> {
public:
    static std::shared_ptr<iCloudFileRepresentationProvider> create(std::shared_ptr<platform::OperationQueue> operationQueue);
    ~iCloudFileRepresentationProvider() override;

    void setDelegate(std::weak_ptr<FileRepresentationProviderDelegate> delegate) override;
    FileRepresentationList fileRepresentations() const override;
    void start() override;
    void stop() override;
    bool isUpdating() const { return isUpdating_.load(); }
    const std::optional<std::filesystem::path>& documentsDirectoryURL() const { return documentsDirectoryURL_; }

    // One update pass: starts downloads of items not yet local, then rebuilds the list.
    void updatePass(const std::vector<platform::UbiquityMetadataQuery::Item>& removedItems);

private:
    explicit iCloudFileRepresentationProvider(std::shared_ptr<platform::OperationQueue> operationQueue);
    void rebuildList();

    std::shared_ptr<platform::OperationQueue> operationQueue_;
    std::optional<std::filesystem::path> documentsDirectoryURL_;
    std::atomic<bool> isUpdating_{false};
    mutable std::mutex mutex_;
    std::weak_ptr<FileRepresentationProviderDelegate> delegate_;
    FileRepresentationList fileRepresentations_;
    std::shared_ptr<platform::UbiquityMetadataQuery> query_;
};

// Whether a file lies in the user's trash folder.
bool isItemInTrash(const std::filesystem::path& url);

}  // namespace velmora
