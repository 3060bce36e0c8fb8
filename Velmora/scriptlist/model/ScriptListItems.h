#pragma once
// What the scripts grid shows: one tile per script in the watcher's order and, while
// no search is active and the hint is not closed, the gallery-hint tile last. During a
// search the tiles are the search results, in their order, and there is no hint. The
// list keeps no copy of the scripts: every query reads the list it is handed.
//
// Also the search (a case-insensitive substring match on the file name, narrowing the
// previous results when the query only grew) and the key commands of the list.

#include "VelmoraKit/storage/FileRepresentation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class ScriptListItemKind { script, galleryHint };

// How one tile looks during and outside a run.
struct ScriptTileState {
    std::string title;
    std::string glyphUnicode;      // empty for a tile without a script
    std::string glyphName;         // what screen readers hear for the glyph
    std::optional<std::string> colorName;
    bool editButtonHidden = false;
    bool activityIndicatorAnimating = false;
    double alpha = 1.0;
};

// What the list shows in place of an empty grid: nothing while it has tiles, the
// empty folder's note, or the note that a search matched no script.
enum class ScriptListEmptyState { none, noScripts, noResults };

class ScriptListItems {
public:
    // `scripts` is the watcher's list; `searchResults` is set exactly while a search is
    // active (an empty list is an active search without matches).
    ScriptListItems(const FileRepresentationList& scripts, const std::optional<FileRepresentationList>& searchResults,
                    bool showsGalleryHint);

    std::size_t count() const;
    ScriptListEmptyState emptyState() const;
    ScriptListItemKind kind(std::size_t item) const;
    // The script shown at `item`, or null (the hint tile, or past the end).
    FileRepresentationPtr fileRepresentation(std::size_t item) const;
    // The first shown item with the same document identifier.
    std::optional<std::size_t> index(const FileRepresentation& script) const;

    // `runningItem` is the tile of the run in progress, if any; `isRunning` whether a
    // run is in progress at all (a run of inline source has no tile).
    ScriptTileState tileState(std::size_t item, bool isRunning, std::optional<std::size_t> runningItem) const;

private:
    const FileRepresentationList& shown() const;

    const FileRepresentationList& scripts_;
    const std::optional<FileRepresentationList>& searchResults_;
    bool showsGalleryHint_;
};

// Case-insensitive (Unicode lower case) substring match of the file name only, in
// candidate order.
FileRepresentationList filterScripts(const FileRepresentationList& candidates, const std::string& query);

// The candidates of one search step: the previous results when the step narrows them
// (none yet counts as empty), otherwise every script.
const FileRepresentationList& searchCandidates(const FileRepresentationList& scripts,
                                               const std::optional<FileRepresentationList>& searchResults,
                                               bool isRefinement, const FileRepresentationList& empty);

enum class ScriptListKeyAction { presentSettings, addScript, activateSearch, presentScript, runScript };

struct ScriptListKeyCommand {
    std::string title;
    std::string input;  // one character
    bool control = false;  // stands for Command
    bool alt = false;      // stands for Option
    ScriptListKeyAction action;
    // GTK accelerator string, e.g. "<Control><Alt>2".
    std::string accelerator() const;
    bool operator==(const ScriptListKeyCommand&) const = default;
};

// The three fixed commands, then an open command for each of the first nine scripts of
// the watcher's list, then a run command for each of them.
std::vector<ScriptListKeyCommand> scriptListKeyCommands(const FileRepresentationList& scripts);
// The zero-based index a command's input names: a decimal number of at least 1, less one.
std::optional<std::size_t> scriptIndex(const std::string& input);

}  // namespace velmora
