/*
 * Checks the date arithmetic behind notification triggers and the JSON store that holds pending
 * and delivered notifications. The date tests pass a fixed instant and zone to free functions. The
 * timing tests build a centre on a fresh temporary file and hand it the clock as a number, so an
 * hour passes without waiting: a request is added, nextFireDate tells when it is due, and
 * deliverDue moves it to the delivered list. The damage tests write the store by hand and expect
 * an error that leaves its bytes alone. LC_ALL and TZ belong to the whole process, so tests that
 * set them put the old value back at their end.
 */
#include "platform/UserNotificationCenter.h"

#include "VelmoraKit/storage/StoreWriters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

using namespace velmora::platform;

namespace {

// Takes the calendar's own numbers (month 1 to 12, full year) and shifts them to what std::tm
// wants. timegm reads the fields as UTC whatever TZ says, so expected values stay the same in the
// tests that change TZ; mktime would move with it.
double utc(int y, int mo, int d, int h, int mi, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return double(timegm(&tm));
}

// Turns a date into text so that a failed comparison shows a readable time rather than a count of
// seconds, and so that "no date" can be compared as "none". The cast to time_t drops the fraction,
// so dates compared this way agree to the second only.
std::string describe(std::optional<double> date) {
    if (!date) return "none";
    std::time_t t = std::time_t(*date);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&t));
    return buffer;
}

// One row of the table below: the first date after the instant `after` that matches the
// components, or nullopt when there is none.
struct NextDateCase {
    const char* name;
    DateComponents components;
    double after;
    std::optional<double> expected;
};

// The slots after the first are year, month, day, hour, minute, second and weekday. Weekdays count
// from Sunday as 1, so 2 is Monday and 5 is Thursday. An empty slot leaves that part open, which
// is what makes the trigger recur: here any week's given weekday will do.
DateComponents weekly(int weekday, int hour, int minute) { return {{}, {}, {}, {}, hour, minute, {}, weekday}; }
DateComponents daily(int hour, int minute) { return {{}, {}, {}, {}, hour, minute, {}, {}}; }
DateComponents monthly(int day, int hour, int minute) { return {{}, {}, {}, day, hour, minute, {}, {}}; }
DateComponents yearly(int month, int day, int hour, int minute) { return {{}, {}, month, day, hour, minute, {}, {}}; }

}  // namespace

// Berlin: summer time starts 2026-03-29 at 02:00 (to 03:00) and ends 2026-10-25 at 03:00 (to 02:00).
TEST(CalendarTriggerDates, NextMatchingDateInBerlin) {
    // Inputs and results are in UTC while the components are Berlin wall time, one hour ahead in
    // winter and two in summer. In the first row Monday 08:00 falls after the spring change, so it
    // is 06:00 UTC, not 07:00. In the gap row 02:30 does not exist on 29 March, and the answer is
    // 01:00 UTC, when clocks jump to 03:00. In the hourly row 00:50 UTC is 01:50 in Berlin, 02:45
    // is skipped, and the next :45 is 03:45, or 01:45 UTC.
    const NextDateCase cases[] = {
        {"weekly Monday 08:00 from a Wednesday, across the spring change", weekly(2, 8, 0), utc(2026, 3, 25, 11, 0),
         utc(2026, 3, 30, 6, 0)},
        {"weekly on the matching day but past the time goes a week on", weekly(5, 8, 0), utc(2026, 3, 26, 8, 0),
         utc(2026, 4, 2, 6, 0)},
        {"daily 02:30 in the spring-forward gap fires when the gap ends", daily(2, 30), utc(2026, 3, 28, 2, 0),
         utc(2026, 3, 29, 1, 0)},
        {"daily 02:30 the day after the gap", daily(2, 30), utc(2026, 3, 29, 2, 0), utc(2026, 3, 30, 0, 30)},
        {"daily 02:30 on the fall-back day fires at the first occurrence", daily(2, 30), utc(2026, 10, 24, 10, 0),
         utc(2026, 10, 25, 0, 30)},
        {"the repeated 02:30 does not fire a second time", daily(2, 30), utc(2026, 10, 25, 0, 45),
         utc(2026, 10, 26, 1, 30)},
        {"hourly :45 leaves out the skipped 02:45", DateComponents{{}, {}, {}, {}, {}, 45, {}, {}},
         utc(2026, 3, 29, 0, 50), utc(2026, 3, 29, 1, 45)},
        {"monthly on the 31st skips April", monthly(31, 9, 0), utc(2026, 4, 1, 0, 0), utc(2026, 5, 31, 7, 0)},
        {"yearly 29 February skips common years", yearly(2, 29, 10, 0), utc(2026, 1, 1, 0, 0), utc(2028, 2, 29, 9, 0)},
        {"30 February never comes", yearly(2, 30, 10, 0), utc(2026, 1, 1, 0, 0), std::nullopt},
        {"a one-off date in the past never comes", DateComponents{1, 2025, 6, 1, 8, 0, 0, {}}, utc(2026, 1, 1, 0, 0),
         std::nullopt},
        {"a one-off date ahead", DateComponents{1, 2026, 6, 1, 8, 0, 0, {}}, utc(2026, 1, 1, 0, 0),
         utc(2026, 6, 1, 6, 0)},
        {"a one-off date decades ahead", DateComponents{1, 2060, 1, 1, 0, 0, 0, {}}, utc(2026, 1, 1, 0, 0),
         utc(2059, 12, 31, 23, 0)},
        {"a weekday in a year decades ahead", DateComponents{{}, 2071, 7, {}, 9, 0, {}, 2}, utc(2026, 1, 1, 0, 0),
         utc(2071, 7, 6, 7, 0)},
        {"30 February of a year ahead never comes", DateComponents{1, 2060, 2, 30, 8, 0, 0, {}}, utc(2026, 1, 1, 0, 0),
         std::nullopt},
        {"an hour out of range never matches", daily(24, 0), utc(2026, 1, 1, 0, 0), std::nullopt},
        {"only an hour means its full hour", DateComponents{{}, {}, {}, {}, 7, {}, {}, {}}, utc(2026, 1, 10, 12, 0),
         utc(2026, 1, 11, 6, 0)},
    };
    for (const auto& c : cases) {
        // The zone is passed in, so the result does not depend on the TZ of the machine. The row's
        // name is printed on failure because the rows share this one assertion.
        EXPECT_EQ(describe(nextMatchingDate(c.components, c.after, "Europe/Berlin")), describe(c.expected)) << c.name;
    }
}

TEST(CalendarTriggerDates, ComponentsAndIntervals) {
    // The way back from an instant to wall time: 06:00:05 UTC on 30 March is 08:00:05 in Berlin's
    // summer time, and the last 2 says that the day is a Monday.
    auto c = dateComponentsOf(utc(2026, 3, 30, 6, 0, 5), "Europe/Berlin");
    EXPECT_EQ(c, (DateComponents{1, 2026, 3, 30, 8, 0, 5, 2}));

    TimeIntervalTrigger once{2, false}, every{10, true};
    // The second argument is the start of the interval and the third the instant to look from.
    // Started at 100, the one-off falls at 102, so from 103 nothing is left. The repeating one
    // falls at 110, 120 and 130, so from 125 the next is 130.
    EXPECT_EQ(nextFireDate(once, 100, 100), 102);
    EXPECT_EQ(nextFireDate(once, 100, 103), std::nullopt);
    EXPECT_EQ(nextFireDate(every, 100, 125), 130);
    // A repeating interval of zero would have no later step to move on to, so it yields no date.
    EXPECT_EQ(nextFireDate(TimeIntervalTrigger{0, true}, 100, 100), std::nullopt);
}

TEST(CalendarTriggerDates, FirstWeekdayFollowsTheLocale) {
    const char* saved = std::getenv("LC_ALL");
    // Copied at once, because a later setenv of the same variable may change or free the text that
    // getenv pointed to. The pointer itself is then used only to tell "was set" from "was not
    // set", which an empty string could not do.
    std::string restore = saved ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // Same numbering as the weekday component: 2 is Monday for the German locale, 1 is Sunday for
    // the American one. Both locales are checked so that a fixed answer cannot pass.
    EXPECT_EQ(firstWeekdayOfLocale(), 2);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(firstWeekdayOfLocale(), 1);
    if (saved) setenv("LC_ALL", restore.c_str(), 1);
    else unsetenv("LC_ALL");
}

namespace {

// Builds a request that differs from others by its identifier unless told otherwise. Without a
// trigger it is due as soon as deliverDue runs, and it stays pending until then. userInfo carries
// both a string and a number, so comparing a request read back with the one stored covers both
// kinds of value.
NotificationRequest request(const std::string& id, std::optional<NotificationTrigger> trigger = std::nullopt,
                            const std::string& title = "Title") {
    NotificationRequest r;
    r.identifier = id;
    r.content.title = title;
    r.content.userInfo = {{"app.key", "value"}, {"n", 3}};
    r.trigger = std::move(trigger);
    return r;
}

// Changes the first occurrence only. A missing text is a failure, since the test would otherwise
// go on with an undamaged store. ASSERT_NE needs a function that returns void, and it leaves only
// this helper, not the test that called it.
void replaceIn(std::string& text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what << " in " << text;
    text.replace(at, what.size(), with);
}

// Keeps the order of the list, so the tests that compare its result also check the order in which
// the centre returns requests.
std::vector<std::string> identifiers(const std::vector<NotificationRequest>& requests) {
    std::vector<std::string> ids;
    for (const auto& r : requests) ids.push_back(r.identifier);
    return ids;
}

}  // namespace

TEST(UserNotificationCenter, AddsReplacesAndRemovesPendingRequests) {
    UserNotificationCenter center(velmora::test::makeTempDir("center") / "UserNotifications.json");
    EXPECT_TRUE(center.pendingRequests().empty());

    center.add(request("a", TimeIntervalTrigger{60, false}), 1000);
    center.add(request("b", CalendarTrigger{daily(8, 0), true}), 1000);
    // Has the identifier of the first request but another title, interval, sound and badge. The
    // new version must replace the old one in its place: the list stays a, b rather than becoming
    // b, a or holding a twice.
    NotificationRequest replaced = request("a", TimeIntervalTrigger{30, false}, "New title");
    replaced.content.sound = NotificationSoundSpec{false, "popup.caf"};
    replaced.content.badge = 4;
    center.add(replaced, 1000);

    auto pending = center.pendingRequests();
    EXPECT_EQ(identifiers(pending), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pending[0], replaced) << "what was stored reads back unchanged";
    // The earliest date over all pending requests: the replacement was added at 1000 with 30
    // seconds, hence 1030. The old version's 1060 no longer counts.
    EXPECT_EQ(center.nextFireDate(), 1030);

    // An identifier that is not pending is passed over without an error, and the known one beside
    // it is still removed.
    center.removePending({"a", "unknown"});
    EXPECT_EQ(identifiers(center.pendingRequests()), (std::vector<std::string>{"b"}));
    center.removeAllPending();
    EXPECT_TRUE(center.pendingRequests().empty());
    EXPECT_EQ(center.nextFireDate(), std::nullopt);
}

TEST(UserNotificationCenter, DeliversDueRequestsOnce) {
    UserNotificationCenter center(velmora::test::makeTempDir("center") / "UserNotifications.json");
    center.add(request("now"), 1000);
    center.add(request("in2s", TimeIntervalTrigger{2, false}), 1000);
    center.add(request("every10s", TimeIntervalTrigger{10, true}), 1000);

    // Only the request without a trigger is due at the instant it was added. The others fall at
    // 1002 and 1010, so the next fire date is the smaller, 1002.
    auto first = center.deliverDue(1000);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].request.identifier, "now");
    EXPECT_EQ(center.nextFireDate(), 1002);

    // Long overdue (nothing ran for an hour): each is delivered once, the repeating
    // one stays pending from now.
    auto later = center.deliverDue(4600);
    std::vector<std::string> ids;
    for (const auto& d : later) ids.push_back(d.request.identifier);
    EXPECT_EQ(ids, (std::vector<std::string>{"in2s", "every10s"}));
    // Asking again at the same instant must give nothing: the one-off has left the pending list
    // and the repeating request has moved on to 4610.
    EXPECT_TRUE(center.deliverDue(4600).empty());
    EXPECT_EQ(identifiers(center.pendingRequests()), (std::vector<std::string>{"every10s"}));
    EXPECT_EQ(center.nextFireDate(), 4610);

    auto delivered = center.deliveredNotifications();
    // Delivered notifications pile up over both calls: one from 1000 and two from 4600. The date
    // kept is that of the delivery, 4600, not the 1010 at which the repeating request first fell
    // due.
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[2].request.identifier, "every10s");
    EXPECT_EQ(delivered[2].date, 4600);

    // The repeating request is due again and is delivered under an identifier already in the list.
    // The list holds one notification for each identifier, so the count stays at three.
    center.deliverDue(4610);
    EXPECT_EQ(center.deliveredNotifications().size(), 3u) << "a second delivery replaces the first";
    center.removeDelivered({"now"});
    EXPECT_EQ(center.deliveredNotifications().size(), 2u);
    center.removeAllDelivered();
    EXPECT_TRUE(center.deliveredNotifications().empty());
}

TEST(UserNotificationCenter, AOneOffDateThatPassedBeforeItWasAddedIsDueAtOnce) {
    // Dates are kept to the second: "in a moment" is often added after its second began.
    const double date = utc(2026, 6, 1, 8, 0, 5);
    // Read in the local zone, because no zone is given, just as the centre later reads the
    // trigger. With the weekday cleared, year to second remain and name a single instant.
    DateComponents pinned = dateComponentsOf(date);
    pinned.weekday.reset();
    // `added` is the clock when the request is added, and `fireDate` what nextFireDate must answer
    // then. For a one-off that answer may lie before `added`, which means it is due at once. A
    // repeating trigger looks only ahead and, with its year fixed, finds nothing.
    struct Case {
        const char* name;
        CalendarTrigger trigger;
        double added;
        std::optional<double> fireDate;
    } const cases[] = {
        {"added later within its own second", {pinned, false}, date + 0.4, date},
        {"added an hour after its date", {pinned, false}, date + 3600, date},
        {"added a moment before its date waits for it", {pinned, false}, date - 0.3, date},
        {"a repeating trigger pinned to a passed date never comes", {pinned, true}, date + 1, std::nullopt},
        {"a date no calendar has never comes", {DateComponents{1, 2026, 2, 30, 8, 0, 5, {}}, false}, date, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new store for each row, since the rows use the same identifier and a request left over
        // from one would be replaced by the next.
        UserNotificationCenter center(velmora::test::makeTempDir("center") / "UserNotifications.json");
        center.add(request("once", c.trigger), c.added);
        EXPECT_EQ(describe(center.nextFireDate()), describe(c.fireDate)) << c.name;
        auto delivered = [&](double now) {
            std::vector<std::string> ids;
            for (const auto& d : center.deliverDue(now)) ids.push_back(d.request.identifier);
            return ids;
        };
        const std::vector<std::string> once{"once"}, none;
        // Splits the rows into those delivered by the first call and those that must wait. Added
        // 0.4 seconds after its date, a request is delivered at once and not again 60 seconds
        // later. Added 0.3 seconds before, it is absent from the first call and present in the
        // second. With no fire date both calls return nothing.
        const bool dueWhenAdded = c.fireDate && *c.fireDate <= c.added;
        EXPECT_EQ(delivered(c.added), dueWhenAdded ? once : none) << c.name;
        EXPECT_EQ(delivered(c.added + 60), c.fireDate && !dueWhenAdded ? once : none) << c.name << ": once, on its date";
    }
}

TEST(UserNotificationCenter, TwoProcessesSchedulingAtOnceLoseNothing) {
    const auto url = velmora::test::makeTempDir("center") / "UserNotifications.json";
    constexpr int perProcess = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // Both children are started before either is waited for, so that their writes can overlap.
        // Each opens its own centre on the shared file. An exception must not leave the child's
        // block, or the copy of the test runner in the child would go on running; it becomes exit
        // status 1, and _exit skips the exit handlers and buffers inherited from the parent.
        pid_t pid = ::fork();
        if (pid == 0) {
            int status = 0;
            try {
                UserNotificationCenter center(url);
                for (int i = 0; i < perProcess; ++i)
                    center.add(request("p" + std::to_string(p) + "-" + std::to_string(i)));
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    // Each child is collected and must have ended by itself with status 0. A child that crashed or
    // threw is reported here, apart from the count below.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The identifiers carry process and index, so no add replaces another and both sets of 40 must
    // be there: 80 in all. A change made on an outdated copy of the file would drop some of them.
    EXPECT_EQ(UserNotificationCenter(url).pendingRequests().size(), size_t(2 * perProcess));
}

TEST(UserNotificationCenter, ManyWritersAtOnceAndWritersKilledWhileTheyWriteLoseNoRequest) {
    const auto url = velmora::test::makeTempDir("center") / "UserNotifications.json";
    // Each add opens a centre of its own, so the writers share nothing but the file.
    const auto reports = velmora::test::addTogether(
        24, [&](int writer) { UserNotificationCenter(url).add(request("together-" + std::to_string(writer))); });
    for (const auto& report : reports) EXPECT_EQ(report, "added");
    const auto added = velmora::test::addUntilKilled(6, 2, [&](int writer, int n) {
        UserNotificationCenter(url).add(request("killed-" + std::to_string(writer) + "." + std::to_string(n)));
    });
    // With nothing returned, the last loop would have nothing to look up and the test would pass
    // without checking a killed writer.
    ASSERT_FALSE(added.empty());
    // Checked by membership, not by size: a writer killed late may have stored a request that is
    // not in `added`, and that is no loss.
    std::set<std::string> pending;
    for (const auto& request : UserNotificationCenter(url).pendingRequests()) pending.insert(request.identifier);
    for (int writer = 0; writer < 24; ++writer) EXPECT_TRUE(pending.contains("together-" + std::to_string(writer))) << writer;
    for (const auto& [writer, n] : added)
        EXPECT_TRUE(pending.contains("killed-" + std::to_string(writer) + "." + std::to_string(n))) << writer << "." << n;
}

// A process that only changes the store (a script run headless, the delivery agent) has
// no list read before to put back and may have no one to tell: every change refuses,
// naming the file and why, and leaves the file to the byte. Only the app's recovery
// keeps it aside, beside earlier copies, never over them.
TEST(UserNotificationCenter, AnUnreadableStoreRefusesEveryChangeAndIsKeptAsideOnlyByTheRecovery) {
    const auto dir = velmora::test::makeTempDir("center");
    const auto url = dir / "UserNotifications.json";
    const std::string damaged = "{not json";
    velmora::test::writeFile(url, damaged);
    // Opening a centre on a damaged file does not throw; the error comes with the first read or
    // change.
    UserNotificationCenter center(url);
    // Removals and deliverDue are here too, because they rewrite the file as add does. Removing
    // from a store that does not read must not end as an empty store written over it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"add", [&] { center.add(request("a")); }},
        {"add several", [&] { center.add({request("a"), request("b")}); }},
        {"remove pending", [&] { center.removePending({"a"}); }},
        {"remove all pending", [&] { center.removeAllPending(); }},
        {"remove delivered", [&] { center.removeDelivered({"a"}); }},
        {"remove all delivered", [&] { center.removeAllDelivered(); }},
        {"deliver due", [&] { center.deliverDue(); }},
    };
    for (const auto& [name, change] : changes) {
        try {
            change();
            ADD_FAILURE() << name << ": changed an unreadable store";
        } catch (const UserNotificationCenterError& error) {
            EXPECT_EQ(std::string(error.what()), "The notifications in " + url.string() +
                                                     " could not be read: it holds no notification store. Nothing was "
                                                     "changed; the file is left as it is for the app to keep aside.")
                << name;
        }
        // Compared after each change rather than once at the end, so that a failure names the
        // change that touched the file.
        EXPECT_EQ(velmora::test::readFile(url), damaged) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "UserNotifications.json.unreadable")) << name;
    }

    // Returns the path under which the damaged file was kept and starts a new store from the list
    // it is given. The add that follows shows that the store takes changes again, with the new
    // request after the one handed in.
    EXPECT_EQ(center.replaceUnreadableStore({request("kept")}), dir / "UserNotifications.json.unreadable");
    EXPECT_EQ(velmora::test::readFile(dir / "UserNotifications.json.unreadable"), damaged);
    center.add(request("a"));
    EXPECT_EQ(identifiers(center.pendingRequests()), (std::vector<std::string>{"kept", "a"}));
    // A store damaged again is kept beside the first, not over it.
    velmora::test::writeFile(url, "[still not a store");
    EXPECT_THROW(center.add(request("b")), UserNotificationCenterError);
    // The first name is taken, so the copy gets "-2" and the earlier one keeps its bytes. With an
    // empty list and nothing readable in the file, the new store is empty.
    EXPECT_EQ(center.replaceUnreadableStore({}), dir / "UserNotifications.json.unreadable-2");
    EXPECT_EQ(velmora::test::readFile(dir / "UserNotifications.json.unreadable"), damaged);
    EXPECT_EQ(velmora::test::readFile(dir / "UserNotifications.json.unreadable-2"), "[still not a store");
    EXPECT_TRUE(center.pendingRequests().empty());
}

// A store that cannot be read is no empty list: every reader (a script listing
// notifications among them) is told which file and why, at once, instead of reading
// hundreds of megabytes or answering "none".
TEST(UserNotificationCenter, AStoreThatCannotBeReadIsReportedNotReadAsEmpty) {
    const auto dir = velmora::test::makeTempDir("center");
    const auto url = dir / "UserNotifications.json";
    // A store of three requests as the centre writes it, its second entry line changed.
    auto writtenWithSecondLine = [&](const std::function<void(std::string&)>& change) {
        // The file of the previous case is still there and may be damaged, in which case the add
        // below would refuse. Without a file the centre starts an empty store.
        std::filesystem::remove(url);
        UserNotificationCenter(url).add({request("a"), request("b"), request("c")});
        auto text = velmora::test::readFile(url);
        // Relies on the layout the centre writes: one entry to a line, starting with its
        // identifier. Only the line of b is cut out and changed, so the file still looks like one
        // the centre wrote and a and c stay intact.
        const auto start = text.find("{\"identifier\":\"b\"");
        ASSERT_NE(start, std::string::npos) << text;
        const auto end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        change(line);
        velmora::test::writeFile(url, text.substr(0, start) + line + text.substr(end));
    };
    // `make` puts the store into the state to be tested, and `problem` is the end of the message
    // that readers must give for it. Entries are counted from 1 there, so b in the list a, b, c is
    // "entry 2".
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* problem;
    } cases[] = {
        {"past the bound",
         [&] {
             velmora::test::writeFile(url, "{\"pending\": [");
             // One byte past the bound: 16 shifted left by 20 is 16777216 bytes, so the file has
             // 16777217.
             std::filesystem::resize_file(url, (std::size_t(16) << 20) + 1);  // sparse
         },
         "it is larger than 16 MiB."},
        {"no store", [&] { velmora::test::writeFile(url, "[1, 2"); }, "it holds no notification store."},
        {"a list that is none", [&] { velmora::test::writeFile(url, R"({"pending": 5})"); }, "its \"pending\" are no list."},
        {"delivered that are none", [&] { velmora::test::writeFile(url, R"({"pending": [], "delivered": "x"})"); },
         "its \"delivered\" are no list."},
        {"an entry that does not read", [&] { velmora::test::writeFile(url, R"({"pending": [{"identifier": 7}]})"); },
         "entry 1 of its \"pending\" does not read."},
        {"a key spelt otherwise",
         [&] { velmora::test::writeFile(url, R"({"timeZone": "UTC", "Pending": [{"identifier": "a"}]})"); },
         "it holds \"Pending\", which it does not know."},
        {"a key of another store", [&] { velmora::test::writeFile(url, R"({"voiceShortcuts": []})"); },
         "it holds \"voiceShortcuts\", which it does not know."},
        {"an entry with a key it does not know",
         [&] { velmora::test::writeFile(url, R"({"pending": [{"identifier": "a", "Content": {"title": "t"}}]})"); },
         "entry 1 of its \"pending\" does not read."},
        {"a title that is no text",
         [&] { velmora::test::writeFile(url, R"({"pending": [{"identifier": "a", "content": {"title": 5}}]})"); },
         "entry 1 of its \"pending\" does not read."},
        {"a line as written but of another shape",
         [&] { writtenWithSecondLine([](std::string& line) { replaceIn(line, "\"content\":", "\"Content\":"); }); },
         "entry 2 of its \"pending\" does not read."},
        {"a line as written but no JSON",
         [&] { writtenWithSecondLine([](std::string& line) { replaceIn(line, "\"content\":{", "\"content\":{{"); }); },
         "it holds no notification store."},
    };
    // One centre serves all the cases while the file changes beneath it, so each call has to look
    // at the file afresh and not at something it kept from the case before.
    UserNotificationCenter center(url);
    for (const auto& c : cases) {
        c.make();
        // A line of the written layout is read whole by the listings only: a change, and
        // the next fire date, read its identifier and date and copy the rest as it is
        // (the entry is not lost; the app's listing reports it).
        const bool readByItsStart = std::string(c.name) == "a line as written but of another shape";
        std::vector<std::function<void()>> reads = {[&] { center.pendingRequests(); }, [&] { center.deliveredNotifications(); }};
        // The exception is picked by the name of its row in the table. Renaming the row means
        // changing the comparison too, or nextFireDate would be expected to throw where it does
        // not.
        if (!readByItsStart) reads.push_back([&] { center.nextFireDate(); });
        for (const auto& read : reads) {
            try {
                read();
                ADD_FAILURE() << c.name << ": read as a store";
            } catch (const UserNotificationCenterError& error) {
                // Readers give the file and the problem and stop there. The sentence about nothing
                // having been changed belongs to the refused changes, so the whole text is
                // compared.
                EXPECT_EQ(std::string(error.what()),
                          "The notifications in " + url.string() + " could not be read: " + c.problem)
                    << c.name;
            }
        }
        // Nor is it written over by a change, which would lose what it holds.
        if (readByItsStart) continue;
        // Taken after the reads, just before the add, so a difference can come only from that add.
        const auto before = velmora::test::readFile(url);
        EXPECT_THROW(center.add(request("new")), UserNotificationCenterError) << c.name;
        EXPECT_EQ(velmora::test::readFile(url), before) << c.name;
    }
    // A store not made yet is just empty.
    std::filesystem::remove(url);
    EXPECT_TRUE(center.pendingRequests().empty());
}

// Valid JSON of another shape read as an empty store, and a schedule from a headless
// run wrote over it; an entry that did not read was left out and erased by the next
// change. Such a store is refused like any other that cannot be read, and the app's
// recovery writes back the entries that still read with the requests it read before.
TEST(UserNotificationCenter, AStoreWithAnEntryThatDoesNotReadIsRefusedAndRecoveredWithWhatReads) {
    const auto dir = velmora::test::makeTempDir("center");
    const auto url = dir / "UserNotifications.json";
    // Valid JSON with one entry that reads and one that is a bare string. The title "t" differs
    // from the default "Title" of request(), which shows later which version of "ok" was kept.
    const std::string damaged = R"({"timeZone": "UTC", "pending": [{"identifier": "ok", "content": {"title": "t"}}, "x"]})";
    velmora::test::writeFile(url, damaged);
    UserNotificationCenter center(url);
    EXPECT_THROW(center.add(request("new")), UserNotificationCenterError);
    EXPECT_EQ(velmora::test::readFile(url), damaged);
    // Two sources are merged: the entries of the file that still read come first, then those
    // handed in whose identifier is not there yet. "ok" is in both and appears once, with the
    // file's title, so the result is ok, kept.
    EXPECT_EQ(center.replaceUnreadableStore({request("kept"), request("ok")}), dir / "UserNotifications.json.unreadable");
    EXPECT_EQ(identifiers(center.pendingRequests()), (std::vector<std::string>{"ok", "kept"}));
    EXPECT_EQ(center.pendingRequests().front().content.title, "t");
    EXPECT_EQ(velmora::test::readFile(dir / "UserNotifications.json.unreadable"), damaged);
}

TEST(UserNotificationCenter, FireDatesFollowTheTimeZoneOfTheReader) {
    const char* saved = std::getenv("TZ");
    std::string restore = saved ? saved : "";
    UserNotificationCenter center(velmora::test::makeTempDir("center") / "UserNotifications.json");
    setenv("TZ", "Europe/Berlin", 1);
    center.add(request("daily", CalendarTrigger{daily(8, 0), true}), utc(2026, 1, 10, 12, 0));
    // Added at 13:00 Berlin time, past that day's 08:00, so the next one is on the 11th at 07:00
    // UTC. In New York the same instant is 07:00, so 08:00 is still to come on the 10th, at 13:00
    // UTC. The store therefore has to keep the wall time, not an instant worked out when the
    // request was added.
    EXPECT_EQ(describe(center.nextFireDate()), describe(utc(2026, 1, 11, 7, 0)));
    // The user moved: 08:00 is now New York's.
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(describe(center.nextFireDate()), describe(utc(2026, 1, 10, 13, 0))) << "07:00 there when it was scheduled";
    if (saved) setenv("TZ", restore.c_str(), 1);
    else unsetenv("TZ");
}

TEST(UserNotificationCenter, AMoveToAnotherZoneFiresAtTheNextWallTimeThereNotAtOnce) {
    // Daily reminders scheduled in Berlin two hours ago, then the user moves to New York
    // (six hours behind). A wall time New York had an hour ago passed there while the
    // user was still in Berlin, where it is hours ahead: it comes at the next such time
    // in New York, not the moment the move is noticed.
    const char* saved = std::getenv("TZ");
    std::string restore = saved ? saved : "";
    // The real clock is used, so the cases are built relative to it and hold at whatever hour the
    // test runs.
    const double now = currentTime();
    // Gives a daily trigger for the time New York's clocks show at that instant. Seconds are
    // dropped, so the trigger can fall up to a minute before the instant; the hour's distance from
    // `now` leaves room for that.
    auto newYorkWallTime = [](double date) {
        const auto c = dateComponentsOf(date, "America/New_York");
        return daily(*c.hour, *c.minute);
    };
    struct Case {
        const char* name;
        DateComponents components;
    } const cases[] = {
        {"passed in New York an hour before the move", newYorkWallTime(now - 3600)},
        {"an hour ahead in New York", newYorkWallTime(now + 3600)},
    };
    for (const auto& c : cases) {
        UserNotificationCenter center(velmora::test::makeTempDir("center") / "UserNotifications.json");
        setenv("TZ", "Europe/Berlin", 1);
        // Added two hours back so that the first case's time, an hour back in New York, lies
        // between the adding and now. Looking only from the moment of adding would find that time
        // and deliver at once. In Berlin, six hours ahead, the same wall time passed about seven
        // hours ago and is next due in about 17, which the assertion on `now` confirms.
        center.add(request("daily", CalendarTrigger{c.components, true}), now - 7200);
        ASSERT_TRUE(center.nextFireDate().has_value()) << c.name;
        ASSERT_GT(*center.nextFireDate(), now) << c.name << ": not yet due by Berlin's clock";

        setenv("TZ", "America/New_York", 1);
        EXPECT_TRUE(center.deliverDue(now).empty()) << c.name;
        // The expected date is worked out from `now`, not from the time of adding: about 23 hours
        // ahead in the first case and about one hour in the second. One second before it nothing
        // may be delivered, and on it exactly one.
        const auto next = nextMatchingDate(c.components, now, "America/New_York");
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(describe(center.nextFireDate()), describe(next)) << c.name << ": the next one in New York";
        EXPECT_TRUE(center.deliverDue(*next - 1).empty()) << c.name;
        EXPECT_EQ(center.deliverDue(*next).size(), 1u) << c.name << ": on time there";
    }
    if (saved) setenv("TZ", restore.c_str(), 1);
    else unsetenv("TZ");
}
