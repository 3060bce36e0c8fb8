// The key and value editor in a real window: its rows show the owner's pairs, every
// edit the user makes reaches the owner with the right row, the rows follow an add, a
// removal and a move (the focus going where the user types next), a trailing add row
// stays last, and a removal that lands after the view is gone does nothing.

#include "Velmora/ui/KeyValueArgumentCell.h"
#include "Velmora/ui/KeyValueListView.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The owner of the rows, as a screen's form is: applies what the view asks and keeps a
// record of it.
struct Owner {
    KeyValueList list;
    std::vector<KeyValueEdit> edits;
    void attach(KeyValueListView& view) {
        view.didEdit = [this](const KeyValueEdit& edit) {
            edits.push_back(edit);
            list.apply(edit);
        };
        view.show(list);
    }
};

std::vector<KeyValueArgumentCell*> cells(KeyValueListView& view) {
    std::vector<KeyValueArgumentCell*> result;
    for (auto* child = view.get_first_child(); child; child = child->get_next_sibling())
        if (auto* cell = dynamic_cast<KeyValueArgumentCell*>(child)) result.push_back(cell);
    return result;
}

std::vector<KeyValuePair> shown(KeyValueListView& view) {
    std::vector<KeyValuePair> result;
    for (auto* cell : cells(view)) {
        auto text = [](Gtk::Entry& field) {
            std::string t = field.get_text();
            return t.empty() ? std::nullopt : std::optional<std::string>(t);
        };
        result.push_back({text(cell->keyTextField()), text(cell->valueTextField())});
    }
    return result;
}

Gtk::Button* removeButton(KeyValueArgumentCell& cell) {
    std::function<Gtk::Button*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> Gtk::Button* {
        if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) return button;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = find(*child)) return found;
        return nullptr;
    };
    return find(cell);
}

bool keyHasFocus(Gtk::Window& window, KeyValueArgumentCell& cell) {
    auto* focus = window.get_focus();
    return focus && (focus == &cell.keyTextField() || focus->is_ancestor(cell.keyTextField()));
}

// Alt with an arrow key on a row, as the row's key controller receives it.
bool pressAltArrow(Gtk::Widget& row, guint key) {
    GListModel* controllers = gtk_widget_observe_controllers(row.gobj());
    gboolean handled = FALSE;
    for (guint i = 0; !handled && i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
            g_signal_emit_by_name(controller, "key-pressed", key, 0u, GDK_ALT_MASK, &handled);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

KeyValueListView::Texts texts() { return {"Key", "Value", "Remove Key"}; }

TEST(KeyValueListView, ShowsTheOwnersPairsAndTellsEachFieldByItsPlaceholder) {
    ASSERT_TRUE(test::ensureDisplay());
    Owner owner;
    owner.list = KeyValueList({{"room", "kitchen"}, {std::nullopt, "orphan"}});
    KeyValueListView view(texts());
    owner.attach(view);
    EXPECT_EQ(shown(view), owner.list.pairs());
    ASSERT_EQ(cells(view).size(), 2u);
    EXPECT_EQ(cells(view)[1]->keyTextField().get_placeholder_text(), "Key");
    EXPECT_EQ(cells(view)[1]->valueTextField().get_placeholder_text(), "Value");
    EXPECT_TRUE(view.get_visible());
    // Filling the rows from the owner's pairs is no edit.
    EXPECT_TRUE(owner.edits.empty());

    // Without pairs and without an add row of its own, the list takes no room.
    Owner none;
    KeyValueListView empty(texts());
    none.attach(empty);
    EXPECT_FALSE(empty.get_visible());
}

TEST(KeyValueListView, TypingTellsTheRowItsPlaceAndLeavesTheRowsAlone) {
    ASSERT_TRUE(test::ensureDisplay());
    Owner owner;
    owner.list = KeyValueList({{"a", "1"}, {"b", "2"}});
    KeyValueListView view(texts());
    owner.attach(view);
    auto* second = cells(view)[1];
    // GTK tells of a replaced text as of a deletion and an insertion: each is an edit.
    second->valueTextField().set_text("two");
    ASSERT_FALSE(owner.edits.empty());
    EXPECT_EQ(owner.edits.back(), KeyValueEdit::update(1, {"b", "two"}));
    second->keyTextField().set_text("");
    EXPECT_EQ(owner.edits.back(), KeyValueEdit::update(1, {std::nullopt, "two"}));
    for (const auto& edit : owner.edits) EXPECT_EQ(edit.index, 1u);
    EXPECT_EQ(owner.list.pairs(), (std::vector<KeyValuePair>{{"a", "1"}, {std::nullopt, "two"}}));
    // The row the user types in is the same row still: a rebuild would take the focus.
    EXPECT_EQ(cells(view)[1], second);
}

TEST(KeyValueListView, AddRemoveAndMoveFollowTheOwnersRowsAndTheTrailingRowStaysLast) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window window;
    Owner owner;
    owner.list = KeyValueList({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    KeyValueListView view(texts());
    Gtk::ListBoxRow addRow;
    addRow.set_child(*Gtk::make_managed<Gtk::Label>("Add Item"));
    view.setTrailingRow(addRow);
    view.setMovable(true);
    owner.attach(view);
    window.set_child(view);
    window.present();
    ASSERT_EQ(view.get_row_at_index(3), &addRow);

    // Removed by its button: on the next turn, by its place.
    removeButton(*cells(view)[0])->activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return cells(view).size() == 2; }));
    EXPECT_EQ(owner.edits.back(), KeyValueEdit::remove(0));
    EXPECT_EQ(shown(view), (std::vector<KeyValuePair>{{"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(view.get_row_at_index(2), &addRow);

    // Moved down with Alt+Down; the key of the moved row has the focus.
    ASSERT_TRUE(pressAltArrow(*cells(view)[0], GDK_KEY_Down));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return owner.edits.back().kind == KeyValueEdit::Kind::move; }));
    EXPECT_EQ(owner.edits.back(), KeyValueEdit::move(0, 1));
    EXPECT_EQ(shown(view), (std::vector<KeyValuePair>{{"c", "3"}, {"b", "2"}}));
    EXPECT_TRUE(keyHasFocus(window, *cells(view)[1]));
    // The last row goes no further down.
    EXPECT_FALSE(pressAltArrow(*cells(view)[1], GDK_KEY_Down));

    // Added: an empty row above the add row, its key where the user types next.
    view.addRow();
    EXPECT_EQ(owner.edits.back(), KeyValueEdit::add());
    EXPECT_EQ(shown(view), (std::vector<KeyValuePair>{{"c", "3"}, {"b", "2"}, {}}));
    EXPECT_EQ(view.get_row_at_index(3), &addRow);
    EXPECT_TRUE(keyHasFocus(window, *cells(view)[2]));
    window.unset_child();
}

TEST(KeyValueListView, RowsThatAreNotMovableIgnoreAltAndARemovalAfterTheViewIsGoneDoesNothing) {
    ASSERT_TRUE(test::ensureDisplay());
    Owner owner;
    owner.list = KeyValueList({{"a", "1"}, {"b", "2"}});
    auto view = std::make_unique<KeyValueListView>(texts());
    owner.attach(*view);
    EXPECT_FALSE(pressAltArrow(*cells(*view)[0], GDK_KEY_Down));

    removeButton(*cells(*view)[1])->activate();
    view.reset();
    test::runMainLoopUntil([] { return false; }, 50);
    EXPECT_TRUE(owner.edits.empty());
    EXPECT_EQ(owner.list.size(), 2u);
}

}  // namespace
}  // namespace velmora
