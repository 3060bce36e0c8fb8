/*
 * Keeps the list of scripts in the cloud Documents folder and tells a delegate about changes.
 * start() creates a metadata query whose two handlers lead to updatePass(), which looks over the
 * query's items and then has rebuildList() read the folder itself. The query therefore decides
 * when to refresh, while the directory listing decides what the list holds. The mutex guards the
 * delegate, the list and the query pointer, and is released before the query or the delegate is
 * called.
 */
#include "VelmoraKit/storage/iCloudFileRepresentationProvider.h"

#include "VelmoraKit/storage/FileTypeHelpers.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"

#include <glib.h>

#include <algorithm>
#include <iostream>

namespace velmora {

using platform::UbiquityMetadataQuery;

bool isItemInTrash(const std::filesystem::path& url) {
    auto trash = (std::filesystem::path(g_get_user_data_dir()) / "Trash").string();
    return url.string().rfind(trash, 0) == 0;
}

iCloudFileRepresentationProvider::iCloudFileRepresentationProvider(std::shared_ptr<platform::OperationQueue> operationQueue)
    : operationQueue_(std::move(operationQueue)), documentsDirectoryURL_(FileManagerLocations::iCloudDocumentsURL()) {}

std::shared_ptr<iCloudFileRepresentationProvider> iCloudFileRepresentationProvider::create(
    std::shared_ptr<platform::OperationQueue> operationQueue) {
    // The constructor is private, so make_shared cannot reach it. Ownership by a shared_ptr is
    // required because start() uses weak_from_this(), which would otherwise give an empty pointer
    // and turn both handlers into no-ops.
    return std::shared_ptr<iCloudFileRepresentationProvider>(new iCloudFileRepresentationProvider(std::move(operationQueue)));
}

iCloudFileRepresentationProvider::~iCloudFileRepresentationProvider() {
    stop();
}

void iCloudFileRepresentationProvider::setDelegate(std::weak_ptr<FileRepresentationProviderDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

FileRepresentationList iCloudFileRepresentationProvider::fileRepresentations() const {
    std::lock_guard lock(mutex_);
    return fileRepresentations_;
}

void iCloudFileRepresentationProvider::start() {
    // The exchange lets one caller through, so a second start() without a stop() between them does
    // not create another query.
    if (isUpdating_.exchange(true)) return;
    auto query = std::make_shared<UbiquityMetadataQuery>(operationQueue_, javascriptTypeIdentifier);
    // The provider owns the query and the query holds the handlers, so a strong pointer here would
    // form a cycle and keep both alive. A report that comes after the provider is gone does
    // nothing.
    std::weak_ptr<iCloudFileRepresentationProvider> weak = weak_from_this();
    // Both reports arrive on the operation queue: the end of gathering as its own
    // operation, live updates directly.
    query->setGatheringFinishedHandler([weak] {
        if (auto self = weak.lock()) self->updatePass({});
    });
    query->setUpdateHandler([weak](const std::vector<UbiquityMetadataQuery::Item>& removed) {
        if (auto self = weak.lock()) self->updatePass(removed);
    });
    query->start();
    std::lock_guard lock(mutex_);
    query_ = std::move(query);
}

void iCloudFileRepresentationProvider::stop() {
    if (!isUpdating_.exchange(false)) return;
    std::shared_ptr<UbiquityMetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        // Moving the pointer out under the lock leaves query_ null, so a later pass skips the item
        // loop but still rebuilds the list.
        query = std::move(query_);
    }
    if (query) query->stop();
}

void iCloudFileRepresentationProvider::updatePass(const std::vector<UbiquityMetadataQuery::Item>& removedItems) {
    std::shared_ptr<UbiquityMetadataQuery> query;
    {
        std::lock_guard lock(mutex_);
        query = query_;
    }
    if (query) {
        for (auto& item : query->results()) {
            // These skips only choose which items can get the message below. They do not filter
            // the list, which rebuildList() takes from the folder.
            if (std::find(removedItems.begin(), removedItems.end(), item) != removedItems.end()) continue;
            if (isItemInTrash(item.url)) continue;
            if (documentsDirectoryURL_) {
                auto rest = removingPrefix(item.url.string(), documentsDirectoryURL_->string());
                // Drops the separator left after the folder's path: "/sub/a.js" becomes
                // "sub/a.js", and the remaining slash marks an item in a subfolder, which is
                // passed over.
                if (!rest.empty()) rest.erase(0, 1);
                if (rest.find('/') != std::string::npos) continue;
            }
            // Everything in the container is local; an item that reports otherwise has
            // nothing that could fetch it.
            if (item.downloadingStatus == platform::ubiquitousItemDownloadingStatusNotDownloaded)
                std::cout << "Failed starting download of file: " << item.url.string() << " is not available" << std::endl;
        }
    }
    rebuildList();
}

void iCloudFileRepresentationProvider::rebuildList() {
    FileRepresentationList records;
    if (documentsDirectoryURL_) {
        std::vector<std::filesystem::path> urls;
        std::error_code error;
        for (std::filesystem::directory_iterator it(*documentsDirectoryURL_, error), end; !error && it != end;
             it.increment(error))
            urls.push_back(it->path());
        // A failed open or a failed step both end the loop with error set. The paths gathered so
        // far are dropped and the previous list stays in place, so a read failure does not look
        // like deleted scripts.
        if (error) {
            const auto reason = unreadableScriptsFolderText(
                *documentsDirectoryURL_,
                std::make_exception_ptr(std::filesystem::filesystem_error("Could not list the folder", *documentsDirectoryURL_, error)));
            std::cout << reason << std::endl;
            std::shared_ptr<FileRepresentationProviderDelegate> delegate;
            {
                std::lock_guard lock(mutex_);
                delegate = delegate_.lock();
            }
            if (delegate) delegate->fileRepresentationProviderDidFail(*this, reason);
            return;
        }
        records = buildFileRepresentations(urls);
    }
    // Without a Documents folder the records stay empty, and the delegate is still told of the
    // update. It is called after the lock ends because it may call fileRepresentations(), which
    // takes the same non-recursive mutex.
    std::shared_ptr<FileRepresentationProviderDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        fileRepresentations_ = std::move(records);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->fileRepresentationProviderDidUpdate(*this);
}

}  // namespace velmora
