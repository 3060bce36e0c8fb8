// The frame of the sectioned list screens in a real window: the loading page until the
// first list, then the empty view or the sections; both add buttons; sections with and
// without a header or footer, and rebuilt without the old ones; a row's Delete key and
// its context menu's entries.

#include "Velmora/ui/ListEmptyView.h"
#include "Velmora/ui/SectionedListScreen.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A screen built on the frame, as the notification and shortcut lists are.
class FruitListScreen : public ui::SectionedListScreen {
public:
    FruitListScreen()
        : ui::SectionedListScreen({"Fruit", "Add Fruit", "No Fruit", "Fruit you add shows here.", "Loading"},
                                  std::make_unique<Gtk::Label>("loading"), [this] { ++adds; }) {}

    struct Section {
        std::optional<std::string> header;
        std::string footer;
        std::vector<std::string> rows;
    };
    void show(const std::vector<Section>& sections) {
        clearSections();
        for (const auto& section : sections) {
            auto& list = appendSection(section.header, section.footer, section.header.value_or("Others"));
            for (const auto& name : section.rows) {
                auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
                row->set_child(*Gtk::make_managed<Gtk::Label>(name));
                addRowActions(*row, "fruit", {{"eat", "Eat", [this, name] { eaten.push_back(name); }}},
                              [this, name] { removed.push_back(name); });
                list.append(*row);
            }
        }
        showPage(sections.empty());
    }

    int adds = 0;
    std::vector<std::string> eaten, removed;
};

// The texts of the labels and the lists' names below `widget`, in order.
std::vector<std::string> outline(Gtk::Widget& widget) {
    std::vector<std::string> result;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* label = dynamic_cast<Gtk::Label*>(child)) result.push_back(label->get_text());
        else if (auto* list = dynamic_cast<Gtk::ListBox*>(child)) {
            std::string rows = "[";
            for (auto* row = list->get_first_child(); row; row = row->get_next_sibling())
                if (auto* label = dynamic_cast<Gtk::Label*>(row->get_first_child())) rows += label->get_text() + ";";
            result.push_back(rows + "]");
        }
    }
    return result;
}

template <typename T>
T* findFirst(Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<T*>(&widget)) return found;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findFirst<T>(*child)) return found;
    return nullptr;
}

bool pressKey(Gtk::Widget& row, guint key) {
    GListModel* controllers = gtk_widget_observe_controllers(row.gobj());
    gboolean handled = FALSE;
    for (guint i = 0; !handled && i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
            g_signal_emit_by_name(controller, "key-pressed", key, 0u, GdkModifierType(0), &handled);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

TEST(SectionedListScreen, PagesAndAddButtons) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window window;
    auto screen = std::make_shared<FruitListScreen>();
    auto& pages = static_cast<Gtk::Stack&>(screen->view());
    // The bar's button beside the pages, as a navigation stack's bar holds it.
    Gtk::Box content(Gtk::Orientation::VERTICAL);
    ASSERT_EQ(screen->endButtons().size(), 1u);
    content.append(*screen->endButtons().front());
    content.append(pages);
    window.set_child(content);
    window.present();
    EXPECT_EQ(screen->title(), "Fruit");
    EXPECT_EQ(pages.get_visible_child_name(), "loading");
    EXPECT_EQ(pages.get_page(*pages.get_visible_child())->get_title(), "Loading");

    screen->show({});
    EXPECT_EQ(pages.get_visible_child_name(), "empty");
    auto* empty = dynamic_cast<ListEmptyView*>(pages.get_visible_child());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel().get_text(), "No Fruit");
    EXPECT_EQ(empty->descriptionLabel().get_text(), "Fruit you add shows here.");
    EXPECT_EQ(empty->addButtonTitle(), "Add Fruit");
    empty->addButton().activate();
    static_cast<Gtk::Button*>(screen->endButtons().front())->activate();
    // A button tells of its activation once it has shown itself pressed.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return screen->adds == 2; }));
    EXPECT_EQ(screen->adds, 2);

    screen->show({{"Apples", "", {"Boskoop"}}});
    EXPECT_EQ(pages.get_visible_child_name(), "list");
    content.remove(pages);
    content.remove(*screen->endButtons().front());
}

TEST(SectionedListScreen, SectionsAreHeaderListAndFooterAndARebuildLeavesNoOldOnes) {
    ASSERT_TRUE(test::ensureDisplay());
    auto screen = std::make_shared<FruitListScreen>();
    screen->show({{"Apples", "Two kinds", {"Boskoop", "Elstar"}}, {std::nullopt, "", {"Kiwi"}}});
    auto& sections = *findFirst<Gtk::Box>(*findFirst<Gtk::ScrolledWindow>(screen->view()));
    EXPECT_EQ(outline(sections), (std::vector<std::string>{"Apples", "[Boskoop;Elstar;]", "Two kinds", "[Kiwi;]"}));
    // A section without a header stands apart by a margin instead.
    std::vector<Gtk::ListBox*> lists;
    for (auto* child = sections.get_first_child(); child; child = child->get_next_sibling())
        if (auto* list = dynamic_cast<Gtk::ListBox*>(child)) lists.push_back(list);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]->get_margin_top(), 0);
    EXPECT_EQ(lists[1]->get_margin_top(), 12);

    screen->show({{"Pears", "", {"Conference"}}});
    EXPECT_EQ(outline(sections), (std::vector<std::string>{"Pears", "[Conference;]"}));
}

TEST(SectionedListScreen, TheDeleteKeysRemoveARowAndItsMenuOffersTheScreensEntries) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window window;
    auto screen = std::make_shared<FruitListScreen>();
    window.set_child(screen->view());
    window.present();
    screen->show({{"Apples", "", {"Boskoop", "Elstar"}}});
    auto* list = findFirst<Gtk::ListBox>(screen->view());
    ASSERT_NE(list, nullptr);
    auto* boskoop = list->get_row_at_index(0);
    auto* elstar = list->get_row_at_index(1);
    EXPECT_TRUE(pressKey(*boskoop, GDK_KEY_Delete));
    EXPECT_TRUE(pressKey(*elstar, GDK_KEY_BackSpace));
    EXPECT_TRUE(pressKey(*elstar, GDK_KEY_KP_Delete));
    EXPECT_FALSE(pressKey(*elstar, GDK_KEY_a));
    EXPECT_EQ(screen->removed, (std::vector<std::string>{"Boskoop", "Elstar", "Elstar"}));

    // The menu's entries run through the action group the row's click puts on the menu.
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(elstar->gobj()));
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_CLICK(controller)) g_signal_emit_by_name(controller, "pressed", 1, 5.0, 5.0);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    auto* menu = findFirst<Gtk::PopoverMenu>(screen->view());
    ASSERT_NE(menu, nullptr);
    auto model = menu->get_menu_model();
    ASSERT_EQ(model->get_n_items(), 1);
    gchar* label = nullptr;
    ASSERT_TRUE(g_menu_model_get_item_attribute(model->gobj(), 0, G_MENU_ATTRIBUTE_LABEL, "s", &label));
    EXPECT_STREQ(label, "Eat");
    g_free(label);
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(menu->gobj()), "fruit.eat", nullptr));
    EXPECT_EQ(screen->eaten, (std::vector<std::string>{"Elstar"}));
    // Rebuilding closes the menu, which stays with the screen for the next row.
    screen->show({{"Apples", "", {"Boskoop"}}});
    EXPECT_FALSE(menu->get_visible());
    window.unset_child();
}

}  // namespace
}  // namespace velmora
