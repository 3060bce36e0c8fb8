// The gallery's changes to "Widgets.json": a widget is added at the end and removed by
// its place, without losing what another writer put in the file meanwhile.

#include "DesktopWidgetGallery.h"

#include "VelmoraKit/storage/StoreWriters.h"
#include "platform/KeptAsideNotices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

// Leaving out the parameter gives a widget with none (nullopt), which is not the same as one whose
// parameter is empty text.
WidgetConfiguration widget(WidgetFamily family, const std::string& script, std::optional<std::string> parameter = {}) {
    return {family, script, std::move(parameter)};
}

// The two clocks differ only in their size, so a comparison that looked at the script alone would
// take one for the other and fail the removal cases.
const WidgetConfiguration smallClock = widget(WidgetFamily::systemSmall, "Clock");
const WidgetConfiguration mediumClock = widget(WidgetFamily::systemMedium, "Clock");
const WidgetConfiguration notes = widget(WidgetFamily::systemLarge, "Notes", "inbox");
const WidgetConfiguration weather = widget(WidgetFamily::systemSmall, "Weather");

// The list is compared as a whole, so the order of the sizes counts as well as their titles.
TEST(DesktopWidgetGallery, OffersTheThreeSizesByName) {
    std::vector<std::pair<WidgetFamily, std::string>> offered;
    for (const auto& size : DesktopWidgetGallery::sizes()) offered.emplace_back(size.family, size.title);
    EXPECT_EQ(offered, (std::vector<std::pair<WidgetFamily, std::string>>{
                           {WidgetFamily::systemSmall, "Small"}, {WidgetFamily::systemMedium, "Medium"},
                           {WidgetFamily::systemLarge, "Large"}}));
}

TEST(DesktopWidgetGallery, TheChoicesMakeTheConfiguration) {
    // Without a chosen script there is nothing to add.
    EXPECT_FALSE(DesktopWidgetGallery::canAdd(std::nullopt));
    EXPECT_TRUE(DesktopWidgetGallery::canAdd("Clock"));
    // Empty parameter text has to become no parameter: mediumClock holds nullopt, so an empty
    // string kept as it is would not compare equal.
    EXPECT_EQ(DesktopWidgetGallery::configuration(WidgetFamily::systemMedium, "Clock", ""), mediumClock);
    EXPECT_EQ(DesktopWidgetGallery::configuration(WidgetFamily::systemLarge, "Notes", "inbox"), notes);
}

TEST(DesktopWidgetGallery, AddingKeepsWhatIsInTheFile) {
    // Starting with no file checks that a missing one counts as an empty list.
    std::filesystem::remove(WidgetCenter::configurationsFile());
    EXPECT_EQ(DesktopWidgetGallery::add(smallClock), std::vector<WidgetConfiguration>{smallClock});
    // Another writer adds a widget; the next one goes after it.
    WidgetCenter::saveConfigurations({smallClock, weather});
    // The file now holds weather, which the earlier add did not return. Appending to that earlier
    // result instead of reading the file again would drop it.
    EXPECT_EQ(DesktopWidgetGallery::add(notes), (std::vector<WidgetConfiguration>{smallClock, weather, notes}));
    EXPECT_EQ(WidgetCenter::currentConfigurations(), (std::vector<WidgetConfiguration>{smallClock, weather, notes}));
}

TEST(DesktopWidgetGallery, RemovingTakesTheWidgetFromItsPlace) {
    struct Case {
        const char* what;
        std::vector<WidgetConfiguration> file;
        WidgetConfiguration removed;
        // The place the widget had when it was shown, which may no longer match the file.
        std::size_t shownAt;
        std::vector<WidgetConfiguration> left;
    };
    // The place is only a hint, and the widget itself decides. In the second case place 1 now
    // holds smallClock, yet mediumClock at place 2 is the one to go. Place 5 in a list of two
    // still finds notes, and a widget no longer listed leaves the file's list as it was.
    const Case cases[] = {
        {"at its place", {smallClock, mediumClock, notes}, mediumClock, 1, {smallClock, notes}},
        {"moved by another writer", {weather, smallClock, mediumClock, notes}, mediumClock, 1,
         {weather, smallClock, notes}},
        {"its place past the end", {smallClock, notes}, notes, 5, {smallClock}},
        {"already gone", {smallClock, notes}, weather, 0, {smallClock, notes}},
        {"the last one", {notes}, notes, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WidgetCenter::saveConfigurations(c.file);
        EXPECT_EQ(DesktopWidgetGallery::remove(c.removed, c.shownAt), c.left);
        EXPECT_EQ(WidgetCenter::currentConfigurations(), c.left);
    }
    // An empty list is an empty array, which the host reads as no widgets.
    EXPECT_EQ(test::readFile(WidgetCenter::configurationsFile()), "[]");
}

// A list the gallery cannot read whole (a family it has no size for, a key spelt
// otherwise, text after the list) was written back as the widgets it could read and the
// new one, the rest gone without a word. It is kept aside with its notice instead.
TEST(DesktopWidgetGallery, AListThatDoesNotReadIsKeptAsideWithItsNoticeNotWrittenOver) {
    const auto file = WidgetCenter::configurationsFile();
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
        std::vector<WidgetConfiguration> read;  // what the host shows of it
    } cases[] = {
        {"a family without a size and a key spelt otherwise",
         R"([{"family":"systemExtraLarge","script":"W.js"},{"Family":"systemSmall","script":"W.js","parameter":"kept?"}])",
         "its entry 1 is no widget it knows", {}},
        {"two widgets and text after them", R"([{"family":"small","script":"Clock"},{"family":"large","script":"Notes"}] and more)",
         "it holds no list of widgets", {}},
        {"a widget it knows beside one it does not", R"([{"family":"small","script":"Clock"},{"family":"huge"}])",
         "its entry 2 is no widget it knows", {smallClock}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy of the case before is cleared away, so that this one can take the plain name
        // read back below.
        std::filesystem::remove(file.string() + ".unreadable");
        test::writeFile(file, c.text);
        // Entries are counted from 1 and only the first bad one is named: in the first case both
        // entries fail, but the problem mentions entry 1 alone.
        const std::string problem = "The widgets in " + file.string() + " could not be read: " + c.problem + ".";
        const auto reading = WidgetCenter::readConfigurations();
        EXPECT_EQ(reading.configurations, c.read);
        EXPECT_EQ(reading.problem, problem);

        // What could be read stays in front of the new widget: the third case ends as smallClock,
        // weather, while the first two end as weather alone.
        auto saved = c.read;
        saved.push_back(weather);
        EXPECT_EQ(DesktopWidgetGallery::add(weather), saved);
        // The copy holds the original text unchanged, including the parts that could not be read.
        EXPECT_EQ(test::readFile(file.string() + ".unreadable"), c.text);
        EXPECT_EQ(WidgetCenter::readConfigurations().configurations, saved);
        // The rewritten file reads without a problem.
        EXPECT_FALSE(WidgetCenter::readConfigurations().problem);
        const auto notice = platform::KeptAsideNotices::forStore(file).take(WidgetCenter::keptAsideNoticeStore);
        ASSERT_TRUE(notice);
        EXPECT_EQ(*notice, (platform::KeptAsideNotice{WidgetCenter::keptAsideNoticeStore, problem, file.string() + ".unreadable"}));
    }
    // Removing from such a list keeps it aside too.
    test::writeFile(file, R"([{"family":"small","script":"Clock"},{"family":"small","script":"Weather","extra":1}])");
    // The unknown key "extra" keeps the second entry from being read, so with smallClock removed
    // nothing is left, and weather survives only in the copy set aside.
    EXPECT_EQ(DesktopWidgetGallery::remove(smallClock, 0), std::vector<WidgetConfiguration>{});
    EXPECT_TRUE(platform::KeptAsideNotices::forStore(file).take(WidgetCenter::keptAsideNoticeStore));
    // The last case of the loop left its copy under the plain name, so the removal's copy may
    // stand beside it with a number.
    std::filesystem::remove(file.string() + ".unreadable");
    std::filesystem::remove(file.string() + ".unreadable-2");
}

// Hosts adding widgets at once each keep theirs; hosts killed while they write lose none
// they saved.
TEST(DesktopWidgetGallery, HostsAddingAtOnceOrKilledWhileTheyWriteLoseNoWidget) {
    std::filesystem::remove(WidgetCenter::configurationsFile());
    const auto reports = test::addTogether(24, [](int host) {
        DesktopWidgetGallery::add(widget(WidgetFamily::systemSmall, "Script " + std::to_string(host)));
    });
    // The order in which the hosts get to write is open, so the scripts are compared without
    // order. A multiset still shows a widget that was stored twice.
    std::multiset<std::string> expected;
    for (int host = 0; host < 24; ++host) {
        EXPECT_EQ(reports[std::size_t(host)], "added") << host;
        expected.insert("Script " + std::to_string(host));
    }
    std::multiset<std::string> scripts;
    for (const auto& configuration : WidgetCenter::currentConfigurations()) scripts.insert(*configuration.scriptFileName);
    EXPECT_EQ(scripts, expected);

    // The first half's widgets are cleared so that only those of the killed hosts are looked at.
    std::filesystem::remove(WidgetCenter::configurationsFile());
    const auto added = test::addUntilKilled(6, 2, [](int host, int n) {
        // Host and count make each name unique, and the dot keeps host 1's widget 11 ("1.11")
        // apart from host 11's widget 1 ("11.1").
        DesktopWidgetGallery::add(widget(WidgetFamily::systemSmall, std::to_string(host) + "." + std::to_string(n)));
    });
    // With nothing reported as added, the loop below would pass without checking anything.
    ASSERT_FALSE(added.empty());
    std::set<std::string> stored;
    for (const auto& configuration : WidgetCenter::currentConfigurations()) stored.insert(*configuration.scriptFileName);
    // Checked one way only: each reported widget must be stored, but a stored one that was not
    // reported is no failure, since a host can be killed between writing and reporting.
    for (const auto& [host, n] : added)
        EXPECT_TRUE(stored.contains(std::to_string(host) + "." + std::to_string(n))) << host << "." << n;
    std::filesystem::remove(WidgetCenter::configurationsFile());
}

}  // namespace
}  // namespace velmora
