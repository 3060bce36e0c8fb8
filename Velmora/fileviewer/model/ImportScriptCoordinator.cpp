#include "Velmora/fileviewer/model/ImportScriptCoordinator.h"

namespace velmora {

std::shared_ptr<ImportScriptCoordinator> ImportScriptCoordinator::create(std::shared_ptr<platform::OperationQueue> queue) {
    return std::shared_ptr<ImportScriptCoordinator>(new ImportScriptCoordinator(std::move(queue)));
}

void ImportScriptCoordinator::importScript(std::shared_ptr<ImportVelmoraFileOperation> operation, bool silently,
                                           std::function<void(std::exception_ptr)> completion) {
    std::weak_ptr<ImportScriptCoordinator> weakSelf = weak_from_this();
    // The completion block runs on the main loop after the queue has let go of the
    // operation, so the block holds it; the operation drops the block once it has run.
    auto* raw = operation.get();
    raw->setCompletionBlock([operation, weakSelf, silently, completion = std::move(completion)]() mutable {
        auto self = weakSelf.lock();
        auto finished = std::move(operation);
        if (!self) return;
        auto result = finished->result();
        auto delegate = self->delegate_.lock();
        if (auto error = result.error()) {
            if (!silently && delegate) delegate->importScriptCoordinatorDidFail(*self, error);
            if (completion) completion(error);
        } else {
            if (!silently && delegate) delegate->importScriptCoordinatorDidImport(*self, result.value());
            if (completion) completion(nullptr);
        }
    });
    queue_->addOperation(operation);
}

}  // namespace velmora
