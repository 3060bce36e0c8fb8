// Saving a notification against a real store whose centre fails partway: a failed save
// leaves exactly the old requests pending (nothing duplicated, nothing lost), a later save
// replaces them, and test notifications take their predecessor off the delivered list.

#include "Velmora/notifications/model/AddNotificationForm.h"
#include "Velmora/notifications/model/NotificationSaving.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using namespace velmora::test;
using Case = UserNotificationManagerError::Case;
using Day = UserNotificationSchedule::Day;
using Frequency = UserNotificationSchedule::Frequency;

// Adds requests to a real store one at a time, as the manager does, and fails the
// `failAt`-th add of each batch (0: none). Completes at once.
class FailingCentre : public NotificationScheduling {
public:
    explicit FailingCentre(std::filesystem::path store) : centre(std::move(store)) {}
    // A denial comes before anything is added, so the store is untouched. A failed add stops the
    // batch but leaves the earlier ones in the store: with failAt 2 the first request is already
    // pending when the error is reported. Taking it back is up to the caller, which is what the
    // save tests are after. A completion with std::nullopt means success.
    void scheduleAuthorizingIfNecessary(std::vector<platform::NotificationRequest> requests, Completion completion) override {
        if (denied) return completion(UserNotificationManagerError{Case::authorizationDenied, {}});
        // Local to the call, so failAt counts from the start of each batch and keeps applying
        // until a test changes it.
        int count = 0;
        for (const auto& request : requests) {
            if (++count == failAt) return completion(UserNotificationManagerError{Case::failedAddingRequest, "disk full"});
            centre.add(request);
        }
        completion(std::nullopt);
    }
    void removePendingNotifications(std::vector<std::string> identifiers) override { centre.removePending(identifiers); }
    void removeDeliveredNotifications(std::vector<std::string> identifiers) override {
        // Each call is kept as its own entry, so a test can see how often something was removed
        // and not just what.
        removedDelivered.push_back(identifiers);
        centre.removeDelivered(identifiers);
    }

    // Sorted, so that comparisons depend on which requests are pending and not on the order the
    // store returns them in.
    std::vector<std::string> pending() const {
        std::vector<std::string> ids;
        for (const auto& request : centre.pendingRequests()) ids.push_back(request.identifier);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    platform::UserNotificationCenter centre;
    int failAt = 0;
    bool denied = false;
    std::vector<std::vector<std::string>> removedDelivered;
};

// Like a plain counter but with a prefix, which shows in the pending list which save or test a
// request came from.
std::function<std::string()> counter(const std::string& prefix) {
    auto next = std::make_shared<int>(0);
    return [next, prefix] { return prefix + std::to_string(++*next); };
}

// Runs a whole save and returns its error, or std::nullopt on success. The scheduling passed in
// must complete before saveNotificationRequests returns, as FailingCentre does, because the
// outcome is read straight afterwards and the completion refers to a local variable.
std::optional<UserNotificationManagerError> save(const std::shared_ptr<NotificationScheduling>& scheduling,
                                                 const AddNotificationForm& form, const std::string& prefix) {
    // The outer optional tells whether the completion ran, the inner one whether it brought an
    // error. With one level, a save that never completed would look like a success.
    std::optional<std::optional<UserNotificationManagerError>> outcome;
    saveNotificationRequests(scheduling, form.makeNotificationRequests(false, counter(prefix)), form.identifiersToReplace(),
                             [&](auto error) { outcome = error; });
    EXPECT_TRUE(outcome) << "the save never completed";
    return outcome.value_or(std::nullopt);
}

TEST(NotificationSaving, WhatTheUserIsToldWhenSchedulingFails) {
    struct Row {
        Case kind;
        const char* title;
        bool offersSystemSettings;
    } rows[] = {
        {Case::failedAddingRequest, "Could Not Schedule Notification", false},
        {Case::authorizationDenied, "Notifications Are Off", true},
        {Case::failedAuthorizing, "Could Not Request Permission", false},
        {Case::unknownAuthorizationStatus, "Could Not Request Permission", false},
    };
    for (const auto& row : rows) {
        // Names the row in the output of any check that fails within this pass.
        SCOPED_TRACE(row.title);
        const auto alert = schedulingErrorAlert(UserNotificationManagerError{row.kind, "disk full"});
        EXPECT_EQ(alert.title, row.title);
        EXPECT_FALSE(alert.message.empty());
        EXPECT_EQ(alert.offersSystemSettings, row.offersSystemSettings);
    }
    // Each failure has its own message.
    EXPECT_NE(schedulingErrorAlert({Case::failedAddingRequest, {}}).message, schedulingErrorAlert({Case::authorizationDenied, {}}).message);
    EXPECT_NE(schedulingErrorAlert({Case::failedAddingRequest, {}}).message, schedulingErrorAlert({Case::failedAuthorizing, {}}).message);
}

TEST(NotificationSaving, AFailedSaveLeavesTheOldNotificationAlone) {
    auto centre = std::make_shared<FailingCentre>(makeTempDir("saving") / "UserNotifications.json");
    // Three selected days, so the first save makes three requests, old-1 to old-3. A set of
    // several is needed to see whether a failed save loses or doubles part of it.
    const UserNotificationSchedule days(1'800'000'000, Frequency::selectedDays, {Day::monday, Day::wednesday, Day::friday});
    AddNotificationForm created("Plants", false);
    created.setSchedule(days);
    ASSERT_EQ(save(centre, created, "old-"), std::nullopt);
    ASSERT_EQ(centre->pending(), (std::vector<std::string>{"old-1", "old-2", "old-3"}));

    // Stands for the notification just saved, as the list would hand it to the editor. Its
    // identifiers must be the ones that are pending, since the form passes them on as those to
    // replace.
    GroupedUserNotification group;
    group.fileName = "Plants";
    group.schedule = days;
    group.notificationIdentifiers = {"old-1", "old-2", "old-3"};
    AddNotificationForm edited("Plants", false, group);
    // Two days instead of three, so the new set differs from the old in size as well as in names,
    // and failing at the second request means failing at the last.
    edited.setSchedule(UserNotificationSchedule(1'800'000'000, Frequency::selectedDays, {Day::tuesday, Day::thursday}));

    // The attempts share one store and run in this order. The failures must leave it as they found
    // it for the next one to start from the old three; the success comes last because it removes
    // them. In the first attempt new-1 is added, the second add fails, and new-1 is taken back.
    struct Attempt {
        const char* name;
        int failAt;
        bool denied;
        std::optional<Case> error;
        std::vector<std::string> pending;
    } attempts[] = {
        {"adding stops at the second request: the first is taken back", 2, false, Case::failedAddingRequest,
         {"old-1", "old-2", "old-3"}},
        {"adding fails at once", 1, false, Case::failedAddingRequest, {"old-1", "old-2", "old-3"}},
        {"notifications are off", 0, true, Case::authorizationDenied, {"old-1", "old-2", "old-3"}},
        {"then it succeeds: the new set replaces the old", 0, false, std::nullopt, {"new-1", "new-2"}},
    };
    for (const auto& attempt : attempts) {
        centre->failAt = attempt.failAt;
        centre->denied = attempt.denied;
        // Each attempt numbers its requests from new-1 again, so a request left behind by a failed
        // one would show up in the pending list checked below.
        const auto error = save(centre, edited, "new-");
        EXPECT_EQ(error ? std::optional<Case>(error->kind) : std::nullopt, attempt.error) << attempt.name;
        EXPECT_EQ(centre->pending(), attempt.pending) << attempt.name;
    }
}

TEST(NotificationSaving, TheManagerTakesBackWhatItAddedBeforeAFailure) {
    // The real manager over a store that cannot be written: it reports the failure on
    // the main queue, after its work queue, and the save's rollback goes the same way.
    const auto blocked = makeTempDir("blocked");
    // A regular file takes the name of the folder that the store's path runs through, so the store
    // cannot be written there.
    writeFile(blocked / "Library", "a file where the store's folder should be");
    auto manager = UserNotificationManager::make(std::make_shared<platform::UserNotificationCenter>(blocked / "Library" / "N.json"));
    // Answers through the main queue and not at once, so the save can't finish before the loop
    // below runs. The check is set for the whole process and has to be reset at the end.
    platform::setNotificationAuthorizationCheck([](platform::NotificationAuthorizationCompletion done) {
        platform::MainQueue::async([done] { done(platform::NotificationAuthorizationStatus::authorized, std::nullopt); });
    });
    AddNotificationForm form("Plants", false);
    // Kept apart from the error, because an empty error is also what a success would bring.
    bool done = false;
    std::optional<UserNotificationManagerError> error;
    saveNotificationRequests(std::make_shared<ManagerNotificationScheduling>(manager), form.makeNotificationRequests(false), {},
                             [&](auto e) {
                                 error = e;
                                 done = true;
                             });
    // The completion arrives on the main queue, so the loop has to be run here for it to be
    // delivered. This is an expectation and not an assertion, so that the authorization check is
    // reset on the next line even when the wait fails.
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    platform::setNotificationAuthorizationCheck({});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Case::failedAddingRequest);
    // The rollback may still have work queued after the failure was reported; waiting for it keeps
    // that work from running on into the next test.
    platform::UserNotificationCenter::workQueue().waitUntilAllOperationsAreFinished();
}

TEST(NotificationSaving, TestNotificationsReplaceTheirPredecessor) {
    auto centre = std::make_shared<FailingCentre>(makeTempDir("tests") / "UserNotifications.json");
    AddNotificationForm form("Plants", false);
    {
        // The inner block ends the sender's life while the centre lives on, so what its
        // destruction removes can be checked afterwards: second-1, the last test it sent.
        TestNotificationSender sender(centre);
        sender.send(form.makeNotificationRequests(true, counter("first-")), {});
        // The first test has no predecessor, so nothing is taken off the delivered list; its
        // identifier is remembered for the next send.
        EXPECT_TRUE(centre->removedDelivered.empty());
        EXPECT_EQ(sender.previousTestNotificationIdentifiers(), std::vector<std::string>{"first-1"});
        // Sending again removes first-1 and remembers second-1 in its place, so at most one test
        // notification of this sender stays on the list.
        sender.send(form.makeNotificationRequests(true, counter("second-")), {});
        EXPECT_EQ(centre->removedDelivered, (std::vector<std::vector<std::string>>{{"first-1"}}));
    }
    // The editor's end takes the last one off.
    EXPECT_EQ(centre->removedDelivered, (std::vector<std::vector<std::string>>{{"first-1"}, {"second-1"}}));
}

}  // namespace
}  // namespace velmora
