/*
 * Two separate decisions of a drag: the proposal while it hovers, and the move once it is dropped.
 * The move checks its own input and does not rely on an earlier proposal.
 */
#include "Velmora/scriptlist/model/ScriptListDrop.h"

namespace velmora {

ScriptListDropProposal scriptListDropProposal(const ScriptListDropState& state)
{
    if (!state.destination)
        return ScriptListDropProposal::cancel;
    // Index scriptCount is the hint's own tile, which is no target.
    if (!state.isSearching && state.showsGalleryHint && *state.destination == state.scriptCount)
        return ScriptListDropProposal::cancel;
    if (!state.fromThisApp || !state.gridHasActiveDrag)
        return ScriptListDropProposal::cancel;
    return ScriptListDropProposal::move;
}

std::optional<ScriptListMove> scriptListDropMove(std::size_t itemCount, std::optional<std::size_t> source,
                                                 std::optional<std::size_t> destination, std::size_t scriptCount)
{
    // A source outside the list (a stale index after the list changed) must not move
    // some other script.
    if (itemCount != 1 || !source || !destination || scriptCount == 0 || *source >= scriptCount)
        return std::nullopt;
    // With 5 scripts, destinations 5 and 7 both become 4, the last valid index.
    const std::size_t to = *destination >= scriptCount ? scriptCount - 1 : *destination;
    return ScriptListMove{*source, to};
}

}  // namespace velmora
