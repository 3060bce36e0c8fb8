// Quick actions: kept in a list of their own, shown as desktop actions of the user-level
// launcher entry, which may be the installation's own.

#include "desktop/services/ApplicationShortcutItemManager.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "platform/SiblingProgram.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <glib.h>

namespace velmora {
namespace {

FileRepresentationPtr script(std::int64_t identifier, const std::string& name, const std::string& glyph = "magic") {
    return std::make_shared<FileRepresentation>(identifier, std::nullopt, "/scripts/" + name + ".js",
                                                std::make_shared<FileVariables>(glyph, "blue", false,
                                                                                std::vector<ActionExtensionInput>{}));
}

// The two paths are declared before the manager because members are initialised in declaration
// order and the manager is built from them.
struct QuickActions : ::testing::Test {
    std::filesystem::path desktopFile = test::makeTempDir("applications") / "app.velmora.Velmora.desktop";
    std::filesystem::path listFile = test::makeTempDir("library") / "ApplicationShortcutItems";
    ApplicationShortcutItemManager manager{ApplicationShortcutItems(desktopFile, "/opt/velmora/bin/velmora", listFile)};

    std::string get(const char* group, const char* key) {
        std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)> file(g_key_file_new(), g_key_file_unref);
        if (!g_key_file_load_from_file(file.get(), desktopFile.c_str(), G_KEY_FILE_NONE, nullptr)) return "<no file>";
        std::unique_ptr<char, decltype(&g_free)> value(g_key_file_get_string(file.get(), group, key, nullptr), g_free);
        return value ? value.get() : "<none>";
    }

    // Asks the manager anew on each call and keeps its order, so the result shows positions as
    // well as names.
    std::vector<std::string> titles() {
        std::vector<std::string> result;
        for (const auto& item : manager.shortcutItems()) result.push_back(item.title);
        return result;
    }
};

TEST_F(QuickActions, AddedItemsBecomeDesktopActionsThatRunTheAppWithTheirIndex) {
    manager.addShortcutItem("Daily Summary", 7, "calendar");
    // The semicolon separates values in key file lists, so this title checks that a Name is
    // written as a single string and comes back whole.
    manager.addShortcutItem("Weather; now", 9, std::nullopt);
    ASSERT_TRUE(std::filesystem::exists(desktopFile));

    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, desktopFile.c_str(), G_KEY_FILE_NONE, nullptr));
    // Hides the fixture's get() and reads from the one file loaded above. The text is copied into
    // a std::string before g_free releases GLib's buffer.
    auto get = [&](const char* group, const char* key) {
        char* value = g_key_file_get_string(file, group, key, nullptr);
        std::string text = value ? value : "<none>";
        g_free(value);
        return text;
    };
    // Each name in Actions points to a group called "Desktop Action" plus that name, and the
    // number in it is the one passed to --quick-action.
    EXPECT_EQ(get("Desktop Entry", "Actions"), "item0;item1;");
    EXPECT_EQ(get("Desktop Entry", "Exec"), "/opt/velmora/bin/velmora %U");
    EXPECT_EQ(get("Desktop Entry", "MimeType"), "x-scheme-handler/velmora;application/x-velmora;");
    EXPECT_EQ(get("Desktop Action item0", "Name"), "Daily Summary");
    EXPECT_EQ(get("Desktop Action item0", "Exec"), "/opt/velmora/bin/velmora --quick-action=0");
    EXPECT_EQ(get("Desktop Action item1", "Name"), "Weather; now");
    EXPECT_EQ(get("Desktop Action item1", "Exec"), "/opt/velmora/bin/velmora --quick-action=1");
    g_key_file_unref(file);

    // Looks items up by the same zero-based position the Exec lines carry: 1 gives the Weather
    // item with identifier 9, and 2, one past the end, gives nothing.
    auto second = manager.item(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type, ApplicationShortcutItemManager::runScriptType());
    EXPECT_EQ(ApplicationShortcutItemManager::documentIdentifier(*second), 9);
    EXPECT_EQ(manager.item(0)->iconName, "calendar");
    EXPECT_FALSE(manager.item(2));
    EXPECT_EQ(test::desktopEntryProblems(desktopFile), "");
}

// The entry names the program by its absolute path, quoted as the format asks, so a
// launcher whose PATH lacks the program's folder still accepts it (and the app with it).
TEST(QuickActionEntries, RunTheProgramByItsAbsolutePathQuotedAsTheFormatAsks) {
    const auto folder = test::makeTempDir("applications");
    struct Case {
        std::string executable;
        // The value has been through the key file's own unescaping, but still has the quoting of
        // Exec. One backslash in the path is thus two here and four in the file. %U stays outside
        // the quotes, since field codes are not allowed within a quoted argument.
        std::string exec;  // as a launcher reads the main entry's Exec value
    } cases[] = {
        {"", platform::siblingProgram("velmora") + " %U"},
        {"/opt/my apps/velmora", "\"/opt/my apps/velmora\" %U"},
        {"/opt/it's $HOME/velmora", "\"/opt/it's \\$HOME/velmora\" %U"},
        {"/opt/back\\slash/velmora", "\"/opt/back\\\\slash/velmora\" %U"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto file = folder / "app.velmora.Velmora.desktop";
        // The cases share one folder, so from the second on the entry of the case before is
        // already there and its Exec has to give way to the new path.
        ApplicationShortcutItemManager manager{ApplicationShortcutItems(file, c.executable, folder / "list")};
        manager.addShortcutItem("Daily", 7, std::nullopt);
        EXPECT_EQ(test::desktopEntryProblems(file), "");
        GKeyFile* entry = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(entry, file.c_str(), G_KEY_FILE_NONE, nullptr));
        char* exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
        EXPECT_EQ(std::string(exec ? exec : ""), c.exec);
        g_free(exec);
        g_key_file_unref(entry);
    }
    // The empty case above compares against this same function, so it would pass with a relative
    // path too; this check settles that the path is absolute.
    EXPECT_EQ(platform::siblingProgram("velmora").front(), '/');
}

TEST_F(QuickActions, UpdatingFollowsTheScriptsAndKeepsTheUsersOrder) {
    manager.addShortcutItem("B", 2, std::nullopt);
    manager.addShortcutItem("A", 1, std::nullopt);
    manager.addShortcutItem("B again", 2, std::nullopt);
    manager.addShortcutItem("Gone", 3, std::nullopt);

    // The list is B(2), A(1), B again(2), Gone(3). Identifier 3 has no script and drops out, both
    // items with identifier 2 take the new name, and the order stays that of the list although the
    // scripts come as 1, 2.
    manager.updateShortcutItems({script(1, "A"), script(2, "Renamed B", "star")});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Renamed B", "A", "Renamed B"}));
    EXPECT_EQ(manager.item(0)->iconName, "star");

    manager.updateShortcutItems({});
    EXPECT_TRUE(titles().empty());
    EXPECT_FALSE(std::filesystem::exists(desktopFile)) << "the copy goes, and the installed entry elsewhere shows";
}

TEST_F(QuickActions, RemovingAndMoving) {
    for (auto [title, id] : {std::pair{"A", 1}, std::pair{"B", 2}, std::pair{"A2", 1}, std::pair{"C", 3}})
        manager.addShortcutItem(title, id, std::nullopt);
    // The target counts positions after the item is taken out: A leaves B, A2, C behind, and
    // inserting at 3 puts it at the end.
    manager.moveShortcutItem(0, 3);
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "A2", "C", "A"}));
    // Takes out each item of that script, so both A and A2 go in one call.
    manager.removeShortcutItems(1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C"}));
}

TEST_F(QuickActions, ItemsWithoutAReadableIdentifierAreDroppedByRemoveAndUpdate) {
    // A second object on the same two files plants items that addShortcutItem can't make, as it
    // always takes an identifier. The two differ in their last field, and both must read as having
    // no identifier.
    ApplicationShortcutItems items(desktopFile, "velmora", listFile);
    ShortcutItem broken{ApplicationShortcutItemManager::runScriptType(), "Broken", std::nullopt, std::nullopt, false};
    ShortcutItem missing{ApplicationShortcutItemManager::runScriptType(), "Missing", std::nullopt, std::nullopt, true};
    items.setItems({broken, ApplicationShortcutItemManager::makeShortcutItem("A", 1, std::nullopt), missing});
    EXPECT_FALSE(ApplicationShortcutItemManager::documentIdentifier(manager.item(0).value()));
    EXPECT_FALSE(ApplicationShortcutItemManager::documentIdentifier(manager.item(2).value()));
    // No item has identifier 99, so whatever disappears does so for lack of an identifier and not
    // because it matched.
    manager.removeShortcutItems(99);
    EXPECT_EQ(titles(), (std::vector<std::string>{"A"}));
}

TEST_F(QuickActions, AnUnreadableFileIsAnEmptyList) {
    // The first round has a damaged entry and no list file; in the second the entry is still
    // damaged and the list is too, so neither source can supply items.
    for (const auto& file : {desktopFile, listFile}) {
        SCOPED_TRACE(file.string());
        test::writeFile(file, "\xff\xfe not a key file [");
        EXPECT_TRUE(manager.shortcutItems().empty());
        EXPECT_FALSE(manager.item(0));
    }
}

// Installed into the home, the installation's launcher entry is the user-level one. The
// app's first start brought the quick actions up to date with none and removed it: the
// app left the menu and lost its URL scheme and file type.
TEST_F(QuickActions, TheInstallationsOwnEntryIsNeverRemovedAndKeepsWhatItSays) {
    const std::string installed =
        "# installed\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Velmora\n"
        "Exec=/home/u/.local/bin/velmora %U\n"
        "Icon=app.velmora.Velmora\n"
        "Keywords=javascript;\n"
        "MimeType=x-scheme-handler/velmora;application/x-velmora;\n";
    // The file exists before the manager writes anything, which makes it the installation's entry
    // and not a copy made by the app.
    test::writeFile(desktopFile, installed);

    manager.updateShortcutItems({script(1, "A")});
    EXPECT_EQ(test::readFile(desktopFile), installed) << "no quick actions: the entry is left as installed";

    manager.addShortcutItem("A", 1, std::nullopt);
    EXPECT_EQ(get("Desktop Entry", "Actions"), "item0;");
    EXPECT_EQ(get("Desktop Action item0", "Name"), "A");
    // The action runs the path the fixture was given, while the entry's main Exec below keeps the
    // installed path.
    EXPECT_EQ(get("Desktop Action item0", "Exec"), "/opt/velmora/bin/velmora --quick-action=0");
    EXPECT_EQ(get("Desktop Entry", "Keywords"), "javascript;");
    EXPECT_EQ(get("Desktop Entry", "Exec"), "/home/u/.local/bin/velmora %U");
    // GLib drops comments when it loads a key file unless G_KEY_FILE_KEEP_COMMENTS is set, so a
    // plain load and save would lose this line.
    EXPECT_NE(test::readFile(desktopFile).find("# installed"), std::string::npos);
    EXPECT_EQ(test::desktopEntryProblems(desktopFile), "");

    // A reinstall writes the entry anew; the list is still there and shows again.
    test::writeFile(desktopFile, installed);
    // The rewritten entry has no actions, so this title can only come from the list file. The next
    // update then puts the action back into the entry under its new name.
    EXPECT_EQ(titles(), (std::vector<std::string>{"A"}));
    manager.updateShortcutItems({script(1, "A renamed")});
    EXPECT_EQ(get("Desktop Action item0", "Name"), "A renamed");

    // Removing the last item takes out the Actions key and the action's group but leaves the file,
    // unlike a copy made by the app, which is deleted.
    manager.removeShortcutItems(1);
    ASSERT_TRUE(std::filesystem::exists(desktopFile));
    EXPECT_EQ(get("Desktop Entry", "Actions"), "<none>");
    EXPECT_EQ(get("Desktop Entry", "MimeType"), "x-scheme-handler/velmora;application/x-velmora;");
    EXPECT_EQ(get("Desktop Entry", "Keywords"), "javascript;");
    EXPECT_EQ(get("Desktop Action item0", "Name"), "<none>");
}

TEST_F(QuickActions, AListKeptInTheLauncherEntryByAnEarlierVersionIsReadFromThere) {
    const std::string earlier =
        "[Desktop Entry]\nType=Application\nName=Velmora\nExec=/opt/velmora/bin/velmora %U\nActions=item0;\n"
        "[Desktop Action item0]\nName=Daily\nExec=/opt/velmora/bin/velmora --quick-action=0\n"
        "X-Velmora-Type=app.velmora.Velmora.ApplicationShortcutItem.RunScript\nX-Velmora-DocumentIdentifier=7\n";
    test::writeFile(desktopFile, earlier);
    // No list file exists yet, so the item is rebuilt from the action's group: the title from Name
    // and the identifier 7 from its X-Velmora key.
    ASSERT_EQ(titles(), (std::vector<std::string>{"Daily"}));
    EXPECT_EQ(manager.item(0)->documentIdentifier, 7);
    // The script has the same name, so the title stays as it was, yet the update must still create
    // the list file.
    manager.updateShortcutItems({script(7, "Daily")});
    EXPECT_TRUE(std::filesystem::exists(listFile));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Daily"}));
}

}  // namespace
}  // namespace velmora
