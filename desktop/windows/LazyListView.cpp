#include "desktop/windows/LazyListView.h"

#include <memory>
#include <string_view>
#include <unordered_map>

// An item: only its position; what it shows is the screen's.
struct VelmoraListPosition {
    GObject parent;
    guint position;
};
struct VelmoraListPositionClass {
    GObjectClass parentClass;
};

G_DEFINE_TYPE(VelmoraListPosition, velmora_list_position, G_TYPE_OBJECT)

static void velmora_list_position_init(VelmoraListPosition*) {}
static void velmora_list_position_class_init(VelmoraListPositionClass*) {}

namespace {

struct PositionState {
    guint count = 0;
    // The items a view holds now, by position. An item lives only while someone holds
    // it, so the model never keeps one object per row of a long list; a position asked
    // for again while its item lives gets the same object.
    std::unordered_map<guint, GObject*> live;

    static void itemFinalized(gpointer state, GObject* item) {
        auto& self = *static_cast<PositionState*>(state);
        auto found = self.live.find(reinterpret_cast<VelmoraListPosition*>(item)->position);
        if (found != self.live.end() && found->second == item) self.live.erase(found);
    }
    // Forgets every live item (they stay valid for whoever holds them).
    void forget() {
        for (auto& [position, item] : live) g_object_weak_unref(item, &PositionState::itemFinalized, this);
        live.clear();
    }
    ~PositionState() { forget(); }
};

}  // namespace

struct VelmoraPositionModel {
    GObject parent;
    PositionState* state;
};
struct VelmoraPositionModelClass {
    GObjectClass parentClass;
};

static void velmora_position_model_list_model_init(GListModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(VelmoraPositionModel, velmora_position_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, velmora_position_model_list_model_init))

static void velmora_position_model_init(VelmoraPositionModel* self) { self->state = new PositionState; }

static void velmora_position_model_finalize(GObject* object) {
    delete reinterpret_cast<VelmoraPositionModel*>(object)->state;
    G_OBJECT_CLASS(velmora_position_model_parent_class)->finalize(object);
}

static void velmora_position_model_class_init(VelmoraPositionModelClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = velmora_position_model_finalize;
}

static GType velmoraPositionModelItemType(GListModel*) { return velmora_list_position_get_type(); }

static guint velmoraPositionModelCount(GListModel* model) { return reinterpret_cast<VelmoraPositionModel*>(model)->state->count; }

static gpointer velmoraPositionModelItem(GListModel* model, guint position) {
    auto& state = *reinterpret_cast<VelmoraPositionModel*>(model)->state;
    if (position >= state.count) return nullptr;
    if (auto found = state.live.find(position); found != state.live.end()) return g_object_ref(found->second);
    auto* item = G_OBJECT(g_object_new(velmora_list_position_get_type(), nullptr));
    reinterpret_cast<VelmoraListPosition*>(item)->position = position;
    g_object_weak_ref(item, &PositionState::itemFinalized, &state);
    state.live.emplace(position, item);
    return item;
}

static void velmora_position_model_list_model_init(GListModelInterface* iface) {
    iface->get_item_type = velmoraPositionModelItemType;
    iface->get_n_items = velmoraPositionModelCount;
    iface->get_item = velmoraPositionModelItem;
}

namespace velmora::windows {

namespace {

PositionState& stateOf(GListModel* model) { return *reinterpret_cast<VelmoraPositionModel*>(model)->state; }

guint clampedCount(std::size_t count) { return count > G_MAXUINT ? G_MAXUINT : guint(count); }

}  // namespace

PositionList::PositionList(std::size_t count)
    : model_(adoptGRef(G_LIST_MODEL(g_object_new(velmora_position_model_get_type(), nullptr)))) {
    stateOf(model_.get()).count = clampedCount(count);
}

std::size_t PositionList::count() const { return stateOf(model_.get()).count; }

void PositionList::reset(std::size_t count) {
    auto& state = stateOf(model_.get());
    const guint removed = state.count;
    state.forget();
    state.count = clampedCount(count);
    g_list_model_items_changed(model_.get(), 0, removed, state.count);
}

std::optional<std::size_t> PositionList::position(gpointer item) {
    if (!item || !G_TYPE_CHECK_INSTANCE_TYPE(item, velmora_list_position_get_type())) return std::nullopt;
    return static_cast<VelmoraListPosition*>(item)->position;
}

namespace {

// After a jump far down (the scroll bar dragged) GTK 4.8 makes the rows for the new
// place but places them from estimated heights and draws none of them until the view
// is scrolled again. Telling the view once more that the scroll position changed
// places them by their real heights. That is done after the next frame is drawn, not
// when the main loop is idle: by then the frame has laid out any jump asked since (a
// scroll to a row moves the view only at its next layout), so the position told is
// the one the view is at, and telling it does not undo that jump.
struct Settle {
    GdkFrameClock* clock = nullptr;  // while a telling is pending
    gulong handler = 0;
    bool repeating = false;

    static constexpr const char* key = "velmora-lazy-list-settle";
    static Settle& of(GtkListView* view) { return *static_cast<Settle*>(g_object_get_data(G_OBJECT(view), key)); }

    static void afterPaint(GdkFrameClock* clock, gpointer data) {
        auto* view = static_cast<GtkListView*>(data);
        auto& settle = of(view);
        g_signal_handler_disconnect(clock, settle.handler);
        settle.clock = nullptr;
        if (GtkAdjustment* adjustment = alongTheList(view)) {
            settle.repeating = true;
            g_signal_emit_by_name(adjustment, "value-changed");
            settle.repeating = false;
        }
    }
    static void scrolled(GtkAdjustment*, gpointer data) {
        auto* view = static_cast<GtkListView*>(data);
        auto& settle = of(view);
        if (settle.repeating || settle.clock) return;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
        if (!clock) return;  // not on screen: its first layout places the rows anyway
        settle.clock = clock;
        // Disconnected with the view, should it go before the frame is drawn.
        settle.handler = g_signal_connect_object(clock, "after-paint", G_CALLBACK(&Settle::afterPaint), view, GConnectFlags(0));
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    }
    // The adjustment the rows follow: a sideways list's is the horizontal one.
    static GtkAdjustment* alongTheList(GtkListView* view) {
        return gtk_orientable_get_orientation(GTK_ORIENTABLE(view)) == GTK_ORIENTATION_HORIZONTAL
                   ? gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view))
                   : gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    }
    static void watch(GtkListView* view) {
        if (GtkAdjustment* adjustment = alongTheList(view))
            g_signal_connect_object(adjustment, "value-changed", G_CALLBACK(&Settle::scrolled), view, GConnectFlags(0));
    }
    // A view taken off screen before its frame was drawn starts afresh on its next one.
    static void unrealized(GtkWidget* view, gpointer) {
        auto& settle = of(GTK_LIST_VIEW(view));
        if (settle.clock) g_signal_handler_disconnect(settle.clock, settle.handler);
        settle.clock = nullptr;
    }
};

using SharedRows = std::shared_ptr<LazyRows>;

const LazyRows& rowsOf(gpointer data) { return **static_cast<SharedRows*>(data); }

void connectRows(GtkListItemFactory* factory, const char* signal, GCallback callback, const SharedRows& rows) {
    g_signal_connect_data(factory, signal, callback, new SharedRows(rows),
                          [](gpointer data, GClosure*) { delete static_cast<SharedRows*>(data); }, GConnectFlags(0));
}

}  // namespace

void setUpLazyList(GtkListView* view, const PositionList& positions, LazyRows rows) {
    auto factory = adoptGRef(gtk_signal_list_item_factory_new());
    auto shared = std::make_shared<LazyRows>(std::move(rows));
    connectRows(factory.get(), "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer data) {
                    if (rowsOf(data).setup) rowsOf(data).setup(item);
                }),
                shared);
    connectRows(factory.get(), "bind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer data) {
                    if (!rowsOf(data).bind) return;
                    if (auto position = PositionList::position(gtk_list_item_get_item(item))) rowsOf(data).bind(item, *position);
                }),
                shared);
    connectRows(factory.get(), "unbind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer data) {
                    if (rowsOf(data).unbind) rowsOf(data).unbind(item);
                }),
                shared);
    gtk_list_view_set_factory(view, factory.get());
    // The selection model takes a reference on the positions' model.
    auto selection = adoptGRef(gtk_no_selection_new(G_LIST_MODEL(g_object_ref(positions.model()))));
    gtk_list_view_set_model(view, GTK_SELECTION_MODEL(selection.get()));

    g_object_set_data_full(G_OBJECT(view), Settle::key, new Settle, [](gpointer settle) { delete static_cast<Settle*>(settle); });
    g_signal_connect(view, "unrealize", G_CALLBACK(&Settle::unrealized), nullptr);
    for (const char* adjustment : {"notify::vadjustment", "notify::hadjustment"})
        g_signal_connect(view, adjustment, G_CALLBACK(+[](GObject* view, GParamSpec* changed, gpointer) {
                             // Only the adjustment along the list is watched.
                             if (Settle::alongTheList(GTK_LIST_VIEW(view)) == nullptr) return;
                             const bool horizontal = gtk_orientable_get_orientation(GTK_ORIENTABLE(view)) == GTK_ORIENTATION_HORIZONTAL;
                             if (horizontal == (std::string_view(changed->name) == "hadjustment")) Settle::watch(GTK_LIST_VIEW(view));
                         }),
                         nullptr);
    Settle::watch(view);
}

}  // namespace velmora::windows
