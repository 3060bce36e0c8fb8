// Location: the fix rules (accept thresholds, best of several, time-out, permission)
// driven by a fake position source, the script surface over them, and the GeoClue
// source against a mock GeoClue, or failing at once where there is no GeoClue.

#include "VelmoraKit/bridges/CurrentLocationOperation.h"
#include "VelmoraKit/bridges/location/ReverseGeocoder.h"
#include "MockSystemService.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

namespace {

// A Nominatim server on 127.0.0.1 as far as reverse geocoding goes: /reverse answers
// with the status and JSON the test sets, and each request's query is kept.
class NominatimServer {
public:
    NominatimServer() : server_(adoptGRef(soup_server_new(nullptr, nullptr))) {
        soup_server_add_handler(server_.get(), "/reverse", &NominatimServer::handle, this, nullptr);
        GErrorHolder error;
        if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out()))
            throw std::runtime_error(std::string("test server: ") + error.message());
        GSList* uris = soup_server_get_uris(server_.get());
        GCharPtr text(g_uri_to_string(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        url_ = text.get();
        if (!url_.empty() && url_.back() == '/') url_.pop_back();
        ReverseGeocoder::setFactory([url = url_] { return std::make_unique<ReverseGeocoder>(url); });
    }
    ~NominatimServer() {
        ReverseGeocoder::setFactory(nullptr);
        soup_server_disconnect(server_.get());
    }
    const std::string& url() const { return url_; }

    unsigned status = 200;
    std::string answer;
    std::vector<std::map<std::string, std::string>> queries;

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable* query, gpointer data) {
        auto* self = static_cast<NominatimServer*>(data);
        std::map<std::string, std::string> received;
        if (query) {
            GHashTableIter it;
            gpointer key, value;
            g_hash_table_iter_init(&it, query);
            while (g_hash_table_iter_next(&it, &key, &value))
                received[static_cast<const char*>(key)] = static_cast<const char*>(value);
        }
        self->queries.push_back(std::move(received));
        soup_server_message_set_status(message, self->status, nullptr);
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, self->answer.data(),
                                         self->answer.size());
    }
    GRef<SoupServer> server_;
    std::string url_;
};

const std::string kRateLimit =
    "Please check your internet connection. It may also be that the rate limit for geocoding have been reached. Velmora "
    "is being limited on how many reverse-geocoding requests it may perform across all users. The limit may have been reached.";

}  // namespace

// The arguments are checked before anything is asked; a server that cannot be reached
// is the network failure of the bridge's text. (No service was asked at all before: every
// request failed at once with that text.)
TEST(LocationBridge, ReverseGeocodingChecksArgumentsAndAServerNotReachedIsTheNetworkFailure) {
    std::string closed;
    {
        NominatimServer gone;
        closed = gone.url();
    }
    ReverseGeocoder::setFactory([closed] { return std::make_unique<ReverseGeocoder>(closed); });
    LocationRun run;
    auto logs = run.logs(
        "try { Location.reverseGeocode('52', 13) } catch (e) { log(e.message) }\n"
        "try { Location.reverseGeocode(52) } catch (e) { log(e.message) }\n"
        "for (const locale of [undefined, null, 'de_DE']) {\n"
        "  try { await Location.reverseGeocode(52.5, 13.4, locale) } catch (e) { log(e.message) }\n"
        "}\n"
        "try { Location.reverseGeocode(1, 2, 5) } catch (e) { log(e.message.startsWith('Expected value of type')) }");
    ReverseGeocoder::setFactory(nullptr);
    EXPECT_EQ(logs, (std::vector<std::string>{"log:Expected value of type number but got value of type string.",
                                              "log:Expected value of type number but got value of type undefined.",
                                              "log:" + kRateLimit, "log:" + kRateLimit, "log:" + kRateLimit, "log:true"}));
}

// A coordinate becomes the placemark records of what the server found there, with the
// record's sixteen keys in order and null for what the server does not say.
TEST(LocationBridge, ReverseGeocodingAsksTheNominatimServer) {
    NominatimServer server;
    server.answer = R"({"place_id":1,"licence":"Data © OpenStreetMap contributors","osm_type":"way","osm_id":2,
        "lat":"52.5170365","lon":"13.3888599","display_name":"1, Unter den Linden, Mitte, Berlin, 10117, Deutschland",
        "class":"building","type":"yes","place_rank":30,
        "address":{"house_number":"1","road":"Unter den Linden","suburb":"Mitte","city":"Berlin","county":"Berlin-Mitte",
                   "state":"Berlin","postcode":"10117","country":"Deutschland","country_code":"de"},
        "boundingbox":["52.51","52.52","13.38","13.39"]})";
    LocationRun run;
    auto logs = run.logs("const places = await Location.reverseGeocode(52.517, 13.3889, 'de_DE')\n"
                         "log(places.length)\n"
                         "log(JSON.stringify(places[0]))");
    ASSERT_EQ(logs.size(), 2u) << testing::PrintToString(logs);
    EXPECT_EQ(logs[0], "log:1");
    EXPECT_EQ(logs[1],
              "log:{\"location\":{\"latitude\":52.5170365,\"longitude\":13.3888599,\"altitude\":null},"
              "\"name\":\"Unter den Linden 1\",\"isoCountryCode\":\"DE\",\"country\":\"Deutschland\","
              "\"postalCode\":\"10117\",\"administrativeArea\":\"Berlin\",\"subAdministrativeArea\":\"Berlin-Mitte\","
              "\"locality\":\"Berlin\",\"subLocality\":\"Mitte\",\"thoroughfare\":\"Unter den Linden\","
              "\"subThoroughfare\":\"1\",\"timeZone\":null,"
              "\"postalAddress\":{\"street\":\"Unter den Linden 1\",\"city\":\"Berlin\",\"state\":\"Berlin\","
              "\"postalCode\":\"10117\",\"country\":\"Deutschland\",\"isoCountryCode\":\"DE\","
              "\"subAdministrativeArea\":\"Berlin-Mitte\",\"subLocality\":\"Mitte\"},"
              "\"inlandWater\":null,\"ocean\":null,\"areasOfInterest\":[]}");
    ASSERT_EQ(server.queries.size(), 1u);
    EXPECT_EQ(std::stod(server.queries[0]["lat"]), 52.517);
    EXPECT_EQ(std::stod(server.queries[0]["lon"]), 13.3889);

    // Each case at a place of its own: geocode-glib answers a request it made before from
    // its cache.
    struct Case {
        const char* name;
        unsigned status;
        std::string answer;
        const char* place;
        std::string logged;
    } cases[] = {
        {"nothing there", 200, R"({"error":"Unable to geocode"})", "0, -30", "log:0 places"},
        {"turned away", 429, "", "1, -30", "log:" + kRateLimit},
        {"the server failed", 500, "", "2, -30", "log:" + kRateLimit},
    };
    for (const auto& c : cases) {
        server.status = c.status;
        server.answer = c.answer;
        EXPECT_EQ(run.logs(std::string("try { log((await Location.reverseGeocode(") + c.place +
                           ")).length + ' places') } catch (e) { log(e.message) }"),
                  std::vector<std::string>{c.logged})
            << c.name;
    }
}

// The places' names come in the locale the script gives: the server is asked in it, its
// language after its region. geocode-glib put the user's languages in place of it, so a
// script asking for French names got the server's default ones.
TEST(LocationBridge, ReverseGeocodingAsksInTheLocaleGiven) {
    NominatimServer server;
    server.answer = R"({"place_id":1,"lat":"48.85","lon":"2.35","display_name":"Paris, France",
        "address":{"city":"Paris","country":"France","country_code":"fr"}})";
    LocationRun run;
    // Each case at a place of its own: geocode-glib answers a request it made before from
    // its cache.
    struct Case {
        const char* locale;
        const char* place;
        const char* asked;
    } cases[] = {
        {"'fr_FR'", "48.1, 2.1", "fr-FR,fr"},
        {"'de'", "48.2, 2.2", "de"},
        {"'pt_BR.UTF-8@collation'", "48.3, 2.3", "pt-BR,pt"},
        {"'en-GB'", "48.4, 2.4", "en-GB,en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(run.logs(std::string("log((await Location.reverseGeocode(") + c.place + ", " + c.locale + "))[0].locality)"),
                  std::vector<std::string>{"log:Paris"});
        ASSERT_FALSE(server.queries.empty());
        EXPECT_EQ(server.queries.back()["accept-language"], c.asked);
    }
    // The same place in another locale is asked again, not answered from the cache in
    // the first one's words.
    const size_t asked = server.queries.size();
    EXPECT_EQ(run.logs("log((await Location.reverseGeocode(48.1, 2.1, 'it_IT'))[0].locality)"), std::vector<std::string>{"log:Paris"});
    ASSERT_EQ(server.queries.size(), asked + 1);
    EXPECT_EQ(server.queries.back()["accept-language"], "it-IT,it");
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
    // It names what is missing: trying again, as the usual text asks, changes nothing.
    EXPECT_EQ(run.delegate.logs(), std::vector<std::string>{"log:Your location could not be determined: no system bus "
                                                            "answered, so the location service GeoClue could not be asked."});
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

// A system bus without GeoClue (not installed): the fix fails at once, naming the service.
TEST(LocationBridge, GeoClueMissingFromTheSystemBusIsNamed) {
    std::vector<std::string> logs;
    {
        MockSystemService other("org.freedesktop.UPower", "upower");
        ASSERT_TRUE(other.ready()) << "the bus did not start";
        LocationRun run;
        LocationHelper::setProviderFactory(nullptr);
        logs = run.logs("try { await Location.current() } catch (e) { log(e.message) }");
    }
    EXPECT_EQ(logs, std::vector<std::string>{"log:Your location could not be determined: the location service GeoClue "
                                             "(org.freedesktop.GeoClue2) does not run on the system bus."});
    EXPECT_EQ(childProcesses(), std::vector<std::string>{});
}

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
