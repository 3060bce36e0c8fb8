#include "Velmora/scriptlist/model/ScriptSettingsCoordinator.h"

#include <vector>

namespace velmora {

std::shared_ptr<ScriptSettingsCoordinator> ScriptSettingsCoordinator::create(
    FileRepresentationPtr fileRepresentation, std::shared_ptr<FileRepresentationWatcher> watcher,
    std::weak_ptr<ScriptDocument> scriptDocument, Save save) {
    std::shared_ptr<ScriptSettingsCoordinator> coordinator(
        new ScriptSettingsCoordinator(std::move(fileRepresentation), watcher, std::move(scriptDocument), std::move(save)));
    if (watcher) watcher->addObserver(coordinator);
    return coordinator;
}

ScriptSettingsCoordinator::ScriptSettingsCoordinator(FileRepresentationPtr fileRepresentation,
                                                     std::shared_ptr<FileRepresentationWatcher> watcher,
                                                     std::weak_ptr<ScriptDocument> scriptDocument, Save save)
    : fileRepresentation_(std::move(fileRepresentation)),
      watcher_(std::move(watcher)),
      scriptDocument_(std::move(scriptDocument)),
      save_(save ? std::move(save) : Save([](ScriptDocument& document) { document.save(); })) {}

ScriptSettingsCoordinator::~ScriptSettingsCoordinator() {
    if (watcher_) watcher_->removeObserver(this);
}

void ScriptSettingsCoordinator::addObserver(const std::shared_ptr<ScriptSettingsCoordinatorObserver>& observer) {
    if (observer) observations_[observer.get()] = observer;
}

void ScriptSettingsCoordinator::removeObserver(const ScriptSettingsCoordinatorObserver* observer) {
    observations_.erase(observer);
}

void ScriptSettingsCoordinator::notifyObservers() {
    // A snapshot: observers that come or go during the pass are first seen in the next.
    std::vector<std::shared_ptr<ScriptSettingsCoordinatorObserver>> alive;
    for (const auto& [key, observer] : observations_)
        if (auto strong = observer.lock()) alive.push_back(strong);
    auto record = fileRepresentation_;
    for (const auto& observer : alive) observer->scriptSettingsCoordinatorDidUpdate(*this, record);
}

void ScriptSettingsCoordinator::updateFileVariables(const std::function<void(FileVariables&)>& change) {
    auto keepAlive = shared_from_this();
    auto variables = fileRepresentation_ ? fileRepresentation_->fileVariables() : nullptr;
    if (!variables) return;
    variables->setHasUnsavedChanges(true);
    change(*variables);
    // The document writes the header from these same variables, followed by its body:
    // nothing else in the file changes.
    if (auto document = scriptDocument_.lock()) {
        // The document writes its own variables object; when the watcher has handed the
        // coordinator a newer record since, the document takes over its options first.
        if (auto own = document->fileVariables(); own && own != variables) *own = *variables;
        save_(*document);
    }
    notifyObservers();
    if (watcher_) watcher_->invokeUpdatedOnObservers();
}

void ScriptSettingsCoordinator::fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList&) {
    if (!fileRepresentation_) return;
    auto record = watcher.fileRepresentation(fileRepresentation_->documentIdentifier());
    if (!record) return;
    fileRepresentation_ = record;
    notifyObservers();
}

}  // namespace velmora
