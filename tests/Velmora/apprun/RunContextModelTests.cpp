/*
 * Checks the display models and desktop helpers with small fakes in place of the outside world: a
 * local HTTP server, a scripted speech recognizer and a shell script posing as the mail program.
 * The pure functions are compared against tables of inputs and results. The fetch and mail tests
 * start a call and then turn the GLib main loop until its callback sets a local variable; the HTTP
 * server answers on that same loop, so a blocking wait in a test would stall it. The recognizer
 * factory and PATH are shared by the whole process, so their fixtures reset them after each test.
 */
#include "Velmora/apprun/model/DatePickerModel.h"
#include "Velmora/apprun/model/DictationManager.h"
#include "Velmora/apprun/model/ImagePreviewZoom.h"
#include "Velmora/apprun/model/JSONPreviewModel.h"
#include "Velmora/apprun/model/OfflineSpeechRecognizer.h"
#include "VelmoraKit/localization/Localizable.h"
#include "desktop/services/MailHandoff.h"
#include "desktop/windows/BoundedFetch.h"
#include "support/AnsweringFIFO.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using E = JSONPreviewEntity;

// The order of the entries as written does not matter: the rows test passes list, object, text,
// real, nothing and expects them back in key order.
E dict(std::initializer_list<std::pair<const std::string, E>> entries) { return E{E::Dictionary(entries)}; }
E arr(std::initializer_list<E> elements) { return E{E::Array(elements)}; }

// --- Bounded fetch (remote image cells) -----------------------------------------------

// Serves "/<n>" as n bytes and "/missing" as a 404, on the test's own main context.
class BodyServer {
public:
    // The handler is registered without a path, so it gets every request, and a C callback cannot
    // capture, so the object travels as user data. The server keeps that pointer, which means a
    // BodyServer has to stay at one address while it listens.
    BodyServer() {
        soup_server_add_handler(
            server_, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
                if (std::string(path) == "/missing") return soup_server_message_set_status(message, 404, nullptr);
                if (std::string(path) == "/hold") {
                    // Answered later by release(), as a slow or endless server would.
                    auto* self = static_cast<BodyServer*>(data);
                    // The pointer is borrowed, with no reference taken. mostHeld is a high-water
                    // mark: it still shows a brief excess after requests have been released and
                    // held has shrunk again.
                    self->held.push_back(message);
                    self->mostHeld = std::max(self->mostHeld, self->held.size());
                    return soup_server_message_pause(message);
                }
                // Skips the leading slash, so "/1001" gives 1001 bytes and "/0" a successful but
                // empty body. Apart from the two names above, a path has to be a number, because
                // std::stoul throws on anything else.
                const std::string body(std::stoul(path + 1), 'x');
                // The body is a local string that dies when the handler returns, hence
                // SOUP_MEMORY_COPY; releaseOne() can use SOUP_MEMORY_STATIC because it sends a
                // literal.
                soup_server_message_set_response(message, "image/png", SOUP_MEMORY_COPY, body.data(), body.size());
                soup_server_message_set_status(message, 200, nullptr);
            },
            this, nullptr);
        // Port 0 lets the system pick a free port, so test runs side by side do not collide. The
        // real address is known only after listening, which is why base is read back from the
        // server below.
        EXPECT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
        GSList* uris = soup_server_get_uris(server_);
        GCharPtr text(g_uri_to_string(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        base = text.get();
    }
    ~BodyServer() {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    // Every address the server listens on ("http://127.0.0.1:PORT/"); `more` adds that
    // many new ports first, each a host of its own to a client.
    std::vector<std::string> bases(size_t more = 0) {
        for (size_t i = 0; i < more; ++i) EXPECT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
        std::vector<std::string> result;
        GSList* uris = soup_server_get_uris(server_);
        // The GCharPtr temporary lives until the end of the statement, so emplace_back copies the
        // text before it is freed. The list and its URIs belong to the caller and are released
        // together below.
        for (GSList* uri = uris; uri; uri = uri->next) result.emplace_back(GCharPtr(g_uri_to_string(static_cast<GUri*>(uri->data))).get());
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        return result;
    }
    // Answers the oldest held request with a small body.
    void releaseOne() {
        // Needs at least one held request, since front() of an empty vector is undefined; callers
        // wait for that first. The response and status are set before unpausing, because unpausing
        // is what lets the server send them.
        SoupServerMessage* message = held.front();
        held.erase(held.begin());
        soup_server_message_set_response(message, "image/png", SOUP_MEMORY_STATIC, "x", 1);
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_unpause(message);
    }
    std::string base;  // ends with "/"
    std::vector<SoupServerMessage*> held;
    size_t mostHeld = 0;

private:
    SoupServer* server_ = soup_server_new(nullptr, nullptr);
};

// The limit is inclusive: with 1000, a body of 1000 bytes arrives and one of 1001 gives null. The
// cases run one after another, each waiting for its answer, so a failure message names the case
// that caused it.
TEST(BoundedFetch, AnswersOnceWithTheBodyOrNullPastTheLimit) {
    BodyServer server;
    const auto dir = test::makeTempDir("bounded-fetch");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything fetches it.
    std::ofstream(dir / "small.png") << "12345";
    GCharPtr small(g_filename_to_uri((dir / "small.png").c_str(), nullptr, nullptr));
    GCharPtr folder(g_filename_to_uri(dir.c_str(), nullptr, nullptr));
    // Opening a FIFO waits for a writer: it would hold one of the few turns for ever.
    test::AnsweringFIFO fifo(dir / "pipe.png", "12345");
    GCharPtr pipe(g_filename_to_uri(fifo.path().c_str(), nullptr, nullptr));
    struct Case {
        std::string name, url;
        std::optional<size_t> bytes;  // null: no body
    };
    const size_t limit = 1000;
    // The upper-case cases swap just the first four characters of a working URL, so they differ
    // from it in nothing but the scheme's case. /dev/zero has no end, so that case can answer only
    // if reading stops once the limit is passed.
    const Case cases[] = {
        {"http body under the limit", server.base + "10", 10},
        {"http body at the limit", server.base + "1000", 1000},
        {"http body past the limit", server.base + "1001", std::nullopt},
        {"http empty body", server.base + "0", 0},
        {"upper-case scheme", "HTTP" + server.base.substr(4) + "10", 10},
        {"unsuccessful status", server.base + "missing", std::nullopt},
        {"refused connection", "http://127.0.0.1:1/x", std::nullopt},
        {"file", small.get(), 5},
        {"upper-case file scheme", "FILE" + std::string(small.get()).substr(4), 5},
        {"endless file", "file:///dev/zero", std::nullopt},
        {"folder", folder.get(), std::nullopt},
        {"FIFO", pipe.get(), std::nullopt},
        {"missing file", std::string(small.get()) + ".gone", std::nullopt},
        {"other scheme", "ftp://example.org/a.png", std::nullopt},
        {"not a URL", "a picture", std::nullopt},
    };
    for (const auto& c : cases) {
        int answers = 0;
        GRef<GBytes> body;
        windows::fetchBounded(c.url, limit, [&](GRef<GBytes> b) {
            ++answers;
            body = std::move(b);
        });
        // The callback has to come from a later turn of the loop, even for input that could be
        // refused at once, such as "a picture". A caller can then finish its own setup before the
        // answer arrives.
        EXPECT_EQ(answers, 0) << c.name << ": answered before returning";
        ASSERT_TRUE(test::runMainLoopUntil([&] { return answers > 0; }, 10000)) << c.name;
        // A second answer would come on a later turn.
        g_main_context_iteration(nullptr, FALSE);
        EXPECT_EQ(answers, 1) << c.name;
        // Compared as optionals to keep two outcomes apart: an empty body is present with size 0,
        // while a failed or oversized fetch gives no body at all.
        EXPECT_EQ(body ? std::optional<size_t>(g_bytes_get_size(body.get())) : std::nullopt, c.bytes) << c.name;
    }
}

// Many slow or endless image URLs at once (a long table of them): only a few are read at
// a time, so memory holds at most that many bodies; the others wait and still answer.
TEST(BoundedFetch, OnlyAFewFetchesRunAtOnceAndTheRestWaitTheirTurn) {
    BodyServer server;
    // Four more than may run at once, so some fetches have to queue.
    const size_t count = windows::kMaximumRunningFetches + 4;
    // A port per fetch: the HTTP session's own limit per host does not come into it.
    const auto bases = server.bases(count - 1);
    ASSERT_EQ(bases.size(), count);
    size_t answers = 0;
    for (size_t i = 0; i < count; ++i)
        windows::fetchBounded(bases[i] + "hold", 100, [&](GRef<GBytes> body) {
            EXPECT_TRUE(body);
            ++answers;
        });
    // Waiting for the count to reach the limit proves that this many do run side by side; the
    // check on mostHeld further down proves that no more do.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server.held.size() == windows::kMaximumRunningFetches; }, 10000)) << server.held.size();
    // A moment more: nothing beyond the limit starts while those are held.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(server.mostHeld, windows::kMaximumRunningFetches);
    // Each round frees one turn and waits for one more answer. While fetches are queued, a freed
    // turn lets the next one start, and it shows up in held a little later, hence the wait for a
    // held request before releasing. The final check on mostHeld covers these handovers too: a
    // replacement must not start while the full number is still held.
    while (answers < count) {
        const size_t before = answers;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !server.held.empty(); }, 10000)) << answers << " answered";
        server.releaseOne();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return answers > before; }, 10000)) << answers << " answered";
    }
    EXPECT_EQ(server.mostHeld, windows::kMaximumRunningFetches);
    EXPECT_EQ(answers, count);
}

// --- JSON preview --------------------------------------------------------------------

TEST(JSONPreviewModel, LeavesShowTheirTextAndContainersNone) {
    // Integers and reals stay distinguishable in the text: int64_t(2) shows "2" and 2.0 shows
    // "2.0". Strings appear raw, without JSON quoting or escapes, and containers have no text of
    // their own.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<E, std::optional<std::string>>> cases = {
        {E{std::string("")}, ""},       {E{std::string("a \"b\"")}, "a \"b\""},
        {E{int64_t(2)}, "2"},           {E{int64_t(-7)}, "-7"},
        {E{2.0}, "2.0"},                {E{-3.0}, "-3.0"},
        {E{0.1}, "0.1"},                {E{1e16}, "1e+16"},
        {E{5e-05}, "5e-05"},            {E{nan}, "nan"},
        {E{inf}, "inf"},                {E{-inf}, "-inf"},
        {E{true}, "true"},              {E{false}, "false"},
        {E{E::Null{}}, "null"},         {arr({}), std::nullopt},
        {dict({}), std::nullopt},
    };
    for (const auto& [entity, text] : cases) EXPECT_EQ(displayText(entity), text) << text.value_or("<container>");
}

TEST(JSONPreviewModel, JSONTextIsCompactAndMissingForNonFiniteNumbers) {
    EXPECT_EQ(jsonText(arr({})), "[]");
    EXPECT_EQ(jsonText(dict({})), "{}");
    EXPECT_EQ(jsonText(arr({E{true}, E{E::Null{}}, E{int64_t(2)}, E{2.0}, E{std::string("x")}})), "[true,null,2,2.0,\"x\"]");
    EXPECT_EQ(jsonText(dict({{"k", arr({E{int64_t(1)}})}})), "{\"k\":[1]}");
    // JSON has no spelling for NaN or infinity, so one such number, however deep, makes the whole
    // text missing instead of leaving a gap or writing null in its place.
    EXPECT_EQ(jsonText(arr({E{std::numeric_limits<double>::quiet_NaN()}})), std::nullopt);
    EXPECT_EQ(jsonText(dict({{"deep", arr({E{std::numeric_limits<double>::infinity()}})}})), std::nullopt);
    EXPECT_EQ(jsonText(E{std::string("\xff")}), std::nullopt) << "bytes that are no UTF-8";
    // Sharing: the JSON of a list, the plain text of a leaf.
    EXPECT_EQ(jsonShareText(E{std::string("plain")}), "plain");
    EXPECT_EQ(jsonShareText(arr({E{int64_t(1)}})), "[1]");
}

TEST(JSONPreviewModel, RowsNameEachChildWithItsKindAndSummary) {
    // One child for each of five kinds, written out of key order on purpose: the expected rows are
    // sorted by key, so "nothing" comes second although it is written last.
    const E tree = dict({{"list", arr({E{int64_t(1)}, E{int64_t(2)}, E{int64_t(3)}})},
                         {"object", dict({{"a", E{true}}})},
                         {"text", E{std::string("hi")}},
                         {"real", E{2.0}},
                         {"nothing", E{E::Null{}}}});
    const std::vector<JSONPreviewEntityDisplayRowItem> expected = {
        {"list", localized(Localizable::jsonPreviewerArraySubtitle()), "3 items"},
        {"nothing", localized(Localizable::jsonPreviewerNullSubtitle()), "null"},
        {"object", localized(Localizable::jsonPreviewerDictionarySubtitle()), "1 keys"},
        {"real", localized(Localizable::jsonPreviewerDoubleSubtitle()), "2.0"},
        {"text", localized(Localizable::jsonPreviewerStringSubtitle()), "hi"},
    };
    const auto rows = jsonRowItems(tree);
    EXPECT_EQ(rows, expected);
    // Row n and the n-th entry of the map are the same child.
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_TRUE(jsonChild(tree, i)) << i;
    EXPECT_EQ(*jsonChild(tree, 0), arr({E{int64_t(1)}, E{int64_t(2)}, E{int64_t(3)}}));
    // The tree has five children, so index 5 is just past the end: it gives null, as does asking a
    // leaf for a child.
    EXPECT_EQ(jsonChild(tree, 5), nullptr);

    const E list = arr({E{std::string("a")}, arr({}), dict({})});
    const auto listRows = jsonRowItems(list);
    ASSERT_EQ(listRows.size(), 3u);
    EXPECT_EQ(listRows[0].title, "Index 0");
    EXPECT_EQ(listRows[2].title, "Index 2");
    EXPECT_EQ(listRows[1].detail, "0 items");
    EXPECT_EQ(listRows[2].detail, "0 keys");
    EXPECT_EQ(*jsonChild(list, 2), dict({}));
    EXPECT_TRUE(jsonRowItems(E{int64_t(1)}).empty());
    EXPECT_EQ(jsonChild(E{int64_t(1)}, 0), nullptr);

    // A list shown lazily reads its rows in any order, each the same as in the full list.
    const JSONPreviewRows lazy(tree);
    ASSERT_EQ(lazy.size(), expected.size());
    // The order jumps backwards as well as forwards, so rows that remember the position of the
    // last read have to cope with going back: from 4 to 0, then from 3 to 1.
    for (size_t i : {size_t(4), size_t(0), size_t(3), size_t(1)}) {
        EXPECT_EQ(lazy.item(i), expected[i]) << i;
        // This compares pointers, not values: the lazy rows have to hand out the same node that
        // jsonChild finds, not an equal copy.
        EXPECT_EQ(lazy.child(i), jsonChild(tree, i)) << i;
    }
    EXPECT_EQ(*lazy.child(3), E{2.0});
    EXPECT_EQ(lazy.child(5), nullptr);
    EXPECT_EQ(JSONPreviewRows(list).item(1), listRows[1]);
    EXPECT_EQ(JSONPreviewRows(E{std::string("leaf")}).size(), 0u);
}

// --- Date picker ---------------------------------------------------------------------

TEST(DatePickerModel, CountDownWheelsRoundTripAndFollowTheInterval) {
    struct Case {
        double seconds;
        int64_t interval;
        int hours, minutes;
    };
    // The wheels run from 0:01 to 23:59: 0, 59, negative and NaN seconds all give one minute, and
    // 30 hours stop at 23:59. With an interval of 15, both 17 minutes (1020 s) and 10 minutes (600
    // s) land on 15. An interval of 0 counts as 1, so 420 s gives 7 minutes.
    const Case cases[] = {
        {300, 1, 0, 5},   {3660, 1, 1, 1},  {0, 1, 0, 1},          {59, 1, 0, 1},   {3600 * 30, 1, 23, 59},
        {1020, 15, 0, 15}, {600, 15, 0, 15}, {std::nan(""), 1, 0, 1}, {-60, 1, 0, 1}, {420, 0, 0, 7},
    };
    for (const auto& c : cases) {
        auto wheels = countDownWheels(c.seconds, c.interval);
        EXPECT_EQ(wheels.hours, c.hours) << c.seconds << "/" << c.interval;
        EXPECT_EQ(wheels.minutes, c.minutes) << c.seconds << "/" << c.interval;
    }
    EXPECT_EQ(countDownSeconds(countDownWheels(300, 1)), 300);
    // A step of 7 is kept although it does not divide 60; zero, negative values and 90 fall back
    // to 1.
    EXPECT_EQ(minuteStep(7), 7);
    EXPECT_EQ(minuteStep(0), 1);
    EXPECT_EQ(minuteStep(-5), 1);
    EXPECT_EQ(minuteStep(90), 1);
}

TEST(DatePickerModel, DatesStartAtTheSelectionAndStayWithinTheLimits) {
    // The milliseconds are a double so that a date can also hold NaN, which startingDate treats
    // like no selection at all.
    auto at = [](double ms) { return Date(std::chrono::duration<double, std::milli>(ms)); };
    EXPECT_EQ(startingDate(std::nullopt, at(5)), at(5));
    EXPECT_EQ(startingDate(at(9), at(5)), at(9));
    EXPECT_EQ(startingDate(at(std::nan("")), at(5)), at(5));
    EXPECT_EQ(clampedDate(at(50), at(10), at(20)), at(20));
    EXPECT_EQ(clampedDate(at(5), at(10), at(20)), at(10));
    EXPECT_EQ(clampedDate(at(15), std::nullopt, std::nullopt), at(15));
    EXPECT_EQ(DatePickerScreenError::cancelled().description(), "Date picker was cancelled.");
}

// --- Image preview zoom ------------------------------------------------------------

TEST(ImagePreviewZoom, StepsReachTheScalesBetweenTheEndsAndStopThere) {
    const ZoomRange range{1, 4};
    struct Case {
        double current, steps, scale;
    };
    // A full step multiplies or divides by 1.25, and the result is then held to the range: 3.5 ×
    // 1.25 = 4.375 stops at 4, and 1 ÷ 1.25 = 0.8 stays at 1. Fractions of a step are exponents,
    // so two half steps equal one full step.
    const Case cases[] = {
        {1, 1, 1.25}, {1.25, 1, 1.5625}, {1.5625, -1, 1.25}, {1, -1, 1}, {3.5, 1, 4}, {4, 1, 4},
        {2, 0.5, 2 * std::sqrt(1.25)},  // half a notch of a smooth scroll
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(steppedZoomScale(c.current, range, c.steps), c.scale) << c.current << " " << c.steps;
    EXPECT_DOUBLE_EQ(clampedZoomScale(std::nan(""), range), 1);
}

TEST(ImagePreviewZoom, TheSpotUnderThePointerStaysThere) {
    // At scale 1, with the content scrolled 30 in, the pointer at 50 is over the image's
    // spot 80; at scale 2 that spot is at 160 of the content, so the offset is 110.
    EXPECT_DOUBLE_EQ(offsetKeepingPoint(50, 30, 1, 2), 110);
    // A centred image (negative offset) zoomed in around its middle.
    EXPECT_DOUBLE_EQ(offsetKeepingPoint(200, -150, 1, 4), 4 * 50 - 200);
    // The reverse of the first case: (50 + 110) / 2 = 80 is the spot, and 80 × 1 - 50 = 30 is the
    // offset it started from. Zooming in and back out therefore does not drift.
    EXPECT_DOUBLE_EQ(offsetKeepingPoint(50, 110, 2, 1), 30);
}

TEST(ImagePreviewZoom, RangesRunBetweenActualSizeAndFit) {
    struct Case {
        const char* name;
        double imageWidth, imageHeight;
        ZoomRange range;
        ZoomInset startInset;  // at the minimum scale
    };
    // The view is 400 × 800. For the wide image the fit is the smaller of 400/2000 and 800/1000,
    // so 0.2, and the range runs from there up to 1; for the small one the fit is 4 and becomes
    // the upper end. The inset's first number is vertical: the wide image shows 400 × 200, leaving
    // (800 - 200) / 2 = 300 above and 0 at the side. An image without area gets the range 1 to 1,
    // which avoids dividing by zero.
    const Case cases[] = {
        {"small image", 100, 100, {1, 4}, {350, 150}},
        {"wide image", 2000, 1000, {0.2, 1}, {300, 0}},
        {"exactly the view", 400, 800, {1, 1}, {0, 0}},
        {"no area", 0, 100, {1, 1}, {350, 200}},
    };
    for (const auto& c : cases) {
        const auto range = imageZoomRange(c.imageWidth, c.imageHeight, 400, 800);
        EXPECT_EQ(range, c.range) << c.name;
        EXPECT_EQ(centringInset(400, 800, c.imageWidth * range.minimum, c.imageHeight * range.minimum), c.startInset) << c.name;
    }
}

TEST(ImagePreviewZoom, DoubleTapsZoomInAroundThePointAndBackOut) {
    const ZoomRange small{1, 4};
    EXPECT_EQ(doubleTapScale(1, small), 4);
    EXPECT_EQ(doubleTapScale(4, small), 1);
    // Any scale above the minimum goes back to the minimum, not just the maximum, so a second
    // double tap after a pinch always zooms out.
    EXPECT_EQ(doubleTapScale(2.5, small), 1);
    // A tap at (200, 400) of a 400 × 800 view at scale 1, no offset: a quarter-size
    // rectangle centred there.
    EXPECT_EQ(zoomRectAround(200, 400, 4, small, 0, 0, 1, 400, 800), (ZoomRect{150, 300, 100, 200}));
    // The scale is clamped to the range first; the offset and current scale convert the point.
    EXPECT_EQ(zoomRectAround(100, 100, 10, small, 100, 100, 2, 400, 800), (ZoomRect{50, 0, 100, 200}));
    // 0.1 is raised to 0.2, giving 2000 × 4000. The rectangle is not cut to the image, so its
    // origin may be negative.
    EXPECT_EQ(zoomRectAround(0, 0, 0.1, ZoomRange{0.2, 1}, 0, 0, 0.2, 400, 800), (ZoomRect{-1000, -2000, 2000, 4000}));
}

// --- Dictation -----------------------------------------------------------------------

class FakeRecognizer : public SpeechRecognizer {
public:
    explicit FakeRecognizer(bool available) : available_(available) {}
    bool isAvailable() const override { return available_; }
    // Nothing is recognized here: the callbacks are kept so that a test can call them itself, in
    // the order and at the moment it wants.
    void start(Callbacks callbacks) override {
        ++starts;
        callbacks_ = std::move(callbacks);
    }
    void stop() override { ++stops; }
    Callbacks callbacks_;
    int starts = 0, stops = 0;

private:
    bool available_;
};

// Turns each callback into one prefixed string, so a single comparison of the list checks the
// kind, the text and the order of the calls.
class RecordingDictationDelegate : public DictationManagerDelegate {
public:
    std::vector<std::string> events;
    void dictationManagerDidFinish(const std::string& t) override { events.push_back("finish:" + t); }
    void dictationManagerDidUpdate(const std::string& t) override { events.push_back("update:" + t); }
    void dictationManagerDidFail(std::exception_ptr error) override {
        // An exception_ptr can be read only by rethrowing it, and rethrowing a null one is
        // undefined. The manager therefore has to pass a real error, even where the recognizer
        // reported nullptr.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            events.push_back(std::string("fail:") + e.what());
        }
    }
};

class Dictation : public ::testing::Test {
protected:
    // The factory outlives a test, and some tests install a lambda that refers to their local
    // variables, so it must be cleared before the next test starts.
    void TearDown() override { DictationManager::setRecognizerFactory(nullptr); }
    std::shared_ptr<DictationManager> make(const std::string& locale) {
        auto manager = std::make_shared<DictationManager>(locale);
        manager->delegate = delegate;
        return manager;
    }
    std::shared_ptr<RecordingDictationDelegate> delegate = std::make_shared<RecordingDictationDelegate>();
};

TEST_F(Dictation, WithoutARecognizerItIsUnavailableAtOnce) {
    DictationManager::setRecognizerFactory(nullptr);
    auto manager = make("en_US");
    manager->start();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{
                                    "fail:Dictation is currently unavailable. No speech recognizer is installed."}));
    EXPECT_FALSE(manager->isStarted());
}

TEST_F(Dictation, LocalesWithoutARecognizerAndUnavailableRecognizersFail) {
    // Two different failures: a factory that returns null means the locale is not supported, while
    // a recognizer that exists but is not available cannot be reached. Having no factory, as in
    // the test above, has a message of its own.
    DictationManager::setRecognizerFactory([](const std::string& locale) -> std::unique_ptr<SpeechRecognizer> {
        if (locale == "xx") return nullptr;
        return std::make_unique<FakeRecognizer>(false);
    });
    // The manager is a temporary that is gone after this statement, so the failure has to be
    // reported from within start().
    make("xx")->start();
    make("en_US")->start();
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"fail:Dictation is not supported for the locale xx",
                                        "fail:Dictation is currently unavailable. The speech recognizer cannot be reached."}));
}

TEST_F(Dictation, PartialResultsUpdateAndOnlyTheFinalOneEnds) {
    FakeRecognizer* recognizer = nullptr;
    DictationManager::setRecognizerFactory([&](const std::string&) {
        auto made = std::make_unique<FakeRecognizer>(true);
        // The manager takes ownership and the test keeps a plain pointer for calling the
        // callbacks. It reads the counters after the dictation has ended too, so it relies on the
        // manager still holding the recognizer then.
        recognizer = made.get();
        return made;
    });
    auto manager = make("en_US");
    manager->start();
    manager->start();  // already started: one dictation
    ASSERT_TRUE(recognizer);
    EXPECT_EQ(recognizer->starts, 1);
    recognizer->callbacks_.partial("hel");
    recognizer->callbacks_.partial("hello");
    EXPECT_EQ(manager->transcription(), "hello");
    EXPECT_TRUE(manager->isStarted());
    // Stopping asks the recognizer to finish but does not drop the dictation: the final text that
    // arrives afterwards is still delivered, first as an update and then as the finish.
    manager->stop();
    EXPECT_EQ(recognizer->stops, 1);
    recognizer->callbacks_.final("hello world");
    recognizer->callbacks_.failed(nullptr);  // after the end: ignored
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"update:hel", "update:hello", "update:hello world", "finish:hello world"}));
    EXPECT_FALSE(manager->isStarted());
    manager->stop();  // not started: nothing asked
    EXPECT_EQ(recognizer->stops, 1);
}

TEST_F(Dictation, ARecognitionErrorFails) {
    FakeRecognizer* recognizer = nullptr;
    DictationManager::setRecognizerFactory([&](const std::string&) {
        auto made = std::make_unique<FakeRecognizer>(true);
        recognizer = made.get();
        return made;
    });
    auto manager = make("en_US");
    manager->start();
    // The recognizer gives no error of its own here, so the delegate gets the general message.
    recognizer->callbacks_.failed(nullptr);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"fail:Recognizing the audio failed. Please try again."}));
}

// Model folders laid out as the distribution installs them.
TEST(OfflineSpeechModels, ALocaleIsDictatedInWhenItsWholeModelIsInstalled) {
    auto folder = test::makeTempDir("speech-models");
    // A whole model has three parts: the inner folder named like the locale, the .lm.bin file and
    // the dictionary. The fr-fr model below lacks just the last one.
    std::filesystem::create_directories(folder / "en-us" / "en-us");
    std::ofstream(folder / "en-us" / "en-us.lm.bin") << "lm";
    std::ofstream(folder / "en-us" / "cmudict-en-us.dict") << "dict";
    // A model without its dictionary cannot recognize anything.
    std::filesystem::create_directories(folder / "fr-fr" / "fr-fr");
    std::ofstream(folder / "fr-fr" / "fr-fr.lm.bin") << "lm";
    struct Case {
        const char* locale;
        bool found;
    };
    // Case does not matter, "_" equals "-", and whatever follows the language and region is
    // ignored, so "en_US.UTF-8" finds en-us. A language alone is not enough. The entries with a
    // slash have to be refused because the locale becomes part of a path; "en-us/" fails although
    // the folder it names exists.
    for (auto [locale, found] : std::vector<Case>{{"en-US", true},
                                                  {"en_US", true},
                                                  {"en_US.UTF-8", true},
                                                  {"en_US_POSIX", true},  // the C locale's identifier
                                                  {"EN-us@euro", true},
                                                  {"fr-FR", false},
                                                  {"de_DE", false},
                                                  {"en", false},
                                                  {"-us", false},
                                                  {"en-", false},
                                                  {"", false},
                                                  {"../en-us", false},
                                                  {"en-us/", false}}) {
        auto model = installedSpeechModel(locale, folder);
        EXPECT_EQ(model.has_value(), found) << locale;
        if (model) EXPECT_EQ(model->dictionary, folder / "en-us" / "cmudict-en-us.dict") << locale;
    }
    std::filesystem::remove_all(folder);
}

// --- Mail ----------------------------------------------------------------------------

TEST(MailHandoff, TheMailtoURICarriesEveryValueEscaped) {
    MailDraft draft;
    draft.to = {"a@x.org", "b c@y"};
    draft.cc = {"c@x"};
    draft.subject = "Hi & $(touch x)";
    draft.body = "line\nnext";
    // Commas between recipients and the "@" stay, while spaces, "&", "$", brackets and newlines
    // are percent-encoded, so a subject containing "&" cannot start a new field. The first field
    // follows "?", later ones "&", and empty fields are left out.
    EXPECT_EQ(mailtoURI(draft), "mailto:a@x.org,b%20c@y?cc=c@x&subject=Hi%20%26%20%24%28touch%20x%29&body=line%0Anext");
    EXPECT_EQ(mailtoURI(MailDraft{}), "mailto:");
    // Slashes become underscores, so the name cannot lead out of its folder. The dots are kept,
    // which is why a bare ".." needs a replacement name, as the empty one does.
    EXPECT_EQ(safeAttachmentName("../../etc/passwd"), ".._.._etc_passwd");
    EXPECT_EQ(safeAttachmentName(".."), "attachment");
    EXPECT_EQ(safeAttachmentName(""), "attachment");
    EXPECT_EQ(safeAttachmentName("report.pdf"), "report.pdf");
}

// A stand-in `xdg-email` on PATH that records its arguments, one per line, and exits
// with the status the test asks for.
class MailProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path home = getenv("HOME");
        bin = home / "bin";
        fs::create_directories(bin);
        record = home / "xdg-email-arguments";
        fs::remove(bin / "xdg-email");
        // The script appends to the record, so lines from an earlier test would otherwise be found
        // again.
        fs::remove(record);
        // Copied before the change, since setenv may invalidate what getenv returned. PATH then
        // holds nothing but the test folder, so an xdg-email installed on the machine cannot be
        // started by accident.
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", bin.c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }
    void installProgram(int status) {
        const fs::path program = bin / "xdg-email";
        // If an argument names a file, its contents are recorded right after it, so an attachment
        // is read while the program runs and the test need not find it later. With PATH cut down,
        // cat has to be called by its full path.
        std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string()
                               << "'; for f in \"$a\"; do [ -f \"$f\" ] && /bin/cat \"$f\" >> '" << record.string()
                               << "' && echo >> '" << record.string() << "'; done; done\nexit " << status << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    // Gives nullopt on success and the error's message on failure, turning the asynchronous answer
    // into a plain return value.
    std::optional<std::string> handOff(const MailDraft& draft) {
        bool done = false;
        std::optional<std::string> outcome;
        handOffMail(draft, [&](std::exception_ptr error) {
            done = true;
            if (!error) return;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                outcome = e.what();
            }
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return done; }, 10000));
        return outcome;
    }
    fs::path bin, record;
    std::string savedPath;
};

TEST_F(MailProgram, TheProgramGetsTheDraftAsArgumentsWithoutAShell) {
    installProgram(0);
    MailDraft draft;
    // A recipient that starts with a dash must not be taken for an option; inside the mailto:
    // argument it cannot be, which the last check confirms.
    draft.to = {"-x@evil", "to@x"};
    draft.subject = "`rm -rf ~`; $(id)";
    draft.attachments = {{{'h', 'i'}, "../note.txt"}};
    EXPECT_EQ(handOff(draft), std::nullopt);
    const std::string arguments = test::readFile(record);
    // The newlines in the searched text mark the ends of arguments, so these checks match whole
    // arguments and their order, not just fragments.
    EXPECT_NE(arguments.find("--utf8\n--attach\n"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("/.._note.txt\nhi\n"), std::string::npos) << "the attachment's file and bytes: " << arguments;
    EXPECT_NE(arguments.find("\nmailto:-x@evil,to@x?subject=%60rm%20-rf%20~%60%3B%20%24%28id%29\n"), std::string::npos)
        << arguments;
}

TEST_F(MailProgram, ExitStatusesBecomeTheComposerOutcomes) {
    installProgram(3);
    EXPECT_EQ(handOff(MailDraft{}), AppExecutorHooksMailComposerError::mailNotSupported().description());
    installProgram(4);
    EXPECT_EQ(handOff(MailDraft{}), "Failed sending mail.");
}

// A mail program that is there but cannot be started with the draft (a body longer than
// one command-line argument may be) failed to send: the desktop can send mail, so "not
// supported on this device" would send the user looking for an account they have.
TEST_F(MailProgram, ADraftTooLongToHandOverFailsToSend) {
    installProgram(0);
    MailDraft draft;
    // 200 KiB is above the 128 KiB that Linux allows for a single argument, so starting the
    // program fails before the script can write its record.
    draft.body = std::string(200 * 1024, 'x');
    EXPECT_EQ(handOff(draft), "Failed sending mail.");
    EXPECT_FALSE(fs::exists(record)) << "the program ran";
}

// Without xdg-email and a mailto: handler the answer names what is missing, not an
// account the user may well have.
TEST_F(MailProgram, NoMailProgramAtAllIsNotSupportedAndNamed) {
    // No xdg-email on PATH and no mailto: handler in the fresh data folders.
    EXPECT_EQ(handOff(MailDraft{}), "Sending mails is not supported on this device: there is no xdg-email (package "
                                    "xdg-utils) and no program that opens mailto: links.");
}

}  // namespace
}  // namespace velmora
