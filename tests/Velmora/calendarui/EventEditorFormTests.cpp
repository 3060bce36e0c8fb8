// The event editor's fields: local date texts read and written, and the record a
// form saves, with what the form does not show carried through.

#include "Velmora/calendarui/model/EventEditorForm.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <string>

using namespace velmora;

namespace {

class EventEditorFormTest : public ::testing::Test {
protected:
    // Local times are the user's: pin the zone so the texts are known.
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (savedZone_) setenv("TZ", savedZone_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> savedZone_;
};

Date utc(int year, int month, int day, int hour = 0, int minute = 0) {
    GDateTime* d = g_date_time_new_utc(year, month, day, hour, minute, 0);
    Date date(std::chrono::duration<double, std::milli>(double(g_date_time_to_unix(d)) * 1000));
    g_date_time_unref(d);
    return date;
}

// The local time on `day` ("YYYY-MM-DD") plus `addDays` calendar days.
Date localTime(const char* day, int hour, int minute, int second, int addDays) {
    const std::string text(day);
    GDateTime* d = g_date_time_new_local(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)),
                                         hour, minute, second);
    GDateTime* moved = g_date_time_add_days(d, addDays);
    Date date(std::chrono::duration<double, std::milli>(double(g_date_time_to_unix(moved)) * 1000));
    g_date_time_unref(moved);
    g_date_time_unref(d);
    return date;
}

TEST_F(EventEditorFormTest, DateTextsReadAndWrittenInLocalTime) {
    struct Case {
        const char* text;
        bool allDay;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"2026-12-24 18:00", false, utc(2026, 12, 24, 17)},
        {"  2026-07-01 09:30 ", false, utc(2026, 7, 1, 7, 30)},  // summer time
        {"2026-12-24", true, utc(2026, 12, 23, 23)},
        {"2026-12-24", false, std::nullopt},        // a time is needed
        {"2026-12-24 18:00", true, std::nullopt},   // whole days take no time
        {"2026-02-30 10:00", false, std::nullopt},  // no such day
        {"2026-12-24 24:00", false, std::nullopt},
        {"2026-12-24 18:00x", false, std::nullopt},
        {"tomorrow", false, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseEventDate(c.text, c.allDay);
        EXPECT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed && c.expected) {
            EXPECT_EQ(parsed->time_since_epoch().count(), c.expected->time_since_epoch().count());
            EXPECT_EQ(parseEventDate(formatEventDate(*parsed, c.allDay), c.allDay), parsed);
        }
    }
    EXPECT_EQ(formatEventDate(utc(2026, 12, 24, 17), false), "2026-12-24 18:00");
}

TEST_F(EventEditorFormTest, SavingKeepsWhatTheFormDoesNotShow) {
    EventRecord stored;
    stored.uid = "uid-1";
    stored.title = "Dentist";
    stored.start = utc(2026, 12, 24, 17);
    stored.end = utc(2026, 12, 24, 18);
    stored.rrules = {"FREQ=WEEKLY"};
    stored.icalText = "BEGIN:VEVENT\nX-KEPT:1\nEND:VEVENT";
    stored.calendarId = "work";

    EventEditorForm form = EventEditorForm::of(stored);
    EXPECT_EQ(form.start, "2026-12-24 18:00");
    EXPECT_EQ(form.end, "2026-12-24 19:00");
    form.title = "Dentist (moved)";
    form.location = "  ";  // blank: no location
    form.end = "2026-12-24 19:30";
    const auto outcome = form.apply(stored);
    ASSERT_TRUE(outcome.record) << outcome.problem;
    EXPECT_EQ(outcome.record->title, "Dentist (moved)");
    EXPECT_EQ(outcome.record->location, std::nullopt);
    EXPECT_EQ(outcome.record->end, utc(2026, 12, 24, 18, 30));
    EXPECT_EQ(outcome.record->uid, "uid-1");
    EXPECT_EQ(outcome.record->rrules, std::vector<std::string>{"FREQ=WEEKLY"});
    EXPECT_EQ(outcome.record->icalText, stored.icalText);
    EXPECT_EQ(outcome.record->calendarId, "work");
}

// The store hands out an all-day event's end as the last second of its last day and
// reads an end back as the day it falls on (the day after is where the stored event
// stops). The form shows the last day and saves the event's end that way, also on days
// with a clock change (23 or 25 hours long); an end at midnight after the last day, as
// other code may hold it, names the day before.
TEST_F(EventEditorFormTest, AllDayEventsEndWithTheLastSecondOfTheirLastDay) {
    struct Case {
        const char* first;
        const char* last;
        const char* described;
    };
    const Case cases[] = {
        {"2026-12-24", "2026-12-26", "Thu 24 Dec 2026 – Sat 26 Dec 2026 (all day)"},
        {"2026-12-24", "2026-12-24", "Thu 24 Dec 2026 (all day)"},
        {"2027-03-28", "2027-03-28", "Sun 28 Mar 2027 (all day)"},  // clocks go forward
        {"2027-10-31", "2027-10-31", "Sun 31 Oct 2027 (all day)"},  // clocks go back
        {"2027-03-27", "2027-03-28", "Sat 27 Mar 2027 – Sun 28 Mar 2027 (all day)"},
        {"9999-12-31", "9999-12-31", "Fri 31 Dec 9999 (all day)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.last);
        const Date lastSecond = localTime(c.last, 23, 59, 59, 0);
        EventRecord stored;
        stored.isAllDay = true;
        stored.start = *parseEventDate(c.first, true);
        stored.end = lastSecond;
        EventEditorForm form = EventEditorForm::of(stored);
        EXPECT_EQ(form.start, c.first);
        EXPECT_EQ(form.end, c.last);
        EXPECT_EQ(describeEventTime(stored), c.described);
        const auto outcome = form.apply(stored);
        ASSERT_TRUE(outcome.record) << outcome.problem;
        EXPECT_EQ(outcome.record->start, stored.start);
        EXPECT_EQ(outcome.record->end, lastSecond);

        if (std::string(c.last) == "9999-12-31") continue;  // no midnight after that day
        EventRecord midnightAfter = stored;
        midnightAfter.end = localTime(c.last, 0, 0, 0, 1);
        EXPECT_EQ(EventEditorForm::of(midnightAfter).end, c.last);
        EXPECT_EQ(describeEventTime(midnightAfter), c.described);
    }
}

// An event's time as the viewer describes it; an end past the years a date can be
// shown in (a script's Date reaches much further) leaves the start alone.
TEST_F(EventEditorFormTest, EventTimesDescribed) {
    struct Case {
        const char* name;
        Date start;
        std::optional<Date> end;
        const char* described;
    };
    const Date farAway(std::chrono::duration<double, std::milli>(8.64e15));
    const Case cases[] = {
        {"same day", utc(2026, 12, 24, 17), utc(2026, 12, 24, 18, 30), "Thu 24 Dec 2026, 18:00 – 19:30"},
        {"across days", utc(2026, 12, 24, 17), utc(2026, 12, 25, 9), "Thu 24 Dec 2026, 18:00 – Fri 25 Dec 2026, 10:00"},
        {"no end", utc(2026, 12, 24, 17), std::nullopt, "Thu 24 Dec 2026, 18:00"},
        {"an end far away", utc(2026, 12, 24, 17), farAway, "Thu 24 Dec 2026, 18:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecord record;
        record.start = c.start;
        record.end = c.end;
        EXPECT_EQ(describeEventTime(record), c.described);
    }
}

TEST_F(EventEditorFormTest, FormsThatCannotBeSavedSayWhy) {
    EventEditorForm form = EventEditorForm::forNewEvent(utc(2026, 12, 24, 16, 20));
    EXPECT_EQ(form.start, "2026-12-24 18:00");  // the next full hour, local
    EXPECT_EQ(form.end, "2026-12-24 19:00");
    struct Case {
        const char* start;
        const char* end;
        bool allDay;
        const char* problem;
    };
    const Case cases[] = {
        {"soon", "2026-12-24 19:00", false, "Enter a start date like 2026-12-24 18:00."},
        {"2026-12-24 18:00", "", false, "Enter an end date like 2026-12-24 19:00."},
        {"2026-12-24 18:00", "2026-12-24 17:59", false, "The event ends before it starts."},
        {"2026-12-24", "2026-12-23", true, "The event ends before it starts."},
        {"2026-12-24 18:00", "2026-12-25", true, "Enter a start date like 2026-12-24."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        form.start = c.start;
        form.end = c.end;
        form.isAllDay = c.allDay;
        const auto outcome = form.apply({});
        EXPECT_FALSE(outcome.record);
        EXPECT_EQ(outcome.problem, c.problem);
    }
}

}  // namespace
