// The update check against a feed on loopback: when it alerts, what its alert says,
// when it checks again, and the reminder.

#include "desktop/services/UpdateController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

namespace velmora {
namespace {

// A feed server whose answer the test sets; counts the requests.
class Feed {
public:
    // Listens on loopback at port 0, so the system picks a free port and test runs don't collide;
    // `url` is therefore built from the address the server reports, not from a constant.
    Feed() {
        server_ = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(
            server_, "/mac-beta/latest-build.json",
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
                auto* feed = static_cast<Feed*>(data);
                // Counted before the pause check, so a test can wait for a held request to arrive
                // although it gets no answer.
                ++feed->requests;
                // A paused message gets neither body nor status, so the client's check stays under
                // way. The extra reference keeps the message valid until the destructor gives it
                // up.
                if (feed->pause) {
                    soup_server_message_pause(message);
                    feed->paused = message;
                    g_object_ref(message);
                    return;
                }
                // SOUP_MEMORY_COPY gives the response its own bytes, so a test may assign `body`
                // anew while an earlier answer is still being sent.
                soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, feed->body.data(), feed->body.size());
                soup_server_message_set_status(message, feed->status, nullptr);
            },
            this, nullptr);
        GError* error = nullptr;
        EXPECT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error));
        GSList* uris = soup_server_get_uris(server_);
        char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
        // The server's base address already ends in a slash, so the path is added without a
        // leading one; it must match the path the handler is registered for.
        url = std::string(base) + "mac-beta/latest-build.json";
        g_free(base);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~Feed() {
        if (paused) g_object_unref(paused);
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    std::string url;
    std::string body = R"({"buildNumber": 200})";
    unsigned status = 200;
    int requests = 0;
    bool pause = false;
    SoupServerMessage* paused = nullptr;

private:
    SoupServer* server_;
};

class RecordingOpener : public URLOpener {
public:
    // Answers at once with success, so code waiting for the completion goes on within the same
    // call.
    void open(const std::string& url, std::function<void(bool)> completion) override {
        opened.push_back(url);
        if (completion) completion(true);
    }
    std::vector<std::string> opened;
};

class UpdateCheck : public ::testing::Test {
protected:
    // Builds a controller wired to this fixture: its closures hold `this`, so it must not be used
    // after the fixture is gone. An empty `build` stands for an application without a build
    // number.
    std::shared_ptr<UpdateController> make(std::string build = "100") {
        UpdateController::Configuration configuration;
        configuration.feedURL = feed.url;
        configuration.downloadWebsiteURL = "https://example.invalid/mac-beta/";
        configuration.buildNumber = [build] { return build.empty() ? std::nullopt : std::optional<std::string>(build); };
        configuration.presentAlert = [this](const UpdateController::Alert& alert, std::function<void()> download,
                                            std::function<void()> remind) {
            alerts.push_back(alert);
            // The parameters hide the members of the same name, hence `this->`. Each alert
            // replaces the previous pair, so a test's `download()` or `remind()` answers the alert
            // shown last.
            this->download = std::move(download);
            this->remind = std::move(remind);
            return true;
        };
        configuration.urlOpener = opener;
        // Short, because the reminder is waited for in real time on the main loop, whereas `clock`
        // moves only when a test moves it.
        configuration.reminderDelaySeconds = 0.05;
        configuration.now = [this] { return clock; };
        return UpdateController::create(std::move(configuration));
    }
    // If the activation starts no check, the wait ends at once, so returning from here doesn't
    // prove that a request was made. A failed ASSERT leaves only this helper; the calling test
    // runs on.
    void checkAndWait(UpdateController& controller) {
        controller.applicationDidBecomeActive();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !controller.isChecking(); }, 10000));
    }

    Feed feed;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::vector<UpdateController::Alert> alerts;
    std::function<void()> download, remind;
    // Seconds, as the controller's `now` reports them. Tests add to it to pass the interval
    // between checks without waiting.
    double clock = 1000;
};

TEST_F(UpdateCheck, DecidesByTheFeedsBuildNumber) {
    struct Case {
        std::string body;
        unsigned status;
        std::string build;
        UpdateController::State state;
    };
    using State = UpdateController::State;
    // Against build 100, 200 is an update, while 100, 99 and -5 are not; anything that isn't a
    // whole number gives `unknown`. 18446744073709551615 would become -1 if forced into 64 signed
    // bits and so pass for an old build, which is why it must be `unknown` and not `unavailable`.
    const std::vector<Case> cases = {
        {R"({"buildNumber": 200})", 200, "100", State::available},
        {R"({"buildNumber": 100, "notes": "x"})", 200, "100", State::unavailable},
        {R"({"buildNumber": 99})", 200, "100", State::unavailable},
        {R"({"buildNumber": 200})", 500, "100", State::available},  // the status is not looked at
        {R"({"buildNumber": "200"})", 200, "100", State::unknown},
        {R"({"buildNumber": 2.5})", 200, "100", State::unknown},
        // Above the signed 64-bit range: not a build number, not a negative one.
        {R"({"buildNumber": 9223372036854775808})", 200, "100", State::unknown},
        {R"({"buildNumber": 18446744073709551615})", 200, "100", State::unknown},
        {R"({"buildNumber": 9223372036854775807})", 200, "100", State::available},
        {R"({"buildNumber": -5})", 200, "100", State::unavailable},
        {R"({"build": 200})", 200, "100", State::unknown},
        {"not json", 200, "100", State::unknown},
        {R"({"buildNumber": 200})", 200, "", State::unknown},
        {R"({"buildNumber": 200})", 200, "1.0", State::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " build " + c.build);
        feed.body = c.body;
        feed.status = c.status;
        // The list belongs to the fixture and would carry over from the case before. The
        // controller is new for each case too: one that already knows an update, or checked less
        // than ten seconds ago, would not ask the feed again.
        alerts.clear();
        auto controller = make(c.build);
        checkAndWait(*controller);
        EXPECT_EQ(controller->updateState(), c.state);
        EXPECT_EQ(alerts.size(), c.state == State::available ? 1u : 0u);
    }
}

TEST_F(UpdateCheck, TheAlertNamesTheLatestBuildFirstAndComesBackAfterEitherAnswer) {
    auto controller = make("100");
    checkAndWait(*controller);
    ASSERT_EQ(alerts.size(), 1u);
    auto expected = UpdateController::makeAlert({100, 200});
    EXPECT_EQ(alerts[0].message, expected.message);
    auto latest = alerts[0].message.find("200"), current = alerts[0].message.find("100");
    // Both numbers must be found before their places are compared: `npos` is the largest value, so
    // a missing "100" would let the comparison below pass.
    ASSERT_NE(latest, std::string::npos) << alerts[0].message;
    ASSERT_NE(current, std::string::npos) << alerts[0].message;
    EXPECT_LT(latest, current);

    // Plays the user choosing to download: the website opens, and a reminder is set all the same.
    download();
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.invalid/mac-beta/"}));
    EXPECT_TRUE(controller->hasPendingReminder());
    // Activations while an update is known start no check.
    clock += 60;
    // The clock has moved 60 seconds, well past the ten-second interval, so only the known update
    // can hold this check back.
    controller->applicationDidBecomeActive();
    EXPECT_FALSE(controller->isChecking());
    EXPECT_EQ(feed.requests, 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return alerts.size() == 2; }, 5000)) << "the reminder shows it again";
    // This is the second alert's callback, stored when the reminder showed it. The third alert
    // then comes without `clock` moving.
    remind();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return alerts.size() == 3; }, 5000));
}

TEST_F(UpdateCheck, ChecksAgainOnlyAfterTenSecondsAndNeverTwiceAtOnce) {
    // Equal to the running build, so no update becomes known; a known one would stop the later
    // checks whatever the time.
    feed.body = R"({"buildNumber": 100})";
    auto controller = make("100");
    checkAndWait(*controller);
    EXPECT_EQ(feed.requests, 1);
    // 9.9 seconds after the first check is still too early; the 0.1 added below makes it ten, and
    // a check starts.
    clock += 9.9;
    controller->applicationDidBecomeActive();
    EXPECT_FALSE(controller->isChecking());
    clock += 0.1;
    // Holds the second request open, so that the next activation meets a check under way.
    feed.pause = true;
    controller->applicationDidBecomeActive();
    EXPECT_TRUE(controller->isChecking());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return feed.requests == 2; }, 5000));
    // Rules out the interval as the reason why no third request is sent.
    clock += 60;
    controller->applicationDidBecomeActive();
    // The condition is never true, so this just runs the main loop for 100 ms, time for an
    // unwanted request to reach the feed.
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(feed.requests, 2) << "no second request while one is under way";
}

TEST_F(UpdateCheck, AFailedRequestIsUnknownAndIsTriedAgainLater) {
    UpdateController::Configuration configuration;
    // Nothing is expected to listen on port 1, so the connection fails without leaving the
    // machine.
    configuration.feedURL = "http://127.0.0.1:1/mac-beta/latest-build.json";
    configuration.buildNumber = [] { return std::optional<std::string>("100"); };
    configuration.now = [this] { return clock; };
    auto controller = UpdateController::create(configuration);
    controller->applicationDidBecomeActive();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !controller->isChecking(); }, 10000));
    EXPECT_EQ(controller->updateState(), UpdateController::State::unknown);
    // A failed check keeps to the ten-second interval as well, and `unknown` doesn't stop the next
    // one.
    clock += 10;
    controller->applicationDidBecomeActive();
    EXPECT_TRUE(controller->isChecking());
}

// Offline, every start used to print a failure. The user hears it once, across starts,
// until a check reaches the feed; then a later failure is news again.
TEST_F(UpdateCheck, AnUnreachableFeedIsMentionedOnceAcrossStarts) {
    platform::UserDefaults defaults("update-check-unreachable");
    std::vector<std::string> notes;
    // Each call stands for a new start of the application: a new controller, with only `defaults`
    // to carry over what the user has already been told.
    auto start = [&](const std::string& url) {
        UpdateController::Configuration configuration;
        configuration.feedURL = url;
        configuration.buildNumber = [] { return std::optional<std::string>("100"); };
        configuration.presentAlert = [](const UpdateController::Alert&, std::function<void()>, std::function<void()>) { return true; };
        configuration.now = [this] { return clock; };
        configuration.note = [&](const std::string& line) { notes.push_back(line); };
        configuration.defaults = defaults;
        return UpdateController::create(configuration);
    };
    const std::string unreachable = "http://127.0.0.1:1/mac-beta/latest-build.json";
    auto first = start(unreachable);
    checkAndWait(*first);
    // Lets the same controller check and fail a second time; without the step the interval would
    // suppress the check and the single note would prove nothing.
    clock += 60;
    checkAndWait(*first);
    ASSERT_EQ(notes.size(), 1u);
    // `rfind` from position 0 can match only at the start, so this tests the prefix and leaves the
    // reason in the parentheses open.
    EXPECT_EQ(notes[0].rfind("velmora: updates cannot be checked while the update feed cannot be reached (", 0), 0u) << notes[0];
    EXPECT_EQ(notes[0].find("failed"), std::string::npos) << notes[0];

    checkAndWait(*start(unreachable));  // the next start
    EXPECT_EQ(notes.size(), 1u);

    // The clock stands still from here on, yet each new controller checks, because the interval
    // doesn't carry over between starts.
    checkAndWait(*start(feed.url));  // online again
    EXPECT_EQ(notes.size(), 1u);
    checkAndWait(*start(unreachable));
    EXPECT_EQ(notes.size(), 2u);
}

TEST(UpdateFeed, TheLiveFeedIsTheConstantUnlessTheEnvironmentNamesAnother) {
    const struct {
        const char* name;
        const char* variable;  // null: unset
        const char* expected;
    } cases[] = {
        {"unset", nullptr, UpdateController::defaultFeedURL},
        {"empty", "", UpdateController::defaultFeedURL},
        {"set", "http://127.0.0.1:9/latest-build.json", "http://127.0.0.1:9/latest-build.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty variable counts as unset and gives the default feed.
        if (c.variable) setenv("VELMORA_UPDATE_FEED_URL", c.variable, 1);
        else unsetenv("VELMORA_UPDATE_FEED_URL");
        EXPECT_EQ(UpdateController::liveConfiguration().feedURL, c.expected);
    }
    // The environment belongs to the whole process, so a value left here would reach later tests.
    unsetenv("VELMORA_UPDATE_FEED_URL");
    EXPECT_EQ(std::string(UpdateController::defaultFeedURL), "https://velmora.app/mac-beta/latest-build.json");
}

}  // namespace
}  // namespace velmora
