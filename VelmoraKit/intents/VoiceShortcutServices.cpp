/*
 * Builds the two managers and passes script events on to them. Both share one
 * VoiceShortcutsManager, so the suggestions are published through the same object that records
 * donations.
 */
#include "VelmoraKit/intents/VoiceShortcutServices.h"

namespace velmora {

std::shared_ptr<VoiceShortcutServices> VoiceShortcutServices::create(std::shared_ptr<FileRepresentationWatcher> watcher) {
    auto services = std::make_shared<VoiceShortcutServices>();
    services->voiceShortcutsManager = VoiceShortcutsManager::create();
    services->suggestedVoiceShortcutsManager =
        SuggestedVoiceShortcutsManager::create(platform::UserDefaults::appGroup(), std::move(watcher), services->voiceShortcutsManager);
    return services;
}

void VoiceShortcutServices::scriptDidRun(const std::optional<std::filesystem::path>& fileURL) {
    if (!fileURL) return;
    std::int64_t documentIdentifier = 0;
    try {
        // Read from the file itself because the donation is keyed by this number, which lets a
        // later deletion find it.
        documentIdentifier = fileAttributes(*fileURL).documentIdentifier;
    } catch (const std::exception&) {
        return;  // the file went during its run: nothing is left to offer
    }
    FileRepresentation script(documentIdentifier, std::nullopt, *fileURL, nullptr);
    if (voiceShortcutsManager) voiceShortcutsManager->donateRunScriptShortcut(script);
    if (suggestedVoiceShortcutsManager) suggestedVoiceShortcutsManager->makeFileNameRecent(script.fileName());
}

void VoiceShortcutServices::scriptWasDeleted(std::optional<std::int64_t> documentIdentifier, const std::string& fileName) {
    // Without an identifier the donation cannot be named, so only the recent name is removed. The
    // name goes even when no donation can be deleted.
    if (documentIdentifier && voiceShortcutsManager) voiceShortcutsManager->deleteDonatedRunScriptShortcut(*documentIdentifier);
    if (suggestedVoiceShortcutsManager) suggestedVoiceShortcutsManager->removeFileName(fileName);
}

}  // namespace velmora
