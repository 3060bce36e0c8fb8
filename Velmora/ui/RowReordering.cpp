/*
 * Gives a row a drag source, a drop target and a key handler, which all report a move as a pair of
 * places. A drag carries text made of the list's address and the row's index, and the target reads
 * the index back out of it. The handlers keep copies of the index and count they were made with,
 * so rows left in place after a move would report old places.
 */
#include "Velmora/ui/RowReordering.h"

#include "platform/MainQueue.h"

#include <string>

namespace velmora {

namespace {

// What a dragged row carries: its list and its place, so a row of another list is refused.
std::string token(const Gtk::ListBox& list, std::size_t index) {
    return "velmora-row:" + std::to_string(reinterpret_cast<std::uintptr_t>(&list)) + ":" + std::to_string(index);
}

}  // namespace

void makeRowMovable(Gtk::ListBox& list, Gtk::ListBoxRow& row, std::size_t index, std::size_t count,
                    std::function<void(std::size_t from, std::size_t to)> move) {
    // Told on the next turn: the owner rebuilds the rows, and this one is still handling.
    auto later = [move](std::size_t from, std::size_t to) {
        platform::MainQueue::async([move, from, to] { move(from, to); });
    };
    auto source = Gtk::DragSource::create();
    source->set_actions(Gdk::DragAction::MOVE);
    const std::string carried = token(list, index);
    source->signal_prepare().connect(
        [carried](double, double) {
            Glib::Value<Glib::ustring> value;
            value.init(value.value_type());
            value.set(carried);
            return Gdk::ContentProvider::create(value);
        },
        false);
    row.add_controller(source);

    auto target = Gtk::DropTarget::create(Glib::Value<Glib::ustring>::value_type(), Gdk::DragAction::MOVE);
    // The token up to and including its last colon: for a list at address 4096,
    // "velmora-row:4096:0" gives "velmora-row:4096:". Ending in the colon keeps 4096 from matching
    // 40961.
    const std::string prefix = token(list, 0).substr(0, token(list, 0).rfind(':') + 1);
    target->signal_drop().connect(
        [prefix, index, later](const Glib::ValueBase& value, double, double) {
            if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
            const std::string dropped = g_value_get_string(value.gobj());
            if (dropped.rfind(prefix, 0) != 0) return false;
            const std::size_t from = std::stoul(dropped.substr(prefix.size()));
            // A row dropped on itself counts as a handled drop, but no move is told.
            if (from != index) later(from, index);
            return true;
        },
        false);
    row.add_controller(target);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [index, count, later](guint key, guint, Gdk::ModifierType state) {
            if ((state & Gdk::ModifierType::ALT_MASK) != Gdk::ModifierType::ALT_MASK) return false;
            // At either end of the list the key is left unhandled, so it can go on to other
            // handlers. With 3 rows, Alt+Down works from 0 and 1, not from 2.
            if (key == GDK_KEY_Up && index > 0) later(index, index - 1);
            else if (key == GDK_KEY_Down && index + 1 < count) later(index, index + 1);
            else return false;
            return true;
        },
        false);
    row.add_controller(keys);
}

}  // namespace velmora
