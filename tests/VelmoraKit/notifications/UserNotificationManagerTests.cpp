/*
 * Drives the notification manager against a store file in a temporary folder, with the platform's
 * authorization check replaced by a stub. Results come back through the main loop, so a test
 * starts a call and then runs the loop until the completion or an observer update arrives. The
 * store is filled and inspected directly through the center, which separates what the file holds
 * from what the manager lists. The cases cover scheduling, refreshing, a damaged store and
 * renaming a script.
 */
#include "VelmoraKit/notifications/UserNotificationManager.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using platform::NotificationAuthorizationStatus;
using Case = UserNotificationManagerError::Case;

namespace {

// Keeps one entry per call, so a test can check both how often it was told and how long the list
// was.
class Observer : public UserNotificationManagerObserver {
public:
    std::vector<size_t> updates;  // the number of entries each update carried
    void userNotificationManagerDidUpdate(UserNotificationManager&, const std::vector<GroupedUserNotification>& list) override {
        updates.push_back(list.size());
    }
};

class UserNotificationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        center = std::make_shared<platform::UserNotificationCenter>(makeTempDir("manager") / "UserNotifications.json");
        manager = UserNotificationManager::make(center);
        authorize(NotificationAuthorizationStatus::authorized);
    }
    // The check is set for the whole process, not for one manager, so the stub has to be taken out
    // again or it would reach later tests.
    void TearDown() override { platform::setNotificationAuthorizationCheck({}); }
    void authorize(NotificationAuthorizationStatus status, std::optional<std::string> error = std::nullopt) {
        // The answer is posted to the main queue and not given in place, so it arrives only while
        // the loop runs. Everything is captured by value because the closures outlive this call.
        platform::setNotificationAuthorizationCheck([status, error](platform::NotificationAuthorizationCompletion done) {
            platform::MainQueue::async([done, status, error] { done(status, error); });
        });
    }
    // Turns the completion into a return value, where an empty result means success. A separate
    // flag marks the end, since an empty error could not be told from an answer that has not come
    // yet.
    std::optional<UserNotificationManagerError> schedule(std::vector<platform::NotificationRequest> requests) {
        bool done = false;
        std::optional<UserNotificationManagerError> result;
        manager->scheduleAuthorizingIfNecessary(std::move(requests), [&](std::optional<UserNotificationManagerError> e) {
            result = e;
            done = true;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
        return result;
    }
    // First lets the background work finish, then runs the main loop so that whatever this work
    // posted there is handled too. The condition stays false, which makes the loop use its whole
    // time.
    void waitForQueue() {
        platform::UserNotificationCenter::workQueue().waitUntilAllOperationsAreFinished();
        runMainLoopUntil([] { return false; }, 50);
    }

    // The manager works on this same center, so changes made by either show up in the other's
    // store. A test that makes its own manager on another center must not look here for its
    // results.
    std::shared_ptr<platform::UserNotificationCenter> center;
    std::shared_ptr<UserNotificationManager> manager;
};

platform::NotificationRequest request(const std::string& id, std::optional<std::string> openURL = std::nullopt,
                                      std::optional<std::string> scriptName = std::nullopt) {
    UserNotificationUserInfo info;
    info.openURL = std::move(openURL);
    info.scriptName = std::move(scriptName);
    platform::NotificationRequest r;
    r.identifier = id;
    r.content.userInfo = info.rawRepresentation();
    // A daily trigger at 08:00. Some trigger is needed, because the manager leaves requests
    // without one out of its list.
    r.trigger = platform::CalendarTrigger{{{}, {}, {}, {}, 8, 0, {}, {}}, true};
    return r;
}

}  // namespace

TEST_F(UserNotificationManagerTest, SchedulesAfterTheAuthorizationCheck) {
    authorize(NotificationAuthorizationStatus::denied);
    auto error = schedule({request("a")});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Case::authorizationDenied);

    // The status says authorized but an error comes with it, and the error wins.
    authorize(NotificationAuthorizationStatus::authorized, "The bus went away");
    error = schedule({request("a")});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Case::failedAuthorizing);
    EXPECT_EQ(error->platformError, "The bus went away");
    // Neither refused attempt may leave a request behind.
    EXPECT_TRUE(center->pendingRequests().empty());

    authorize(NotificationAuthorizationStatus::authorized);
    // An empty batch is a success, not an error.
    EXPECT_EQ(schedule({}), std::nullopt);
    EXPECT_EQ(schedule({request("a"), request("b")}), std::nullopt);
    EXPECT_EQ(center->pendingRequests().size(), 2u);
}

TEST_F(UserNotificationManagerTest, AFailedAddStopsTheBatch) {
    const auto blocked = makeTempDir("blocked");
    // A plain file takes the place of the folder, so the store's path below it cannot be created.
    // Authorization still succeeds through the stub from SetUp, which leaves the write as the step
    // that fails.
    writeFile(blocked / "Library", "a file where the store's folder should be");
    manager = UserNotificationManager::make(std::make_shared<platform::UserNotificationCenter>(blocked / "Library" / "N.json"));
    auto error = schedule({request("a"), request("b")});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Case::failedAddingRequest);
    EXPECT_NE(error->platformError.find("Could not update the notifications"), std::string::npos);
}

TEST_F(UserNotificationManagerTest, RefreshGroupsAndTellsLiveObservers) {
    // Added straight to the store, without the manager and its authorization check.
    center->add({request("a"), request("b")});
    platform::NotificationRequest untriggered = request("c");
    untriggered.trigger.reset();
    center->add(untriggered);

    auto observer = std::make_shared<Observer>();
    auto released = std::make_shared<Observer>();
    manager->addObserver(observer);
    // Added twice on purpose: the single update expected below shows that an observer is
    // registered once.
    manager->addObserver(observer);
    manager->addObserver(released);
    // The manager must not keep observers alive, and a refresh has to pass over one that is gone.
    released.reset();
    manager->refresh();
    ASSERT_TRUE(runMainLoopUntil([&] { return !observer->updates.empty(); }));
    EXPECT_EQ(observer->updates, (std::vector<size_t>{2})) << "once, without the request that has no trigger";
    EXPECT_EQ(manager->groupedUserNotifications().size(), 2u);

    // The removal runs in the background, so the queue has to finish before the store is checked.
    manager->removePendingNotifications({"a"});
    waitForQueue();
    EXPECT_EQ(manager->groupedUserNotifications().size(), 2u) << "unchanged until the next refresh";
    // The two counts agree by chance: the list still holds a and b, while the store has lost a and
    // holds b and c.
    EXPECT_EQ(center->pendingRequests().size(), 2u);
}

// A store damaged while the app runs: the requests read before stay listed and go back
// into the store (so they are still delivered), the damaged file is kept aside, and the
// user is told once where. A removal that fails says why.
TEST_F(UserNotificationManagerTest, AStoreThatCannotBeReadKeepsWhatWasReadAndSaysSoOnce) {
    center->add({request("a"), request("b")});
    auto observer = std::make_shared<Observer>();
    manager->addObserver(observer);
    manager->refresh();
    // This first read gives the manager the two requests that it falls back on once the file is
    // damaged.
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 1; }));
    EXPECT_FALSE(manager->takeStoreNotice());

    writeFile(center->storeURL(), "{\"pending\": [ cut short");
    manager->refresh();
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 2; }));
    EXPECT_EQ(observer->updates, (std::vector<size_t>{2, 2}));
    EXPECT_EQ(manager->groupedUserNotifications().size(), 2u);
    // The loss was made good from memory, so it is reported as a notice and not as a read failure.
    EXPECT_FALSE(manager->readFailure());
    EXPECT_EQ(center->pendingRequests().size(), 2u);
    auto notice = manager->takeStoreNotice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->problem.find(center->storeURL().string()), std::string::npos) << notice->problem;
    // The file put aside keeps the damaged text byte for byte.
    EXPECT_EQ(readFile(notice->keptAs), "{\"pending\": [ cut short");
    EXPECT_FALSE(manager->takeStoreNotice()) << "told once";

    // The store's lock cannot be taken (a folder has its name): the removal fails, and
    // the caller hears why.
    std::optional<std::string> failure;
    const std::filesystem::path lock = center->storeURL().string() + ".lock";
    // Earlier writes may have left a lock file here. It has to go first, because create_directory
    // does not replace a file.
    std::filesystem::remove(lock);
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    manager->removePendingNotifications({"a"}, [&](const std::string& why) { failure = why; });
    ASSERT_TRUE(runMainLoopUntil([&] { return failure.has_value(); }));
    EXPECT_NE(failure->find("Could not update the notifications"), std::string::npos) << *failure;
}

// A store damaged before the app read it: scheduling through the app fails with the
// reason instead of moving the store aside, and the list's next read keeps it aside and
// tells the user.
TEST_F(UserNotificationManagerTest, AStoreDamagedBeforeAnyReadRefusesSchedulingAndIsReportedByTheList) {
    const std::string damaged = "{\"pending\": [{\"identifier\": \"a\", cut short";
    // Written before the manager has read anything, so there are no earlier requests to restore,
    // unlike in the test above.
    writeFile(center->storeURL(), damaged);
    auto failure = schedule({request("b")});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Case::failedAddingRequest);
    EXPECT_NE(failure->platformError.find(center->storeURL().string() + " could not be read"), std::string::npos)
        << failure->platformError;
    // The refused attempt leaves the damaged file in place, unchanged.
    EXPECT_EQ(readFile(center->storeURL()), damaged);

    auto observer = std::make_shared<Observer>();
    manager->addObserver(observer);
    manager->refresh();
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 1; }));
    auto notice = manager->takeStoreNotice();
    ASSERT_TRUE(notice) << "the user is told";
    EXPECT_NE(notice->problem.find(center->storeURL().string()), std::string::npos) << notice->problem;
    EXPECT_EQ(readFile(notice->keptAs), damaged);
    // With the damaged file out of the way the same request goes through; the empty result means
    // success.
    EXPECT_FALSE(schedule({request("b")}));
}

TEST_F(UserNotificationManagerTest, RenameRewritesBothLinkFormsAndTheScriptName) {
    // One request per situation: a query link with a script name, a path link alone, a link to
    // another script, and a script name without a link.
    center->add({request("query", "velmora:///run?scriptName=Old&foo=1", "Old"), request("path", "velmora:///run/Old"),
                 request("other", "velmora:///run?scriptName=Another"), request("named", std::nullopt, "Old")});
    auto observer = std::make_shared<Observer>();
    manager->addObserver(observer);
    manager->renameNotification("Old", "New Name");
    // Renaming ends with a refresh, so the first update shows that the store has been rewritten.
    ASSERT_TRUE(runMainLoopUntil([&] { return !observer->updates.empty(); }));

    std::map<std::string, UserNotificationUserInfo> infos;
    for (const auto& r : center->pendingRequests())
        infos[r.identifier] = UserNotificationUserInfo::fromRawRepresentation(r.content.userInfo);
    // Both link forms come out as the path form, with the space escaped as %20. The extra
    // parameter foo=1 is not carried over.
    EXPECT_EQ(infos["query"].openURL, "velmora:///run/New%20Name");
    EXPECT_EQ(infos["query"].scriptName, "New Name");
    EXPECT_EQ(infos["path"].openURL, "velmora:///run/New%20Name");
    EXPECT_EQ(infos["other"].openURL, "velmora:///run?scriptName=Another");
    EXPECT_EQ(infos["named"].scriptName, "New Name");
    // A request that had no link does not gain one by the rename.
    EXPECT_EQ(infos["named"].openURL, std::nullopt);
}

TEST_F(UserNotificationManagerTest, RenameDoesNothingWithoutAuthorization) {
    center->add(request("path", "velmora:///run/Old", "Old"));
    authorize(NotificationAuthorizationStatus::denied);
    auto observer = std::make_shared<Observer>();
    manager->addObserver(observer);
    manager->renameNotification("Old", "New");
    waitForQueue();
    // Something that must not happen cannot be waited for, so the loop gets extra time in which a
    // late update would show up.
    runMainLoopUntil([] { return false; }, 100);
    EXPECT_TRUE(observer->updates.empty()) << "no refresh either";
    auto info = UserNotificationUserInfo::fromRawRepresentation(center->pendingRequests()[0].content.userInfo);
    EXPECT_EQ(info.scriptName, "Old");
}
