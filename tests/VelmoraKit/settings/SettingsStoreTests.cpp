/*
 * Checks what the settings, app bookkeeping and event counter stores read from and write to a
 * UserDefaults suite. Most tests open a suite of their own, put raw values or setter calls in, and
 * compare what the stores or the suite itself give back. Stores opened on the same suite share its
 * contents, which the tests use to watch writes cross between objects and between processes. The
 * cross-process check runs this same test program again as a child, so two of the tests here work
 * as a pair. Another test blocks the suite's file on disk to see how failed writes are reported.
 */
#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/settings/SettingsStore.h"

#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace velmora;
using platform::DefaultsData;
using platform::DefaultsDate;
using platform::DefaultsValue;
using platform::UserDefaults;

namespace {

// Gives a suite that no earlier call in this process has used: settings-test-0, then
// settings-test-1 and so on. The numbers start again in each process, so a suite is only empty if
// the data folder holds nothing from an earlier run.
UserDefaults freshSuite() {
    static int counter = 0;
    return UserDefaults("settings-test-" + std::to_string(counter++));
}

}  // namespace

TEST(SettingsStore, FreshSuiteReadsTheDefaults) {
    SettingsStore store(freshSuite());
    EXPECT_TRUE(store.showTimestampsInLog());
    EXPECT_EQ(store.theme(), Theme::system);
    EXPECT_EQ(store.appIconStyle(), AppIconStyle::blue);
    EXPECT_FALSE(store.showLineNumbers());
    EXPECT_EQ(store.editorFont(), EditorFont::menloRegular);
    EXPECT_EQ(store.editorFontSize(), 16);
    EXPECT_EQ(store.indentationType(), IndentationType::spaces);
    EXPECT_EQ(store.numberOfSpacesWhenIndenting(), 2);
    EXPECT_FALSE(store.showsDeprecatedAPIs());
    EXPECT_FALSE(store.syncScriptOrder());
    EXPECT_EQ(store.preferredScriptDrawerArea(), DrawerArea::bottom);
    // Follows from the type and the count checked above: spaces with a count of 2 give a text of
    // two spaces.
    EXPECT_EQ(store.indentationText(), "  ");
}

// Raw values stored under a key by anyone, and what the store reads back.
TEST(SettingsStore, ReadRulesOverRawStoredValues) {
    // One raw value under one key. `read` turns the typed result into text, so a single table can
    // hold enums, numbers and booleans side by side.
    struct Case {
        const char* name;
        const char* key;
        DefaultsValue stored;
        std::function<std::string(const SettingsStore&)> read;
        std::string expected;
    };
    auto themeOf = [](const SettingsStore& s) { return std::string(rawValue(s.theme())); };
    auto iconOf = [](const SettingsStore& s) { return std::string(rawValue(s.appIconStyle())); };
    auto indentOf = [](const SettingsStore& s) { return std::string(rawValue(s.indentationType())); };
    auto spacesOf = [](const SettingsStore& s) { return std::to_string(s.numberOfSpacesWhenIndenting()); };
    // std::to_string writes a double with six decimals, so 16 becomes "16.000000". The font size
    // rows build their expected text with the same call for that reason.
    auto sizeOf = [](const SettingsStore& s) { return std::to_string(s.editorFontSize()); };
    auto stampsOf = [](const SettingsStore& s) { return std::string(s.showTimestampsInLog() ? "true" : "false"); };
    auto lineNumbersOf = [](const SettingsStore& s) { return std::string(s.showLineNumbers() ? "true" : "false"); };
    auto fontOf = [](const SettingsStore& s) { return std::string(rawValue(s.editorFont())); };
    auto areaOf = [](const SettingsStore& s) { return std::string(rawValue(s.preferredScriptDrawerArea())); };
    // A value that does not fit reads as the default. Enum names must match in case. The space
    // count takes 4.0 as 4, but 4.5, "4", true and 2^63, one past the largest signed 64-bit
    // integer, all give 2. The font size refuses 2^53 + 1 because a double cannot hold it exactly.
    // Booleans are looser: 2 and "yes" read true. The string "false" for timestamps reads true,
    // which is also that setting's default, while data leaves line numbers at their default of
    // false.
    const Case cases[] = {
        {"unknown theme", "theme", DefaultsValue("purple"), themeOf, "system"},
        {"known theme", "theme", DefaultsValue("dark"), themeOf, "dark"},
        {"theme as a number", "theme", DefaultsValue(1), themeOf, "system"},
        {"icon style case differs", "appIconStyle", DefaultsValue("SixColors"), iconOf, "blue"},
        {"icon style exact", "appIconStyle", DefaultsValue("sixColors"), iconOf, "sixColors"},
        {"tabs in capitals", "indentationType", DefaultsValue("TABS"), indentOf, "spaces"},
        {"tabs", "indentationType", DefaultsValue("tabs"), indentOf, "tabs"},
        {"spaces as a string four", "numberOfSpacesWhenIndenting", DefaultsValue("4"), spacesOf, "2"},
        {"spaces as the number 4.0", "numberOfSpacesWhenIndenting", DefaultsValue(4.0), spacesOf, "4"},
        {"spaces as 4.5", "numberOfSpacesWhenIndenting", DefaultsValue(4.5), spacesOf, "2"},
        {"spaces as a boolean", "numberOfSpacesWhenIndenting", DefaultsValue(true), spacesOf, "2"},
        {"spaces beyond the signed range", "numberOfSpacesWhenIndenting",
         DefaultsValue(std::uint64_t(1) << 63), spacesOf, "2"},
        {"font size as the integer 14", "editorFontSize", DefaultsValue(14), sizeOf, std::to_string(14.0)},
        {"font size as a string", "editorFontSize", DefaultsValue("14"), sizeOf, std::to_string(16.0)},
        {"font size as a boolean", "editorFontSize", DefaultsValue(true), sizeOf, std::to_string(16.0)},
        {"font size not exact as a double", "editorFontSize", DefaultsValue(std::int64_t((1LL << 53) + 1)), sizeOf,
         std::to_string(16.0)},
        {"timestamps stored false", "showTimestampsInLog", DefaultsValue(false), stampsOf, "false"},
        {"timestamps stored as the number 2", "showTimestampsInLog", DefaultsValue(2), stampsOf, "true"},
        {"timestamps stored as the number 0", "showTimestampsInLog", DefaultsValue(0), stampsOf, "false"},
        {"timestamps stored as a string", "showTimestampsInLog", DefaultsValue("false"), stampsOf, "true"},
        {"line numbers from the word yes", "showLineNumbers", DefaultsValue("yes"), lineNumbersOf, "true"},
        {"line numbers from the number 2", "showLineNumbers", DefaultsValue(2), lineNumbersOf, "true"},
        {"line numbers from data", "showLineNumbers", DefaultsValue(DefaultsData{1}), lineNumbersOf, "false"},
        {"font known", "editorFont", DefaultsValue("jetBrainsMonoExtraBold"), fontOf, "jetBrainsMonoExtraBold"},
        {"font unknown", "editorFont", DefaultsValue("comicSans"), fontOf, "menloRegular"},
        {"drawer area", "preferredScriptDrawerArea", DefaultsValue("left"), areaOf, "left"},
        {"drawer area capitalised", "preferredScriptDrawerArea", DefaultsValue("Left"), areaOf, "bottom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto suite = freshSuite();
        // Writes past the setters, straight into the suite, since the typed setters could not
        // store a wrong type or an unknown name.
        suite.set(SettingsStore::key(c.key), c.stored);
        EXPECT_EQ(c.read(SettingsStore(suite)), c.expected);
    }
}

// Compares the raw objects in the suite, not the getters, so a setter and getter that agreed on a
// wrong form would still be caught.
TEST(SettingsStore, SettersWriteTheStoredFormsUnderPrefixedKeys) {
    auto suite = freshSuite();
    SettingsStore store(suite);
    store.setShowsDeprecatedAPIs(true);
    store.setTheme(Theme::dark);
    store.setEditorFontSize(13.5);
    store.setNumberOfSpacesWhenIndenting(4);
    store.setIndentationType(IndentationType::tabs);
    store.setShowTimestampsInLog(false);
    store.setPreferredScriptDrawerArea(DrawerArea::right);

    // The key is spelled out in full here, so a changed prefix fails this line; the checks below
    // build their keys with key() and would follow such a change. The stored name is
    // showDeprecatedAPIs, without the "s" that the accessor has after "show". Values already saved
    // depend on that spelling.
    EXPECT_EQ(suite.object("app.velmora.Velmora.SettingsStore.showDeprecatedAPIs"), DefaultsValue(true));
    EXPECT_EQ(suite.object(SettingsStore::key("theme")), DefaultsValue("dark"));
    EXPECT_EQ(suite.object(SettingsStore::key("editorFontSize")), DefaultsValue(13.5));
    EXPECT_EQ(suite.object(SettingsStore::key("numberOfSpacesWhenIndenting")), DefaultsValue(4));
    EXPECT_EQ(suite.object(SettingsStore::key("showTimestampsInLog")), DefaultsValue(false));
    EXPECT_EQ(suite.object(SettingsStore::key("preferredScriptDrawerArea")), DefaultsValue("right"));
    // With tabs the text is a single tab, and the count of 4 set earlier plays no part. The count
    // is kept all the same, so going back to spaces gives four of them.
    EXPECT_EQ(store.indentationText(), "\t");
    store.setIndentationType(IndentationType::spaces);
    EXPECT_EQ(store.indentationText(), "    ");
    // A negative count must end as an empty text. Converted directly to a string length, -3 would
    // become a huge unsigned number.
    store.setNumberOfSpacesWhenIndenting(-3);
    EXPECT_EQ(store.indentationText(), "");
    EXPECT_EQ(userInterfaceStyle(Theme::dark), UserInterfaceStyle::dark);
    EXPECT_EQ(userInterfaceStyle(Theme::system), UserInterfaceStyle::unspecified);
}

TEST(SettingsStore, TwoStoresShareValuesAndSubscribersHearWritesUntilReleased) {
    auto suite = freshSuite();
    // The second store is opened from the suite's name alone, so what it sees has to come through
    // the suite and not through a shared UserDefaults object.
    SettingsStore a(suite), b(UserDefaults(suite.suiteName()));
    int calls = 0;
    // Held by pointer so that the subscription can be ended in the middle of the test. The
    // callback refers to `calls`, which is declared first and therefore outlives the token.
    auto token = std::make_unique<platform::NotificationToken>(b.subscribeToChanges([&] { ++calls; }));
    a.setSyncScriptOrder(true);
    EXPECT_TRUE(b.syncScriptOrder());
    // No event loop runs in between, so the callback must have been called before the setter
    // returned, and exactly once.
    EXPECT_EQ(calls, 1);
    token.reset();
    // Stores a different value from the one before, so the unchanged count comes from the released
    // token and not from a write that changed nothing.
    a.setSyncScriptOrder(false);
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------------------------
// Another process reads what this one wrote, through the app group's suite.

TEST(SettingsStorePeer, ChildReadsDeprecatedAPIsSetting) {
    // The variable does two jobs: it tells the child that it is the peer, and it carries the
    // parent's data folder. In an ordinary run it is unset and the test skips itself.
    const char* dataHome = getenv("VELMORA_SETTINGS_PEER_DATA_HOME");
    if (!dataHome) GTEST_SKIP() << "runs only as the peer of SettingsStore.AnotherProcessReadsTheWrite";
    // Has to come before the first store is made, so that the app group's suite is looked up in
    // the parent's folder.
    setenv("XDG_DATA_HOME", dataHome, 1);
    SettingsStore store;
    EXPECT_TRUE(store.showsDeprecatedAPIs());
    EXPECT_EQ(store.theme(), Theme::light);
    // Writes something back, which gives the parent proof that this body really ran.
    AppEventsStore(UserDefaults::appGroup()).scriptSuccessfullyRunEvent();
}

TEST(SettingsStore, AnotherProcessReadsTheWrite) {
    SettingsStore store;
    store.setShowsDeprecatedAPIs(true);
    store.setTheme(Theme::light);
    AppEventsStore events(UserDefaults::appGroup());
    // Sets the count to zero before the child starts, so that a count of 1 afterwards can only be
    // the child's single event.
    events.resetScriptsSuccessfullyRunSinceLastReviewPrompt();

    // On Linux this link names the running program, so the child is this same test binary, and the
    // filter narrows it to the peer test.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=SettingsStorePeer.ChildReadsDeprecatedAPIsSetting";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    // g_get_environ returns a copy and g_environ_setenv takes it over, possibly moving it, so only
    // the returned pointer may be used and freed. The parent's own environment stays as it was.
    char** env = g_environ_setenv(g_get_environ(), "VELMORA_SETTINGS_PEER_DATA_HOME", getenv("XDG_DATA_HOME"), TRUE);
    int status = -1;
    GError* error = nullptr;
    bool spawned = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status, &error);
    g_strfreev(env);
    ASSERT_TRUE(spawned) << (error ? error->message : "");
    // `spawned` only says that the child was started and waited for. Its test result is in the
    // wait status, which passes here only for a normal exit with code 0.
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "the child read other values";
    // A skipped test, or a filter that matches nothing, also exits with 0. The count of 1 rules
    // both out, and shows that a store opened before the child ran sees another process's write.
    EXPECT_EQ(events.scriptsSuccessfullyRunSinceLastReviewPrompt(), 1u);
}

// ---------------------------------------------------------------------------------

TEST(AppInfoStore, FreshSuiteAndRoundTrips) {
    auto suite = freshSuite();
    AppInfoStore info(suite);
    EXPECT_FALSE(info.hasImportedInitialScripts());
    EXPECT_FALSE(info.hasClosedExampleScriptsHint());
    EXPECT_FALSE(info.havePromptedForReview());
    // From here on the getters return optionals, so these checks ask for no value at all, not for
    // a value that is false.
    EXPECT_FALSE(info.lastVersionPromptedForReview());
    EXPECT_FALSE(info.lastDatePromptedForReview());
    EXPECT_FALSE(info.versionNumber());
    EXPECT_FALSE(info.buildNumber());

    info.setLastDatePromptedForReview(DefaultsDate{1700000000});
    EXPECT_EQ(info.lastDatePromptedForReview(), DefaultsDate{1700000000});
    // Setting none removes the key itself: the raw lookup below must find nothing, not an empty
    // placeholder.
    info.setLastDatePromptedForReview(std::nullopt);
    EXPECT_FALSE(info.lastDatePromptedForReview());
    EXPECT_FALSE(suite.object(AppInfoStore::key("lastDatePromptedForReview")));

    info.setVersionNumber("1.0.0");
    info.setBuildNumber("100");
    EXPECT_EQ(info.versionNumber(), "1.0.0");
    info.setVersionNumber(std::nullopt);
    EXPECT_FALSE(suite.object(AppInfoStore::key("versionNumber")));
    // Removing the version must leave the build number alone, as each has its own key.
    EXPECT_EQ(info.buildNumber(), "100");
}

// The app's bookkeeping and the user's preferences where settings cannot be written (here
// a folder stands where the suite's file goes; a read-only or full disk is alike): each
// write answers false rather than throw, which ended the app at its start, a script's
// run in the editor, and a switch turned in a screen.
TEST(SettingsStore, AWriteThatFailsAnswersFalseAndThrowsNothing) {
    const std::string name = "settings-test-unwritable";
    // Done before the suite is opened. The name is fixed, not taken from freshSuite(), because the
    // folder must match the file name the suite will use.
    std::filesystem::create_directories(UserDefaults::preferencesDirectory() / (name + ".gvariant"));
    UserDefaults suite(name);
    AppInfoStore info(suite);
    AppEventsStore events(suite);
    // Each entry returns the setter's own answer. The build number row clears a value that was
    // never stored, and even that must report the failure.
    const std::vector<std::pair<const char*, std::function<bool()>>> writes = {
        {"hasImportedInitialScripts", [&] { return info.setHasImportedInitialScripts(true); }},
        {"hasClosedExampleScriptsHint", [&] { return info.setHasClosedExampleScriptsHint(true); }},
        {"lastVersionPromptedForReview", [&] { return info.setLastVersionPromptedForReview("2"); }},
        {"lastDatePromptedForReview", [&] { return info.setLastDatePromptedForReview(DefaultsDate{1700000000}); }},
        {"havePromptedForReview", [&] { return info.setHavePromptedForReview(true); }},
        {"versionNumber", [&] { return info.setVersionNumber("1.0.0"); }},
        {"buildNumber", [&] { return info.setBuildNumber(std::nullopt); }},
        {"scriptSuccessfullyRunEvent", [&] { return events.scriptSuccessfullyRunEvent(); }},
        {"scriptCreatedEvent", [&] { return events.scriptCreatedEvent(); }},
        {"resetScriptsSuccessfullyRun", [&] { return events.resetScriptsSuccessfullyRunSinceLastReviewPrompt(); }},
        {"resetScriptsCreated", [&] { return events.resetScriptsCreatedSinceLastReviewPrompt(); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        // Starts as true so that a write that throws, and so never assigns, also fails the second
        // check.
        bool written = true;
        EXPECT_NO_THROW(written = write());
        EXPECT_FALSE(written);
    }
    // The user's preferences alike: a choice made in a screen holds for now.
    SettingsStore settings(suite);
    // Several rows choose the value that is already the default, such as the blue icon or 2
    // spaces. A setter that skipped unchanged values and answered true would fail here.
    const std::vector<std::pair<const char*, std::function<bool()>>> choices = {
        {"showTimestampsInLog", [&] { return settings.setShowTimestampsInLog(true); }},
        {"theme", [&] { return settings.setTheme(Theme::dark); }},
        {"appIconStyle", [&] { return settings.setAppIconStyle(AppIconStyle::blue); }},
        {"showLineNumbers", [&] { return settings.setShowLineNumbers(false); }},
        {"editorFont", [&] { return settings.setEditorFont(EditorFont::menloRegular); }},
        {"editorFontSize", [&] { return settings.setEditorFontSize(20); }},
        {"indentationType", [&] { return settings.setIndentationType(IndentationType::tabs); }},
        {"numberOfSpacesWhenIndenting", [&] { return settings.setNumberOfSpacesWhenIndenting(2); }},
        {"showsDeprecatedAPIs", [&] { return settings.setShowsDeprecatedAPIs(true); }},
        {"syncScriptOrder", [&] { return settings.setSyncScriptOrder(true); }},
        {"preferredScriptDrawerArea", [&] { return settings.setPreferredScriptDrawerArea(DrawerArea::right); }},
    };
    for (const auto& [what, write] : choices) {
        SCOPED_TRACE(what);
        bool written = true;
        EXPECT_NO_THROW(written = write());
        EXPECT_FALSE(written);
        // The screen that made the choice can say why it was not kept.
        const auto failure = settings.failureOf(written);
        // Stops the test when there is no message, since the next line dereferences it. The
        // message must name the file that could not be written.
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find(name + ".gvariant"), std::string::npos) << *failure;
    }
    // Nothing refused may show up in later reads: a run event and the dark theme were tried above,
    // yet the count is still 0 and the theme still system.
    EXPECT_FALSE(info.hasImportedInitialScripts());
    EXPECT_EQ(events.scriptsSuccessfullyRunSinceLastReviewPrompt(), 0u);
    EXPECT_EQ(settings.theme(), Theme::system);
    // Where the settings can be written, the same writes answer true.
    auto writable = freshSuite();
    EXPECT_TRUE(AppInfoStore(writable).setHasImportedInitialScripts(true));
    EXPECT_TRUE(AppEventsStore(writable).scriptCreatedEvent());
    SettingsStore writableSettings(writable);
    // failureOf takes the answer of the write just made, and gives no message when that answer is
    // true.
    EXPECT_FALSE(writableSettings.failureOf(writableSettings.setShowLineNumbers(true)).has_value());
}

// Flags here are read more strictly than the switches in SettingsStore: only true and the number 1
// count as set. The number 2 reads false here, but true for showLineNumbers.
TEST(AppInfoStore, FlagReadRules) {
    struct Case {
        const char* name;
        DefaultsValue stored;
        bool expected;
    };
    const Case cases[] = {{"boolean true", DefaultsValue(true), true},
                          {"number 1", DefaultsValue(1), true},
                          {"number 2", DefaultsValue(2), false},
                          {"string true", DefaultsValue("true"), false},
                          {"date", DefaultsValue(DefaultsDate{1}), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto suite = freshSuite();
        suite.set(AppInfoStore::key("hasImportedInitialScripts"), c.stored);
        EXPECT_EQ(AppInfoStore(suite).hasImportedInitialScripts(), c.expected);
    }
    // A date key holding something else reads none.
    auto suite = freshSuite();
    // The same number as the date used in the round trip test, but stored as a plain number. The
    // stored type decides, not the value.
    suite.set(AppInfoStore::key("lastDatePromptedForReview"), DefaultsValue(1700000000.0));
    EXPECT_FALSE(AppInfoStore(suite).lastDatePromptedForReview());
}

TEST(AppEventsStore, CountersCountResetAndReadStoredNumbers) {
    auto suite = freshSuite();
    AppEventsStore events(suite);
    EXPECT_EQ(events.scriptsSuccessfullyRunSinceLastReviewPrompt(), 0u);
    // Three runs and one creation, then a reset of the runs only: the run count goes back to 0 and
    // the creation count stays at 1, so the two are kept apart.
    for (int i = 0; i < 3; ++i) events.scriptSuccessfullyRunEvent();
    events.scriptCreatedEvent();
    events.resetScriptsSuccessfullyRunSinceLastReviewPrompt();
    EXPECT_EQ(events.scriptsSuccessfullyRunSinceLastReviewPrompt(), 0u);
    EXPECT_EQ(events.scriptsCreatedSinceLastReviewPrompt(), 1u);

    struct Case {
        const char* name;
        DefaultsValue stored;
        std::uint64_t expected;
    };
    // Unlike the space count, counters convert what they can: 3.7 is cut to 3 and true gives 1,
    // while a string gives 0. A stored -1 wraps to 2^64 - 1, the largest unsigned 64-bit value,
    // which is also how the check after the loop puts the counter at its limit.
    const Case cases[] = {
        {"string five", DefaultsValue("5"), 0},
        {"negative one", DefaultsValue(-1), std::numeric_limits<std::uint64_t>::max()},
        {"fraction", DefaultsValue(3.7), 3},
        {"boolean", DefaultsValue(true), 1},
        {"unsigned", DefaultsValue(std::uint64_t(42)), 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The suite and the store are the same for every row, so each value replaces the last and
        // the store has to read the suite afresh each time.
        suite.set(AppEventsStore::key("scriptsSuccessfullyRunSinceLastReviewPrompt"), c.stored);
        EXPECT_EQ(events.scriptsSuccessfullyRunSinceLastReviewPrompt(), c.expected);
    }
    // At the limit the counter stays, rather than wrapping to zero.
    suite.set(AppEventsStore::key("scriptsSuccessfullyRunSinceLastReviewPrompt"), DefaultsValue(-1));
    events.scriptSuccessfullyRunEvent();
    EXPECT_EQ(events.scriptsSuccessfullyRunSinceLastReviewPrompt(), std::numeric_limits<std::uint64_t>::max());
}
