// The shortcuts window lists every group and command it is given, each title as
// written, whatever characters a script's name holds.

#include "Velmora/shell/ShortcutsWindow.h"
#include "support/Display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// The titles of the window's groups and of the shortcuts in them, in the order they are
// laid out (the window's own search page repeats the shortcuts outside any group).
void collectTitles(GtkWidget* widget, std::vector<std::string>& titles, bool inGroup = false) {
    const bool group = GTK_IS_SHORTCUTS_GROUP(widget);
    if (group || (inGroup && GTK_IS_SHORTCUTS_SHORTCUT(widget))) {
        char* title = nullptr;
        g_object_get(widget, "title", &title, nullptr);
        titles.emplace_back(title ? title : "");
        g_free(title);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectTitles(child, titles, inGroup || group);
}

TEST(ShortcutsWindow, ShowsEveryGroupAndCommandWithItsTitleAsWritten) {
    ASSERT_TRUE(test::ensureDisplay());
    const std::vector<KeyCommandOverviewGroup> groups = {
        {"Scripts", {{"Open A & <B> \"q\"", "<Control>1"}, {"Run </property> ]]>", "<Control><Alt>1"}}},
        {"Script", {{"Run Script", "<Control>r"}}},
    };
    GtkWindow* window = makeShortcutsWindow(groups);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GTK_IS_SHORTCUTS_WINDOW(window));
    std::vector<std::string> titles;
    collectTitles(GTK_WIDGET(window), titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"Scripts", "Open A & <B> \"q\"", "Run </property> ]]>", "Script",
                                                "Run Script"}));
    gtk_window_destroy(window);
}

}  // namespace
}  // namespace velmora
