#pragma once
// The user's voice shortcuts, one section per script with one row per phrase, the
// arguments under each phrase. Activating a row edits the shortcut; its context menu
// (or the Delete key on it) edits or deletes it; the add button adds one. The list is
// rebuilt on a queue of its own whenever the manager reloads or the scripts change, and
// shows a spinner until the first list is there, or the empty view when there is none.
//
// Also where the app opens these screens: the app settings' row and a script's settings.

#include "Velmora/sirishortcuts/model/SiriShortcutListSections.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/SectionedListScreen.h"
#include "VelmoraKit/intents/VoiceShortcutsManager.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"
#include "platform/OperationQueue.h"

namespace velmora {

class SiriShortcutListScreen : public ui::SectionedListScreen,
                               public VoiceShortcutsManagerObserver,
                               public FileRepresentationWatcherObserver {
public:
    SiriShortcutListScreen(std::shared_ptr<VoiceShortcutsManager> manager, std::shared_ptr<FileRepresentationWatcher> watcher);
    ~SiriShortcutListScreen() override;
    void viewDidAppear() override;

    const std::vector<SiriShortcutSectionModel>& sectionModels() const { return sectionModels_; }

    // On any thread: both queue a rebuild.
    void voiceShortcutsManagerDidUpdate(VoiceShortcutsManager& manager) override;
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;

    void addSiriShortcut();

private:
    void queueRefresh();
    void setSectionModels(std::vector<SiriShortcutSectionModel> sections);
    void showSections();
    void edit(const platform::VoiceShortcut& shortcut);
    void remove(const std::string& identifier);

    std::shared_ptr<VoiceShortcutsManager> manager_;
    std::shared_ptr<FileRepresentationWatcher> watcher_;
    std::vector<SiriShortcutSectionModel> sectionModels_;
    bool registered_ = false;
    std::shared_ptr<platform::OperationQueue> refreshListQueue_ = std::make_shared<platform::OperationQueue>(1, "shortcut-list");
};

// Pushes the list on `stack` (the app settings' row).
void showSiriShortcutList(ui::NavigationStack& stack, std::shared_ptr<VoiceShortcutsManager> manager,
                          std::shared_ptr<FileRepresentationWatcher> watcher);
// What a script's settings open for its shortcut row: the list when the script has a
// phrase, else the add screen with the script chosen; either is pushed on `stack`, and
// the add screen pops itself when it is done.
void openVoiceShortcutsForScript(ui::NavigationStack& stack, const FileRepresentationPtr& script,
                                 std::shared_ptr<VoiceShortcutsManager> manager,
                                 std::shared_ptr<FileRepresentationWatcher> watcher);

}  // namespace velmora
