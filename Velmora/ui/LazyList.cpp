/*
 * Adapts row callbacks written for gtkmm list items to the lazy list's raw `GtkListItem` pointers,
 * skipping any callback left empty.
 */
#include "Velmora/ui/LazyList.h"

#include <memory>

namespace velmora::ui {

Gtk::ListView* makeLazyList(const windows::PositionList& positions, LazyListRows rows) {
    auto shared = std::make_shared<LazyListRows>(std::move(rows));
    // `true` takes an extra reference, so the temporary wrapper pointer releases its own and not
    // GTK's when the callback ends.
    const auto wrapped = [](GtkListItem* item) { return Glib::wrap(item, true); };
    windows::LazyRows lazy;
    lazy.setup = [shared, wrapped](GtkListItem* item) {
        if (shared->setup) shared->setup(*wrapped(item));
    };
    lazy.bind = [shared, wrapped](GtkListItem* item, std::size_t position) {
        if (shared->bind) shared->bind(*wrapped(item), position);
    };
    lazy.unbind = [shared, wrapped](GtkListItem* item) {
        if (shared->unbind) shared->unbind(*wrapped(item));
    };
    auto* view = Gtk::make_managed<Gtk::ListView>();
    windows::setUpLazyList(view->gobj(), positions, std::move(lazy));
    return view;
}

}  // namespace velmora::ui
