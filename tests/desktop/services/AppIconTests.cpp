// The app icon style reaches the launcher: the user's copy of the launcher entry names
// the chosen style's icon, keeps the quick actions it holds, and goes away again when
// it would say no more than the installed entry.

#include "desktop/services/AppIcon.h"
#include "desktop/services/ApplicationShortcutItemManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <glib.h>

namespace velmora {
namespace {

// Runs the app icon code against a launcher entry in a temporary folder and reads the resulting
// file back as a launcher would. A test stores a style and applies it through choose(), then
// checks single keys with get(), which loads the file afresh on each call. The style store, the
// quick action list and the entry file work on the same state, so the order of steps within a test
// matters. TearDown() stores blue again so that a chosen style does not outlast its test.
struct LauncherIcon : ::testing::Test {
    std::filesystem::path desktopFile = test::makeTempDir("applications") / "app.velmora.Velmora.desktop";
    ApplicationShortcutItems entry{desktopFile, "/opt/velmora/bin/velmora",
                                   test::makeTempDir("library") / "ApplicationShortcutItems"};
    SettingsStore settings;

    void TearDown() override { settings.setAppIconStyle(AppIconStyle::blue); }

    std::string get(const char* group, const char* key) {
        std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)> file(g_key_file_new(), g_key_file_unref);
        if (!g_key_file_load_from_file(file.get(), desktopFile.c_str(), G_KEY_FILE_NONE, nullptr)) return "<no file>";
        std::unique_ptr<char, decltype(&g_free)> value(g_key_file_get_string(file.get(), group, key, nullptr), g_free);
        return value ? value.get() : "<none>";
    }
    // The style has to be stored first, because applying takes it from the settings. A failed
    // ASSERT here leaves only this helper, and the calling test goes on.
    void choose(AppIconStyle style) {
        ASSERT_TRUE(settings.setAppIconStyle(style));
        ASSERT_TRUE(applyStoredAppIconStyle(entry, settings));
    }
};

TEST_F(LauncherIcon, EachStyleRewritesTheEntrysIconAndBlueWithoutQuickActionsRemovesTheCopy) {
    EXPECT_EQ(launcherIconName(entry), "app.velmora.Velmora");
    struct Case {
        AppIconStyle style;
        const char* icon;
    } cases[] = {
        {AppIconStyle::dark, "app.velmora.Velmora.AppIcon-Dark"},
        {AppIconStyle::light, "app.velmora.Velmora.AppIcon-Light"},
        {AppIconStyle::sixColors, "app.velmora.Velmora.AppIcon-SixColors"},
        {AppIconStyle::rainbow, "app.velmora.Velmora.AppIcon-Rainbow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        choose(c.style);
        EXPECT_EQ(get("Desktop Entry", "Icon"), c.icon);
        EXPECT_EQ(get("Desktop Entry", "Exec"), "/opt/velmora/bin/velmora %U");
        // A user-level entry replaces the installed one of the same name as a whole, with no
        // merging of keys, so the copy has to carry the MimeType itself.
        EXPECT_EQ(get("Desktop Entry", "MimeType"), "x-scheme-handler/velmora;application/x-velmora;");
        EXPECT_EQ(launcherIconName(entry), c.icon);
        EXPECT_EQ(test::desktopEntryProblems(desktopFile), "");
    }
    choose(AppIconStyle::blue);
    EXPECT_FALSE(std::filesystem::exists(desktopFile));
    EXPECT_EQ(launcherIconName(entry), "app.velmora.Velmora");
}

TEST_F(LauncherIcon, QuickActionsStayWithTheEntryWhateverTheIcon) {
    ApplicationShortcutItemManager manager{entry};
    manager.addShortcutItem("Daily Summary", 7, "calendar");
    choose(AppIconStyle::rainbow);
    EXPECT_EQ(get("Desktop Entry", "Icon"), "app.velmora.Velmora.AppIcon-Rainbow");
    EXPECT_EQ(get("Desktop Action item0", "Name"), "Daily Summary");
    // A quick action added later keeps the chosen icon.
    manager.addShortcutItem("Weather", 9, std::nullopt);
    EXPECT_EQ(get("Desktop Entry", "Icon"), "app.velmora.Velmora.AppIcon-Rainbow");
    // Blue with quick actions keeps the copy, with the primary icon.
    choose(AppIconStyle::blue);
    EXPECT_EQ(get("Desktop Entry", "Icon"), "app.velmora.Velmora");
    EXPECT_EQ(get("Desktop Action item1", "Name"), "Weather");
    // The last quick action removed with a style chosen: the copy stays for the icon.
    choose(AppIconStyle::dark);
    // Removal goes by the identifier given to addShortcutItem, 7 and then 9, not by position in
    // the list.
    manager.removeShortcutItems(7);
    manager.removeShortcutItems(9);
    EXPECT_EQ(get("Desktop Entry", "Icon"), "app.velmora.Velmora.AppIcon-Dark");
    EXPECT_EQ(get("Desktop Entry", "Actions"), "<none>");
}

TEST_F(LauncherIcon, TheInstallationsOwnEntryTakesTheStyleInPlaceAndStays) {
    // The Exec path and the shorter MimeType differ from what the app puts into its own copy, so
    // the checks below show that the Icon key was changed inside this very entry.
    test::writeFile(desktopFile, "[Desktop Entry]\nType=Application\nName=Velmora\nExec=/home/u/.local/bin/velmora %U\n"
                                 "Icon=app.velmora.Velmora\nMimeType=x-scheme-handler/velmora;\n");
    choose(AppIconStyle::sixColors);
    EXPECT_EQ(get("Desktop Entry", "Icon"), "app.velmora.Velmora.AppIcon-SixColors");
    EXPECT_EQ(get("Desktop Entry", "Exec"), "/home/u/.local/bin/velmora %U");
    choose(AppIconStyle::blue);
    EXPECT_EQ(get("Desktop Entry", "Icon"), "app.velmora.Velmora");
    EXPECT_EQ(get("Desktop Entry", "MimeType"), "x-scheme-handler/velmora;");
}

TEST_F(LauncherIcon, AnEntryShowingTheStyleAlreadyIsNotWritten) {
    choose(AppIconStyle::dark);
    // The added line is a marker that a rewrite of this copy loses. Light, a real change, must
    // make it vanish, which proves that its survival under dark means nothing was written.
    test::writeFile(desktopFile, test::readFile(desktopFile) + "# kept as it is\n");
    choose(AppIconStyle::dark);
    EXPECT_NE(test::readFile(desktopFile).find("# kept as it is"), std::string::npos);
    choose(AppIconStyle::light);
    EXPECT_EQ(test::readFile(desktopFile).find("# kept as it is"), std::string::npos);
}

}  // namespace
}  // namespace velmora
