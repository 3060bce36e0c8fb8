/*
 * Implements a GListModel whose items carry nothing but a position, while the entries behind those
 * positions sit in a state object owned by the model. The grid pulls items through the interface
 * functions, position() turns an item back into its index, and entry() looks up what that index
 * shows. show() swaps the entries and announces only a change in length, so after a swap of equal
 * length the caller has to re-bind tiles itself.
 */
#include "Velmora/scriptlist/model/ScriptGridPlaces.h"

#include <algorithm>

// A place: only its position; what it shows is the model's.
struct VelmoraScriptGridPlace {
    // Has to stay the first member: GObject casts between the instance and its parent by address.
    GObject parent;
    guint position;
};
struct VelmoraScriptGridPlaceClass {
    GObjectClass parentClass;
};

G_DEFINE_TYPE(VelmoraScriptGridPlace, velmora_script_grid_place, G_TYPE_OBJECT)

static void velmora_script_grid_place_init(VelmoraScriptGridPlace*) {}
static void velmora_script_grid_place_class_init(VelmoraScriptGridPlaceClass*) {}

namespace {

struct GridState {
    std::vector<velmora::FileRepresentationPtr> entries;
    // Made when the grid first asks for a position, kept while the model lives, so a
    // position is always the same object.
    std::vector<velmora::GRef<GObject>> places;
};

}  // namespace

struct VelmoraScriptGridModel {
    GObject parent;
    // GObject allocates instances without running C++ constructors, so the vectors live in a
    // separate object, made in init and deleted in finalize.
    GridState* state;
};
struct VelmoraScriptGridModelClass {
    GObjectClass parentClass;
};

static void velmora_script_grid_model_list_model_init(GListModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(VelmoraScriptGridModel, velmora_script_grid_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, velmora_script_grid_model_list_model_init))

static void velmora_script_grid_model_init(VelmoraScriptGridModel* self) { self->state = new GridState; }

static void velmora_script_grid_model_finalize(GObject* object) {
    delete reinterpret_cast<VelmoraScriptGridModel*>(object)->state;
    // Chaining up is required for GObject to release its own part, and comes after the state is
    // gone.
    G_OBJECT_CLASS(velmora_script_grid_model_parent_class)->finalize(object);
}

static void velmora_script_grid_model_class_init(VelmoraScriptGridModelClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = velmora_script_grid_model_finalize;
}

static GType velmoraScriptGridModelItemType(GListModel*) { return velmora_script_grid_place_get_type(); }

static guint velmoraScriptGridModelCount(GListModel* model) {
    return static_cast<guint>(reinterpret_cast<VelmoraScriptGridModel*>(model)->state->entries.size());
}

static gpointer velmoraScriptGridModelItem(GListModel* model, guint position) {
    auto& state = *reinterpret_cast<VelmoraScriptGridModel*>(model)->state;
    // A null item past the end is part of the GListModel contract.
    if (position >= state.entries.size()) return nullptr;
    // Slots are filled on demand: if position 5 is asked for first, slots 0 to 4 exist but stay
    // empty until their turn.
    if (state.places.size() <= position) state.places.resize(position + 1);
    auto& place = state.places[position];
    if (!place) {
        place = velmora::adoptGRef(G_OBJECT(g_object_new(velmora_script_grid_place_get_type(), nullptr)));
        reinterpret_cast<VelmoraScriptGridPlace*>(place.get())->position = position;
    }
    // get_item hands its caller a reference to release; the vector keeps its own, which is what
    // makes the item the same object next time.
    return g_object_ref(place.get());
}

static void velmora_script_grid_model_list_model_init(GListModelInterface* iface) {
    iface->get_item_type = velmoraScriptGridModelItemType;
    iface->get_n_items = velmoraScriptGridModelCount;
    iface->get_item = velmoraScriptGridModelItem;
}

namespace velmora {

namespace {

GridState& stateOf(GListModel* model) { return *reinterpret_cast<VelmoraScriptGridModel*>(model)->state; }

}  // namespace

ScriptGridPlaces::ScriptGridPlaces()
    : model_(adoptGRef(G_LIST_MODEL(g_object_new(velmora_script_grid_model_get_type(), nullptr)))) {}

std::size_t ScriptGridPlaces::count() const { return stateOf(model_.get()).entries.size(); }

FileRepresentationPtr ScriptGridPlaces::entry(std::size_t position) const {
    const auto& entries = stateOf(model_.get()).entries;
    return position < entries.size() ? entries[position] : nullptr;
}

// Reads the number stored in the item, without asking any model. An item kept from before the list
// shrank still gives its old position, for which entry() then returns null.
std::optional<std::size_t> ScriptGridPlaces::position(gpointer item) {
    if (!item || !G_TYPE_CHECK_INSTANCE_TYPE(item, velmora_script_grid_place_get_type())) return std::nullopt;
    return static_cast<VelmoraScriptGridPlace*>(item)->position;
}

std::optional<ScriptGridSplice> ScriptGridPlaces::show(std::vector<FileRepresentationPtr> entries) {
    auto& state = stateOf(model_.get());
    const std::size_t before = state.entries.size();
    const std::size_t after = entries.size();
    // The new list is in place before anyone hears of the change, so the grid binds
    // new places to what they show now.
    state.entries = std::move(entries);
    // The places vector is not trimmed when the list shrinks, so a position that goes and comes
    // back has its earlier object again.
    if (before == after) return std::nullopt;
    // Going from 5 entries to 3 gives position 3, removed 2, added 0; from 3 to 5 gives position
    // 3, removed 0, added 2.
    ScriptGridSplice splice{std::min(before, after), before > after ? before - after : 0,
                            after > before ? after - before : 0};
    g_list_model_items_changed(model_.get(), static_cast<guint>(splice.position), static_cast<guint>(splice.removed),
                               static_cast<guint>(splice.added));
    return splice;
}

}  // namespace velmora
