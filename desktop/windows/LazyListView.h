#pragma once
// Long lists that build row widgets only for the rows on screen: a GtkListView over a
// model of positions. The model holds no data of its own: an item stands for "the row at
// this position", and a window's bind handler looks up what that row shows in the
// window's own data. A list of a hundred thousand rows costs a few dozen widgets and
// the items the view holds at the moment.

#include "platform/GRef.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <optional>

namespace velmora::windows {

class PositionList {
public:
    explicit PositionList(std::size_t count = 0);
    PositionList(const PositionList&) = delete;
    PositionList& operator=(const PositionList&) = delete;

    // The model for a view; owned by this holder (take a reference to keep it). A view
    // that outlives the holder reads the model as it was, frozen.
    GListModel* model() const { return model_.get(); }
    std::size_t count() const;
    // Every position becomes a new item, so the view binds each shown row again, even
    // where the count stayed the same (the rows' content changed).
    void reset(std::size_t count);
    // The position an item of any PositionList stands for; none for another object.
    static std::optional<std::size_t> position(gpointer item);

private:
    GRef<GListModel> model_;
};

// What a lazy list does with its row widgets: `setup` makes the widget a row shows
// (once per row widget), `bind` fills it with the row at a position (each time the
// widget comes to show another row), `unbind` lets go of what bind attached. Each gets
// the list item, for its child and its activatable flag.
struct LazyRows {
    std::function<void(GtkListItem*)> setup;
    std::function<void(GtkListItem*, std::size_t position)> bind;
    std::function<void(GtkListItem*)> unbind;
};

// Makes `view` a list over `positions` whose rows `rows` builds, with selection off. A
// horizontal view is set horizontal before this is called.
// The view keeps a reference on the positions' model.
void setUpLazyList(GtkListView* view, const PositionList& positions, LazyRows rows);

}  // namespace velmora::windows
