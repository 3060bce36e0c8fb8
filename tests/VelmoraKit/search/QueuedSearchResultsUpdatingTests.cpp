/*
 * Checks how queued search text reaches a delegate: which queries count as refinements of the one
 * before, which waiting steps are dropped, and what still runs once the delegate or the owner is
 * gone. Tests queue steps from their own thread, wait for the updater to go idle, then compare
 * what the delegate recorded. Where timing matters, the recording delegate's gate holds a running
 * step so that others can be queued behind it.
 */
#include "VelmoraKit/glyphs/GlyphSearch.h"
#include "VelmoraKit/search/QueuedSearchResultsUpdating.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace velmora;

namespace {

struct Call {
    std::string query;  // empty for a clear
    bool isRefinement = false;
    bool clear = false;
    // Compares all three fields, so a clear and a query with empty text are different calls.
    bool operator==(const Call&) const = default;
};

class RecordingDelegate : public QueuedSearchResultsUpdatingDelegate {
public:
    void queuedSearchResultsUpdating(QueuedSearchResultsUpdating&, const std::string& query, bool isRefinement) override {
        // Must come before the lock below: gate() takes the same non-recursive mutex and would
        // deadlock if it were already held.
        gate();
        std::lock_guard lock(mutex);
        calls.push_back({query, isRefinement, false});
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }
    void queuedSearchResultsUpdatingClearSearch(QueuedSearchResultsUpdating&) override {
        gate();
        std::lock_guard lock(mutex);
        calls.push_back({"", false, true});
        changed.notify_all();
    }
    // While closed, delegate calls wait: the steps queued meanwhile pile up.
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void openGate() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Call close() and queue a step first. With the gate open, blocked never becomes true and this
    // waits forever.
    void waitUntilBlocked() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return blocked; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    std::vector<std::thread::id> threads;
    bool open = true;
    bool blocked = false;

private:
    // Sets blocked and wakes waitUntilBlocked() before sleeping. The wait releases the mutex,
    // which lets openGate() take it. One condition variable serves several conditions, hence
    // notify_all and a predicate on each wait.
    void gate() {
        std::unique_lock lock(mutex);
        blocked = !open;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        blocked = false;
    }
};

}  // namespace

TEST(QueuedSearchResultsUpdating, RefinementFollowsThePreviousQuery) {
    auto updater = QueuedSearchResultsUpdating::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    updater->setDelegate(delegate);
    struct Step {
        std::optional<std::string> text;
        bool ignoresPrevious;
        Call expected;
    };
    const Step steps[] = {
        {"cat", false, {"cat", false}},
        {"cats", false, {"cats", true}},        // one character added
        {"cat", false, {"cat", false}},         // last character removed
        {"cat", false, {"cat", true}},          // the same query again
        {"Cat", false, {"Cat", false}},         // case changed
        {"Cat ", true, {"Cat ", false}},        // ignoring the previous query
        {"Cat  ", false, {"Cat  ", true}},      // ...which was still recorded
        {" ", false, {" ", false}},             // a blank is a query
        {std::string(), false, {"", false, true}},  // empty text clears
        {"x", false, {"x", false}},             // never a refinement after a clear
        {std::nullopt, false, {"", false, true}},   // missing text clears
        {"cafe", false, {"cafe", false}},
        {"cafe\xCC\x81", false, {"cafe\xCC\x81", false}},  // e becomes é: a different character
        {"caf\xC3\xA9s", false, {"caf\xC3\xA9s", true}},   // composed é extends decomposed é
    };
    for (const auto& step : steps) {
        // Dereferencing is valid only because the one row that ignores the previous query has
        // text; a row with std::nullopt must go through updateSearchResults().
        if (step.ignoresPrevious) updater->enqueueSearch(*step.text, true);
        else updater->updateSearchResults(step.text);
        // Waiting after each step keeps a newer query from dropping it, so calls[i] lines up with
        // steps[i].
        updater->waitUntilIdle();
    }
    ASSERT_EQ(delegate->calls.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delegate->calls[i], steps[i].expected);
    }
    // Only queries record a thread, not clears; none may have run on the test's own thread.
    for (auto id : delegate->threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(updater->previousQuery(), "caf\xC3\xA9s");
}

TEST(QueuedSearchResultsUpdating, NewerQueriesDropWaitingSteps) {
    auto updater = QueuedSearchResultsUpdating::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    updater->setDelegate(delegate);
    // Closed before the first query is queued, or "a" could finish before the others are waiting
    // behind it.
    delegate->close();
    updater->enqueueSearch("a", false);
    delegate->waitUntilBlocked();  // "a" is running and held
    updater->enqueueSearch("ab", false);
    updater->enqueueSearch("abc", false);
    delegate->openGate();
    updater->waitUntilIdle();
    // "ab" never ran; "abc" compares with "a", the last query that got through.
    EXPECT_EQ(delegate->calls, (std::vector<Call>{{"a", false}, {"abc", true}}));
}

TEST(QueuedSearchResultsUpdating, StepsRunWithoutADelegate) {
    auto updater = QueuedSearchResultsUpdating::create();
    {
        // The test's only reference ends with this block, before any step is queued, so
        // previousQuery() is what shows that the steps ran.
        auto delegate = std::make_shared<RecordingDelegate>();
        updater->setDelegate(delegate);
    }
    updater->enqueueSearch("q", false);
    updater->waitUntilIdle();
    EXPECT_EQ(updater->previousQuery(), "q");
    updater->enqueueClearSearch();
    updater->waitUntilIdle();
    EXPECT_FALSE(updater->previousQuery());
}

// The icon picker narrows its previous results on a refinement; that must find exactly
// what a full search finds.
TEST(QueuedSearchResultsUpdating, GlyphSearchWithRefinementMatchesFullSearch) {
    struct Picker : QueuedSearchResultsUpdatingDelegate {
        std::vector<ScriptIconGlyph> results = ScriptIconGlyph::allCases();
        std::vector<std::vector<ScriptIconGlyph>> history;
        int refinements = 0;
        void queuedSearchResultsUpdating(QueuedSearchResultsUpdating&, const std::string& q, bool refinement) override {
            if (refinement) ++refinements;
            // Narrowing the last results is right only if whatever matches the longer query also
            // matches the shorter one; a query that is no refinement starts again from all glyphs.
            results = filterGlyphs(q, refinement ? results : ScriptIconGlyph::allCases());
            history.push_back(results);
        }
        void queuedSearchResultsUpdatingClearSearch(QueuedSearchResultsUpdating&) override {
            results = ScriptIconGlyph::allCases();
        }
    };
    auto updater = QueuedSearchResultsUpdating::create();
    auto picker = std::make_shared<Picker>();
    updater->setDelegate(picker);
    // "sc", "sci", "scissors" and the final "sci" each extend the query before them, giving 4
    // refinements; the first "s" and the step back to "sc" search everything.
    const char* typed[] = {"s", "sc", "sci", "scissors", "sc", "sci"};
    for (const char* q : typed) {
        updater->enqueueSearch(q, false);
        updater->waitUntilIdle();
    }
    EXPECT_EQ(picker->refinements, 4);
    for (std::size_t i = 0; i < std::size(typed); ++i)
        EXPECT_EQ(picker->history[i], filterGlyphs(typed[i], ScriptIconGlyph::allCases())) << typed[i];
    // Entry 3 is "scissors". The size is asserted first so that indexing its first result is
    // valid.
    ASSERT_EQ(picker->history[3].size(), 2u);
    EXPECT_EQ(picker->history[3][0].rawValue(), "cut");
}

TEST(QueuedSearchResultsUpdating, AQueuedStepOutlivesItsOwnersLastReference) {
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        auto updater = QueuedSearchResultsUpdating::create();
        updater->setDelegate(delegate);
        delegate->close();
        updater->enqueueSearch("held", false);
        // Ensures the step is already running when the updater reference goes out of scope.
        delegate->waitUntilBlocked();
    }
    // The owner is gone; the running step still finishes and reports.
    delegate->openGate();
    // With no updater left to wait on, the test waits for the recorded call itself. The predicate
    // also covers a call recorded before the wait begins, and the ten-second limit turns a lost
    // step into a failure instead of a hang. The lock is held again afterwards, so calls can be
    // read.
    std::unique_lock lock(delegate->mutex);
    ASSERT_TRUE(delegate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return !delegate->calls.empty(); }));
    EXPECT_EQ(delegate->calls.front(), (Call{"held", false}));
}
