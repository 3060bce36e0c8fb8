#pragma once
// Reordering tiles by drag and drop: whether a drag over the grid may drop at a
// place, and where a drop lands in the watcher's list. The grid shows one item more
// than the list while the gallery hint is shown, so a drop at or after the hint lands
// at the last script's place and the hint stays last.

#include <cstddef>
#include <optional>

namespace velmora {

enum class ScriptListDropProposal { cancel, move };

struct ScriptListDropState {
    std::optional<std::size_t> destination;
    bool isSearching = false;
    bool showsGalleryHint = false;
    std::size_t scriptCount = 0;
    bool fromThisApp = false;        // a drag from another app is never taken in
    bool gridHasActiveDrag = false;  // the grid lifted the tile itself
};

ScriptListDropProposal scriptListDropProposal(const ScriptListDropState& state);

// The destination of a drop of `itemCount` items in the watcher's list, or none when
// the drop does nothing (not exactly one item, no source, no destination, no scripts).
struct ScriptListMove {
    std::size_t from;
    std::size_t to;
};
std::optional<ScriptListMove> scriptListDropMove(std::size_t itemCount, std::optional<std::size_t> source,
                                                 std::optional<std::size_t> destination, std::size_t scriptCount);

}  // namespace velmora
