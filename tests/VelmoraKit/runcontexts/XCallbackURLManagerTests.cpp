/*
 * Exercises a manager that opens x-callback-url links in other apps one at a time and matches the
 * answers coming back to the call that waits. The fixture gives it an opener that only records and
 * an application state the test can change, so no real app is involved. A call goes from the queue
 * to the opener, then ends by an answer passed to handle() or by the user returning to the app.
 * Activation therefore has two effects the tests tell apart: it cancels a call still waiting, and
 * it opens the next one when none is.
 */
#include "VelmoraKit/runcontexts/XCallbackURLManager.h"

#include "VelmoraKit/storage/LocalScriptListing.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

// Records each link and never calls the completion, so in these tests a call ends through handle()
// or an activation, not through the opener.
struct RecordingOpener : URLOpener {
    std::vector<std::string> opened;
    void open(const std::string& url, std::function<void(bool)>) override { opened.push_back(url); }
};

struct Outcome {
    std::optional<std::map<std::string, std::string>> success;
    std::optional<std::string> error;
    // Counts both callbacks together, so a call reported twice is noticed even if the second
    // report repeats the first.
    int reports = 0;
};

class XCallbackURLManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    XCallbackURLManager::ApplicationState state = XCallbackURLManager::ApplicationState::active;
    // The state is read through the lambda at each query, so a test can change it after
    // construction. Members initialise in declaration order, so the opener has to stand above the
    // manager.
    XCallbackURLManager manager{opener, [this] { return state; }};

    // The callbacks share ownership of the outcome, so a late report writes to a live object even
    // when the test has dropped the result.
    std::shared_ptr<Outcome> queue(const std::string& url) {
        auto outcome = std::make_shared<Outcome>();
        manager.queue(
            url, [outcome](const auto& parameters) { outcome->success = parameters; outcome->reports++; },
            [outcome](const XCallbackURLManagerError& e) { outcome->error = e.description(); outcome->reports++; });
        return outcome;
    }
};

TEST_F(XCallbackURLManagerTest, OpensOneCallAtATimeAndTheNextOnActivation) {
    auto first = queue("other://x-callback-url/a");
    auto second = queue("other://x-callback-url/b");
    // The second link stays queued while the first waits for its answer.
    ASSERT_EQ(opener->opened, std::vector<std::string>{"other://x-callback-url/a"});

    EXPECT_TRUE(manager.handle("velmora://x-callback-url/success?a=1&b=2&a=3"));
    ASSERT_TRUE(first->success);
    // A repeated name keeps its last value: a=1 and then a=3 leaves "3".
    EXPECT_EQ(*first->success, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
    // An answer does not open the next call; the next activation does.
    EXPECT_EQ(opener->opened.size(), 1u);
    manager.applicationDidBecomeActive();
    EXPECT_EQ(opener->opened.back(), "other://x-callback-url/b");
    EXPECT_EQ(second->reports, 0);
}

TEST_F(XCallbackURLManagerTest, QueryItemWithoutValueRemovesEntryAndValuesAreDecoded) {
    auto call = queue("other://do");
    // Items apply from left to right: a=1 adds an entry, the bare a removes it, and %20 in the
    // last value becomes a space.
    EXPECT_TRUE(manager.handle("velmora://x-callback-url/success?a=1&a&text=hello%20world"));
    ASSERT_TRUE(call->success);
    EXPECT_EQ(*call->success, (std::map<std::string, std::string>{{"text", "hello world"}}));
}

TEST_F(XCallbackURLManagerTest, ErrorAnswersDescribeCodeAndMessage) {
    struct Case { const char* query; const char* description; };
    // A code that is present but empty still counts as a code, which is why the last description
    // has two spaces in a row.
    const Case cases[] = {
        {"", "Received unknown error from target app."},
        {"?code=42", "Received error with code 42 from target app."},
        {"?errorMessage=Oops", "Received error from target app: Oops."},
        {"?code=42&errorMessage=Oops", "Received error with code 42 from target app: Oops."},
        {"?code=", "Received error with code  from target app."},
    };
    for (const auto& c : cases) {
        // Each answer frees the manager for the next case. Were a call to stay active, the
        // following one would wait in the queue and its error would stay empty.
        auto call = queue("other://do");
        manager.handle(std::string("velmora://x-callback-url/error") + c.query);
        EXPECT_EQ(call->error, std::optional<std::string>(c.description)) << c.query;
    }
}

TEST_F(XCallbackURLManagerTest, CancellationsFailTheWaitingCallOnce) {
    auto cancelled = queue("other://a");
    EXPECT_TRUE(manager.handle("velmora://x-callback-url/cancel"));
    EXPECT_EQ(cancelled->error, "The x-callback-url operation was cancelled in the target app.");

    manager.applicationDidBecomeActive();
    auto returned = queue("other://b");
    // Posting the notification, instead of calling the method, also checks that the manager
    // listens for it. A call still waiting at that moment counts as abandoned.
    platform::NotificationCenter::defaultCenter().post(applicationDidBecomeActiveNotification);
    EXPECT_EQ(returned->error, "The x-callback-url operation was cancelled because you returned to Velmora.");
    // A late answer is consumed without effect.
    EXPECT_TRUE(manager.handle("velmora://x-callback-url/success?x=1"));
    // The one report is the cancellation; the late success added none.
    EXPECT_EQ(returned->reports, 1);
}

TEST_F(XCallbackURLManagerTest, URLsThatAreNoAnswerAreLeftAlone) {
    auto call = queue("other://a");
    // Near misses of an answer: another host, a trailing slash, an unknown action and no host.
    // Returning false leaves the link for other handlers.
    for (const char* url : {"velmora://other-host/success", "velmora://x-callback-url/success/",
                            "velmora://x-callback-url/finish", "velmora:///run/x"})
        EXPECT_FALSE(manager.handle(url)) << url;
    EXPECT_TRUE(manager.hasActiveCall());
    EXPECT_EQ(call->reports, 0);
}

TEST_F(XCallbackURLManagerTest, CallIntoOwnSchemeIsOpenedAndForgotten) {
    auto call = queue("velmora://x-callback-url/success");
    EXPECT_EQ(opener->opened.size(), 1u);
    // Such a call never becomes the waiting one, so the success link handled next has nobody to
    // report to.
    EXPECT_FALSE(manager.hasActiveCall());
    manager.handle("velmora://x-callback-url/success");
    EXPECT_EQ(call->reports, 0);
}

TEST_F(XCallbackURLManagerTest, NothingOpensWhileInactiveOrOutsideTheApp) {
    state = XCallbackURLManager::ApplicationState::inactive;
    queue("other://a");
    state = XCallbackURLManager::ApplicationState::noApplication;
    queue("other://b");
    EXPECT_TRUE(opener->opened.empty());
    // Both calls are kept, not dropped, and the activation below opens just the first because
    // calls go one at a time.
    EXPECT_EQ(manager.queuedCount(), 2u);
    state = XCallbackURLManager::ApplicationState::active;
    manager.applicationDidBecomeActive();
    EXPECT_EQ(opener->opened, std::vector<std::string>{"other://a"});
}

}  // namespace
}  // namespace velmora
