/*
 * Checks the state that allows one script run at a time. Beginning a run hands out a generation,
 * and later reports must carry it to be heard. Finishing yields the alert to show, if there is
 * one, but the run holds its place until the fade has ended. Resetting frees the controller at
 * once and makes the old generation stale.
 */
#include "Velmora/scriptlist/model/ScriptListRunController.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = ScriptListRunController::AlertKind;

TEST(ScriptListRunController, EndAlertsOfARun)
{
    struct Case {
        const char* name;
        std::vector<std::string> errors;
        std::optional<std::string> exception;
        // No kind means that no alert is expected; the message is then not compared.
        std::optional<Kind> kind;
        std::string message;
    };
    const Case cases[] = {
        {"two error lines, in order", {"first", "second"}, std::nullopt, Kind::errorsLogged, "first\nsecond"},
        {"an exception hides error lines", {"first"}, "TypeError: x", Kind::exception, "TypeError: x"},
        {"a clean run shows nothing", {}, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case keeps logged lines from one case out of the next.
        ScriptListRunController runs;
        const auto generation = runs.begin(2);
        ASSERT_TRUE(generation);
        for (const auto& line : c.errors)
            runs.logError(*generation, line);
        const auto alert = runs.finish(*generation, c.exception);
        ASSERT_EQ(alert.has_value(), c.kind.has_value());
        if (alert) {
            EXPECT_EQ(alert->kind, *c.kind);
            EXPECT_EQ(alert->message, c.message);
        }
    }
}

TEST(ScriptListRunController, OneRunAtATimeUntilTheTilesHaveFadedBack)
{
    ScriptListRunController runs;
    const auto first = runs.begin(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(runs.runningItem(), 1u);
    EXPECT_FALSE(runs.begin(0)) << "a second tap during the run";
    runs.finish(*first, std::nullopt);
    // Finishing alone does not free the controller, so a new run is still refused until the fade
    // is reported.
    EXPECT_TRUE(runs.isRunningScript());
    EXPECT_FALSE(runs.begin(0)) << "a tap during the fade";
    runs.fadeEnded(*first);
    EXPECT_FALSE(runs.isRunningScript());
    EXPECT_EQ(runs.runningItem(), std::nullopt);
    // A run without a tile is given no item, yet it takes the same single place.
    EXPECT_TRUE(runs.begin(std::nullopt)) << "an inline run after the fade";
}

TEST(ScriptListRunController, ReportsOfAnOlderRunNeverTouchANewerOne)
{
    ScriptListRunController runs;
    const auto old = runs.begin(0);
    runs.reset();  // the list jumped back to idle, e.g. the screen went away
    const auto current = runs.begin(3);
    ASSERT_TRUE(old && current);
    // A generation is not reused after a reset; otherwise late reports could not be told from
    // current ones.
    EXPECT_NE(*old, *current);
    runs.logError(*old, "late line");
    // Even an exception yields no alert when it comes with a stale generation.
    EXPECT_FALSE(runs.finish(*old, "late exception"));
    runs.fadeEnded(*old);
    EXPECT_TRUE(runs.isRunningScript());
    EXPECT_EQ(runs.runningItem(), 3u);
    // The old run's line did not reach the new run's alert, and a second end is ignored.
    EXPECT_FALSE(runs.finish(*current, std::nullopt));
    EXPECT_FALSE(runs.finish(*current, "again"));
    // The ignored second finish has not disturbed the run: the end of its fade still frees the
    // controller.
    runs.fadeEnded(*current);
    EXPECT_FALSE(runs.isRunningScript());
}

}  // namespace
}  // namespace velmora
