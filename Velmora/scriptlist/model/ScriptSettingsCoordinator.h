#pragma once
// Ties the screens that edit one script's header options (the settings screen, the icon
// picker, the share-sheet inputs picker) to the script's listing record and its open
// document. Every change goes through `updateFileVariables`: the record's variables
// (the same object the document writes as its header) change, the document is saved,
// and the screens and the watcher's listeners are told. The record follows the
// watcher: a newer record of the same document identifier replaces it.

#include "VelmoraKit/storage/FileRepresentationWatcher.h"
#include "VelmoraKit/storage/ScriptDocument.h"

#include <functional>
#include <map>
#include <memory>

namespace velmora {

class ScriptSettingsCoordinator;

class ScriptSettingsCoordinatorObserver {
public:
    virtual ~ScriptSettingsCoordinatorObserver() = default;
    virtual void scriptSettingsCoordinatorDidUpdate(ScriptSettingsCoordinator& coordinator,
                                                    const FileRepresentationPtr& fileRepresentation) = 0;
};

class ScriptSettingsCoordinator : public FileRepresentationWatcherObserver,
                                  public std::enable_shared_from_this<ScriptSettingsCoordinator> {
public:
    // Saves the document after a change; by default `ScriptDocument::save`. Tests and
    // headless callers may hand in their own.
    using Save = std::function<void(ScriptDocument&)>;

    static std::shared_ptr<ScriptSettingsCoordinator> create(FileRepresentationPtr fileRepresentation,
                                                             std::shared_ptr<FileRepresentationWatcher> watcher,
                                                             std::weak_ptr<ScriptDocument> scriptDocument,
                                                             Save save = {});
    ~ScriptSettingsCoordinator() override;

    const FileRepresentationPtr& fileRepresentation() const { return fileRepresentation_; }
    std::shared_ptr<ScriptDocument> scriptDocument() const { return scriptDocument_.lock(); }
    const std::shared_ptr<FileRepresentationWatcher>& fileRepresentationWatcher() const { return watcher_; }

    // Held weakly; adding the same observer again replaces its entry.
    void addObserver(const std::shared_ptr<ScriptSettingsCoordinatorObserver>& observer);
    void removeObserver(const ScriptSettingsCoordinatorObserver* observer);
    void notifyObservers();

    // The one way a screen changes a header option.
    void updateFileVariables(const std::function<void(FileVariables&)>& change);

    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;

private:
    ScriptSettingsCoordinator(FileRepresentationPtr fileRepresentation, std::shared_ptr<FileRepresentationWatcher> watcher,
                              std::weak_ptr<ScriptDocument> scriptDocument, Save save);

    FileRepresentationPtr fileRepresentation_;
    std::shared_ptr<FileRepresentationWatcher> watcher_;
    std::weak_ptr<ScriptDocument> scriptDocument_;
    Save save_;
    std::map<const ScriptSettingsCoordinatorObserver*, std::weak_ptr<ScriptSettingsCoordinatorObserver>> observations_;
};

}  // namespace velmora
