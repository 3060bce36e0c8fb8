/*
 * Compares what a deletion is planned to clean up with what is expected; nothing is deleted here.
 * `plan` takes the script's name from its path, collects the pending notification identifiers of
 * the groups filed under that name, and yields the cleanup steps in order. The confirmation text
 * is made from a path too, so it must shorten the name in the same way.
 */
#include "Velmora/scriptlist/model/DeleteScriptCleanup.h"
#include "VelmoraKit/localization/Localizable.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Step = DeleteScriptCleanup::Step;

TEST(DeleteScriptCleanup, RemovesExactlyTheDeletedScriptsTraces)
{
    const std::vector<PendingNotificationGroup> groups{
        {"Weather", {"w-1", "w-2"}},
        {"Weather Radar", {"r-1"}},   // begins alike, stays
        {"weather", {"lower-1"}},     // other letter case, another script
        {std::nullopt, {"none-1"}},
        {"Weather", {"w-3"}},
    };
    struct Case {
        const char* name;
        std::optional<std::int64_t> identifier;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"identifier known", 42,
         {Step::removeWatcherEntry, Step::deleteDonatedShortcut, Step::removeSuggestedName,
          Step::removePendingNotifications}},
        // Unreadable attributes: the entry and shortcuts stay, notifications still go.
        {"identifier unknown", std::nullopt, {Step::removePendingNotifications}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cleanup = DeleteScriptCleanup::plan("/data/Documents/Weather.js", c.identifier, groups);
        EXPECT_EQ(cleanup.fileName, "Weather");
        EXPECT_EQ(cleanup.documentIdentifier, c.identifier);
        // Two groups are named "Weather", so their identifiers are joined in list order: w-1 and
        // w-2 from the first, w-3 from the last.
        EXPECT_EQ(cleanup.notificationIdentifiers, (std::vector<std::string>{"w-1", "w-2", "w-3"}));
        EXPECT_EQ(cleanup.steps(), c.steps);
    }
    EXPECT_TRUE(DeleteScriptCleanup::plan("/d/Other.js", 1, groups).notificationIdentifiers.empty());
    // A dotted name loses only its extension.
    EXPECT_EQ(DeleteScriptCleanup::plan("/d/v1.2 Tools.js", 1, {}).fileName, "v1.2 Tools");
}

TEST(DeleteScriptCleanup, TheSheetNamesTheScriptWithoutItsExtension)
{
    const auto message = DeleteScriptCleanup::confirmationMessage("/d/Weather.js");
    EXPECT_NE(message.find("Weather"), std::string::npos) << message;
    // The check above would also pass for "Weather.js", since that contains "Weather"; this one
    // rules the extension out.
    EXPECT_EQ(message.find("Weather.js"), std::string::npos) << message;
    EXPECT_EQ(message,
              localizedFormat(Localizable::scriptListDeleteScriptDocumentConfirmationSheetMessageFormat(), {"Weather"}));
}

}  // namespace
}  // namespace velmora
