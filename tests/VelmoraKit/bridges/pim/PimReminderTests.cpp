// Reminders and their queries through scripts, against Evolution Data Server, with
// the clock fixed at Wednesday 2026-06-10 15:00 in New York (the tests' zone).

#include "PimTestSupport.h"

#include "VelmoraKit/bridges/pim/EventStore.h"
#include "platform/GRef.h"

#include <libecal/libecal.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using Lines = std::vector<std::string>;

// Runs reminder scripts with a fixed clock and compares the lines they log with exact
// expectations. The scripts make their reminders through the bridge, and the tests then look at
// them from up to three sides: the script's own queries, the component text in the shared event
// store, and a separate libecal client. Lists get a random suffix in their names, so reminders
// from other tests do not show up in queries limited to one list. The clock is set before each
// test and reset by the base class's TearDown.
class PimReminders : public PimTest {
protected:
    // 1781118000000 ms is 19:00 UTC on 10 June 2026, which is 15:00 in New York at UTC-4. "Today",
    // "this week" and "overdue" in the expectations all depend on this moment.
    void SetUp() override {
        LocalCalendar::setClock([] { return dateFromMilliseconds(1781118000000.0); });
    }
};

// Six reminders in a list of their own; `t` lists the titles a query finds there.
const char* kFixture = R"(
    const list = await Calendar.findOrCreateForReminders("Chores " + Math.random())
    const make = (title, due, done) => {
        const r = new Reminder(); r.title = title; r.calendar = list
        if (due) r.dueDate = due
        if (done) r.isCompleted = true
        r.save(); return r
    }
    const made = {
        A: make("A", new Date(2026, 5, 9, 10, 0), false),   // yesterday, open
        B: make("B", new Date(2026, 5, 10, 9, 0), true),    // earlier today, done
        C: make("C", new Date(2026, 5, 10, 18, 0), false),  // later today, open
        D: make("D", new Date(2026, 5, 11, 9, 0), false),   // tomorrow, open
        E: make("E", null, true),                           // no due date, done
        F: make("F", new Date(2026, 5, 9, 8, 0), true),     // yesterday, done
    }
    const t = async (q) => (await q).map(r => r.title).join(",")
    const sorted = async (q) => (await q).map(r => r.title).sort().join(",")
)";

}  // namespace

TEST_F(PimReminders, QueriesByDueDateCompletionAndSchedule) {
    // Only the scheduled query goes through `t`, which keeps the order the query returned; the
    // others are sorted, so their order is not checked. The last two type checks have no await on
    // the query itself, so their errors must be thrown by the call: a rejected promise would slip
    // past the catch.
    const Lines lines = runScript(std::string(kFixture) + R"(
        log("scheduled " + await t(Reminder.scheduled([list])))
        log("allDueToday " + await sorted(Reminder.allDueToday([list])))
        log("completedDueToday " + await sorted(Reminder.completedDueToday([list])))
        log("incompleteDueToday " + await sorted(Reminder.incompleteDueToday([list])))
        log("allDueYesterday " + await sorted(Reminder.allDueYesterday([list])))
        log("incompleteDueYesterday " + await sorted(Reminder.incompleteDueYesterday([list])))
        log("allDueTomorrow " + await sorted(Reminder.allDueTomorrow([list])))
        log("allDueThisWeek " + await sorted(Reminder.allDueThisWeek([list])))
        log("allDueNextWeek " + await sorted(Reminder.allDueNextWeek([list])))
        log("all " + await sorted(Reminder.all([list])))
        log("allCompleted " + await sorted(Reminder.allCompleted([list])))
        log("allIncomplete " + await sorted(Reminder.allIncomplete([list])))
        log("completedToday " + await sorted(Reminder.completedToday([list])))
        log("completedLastWeek " + await sorted(Reminder.completedLastWeek([list])))
        const d = new Date(2026, 5, 10, 18, 0)
        log("allDueBetween(d, d) " + await sorted(Reminder.allDueBetween(d, d, [list])))
        log("backwards " + await sorted(Reminder.allDueBetween(d, new Date(2026, 5, 1), [list])))
        log("invalid " + await sorted(Reminder.allDueBetween(new Date(NaN), new Date(NaN), [list])))
        log("invalid start " + await sorted(Reminder.allDueBetween(new Date(NaN), d, [list])))
        log("completed, invalid end " + await sorted(Reminder.completedBetween(new Date(2000, 0, 1), new Date(NaN), [list])))
        try { await Reminder.allDueBetween("today", d, [list]) } catch (e) { log(e.message) }
        try { Reminder.allDueBetween(d, d, "all") } catch (e) { log(e.message) }
        try { Reminder.allDueToday([await Calendar.defaultForEvents()]) } catch (e) { log(e.message) }
        log("empty " + (await Reminder.all([])).length)
    )");
    // The week runs from Sunday 7 to Saturday 13 June, so it holds every reminder with a due date
    // and next week holds none. Completion counts from when isCompleted was set, not from the due
    // date: F was due yesterday and E has no due date, yet both were completed today. Both ends of
    // a range are included, so (d, d) still finds C at exactly 18:00. Backwards or invalid ranges
    // find nothing without an error, and an empty array of lists means no lists, not all of them.
    EXPECT_EQ(lines, (Lines{"log:scheduled A,B,C", "log:allDueToday B,C", "log:completedDueToday B",
                            "log:incompleteDueToday C", "log:allDueYesterday A,F", "log:incompleteDueYesterday A",
                            "log:allDueTomorrow D", "log:allDueThisWeek A,B,C,D,F", "log:allDueNextWeek ",
                            "log:all A,B,C,D,E,F", "log:allCompleted B,E,F", "log:allIncomplete A,C,D",
                            "log:completedToday B,E,F", "log:completedLastWeek ", "log:allDueBetween(d, d) C",
                            "log:backwards ", "log:invalid ", "log:invalid start ", "log:completed, invalid end ",
                            "log:Expected value of type Date but got value of type string.",
                            "log:Expected value of type [Calendar] but got value of type string.",
                            "log:All calendars must support reminders.", "log:empty 0", "end:nil"}));
}

// Follows one reminder through changes of its due date, then a new one through its defaults,
// rejected values and a save. Values are read from the object and again from a fresh query, to
// tell what was only set from what was stored.
TEST_F(PimReminders, DueDatesOverdueAndWhatIsStored) {
    const Lines lines = runScript(std::string(kFixture) + R"(
        const overdue = async () => (await Reminder.all([list])).filter(r => r.isOverdue).map(r => r.title).sort().join(",")
        log("overdue " + await overdue())
        const c = (await Reminder.all([list])).find(r => r.title == "C")
        log(c.dueDateIncludesTime + " " + c.dueDate.toISOString())
        c.dueDateIncludesTime = false
        log(c.dueDate.toISOString() + " " + c.isOverdue)
        c.dueDateIncludesTime = true
        log(c.dueDate.toISOString())
        c.dueDateIncludesTime = false
        c.save()
        const again = (await Reminder.all([list])).find(r => r.title == "C")
        log(again.dueDateIncludesTime + " " + again.dueDate.toISOString())
        try { again.dueDate = "tomorrow" } catch (e) { log(e.message) }
        log(again.dueDate.toISOString())
        again.dueDate = null
        log(again.dueDate + " " + again.isOverdue)
        const n = new Reminder()
        log(n.title + " " + n.dueDateIncludesTime + " " + n.dueDate + " " + n.isOverdue + " " + (n.calendar != null))
        try { n.title = 3 } catch (e) { log(e.message) }
        log(JSON.stringify(n.title) + " " + n.notes)
        n.notes = "kept"
        try { n.notes = null } catch (e) { log(e.message) }
        log(n.notes)
        n.priority = 42
        n.calendar = list
        n.save()
        log(n.priority + " " + (await Reminder.all([list])).find(r => r.identifier == n.identifier).priority)
        log(n.identifier)
        made.A.remove()
        log((await Reminder.all([list])).some(r => r.title == "A"))
    )");
    // Fourteen fixed lines, the new reminder's identifier, the result of the removal and the end
    // line make 17. The identifier differs between runs, so it is left out of the comparison, and
    // the size must be right before lines are taken by index.
    ASSERT_EQ(lines.size(), 17u) << ::testing::PrintToString(lines);
    // B and F are overdue although they are completed. Without a time, C moves to midnight in New
    // York, 04:00 UTC, and is not overdue at 15:00 because its day is not over; turning the time
    // back on before saving restores 18:00, 22:00 UTC. A rejected due date or note leaves the old
    // value in place, but a rejected title leaves an empty one. Priority 42 becomes 9.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 14),
              (Lines{"log:overdue A,B,F", "log:true 2026-06-10T22:00:00.000Z", "log:2026-06-10T04:00:00.000Z false",
                     "log:2026-06-10T22:00:00.000Z", "log:false 2026-06-10T04:00:00.000Z",
                     "log:Expected value of type Date but got value of type string.", "log:2026-06-10T04:00:00.000Z",
                     "log:null false", "log:Created with Velmora true null false true",
                     "log:Expected value of type string but got value of type number.", "log:\"\" undefined",
                     "log:Expected value of type string but got value of type null.", "log:kept", "log:9 9"}));
    EXPECT_EQ(lines[15], "log:false");
    // Other clients read the clamped priority from the file.
    const std::string uid = lines[14].substr(4);
    // The identifier alone does not say which list holds the reminder, so each list is asked in
    // turn. One that throws or gives empty text is passed over; if none has it, `stored` stays
    // empty and the check below fails.
    auto lists = sharedEventStore()->calendars(EntityType::reminder);
    std::string stored;
    for (const auto& l : lists) {
        try {
            stored = sharedEventStore()->storedComponent(l.identifier, uid);
        } catch (const std::exception&) {
        }
        if (!stored.empty()) break;
    }
    EXPECT_NE(stored.find("PRIORITY:9"), std::string::npos) << stored;
}

// A save stores the due date or refuses: libical holds the years 1 to 3000 only (a later
// due date and its alarm were stored as none, the save reported done), and an invalid
// Date has no day (it was stored as none, with an alarm in 1970 that fired at once).
TEST_F(PimReminders, DueDatesTheCalendarCannotHoldAreRefusedOnSave) {
    struct Case {
        const char* name;
        // Pasted into the script as JavaScript source, so it can express dates that a number or
        // ISO text here could not, such as an invalid one.
        const char* due;  // expression
        const char* expected;
    };
    // The trailing pair of quotes is the identifier as JSON: a refused save must leave the
    // reminder without one.
    const char* refused = "refused The date is not valid. Calendars hold dates from the year 1 to the year 3000. \"\"";
    const Case cases[] = {
        {"year 3000 is kept", "new Date(3000, 5, 1, 9, 30)", "3000-06-01T13:30:00.000Z"},
        {"year 5000", "new Date(5000, 0, 1, 10, 0)", refused},
        {"year 3001", "new Date(3001, 0, 1, 10, 0)", refused},
        {"beyond the years of a Date", "new Date(8.64e15)", refused},
        {"invalid", "new Date(NaN)", refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Logs one line whether the save succeeds or is refused. The saved date is read through a
        // new query, not from `r`, and the reminder is removed because it went to the default
        // list, which outlives this script.
        const Lines lines = runScript(std::string(R"(
            const r = new Reminder(); r.title = "Far"
            r.dueDate = )") + c.due + R"(
            let saved = true
            try { r.save() } catch (e) { saved = false; log("refused " + e.message + " " + JSON.stringify(r.identifier)) }
            if (saved) {
                log((await Reminder.all()).find(x => x.identifier == r.identifier).dueDate.toISOString())
                r.remove()
            }
        )");
        EXPECT_EQ(lines, (Lines{std::string("log:") + c.expected, "end:nil"}));
    }
}

// A new reminder with a due date starts when it is saved, or at its due date when that
// has passed: it once started after its due date, which the service takes for an invalid
// reminder and leaves out of every search by time other programs make.
TEST_F(PimReminders, RemindersDueInThePastAreFoundBySearchesByTime) {
    // Covers due dates before and after the fixed clock, with and without a time. "today, no time"
    // is the borderline case: its day has begun but is not over.
    const Lines lines = runScript(R"(
        const list = await Calendar.findOrCreateForReminders("Searched " + Math.random())
        const make = (title, due, withTime) => {
            const r = new Reminder(); r.title = title; r.calendar = list
            r.dueDate = due; r.dueDateIncludesTime = withTime; r.save()
        }
        make("yesterday", new Date(2026, 5, 9, 10, 0), true)
        make("this morning", new Date(2026, 5, 10, 9, 0), true)
        make("today, no time", new Date(2026, 5, 10), false)
        make("tomorrow", new Date(2026, 5, 11, 9, 0), true)
        make("last year, no time", new Date(2025, 0, 20), false)
        log(list.identifier)
    )");
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    const std::string listId = lines[0].substr(4);

    // The list's tasks from 2025 to 2027, searched as another program searches them.
    GErrorHolder error;
    // A registry and client of its own keep the bridge's code out of the search, so what is found
    // depends on the stored components alone.
    GRef<ESourceRegistry> registry = adoptGRef(e_source_registry_new_sync(nullptr, error.out()));
    ASSERT_TRUE(registry) << error.get()->message;
    // The identifier a script sees for a list is the UID of its source in the registry.
    GRef<ESource> source = adoptGRef(e_source_registry_ref_source(registry.get(), listId.c_str()));
    ASSERT_TRUE(source);
    GRef<EClient> client =
        adoptGRef(e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS, guint32(-1), nullptr, error.out()));
    ASSERT_TRUE(client) << error.get()->message;
    GSList* found = nullptr;
    ASSERT_TRUE(e_cal_client_get_object_list_sync(
        E_CAL_CLIENT(client.get()),
        "(occur-in-time-range? (make-time \"20250101T000000Z\") (make-time \"20270101T000000Z\"))", &found, nullptr,
        error.out()))
        << error.get()->message;
    std::vector<std::string> titles;
    // The summary belongs to its component, so it is copied into a string before the list and its
    // components are released.
    for (GSList* l = found; l; l = l->next)
        if (const char* summary = i_cal_component_get_summary(I_CAL_COMPONENT(l->data))) titles.emplace_back(summary);
    e_util_free_nullable_object_slist(found);
    std::sort(titles.begin(), titles.end());
    // All five must be found; they are sorted because the search promises no order.
    EXPECT_EQ(titles, (Lines{"last year, no time", "this morning", "today, no time", "tomorrow", "yesterday"}));
}
