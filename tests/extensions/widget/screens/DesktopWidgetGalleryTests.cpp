// The gallery's changes to "Widgets.json": a widget is added at the end and removed by
// its place, without losing what another writer put in the file meanwhile.

#include "DesktopWidgetGallery.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

WidgetConfiguration widget(WidgetFamily family, const std::string& script, std::optional<std::string> parameter = {}) {
    return {family, script, std::move(parameter)};
}

const WidgetConfiguration smallClock = widget(WidgetFamily::systemSmall, "Clock");
const WidgetConfiguration mediumClock = widget(WidgetFamily::systemMedium, "Clock");
const WidgetConfiguration notes = widget(WidgetFamily::systemLarge, "Notes", "inbox");
const WidgetConfiguration weather = widget(WidgetFamily::systemSmall, "Weather");

TEST(DesktopWidgetGallery, OffersTheThreeSizesByName) {
    std::vector<std::pair<WidgetFamily, std::string>> offered;
    for (const auto& size : DesktopWidgetGallery::sizes()) offered.emplace_back(size.family, size.title);
    EXPECT_EQ(offered, (std::vector<std::pair<WidgetFamily, std::string>>{
                           {WidgetFamily::systemSmall, "Small"}, {WidgetFamily::systemMedium, "Medium"},
                           {WidgetFamily::systemLarge, "Large"}}));
}

TEST(DesktopWidgetGallery, TheChoicesMakeTheConfiguration) {
    EXPECT_FALSE(DesktopWidgetGallery::canAdd(std::nullopt));
    EXPECT_TRUE(DesktopWidgetGallery::canAdd("Clock"));
    EXPECT_EQ(DesktopWidgetGallery::configuration(WidgetFamily::systemMedium, "Clock", ""), mediumClock);
    EXPECT_EQ(DesktopWidgetGallery::configuration(WidgetFamily::systemLarge, "Notes", "inbox"), notes);
}

TEST(DesktopWidgetGallery, AddingKeepsWhatIsInTheFile) {
    std::filesystem::remove(WidgetCenter::configurationsFile());
    EXPECT_EQ(DesktopWidgetGallery::add(smallClock), std::vector<WidgetConfiguration>{smallClock});
    // Another writer adds a widget; the next one goes after it.
    WidgetCenter::saveConfigurations({smallClock, weather});
    EXPECT_EQ(DesktopWidgetGallery::add(notes), (std::vector<WidgetConfiguration>{smallClock, weather, notes}));
    EXPECT_EQ(WidgetCenter::currentConfigurations(), (std::vector<WidgetConfiguration>{smallClock, weather, notes}));
}

TEST(DesktopWidgetGallery, RemovingTakesTheWidgetFromItsPlace) {
    struct Case {
        const char* what;
        std::vector<WidgetConfiguration> file;
        WidgetConfiguration removed;
        std::size_t shownAt;
        std::vector<WidgetConfiguration> left;
    };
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

}  // namespace
}  // namespace velmora
