// The schedule picker's rows and values: which rows each tap opens or closes, which
// value a frequency builds its schedule from, what is handed back and when. The tests
// run in Europe/Berlin (set by CTest), where 2026-12-16 11:07:30 is `now`.

#include "Velmora/notifications/model/NotificationDateText.h"
#include "Velmora/notifications/model/NotificationSchedulePickerModel.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Model = NotificationSchedulePickerModel;
using Kind = Model::FrequencyCell::Kind;
using Day = UserNotificationSchedule::Day;
using Frequency = UserNotificationSchedule::Frequency;

constexpr double now = 1797415650;          // 2026-12-16 10:07:30 UTC, 11:07:30 in Berlin
constexpr double todayAtNoon = 1797418800;  // 12:00 in Berlin
constexpr double halfPast = 1797417000;     // 11:30 in Berlin

// The rows as short text: "T" title, "P" picker, "d" one weekday row.
std::string rows(const Model& model) {
    std::string text;
    for (const auto& cell : model.frequencyCells()) text += cell.kind == Kind::title ? "T" : cell.kind == Kind::picker ? "P" : "d";
    text += "|";
    for (auto cell : model.dateCells()) text += cell == Model::DateCell::title ? "T" : "P";
    return text;
}

std::set<Day> allDays() { return {UserNotificationSchedule::allDays().begin(), UserNotificationSchedule::allDays().end()}; }

TEST(NotificationSchedulePicker, StartsWithTheFrequencyPickerOpen) {
    struct Case {
        const char* name;
        UserNotificationSchedule schedule;
        const char* rows;
        double scheduleDate;
        Model::DatePickerMode mode;
        std::string dateTitle;
    } cases[] = {
        {"no date, no repeat: five minutes ahead", {std::nullopt, Frequency::none}, "TP|T", now + 300,
         Model::DatePickerMode::dateAndTime, "Date"},
        {"no date, daily: noon today", {std::nullopt, Frequency::daily}, "TP|T", todayAtNoon, Model::DatePickerMode::time, "Time"},
        {"no date, hourly: half past this hour", {std::nullopt, Frequency::hourly}, "TP|T", halfPast,
         Model::DatePickerMode::minute, "Minute"},
        {"selected days show the weekday rows", {std::nullopt, Frequency::selectedDays}, "TPddddddd|T", todayAtNoon,
         Model::DatePickerMode::time, "Time"},
        {"a weekly date is kept", {now + 86400 * 3, Frequency::weekly}, "TP|T", now + 86400 * 3,
         Model::DatePickerMode::dateAndTime, "Date"},
    };
    for (const auto& c : cases) {
        Model model(c.schedule, now);
        EXPECT_EQ(rows(model), c.rows) << c.name;
        EXPECT_TRUE(model.showsFrequencyPicker()) << c.name;
        EXPECT_FALSE(model.showsDatePicker()) << c.name;
        const auto schedule = model.makeSchedule(now);
        EXPECT_EQ(schedule.date, c.scheduleDate) << c.name;
        EXPECT_EQ(schedule.frequency, c.schedule.frequency) << c.name;
        EXPECT_EQ(model.datePickerMode(), c.mode) << c.name;
        EXPECT_EQ(model.dateTitle(), c.dateTitle) << c.name;
    }
}

TEST(NotificationSchedulePicker, TheDateRowAndFooterShowTheNextDate) {
    Model none({std::nullopt, Frequency::none}, now);
    EXPECT_EQ(none.shownDate(now), now + 300);
    EXPECT_EQ(none.dateTitleValue(now), notificationEntireDateText(now + 300));
    EXPECT_EQ(none.footer(now), "Next notification: " + notificationEntireDateText(now + 300));
    EXPECT_NE(notificationEntireDateText(now + 300).find("2026"), std::string::npos);

    Model daily({std::nullopt, Frequency::daily}, now);
    EXPECT_EQ(daily.dateTitleValue(now), notificationTimeText(todayAtNoon));
    // 12:00 in the short style of the test's locale.
    EXPECT_NE(notificationTimeText(todayAtNoon).find("12:00"), std::string::npos);
    // Noon today has not passed: it is the next date too.
    EXPECT_EQ(daily.shownDate(now), todayAtNoon);
}

TEST(NotificationSchedulePicker, RowTransitions) {
    // Each step: the event, then the rows it leaves.
    Model model({std::nullopt, Frequency::selectedDays}, now);
    ASSERT_EQ(rows(model), "TPddddddd|T");
    model.selectDateTitle();  // closes the frequency picker, keeps the weekday rows
    EXPECT_EQ(rows(model), "Tddddddd|TP");
    model.selectDateTitle();
    EXPECT_EQ(rows(model), "Tddddddd|T");
    model.selectDateTitle();
    model.selectRepeatTitle();  // closes the date picker, opens the frequency picker above the days
    EXPECT_EQ(rows(model), "TPddddddd|T");
    model.selectRepeatTitle();  // closes both
    EXPECT_EQ(rows(model), "T|T");
    EXPECT_FALSE(model.showsSelectedDaysPicker());
    model.selectRepeatTitle();
    EXPECT_EQ(rows(model), "TPddddddd|T");
    model.pickFrequency(Frequency::daily, now);
    EXPECT_EQ(rows(model), "TP|T");
    model.pickFrequency(Frequency::selectedDays, now);
    EXPECT_EQ(rows(model), "TPddddddd|T");
    // The weekday rows run in the week of the user's locale.
    std::vector<Day> shownDays;
    for (const auto& cell : model.frequencyCells())
        if (cell.kind == Kind::day) shownDays.push_back(cell.day);
    EXPECT_EQ(shownDays, UserNotificationSchedule::allDaysOrderedWithRespectToLocale());
}

TEST(NotificationSchedulePicker, DaysNeverBecomeEmpty) {
    Model all({std::nullopt, Frequency::selectedDays, {}}, now);
    EXPECT_EQ(all.selectedDays(), allDays());

    Model model({std::nullopt, Frequency::selectedDays, {Day::monday, Day::friday}}, now);
    auto handed = model.selectDay(Day::monday, now);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->selectedDays, std::set<Day>{Day::friday});
    // The only checked day stays checked, and nothing is handed back.
    EXPECT_FALSE(model.selectDay(Day::friday, now));
    EXPECT_EQ(model.selectedDays(), std::set<Day>{Day::friday});
    handed = model.selectDay(Day::sunday, now);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->selectedDays, (std::set<Day>{Day::sunday, Day::friday}));
}

TEST(NotificationSchedulePicker, EachFrequencyKeepsItsOwnValue) {
    Model model({std::nullopt, Frequency::none}, now);
    auto schedule = model.pickDate(now + 7200, false, now);
    EXPECT_EQ(schedule.date, now + 7200);
    schedule = model.pickFrequency(Frequency::daily, now);
    EXPECT_EQ(schedule.date, todayAtNoon);
    // A time of day: only its hour and minute count, on today.
    schedule = model.pickDate(todayAtNoon + 86400 * 5 + 3600 * 2 + 60 * 15, true, now);
    EXPECT_EQ(schedule.date, todayAtNoon + 3600 * 2 + 60 * 15);
    schedule = model.pickFrequency(Frequency::hourly, now);
    EXPECT_EQ(schedule.date, halfPast);
    schedule = model.pickMinute(5, now);
    EXPECT_EQ(schedule.date, halfPast - 25 * 60);
    // Back to the earlier frequencies: their values come back.
    EXPECT_EQ(model.pickFrequency(Frequency::daily, now).date, todayAtNoon + 3600 * 2 + 60 * 15);
    EXPECT_EQ(model.pickFrequency(Frequency::none, now).date, now + 7200);
}

TEST(NotificationSchedulePicker, APassedDateMovesOnlyWhenTheFrequencyChanges) {
    const double past = now - 86400;
    Model model({past, Frequency::none}, now);
    EXPECT_EQ(model.makeSchedule(now).date, past);
    model.selectDateTitle();
    model.selectRepeatTitle();
    EXPECT_EQ(model.makeSchedule(now).date, past);
    EXPECT_EQ(model.pickFrequency(Frequency::weekly, now).date, now + 300);

    // Frequencies that build from a time or minute leave the fixed date alone.
    Model daily({past, Frequency::none}, now);
    daily.pickFrequency(Frequency::daily, now);
    EXPECT_EQ(daily.selectedDate(), past);
}

}  // namespace
}  // namespace velmora
