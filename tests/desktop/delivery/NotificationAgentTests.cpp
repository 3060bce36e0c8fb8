/*
 * Drives the notification agent from a script's request to the click on what was shown, with a
 * private bus playing the desktop. Requests go into a store in a temporary folder; the agent
 * watches that store, arms the clock for what is due next and shows it through the notifier, and
 * the tests send back the server's signals. Time moves only through the manual clock, while file
 * changes and bus signals arrive only while the main loop runs, so a test often needs both. The
 * last tests call the response routing and the record for the app directly, without an agent.
 */
#include "desktop/delivery/ClickedScript.h"
#include "desktop/delivery/LibnotifyNotifier.h"
#include "desktop/delivery/NotificationAgent.h"
#include "desktop/delivery/NotificationScriptRunner.h"
#include "PrivateNotificationBus.h"

#include "VelmoraKit/bridges/NotificationBridge.h"
#include "VelmoraKit/runcontexts/HeadlessRunContext.h"
#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"
#include "platform/AppGroup.h"

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace velmora;
using namespace velmora::test;

namespace {

// Time as the test says: a wake-up fires when the test moves the clock past it.
class ManualClock : public AgentClock {
public:
    explicit ManualClock(double start) : now_(start) {}
    double now() override { return now_; }
    // Holds one wake-up at a time: a new call replaces the last, and an empty date disarms the
    // clock, after which advance fires nothing.
    void wakeUpAt(std::optional<double> date, std::function<void()> fire) override {
        date_ = date;
        fire_ = std::move(fire);
    }
    void advance(double seconds) {
        now_ += seconds;
        // The date is cleared and the callback moved out before it is called, because the callback
        // may arm the next wake-up through wakeUpAt. One call fires at most one wake-up: armed for
        // start + 2, advance(1) does nothing and a following advance(2) fires once, with now() at
        // start + 3.
        if (date_ && *date_ <= now_) {
            date_.reset();
            auto fire = std::move(fire_);
            fire();
        }
    }
    std::optional<double> armed() const { return date_; }

private:
    double now_;
    std::optional<double> date_;
    std::function<void()> fire_;
};

class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        // A failed start is only printed here; the fixture's SetUp turns it into a failure of each
        // test that needs the bus.
        available = PrivateNotificationBus::start(error);
        if (!available) std::fprintf(stderr, "No private notification bus: %s\n", error.c_str());
    }
    void TearDown() override { PrivateNotificationBus::stop(); }
    static inline bool available = false;
};

// Registered while static objects are initialised, so that it is in place before the tests run.
// GoogleTest takes ownership of the environment and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// Gives each test an empty store, a clock and a notifier, but no agent: a test creates its own, so
// it can fill the store first or start a second agent on the same one.
class NotificationAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // bus.
        ASSERT_TRUE(BusEnvironment::available);
        PrivateNotificationBus::clearCalls();
        center = std::make_shared<platform::UserNotificationCenter>(makeTempDir("agent") / "UserNotifications.json");
        // Scripts schedule through the bridge, so it must use the very store the agent reads.
        NotificationBridge::setCenter(center);
        // Starts at the real time, because scripts work out their trigger dates from Date.now().
        // From here on it stands still until a test advances it.
        clock = std::make_shared<ManualClock>(platform::currentTime());
        notifier = std::make_shared<LibnotifyNotifier>();
    }
    void TearDown() override {
        NotificationBridge::setCenter(nullptr);
    }

    std::shared_ptr<platform::UserNotificationCenter> center;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<LibnotifyNotifier> notifier;
};

}  // namespace

// Follows one request along the whole chain: script to store, file monitor to agent, clock to
// notifier, then the server's signal through the action handler and the routes to the script
// runner.
TEST_F(NotificationAgentTest, DeliversOnTimeOnceAndAClickRunsTheScript) {
    const auto scripts = makeTempDir("scripts");
    writeFile(scripts / "Plants.js",
              "log('ran ' + args.notification.title + ' ' + Notification.current().identifier + ' ' + "
              "config.runsInNotification + ' ' + JSON.stringify(args.queryParameters))\n");
    std::vector<std::string> runLog;
    NotificationScriptRunner::Host host{nullptr, {}, {}};
    // Each line as the agent prints it, its level marked.
    auto runner = std::make_shared<NotificationScriptRunner>(
        ScriptsFolderLocator::create(scripts), host,
        [&](LogLevel level, const std::string& line) { runLog.push_back(headlessLogLine(level, line)); });
    NotificationRoutes routes{[runner](const std::string& name, const std::map<std::string, std::string>& parameters,
                                       const platform::DeliveredNotification& n) { runner->run(name, n, parameters); },
                              {}, {}, {}};
    // The handler keeps its own copy of the routes, and through them a share of the runner, so
    // neither depends on this function's locals staying alive.
    notifier->setActionHandler([routes](const platform::DeliveredNotification& n, const std::string& action) {
        handleNotificationResponse(n, action, routes);
    });
    NotificationAgent agent(center, clock, notifier);
    agent.start();
    EXPECT_EQ(clock->armed(), std::nullopt) << "nothing pending, nothing armed";

    {
        // A script schedules "in 2 s" through the real authorization check: the mock is
        // the notification server of this bus.
        ScriptRun script;
        ASSERT_TRUE(script.run(R"(
            let n = new Notification()
            n.title = "Water"; n.subtitle = "Kitchen"; n.body = "The plants"
            n.openURL = "velmora:///run/Plants?room=Kitchen%20window&pots=3"
            n.sound = "popup"
            n.addAction("Snooze", "https://example.org/snooze")
            n.setTriggerDate(new Date(Date.now() + 2000))
            await n.schedule()
            log(n.identifier)
        )"));
        ASSERT_EQ(script.delegate.lastError, std::nullopt);
    }
    // The script sets no identifier, so the one it was given is read back from the store; the
    // clicked script has to report the same one at the end.
    const std::string identifier = center->pendingRequests().at(0).identifier;
    // The agent hears of the new request through its file monitor.
    ASSERT_TRUE(runMainLoopUntil([&] { return clock->armed().has_value(); }));
    // The script counted its 2 seconds from the real time, while the manual clock still stands
    // where the fixture set it. The distance is therefore not exactly 2, and is checked as a range
    // above 0 and up to 3.
    EXPECT_GT(*clock->armed(), clock->now());
    EXPECT_LE(*clock->armed(), clock->now() + 3);
    EXPECT_EQ(PrivateNotificationBus::methodCallCount("Notify"), 0);

    // Read before the delivery: it is the number the server will give to the next notification,
    // and the click below has to name it.
    const uint32_t shownId = PrivateNotificationBus::nextNotificationId();
    clock->advance(1);
    EXPECT_EQ(PrivateNotificationBus::methodCallCount("Notify"), 0) << "not before its time";
    // Together with the step before, this moves the clock 3 seconds, the upper bound checked
    // above, so the wake-up is certainly due.
    clock->advance(2);
    auto calls = PrivateNotificationBus::notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The server's notification has one summary line, so title and subtitle are joined in it.
    EXPECT_EQ(calls[0].summary, "Water — Kitchen");
    EXPECT_EQ(calls[0].body, "The plants");
    // Actions are sent as a flat list of key and label pairs: entries 0 and 1 are the click on the
    // notification itself, entries 2 and 3 the key and label of "Snooze".
    ASSERT_EQ(calls[0].actions.size(), 4u);
    EXPECT_EQ(calls[0].actions[0], "default");
    EXPECT_EQ(calls[0].actions[3], "Snooze");
    // The script's sound "popup" is sent under a sound theme's name.
    EXPECT_EQ(calls[0].hints["sound-name"], "message-new-instant");
    EXPECT_EQ(calls[0].hints["desktop-entry"], "app.velmora.Velmora");
    // Delivery moves the request from the pending list to the delivered one, which is what keeps
    // it from being shown again.
    EXPECT_TRUE(center->pendingRequests().empty());
    ASSERT_EQ(center->deliveredNotifications().size(), 1u);

    // The condition is never true, so this simply runs the main loop for 200 ms. Without it the
    // clock would move on before the agent had seen the change, and a repeated delivery could go
    // unnoticed.
    runMainLoopUntil([] { return false; }, 200);  // the agent's own write reaches its monitor
    clock->advance(60);
    EXPECT_EQ(PrivateNotificationBus::methodCallCount("Notify"), 1) << "delivered once";

    // The server reports a click on the notification: its run link runs the script.
    PrivateNotificationBus::emitActionInvoked(shownId, "default");
    // The deprecated member's warning comes first, as the run context reports it.
    ASSERT_TRUE(runMainLoopUntil([&] { return runLog.size() == 2; }));
    // The link's query arrives decoded, "Kitchen%20window" as "Kitchen window", and in the order
    // of the map's keys: "pots" before "room", though the link has them the other way round.
    EXPECT_EQ(runLog, (std::vector<std::string>{
                          "warning: Notification.current() was deprecated in version 1.3. Use args.notification instead.",
                          "ran Water " + identifier + R"( true {"pots":"3","room":"Kitchen window"})"}));
}

// Tells the two actions of one notification apart: the click on it, which has no link here, and
// the Show action that its script name adds.
TEST_F(NotificationAgentTest, ANotificationThatNamesAScriptOffersShowWhichRunsItWithTheNotification) {
    const auto scripts = makeTempDir("scripts");
    writeFile(scripts / "Plants.js", "log('showing ' + args.notification.title + ' ' + config.runsInNotification)\n");
    std::vector<std::string> runLog;
    int forward = 0;
    auto runner = std::make_shared<NotificationScriptRunner>(ScriptsFolderLocator::create(scripts),
                                                             NotificationScriptRunner::Host{nullptr, {}, {}},
                                                             [&](LogLevel, const std::string& line) { runLog.push_back(line); });
    // The first route runs scripts and the fourth brings the app forward; the two for links stay
    // empty because this notification has none to follow.
    NotificationRoutes routes{[runner](const std::string& name, const std::map<std::string, std::string>& parameters,
                                       const platform::DeliveredNotification& n) { runner->run(name, n, parameters); },
                              {}, {}, [&] { ++forward; }};
    notifier->setActionHandler([routes](const platform::DeliveredNotification& n, const std::string& action) {
        handleNotificationResponse(n, action, routes);
    });
    NotificationAgent agent(center, clock, notifier);
    agent.start();
    {
        ScriptRun script;
        ASSERT_TRUE(script.run(R"(
            let n = new Notification()
            n.title = "Water"
            n.scriptName = "Plants"
            await n.schedule()
        )"));
        ASSERT_EQ(script.delegate.lastError, std::nullopt);
    }
    // Delivered at once: the agent hears of it through its file monitor and wakes up for it.
    ASSERT_TRUE(runMainLoopUntil([&] { return clock->armed().has_value(); }));
    const uint32_t shownId = PrivateNotificationBus::nextNotificationId();
    // Even a request without a trigger date waits for a wake-up here, so the clock has to move
    // before it is shown.
    clock->advance(1);
    ASSERT_TRUE(runMainLoopUntil([] { return PrivateNotificationBus::methodCallCount("Notify") == 1; }));
    EXPECT_EQ(PrivateNotificationBus::notifyCalls().at(0).actions,
              (std::vector<std::string>{"default", "Open", showScriptAction, "Show"}));

    // A click on the notification has no link to follow: it brings the app forward and runs nothing.
    PrivateNotificationBus::emitActionInvoked(shownId, "default");
    ASSERT_TRUE(runMainLoopUntil([&] { return forward == 1; }));
    // The app has come forward already; the extra 100 ms give a script started by mistake the time
    // to log something before the check that nothing ran.
    runMainLoopUntil([] { return false; }, 100);
    EXPECT_TRUE(runLog.empty());
    // Show runs the named script in the notification run context, with the notification.
    PrivateNotificationBus::emitActionInvoked(shownId, showScriptAction);
    ASSERT_TRUE(runMainLoopUntil([&] { return !runLog.empty(); }));
    EXPECT_EQ(runLog, (std::vector<std::string>{"showing Water true"}));
    // Still 1: the Show action ran the script without bringing the app forward as well.
    EXPECT_EQ(forward, 1);
}

// Calls the runner directly, with no agent or notification server in between, and uses the same
// runner twice to show that a stopped script does not block the one after it.
TEST_F(NotificationAgentTest, AClickedScriptThatNeverPausesIsStoppedAndTheNextRunGoesAhead) {
    const auto scripts = makeTempDir("scripts");
    writeFile(scripts / "Loop.js", "log('looping'); while (true) {}\n");
    writeFile(scripts / "Next.js", "log('next ran')\n");
    std::vector<std::string> runLog;
    // The last argument shortens the time a script may run without a pause to 0.2 seconds, so the
    // endless loop ends quickly.
    auto runner = std::make_shared<NotificationScriptRunner>(ScriptsFolderLocator::create(scripts),
                                                             NotificationScriptRunner::Host{nullptr, {}, {}},
                                                             [&](LogLevel, const std::string& line) { runLog.push_back(line); }, 0.2);
    std::vector<std::optional<std::string>> ends;
    // Called once a run has ended: with the error's text, or with no value when the script
    // finished normally.
    auto finished = [&](std::optional<std::string> error) { ends.push_back(error); };
    runner->run("Loop", platform::DeliveredNotification{}, {}, finished);
    ASSERT_TRUE(runMainLoopUntil([&] { return ends.size() == 1; }));
    EXPECT_EQ(ends[0], "Error: The script was stopped because it ran for more than 0.2 seconds without a pause.");
    runner->run("Next", platform::DeliveredNotification{}, {}, finished);
    ASSERT_TRUE(runMainLoopUntil([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends[1], std::nullopt);
    // The error reaches the log too, word for word as it was passed to the end callback, and
    // stands between the lines of the two runs.
    EXPECT_EQ(runLog, (std::vector<std::string>{"looping", *ends[0], "next ran"}));
}

// Stands for a service that was not running when a request fell due and is later started twice on
// the same store.
TEST_F(NotificationAgentTest, OverdueRequestsAreDeliveredOnceAtStart) {
    platform::NotificationRequest request;
    request.identifier = "overdue";
    request.content.title = "While you were away";
    request.trigger = platform::TimeIntervalTrigger{10, false};
    // The second argument dates the request an hour back. With a trigger of 10 seconds it fell due
    // 3,590 seconds before the clock's present time.
    center->add(request, clock->now() - 3600);

    {
        // The block ends the first agent before the second is created, so the store is all that
        // passes between them.
        NotificationAgent agent(center, clock, notifier);
        agent.start();
        // Neither the clock nor the main loop has moved since start(), so start() itself delivers
        // what is overdue.
        EXPECT_EQ(PrivateNotificationBus::methodCallCount("Notify"), 1);
    }
    NotificationAgent again(center, clock, notifier);
    again.start();
    EXPECT_EQ(PrivateNotificationBus::methodCallCount("Notify"), 1) << "a second start delivers nothing again";
}

// Unlike the overdue request above, this one arrives while the agent is already running, with a
// date that was past before it was stored.
TEST_F(NotificationAgentTest, ADateThatPassedBeforeTheRequestWasAddedIsDeliveredAtOnce) {
    NotificationAgent agent(center, clock, notifier);
    agent.start();
    {
        // Scheduling can take longer than the date is ahead (under load, "in a second"
        // reaches the store after that second began); here the date passed long before.
        ScriptRun script;
        ASSERT_TRUE(script.run(R"(
            let n = new Notification()
            n.title = "Late"
            n.setTriggerDate(new Date(Date.now() - 60000))
            await n.schedule()
        )"));
        ASSERT_EQ(script.delegate.lastError, std::nullopt);
    }
    // The agent hears of the request through its file monitor; the clock does not move.
    ASSERT_TRUE(runMainLoopUntil([] { return PrivateNotificationBus::methodCallCount("Notify") == 1; }));
    EXPECT_EQ(PrivateNotificationBus::notifyCalls().at(0).summary, "Late");
    EXPECT_TRUE(center->pendingRequests().empty());
    runMainLoopUntil([] { return false; }, 200);  // the agent's own write reaches its monitor
    // A wake-up left armed for the late request would fire now and show it a second time.
    clock->advance(60);
    EXPECT_EQ(PrivateNotificationBus::methodCallCount("Notify"), 1) << "delivered once";
}

// Delivering needs a change in the store. While that change cannot be written, the agent must
// neither show the notification nor retry in a tight loop.
TEST_F(NotificationAgentTest, ADeliveryThatCannotBeWrittenIsTriedAgainLaterNotAtOnce) {
    platform::NotificationRequest request;
    request.identifier = "stuck";
    request.content.title = "Stuck";
    center->add(request, clock->now() - 60);
    // The store reads but cannot be replaced, as on a full disk: the name of the file
    // each change is written to first is taken by a folder.
    const std::filesystem::path blocker = center->storeURL().string() + ".tmp";
    // The folder takes the name the store needs for its temporary file, so writing fails while the
    // store itself can still be read.
    std::filesystem::create_directory(blocker);

    NotificationAgent agent(center, clock, notifier);
    agent.start();
    // Nothing is shown as long as the store cannot record it. Otherwise the request would stay
    // pending and be shown again with every new attempt.
    EXPECT_EQ(PrivateNotificationBus::methodCallCount("Notify"), 0);
    ASSERT_TRUE(clock->armed().has_value()) << "what is due is tried again";
    EXPECT_GT(*clock->armed(), clock->now()) << "but not at once: that would try again and again without a pause";

    std::filesystem::remove(blocker);
    // Moves the clock just to the armed time, whatever delay the agent chose; advance fires a
    // wake-up whose date equals the present.
    clock->advance(*clock->armed() - clock->now());
    EXPECT_EQ(PrivateNotificationBus::methodCallCount("Notify"), 1) << "delivered once the store can be written";
    EXPECT_TRUE(center->pendingRequests().empty());
}

// The removal goes through the store, not through the agent: the agent learns of it from the file
// monitor and then has the notifier close what is on the desktop.
TEST_F(NotificationAgentTest, RemovingADeliveredNotificationTakesItOffTheDesktop) {
    platform::NotificationRequest request;
    request.identifier = "shown";
    request.content.title = "Now";
    center->add(request, clock->now());
    NotificationAgent agent(center, clock, notifier);
    agent.start();
    // The notifier keeps track of what it shows by the request's identifier, not by the server's
    // number.
    ASSERT_EQ(notifier->shownIdentifiers(), (std::set<std::string>{"shown"}));

    center->removeDelivered({"shown"});
    ASSERT_TRUE(runMainLoopUntil([&] { return notifier->shownIdentifiers().empty(); }));
    // One removal leads to exactly one close call on the bus.
    EXPECT_EQ(PrivateNotificationBus::methodCallCount("CloseNotification"), 1);
}

// The reason sent with the closing signal decides: an expired notification stays in the delivered
// list, a dismissed one leaves it.
TEST_F(NotificationAgentTest, ADismissedNotificationIsNoLongerDelivered) {
    for (const char* id : {"dismissed", "expired"}) {
        platform::NotificationRequest request;
        request.identifier = id;
        request.content.title = id;
        // Both requests are due at the clock's present time, so one start shows them both, in the
        // order in which they were added.
        center->add(request, clock->now());
    }
    // The server numbers notifications for the life of the bus, across tests.
    const uint32_t first = PrivateNotificationBus::nextNotificationId();
    NotificationAgent agent(center, clock, notifier);
    agent.start();
    ASSERT_EQ(notifier->shownIdentifiers().size(), 2u);
    PrivateNotificationBus::emitNotificationClosed(first + 1, 1);  // the second shown, "expired", expired
    PrivateNotificationBus::emitNotificationClosed(first, 2);      // the user dismissed "dismissed"
    // Both leave the notifier's list of what is shown, whatever the reason; the store is where
    // they differ.
    ASSERT_TRUE(runMainLoopUntil([&] { return notifier->shownIdentifiers().empty(); }));
    auto delivered = center->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].request.identifier, "expired");
}

// Shows every body twice, once to a server that takes plain text and once to one that reads
// markup. An "&amp;" that is already in the text is escaped like the rest and sent as "&amp;amp;",
// so that it is displayed as typed.
TEST_F(NotificationAgentTest, BodiesShowLiterallyWhetherOrNotTheServerReadsMarkup) {
    // A server that reads markup in bodies would make "<b>" bold and drop a stray "&";
    // a script's text shows as it was written.
    struct Case {
        const char* body;
        const char* sentToMarkupServer;
    } cases[] = {
        {"The plants", "The plants"},
        {"<b>Water</b> the plants", "&lt;b&gt;Water&lt;/b&gt; the plants"},
        {"Salt & pepper", "Salt &amp; pepper"},
        {"a < b > c", "a &lt; b &gt; c"},
        {"&amp; stays as typed", "&amp;amp; stays as typed"},
        {"quotes \"'", "quotes &quot;&apos;"},
    };
    const std::vector<std::string> plain{"body", "actions", "action-icons", "sound", "persistence"};
    std::vector<std::string> markup = plain;
    markup.push_back("body-markup");
    // The server started with `plain`; the tests after this one expect it so.
    struct Restore {
        // Refers to `plain`, which is declared earlier and so outlives this object. The destructor
        // also runs when an ASSERT leaves the test early, so the bus never keeps the markup
        // capability for later tests.
        const std::vector<std::string>& capabilities;
        ~Restore() { PrivateNotificationBus::setCapabilities(capabilities); }
    } restore{plain};
    for (bool readsMarkup : {false, true}) {
        // One notifier serves both rounds, so it has to follow the change in the server's
        // capabilities.
        PrivateNotificationBus::setCapabilities(readsMarkup ? markup : plain);
        for (const auto& c : cases) {
            PrivateNotificationBus::clearCalls();
            platform::DeliveredNotification delivered;
            delivered.request.identifier = "marked";
            // The same title goes out in both rounds and has to arrive unchanged, since only
            // bodies are escaped.
            delivered.request.content.title = "<i>Title</i> & more";
            delivered.request.content.body = c.body;
            notifier->show(delivered);
            auto calls = PrivateNotificationBus::notifyCalls();
            ASSERT_EQ(calls.size(), 1u) << c.body;
            EXPECT_EQ(calls[0].body, readsMarkup ? c.sentToMarkupServer : c.body) << c.body << " markup " << readsMarkup;
            EXPECT_EQ(calls[0].summary, "<i>Title</i> & more") << "the summary is never markup";
            // Each case uses the identifier "marked" again; closing it here lets the next one
            // start with nothing shown.
            notifier->close("marked");
        }
    }
}

// Checks the routing alone: each case is a link, an action and perhaps a script name, and the
// outcome names the route that was taken.
TEST(NotificationResponse, ClicksFollowTheirLinks) {
    UserNotificationUserInfo info;
    // The last entry has the app's scheme in capitals. Schemes are compared exactly, so that link
    // counts as external and does not run a script.
    info.actions = {{"A", "Weather", "velmora:///run?scriptName=Weather", false},
                    {"B", "Docs", "https://example.org/docs", false},
                    {"C", "Gallery", "velmora:///gallery", false},
                    {"D", "Shouting", "VELMORA:///run/X", false}};
    struct Case {
        std::optional<std::string> openURL;
        std::string action;
        std::string expected;
        std::optional<std::string> scriptName = std::nullopt;
    } cases[] = {
        {"velmora:///run/My%20Script", "default", "run My Script"},
        {"velmora:///run?scriptName=Weather&city=Oslo&units", "default", "run Weather city=Oslo scriptName=Weather"},
        {std::nullopt, "default", "forward"},
        {"", "default", "forward"},
        {"https://example.org", "default", "external https://example.org"},
        {std::nullopt, "A", "run Weather scriptName=Weather"},
        {std::nullopt, "B", "external https://example.org/docs"},
        {std::nullopt, "C", "app velmora:///gallery"},
        {std::nullopt, "D", "external VELMORA:///run/X"},
        {std::nullopt, "unknown", ""},
        {std::nullopt, "dismissed", ""},
        // The notification's script: the Show action runs it, with no link parameters;
        // a click still follows the link, or brings the app forward.
        {std::nullopt, showScriptAction, "run Plants", "Plants"},
        {"https://example.org", showScriptAction, "run Plants", "Plants"},
        {"https://example.org", "default", "external https://example.org", "Plants"},
        {std::nullopt, "default", "forward", "Plants"},
        {std::nullopt, showScriptAction, "", std::nullopt},
        {std::nullopt, showScriptAction, "", ""},
    };
    for (const auto& c : cases) {
        // The same info serves all cases, so both optional fields are set anew each time, also to
        // no value; otherwise a case would inherit the link or script of the one before.
        info.openURL = c.openURL;
        info.scriptName = c.scriptName;
        platform::DeliveredNotification n;
        // Goes through the stored form, as in a real delivery, so the routing has to read the
        // links back from it.
        n.request.content.userInfo = info.rawRepresentation();
        // Stays empty when no route is called, which is what the cases with an empty expectation
        // check: an unknown action, "dismissed", or Show without a script name.
        std::string outcome;
        NotificationRoutes routes{[&](const std::string& name, const std::map<std::string, std::string>& parameters,
                                      const platform::DeliveredNotification&) {
                                      outcome = "run " + name;
                                      // Parameters come in key order, so
                                      // "scriptName=Weather&city=Oslo&units" gives "city=Oslo
                                      // scriptName=Weather"; "units" has no value and is left out.
                                      for (const auto& [key, value] : parameters) outcome += " " + key + "=" + value;
                                  },
                                  [&](const std::string& url) { outcome = "app " + url; },
                                  [&](const std::string& url) { outcome = "external " + url; },
                                  [&] { outcome = "forward"; }};
        handleNotificationResponse(n, c.action, routes);
        EXPECT_EQ(outcome, c.expected) << c.action << " " << c.openURL.value_or("");
    }
}

// With a fifth route set, links that run a script go to it instead of to the script route. It
// receives the link as written, "%20" and query included, and not a decoded name.
TEST(NotificationResponse, WhereTheAppRoutesItsLinksARunLinkGoesThereWithTheNotification) {
    UserNotificationUserInfo info;
    info.actions = {{"A", "Weather", "velmora:///run?scriptName=Weather", false}};
    info.scriptName = "Plants";
    struct Case {
        std::optional<std::string> openURL;
        std::string action;
        std::string expected;
    } cases[] = {
        {"velmora:///run/My%20Script?x=1", "default", "link velmora:///run/My%20Script?x=1 clicked"},
        {std::nullopt, "A", "link velmora:///run?scriptName=Weather clicked"},
        // Other links of the app, and the Show action, go where they went.
        {"velmora:///gallery", "default", "app velmora:///gallery"},
        {std::nullopt, showScriptAction, "run Plants"},
    };
    for (const auto& c : cases) {
        info.openURL = c.openURL;
        platform::DeliveredNotification n;
        n.request.identifier = "clicked";
        n.request.content.userInfo = info.rawRepresentation();
        std::string outcome;
        NotificationRoutes routes{[&](const std::string& name, const std::map<std::string, std::string>&,
                                      const platform::DeliveredNotification&) { outcome = "run " + name; },
                                  [&](const std::string& url) { outcome = "app " + url; },
                                  [&](const std::string& url) { outcome = "external " + url; },
                                  [&] { outcome = "forward"; },
                                  [&](const std::string& url, const platform::DeliveredNotification& clicked) {
                                      // The identifier in the outcome shows that the clicked
                                      // notification came along with the link.
                                      outcome = "link " + url + " " + clicked.request.identifier;
                                  }};
        handleNotificationResponse(n, c.action, routes);
        EXPECT_EQ(outcome, c.expected) << c.action << " " << c.openURL.value_or("");
    }
}

// The record that hands a clicked run link's notification to the app: only this user can
// read it, the app gets back the notification as it was delivered and removes the record,
// and a file that is no such record is neither read nor removed.
TEST(ClickedRunLinkRecord, CarriesTheNotificationToTheAppOnce) {
    platform::DeliveredNotification clicked;
    clicked.request.identifier = "linked";
    clicked.request.content.title = "Water";
    clicked.request.content.userInfo = nlohmann::json{{"velmora.openURL", "velmora:///run/Plants?x=1"}};
    // Half a second can be held exactly in binary, so the date can be compared for equality after
    // its way through the file.
    clicked.date = 1700000000.5;
    const auto arguments = appArgumentsForClickedRunLink("velmora:///run/Plants?x=1", clicked);
    ASSERT_EQ(arguments.size(), 3u);
    // The "--" ends the options, so the link after it is taken as an argument whatever it begins
    // with.
    EXPECT_EQ(arguments[1], "--");
    EXPECT_EQ(arguments[2], "velmora:///run/Plants?x=1");
    const std::string prefix = "--opened-notification=";
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix; what follows it is the record's path.
    ASSERT_EQ(arguments[0].rfind(prefix, 0), 0u) << arguments[0];
    const std::string file = arguments[0].substr(prefix.size());
    GStatBuf status;
    ASSERT_EQ(g_stat(file.c_str(), &status), 0);
    // The mask keeps the permission bits and drops the file type; 0600 lets only the owner read
    // and write.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    auto taken = takeOpenedNotification(file);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->request.identifier, "linked");
    EXPECT_EQ(taken->request.content.title, "Water");
    EXPECT_EQ(taken->request.content.userInfo, clicked.request.content.userInfo);
    EXPECT_EQ(taken->date, clicked.date);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the record is removed once read";
    // A second take finds no file and returns nothing, so one click cannot be handed over twice.
    EXPECT_FALSE(takeOpenedNotification(file));

    // Files this system did not write for the purpose: elsewhere, another record's name.
    const auto folder = makeTempDir("not-a-record");
    // Has the content of a record and a name like one, but lies in another folder.
    const auto elsewhere = folder / "velmora-notification-1.json";
    writeFile(elsewhere, nlohmann::json{{"notification", platform::toJSON(clicked.request)}, {"deliveredAt", 1}}.dump());
    const auto clickedScriptRecord =
        std::filesystem::path(g_get_tmp_dir()) / ("velmora-clicked-" + folder.filename().string() + ".json");
    // The opposite case: in the system's temporary folder, but under the name of another kind of
    // record. The test folder's name in it keeps it apart from other files there.
    writeFile(clickedScriptRecord, "{}");
    for (const auto& path : {elsewhere, clickedScriptRecord}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(takeOpenedNotification(path.string()));
        EXPECT_TRUE(std::filesystem::exists(path)) << "a file that is no such record stays";
    }
    // This file lies outside the test's own folder, so it is removed by hand.
    std::filesystem::remove(clickedScriptRecord);
}
