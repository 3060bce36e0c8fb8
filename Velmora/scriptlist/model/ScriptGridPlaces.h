#pragma once
// The scripts grid's list model. Its items are the grid's places (the first tile, the
// second, …), not the scripts: what a place shows is looked up here by its position.
// A search keystroke that changes which scripts show changes what the places hold; the
// model tells the grid only that places were added or removed at the end, in one
// items-changed, never that thousands of items were replaced. The grid then keeps the
// tiles of the places that stay (it makes and drops tiles only for places that come or
// go on screen), and the screen re-binds the tiles whose script changed.
//
// A GListModel on GIO, without GTK. Its state lives in the GObject, so a view that
// still holds the model after this holder is gone reads a valid, frozen list.

#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/GRef.h"

#include <gio/gio.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace velmora {

// The one items-changed a `show` emitted: at `position`, `removed` places went and
// `added` came.
struct ScriptGridSplice {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
    bool operator==(const ScriptGridSplice&) const = default;
};

class ScriptGridPlaces {
public:
    ScriptGridPlaces();
    ScriptGridPlaces(const ScriptGridPlaces&) = delete;
    ScriptGridPlaces& operator=(const ScriptGridPlaces&) = delete;

    // The model for the grid; owned by this holder (take a reference to keep it).
    GListModel* listModel() const { return model_.get(); }

    std::size_t count() const;
    // What the place at `position` shows: a script, or null for the gallery hint (and
    // for a position past the end).
    FileRepresentationPtr entry(std::size_t position) const;
    // The position an item of `listModel()` stands for; none for any other object.
    static std::optional<std::size_t> position(gpointer item);

    // Shows `entries` (null stands for the gallery hint) in the places, in order.
    // Emits at most one items-changed, at the end, and only when the count changed;
    // returns it. The item at a position stays the same object for as long as the
    // position exists.
    std::optional<ScriptGridSplice> show(std::vector<FileRepresentationPtr> entries);

private:
    GRef<GListModel> model_;
};

}  // namespace velmora
