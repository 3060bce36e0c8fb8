#pragma once
// What a confirmed deletion removes once the file is gone, and in which order: the
// watcher's entry, the donated run shortcut, the suggested-shortcut name (these three
// need the document identifier read before the deletion), then the pending
// notifications of exactly this script's name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct PendingNotificationGroup {
    std::optional<std::string> fileName;
    std::vector<std::string> identifiers;
};

struct DeleteScriptCleanup {
    enum class Step { removeWatcherEntry, deleteDonatedShortcut, removeSuggestedName, removePendingNotifications };

    std::optional<std::int64_t> documentIdentifier;
    std::string fileName;  // without extension
    std::vector<std::string> notificationIdentifiers;

    // `documentIdentifier` is empty when the file's attributes could not be read.
    static DeleteScriptCleanup plan(const std::filesystem::path& fileURL, std::optional<std::int64_t> documentIdentifier,
                                    const std::vector<PendingNotificationGroup>& groups);
    std::vector<Step> steps() const;

    // The confirmation sheet's message, naming the script without its extension.
    static std::string confirmationMessage(const std::filesystem::path& fileURL);
};

}  // namespace velmora
