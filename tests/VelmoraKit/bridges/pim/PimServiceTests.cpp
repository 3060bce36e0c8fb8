// Without Evolution Data Server on the bus, and the values that need no service.

#include "PimTestSupport.h"

#include "VelmoraKit/bridges/pim/RecurrenceRuleBridge.h"

#include <chrono>

using namespace velmora;
using namespace velmora::test;

namespace {
using Lines = std::vector<std::string>;
// Checks the bridge where no service answers, and date ranges that need none. The first test runs
// a script whose calls must each fail with a fixed text and in good time; the second calls
// LocalCalendar directly with given moments.
class PimWithoutService : public PimTest {};
class PimValues : public PimTest {};
}  // namespace

// Every call that needs the service says it is missing at once; nothing hangs.
TEST_F(PimWithoutService, CallsFailAtOnceWithTheUnavailableText) {
    const auto started = std::chrono::steady_clock::now();
    // The queries are wrapped in functions so that each starts inside its own try, which catches
    // both a thrown error and a rejected promise. New objects can still be made: their calendar is
    // null, and save reports that before it needs the service.
    const Lines lines = runScript(R"(
        for (const q of [() => CalendarEvent.today(), () => Calendar.forEvents(), () => Reminder.all(),
                         () => Calendar.defaultForReminders()]) {
            try { await q(); log("resolved") } catch (e) { log(e.message) }
        }
        try { await ContactsContainer.all(); log("resolved") } catch (e) { log(e.message) }
        const e = new CalendarEvent()
        log(e.calendar)
        try { e.save() } catch (err) { log(err.message) }
        const r = new Reminder()
        log(r.calendar)
        try { r.save() } catch (err) { log(err.message) }
    )");
    const std::string calendarText =
        "log:The calendar service is not available: Evolution Data Server does not answer on the session bus.";
    EXPECT_EQ(lines, (Lines{calendarText, calendarText, calendarText, calendarText,
                            "log:The contacts service is not available: Evolution Data Server does not answer on the session bus.",
                            "log:null", "log:No calendar has been set.", "log:null", "log:No calendar has been set.",
                            "end:nil"}));
    // Tighter than runScript's 20 second limit, so calls that wait for a timeout fail here even if
    // the script still ends.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// Ranges end on the last whole second, 23:59:59 local time, not at the next midnight. On 8 March
// the day starts at UTC-5 and ends at UTC-4, so it runs from 05:00 to 03:59:59 UTC; adding 24
// hours to the start would overshoot by an hour.
TEST_F(PimValues, DayAndWeekRangesOfTheUsersCalendar) {
    struct Case {
        const char* name;
        double now;  // ms
        CalendarUnit unit;
        const char* start;
        const char* end;
    };
    // The tests run in New York with a locale whose week starts on Sunday.
    const Case cases[] = {
        {"an ordinary day", 1781118000000.0, CalendarUnit::day, "2026-06-10T04:00:00.000Z", "2026-06-11T03:59:59.000Z"},
        {"the week holding a Wednesday", 1781118000000.0, CalendarUnit::weekOfMonth, "2026-06-07T04:00:00.000Z",
         "2026-06-14T03:59:59.000Z"},
        {"the 23-hour day of the spring change", 1772985600000.0, CalendarUnit::day, "2026-03-08T05:00:00.000Z",
         "2026-03-09T03:59:59.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [start, end] = LocalCalendar::range(c.unit, dateFromMilliseconds(c.now));
        // isoUTC drops fractions of a second and prints .000, so only whole seconds are compared.
        EXPECT_EQ(isoUTC(millisecondsOf(start)), c.start);
        EXPECT_EQ(isoUTC(millisecondsOf(end)), c.end);
    }
    // Weekdays count from 1 for Sunday.
    EXPECT_EQ(LocalCalendar::firstWeekday(), 1);
}
