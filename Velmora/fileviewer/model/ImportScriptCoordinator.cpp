#include "Velmora/fileviewer/model/ImportScriptCoordinator.h"

#include "platform/MainQueue.h"

namespace velmora {

std::shared_ptr<ImportScriptCoordinator> ImportScriptCoordinator::create(std::shared_ptr<platform::OperationQueue> queue) {
    return std::shared_ptr<ImportScriptCoordinator>(new ImportScriptCoordinator(std::move(queue)));
}

void ImportScriptCoordinator::importScript(std::shared_ptr<ImportVelmoraFileOperation> operation, bool silently,
                                           std::function<void(std::exception_ptr)> completion) {
    std::weak_ptr<ImportVelmoraFileOperation> weakOperation = operation;
    std::weak_ptr<ImportScriptCoordinator> weakSelf = weak_from_this();
    operation->setCompletionBlock([weakOperation, weakSelf, silently, completion = std::move(completion)] {
        auto operation = weakOperation.lock();
        auto self = weakSelf.lock();
        if (!operation || !self) return;
        // From here the outcome is on its way: the main-loop step holds both.
        platform::MainQueue::async([operation, self, silently, completion] {
            auto result = operation->result();
            auto delegate = self->delegate_.lock();
            if (auto error = result.error()) {
                if (!silently && delegate) delegate->importScriptCoordinatorDidFail(*self, error);
                if (completion) completion(error);
            } else {
                if (!silently && delegate) delegate->importScriptCoordinatorDidImport(*self, result.value());
                if (completion) completion(nullptr);
            }
        });
    });
    queue_->addOperation(operation);
}

}  // namespace velmora
