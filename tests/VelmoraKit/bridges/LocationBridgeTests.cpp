// Location: the fix rules (accept thresholds, best of several, time-out, permission)
// driven by a fake position source, the script surface over them, and the GeoClue
// source against a mock GeoClue, or failing at once where there is no GeoClue.

#include "VelmoraKit/bridges/CurrentLocationOperation.h"
#include "MockSystemService.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace velmora;
using namespace velmora::test;

namespace {

// What the fake sources of a test saw and what the test makes them report.
struct FakeSource {
    LocationAuthorization status = LocationAuthorization::authorizedWhenInUse;
    std::vector<LocationFix> onStart;  // delivered, one per delivery, when updating starts
    int authorizationRequests = 0, starts = 0, stops = 0;
    std::vector<double> startAccuracies;
    std::weak_ptr<LocationProviderDelegate> delegate;  // of the latest provider

    void deliver(std::vector<LocationFix> fixes) {
        if (auto d = delegate.lock()) d->providerDidUpdateLocations(fixes);
    }
    void authorize(LocationAuthorization s) {
        status = s;
        if (auto d = delegate.lock()) d->providerDidChangeAuthorization(s);
    }
    void fail(const std::string& text) {
        if (auto d = delegate.lock()) d->providerDidFail(std::make_exception_ptr(LocalizedError(text)));
    }
};

class FakeProvider : public LocationProvider {
public:
    explicit FakeProvider(std::shared_ptr<FakeSource> source) : source_(std::move(source)) {}
    LocationAuthorization authorizationStatus() override {
        source_->delegate = delegate();
        return source_->status;
    }
    void requestWhenInUseAuthorization() override { ++source_->authorizationRequests; }
    void startUpdatingLocation(double accuracy) override {
        ++source_->starts;
        source_->startAccuracies.push_back(accuracy);
        for (const auto& fix : source_->onStart) source_->deliver({fix});
    }
    void stopUpdatingLocation() override { ++source_->stops; }

private:
    std::shared_ptr<FakeSource> source_;
};

LocationFix fixWithAccuracy(double horizontal, double latitude = 50) {
    return LocationFix{latitude, 7, 60, horizontal, 5};
}

// Runs one operation; its outcome as "ok <latitude> <accuracy>" or "error <text>".
struct OperationRun {
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::shared_ptr<CurrentLocationOperation> operation;
    std::optional<std::string> outcome;

    void start(double accuracy, std::optional<double> timeout = 0.05) {
        operation = std::make_shared<CurrentLocationOperation>(accuracy, std::make_unique<FakeProvider>(source), timeout);
        operation->start([this](const platform::Result<LocationFix>& result) {
            EXPECT_FALSE(outcome) << "completed twice";
            if (result.isSuccess())
                outcome = "ok " + std::to_string(int(result.value().latitude)) + " " + std::to_string(result.value().horizontalAccuracy);
            else
                outcome = "error " + describeError(result.error());
        });
    }
    bool waitForOutcome(int ms = 2000) {
        return runMainLoopUntil([&] { return outcome.has_value(); }, ms);
    }
};

// Hooks with a short time-out, so runs that wait for it stay quick.
class ShortTimeoutHooks : public RecordingHooks {
public:
    double currentLocationTimeout() const override { return 0.2; }
};

struct LocationRun : ScriptRun {
    LocationRun() {
        hooks = std::make_shared<ShortTimeoutHooks>();
        request.hooks = hooks;
        LocationHelper::setProviderFactory([s = source] { return std::make_unique<FakeProvider>(s); });
        LocationHelper::setDesiredAccuracy(locationAccuracy::best);
    }
    ~LocationRun() { LocationHelper::setProviderFactory(nullptr); }
    std::vector<std::string> logs(const std::string& source) {
        delegate.events.clear();
        EXPECT_TRUE(run(source)) << source;
        return delegate.logs();
    }
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
};

const std::string kUnauthorized = "Not authorized to use your location. This can be changed from the System settings.";
const std::string kUnavailable = "Your location could not be determined. Please try again.";

}  // namespace

TEST(CurrentLocationOperation, AcceptThresholdsAreStrictPerAccuracyLevel) {
    struct Case {
        double desired;
        double horizontal;
        bool acceptedAtOnce;
    };
    const Case cases[] = {
        {locationAccuracy::nearestTenMeters, 9.9, true},     {locationAccuracy::nearestTenMeters, 10, false},
        {locationAccuracy::hundredMeters, 99.5, true},       {locationAccuracy::hundredMeters, 100, false},
        {locationAccuracy::kilometer, 999, true},            {locationAccuracy::kilometer, 1000, false},
        {locationAccuracy::threeKilometers, 2999, true},     {locationAccuracy::threeKilometers, 3000, false},
        {locationAccuracy::best, 0.1, false},                {locationAccuracy::threeKilometers, 5, true},
    };
    for (const auto& c : cases) {
        OperationRun run;
        run.start(c.desired, /*no time-out*/ std::nullopt);
        run.source->deliver({fixWithAccuracy(c.horizontal)});
        EXPECT_EQ(run.outcome.has_value(), c.acceptedAtOnce) << c.desired << " " << c.horizontal;
        EXPECT_EQ(run.source->stops, c.acceptedAtOnce ? 1 : 0);
        EXPECT_EQ(run.source->startAccuracies, std::vector<double>{c.desired});
    }
}

TEST(CurrentLocationOperation, TimeOutReturnsTheBestSeenEarlierOnTies) {
    OperationRun run;
    run.start(locationAccuracy::best);
    run.source->deliver({fixWithAccuracy(50, 1)});
    run.source->deliver({fixWithAccuracy(20, 2)});
    run.source->deliver({});  // an empty delivery is ignored
    run.source->deliver({fixWithAccuracy(5, 9), fixWithAccuracy(20, 3)});  // only the last counts
    run.source->deliver({fixWithAccuracy(30, 4)});
    EXPECT_FALSE(run.outcome);
    ASSERT_TRUE(run.waitForOutcome());
    EXPECT_EQ(*run.outcome, "ok 2 20.000000");
    EXPECT_EQ(run.source->stops, 1);

    OperationRun none;
    none.start(locationAccuracy::hundredMeters);
    ASSERT_TRUE(none.waitForOutcome());
    EXPECT_EQ(*none.outcome, "error " + kUnavailable);
}

TEST(CurrentLocationOperation, PermissionStatesAndFailures) {
    struct Case {
        LocationAuthorization status;
        std::string outcome;
    };
    const Case cases[] = {
        {LocationAuthorization::denied, "error " + kUnauthorized},
        {LocationAuthorization::restricted, "error " + kUnauthorized},
        {LocationAuthorization::unknown, "error Authorization status is unknown."},
    };
    for (const auto& c : cases) {
        OperationRun run;
        run.source->status = c.status;
        run.start(locationAccuracy::kilometer);
        ASSERT_TRUE(run.outcome);  // at once, before any main-loop turn
        EXPECT_EQ(*run.outcome, c.outcome);
        EXPECT_EQ(run.source->starts, 0);
    }

    // Asking first: no time-out runs while the user decides.
    OperationRun asking;
    asking.source->status = LocationAuthorization::notDetermined;
    asking.start(locationAccuracy::kilometer, 0.05);
    EXPECT_EQ(asking.source->authorizationRequests, 1);
    EXPECT_FALSE(asking.waitForOutcome(200));
    asking.source->authorize(LocationAuthorization::notDetermined);  // still undecided
    EXPECT_FALSE(asking.outcome);
    asking.source->authorize(LocationAuthorization::authorizedWhenInUse);
    EXPECT_EQ(asking.source->starts, 1);
    ASSERT_TRUE(asking.waitForOutcome());  // now the time-out runs
    EXPECT_EQ(*asking.outcome, "error " + kUnavailable);

    OperationRun refused;
    refused.source->status = LocationAuthorization::notDetermined;
    refused.start(locationAccuracy::kilometer);
    refused.source->authorize(LocationAuthorization::denied);
    EXPECT_EQ(refused.outcome, "error " + kUnauthorized);

    // A failing source ends the fix with its own error, once.
    OperationRun failing;
    failing.start(locationAccuracy::best);
    failing.source->deliver({fixWithAccuracy(50)});
    failing.source->fail("The source broke.");
    failing.source->deliver({fixWithAccuracy(1)});
    EXPECT_EQ(failing.outcome, "error The source broke.");

    // Without a run context there is no time-out: the fix waits for an accepted location.
    OperationRun untimed;
    untimed.start(locationAccuracy::best, std::nullopt);
    untimed.source->deliver({fixWithAccuracy(1)});
    EXPECT_FALSE(untimed.waitForOutcome(150));
}

TEST(LocationBridge, CurrentResolvesTheFixRecord) {
    LocationRun run;
    run.source->onStart = {LocationFix{52.5, 13.4, 34, 500, 12}};
    EXPECT_EQ(run.logs("Location.setAccuracyToKilometer(); log(JSON.stringify(await Location.current()))"),
              (std::vector<std::string>{"log:{\"latitude\":52.5,\"longitude\":13.4,\"altitude\":34,\"horizontalAccuracy\":500,"
                                        "\"verticalAccuracy\":12}"}));
    EXPECT_EQ(run.source->startAccuracies, std::vector<double>{1000});

    // The level stays for later runs of the process until a script sets another.
    run.source->onStart = {fixWithAccuracy(9)};
    EXPECT_EQ(run.logs("Location.setAccuracyToTenMeters()"), std::vector<std::string>{});
    EXPECT_EQ(run.logs("log((await Location.current()).horizontalAccuracy)"), std::vector<std::string>{"log:9"});
    EXPECT_EQ(run.source->startAccuracies.back(), 10);

    // Best accuracy waits for the time-out and answers with the best seen; none gives
    // the unavailable error.
    run.source->onStart = {fixWithAccuracy(40), fixWithAccuracy(15)};
    EXPECT_EQ(run.logs("Location.setAccuracyToBest(); log((await Location.current()).horizontalAccuracy)"),
              std::vector<std::string>{"log:15"});
    run.source->onStart = {};
    EXPECT_EQ(run.logs("Location.setAccuracyToThreeKilometers(); try { await Location.current() } catch (e) { log(e.message) }"),
              std::vector<std::string>{"log:" + kUnavailable});
    EXPECT_EQ(run.source->startAccuracies.back(), 3000);
    run.source->status = LocationAuthorization::denied;
    EXPECT_EQ(run.logs("try { await Location.current() } catch (e) { log(e.message) }"), std::vector<std::string>{"log:" + kUnauthorized});
}

TEST(LocationBridge, FixesRunInOrderAndAnUnansweredPromptEndsWithItsRun) {
    LocationRun run;
    run.source->onStart = {fixWithAccuracy(100, 1)};
    EXPECT_EQ(run.logs("Location.setAccuracyToKilometer();"
                       " const [a, b] = await Promise.all([Location.current(), Location.current()]);"
                       " log(a.latitude + ' ' + b.latitude)"),
              std::vector<std::string>{"log:1 1"});
    EXPECT_EQ(run.source->starts, 2);

    // A prompt nobody answers leaves the promise pending; when the run ends the fix is
    // dropped, so the next run's fix is not held up behind it.
    run.source->status = LocationAuthorization::notDetermined;
    EXPECT_EQ(run.logs("Location.current().then(() => log('settled')); log('waiting')"), std::vector<std::string>{"log:waiting"});
    EXPECT_EQ(LocationHelper::pendingCount(), 1u);
    run.executor.cleanUp();
    EXPECT_EQ(LocationHelper::pendingCount(), 0u);
    run.source->status = LocationAuthorization::authorizedWhenInUse;
    EXPECT_EQ(run.logs("log((await Location.current()).latitude)"), std::vector<std::string>{"log:1"});
}

TEST(LocationBridge, ReverseGeocodingChecksArgumentsAndFailsWithoutAService) {
    LocationRun run;
    const std::string rateLimit =
        "Please check your internet connection. It may also be that the rate limit for geocoding have been reached. Velmora "
        "is being limited on how many reverse-geocoding requests it may perform across all users. The limit may have been reached.";
    auto logs = run.logs(
        "try { Location.reverseGeocode('52', 13) } catch (e) { log(e.message) }\n"
        "try { Location.reverseGeocode(52) } catch (e) { log(e.message) }\n"
        "for (const locale of [undefined, null, 'de_DE']) {\n"
        "  try { await Location.reverseGeocode(52.5, 13.4, locale) } catch (e) { log(e.message) }\n"
        "}\n"
        "try { Location.reverseGeocode(1, 2, 5) } catch (e) { log(e.message.startsWith('Expected value of type')) }");
    EXPECT_EQ(logs, (std::vector<std::string>{"log:Expected value of type number but got value of type string.",
                                              "log:Expected value of type number but got value of type undefined.",
                                              "log:" + rateLimit, "log:" + rateLimit, "log:" + rateLimit, "log:true"}));
}

TEST(LocationBridge, WithoutGeoClueTheFixFailsAtOnce) {
    // No system bus at all, so no GeoClue: the real source must fail promptly, well
    // before the run context's time-out, instead of hanging.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora/system_bus_socket", 1);
    ScriptRun run;
    class LongTimeoutHooks : public RecordingHooks {
    public:
        double currentLocationTimeout() const override { return 60; }
    };
    run.hooks = std::make_shared<LongTimeoutHooks>();
    run.request.hooks = run.hooks;
    LocationHelper::setProviderFactory(nullptr);
    LocationHelper::setDesiredAccuracy(locationAccuracy::kilometer);
    ASSERT_TRUE(run.run("try { await Location.current() } catch (e) { log(e.message) }", ScriptRun::inlineInfo(), 10000));
    EXPECT_EQ(run.delegate.logs(), std::vector<std::string>{"log:" + kUnavailable});
}

namespace {

// The processes whose parent is this test process, as "pid (name)".
std::vector<std::string> childProcesses() {
    std::vector<std::string> children;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");  // gone meanwhile: not a child any more
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self) children.push_back(stat.substr(0, close + 1));
    }
    return children;
}

// Runs one script against a mock GeoClue with the given parameters; what it logged.
// The bus and the mock end with it, leaving no process behind.
std::vector<std::string> withGeoClue(const std::string& parameters, const std::string& source) {
    std::vector<std::string> logs;
    {
        MockSystemService geoclue("org.freedesktop.GeoClue2", std::string(VELMORA_TEST_FIXTURES_DIR) + "/geoclue_mock.py",
                                  parameters);
        EXPECT_TRUE(geoclue.ready()) << "the GeoClue mock did not start";
        LocationRun run;
        LocationHelper::setProviderFactory(nullptr);  // the real GeoClue source
        logs = run.logs(source);
    }
    EXPECT_EQ(childProcesses(), std::vector<std::string>{});
    return logs;
}

}  // namespace

TEST(LocationBridge, GeoClueGivesTheFix) {
    EXPECT_EQ(withGeoClue("{\"Latitude\": 48.25, \"Longitude\": 16.5, \"Accuracy\": 25.0, \"Altitude\": 180.0}",
                          "Location.setAccuracyToHundredMeters(); log(JSON.stringify(await Location.current()))"),
              std::vector<std::string>{"log:{\"latitude\":48.25,\"longitude\":16.5,\"altitude\":180,\"horizontalAccuracy\":25,"
                                       "\"verticalAccuracy\":25}"});
}

TEST(LocationBridge, GeoClueFixesOneAfterAnotherAndSideBySide) {
    // Each fix has a client of its own, ended when the fix is: a reply GeoClue sends
    // after that (the mock announces each location twice) reaches nothing that is gone.
    EXPECT_EQ(withGeoClue("{\"Latitude\": 48.25, \"Accuracy\": 25.0}",
                          "Location.setAccuracyToHundredMeters();\n"
                          "for (let i = 0; i < 3; i++) log((await Location.current()).horizontalAccuracy)\n"
                          "const both = await Promise.all([Location.current(), Location.current()])\n"
                          "log(both.map(l => l.latitude).join(' '))\n"
                          "log((await Location.current()).latitude)"),
              (std::vector<std::string>{"log:25", "log:25", "log:25", "log:48.25 48.25", "log:48.25"}));
}

TEST(LocationBridge, GeoClueTooCoarseForTenMetresAnswersAtTheTimeOut) {
    EXPECT_EQ(withGeoClue("{\"Accuracy\": 25.0}",
                          "Location.setAccuracyToTenMeters(); log((await Location.current()).horizontalAccuracy)"),
              std::vector<std::string>{"log:25"});
}

TEST(LocationBridge, GeoClueAgentSlowerThanTheTimeOutStillGivesTheFix) {
    // GeoClue answers a client's start once its agent has let the app in; like any
    // permission prompt, that wait is not part of the fix's time-out (0.2 s here).
    // Accepted as soon as it arrives, and too coarse so answered at the time-out.
    EXPECT_EQ(withGeoClue("{\"Accuracy\": 25.0, \"StartDelay\": 0.6}",
                          "for (const setter of ['setAccuracyToHundredMeters', 'setAccuracyToTenMeters']) {\n"
                          "  Location[setter]()\n"
                          "  try { log(setter + ' ' + (await Location.current()).horizontalAccuracy) } catch (e) { log(e.message) }\n"
                          "}"),
              (std::vector<std::string>{"log:setAccuracyToHundredMeters 25", "log:setAccuracyToTenMeters 25"}));
}

TEST(LocationBridge, GeoClueRefusingTheAppIsUnauthorized) {
    EXPECT_EQ(withGeoClue("{\"Deny\": true}", "try { await Location.current() } catch (e) { log(e.message) }"),
              std::vector<std::string>{"log:" + kUnauthorized});
}

TEST(LocationBridge, GeoClueIsAskedForTheAccuracyLevelOfEachSetting) {
    MockSystemService geoclue("org.freedesktop.GeoClue2", std::string(VELMORA_TEST_FIXTURES_DIR) + "/geoclue_mock.py",
                              "{\"Accuracy\": 5.0}");
    ASSERT_TRUE(geoclue.ready()) << "the GeoClue mock did not start";
    LocationRun run;
    LocationHelper::setProviderFactory(nullptr);
    // GeoClue's levels: exact 8, street 6, neighbourhood 5, city 4.
    const std::pair<const char*, uint32_t> cases[] = {
        {"setAccuracyToBest", 8}, {"setAccuracyToTenMeters", 8}, {"setAccuracyToHundredMeters", 6},
        {"setAccuracyToKilometer", 5}, {"setAccuracyToThreeKilometers", 4},
    };
    for (const auto& [setter, level] : cases) {
        EXPECT_EQ(run.logs(std::string("Location.") + setter + "(); log((await Location.current()).horizontalAccuracy)"),
                  std::vector<std::string>{"log:5"})
            << setter;
        auto requested = geoclue.property("/org/freedesktop/GeoClue2/Client/1", "org.freedesktop.GeoClue2.Client", "RequestedAccuracyLevel");
        ASSERT_TRUE(requested) << setter;
        EXPECT_EQ(g_variant_get_uint32(requested.get()), level) << setter;
    }
}
