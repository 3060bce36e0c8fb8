#pragma once
// What the scripts tab does with the one pending request from outside (a URL, an
// activity, a quick action, a finished share). A request that names a script the list
// does not show yet waits; so does every request while the script screen on top holds
// text it could not save, since acting would close it. A run request taken up while a
// run is in progress (a pending one, at a list update) is dropped: one run at a time. A
// request as it arrives first ends the list's running state (ScriptListScreen::
// dismissPresented), so it is not refused for a run still going.

#include "Velmora/scriptlist/model/ExternalAction.h"
#include "VelmoraKit/storage/FileRepresentation.h"

#include <cstddef>
#include <optional>

namespace velmora {

struct ExternalActionState {
    const FileRepresentationList& scripts;                      // the watcher's list
    const std::optional<FileRepresentationList>& searchResults;  // set while searching
    bool isRunningScript = false;
    // False while the script screen on top has unsaved text it could not write.
    bool canLeaveScriptScreen = true;
};

struct ExternalActionDecision {
    enum class Kind {
        wait,              // keep the request; try again at the next update
        run,               // run `script` in place at its tile `tile`
        open,              // open `script` in the script screen
        decodeShareItems,  // read the share-sheet items back; the request stays pending
        drop,              // forget the request (done, refused, or no tile to run at)
    };
    Kind kind = Kind::wait;
    FileRepresentationPtr script;
    std::optional<std::size_t> tile;  // index among the shown tiles
    bool openSettings = false;
    bool runsInEditor = false;  // open the script screen and run there
    friend bool operator==(const ExternalActionDecision&, const ExternalActionDecision&) = default;
};

ExternalActionDecision decideExternalAction(const ExternalAction& action, const ExternalActionState& state);

// The decoded share-sheet items arrived for `pending` (if any): run at the script's tile
// when it is shown, wait when the script is not listed, otherwise drop.
ExternalActionDecision decideDecodedShareItems(const std::optional<ExternalAction>& pending,
                                               const ExternalActionState& state);

}  // namespace velmora
