#pragma once
// The voice shortcut services the app keeps for its lifetime, and what the script list
// tells them: a script ran (its run is donated and its name made recent, which moves it
// to the front of the suggestions) or was deleted (its donation and its recent name go).

#include "VelmoraKit/intents/SuggestedVoiceShortcutsManager.h"
#include "VelmoraKit/intents/VoiceShortcutsManager.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

struct VoiceShortcutServices {
    std::shared_ptr<VoiceShortcutsManager> voiceShortcutsManager;
    std::shared_ptr<SuggestedVoiceShortcutsManager> suggestedVoiceShortcutsManager;

    // Over the app group's store and defaults, suggesting the watcher's scripts.
    static std::shared_ptr<VoiceShortcutServices> create(std::shared_ptr<FileRepresentationWatcher> watcher);

    // After a run of the script file at `fileURL` (none: inline source, nothing to donate).
    void scriptDidRun(const std::optional<std::filesystem::path>& fileURL);
    // After the script was deleted; `documentIdentifier` was read before the file went.
    void scriptWasDeleted(std::optional<std::int64_t> documentIdentifier, const std::string& fileName);
};

}  // namespace velmora
