// The notification editor's form: what a new and an edited notification start with, what
// counts as an edit, and the requests a save and a test make from it.

#include "Velmora/notifications/model/AddNotificationForm.h"
#include "Velmora/notifications/model/NotificationDateText.h"
#include "VelmoraKit/notifications/URLSchemeCreator.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Day = UserNotificationSchedule::Day;
using Frequency = UserNotificationSchedule::Frequency;

// Passed as the current time to the forms built in this file, so expected dates such as now + 300
// can be written exactly and don't depend on when the test runs.
constexpr double now = 1797415650;  // 2026-12-16 11:07:30 in Berlin

// Gives request identifiers that can be predicted. The count sits behind a shared pointer because
// std::function may copy the lambda, and the copies must go on from one another. It is raised
// before it is read, so the first call gives "id-1"; a new counter() starts over from there.
std::function<std::string()> counter() {
    auto next = std::make_shared<int>(0);
    return [next] { return "id-" + std::to_string(++*next); };
}

TEST(AddNotificationForm, ANewNotificationWithAndWithoutAScript) {
    // No script, no group to edit: the emptiest start a form can have. Until a script is picked
    // there is nothing to run, so neither saving nor testing is offered.
    AddNotificationForm picking(std::nullopt, true, std::nullopt, now);
    EXPECT_FALSE(picking.canSave());
    EXPECT_FALSE(picking.hasTestNotificationSection());
    EXPECT_FALSE(picking.isEditing());
    // The default schedule is 300 seconds after the time passed in, does not repeat, and already
    // has the seven days selected although a frequency of none makes no use of them.
    EXPECT_EQ(picking.schedule().date, now + 300);
    EXPECT_EQ(picking.schedule().frequency, Frequency::none);
    EXPECT_EQ(picking.schedule().selectedDays.size(), 7u);
    // The title's form follows the frequency: a schedule that doesn't repeat shows the entire
    // date, while the daily one further down shows the time of day and leaves the repeat to the
    // subtitle.
    EXPECT_EQ(picking.scheduleDetailTitle(now), notificationEntireDateText(now + 300));
    EXPECT_EQ(picking.scheduleDetailSubtitle(), std::nullopt);
    // Without a script the user info is empty.
    EXPECT_EQ(picking.makeUserInfo(), nlohmann::json::object());
    picking.pickScript("Plants");
    EXPECT_TRUE(picking.canSave());
    EXPECT_TRUE(picking.hasTestNotificationSection());
    EXPECT_TRUE(picking.didEdit());

    // A script handed to the constructor is part of the starting state and is no edit, unlike the
    // same script picked afterwards with pickScript.
    AddNotificationForm daily("Plants", false, std::nullopt, now);
    EXPECT_FALSE(daily.didEdit());
    daily.setSchedule(UserNotificationSchedule(now + 600, Frequency::daily));
    EXPECT_EQ(daily.scheduleDetailTitle(now), notificationTimeText(now + 600));
    EXPECT_EQ(daily.scheduleDetailSubtitle(), "Daily");
}

// A text past the limit is refused with a message naming the field and the limit, not
// cut: the first field that is too long is named.
TEST(AddNotificationForm, ATextLongerThanTheLimitIsNamedNotCut) {
    // The two sides of the boundary: a text of exactly the maximum passes, one character more is
    // refused.
    const std::string limit(AddNotificationForm::maximumTextLength, 'a');
    const std::string over(AddNotificationForm::maximumTextLength + 1, 'b');
    // The expected messages spell out 4000 and the non-ASCII row counts to 4000, so a change of
    // maximumTextLength needs these rows changed by hand. The limit holds for each field by
    // itself: the first row has a title and a body of 4000 each, 8000 together, and gets no
    // message. With both the subtitle and the body too long, the subtitle is named.
    struct Case {
        const char* name;
        std::string title, subtitle, body;
        std::optional<std::string> message;
    } cases[] = {
        {"all within", limit, "", limit, std::nullopt},
        {"the body", "t", "", over, "\u201CBody\u201D is longer than 4000 characters, the most a notification\u2019s text may have."},
        {"the subtitle before the body", "t", over, over,
         "\u201CSubtitle\u201D is longer than 4000 characters, the most a notification\u2019s text may have."},
        // Characters, not bytes: 4000 two-byte letters fit.
        {"non-ASCII", [] { std::string s; for (int i = 0; i < 4000; ++i) s += "\u00E4"; return s; }(), "", "", std::nullopt},
    };
    // A fresh form per row, so that a long text from one row cannot cause the message of the next.
    for (const auto& c : cases) {
        AddNotificationForm form("Plants", false, std::nullopt, now);
        form.setTitle(c.title);
        form.setSubtitle(c.subtitle);
        form.setBody(c.body);
        EXPECT_EQ(form.tooLongTextMessage(), c.message) << c.name;
    }
}

// The form takes its starting values from the group instead of the defaults, so the schedule is
// the group's weekly one at now + 3600 and not now + 300. What the group leaves unset, here the
// subtitle, stays unset and does not become an empty string.
TEST(AddNotificationForm, AnEditedNotificationStartsFromItsGroup) {
    GroupedUserNotification group;
    group.title = "Water";
    group.body = "The plants";
    group.sound = UserNotificationSound::Case::popup;
    group.schedule = UserNotificationSchedule(now + 3600, Frequency::weekly);
    // Written out of order on purpose for the check below: the form lists the arguments by key, as
    // a, b, c, which gives the rows a fixed order to be edited by index.
    group.arguments = {{"b", "2"}, {"a", "1"}, {"c", "3"}};
    group.actions = {UserNotificationUserInfo::Action::make("Open", "https://example.com", true)};
    group.richNotificationScriptName = "Plants";
    group.notificationIdentifiers = {"old-1", "old-2"};
    AddNotificationForm form("Plants", false, group, now);
    EXPECT_TRUE(form.isEditing());
    EXPECT_EQ(form.notificationTitle(), "Water");
    EXPECT_EQ(form.notificationSubtitle(), std::nullopt);
    EXPECT_EQ(form.sound(), UserNotificationSound::Case::popup);
    EXPECT_TRUE(form.isRichNotification());
    EXPECT_EQ(form.schedule(), *group.schedule);
    EXPECT_EQ(form.arguments().pairs(), (std::vector<KeyValuePair>{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(form.actions(), (std::vector<NotificationFormAction>{{"Open", "https://example.com", true}}));
    // These go to saveNotificationRequests along with the new requests, so that the old ones can
    // be removed once the new ones are in place.
    EXPECT_EQ(form.identifiersToReplace(), group.notificationIdentifiers);
    // An edit is saved under a new group identifier.
    EXPECT_EQ(form.scheduleGroupIdentifier().size(), 36u);
    // Two forms opened on the same group get different identifiers, so each form makes its own and
    // does not take it from the group.
    EXPECT_NE(AddNotificationForm("Plants", false, group, now).scheduleGroupIdentifier(), form.scheduleGroupIdentifier());
}

TEST(AddNotificationForm, TheEditorsTitleAndTheRowsTexts) {
    AddNotificationForm adding("Plants", true, std::nullopt, now);
    EXPECT_EQ(adding.screenTitle(), "Add Notification");
    // Having a group is what makes it an edit; a default-constructed one with nothing filled in is
    // enough.
    EXPECT_EQ(AddNotificationForm("Plants", false, GroupedUserNotification{}, now).screenTitle(), "Edit Notification");

    // An empty body shows the script's name, which the notification shows instead.
    EXPECT_EQ(adding.bodyPlaceholder(), "Plants");
    // With no script there is no name to show, so there is no placeholder at all. It is worked out
    // from the current script, and so follows pickScript.
    AddNotificationForm picking(std::nullopt, true, std::nullopt, now);
    EXPECT_EQ(picking.bodyPlaceholder(), std::nullopt);
    picking.pickScript("Garden");
    EXPECT_EQ(picking.bodyPlaceholder(), "Garden");

    // The schedule row is named with its date, and its frequency when it repeats.
    EXPECT_EQ(adding.scheduleRowName(now), "Schedule: " + adding.scheduleDetailTitle(now));
    adding.setSchedule(UserNotificationSchedule(now + 600, Frequency::weekly));
    // For a repeating schedule the subtitle is joined on after a comma, so the name of the row
    // carries both texts shown in it.
    EXPECT_EQ(adding.scheduleRowName(now), "Schedule: " + adding.scheduleDetailTitle(now) + ", " + *adding.scheduleDetailSubtitle());
    EXPECT_NE(adding.scheduleDetailSubtitle(), std::nullopt);

    EXPECT_EQ(notificationEditorRemoveTitle("Open site"), "Remove Open site");
}

// Each change is made to a fresh form, and didEdit is read afterwards. Calling a setter counts
// even when the value is empty, as the title row shows, whereas a change aimed at an index that
// doesn't exist does not count.
TEST(AddNotificationForm, WhatCountsAsAnEdit) {
    struct Case {
        const char* name;
        std::function<void(AddNotificationForm&)> change;
        bool edits;
    } cases[] = {
        {"title", [](auto& f) { f.setTitle(""); }, true},
        {"sound", [](auto& f) { f.setSound(UserNotificationSound::Case::alert); }, true},
        {"rich switch", [](auto& f) { f.setRichNotification(true); }, true},
        {"an action", [](auto& f) { f.appendAction({"A", "x://", false}); }, true},
        {"an argument", [](auto& f) { f.editArguments(KeyValueEdit::add()); }, true},
        {"an argument outside the list", [](auto& f) { f.editArguments(KeyValueEdit::remove(0)); }, false},
        {"reordering the actions", [](auto& f) { f.moveAction(0, 1); }, false},
        {"an action outside the list", [](auto& f) { f.deleteAction(7); }, false},
    };
    // Two actions are needed for moveAction(0, 1) to have something to move; index 7 in the delete
    // row is then outside the list. The arguments stay empty, which makes removing argument 0 a
    // change outside the list too.
    GroupedUserNotification group;
    group.actions = {UserNotificationUserInfo::Action::make("A", "x://a", false),
                     UserNotificationUserInfo::Action::make("B", "x://b", false)};
    for (const auto& c : cases) {
        AddNotificationForm form("Plants", false, group, now);
        c.change(form);
        EXPECT_EQ(form.didEdit(), c.edits) << c.name;
    }
    // The table shows that a reorder is not counted as an edit; this shows that it does take
    // effect, so didEdit being false does not mean the form is unchanged.
    AddNotificationForm form("Plants", false, group, now);
    form.moveAction(0, 1);
    EXPECT_EQ(form.actions().front().title, "B");
}

TEST(AddNotificationForm, ArgumentsWithAKeyAndAValueLaterKeysWin) {
    AddNotificationForm form("Plants", false, std::nullopt, now);
    // Of these six rows just 0 and 3 have both a key and a value that are neither missing nor
    // empty. Both use the key a, and the later one wins, which gives a = 3.
    const std::vector<KeyValuePair> rows{{"a", "1"}, {"", "2"}, {"b", ""}, {"a", "3"}, {std::nullopt, "4"}, {"c", std::nullopt}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An add without a pair appends an empty row, so row i exists by the time it is updated.
        form.editArguments(KeyValueEdit::add());
        form.editArguments(KeyValueEdit::update(i, rows[i]));
    }
    EXPECT_EQ(form.argumentsDictionary(), (std::map<std::string, std::string>{{"a", "3"}}));
    // Index 3 is still the second a, because incomplete rows stay in the list and are skipped just
    // when the dictionary is made. With it gone the earlier a = 1 shows through again, so the
    // duplicate had been hidden and not overwritten.
    form.editArguments(KeyValueEdit::remove(3));
    EXPECT_EQ(form.argumentsDictionary(), (std::map<std::string, std::string>{{"a", "1"}}));
}

TEST(AddNotificationForm, RequestsOfASave) {
    AddNotificationForm form("Plants", false, std::nullopt, now);
    // Monday has no effect on a daily schedule, which makes a single request, but it is still
    // stored in the user info and read back below.
    form.setSchedule(UserNotificationSchedule(now + 600, Frequency::daily, {Day::monday}));
    auto requests = form.makeNotificationRequests(false, counter());
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.identifier, "id-1");
    // A body never entered is the script's name; no category without actions or rich content.
    EXPECT_EQ(request.content.body, "Plants");
    EXPECT_EQ(request.content.title, "");
    EXPECT_EQ(request.content.categoryIdentifier, "");
    EXPECT_EQ(request.content.sound, std::nullopt);
    ASSERT_TRUE(request.trigger);
    EXPECT_EQ(std::get<platform::CalendarTrigger>(*request.trigger), form.schedule().createTriggers().at(0));
    // The user info is decoded again instead of compared as raw data, so this also covers the way
    // from the form through the stored form and back.
    const auto info = UserNotificationUserInfo::fromRawRepresentation(request.content.userInfo);
    EXPECT_EQ(info.openURL, URLSchemeCreator::urlForRunningScript("Plants"));
    EXPECT_TRUE(info.scheduledFromUI);
    EXPECT_EQ(info.scheduleFrequency, Frequency::daily);
    EXPECT_EQ(info.scheduleSelectedDays, std::set<Day>{Day::monday});
    EXPECT_EQ(info.scheduleGroupIdentifier, form.scheduleGroupIdentifier());
    // The script's name is stored for rich content, which is off here. After
    // setRichNotification(true) the same field holds "Plants".
    EXPECT_EQ(info.scriptName, std::nullopt);

    // Selected days: one request per day, all of one group.
    form.setSchedule(UserNotificationSchedule(now + 600, Frequency::selectedDays, {Day::monday, Day::friday}));
    // An empty body that was set is kept empty. The script's name stands in just for a body that
    // was never entered, as in the first save above.
    form.setBody("");
    form.setSound(UserNotificationSound::Case::popup);
    form.setRichNotification(true);
    // Two selected days give two triggers and so two requests. The counter is a new one, so they
    // are numbered id-1 and id-2.
    requests = form.makeNotificationRequests(false, counter());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].identifier, "id-2");
    // The group identifier is part of the content, so equal contents also mean that both days
    // belong to one group; the requests are told apart by their identifiers.
    EXPECT_EQ(requests[0].content, requests[1].content);
    EXPECT_EQ(requests[0].content.body, "");
    EXPECT_EQ(requests[0].content.sound, (platform::NotificationSoundSpec{false, "popup.caf"}));
    EXPECT_EQ(requests[0].content.categoryIdentifier, UserNotificationCategory::scriptContent());
    EXPECT_EQ(UserNotificationUserInfo::fromRawRepresentation(requests[0].content.userInfo).scriptName, "Plants");

    // An action alone sets the category, and comes through with its flag.
    AddNotificationForm withAction("Plants", false, std::nullopt, now);
    withAction.appendAction({"Open", "https://example.com", true});
    withAction.editArguments(KeyValueEdit::add({"room", "kitchen"}));
    // Called without an identifier source, which is optional; the identifiers are of no interest
    // here.
    const auto content = withAction.makeNotificationRequests(false).at(0).content;
    EXPECT_EQ(content.categoryIdentifier, UserNotificationCategory::scriptContent());
    const auto actionInfo = UserNotificationUserInfo::fromRawRepresentation(content.userInfo);
    ASSERT_EQ(actionInfo.actions.size(), 1u);
    EXPECT_EQ(actionInfo.actions[0].url, "https://example.com");
    EXPECT_TRUE(actionInfo.actions[0].destructive);
    // Arguments from the form come back as the custom part of the user info, apart from the fields
    // the app itself stores there.
    EXPECT_EQ(actionInfo.custom, (nlohmann::json{{"room", "kitchen"}}));
}

TEST(AddNotificationForm, ATestIsOneRequestHalfASecondLater) {
    AddNotificationForm form("Plants", false, std::nullopt, now);
    // Saved, this schedule would make two requests, one for Monday and one for Friday. The test
    // flag sets the schedule aside for a single interval trigger of 0.5 seconds.
    form.setSchedule(UserNotificationSchedule(now + 600, Frequency::selectedDays, {Day::monday, Day::friday}));
    const auto requests = form.makeNotificationRequests(true);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::get<platform::TimeIntervalTrigger>(*requests[0].trigger), (platform::TimeIntervalTrigger{0.5, false}));
    // A schedule that makes no trigger makes no request.
    form.setSchedule(UserNotificationSchedule(std::nullopt, Frequency::daily));
    // A daily schedule without a date has no time to fire at. The result is an empty list and not
    // an error, so a caller has to expect that there may be nothing to schedule.
    EXPECT_TRUE(form.makeNotificationRequests(false).empty());
}

}  // namespace
}  // namespace velmora
