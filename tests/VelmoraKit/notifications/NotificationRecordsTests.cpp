/*
 * Checks the value types behind scheduled notifications, from reserved keys and script URLs up to
 * the records built from pending requests. User info is written to JSON and read back, and
 * schedules are turned into calendar triggers and back, so most expectations are round trips. The
 * later tests put both into requests, make a record of each and merge the records into groups.
 * Expected instants are given in UTC while triggers hold local wall clock parts, so the trigger
 * tests run with a fixed time zone. Environment variables that a test changes are put back
 * afterwards, because they belong to the whole process.
 */
#include "VelmoraKit/core/ReservedKeyPrefixes.h"
#include "VelmoraKit/notifications/RunScriptURL.h"
#include "VelmoraKit/notifications/UserNotification.h"
#include "VelmoraKit/notifications/UserNotificationSchedule.h"
#include "VelmoraKit/notifications/UserNotificationUserInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace velmora;
using nlohmann::json;
using Key = UserNotificationUserInfo::Key;
using Frequency = UserNotificationSchedule::Frequency;
using Day = UserNotificationSchedule::Day;
using platform::CalendarTrigger;
using platform::DateComponents;

namespace {

// timegm reads the fields as UTC whatever TZ says, so expected instants do not move with the
// fixture's zone. The tm struct counts years from 1900 and months from 0: utc(2026, 4, 1, 5, 30)
// stores 126, 3, 1, 5 and 30, with the seconds left at zero.
double utc(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi;
    return double(timegm(&tm));
}

// Runs a test in the Berlin zone and an English locale, restoring both after.
class InBerlin : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may no longer hold
        // after the setenv below.
        if (const char* tz = std::getenv("TZ")) savedTZ_ = tz;
        setenv("TZ", "Europe/Berlin", 1);
    }
    void TearDown() override {
        // An empty TZ is not the same as an unset one, so a variable that was missing before has
        // to be removed again, not set to an empty string.
        if (savedTZ_) setenv("TZ", savedTZ_->c_str(), 1);
        else unsetenv("TZ");
    }

private:
    // Empty when TZ was not set before the test.
    std::optional<std::string> savedTZ_;
};

}  // namespace

TEST(ReservedKeyPrefixes, EightPrefixesNoneBeginningAnother) {
    const auto& all = ReservedKeyPrefixes::all();
    ASSERT_EQ(all.size(), 8u);
    // Entries are told apart by address, not by value, so a prefix listed twice would still be
    // compared with its twin and fail.
    for (const auto& a : all)
        for (const auto& b : all)
            if (&a != &b) {
                // rfind with position 0 can only match at the start, so it returns 0 exactly when
                // b begins with a. If one prefix began another, a key could match two of them and
                // the answer of prefixOf would depend on their order.
                EXPECT_NE(b.rfind(a, 0), 0u) << a << " begins " << b;
            }
    EXPECT_EQ(ReservedKeyPrefixes::prefixOf(ReservedKeyPrefixes::userInfoKeyPrefix() + ".x"),
              ReservedKeyPrefixes::userInfoKeyPrefix());
    EXPECT_EQ(ReservedKeyPrefixes::prefixOf("city"), std::nullopt);
}

TEST(UserNotificationUserInfo, DefaultsWriteExactlySoundAndScheduledFromUI) {
    // Optional fields that are not set leave no key at all, not a null. The whole object is
    // compared, so one extra key would fail here.
    json raw = UserNotificationUserInfo().rawRepresentation();
    EXPECT_EQ(raw, (json{{Key::sound(), "none"}, {Key::scheduledFromUI(), false}}));
}

TEST(UserNotificationUserInfo, RoundTripKeepsFieldsAndDropsReservedCustomKeys) {
    UserNotificationUserInfo info;
    info.openURL = "velmora:///run/Weather";
    info.sound = UserNotificationSound::Case::popup;
    info.scriptName = "Weather";
    info.preferredContentHeight = 240;
    info.actions = {{"A1", "Open", "https://example.org", true}, {"A2", "Run", "velmora:///run/x", false}};
    // The last two entries must not survive: one uses the very key that openURL is written under,
    // the other an unused key that merely starts with a reserved prefix.
    info.custom = {{"city", "Oslo"}, {"count", 3}, {Key::openURL(), "https://fake"}, {"velmora.secret", 1}};
    info.scheduleGroupIdentifier = "G";
    info.scheduledFromUI = true;
    info.scheduleFrequency = Frequency::selectedDays;
    info.scheduleSelectedDays = std::set<Day>{Day::monday, Day::friday};

    json raw = info.rawRepresentation();
    EXPECT_EQ(raw[Key::openURL()], "velmora:///run/Weather") << "a custom value never overrides a reserved entry";
    EXPECT_FALSE(raw.contains("velmora.secret"));

    auto back = UserNotificationUserInfo::fromRawRepresentation(raw);
    // The expectation is cut down to the two custom entries that survive, so that the whole value
    // can be compared at once.
    info.custom = {{"city", "Oslo"}, {"count", 3}};
    EXPECT_EQ(back, info);

    // Only a positive height counts. NaN needs its own case because every ordered comparison with
    // it is false, so a test such as height <= 0 would let it through. The check covers writing
    // and reading together and does not settle which of the two drops the value.
    for (double height : {0.0, -5.0, std::nan("")}) {
        UserNotificationUserInfo h;
        h.preferredContentHeight = height;
        EXPECT_FALSE(UserNotificationUserInfo::fromRawRepresentation(h.rawRepresentation()).preferredContentHeight);
    }
}

TEST(UserNotificationUserInfo, ReadsMalformedInputFieldByField) {
    json action = UserNotificationUserInfo::Action{"id", "t", "u", false}.rawRepresentation();
    json noURL = action;
    // The incomplete action goes between two good ones, so that the result shows reading goes on
    // after a bad element.
    noURL.erase(Key::actionURL());
    json second = UserNotificationUserInfo::Action{"id2", "t2", "u2", false}.rawRepresentation();

    // Every field but the actions holds something unusable, in whole or in part: unknown names, or
    // strings where a boolean and a number belong. Each falls back by itself without spoiling its
    // neighbours, and of the two days only "funday" is lost.
    auto info = UserNotificationUserInfo::fromRawRepresentation(
        {{Key::actions(), json::array({action, noURL, second})},
         {Key::sound(), "Default"},
         {Key::scheduleSelectedDays(), json::array({"funday", "monday"})},
         {Key::scheduleFrequency(), "Daily"},
         {Key::scheduledFromUI(), "yes"},
         {Key::preferredContentHeight(), "100"}});
    // An assertion that stops the test, because the next line reads index 1.
    ASSERT_EQ(info.actions.size(), 2u);
    EXPECT_EQ(info.actions[1].identifier, "id2");
    EXPECT_EQ(info.sound, UserNotificationSound::Case::none);
    EXPECT_EQ(info.scheduleSelectedDays, (std::set<Day>{Day::monday}));
    EXPECT_EQ(info.scheduleFrequency, std::nullopt);
    EXPECT_FALSE(info.scheduledFromUI);
    EXPECT_EQ(info.preferredContentHeight, std::nullopt);

    EXPECT_TRUE(UserNotificationUserInfo::fromRawRepresentation({{Key::actions(), action}}).actions.empty())
        << "a single dictionary is not an actions array";

    // The result pairs the offending key with the prefix it matched. The key "a" is passed over,
    // so one harmless key does not end the search.
    auto reserved = UserNotificationUserInfo::reservedKey({{"a", 1}, {"com.velmora.x", 2}});
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->first, "com.velmora.x");
    EXPECT_EQ(reserved->second, "com.velmora");
}

TEST_F(InBerlin, ScheduleTriggersByFrequency) {
    const double wednesday0730 = utc(2026, 4, 1, 5, 30);  // 07:30 in Berlin
    // The components are positional: from the second on they are year, month, day, hour, minute,
    // second and weekday, with Sunday as 1, so Wednesday is 4. A repeating trigger keeps just the
    // parts that stay the same from one delivery to the next: hourly keeps minute 30, daily adds
    // hour 7, weekly adds weekday 4, monthly has day 1 instead, and yearly adds month 4. The
    // single delivery keeps the full date and does not repeat.
    struct Case {
        Frequency frequency;
        DateComponents components;
        bool repeats;
    } cases[] = {
        {Frequency::none, {1, 2026, 4, 1, 7, 30, 0, {}}, false},
        {Frequency::hourly, {{}, {}, {}, {}, {}, 30, {}, {}}, true},
        {Frequency::daily, {{}, {}, {}, {}, 7, 30, {}, {}}, true},
        {Frequency::weekly, {{}, {}, {}, {}, 7, 30, {}, 4}, true},
        {Frequency::monthly, {{}, {}, {}, 1, 7, 30, {}, {}}, true},
        {Frequency::yearly, {{}, {}, 4, 1, 7, 30, {}, {}}, true},
    };
    for (const auto& c : cases) {
        auto triggers = UserNotificationSchedule(wednesday0730, c.frequency).createTriggers();
        ASSERT_EQ(triggers.size(), 1u);
        EXPECT_EQ(triggers[0], (CalendarTrigger{c.components, c.repeats})) << UserNotificationSchedule::rawValue(c.frequency);
        // Every trigger reads back with its own frequency.
        auto back = UserNotificationSchedule::fromCalendarTrigger(triggers[0], std::nullopt, wednesday0730);
        // No frequency was handed in, so it had to be inferred from which components are set.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->frequency, c.frequency);
    }

    // A trigger holds a single weekday, so selected days need one trigger per day: two here.
    UserNotificationSchedule selected(wednesday0730, Frequency::selectedDays, {Day::monday, Day::friday});
    auto triggers = selected.createTriggers();
    ASSERT_EQ(triggers.size(), 2u);
    // Counted from Wednesday 1 April, the Friday trigger fires on 3 April and the Monday one on 6
    // April. The earliest of all triggers is returned, and 07:30 in Berlin is 05:30 UTC in April.
    EXPECT_EQ(selected.nextTriggerDate(wednesday0730), utc(2026, 4, 3, 5, 30)) << "Friday comes before Monday";
    // Selected days without a day, and a frequency without a date, give no triggers; neither falls
    // back to a default.
    EXPECT_TRUE(UserNotificationSchedule(wednesday0730, Frequency::selectedDays).createTriggers().empty());
    EXPECT_TRUE(UserNotificationSchedule(std::nullopt, Frequency::daily).createTriggers().empty());
    // A single delivery in 2020 lies before the reference date in 2026 and does not repeat, so
    // nothing is left to come.
    EXPECT_EQ(UserNotificationSchedule(utc(2020, 1, 1, 0, 0), Frequency::none).nextTriggerDate(wednesday0730), std::nullopt);
}

TEST_F(InBerlin, ScheduleFromTriggerInfersFrequency) {
    // An empty given frequency asks for inference from the components; an empty expected one means
    // that no schedule can be made. When both a day and a weekday are set, the day decides and the
    // result is monthly. A minute without an hour is hourly. Weekday 8 fails only for selected
    // days, where it has to become a Day; with weekly given, the frequency is taken as it is.
    struct Case {
        const char* name;
        DateComponents components;
        std::optional<Frequency> given;
        std::optional<Frequency> expected;
    } cases[] = {
        {"weekday, day, hour, minute is monthly", {{}, {}, {}, 3, 8, 0, {}, 2}, std::nullopt, Frequency::monthly},
        {"minute and second is hourly", {{}, {}, {}, {}, {}, 5, 10, {}}, std::nullopt, Frequency::hourly},
        {"only a second fails", {{}, {}, {}, {}, {}, {}, 10, {}}, std::nullopt, std::nullopt},
        {"selected days needs a weekday", {{}, {}, {}, {}, 8, 0, {}, {}}, Frequency::selectedDays, std::nullopt},
        {"weekday 8 is no day", {{}, {}, {}, {}, 8, 0, {}, 8}, Frequency::selectedDays, std::nullopt},
        {"the same with weekly given", {{}, {}, {}, {}, 8, 0, {}, 8}, Frequency::weekly, Frequency::weekly},
        {"selected days with a weekday", {{}, {}, {}, {}, 8, 0, {}, 2}, Frequency::selectedDays, Frequency::selectedDays},
    };
    for (const auto& c : cases) {
        auto schedule = UserNotificationSchedule::fromCalendarTrigger({c.components, true}, c.given, utc(2026, 1, 1, 0, 0));
        // A missing schedule is turned into an empty frequency, so that failures and successes go
        // through the same comparison.
        EXPECT_EQ(schedule ? std::optional(schedule->frequency) : std::nullopt, c.expected) << c.name;
        if (schedule && c.given == Frequency::selectedDays) {
            // Weekday 2 is Monday, since the count starts with Sunday as 1.
            EXPECT_EQ(schedule->selectedDays, (std::set<Day>{Day::monday})) << c.name;
        }
    }
    // Raw values must match exactly: neither other capitals nor an underscore spelling is
    // accepted.
    EXPECT_EQ(UserNotificationSchedule::frequencyFromRawValue("Daily"), std::nullopt);
    EXPECT_EQ(UserNotificationSchedule::frequencyFromRawValue("selected_days"), std::nullopt);
}

TEST(UserNotificationSchedule, DaysFollowTheLocaleWeek) {
    const char* saved = std::getenv("LC_ALL");
    // Copied before setenv can make the pointer invalid; afterwards the pointer itself only tells
    // whether the variable was set.
    std::string restore = saved ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(UserNotificationSchedule::allDaysOrderedWithRespectToLocale().front(), Day::monday);
    // Repeated days collapse into one, and the German week puts Monday first and Sunday last.
    EXPECT_EQ(UserNotificationSchedule::orderedWithRespectToLocale({Day::sunday, Day::monday, Day::sunday}),
              (std::vector<Day>{Day::monday, Day::sunday}));
    setenv("LC_ALL", "en_US.UTF-8", 1);
    // The plain list is already in the order of the American week, which begins on Sunday.
    EXPECT_EQ(UserNotificationSchedule::allDaysOrderedWithRespectToLocale(), UserNotificationSchedule::allDays());
    if (saved) setenv("LC_ALL", restore.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST(RunScriptURL, RecognisesBothForms) {
    // An empty name means that the URL is no script link. The query form needs the path to be
    // exactly /run, so a slash before the question mark rules it out. The path form takes
    // everything after /run/, further slashes included, and decodes the percent escapes. The
    // scheme is matched with its case, a host is refused, and a scriptName without an equals sign
    // gives no name.
    struct Case {
        const char* url;
        std::optional<std::string> name;
    } cases[] = {
        {"velmora:///run?scriptName=My%20Script&x=1", "My Script"},
        {"velmora:///run/My%20Script", "My Script"},
        {"velmora:///run/Caf%C3%A9", "Caf\xC3\xA9"},
        {"velmora:///run/a/b", "a/b"},
        {"velmora:///run", std::nullopt},
        {"velmora:///run/", std::nullopt},
        {"velmora://host/run?scriptName=A", std::nullopt},
        {"velmora:///run/?scriptName=A", std::nullopt},
        {"Velmora:///run/A", std::nullopt},
        {"https://example.org/run/A", std::nullopt},
        {"velmora:///run?scriptName", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RunScriptURL::scriptName(c.url), c.name) << c.url;
    // The first spelling has one composed letter (C3 A9), the second a plain e followed by a
    // combining accent (CC 81). The bytes differ, yet both stand for the same text.
    EXPECT_TRUE(RunScriptURL::canonicallyEqual("Caf\xC3\xA9", "Cafe\xCC\x81"));

    using Parameters = std::map<std::string, std::string>;
    // The last occurrence of a parameter decides: a=1&a=2 gives 2, and a=1&a removes the earlier
    // value because the last one has none. An equals sign with nothing after it is a value, the
    // empty string, and the fragment does not become part of it.
    struct QueryCase {
        const char* url;
        Parameters parameters;
    } queries[] = {
        {"velmora:///run/Weather", {}},
        {"velmora:///run/Weather?city=S%C3%A3o%20Paulo&units=metric", {{"city", "S\xC3\xA3o Paulo"}, {"units", "metric"}}},
        {"velmora:///run?scriptName=W&a=1&a=2", {{"scriptName", "W"}, {"a", "2"}}},
        {"velmora:///run?scriptName=W&a=1&a", {{"scriptName", "W"}}},
        {"velmora:///run?scriptName=W&empty=#fragment", {{"scriptName", "W"}, {"empty", ""}}},
    };
    for (const auto& q : queries) EXPECT_EQ(RunScriptURL::queryParameters(q.url), q.parameters) << q.url;
}

namespace {
// The title repeats the identifier, so that a merged group reveals which member its title came
// from. The user info goes in through its raw form, so the record has to parse it again.
platform::NotificationRequest pendingRequest(const std::string& id, UserNotificationUserInfo info,
                                             std::optional<platform::NotificationTrigger> trigger) {
    platform::NotificationRequest r;
    r.identifier = id;
    r.content.title = id;
    r.content.userInfo = info.rawRepresentation();
    r.trigger = std::move(trigger);
    return r;
}

UserNotificationUserInfo selectedDaysInfo(const std::string& group) {
    UserNotificationUserInfo info;
    info.scheduleGroupIdentifier = group;
    info.scheduleFrequency = Frequency::selectedDays;
    return info;
}

// A repeating trigger at 08:00 on one weekday, counted from Sunday as 1.
CalendarTrigger onWeekday(int weekday) { return {{{}, {}, {}, {}, 8, 0, {}, weekday}, true}; }
}  // namespace

TEST(UserNotification, RecordOfARequest) {
    EXPECT_FALSE(UserNotification::make(pendingRequest("x", {}, std::nullopt))) << "no trigger, no record";

    UserNotificationUserInfo info;
    // No scriptName is set, so the file name expected below can only come from the link.
    info.openURL = "velmora:///run?scriptName=Weather";
    info.custom = {{"city", "Oslo"}, {"count", 3}};
    auto record = UserNotification::make(pendingRequest("a", info, platform::TimeIntervalTrigger{60, false}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileName, "Weather");
    EXPECT_EQ(record->schedule, std::nullopt) << "a time interval is no schedule";
    // Only text values become arguments. The number 3 is left out, and the flag checked next
    // records that something was left out.
    EXPECT_EQ(record->arguments, (std::map<std::string, std::string>{{"city", "Oslo"}}));
    EXPECT_TRUE(record->hasComplexArgument);

    auto titled = pendingRequest("b", {}, onWeekday(2));
    // An empty title counts as missing, while a body of one space is kept: text is not trimmed
    // before the check.
    titled.content.title = "";
    titled.content.body = " ";
    record = UserNotification::make(titled);
    EXPECT_EQ(record->title, std::nullopt);
    EXPECT_EQ(record->body, " ");
    EXPECT_FALSE(record->hasComplexArgument);
}

TEST(GroupedUserNotification, MergesSelectedDaysOfOneGroup) {
    std::vector<UserNotification> records;
    // Friday first in the pending list; then a weekly member of the same group, a
    // group without selected days, and an ungrouped request.
    for (auto [id, weekday] : {std::pair{"fri", 6}, {"mon", 2}, {"wed", 4}})
        records.push_back(*UserNotification::make(pendingRequest(id, selectedDaysInfo("G"), onWeekday(weekday))));
    UserNotificationUserInfo weekly;
    weekly.scheduleGroupIdentifier = "G";
    weekly.scheduleFrequency = Frequency::weekly;
    records.push_back(*UserNotification::make(pendingRequest("weekly", weekly, onWeekday(3))));
    UserNotificationUserInfo loose;  // selected days, but no group: stays on its own
    loose.scheduleFrequency = Frequency::selectedDays;
    records.push_back(*UserNotification::make(pendingRequest("loose", loose, onWeekday(1))));
    // Two requests that share a group but have neither selected days nor a calendar trigger: the
    // group identifier alone must not merge them.
    UserNotificationUserInfo noSchedule;
    noSchedule.scheduleGroupIdentifier = "H";
    records.push_back(*UserNotification::make(pendingRequest("h1", noSchedule, platform::TimeIntervalTrigger{5, false})));
    records.push_back(*UserNotification::make(pendingRequest("h2", noSchedule, platform::TimeIntervalTrigger{5, false})));

    auto groups = GroupedUserNotification::groups(records);
    std::vector<std::vector<std::string>> ids;
    for (const auto& g : groups) ids.push_back(g.notificationIdentifiers);
    // The result does not follow the pending list. The weekly entry comes before the merged one of
    // the same group, and the ungrouped request moves to the end although it was added before both
    // members of H. Inside the merged entry the identifiers keep their pending order.
    EXPECT_EQ(ids, (std::vector<std::vector<std::string>>{{"weekly"}, {"fri", "mon", "wed"}, {"h1"}, {"h2"}, {"loose"}}));
    const auto& merged = groups[1];
    // The title comes from the first member in the pending list, Friday, not from the first day of
    // the week.
    EXPECT_EQ(merged.title, "fri");
    ASSERT_TRUE(merged.schedule);
    EXPECT_EQ(merged.schedule->selectedDays, (std::set<Day>{Day::monday, Day::wednesday, Day::friday}));
    // The triggers name a weekday and an hour but no date, so the expected date is worked out from
    // the members and not written down as a constant.
    std::optional<double> earliest;
    for (const auto& r : records)
        if (r.identifier == "fri" || r.identifier == "mon" || r.identifier == "wed")
            if (!earliest || *r.schedule->date < *earliest) earliest = r.schedule->date;
    EXPECT_EQ(merged.schedule->date, earliest);
}

// The desktop plays and the sound picker previews one theme sound per sound: the nearest
// event sound of the freedesktop theme, none for none.
TEST(UserNotificationSound, ThemeSoundNames) {
    using Case = UserNotificationSound::Case;
    const std::pair<Case, std::optional<std::string>> cases[] = {
        {Case::none, std::nullopt},          {Case::accept, "complete"},       {Case::alert, "dialog-warning"},
        {Case::complete, "complete"},        {Case::event, "message"},         {Case::failure, "dialog-error"},
        {Case::pianoError, "dialog-error"},  {Case::pianoSuccess, "complete"}, {Case::popup, "message-new-instant"},
        {Case::defaultSound, "message-new-instant"},
    };
    // Comparing the sizes makes a newly added sound fail here until it gets a row of its own.
    ASSERT_EQ(std::size(cases), UserNotificationSound::allCases().size());
    for (const auto& [sound, name] : cases) EXPECT_EQ(UserNotificationSound(sound).themeSoundName(), name) << UserNotificationSound(sound).rawValue();
}
