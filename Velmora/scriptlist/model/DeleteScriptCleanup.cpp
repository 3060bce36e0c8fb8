/*
 * Works out as plain data what a script's deletion has to clean up, and words the question asked
 * about it; the removing itself is left to whoever walks steps() with the identifiers that plan()
 * gathered.
 */
#include "Velmora/scriptlist/model/DeleteScriptCleanup.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

DeleteScriptCleanup DeleteScriptCleanup::plan(const std::filesystem::path& fileURL,
                                              std::optional<std::int64_t> documentIdentifier,
                                              const std::vector<PendingNotificationGroup>& groups)
{
    DeleteScriptCleanup cleanup;
    cleanup.documentIdentifier = documentIdentifier;
    // Only the last extension goes, so "a.b.js" becomes "a.b"; group names must come in that same
    // form to match.
    cleanup.fileName = fileURL.stem().string();
    for (const auto& group : groups) {
        // Exactly this name: a script whose name only begins alike keeps its notifications.
        if (group.fileName && *group.fileName == cleanup.fileName)
            cleanup.notificationIdentifiers.insert(cleanup.notificationIdentifiers.end(), group.identifiers.begin(),
                                                   group.identifiers.end());
    }
    return cleanup;
}

std::vector<DeleteScriptCleanup::Step> DeleteScriptCleanup::steps() const
{
    std::vector<Step> result;
    // Without a document identifier these three steps have nothing to go by and are left out; the
    // notifications, matched by name, get their step either way.
    if (documentIdentifier)
        result = {Step::removeWatcherEntry, Step::deleteDonatedShortcut, Step::removeSuggestedName};
    result.push_back(Step::removePendingNotifications);
    return result;
}

std::string DeleteScriptCleanup::confirmationMessage(const std::filesystem::path& fileURL)
{
    return localizedFormat(Localizable::scriptListDeleteScriptDocumentConfirmationSheetMessageFormat(),
                           {fileURL.stem().string()});
}

}  // namespace velmora
