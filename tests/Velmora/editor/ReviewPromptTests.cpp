// When closing a script screen asks for a review, and what asking records.

#include "Velmora/editor/model/ReviewPrompt.h"
#include "VelmoraKit/settings/AppInfoStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace velmora {
namespace {

// Decides ReviewPrompt's answers from stored counters, the last request, the current build and the
// clock. The fixture owns a defaults suite and the values the environment reads; a test changes
// them, adds events with count and calls evaluate, which returns whether a review was requested. A
// granted request writes back to the same suite, so the order of calls within a test matters.
constexpr double kDay = 86400;

// Grows with each fixture built, as GoogleTest makes a new one per test; together with the process
// id it gives each its own suite.
int suiteCounter = 0;

struct Prompt : ::testing::Test {
    // A suite of its own per test: the stores' counters persist in it.
    platform::UserDefaults defaults{"review-prompt-" + std::to_string(++suiteCounter) + "-" + std::to_string(getpid())};
    double now = 2'000'000'000;
    std::optional<std::string> build = "120";
    bool inScene = true;
    int requests = 0;

    bool evaluate() {
        // The lambdas read the fixture's fields when called, so a test only has to change build,
        // now or inScene before evaluating again.
        ReviewPrompt::Environment environment{defaults, [this] { return build; }, [this] { return now; }};
        environment.hasScene = [this] { return inScene; };
        environment.requestReview = [this] { ++requests; };
        return ReviewPrompt(environment).presentReviewPromptIfNeeded();
    }
    // Adds to the counters already stored instead of setting them.
    void count(int runs, int created) {
        AppEventsStore events(defaults);
        for (int i = 0; i < runs; ++i) events.scriptSuccessfullyRunEvent();
        for (int i = 0; i < created; ++i) events.scriptCreatedEvent();
    }
};

TEST_F(Prompt, TheCounterTestsDifferBeforeAndAfterTheFirstRequest) {
    struct Case {
        bool prompted;
        int runs, created;
        bool asks;
    };
    // Before the first request both five runs and two created scripts are needed, so many scripts
    // do not make up for a fourth run. Afterwards five runs are enough.
    for (Case c : {Case{false, 5, 1, false}, Case{false, 5, 2, true}, Case{false, 4, 9, false}, Case{true, 5, 0, true},
                   Case{true, 4, 5, false}}) {
        SCOPED_TRACE(testing::Message() << c.prompted << " " << c.runs << " " << c.created);
        // The rows share one suite and a refusal leaves its counts behind, so both counters are
        // cleared and the date and version unset to leave only the counters to decide.
        defaults.remove(AppEventsStore::key("scriptsSuccessfullyRunSinceLastReviewPrompt"));
        defaults.remove(AppEventsStore::key("scriptsCreatedSinceLastReviewPrompt"));
        AppInfoStore info(defaults);
        info.setHavePromptedForReview(c.prompted);
        info.setLastDatePromptedForReview(std::nullopt);
        info.setLastVersionPromptedForReview(std::nullopt);
        count(c.runs, c.created);
        EXPECT_EQ(evaluate(), c.asks);
    }
}

TEST_F(Prompt, AskingRecordsTheRequestAndResetsTheCounters) {
    count(5, 2);
    ASSERT_TRUE(evaluate());
    EXPECT_EQ(requests, 1);
    AppInfoStore info(defaults);
    AppEventsStore events(defaults);
    EXPECT_TRUE(info.havePromptedForReview());
    EXPECT_EQ(info.lastDatePromptedForReview()->secondsSince1970, now);
    EXPECT_EQ(info.lastVersionPromptedForReview(), "120");
    EXPECT_EQ(events.scriptsSuccessfullyRunSinceLastReviewPrompt(), 0u);
    EXPECT_EQ(events.scriptsCreatedSinceLastReviewPrompt(), 0u);

    // The same build is never asked about again, whatever the days and counters.
    count(9, 9);
    now += 100 * kDay;
    EXPECT_FALSE(evaluate());
    build = "121";
    // The refusal above did not spend the nine runs, so the new build alone turns the answer.
    EXPECT_TRUE(evaluate());
}

TEST_F(Prompt, TheDayTestRoundsToTheNearestDay) {
    struct Case {
        double daysAgo;
        bool asks;
    };
    // The limit is 25 whole days: 24.4 rounds to 24 and waits, 24.5 rounds to 25 and asks. A date
    // three days in the future counts as too recent.
    for (Case c : {Case{24.4, false}, Case{24.5, true}, Case{30, true}, Case{-3, false}}) {
        SCOPED_TRACE(c.daysAgo);
        AppInfoStore info(defaults);
        info.setHavePromptedForReview(true);
        // Differs from the current build, so only the date can refuse.
        info.setLastVersionPromptedForReview("old");
        info.setLastDatePromptedForReview(platform::DefaultsDate{now - c.daysAgo * kDay});
        // Refilled in each round because a granted request resets the runs.
        count(5, 0);
        EXPECT_EQ(evaluate(), c.asks);
    }
}

TEST_F(Prompt, NoBuildOrNoWindowAsksNothingAndKeepsTheCounters) {
    count(5, 2);
    build.reset();
    EXPECT_FALSE(evaluate());
    build = "120";
    inScene = false;
    EXPECT_FALSE(evaluate());
    EXPECT_EQ(requests, 0);
    // Refusals must not use up the counts, so the request can still come at a later close.
    EXPECT_EQ(AppEventsStore(defaults).scriptsSuccessfullyRunSinceLastReviewPrompt(), 5u);
}

}  // namespace
}  // namespace velmora
