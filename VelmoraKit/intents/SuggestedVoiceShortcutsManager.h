#pragma once
// Keeps the suggested shortcuts in step with the user's scripts: every script is
// suggested, the ones used most recently first in order of recency, the others after
// them in the order of the script list. It recomputes whenever the script list or the
// recently used names change, one recomputation at a time on its own queue, and is told
// when a script runs (made recent) and when one is deleted (its name removed).

#include "VelmoraKit/intents/VoiceShortcutsManager.h"
#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The order of the suggestions: the positions in `fileNames` sorted by the first place of
// an equal name (canonical equivalence, letter case counts) in `recentNames`, names
// without one after all that have one, and by position among equals.
std::vector<std::size_t> suggestionOrder(const std::vector<std::string>& fileNames,
                                         const std::vector<std::string>& recentNames);

class SuggestedVoiceShortcutsManager : public FileRepresentationWatcherObserver,
                                       public std::enable_shared_from_this<SuggestedVoiceShortcutsManager> {
public:
    // Observes the watcher and the recency store's defaults; computes nothing by itself.
    static std::shared_ptr<SuggestedVoiceShortcutsManager> create(platform::UserDefaults recencyDefaults,
                                                                  std::shared_ptr<FileRepresentationWatcher> watcher,
                                                                  std::shared_ptr<VoiceShortcutsManager> voiceShortcutsManager);
    ~SuggestedVoiceShortcutsManager() override;

    void makeFileNameRecent(const std::string& fileName);
    void removeFileName(const std::string& fileName);
    // Queues a recomputation (the list passed in is not used: the queued work reads the
    // watcher's list when it runs).
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;
    // Queues a recomputation.
    void recompute();
    // Blocks until the work queued so far has run.
    void waitUntilIdle();

private:
    SuggestedVoiceShortcutsManager(platform::UserDefaults recencyDefaults, std::shared_ptr<FileRepresentationWatcher> watcher,
                                   std::shared_ptr<VoiceShortcutsManager> voiceShortcutsManager);
    void enqueue(std::function<void(SuggestedVoiceShortcutsManager&)> work);

    platform::UserDefaults recencyDefaults_;
    std::shared_ptr<FileRepresentationWatcher> watcher_;
    std::shared_ptr<VoiceShortcutsManager> voiceShortcutsManager_;
    std::shared_ptr<platform::OperationQueue> queue_ = std::make_shared<platform::OperationQueue>(1, "suggested-shortcuts");
    std::optional<platform::NotificationToken> recencyStoreChangesNotificationToken_;
};

}  // namespace velmora
