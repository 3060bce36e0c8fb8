// Calendars and events through scripts, against Evolution Data Server.

#include "PimTestSupport.h"

#include "VelmoraKit/bridges/pim/EventStore.h"

#include <libedataserver/libedataserver.h>

#include <regex>

using namespace velmora;
using namespace velmora::test;

namespace {

using Lines = std::vector<std::string>;

// Fetches the event as the store keeps it, so a test can check the written form as well as the
// values scripts read back. icalLine then picks single lines out of the result.
std::string storedComponent(const std::string& calendarId, const std::string& uid) {
    return sharedEventStore()->storedComponent(calendarId, uid);
}

// Events that scripts save without choosing a calendar are looked up in this one. With no default
// calendar the id is empty rather than the dereference failing.
std::string defaultCalendarId() {
    auto calendar = sharedEventStore()->defaultCalendar(EntityType::event);
    return calendar ? calendar->identifier : "";
}

// The value of the first line of `ical` that starts with `name` (e.g. "DTSTART").
std::string icalLine(const std::string& folded, const std::string& name) {
    // Long lines are folded: a line break followed by a space continues the line.
    const std::string ical = std::regex_replace(folded, std::regex("\r?\n[ \t]"), "");
    // The match holds iterators into the searched string, so the unfolded text has to be a named
    // local that outlives it.
    std::smatch match;
    // Requiring ';' or ':' after the name keeps it from matching a longer property name that
    // merely begins the same way. The name goes into the pattern unescaped, so it must hold no
    // regex special characters; letters and hyphens are fine. Group 2 leaves out the line break
    // before the property and a trailing '\r'.
    std::regex line("(^|\\n)(" + name + "[;:][^\\r\\n]*)");
    if (std::regex_search(ical, match, line)) return match[2];
    return "";
}

// The two fixtures add nothing to PimTest; they group the tests by name, so that calendars or
// events can be run alone with a filter.
class PimCalendars : public PimTest {};
class PimEvents : public PimTest {};

}  // namespace

// Finding by title ignores letter case, so the second findOrCreate returns the same calendar under
// a new script object. Plain create does no lookup, so "Twice" ends up there two times. A rename
// counts for lookups after save(), and remove() makes the same lookup fail again.
TEST_F(PimCalendars, ListsFindsCreatesAndDefaultsThroughTheStore) {
    const Lines lines = runScript(R"(
        const events = await Calendar.forEvents()
        const byDefault = await Calendar.defaultForEvents()
        log(events.some(c => c.identifier == byDefault.identifier))
        const lists = await Calendar.forReminders()
        log(lists.length > 0 && lists.every(c => !c.supportsAvailability("busy")))
        const made = await Calendar.findOrCreateForReminders("Groceries")
        const again = await Calendar.findOrCreateForReminders("GROCERIES")
        log(made.identifier == again.identifier && made !== again)
        await Calendar.createForReminders("Twice")
        await Calendar.createForReminders("Twice")
        log((await Calendar.forReminders()).filter(c => c.title == "Twice").length)
        const found = await Calendar.forRemindersByTitle("groceries")
        log(found.title)
        try { await Calendar.forEventsByTitle("No such calendar ") } catch (e) { log(e.message) }
        found.title = "Groceries and more"
        found.save()
        log((await Calendar.forRemindersByTitle("groceries and more")).identifier == made.identifier)
        found.remove()
        try { await Calendar.forRemindersByTitle("Groceries and more") } catch (e) { log(e.message) }
    )");
    // A run yields one "log:" entry for each log call and then "end:nil" when the script finishes
    // normally. The error text quotes the title exactly as asked for, which the trailing space in
    // "No such calendar " shows.
    EXPECT_EQ(lines, (Lines{"log:true", "log:true", "log:true", "log:2", "log:Groceries",
                            "log:Could not find calendar with title 'No such calendar '.", "log:true",
                            "log:Could not find calendar with title 'Groceries and more'.", "end:nil"}));
}

// forEventsByTitle(42) is called without await, so the catch can see its error only if the
// argument check throws at once instead of rejecting the promise. Availability names are matched
// with their letter case: "busy" is known, "Busy" is an error and not a plain false.
TEST_F(PimCalendars, AvailabilityTitleAndTypeRules) {
    const Lines lines = runScript(R"(
        const c = await Calendar.defaultForEvents()
        log([c.supportsAvailability("busy"), c.supportsAvailability("free"), c.supportsAvailability("tentative"),
             c.supportsAvailability("notSupported")].join())
        try { c.supportsAvailability("Busy") } catch (e) { log(e.message) }
        try { Calendar.forEventsByTitle(42) } catch (e) { log(e.message) }
        try { c.title = 5 } catch (e) { log(e.message) }
        log(JSON.stringify(c.title))
        log(c.isSubscribed + " " + c.allowsContentModifications)
    )");
    // "tentative" and "notSupported" are known names that this calendar does not offer, so they
    // give false where an unknown name throws.
    EXPECT_EQ(lines, (Lines{"log:true,true,false,false", "log:Unknown availability: Busy",
                            "log:Expected value of type string but got value of type number.",
                            "log:Expected value of type string but got value of type number.", "log:\"\"", "log:false true",
                            "end:nil"}));
}

// An event in a zone other than the user's reads back at the instant it was given,
// summer and winter, and is stored with that zone's wall-clock time.
TEST_F(PimEvents, TimeZonedEventsKeepTheirInstant) {
    // One zoned event: the instants are in UTC as the script passes and reads them, while
    // storedStart is the local clock time expected in the store.
    struct Case {
        const char* name;
        const char* zone;
        const char* startUTC;
        const char* endUTC;
        const char* storedStart;  // DTSTART line in the store
    };
    // Paris is two hours ahead of UTC in July and one in January, so the same 10:00Z is stored as
    // 12:00 and as 11:00. Tokyo is nine hours ahead, which carries 23:30Z on March 10 over to
    // 08:30 on March 11. The path before the zone name is the prefix libical gives its built-in
    // zones.
    const Case cases[] = {
        {"Paris in summer", "Europe/Paris", "2026-07-01T10:00:00.000Z", "2026-07-01T11:00:00.000Z", "DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Paris:20260701T120000"},
        {"Paris in winter", "Europe/Paris", "2026-01-15T10:00:00.000Z", "2026-01-15T11:00:00.000Z", "DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Paris:20260115T110000"},
        {"Tokyo", "Asia/Tokyo", "2026-03-10T23:30:00.000Z", "2026-03-11T00:30:00.000Z", "DTSTART;TZID=/freeassociation.sourceforge.net/Asia/Tokyo:20260311T083000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw string pieces break off just after a script quote and resume with the closing
        // one, so the zone and dates land inside script string literals. The query looks one
        // minute (60000 ms) either side of the start and then filters by identifier, so other
        // events there cannot disturb the result.
        const std::string source = std::string(R"(
            const e = new CalendarEvent()
            e.title = "Zoned"
            e.timeZone = ")") + c.zone + R"("
            e.startDate = new Date(")" + c.startUTC + R"(")
            e.endDate = new Date(")" + std::string(c.endUTC) + R"(")
            e.save()
            log(e.identifier)
            const found = await CalendarEvent.between(new Date(e.startDate.getTime() - 60000),
                                                      new Date(e.startDate.getTime() + 60000))
            const mine = found.filter(x => x.identifier == e.identifier)
            log(mine.length + " " + mine[0].startDate.toISOString() + " " + mine[0].endDate.toISOString() + " " + mine[0].timeZone)
        )";
        const Lines lines = runScript(source);
        // Identifier, read-back line and "end:nil" make three. This has to be fatal, since a
        // script that stopped early would leave the indexing below out of range.
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        // Drops the four characters of "log:" to leave the bare identifier.
        const std::string uid = lines[0].substr(4);
        EXPECT_EQ(lines[1], std::string("log:1 ") + c.startUTC + " " + c.endUTC + " " + c.zone);
        // The read-back above would also pass if the event had been stored in UTC; checking the
        // stored line proves that the zone and its clock time were kept.
        EXPECT_EQ(icalLine(storedComponent(defaultCalendarId(), uid), "DTSTART"), c.storedStart);
    }
}

// In the hour that repeats when the clocks go back (New York, 2026-11-01 01:00-02:00),
// a wall-clock time reads as its later instant: an event given the earlier one is
// stored in UTC, in its zone or floating, and reads back when it was given. It once
// moved an hour later, past its own end.
TEST_F(PimEvents, EventsInTheRepeatedHourKeepTheirInstant) {
    // Like the cases above, except that zone is pasted into the script unquoted, so it must carry
    // its own quotes or be null for a floating event.
    struct Case {
        const char* name;
        const char* zone;  // script expression
        const char* startUTC;
        const char* endUTC;
        const char* storedStart;  // DTSTART line in the store
    };
    // 05:30Z is 01:30 at four hours behind UTC and 06:30Z is 01:30 again at five hours behind.
    // Written as a New York clock time, the first would read back as 06:30Z, after its own end at
    // 06:15Z, so it is expected in UTC. The second is the instant that clock time already means
    // and keeps its zone.
    const Case cases[] = {
        {"first 01:30 in New York", "'America/New_York'", "2026-11-01T05:30:00.000Z", "2026-11-01T06:15:00.000Z",
         "DTSTART:20261101T053000Z"},
        {"first 01:30, floating", "null", "2026-11-01T05:30:00.000Z", "2026-11-01T05:45:00.000Z", "DTSTART:20261101T053000Z"},
        {"second 01:30 in New York", "'America/New_York'", "2026-11-01T06:30:00.000Z", "2026-11-01T07:00:00.000Z",
         "DTSTART;TZID=/freeassociation.sourceforge.net/America/New_York:20261101T013000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window runs from noon to noon UTC around the clock change, so an event that had
        // shifted by an hour would still be found and show its wrong time, instead of just being
        // missing.
        const Lines lines = runScript(std::string(R"(
            const e = new CalendarEvent()
            e.timeZone = )") + c.zone + R"(
            e.startDate = new Date(")" + c.startUTC + R"(")
            e.endDate = new Date(")" + c.endUTC + R"(")
            e.save()
            log(e.identifier)
            const found = (await CalendarEvent.between(new Date("2026-10-31T12:00:00Z"), new Date("2026-11-01T12:00:00Z")))
                .filter(x => x.identifier == e.identifier)
            log(found.map(x => x.startDate.toISOString() + " " + x.endDate.toISOString()).join())
        )");
        // Both checks below index into the lines, so a script that failed early must stop the test
        // here.
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[1], std::string("log:") + c.startUTC + " " + c.endUTC);
        // The instant read back does not tell which form was stored; this line separates UTC
        // storage from storage in the zone.
        EXPECT_EQ(icalLine(storedComponent(defaultCalendarId(), lines[0].substr(4)), "DTSTART"), c.storedStart);
    }
}

// A weekly series: the query expands it, one occurrence is edited and another
// removed on their own, then the series goes as a whole.
TEST_F(PimEvents, WeeklySeriesExpandsAndChangesOneOccurrenceAtATime) {
    // The arguments of weeklyOccurrenceCount are interval and count: every week, five times. The
    // occurrences share the identifier of the series, which is what mine() filters on, and they
    // are queried again after each change. Saving or removing a fetched occurrence touches that
    // one, while e, the object that created the series, removes all that is left, the edited
    // occurrence included.
    const Lines lines = runScript(R"(
        const start = new Date("2026-05-04T09:00:00.000Z")  // a Monday
        const e = new CalendarEvent()
        e.title = "Standup"
        e.timeZone = "Europe/Paris"
        e.startDate = start
        e.endDate = new Date(start.getTime() + 1800000)
        e.addRecurrenceRule(RecurrenceRule.weeklyOccurrenceCount(1, 5))
        e.save()
        const from = new Date("2026-05-01T00:00:00.000Z"), to = new Date("2026-06-30T00:00:00.000Z")
        const mine = async () => (await CalendarEvent.between(from, to)).filter(x => x.identifier == e.identifier)
        let all = await mine()
        log(all.map(x => x.startDate.toISOString().slice(5, 16)).join(" "))
        all[2].title = "Standup moved"
        all[2].startDate = new Date("2026-05-18T13:00:00.000Z")
        all[2].endDate = new Date("2026-05-18T13:30:00.000Z")
        all[2].save()
        all = await mine()
        log(all.map(x => x.title + "@" + x.startDate.toISOString().slice(5, 16)).join(" | "))
        all[1].remove()
        all = await mine()
        log(all.length + " " + all.map(x => x.startDate.toISOString().slice(5, 10)).join(" "))
        e.remove()
        log((await mine()).length)
    )");
    // Paris stays on summer time throughout, so the five starts share the same UTC time. The
    // edited occurrence moves from 09:00 to 13:00 on May 18 and keeps its place in the list.
    // Removing all[1] takes out May 11 and leaves four.
    EXPECT_EQ(lines, (Lines{"log:05-04T09:00 05-11T09:00 05-18T09:00 05-25T09:00 06-01T09:00",
                            "log:Standup@05-04T09:00 | Standup@05-11T09:00 | Standup moved@05-18T13:00 | "
                            "Standup@05-25T09:00 | Standup@06-01T09:00",
                            "log:4 05-04 05-18 05-25 06-01", "log:0", "end:nil"}));
}

// Moving an event to another calendar: a single event goes whole; an occurrence of a
// series goes on its own (a save covers one occurrence), and the series stays behind
// with its own dates. Moving an occurrence once took the whole series along, re-based
// on the occurrence's date.
TEST_F(PimEvents, MovingToAnotherCalendarTakesTheEventOrTheOneOccurrence) {
    // Made through the store rather than by the script, so its identifier can be pasted into the
    // script and the test can remove it afterwards.
    const CalendarInfo work = sharedEventStore()->createCalendar(EntityType::event, "Work", "local-stub");
    // on(n, title) queries a range of zero length, n days after the first start, and relies on an
    // occurrence starting at that very instant being listed; on(2, "series") is therefore January
    // 3. In listed(), W and H give the calendar, and "*" marks an identifier other than that of
    // the series.
    const Lines lines = runScript(R"(
        const cals = await Calendar.forEvents()
        const work = cals.find(c => c.identifier == ")" + work.identifier + R"(")
        const home = await Calendar.defaultForEvents()
        const day = 86400000, first = new Date("2027-01-01T15:00:00Z")
        const make = (title, rule) => {
            const e = new CalendarEvent(); e.title = title; e.calendar = home; e.timeZone = "UTC"
            e.startDate = first; e.endDate = new Date(first.getTime() + 3600000)
            if (rule) e.addRecurrenceRule(rule)
            e.save(); return e
        }
        const single = make("single"), series = make("series", RecurrenceRule.dailyOccurrenceCount(1, 5))
        const listed = async () => (await CalendarEvent.between(new Date(first - 40 * day), new Date(first.getTime() + 40 * day)))
            .filter(x => x.title == "single" || x.title == "series" || x.title == "moved")
            .map(x => (x.calendar.identifier == work.identifier ? "W" : "H") + ":" + x.title + "@" +
                      x.startDate.toISOString().slice(5, 10) + (x.identifier == series.identifier ? "" : "*")).sort().join(" ")
        const on = async (n, title) => (await CalendarEvent.between(new Date(first.getTime() + n * day), new Date(first.getTime() + n * day)))
            .find(x => x.title == title)
        const one = await on(2, "series")
        one.title = "moved"; one.calendar = work; one.save()
        log(one.identifier != series.identifier)
        const alone = await on(0, "single")
        alone.calendar = work; alone.save()
        log(alone.identifier == single.identifier)
        log(await listed())
    )");
    // The moved occurrence gets an identifier of its own, hence its "*", and leaves a gap on
    // January 3 while the other four stay in place. The single event keeps its identifier; its "*"
    // says only that it is not part of the series.
    EXPECT_EQ(lines, (Lines{"log:true", "log:true",
                            "log:H:series@01-01 H:series@01-02 H:series@01-04 H:series@01-05 W:moved@01-03* W:single@01-01*",
                            "end:nil"}));
    // The check above is not fatal, so the calendar is removed even when the lists differ.
    sharedEventStore()->removeCalendar(work);
}

// A series lists every occurrence that overlaps the range, whatever its zone: the first
// one, one that starts exactly at the range's start, and one that starts exactly at its
// end. Zones west of UTC once lost all three.
TEST_F(PimEvents, SeriesOccurrencesAtTheEdgesOfARangeAreListed) {
    // at(n) is n days after the first start, and results are printed as day numbers. The three
    // days, March 2 to 4, hold no clock change in these zones, so the division gives whole
    // numbers. The last range ends one millisecond before occurrence 1 starts, as subtracting from
    // a Date works in milliseconds.
    const Lines lines = runScript(R"(
        const first = new Date("2026-03-02T09:00:00.000Z"), day = 86400000
        const at = n => new Date(first.getTime() + n * day)
        for (const zone of ["America/New_York", "America/Los_Angeles", "UTC", "Europe/Paris", "Pacific/Auckland"]) {
            const e = new CalendarEvent()
            e.title = "Daily"
            e.timeZone = zone
            e.startDate = first
            e.endDate = new Date(first.getTime() + 1800000)
            e.addRecurrenceRule(RecurrenceRule.dailyOccurrenceCount(1, 3))
            e.save()
            const days = async (from, to) => (await CalendarEvent.between(from, to))
                .filter(x => x.identifier == e.identifier).map(x => (x.startDate - first) / day).join(",")
            log(zone + " " + [await days(at(-1), at(10)), await days(first, at(10)), await days(at(1), at(10)),
                              await days(at(-1), at(1)), await days(at(-1), new Date(at(1) - 1))].join(" | "))
            e.remove()
        }
    )");
    // The columns are: a range around the series, one starting at occurrence 0, one starting at
    // occurrence 1, one ending exactly at the start of occurrence 1, and one ending just before
    // it. The last two differ by a millisecond and by one occurrence, "0,1" against "0", and the
    // zone must make no difference.
    EXPECT_EQ(lines, (Lines{"log:America/New_York 0,1,2 | 0,1,2 | 1,2 | 0,1 | 0",
                            "log:America/Los_Angeles 0,1,2 | 0,1,2 | 1,2 | 0,1 | 0",
                            "log:UTC 0,1,2 | 0,1,2 | 1,2 | 0,1 | 0",
                            "log:Europe/Paris 0,1,2 | 0,1,2 | 1,2 | 0,1 | 0",
                            "log:Pacific/Auckland 0,1,2 | 0,1,2 | 1,2 | 0,1 | 0", "end:nil"}));
}

// Series before 1970 list their occurrences there, across 1970, and with an occurrence
// edited or removed on its own; the service's own expansion starts at 1970 and they
// were never listed.
TEST_F(PimEvents, SeriesBefore1970ListTheirOccurrences) {
    // The yearly series has no end and starts ten years before 1970; the daily one has four
    // occurrences, December 30 to January 2, and so crosses into 1970. mine() filters by
    // identifier and not by title, so the renamed occurrence stays in view.
    const Lines lines = runScript(R"(
        const make = (title, iso, zone, rule) => {
            const e = new CalendarEvent(); e.title = title; e.timeZone = zone
            e.startDate = new Date(iso); e.endDate = new Date(new Date(iso).getTime() + 3600000)
            e.addRecurrenceRule(rule); e.save(); return e
        }
        const yearly = make("yearly", "1960-03-01T15:00:00Z", "UTC", RecurrenceRule.yearly(1))
        const daily = make("daily", "1969-12-30T15:00:00Z", "America/New_York", RecurrenceRule.dailyOccurrenceCount(1, 4))
        const mine = async (from, to) => (await CalendarEvent.between(new Date(from), new Date(to)))
            .filter(x => x.identifier == yearly.identifier || x.identifier == daily.identifier)
        const shown = async (from, to) => (await mine(from, to)).map(x => x.title + "@" + x.startDate.toISOString().slice(0, 16)).join(" ")
        log(await shown("1960-01-01T00:00:00Z", "1963-01-01T00:00:00Z"))
        log(await shown("1961-02-01T00:00:00Z", "1962-04-01T00:00:00Z"))
        log(await shown("1969-12-31T00:00:00Z", "1970-01-05T00:00:00Z"))
        const three = await mine("1960-01-01T00:00:00Z", "1963-01-01T00:00:00Z")
        three[1].title = "edited"; three[1].startDate = new Date("1961-03-02T10:00:00Z")
        three[1].endDate = new Date("1961-03-02T11:00:00Z"); three[1].save()
        three[2].remove()
        log(await shown("1960-01-01T00:00:00Z", "1963-01-01T00:00:00Z"))
        yearly.remove(); daily.remove()
    )");
    // The second range starts in February 1961 and so leaves out 1960. The third starts on
    // December 31 and drops the first daily occurrence. After the edit and the removal, 1961 shows
    // on March 2 at 10:00 and 1962 is gone, while 1960 is unchanged.
    EXPECT_EQ(lines, (Lines{"log:yearly@1960-03-01T15:00 yearly@1961-03-01T15:00 yearly@1962-03-01T15:00",
                            "log:yearly@1961-03-01T15:00 yearly@1962-03-01T15:00",
                            "log:daily@1969-12-31T15:00 daily@1970-01-01T15:00 daily@1970-01-02T15:00",
                            "log:yearly@1960-03-01T15:00 edited@1961-03-02T10:00", "end:nil"}));
}

// Each builder's rule reaches the store as the RRULE iCalendar readers expect.
TEST_F(PimEvents, RecurrenceBuildersStoreTheirRule) {
    // Pairs a builder call, pasted into the script as code, with the value of the stored RRULE
    // line.
    struct Case {
        const char* builder;
        const char* rrule;  // as iCalendar readers write it back
    };
    // Days of the week count from 1 for Sunday, so [2, 4, 6] is MO,WE,FR. An interval of 1 is the
    // default and is not written back, and a null or empty list adds no part. The store writes
    // parts and days in its own order: [1, 7] comes back as SA,SU, and BYYEARDAY comes before
    // BYMONTH although the months are passed first.
    const Case cases[] = {
        {"RecurrenceRule.daily(1)", "FREQ=DAILY"},
        {"RecurrenceRule.weekly(2)", "FREQ=WEEKLY;INTERVAL=2"},
        {"RecurrenceRule.dailyOccurrenceCount(1, 5)", "FREQ=DAILY;COUNT=5"},
        {"RecurrenceRule.monthlyEndDate(1, new Date('2026-12-31T23:00:00Z'))", "FREQ=MONTHLY;UNTIL=20261231T230000Z"},
        {"RecurrenceRule.yearly(3)", "FREQ=YEARLY;INTERVAL=3"},
        {"RecurrenceRule.complexWeekly(1, [2, 4, 6])", "FREQ=WEEKLY;BYDAY=MO,WE,FR"},
        {"RecurrenceRule.complexMonthly(1, [6], null, [-1])", "FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1"},
        {"RecurrenceRule.complexMonthly(1, null, [1, 15])", "FREQ=MONTHLY;BYMONTHDAY=1,15"},
        {"RecurrenceRule.complexYearly(1, null, [3], [10], [100], null)", "FREQ=YEARLY;BYYEARDAY=100;BYWEEKNO=10;BYMONTH=3"},
        {"RecurrenceRule.complexWeeklyOccurrenceCount(2, [1, 7], [], 4)", "FREQ=WEEKLY;COUNT=4;INTERVAL=2;BYDAY=SA,SU"},
    };
    // All the cases share one run. Each sits in its own block so that its const e does not clash
    // with the next, and the identifiers are logged in the order of the cases.
    std::string source = "const made = []\n";
    for (const auto& c : cases) {
        source += std::string("{ const e = new CalendarEvent(); e.startDate = new Date('2026-02-02T10:00:00Z'); "
                              "e.endDate = new Date('2026-02-02T11:00:00Z'); e.addRecurrenceRule(") +
                  c.builder + "); e.save(); log(e.identifier) }\n";
    }
    const Lines lines = runScript(source);
    // One identifier for each case plus "end:nil". A builder or save that threw would end the
    // script and leave fewer lines, which the loop below could not index.
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].builder);
        // The rule's value; the service may add parameters of its own (the end it computed).
        const std::string line = icalLine(storedComponent(defaultCalendarId(), lines[i].substr(4)), "RRULE");
        // Cutting after the first ':' drops the property name together with any parameters. If
        // there is no RRULE line, find returns npos, adding 1 wraps it to 0, and an empty value is
        // compared, so the check fails without throwing.
        EXPECT_EQ(line.substr(line.find(':') + 1), cases[i].rrule) << line;
    }
}

// A rule the calendar cannot hold as given is refused on save: libical keeps the interval
// in 16 bits (70000 became 4464) and reads a rule it cannot hold as none, and the
// service then stored the event without it, as a single event, the save reported done.
TEST_F(PimEvents, RecurrenceRulesTheCalendarCannotHoldAreRefusedOnSave) {
    // The prefix of expected decides what is checked: "stored " means the save works and the rule
    // is read from the store, anything else is the whole error message.
    struct Case {
        const char* builder;
        const char* expected;  // the error, or the stored rule
    };
    // 32767 is the largest interval a signed 16-bit field holds. 65536 would be cut to 0 there,
    // and a count of 2 ** 32 + 1 would be cut to 1 in 32 bits. The errors quote the rule as it was
    // built, with INTERVAL=1, which the stored form leaves out. A year above 9999 makes UNTIL
    // longer than iCalendar's eight date digits.
    const Case cases[] = {
        {"RecurrenceRule.daily(32767)", "stored FREQ=DAILY;INTERVAL=32767"},
        {"RecurrenceRule.daily(70000)", "Invalid recurrence rule: FREQ=DAILY;INTERVAL=70000"},
        {"RecurrenceRule.daily(65536)", "Invalid recurrence rule: FREQ=DAILY;INTERVAL=65536"},
        {"RecurrenceRule.dailyOccurrenceCount(1, 2 ** 53)", "Invalid recurrence rule: FREQ=DAILY;INTERVAL=1;COUNT=9007199254740992"},
        {"RecurrenceRule.dailyOccurrenceCount(1, 2 ** 32 + 1)", "Invalid recurrence rule: FREQ=DAILY;INTERVAL=1;COUNT=4294967297"},
        {"RecurrenceRule.dailyEndDate(1, new Date(8.64e15))", "Invalid recurrence rule: FREQ=DAILY;INTERVAL=1;UNTIL=2757600913T000000Z"},
        {"RecurrenceRule.complexMonthly(1, [2], [0, 32, -40], [0])",
         "Invalid recurrence rule: FREQ=MONTHLY;INTERVAL=1;BYDAY=MO;BYMONTHDAY=0,32,-40;BYSETPOS=0"},
        {"RecurrenceRule.complexMonthly(1, null, [2 ** 32 + 1])", "Invalid recurrence rule: FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=4294967297"},
        {"RecurrenceRule.complexYearly(1, [1], [13], [60], [400], [0])",
         "Invalid recurrence rule: FREQ=YEARLY;INTERVAL=1;BYDAY=SU;BYMONTH=13;BYWEEKNO=60;BYYEARDAY=400;BYSETPOS=0"},
        // Values past their range that libical keeps as written, but expands into the first
        // occurrence only: the event stopped repeating.
        {"RecurrenceRule.complexYearly(1, null, [5, 13], null, null, null)", "Invalid recurrence rule: FREQ=YEARLY;INTERVAL=1;BYMONTH=5,13"},
        {"RecurrenceRule.complexYearly(1, null, null, [54], null, null)", "Invalid recurrence rule: FREQ=YEARLY;INTERVAL=1;BYWEEKNO=54"},
        {"RecurrenceRule.complexYearly(1, null, null, null, [-367], null)", "Invalid recurrence rule: FREQ=YEARLY;INTERVAL=1;BYYEARDAY=-367"},
        {"RecurrenceRule.complexMonthly(1, [2], null, [367])", "Invalid recurrence rule: FREQ=MONTHLY;INTERVAL=1;BYDAY=MO;BYSETPOS=367"},
        // The ends of each range are kept.
        {"RecurrenceRule.complexYearly(1, null, [12], [-53], [366], [-366])", "stored FREQ=YEARLY;BYYEARDAY=366;BYWEEKNO=-53;BYMONTH=12;BYSETPOS=-366"},
        {"RecurrenceRule.complexMonthly(1, null, [-31, 31])", "stored FREQ=MONTHLY;BYMONTHDAY=-31,31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.builder);
        // The pieces join so that the builder call becomes the argument of addRecurrenceRule: the
        // first raw string ends after the opening parenthesis and the second begins with the
        // closing one. That call stands outside the try, so an error from the builder would end
        // the script early; only a refusal by save() gives the expected lines.
        const Lines lines = runScript(std::string(R"(
            const e = new CalendarEvent(); e.startDate = new Date('2026-02-02T10:00:00Z'); e.endDate = new Date('2026-02-02T11:00:00Z')
            e.addRecurrenceRule()") + c.builder + R"()
            try { e.save(); log(e.identifier) } catch (err) { log(err.message); log(e.identifier) }
        )");
        // A saved rule logs the identifier and a refused one logs the message and the identifier,
        // each followed by "end:nil", so two or three lines tell the outcomes apart. rfind with
        // position 0 serves as a starts-with test.
        ASSERT_EQ(lines.size(), std::string(c.expected).rfind("stored ", 0) == 0 ? 2u : 3u) << ::testing::PrintToString(lines);
        if (lines.size() == 3) {
            EXPECT_EQ(lines[0], std::string("log:") + c.expected);
            // A refused save must leave the event without an identifier, as one that was not
            // stored.
            EXPECT_EQ(lines[1], "log:null");
        } else {
            // Reading the rule back from the store also catches a save that reports success but
            // drops or alters the rule.
            const std::string line = icalLine(storedComponent(defaultCalendarId(), lines[0].substr(4)), "RRULE");
            EXPECT_EQ("stored " + line.substr(line.find(':') + 1), c.expected) << line;
        }
    }
}

// The builders are wrapped in functions so that each throws inside the loop's try; a "made" line
// would mean that a bad argument got through. Where two arguments are wrong, the message shows
// which is checked first.
TEST_F(PimEvents, RecurrenceBuildersRefuseWrongArgumentsInOrder) {
    const Lines lines = runScript(R"(
        for (const make of [() => RecurrenceRule.daily(1.5), () => RecurrenceRule.daily(),
                            () => RecurrenceRule.monthlyEndDate(1, 5), () => RecurrenceRule.complexWeekly(1, 2),
                            () => RecurrenceRule.complexWeekly("x", "y"), () => RecurrenceRule.complexWeeklyOccurrenceCount(1, "y", null, "z"),
                            () => RecurrenceRule.complexWeekly(1, [9]), () => RecurrenceRule.weekly(0),
                            () => RecurrenceRule.dailyEndDate(1, new Date(NaN))]) {
            try { make(); log("made") } catch (e) { log(e.message) }
        }
        log(RecurrenceRule.weekly(2).interval)
    )");
    // For complexWeekly("x", "y") the complaint is about a number, so the interval is checked
    // before the list of days. With the count "z" and the days "y" both wrong, the complaint is
    // again about a number and not [number], so the count is checked before the days. The closing
    // undefined shows that a rule does not expose its interval to scripts.
    EXPECT_EQ(lines, (Lines{"log:Expected value of type Int (a whole number from -9223372036854775808 to 9223372036854775807) but got "
                            "value of type number (1.5).",
                            "log:Expected value of type number but got value of type undefined.",
                            "log:Expected value of type Date but got value of type number.",
                            "log:Expected value of type [number] but got value of type number.",
                            "log:Expected value of type number but got value of type string.",
                            "log:Expected value of type number but got value of type string.",
                            "log:Invalid day of the week: 9.", "log:The interval of a recurrence rule must be at least 1.",
                            "log:The date is not valid. Make sure that you're passing a date object.",
                            "log:undefined", "end:nil"}));
}

TEST_F(PimEvents, NewEventsAndPropertyRules) {
    // A fixed clock makes the default dates of a new event predictable, so the script can log them
    // as offsets from this instant.
    LocalCalendar::setClock([] { return dateFromMilliseconds(1780000000000.0); });
    // Failed assignments sit between reads to show that they leave the old value in place: the
    // title is still "Kept" after being given 5. The faulty between and today calls are not
    // awaited, so their errors have to be thrown at once for the catch to see them.
    const Lines lines = runScript(R"(
        const e = new CalendarEvent()
        log(e.title + " " + (e.startDate.getTime() - 1780000000000) + " " + (e.endDate.getTime() - 1780000000000))
        log(e.identifier + " " + e.attendees + " " + e.availability + " " + (e.calendar != null) + " " + (e.calendar !== e.calendar))
        e.title = null
        log(e.title)
        e.title = "Kept"
        try { e.title = 5 } catch (err) { log(err.message) }
        log(e.title)
        try { e.availability = "Busy" } catch (err) { log(err.message) }
        try { e.availability = "tentative" } catch (err) { log(err.message) }
        try { e.availability = "notSupported" } catch (err) { log(err.message) }
        e.availability = "free"
        log(e.availability)
        try { e.timeZone = "Mars/Base" } catch (err) { log(err.message) }
        e.timeZone = null
        log(e.timeZone)
        try { e.calendar = null } catch (err) { log(err.message) }
        try { CalendarEvent.between(new Date()) } catch (err) { log(err.message) }
        try { CalendarEvent.today("all") } catch (err) { log(err.message) }
        try { CalendarEvent.today([await Calendar.defaultForReminders()]) } catch (err) { log(err.message) }
        log((await CalendarEvent.today([])).length)
    )");
    // A new event starts 1800000 ms (30 minutes) after now and ends 5400000 ms (90 minutes) after
    // now, so it lasts an hour. Title and time zone accept null, where a null zone means floating,
    // but the calendar does not. An empty list of calendars is accepted and gives no events.
    EXPECT_EQ(lines, (Lines{"log:Created with Velmora 1800000 5400000", "log:null null busy true true", "log:null",
                            "log:Expected value of type string but got value of type number.", "log:Kept",
                            "log:Unknown availability: Busy",
                            "log:The calendar does not support setting the availability: tentative.",
                            "log:The calendar does not support setting the availability: notSupported.", "log:free",
                            "log:Unknown time zone: Mars/Base", "log:null",
                            "log:Expected value of type Calendar but got value of type null.",
                            "log:Expected value of type Date but got value of type undefined.",
                            "log:Expected value of type [Calendar] but got value of type string.",
                            "log:All calendars must support events.", "log:0", "end:nil"}));
}

// Floating events keep their wall-clock time; the week starts on the locale's first
// weekday; a fixed clock makes "today" a known day.
TEST_F(PimEvents, RangeQueriesFollowTheUsersCalendar) {
    // 2026-06-10 is a Wednesday; 15:00 in New York (the tests' zone).
    LocalCalendar::setClock([] { return dateFromMilliseconds(1781118000000.0); });
    // In New York this day runs from 04:00Z on June 10 to 04:00Z on June 11. The events last ten
    // minutes, so "early today" starts at midnight, "late today" starts at 23:50 and ends on the
    // next midnight, and "tomorrow" starts on that midnight. Titles are sorted because the order
    // of results is not what is checked here.
    const Lines lines = runScript(R"(
        const make = (title, iso) => {
            const e = new CalendarEvent(); e.title = title; e.timeZone = null
            e.startDate = new Date(iso); e.endDate = new Date(new Date(iso).getTime() + 600000); e.save(); return e
        }
        const made = [make("early today", "2026-06-10T04:00:00.000Z"), make("late today", "2026-06-11T03:50:00.000Z"),
                      make("tomorrow", "2026-06-11T04:00:00.000Z"), make("yesterday", "2026-06-09T12:00:00.000Z"),
                      make("sunday", "2026-06-07T12:00:00.000Z"), make("next week", "2026-06-15T12:00:00.000Z")]
        const titles = async (q) => (await q).filter(x => made.some(m => m.identifier == x.identifier)).map(x => x.title).sort().join(",")
        log(await titles(CalendarEvent.today()))
        log(await titles(CalendarEvent.tomorrow()))
        log(await titles(CalendarEvent.yesterday()))
        log(await titles(CalendarEvent.thisWeek()))
        log(await titles(CalendarEvent.nextWeek()))
        const floating = (await CalendarEvent.today()).find(x => x.title == "early today")
        log(floating.timeZone + " " + floating.startDate.toISOString())
        for (const m of made) m.remove()
    )");
    // An event that starts on the closing midnight belongs to the next day alone, and one that
    // ends on it does not spill over. June 7 is a Sunday and counts as this week, so the week runs
    // from Sunday to Saturday and Monday June 15 falls in the next.
    EXPECT_EQ(lines, (Lines{"log:early today,late today", "log:tomorrow", "log:yesterday",
                            "log:early today,late today,sunday,tomorrow,yesterday", "log:next week",
                            "log:null 2026-06-10T04:00:00.000Z", "end:nil"}));
}

// A range's events come by start, then end, then title, whatever order the store keeps
// them in: across calendars, with a series' occurrences among single events, as the
// public calendar widgets that list what they get expect. The store once answered
// calendar by calendar in the order of saving: Lunch 13:00 before the stand-up at 9:00.
TEST_F(PimEvents, RangeQueriesListEventsByStartThenEndThenTitle) {
    // 2026-06-10 is a Wednesday; 15:00 in New York (the tests' zone).
    LocalCalendar::setClock([] { return dateFromMilliseconds(1781118000000.0); });
    // A second calendar is needed to show that the order runs across calendars and not one
    // calendar after another.
    const CalendarInfo work = sharedEventStore()->createCalendar(EntityType::event, "Work", "local-stub");
    // The events are saved out of time order and spread over both calendars. ours() filters and
    // formats without sorting, so the logged order is the one the query returned.
    const Lines lines = runScript(R"(
        const work = (await Calendar.forEvents()).find(c => c.identifier == ")" + work.identifier + R"(")
        const home = await Calendar.defaultForEvents()
        const make = (calendar, title, start, minutes, rule) => {
            const e = new CalendarEvent(); e.title = title; e.calendar = calendar; e.timeZone = "America/New_York"
            e.startDate = new Date(start); e.endDate = new Date(new Date(start).getTime() + minutes * 60000)
            if (rule) e.addRecurrenceRule(rule)
            e.save(); return e
        }
        const made = [
            make(home, "Lunch", "2026-06-10T13:00:00-04:00", 60),
            make(home, "Review", "2026-06-11T10:00:00-04:00", 30),
            make(home, "Pay rent", "2026-06-10T09:00:00-04:00", 15),
            make(work, "Team stand-up", "2026-06-08T09:00:00-04:00", 15, RecurrenceRule.dailyOccurrenceCount(1, 5)),
            make(work, "Planning", "2026-06-10T09:00:00-04:00", 60),
            make(work, "Coffee", "2026-06-10T13:00:00-04:00", 60),
        ]
        const ours = events => events.filter(x => made.some(m => m.identifier == x.identifier))
            .map(x => x.startDate.toISOString().slice(8, 16) + " " + x.title).join(" | ")
        log(ours(await CalendarEvent.today()))
        log(ours(await CalendarEvent.between(new Date("2026-06-09T00:00:00-04:00"), new Date("2026-06-12T00:00:00-04:00"))))
        for (const m of made) m.remove()
    )");
    sharedEventStore()->removeCalendar(work);
    // At 13:00Z, "Team stand-up" ends at 13:15 and comes before "Planning", which ends at 14:00,
    // although P sorts before T. "Pay rent" has the same start and end as the stand-up and goes
    // first by title, as "Coffee" does before "Lunch". The longer range holds three of the five
    // stand-ups, June 9 to 11.
    EXPECT_EQ(lines, (Lines{"log:10T13:00 Pay rent | 10T13:00 Team stand-up | 10T13:00 Planning | 10T17:00 Coffee | 10T17:00 Lunch",
                            "log:09T13:00 Team stand-up | 10T13:00 Pay rent | 10T13:00 Team stand-up | 10T13:00 Planning | "
                            "10T17:00 Coffee | 10T17:00 Lunch | 11T13:00 Team stand-up | 11T14:00 Review",
                            "end:nil"}));
}

TEST_F(PimEvents, RefusedAccessThrowsOrRejectsWithTheCalendarText) {
    // With access already denied there is nothing to ask, so the calls throw directly; neither is
    // awaited, and a rejected promise would slip past the catch.
    AccessGate::setCurrent(std::make_shared<FixedGate>(AuthorizationStatus::denied, false));
    EXPECT_EQ(runScript("try { CalendarEvent.today() } catch (e) { log(e.message) }\n"
                        "try { Calendar.forEvents() } catch (e) { log(e.message) }"),
              (Lines{"log:Access to the calendar is not granted. Grant access from the system settings.",
                     "log:Access to the calendar is not granted. Grant access from the system settings.", "end:nil"}));
    // The test keeps its own pointer to the gate so that it can read the request count after the
    // run.
    auto undecided = std::make_shared<FixedGate>(AuthorizationStatus::notDetermined, false);
    AccessGate::setCurrent(undecided);
    // While access is undecided the call has to return a promise before the answer is known.
    // "returned" is logged first, and the refusal arrives as a rejection at the await.
    EXPECT_EQ(runScript("const p = CalendarEvent.between(new Date(0), new Date(1)); log('returned')\n"
                        "try { await p } catch (e) { log(e.message) }"),
              (Lines{"log:returned", "log:Access to the calendar is not granted. Grant access from the system settings.",
                     "end:nil"}));
    // One query asks for access exactly once.
    EXPECT_EQ(undecided->requests, 1);
}

// A save writes the dates the event holds or refuses: libical holds the years 1 to 3000
// only (later dates were stored as no date at all, the save reported done), and an
// invalid Date has no date to store (it was stored as 1970, an end before its start).
TEST_F(PimEvents, DatesTheCalendarCannotHoldAreRefusedOnSave) {
    // start and end are script expressions, pasted in unquoted, so that cases can use Date.UTC or
    // NaN as well as plain date strings.
    struct Case {
        const char* name;
        const char* start;  // expressions
        const char* end;
        const char* expected;  // what the script logs
    };
    const char* refused = "refused The date is not valid. Calendars hold dates from the year 1 to the year 3000.";
    // The first two cases lie in the last and the first year that can be kept; the years 3001 and
    // 0 fall just outside. The mixed cases show that start and end are both checked: one date out
    // of range or invalid refuses the whole save. 8.64e15 ms either side of 1970 is the furthest a
    // Date reaches.
    const Case cases[] = {
        {"year 3000 is kept", "new Date('3000-12-31T10:00:00Z')", "new Date('3000-12-31T11:00:00Z')", "3000-12-31T10:00:00.000Z 3000-12-31T11:00:00.000Z"},
        {"year 1 is kept", "new Date('0001-01-01T10:00:00Z')", "new Date('0001-01-01T11:00:00Z')", "0001-01-01T10:00:00.000Z 0001-01-01T11:00:00.000Z"},
        {"year 3001", "new Date('3001-01-01T10:00:00Z')", "new Date('3001-01-01T11:00:00Z')", refused},
        {"year 3500", "new Date(Date.UTC(3500, 0, 1, 15))", "new Date(Date.UTC(3500, 0, 1, 16))", refused},
        {"year 9999", "new Date('9999-06-01T10:00:00Z')", "new Date('9999-06-01T11:00:00Z')", refused},
        {"end in year 5000", "new Date('2027-01-01T10:00:00Z')", "new Date('5000-01-01T10:00:00Z')", refused},
        {"year 0", "new Date('0000-06-01T10:00:00Z')", "new Date('0000-06-01T11:00:00Z')", refused},
        {"beyond the years of a Date", "new Date(-8.64e15)", "new Date(8.64e15)", refused},
        {"invalid end", "new Date('2027-01-01T10:00:00Z')", "new Date(NaN)", refused},
        {"invalid start", "new Date(NaN)", "new Date('2027-01-01T10:00:00Z')", refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dates are set outside the try, so setting an invalid one must not throw; the refusal
        // belongs to save(). An event that was kept is looked up within one second of its start
        // and then removed. Subtracting from a Date gives a number, but adding would join strings,
        // hence getTime().
        const Lines lines = runScript(std::string(R"(
            const e = new CalendarEvent(); e.title = "Far"; e.timeZone = "UTC"
            e.startDate = )") + c.start + "; e.endDate = " + c.end + R"(
            let saved = true
            try { e.save() } catch (err) { saved = false; log("refused " + err.message + " " + e.identifier) }
            if (saved) {
                const found = (await CalendarEvent.between(new Date(e.startDate - 1000), new Date(e.startDate.getTime() + 1000)))
                    .filter(x => x.identifier == e.identifier)
                log(found.map(x => x.startDate.toISOString() + " " + x.endDate.toISOString()).join())
                e.remove()
            }
        )");
        // On a refusal the script also logs the identifier, which must still be null because
        // nothing was stored.
        const std::string expected = std::string(c.expected).rfind("refused", 0) == 0 ? std::string(c.expected) + " null" : c.expected;
        EXPECT_EQ(lines, (Lines{"log:" + expected, "end:nil"}));
    }
}

// Dates far outside iCalendar's years, and a series without end over such a range:
// the query answers (a series over at most four years) instead of taking the memory.
TEST_F(PimEvents, HugeRangesAndEndlessSeriesStayBounded) {
    const Lines lines = runScript(R"JS(
        const e = new CalendarEvent(); e.title = "Daily \u0000forever"
        e.startDate = new Date("2026-01-01T10:00:00Z"); e.endDate = new Date("2026-01-01T11:00:00Z")
        e.addRecurrenceRule(RecurrenceRule.daily(1)); e.save()
        const mine = (await CalendarEvent.between(new Date(-8.64e15), new Date(8.64e15))).filter(x => x.identifier == e.identifier)
        log(mine.length + " " + mine[0].title + " " + mine[mine.length - 1].startDate.toISOString())
        log((await CalendarEvent.between(new Date(NaN), new Date(NaN))).length)
        log((await CalendarEvent.between(new Date(NaN), new Date(8.64e15))).length)
        log((await CalendarEvent.between(new Date(-8.64e15), new Date(NaN))).length)
        e.remove()
    )JS");
    // The last occurrence lies 1464 days after the first, which is 4 * 366, and counting both ends
    // gives 1465. The NUL is gone from the title when it is read back. An invalid date in a query
    // gives an empty list, whereas saving one is refused.
    EXPECT_EQ(lines, (Lines{"log:1465 Daily forever 2030-01-04T10:00:00.000Z", "log:0", "log:0", "log:0", "end:nil"}));
}

// A range longer than a series is ever expanded over reaches each series from its own
// start: one that begins late in the range shows with the occurrences a short range
// around it gives, one over before the range does not, and single events anywhere in the
// range show.
TEST_F(PimEvents, LongRangesFindSeriesWhereverTheyStart) {
    // "late" starts 90 years into the long range, "over" ends in 1990 and "before" is a single
    // event of 1995. Long and short results are compared as JSON because arrays compare by
    // identity, and around.length > 0 keeps two empty lists from passing as equal.
    const Lines lines = runScript(R"JS(
        const make = (title, iso, rule) => {
            const e = new CalendarEvent(); e.title = title
            e.startDate = new Date(iso); e.endDate = new Date(new Date(iso).getTime() + 3600000)
            if (rule) e.addRecurrenceRule(rule)
            e.save(); return e
        }
        const made = [make("late", "2090-03-01T09:00:00Z", RecurrenceRule.weeklyOccurrenceCount(1, 3)),
                      make("over", "1990-01-01T09:00:00Z", RecurrenceRule.dailyOccurrenceCount(1, 2)),
                      make("far", "2150-05-05T09:00:00Z"), make("before", "1995-01-01T09:00:00Z")]
        const shown = async (from, to) => (await CalendarEvent.between(new Date(from), new Date(to)))
            .filter(x => made.some(m => m.identifier == x.identifier))
            .map(x => x.title + " " + x.startDate.toISOString()).sort()
        const long = await shown("2000-01-01T00:00:00Z", "2200-01-01T00:00:00Z")
        const around = await shown("2090-02-01T00:00:00Z", "2090-04-01T00:00:00Z")
        log([...new Set(long.map(x => x.split(" ")[0]))].join(","))
        log(around.length > 0 && JSON.stringify(long.filter(x => x.startsWith("late"))) == JSON.stringify(around))
        log(long.filter(x => x.startsWith("far")).join(","))
        for (const m of made) m.remove()
    )JS");
    // Only the titles "far" and "late" appear, already in order because shown() sorts its lines
    // before the duplicates are dropped.
    EXPECT_EQ(lines, (Lines{"log:far,late", "log:true", "log:far 2150-05-05T09:00:00.000Z", "end:nil"}));
}

// The editors and the picker belong to the run context; one that refuses them makes
// presentEdit throw and presentCreate and the picker reject with its text.
TEST_F(PimEvents, EditorsAndPickerFollowTheRunContext) {
    // presentEdit is called without await, so its error has to be thrown directly, while the other
    // two are awaited and may reject. The color is set and read on the same object without a save.
    const Lines lines = runScript(R"JS(
        const e = new CalendarEvent()
        try { e.presentEdit() } catch (err) { log("edit " + err.message) }
        try { await CalendarEvent.presentCreate() } catch (err) { log("create " + err.message) }
        try { await Calendar.presentPicker() } catch (err) { log("picker " + err.message) }
        const c = await Calendar.defaultForEvents()
        c.color = new Color("#00FF00")
        log(c.color.hex)
    )JS");
    // hex gives the digits without the leading "#".
    EXPECT_EQ(lines, (Lines{"log:edit Not available in tests.", "log:create Not available in tests.",
                            "log:picker Not available in tests.", "log:00FF00", "end:nil"}));
}

// An event read from the store keeps what scripts do not see (a category, a property of
// another program, an alarm) through every save a script makes of it, changed or not;
// a run that ends while its query is still being read leaves the next run's reading
// whole.
TEST_F(PimEvents, SavedFetchedEventsKeepWhatScriptsDoNotSee) {
    const double start = 1781000000000.0;  // 2026-06-09T10:13:20Z
    // The record carries the fields scripts can see, and icalText the parts they cannot. The text
    // has no SUMMARY or DTSTART, so saving must combine the two.
    EventRecord record;
    record.title = "Kept parts";
    record.calendarId = defaultCalendarId();
    record.timeZone = "UTC";
    record.start = dateFromMilliseconds(start);
    record.end = dateFromMilliseconds(start + 3600000.0);
    // The category, the X- property and the alarm stand for three kinds of content a save could
    // lose: a standard property, another program's own property and a nested component.
    record.icalText = "BEGIN:VEVENT\r\nUID:velmora-kept-parts\r\nCATEGORIES:Velmora\r\nX-VELMORA-MARK:kept\r\n"
                      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:soon\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    sharedEventStore()->saveEvent(record);
    // saveEvent fills in the uid of the record it is given, taken here from the text. The scripts
    // below look for this exact identifier, so going on without it would make no sense.
    ASSERT_EQ(record.uid, "velmora-kept-parts");

    // A common opening for the scripts: it fetches the event afresh within one second of its start
    // and names it e. to_string writes a double with six decimals, which a script reads as the
    // same number.
    const std::string find = "const find = async () => (await CalendarEvent.between(new Date(" + std::to_string(start - 1000) +
                             "), new Date(" + std::to_string(start + 1000) + "))).find(x => x.identifier == 'velmora-kept-parts')\n"
                             "const e = await find()\n";
    struct Case {
        const char* name;
        const char* steps;  // with `e` the event as read
        const char* summary;
    };
    // The cases build on each other, as each works on the event the previous one saved. The last
    // leaves the title "Twice" and the location "Room", which the final check of this test
    // expects, so their order matters.
    const Case cases[] = {
        {"unchanged", "e.save(); log(e.title)", "SUMMARY:Kept parts"},
        {"changed", "e.title = 'Renamed'; e.save(); log(e.title)", "SUMMARY:Renamed"},
        {"changed twice", "e.title = 'Once'; e.save(); e.location = 'Room'; e.title = 'Twice'; e.save(); log(e.title)",
         "SUMMARY:Twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is a run of its own, so the event is read from the store again and not
        // carried over as an object.
        const Lines lines = runScript(find + c.steps);
        ASSERT_EQ(lines.size(), 2u);
        // "SUMMARY:" is eight characters long, so what remains is the title the script must log.
        EXPECT_EQ(lines[0], "log:" + std::string(c.summary).substr(8));
        const std::string stored = storedComponent(record.calendarId.value(), record.uid);
        EXPECT_EQ(icalLine(stored, "SUMMARY"), c.summary);
        EXPECT_EQ(icalLine(stored, "CATEGORIES"), "CATEGORIES:Velmora");
        EXPECT_EQ(icalLine(stored, "X-VELMORA-MARK"), "X-VELMORA-MARK:kept");
        // TRIGGER sits inside the nested alarm. icalLine goes through the text line by line
        // without regard to nesting, so finding it shows that the alarm is still there.
        EXPECT_EQ(icalLine(stored, "TRIGGER"), "TRIGGER:-PT15M");
    }

    // The query is not awaited, so the script ends while its result is still outstanding.
    EXPECT_EQ(runScript("CalendarEvent.between(new Date(\"2026-01-01\"), new Date(\"2027-01-01\")); log('gone')"), (Lines{"log:gone", "end:nil"}));
    // This run must still find the event with the values of the last case, and it removes it
    // afterwards.
    EXPECT_EQ(runScript(find + "log(e.title + ' ' + e.location + ' ' + e.startDate.toISOString()); e.remove()"),
              (Lines{"log:Twice Room 2026-06-09T10:13:20.000Z", "end:nil"}));
}

namespace {
// Adds a mail identity to the registry as a mail program's account setup does.
void addMailIdentity(const char* address, const char* aliases) {
    // One holder serves all three calls because GLib expects an unset error on entry, and a
    // failure returns before the next call. The ASSERT macros return from this function only, so
    // the caller has to check for a fatal failure itself.
    GErrorHolder error;
    GRef<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, error.out()), adopt);
    ASSERT_TRUE(registry) << error.message();
    // Without a D-Bus object this is a scratch source that exists in memory until it is committed.
    // The call returns a reference the caller owns, so it is adopted and not counted again.
    GRef<ESource> source(e_source_new(nullptr, nullptr, error.out()), adopt);
    ASSERT_TRUE(source) << error.message();
    e_source_set_display_name(source.get(), address);
    // The extension is created on first access and belongs to the source, so it is not wrapped in
    // a GRef; releasing it here would drop a reference this code does not hold.
    auto* identity = static_cast<ESourceMailIdentity*>(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_MAIL_IDENTITY));
    e_source_mail_identity_set_address(identity, address);
    e_source_mail_identity_set_aliases(identity, aliases);
    // Until this commit the identity is known to this process alone; the commit hands it to the
    // registry service, where other clients can see it.
    ASSERT_TRUE(e_source_registry_commit_source_sync(registry.get(), source.get(), nullptr, error.out())) << error.message();
}
}  // namespace

// The user is the attendee whose address is one of the user's mail identities (or their
// aliases), in any letter case; parameters an attendee leaves out read as iCalendar's
// defaults.
TEST_F(PimEvents, AttendeesKnowTheUserAndReadICalendarsDefaults) {
    // The identity must be in place before the script asks for isCurrentUser, and the macro stops
    // the test here if adding it failed. The second argument is an alias with a display name, of
    // which just the address should count.
    ASSERT_NO_FATAL_FAILURE(addMailIdentity("ada@example.org", "Ada Work <ada@work.example>"));
    const double start = 1782000000000.0;
    EventRecord record;
    record.title = "Meeting";
    record.calendarId = defaultCalendarId();
    record.timeZone = "UTC";
    record.start = dateFromMilliseconds(start);
    record.end = dateFromMilliseconds(start + 3600000.0);
    // The first attendee leaves out status, role and type and differs from the identity in letter
    // case. The second sets all three, the third matches through the alias and has no name, and
    // the fourth uses extension values outside the standard ones.
    record.icalText = "BEGIN:VEVENT\r\nUID:velmora-attendees\r\n"
                      "ATTENDEE;CN=Ada:MAILTO:Ada@Example.org\r\n"
                      "ATTENDEE;PARTSTAT=ACCEPTED;ROLE=CHAIR;CUTYPE=ROOM;CN=Hall:mailto:hall@example.org\r\n"
                      "ATTENDEE;PARTSTAT=TENTATIVE;ROLE=OPT-PARTICIPANT:mailto:ada@work.example\r\n"
                      "ATTENDEE;PARTSTAT=X-LATER;ROLE=X-WATCHER;CUTYPE=X-ROBOT:mailto:bot@example.org\r\n"
                      "END:VEVENT\r\n";
    sharedEventStore()->saveEvent(record);
    // Fetches the event within one second of its start, logs the attendees in the order they are
    // listed in the text, and removes the event.
    const Lines lines = runScript("const e = (await CalendarEvent.between(new Date(" + std::to_string(start - 1000) + "), new Date(" +
                                  std::to_string(start + 1000) + "))).find(x => x.identifier == 'velmora-attendees')\n"
                                  "for (const a of e.attendees) log([a.isCurrentUser, a.name, a.status, a.role, a.type, a.url].join(' '))\n"
                                  "e.remove()");
    // Parameters left out read as pending, required and person, while the extension values read as
    // unknown and do not fall back to those defaults. A missing name joins as nothing, hence the
    // two spaces in the last two attendees. The address keeps its original letter case even though
    // matching ignores it.
    EXPECT_EQ(lines, (Lines{"log:true Ada pending required person MAILTO:Ada@Example.org",
                            "log:false Hall accepted chair room mailto:hall@example.org",
                            "log:true  tentative optional person mailto:ada@work.example",
                            "log:false  unknown unknown unknown mailto:bot@example.org", "end:nil"}));
}
