#pragma once
// The app's one importer of scripts: runs an import operation on the app's serial
// file-operation queue and brings the outcome back to the main loop, first to its
// delegate (unless silent) and then to the caller's completion. When the coordinator
// is gone by the time the import ends, nobody hears anything.

#include "VelmoraKit/storage/ImportVelmoraFileOperation.h"
#include "platform/OperationQueue.h"

#include <exception>
#include <functional>
#include <memory>

namespace velmora {

class ImportScriptCoordinator;

class ImportScriptCoordinatorDelegate {
public:
    virtual ~ImportScriptCoordinatorDelegate() = default;
    virtual void importScriptCoordinatorDidImport(ImportScriptCoordinator&, const FileRepresentationPtr&) {}
    virtual void importScriptCoordinatorDidFail(ImportScriptCoordinator&, std::exception_ptr) {}
};

class ImportScriptCoordinator : public std::enable_shared_from_this<ImportScriptCoordinator> {
public:
    static std::shared_ptr<ImportScriptCoordinator> create(std::shared_ptr<platform::OperationQueue> queue);

    void setDelegate(std::weak_ptr<ImportScriptCoordinatorDelegate> delegate) { delegate_ = std::move(delegate); }
    // `completion` gets null on success or the error, on the main loop.
    void importScript(std::shared_ptr<ImportVelmoraFileOperation> operation, bool silently,
                      std::function<void(std::exception_ptr)> completion = {});
    platform::OperationQueue& operationQueue() { return *queue_; }

private:
    explicit ImportScriptCoordinator(std::shared_ptr<platform::OperationQueue> queue) : queue_(std::move(queue)) {}
    std::weak_ptr<ImportScriptCoordinatorDelegate> delegate_;
    std::shared_ptr<platform::OperationQueue> queue_;
};

}  // namespace velmora
