#include "VelmoraKit/bridges/NotificationBridge.h"
#include "VelmoraKit/notifications/UserNotificationUserInfo.h"
#include "platform/MainQueue.h"
#include "platform/NotificationServer.h"

#include "../runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using platform::NotificationAuthorizationStatus;

namespace {

// Every test gets its own store and decides what the authorization check answers.
class NotificationBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        center = std::make_shared<platform::UserNotificationCenter>(makeTempDir("notifications") / "UserNotifications.json");
        NotificationBridge::setCenter(center);
        authorize(NotificationAuthorizationStatus::authorized);
    }
    void TearDown() override {
        platform::setNotificationAuthorizationCheck({});
        NotificationBridge::setCenter(nullptr);
    }
    void authorize(NotificationAuthorizationStatus status, std::optional<std::string> error = std::nullopt) {
        platform::setNotificationAuthorizationCheck([status, error](platform::NotificationAuthorizationCompletion done) {
            platform::MainQueue::async([done, status, error] { done(status, error); });
        });
    }
    // Runs `source` and returns its log lines, with "end:" and the error (or nil) last.
    std::vector<std::string> run(const std::string& source) {
        EXPECT_TRUE(script.run(source));
        auto lines = script.delegate.logs();
        lines.push_back("end:" + script.delegate.lastError.value_or("nil"));
        script.delegate.events.clear();
        return lines;
    }

    std::shared_ptr<platform::UserNotificationCenter> center;
    ScriptRun script;
};

}  // namespace

TEST_F(NotificationBridgeTest, ANewNotificationReadsItsDefaults) {
    auto lines = run(R"(
        let a = new Notification(), b = new Notification()
        log(a.identifier != b.identifier && a.identifier.length == 36)
        log(JSON.stringify([a.title, a.subtitle, a.body, a.threadIdentifier, a.badge, a.sound, a.openURL, a.scriptName,
                            a.preferredContentHeight, a.deliveryDate, a.nextTriggerDate, a.actions, a.userInfo]))
    )");
    EXPECT_EQ(lines, (std::vector<std::string>{"log:true", R"(log:["","","","",null,null,null,null,null,null,null,[],{}])",
                                               "end:nil"}));
}

TEST_F(NotificationBridgeTest, SettersCheckTheirValues) {
    auto lines = run(R"(
        let n = new Notification()
        n.sound = "popup"; log(n.sound)
        for (let s of ["none", "Popup", null]) { n.sound = s; log(n.sound) }
        n.userInfo = {city: "Oslo"}
        try { n.userInfo = {"dev.velmora.sound": "x", other: 1} } catch (e) { log(e.message) }
        log(JSON.stringify(n.userInfo))
        for (let i = 0; i < 10; i++) n.addAction("A" + i, "https://example.org/" + i)
        try { n.addAction(1, 2) } catch (e) { log(e.message) }
        log(n.actions.length + " " + JSON.stringify(n.actions[0]))
        n.setDailyTrigger(8, 30)
        let before = n.nextTriggerDate
        try { n.setTriggerDate("tomorrow") } catch (e) { log(e.message) }
        log(n.nextTriggerDate.getTime() == before.getTime())
        log(before.getHours() + ":" + before.getMinutes() + " " + (before > new Date()))
        try { n.title = 5 } catch (e) { log(e.message) }
        n.badge = 3; log(n.badge); n.badge = null; log(n.badge)
    )");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "log:popup", "log:null", "log:null", "log:null",
                         "log:The key 'dev.velmora.sound' is illegal because the prefix 'dev.velmora' is reserved.",
                         R"(log:{"city":"Oslo"})",
                         "log:Maximum number of actions exceeded. The system will show at most 10 actions.",
                         R"(log:10 {"title":"A0","url":"https://example.org/0"})",
                         "log:Expected value of type Date but got value of type string.", "log:true", "log:8:30 true",
                         "log:Expected value of type string but got value of type number.", "log:3", "log:null",
                         "end:nil"}));
}

TEST_F(NotificationBridgeTest, ScheduleListAndRemove) {
    auto lines = run(R"(
        let n = new Notification()
        n.title = "Water the plants"
        n.setWeeklyTrigger(2, 8, 0, true)
        log(await n.schedule())
        await n.schedule()
        let plain = new Notification(); plain.title = "plain"; plain.setDailyTrigger(9, 0)
        let rich = new Notification(); rich.scriptName = "Plants"; rich.setDailyTrigger(9, 0)
        await plain.schedule(); await rich.schedule()
        let pending = await Notification.allPending()
        log(pending.length)
        let first = pending[0]
        log(first.identifier == n.identifier)
        log(JSON.stringify([first.title, first.userInfo, first.sound, first.deliveryDate]))
        log(first.nextTriggerDate.getDay() + " " + first.nextTriggerDate.getHours())
        await new Notification().remove()
        await n.remove()
        try { Notification.removePending("x") } catch (e) { log(e.message) }
        await Notification.removePending([plain.identifier, "unknown"])
        log((await Notification.allPending()).map(p => p.scriptName).join())
    )");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "log:null", "log:3", "log:true", R"(log:["Water the plants",{},null,null])", "log:1 8",
                         "log:Expected value of type [string] but got value of type string.", "log:Plants", "end:nil"}));

    // Only the object with a script name carries the script-content category.
    auto pending = center->pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].content.categoryIdentifier, UserNotificationCategory::scriptContent());
    auto info = UserNotificationUserInfo::fromRawRepresentation(pending[0].content.userInfo);
    EXPECT_EQ(info.scheduleFrequency, UserNotificationSchedule::Frequency::daily);
    EXPECT_EQ(info.scriptName, "Plants");
}

// A trigger is refused only when no date ever matches it: a date decades ahead or at
// the end of time is scheduled, as is one that has just passed (due at once).
TEST_F(NotificationBridgeTest, ScheduleRefusesOnlyTriggersThatNeverFire) {
    auto lines = run(R"(
        const cases = [
            ["decades ahead", n => n.setTriggerDate(new Date(Date.UTC(2060, 0, 1)))],
            ["the last date", n => n.setTriggerDate(new Date(8.64e15))],
            ["passed", n => n.setTriggerDate(new Date(Date.now() - 3600e3))],
            ["invalid date", n => n.setTriggerDate(new Date(NaN))],
            ["hour 25", n => n.setDailyTrigger(25, -1, true)],
            ["weekday 2^40", n => n.setWeeklyTrigger(2 ** 40, 2 ** 40, 2 ** 40, true)],
        ]
        for (const [name, setTrigger] of cases) {
            const n = new Notification(); n.identifier = name; setTrigger(n)
            try {
                await n.schedule()
                log(name + ": " + (n.nextTriggerDate && n.nextTriggerDate.toISOString()))
            } catch (e) { log(name + ": " + e.message) }
        }
        log((await Notification.allPending()).map(p => p.identifier).join())
    )");
    const std::string never = "The notification can never fire: no date matches its trigger.";
    EXPECT_EQ(lines, (std::vector<std::string>{"log:decades ahead: 2060-01-01T00:00:00.000Z",
                                               "log:the last date: +275760-09-13T00:00:00.000Z", "log:passed: null",
                                               "log:invalid date: " + never, "log:hour 25: " + never,
                                               "log:weekday 2^40: " + never, "log:decades ahead,the last date,passed",
                                               "end:nil"}));
    // The passed date is due now; the one decades ahead is the next to fire after it.
    std::vector<std::string> due;
    for (const auto& d : center->deliverDue(platform::currentTime())) due.push_back(d.request.identifier);
    EXPECT_EQ(due, std::vector<std::string>{"passed"});
    EXPECT_EQ(center->nextFireDate(), std::optional<double>(2840140800.0));
}

// A script run without the app (no list of the app's to put back) against a store that
// cannot be read: every change rejects, saying which file could not be read, and the file
// stays to the byte for the app to keep aside and report; listing rejects too, instead of
// answering "none". A key spelt otherwise, and a line cut in the middle, read as a store
// without those requests, and a schedule wrote them away.
TEST_F(NotificationBridgeTest, ChangesToAStoreThatCannotBeReadRejectAndLeaveIt) {
    platform::UserNotificationCenter written(makeTempDir("written") / "UserNotifications.json");
    written.add({platform::NotificationRequest{"a", {}, platform::TimeIntervalTrigger{60, false}},
                 platform::NotificationRequest{"b", {}, platform::TimeIntervalTrigger{60, false}}});
    std::string cutLine = readFile(written.storeURL());
    const auto content = cutLine.find("\"content\":", cutLine.find("{\"identifier\":\"b\""));
    ASSERT_NE(content, std::string::npos) << cutLine;
    cutLine.replace(content, 10, "\"cont");  // the line still starts and ends as an entry does
    const std::pair<std::string, std::string> stores[] = {
        {"{\"pending\": [{\"identifier\": \"kept\", cut short", "it holds no notification store"},
        {R"({"timeZone": "UTC", "Pending": [{"identifier": "kept", "content": {"title": "t"}}]})",
         "it holds \"Pending\", which it does not know"},
        {cutLine, "it holds no notification store"},
    };
    for (const auto& [damaged, problem] : stores) {
        SCOPED_TRACE(damaged);
        writeFile(center->storeURL(), damaged);
        auto lines = run(R"(
            let n = new Notification(); n.title = "Water the plants"; n.setDailyTrigger(9, 0)
            let calls = [() => n.schedule(), () => n.remove(), () => Notification.removeAllPending(),
                         () => Notification.removeDelivered(["kept"]), () => Notification.allPending()]
            for (let call of calls) { try { await call(); log("resolved") } catch (e) { log(e.message) } }
        )");
        const std::string unreadable = "The notifications in " + center->storeURL().string() + " could not be read: " + problem + ".";
        const std::string refused = "log:" + unreadable + " Nothing was changed; the file is left as it is for the app to keep aside.";
        EXPECT_EQ(lines, (std::vector<std::string>{refused, refused, refused, refused, "log:" + unreadable, "end:nil"}));
        EXPECT_EQ(readFile(center->storeURL()), damaged);
        EXPECT_FALSE(std::filesystem::exists(center->storeURL().string() + ".unreadable"));
    }
}

TEST_F(NotificationBridgeTest, DeliveredNotificationsCarryTheirDate) {
    platform::NotificationRequest request;
    request.identifier = "delivered-1";
    request.content.title = "Done";
    center->add(request, 1000);
    center->deliverDue(1000);

    auto lines = run(R"(
        let delivered = await Notification.allDelivered()
        log(delivered.length + " " + delivered[0].identifier + " " + delivered[0].deliveryDate.getTime())
        let again = delivered[0]
        log(again.userInfo && JSON.stringify(again.userInfo))
        await Notification.removeDelivered(["delivered-1"])
        log((await Notification.allDelivered()).length)
    )");
    EXPECT_EQ(lines, (std::vector<std::string>{"log:1 delivered-1 1000000", "log:{}", "log:0", "end:nil"}));
}

TEST_F(NotificationBridgeTest, RescheduledReadBackKeepsIdentifiersButNotItsFrequency) {
    auto lines = run(R"(
        let n = new Notification(); n.setDailyTrigger(7, 0, true); await n.schedule()
        let read = (await Notification.allPending())[0]
        await read.schedule()
        log((await Notification.allPending()).length)
    )");
    EXPECT_EQ(lines, (std::vector<std::string>{"log:1", "end:nil"}));
    auto info = UserNotificationUserInfo::fromRawRepresentation(center->pendingRequests()[0].content.userInfo);
    EXPECT_EQ(info.scheduleFrequency, UserNotificationSchedule::Frequency::none);
}

// Changes need the server that shows what they schedule; reading the store needs none:
// a headless run lists what is pending, even after its schedule was refused.
TEST_F(NotificationBridgeTest, EveryChangeRejectsWithoutANotificationServerButTheListsRead) {
    center->add(platform::NotificationRequest{"kept", {}, platform::TimeIntervalTrigger{60, false}});
    // The real check, on a session bus that does not exist.
    platform::setNotificationAuthorizationCheck({});
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string restore = saved ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (testHome() / "no-bus").string()).c_str(), 1);
    auto lines = run(R"(
        let n = new Notification()
        let calls = [() => n.schedule(), () => n.remove(),
                     () => Notification.removeAllPending(), () => Notification.removeAllDelivered(),
                     () => Notification.removePending(["kept"]), () => Notification.removeDelivered(["kept"])]
        for (let call of calls) { try { await call(); log("resolved") } catch (e) { log(e.message) } }
        log((await Notification.allPending()).map(p => p.identifier).join())
        log((await Notification.allDelivered()).length)
    )");
    if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", restore.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string refused = "log:Access to sending notification is not granted: no notification server answered on the session bus.";
    std::vector<std::string> expected(6, refused);
    expected.insert(expected.end(), {"log:kept", "log:0", "end:nil"});
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(center->pendingRequests().size(), 1u);
}

TEST_F(NotificationBridgeTest, TheOpeningNotificationReachesTheRun) {
    platform::NotificationRequest request;
    request.identifier = "opened";
    request.content.title = "Tap me";
    UserNotificationUserInfo info;
    info.custom = {{"city", "Oslo"}};
    request.content.userInfo = info.rawRepresentation();
    script.request.arguments.openedNotification = platform::DeliveredNotification{request, 5.0};

    auto lines = run(R"(
        let current = Notification.current()
        log(args.notification.identifier + " " + current.title + " " + current.userInfo.city)
        args.notification.title = "changed"
        log(Notification.current().title + " " + (args.notification === current))
        Notification.resetCurrent()
        log(Notification.current())
    )");
    EXPECT_EQ(lines, (std::vector<std::string>{"log:opened Tap me Oslo", "log:Tap me false", "log:null", "end:nil"}));
    EXPECT_EQ(script.hooks->deprecations.front(), "Notification.current()|1.3|Use args.notification instead.");

    // The notification belongs to the run it opened: the next run, opened by none, sees none.
    script.request.arguments.openedNotification.reset();
    EXPECT_EQ(run("log(args.notification); log(Notification.current())"),
              (std::vector<std::string>{"log:null", "log:null", "end:nil"}));
}

// A script need not await a change of the store: its run ends once the change is stored,
// so a process that ends with the run (an intent, a widget, velmora-run-script) keeps it.
TEST_F(NotificationBridgeTest, TheRunEndsOnceTheChangesItStartedAreStored) {
    EXPECT_EQ(run("const n = new Notification(); n.title = 'price alert'; n.schedule()"), (std::vector<std::string>{"end:nil"}));
    auto pending = center->pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].content.title, "price alert");

    // An error that ends the run waits for them too.
    EXPECT_EQ(run("Notification.removeAllPending(); throw new Error('after')"),
              (std::vector<std::string>{"end:Error on line 1:49: after"}));
    EXPECT_TRUE(center->pendingRequests().empty());
}

// A change that cannot finish (a notification service that never answers) holds the end
// of the run only so long, and the run says which change it left behind.
TEST_F(NotificationBridgeTest, AChangeThatCannotFinishIsNamedWhenTheRunEnds) {
    auto never = std::make_shared<std::vector<platform::NotificationAuthorizationCompletion>>();
    platform::setNotificationAuthorizationCheck([never](platform::NotificationAuthorizationCompletion done) {
        never->push_back(std::move(done));
    });
    EXPECT_TRUE(script.run("new Notification().schedule()", ScriptRun::inlineInfo(), 15000));
    EXPECT_EQ(script.delegate.events,
              (std::vector<std::string>{"warn:The run ended before scheduling a notification had finished (after waiting 5 "
                                        "seconds): it may not have happened.",
                                        "end:nil"}));
    EXPECT_TRUE(center->pendingRequests().empty());
}
