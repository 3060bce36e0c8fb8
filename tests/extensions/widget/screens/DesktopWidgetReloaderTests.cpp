// When the desktop host reloads a widget: at its timeline's date but never sooner than
// the minimum interval, and again after a child it had to stop, which shows the
// time-out error meanwhile. The children are real `velmora-widget timeline` runs;
// the clock and the timers are fakes, so minutes pass at once.

#include "DesktopWidgetReloader.h"
#include "VelmoraKit/widgets/SharpWidgetImages.h"

#include "VelmoraKit/core/WidgetCoding.h"
#include "support/PictureInk.h"
#include "support/TestSupport.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Timers that fire only when the test says so, and a clock that stands still.
class FakeTimers {
public:
    struct Timer {
        std::chrono::milliseconds delay;
        std::function<void()> callback;
        bool cancelled = false;
    };

    explicit FakeTimers(WidgetInstant now) : now_(now) {}

    DesktopWidgetTiming timing() {
        DesktopWidgetTiming timing;
        timing.clock = [this] { return now_; };
        timing.after = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            auto timer = std::make_shared<Timer>(Timer{delay, std::move(callback)});
            timers_.push_back(timer);
            return std::function<void()>([timer] { timer->cancelled = true; });
        };
        return timing;
    }

    // The one timer still waiting with this delay, if any.
    std::shared_ptr<Timer> waiting(std::chrono::milliseconds delay) const {
        std::shared_ptr<Timer> found;
        for (const auto& t : timers_)
            if (!t->cancelled && t->delay == delay) found = t;
        return found;
    }
    int waitingCount() const {
        int count = 0;
        for (const auto& t : timers_) count += !t->cancelled;
        return count;
    }
    void fire(const std::shared_ptr<Timer>& timer) {
        timer->cancelled = true;
        timer->callback();
    }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    WidgetInstant now_;
    std::vector<std::shared_ptr<Timer>> timers_;
};

class DesktopWidgetReloaderTest : public testing::Test {
protected:
    void SetUp() override {
        scripts_ = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velmora" / "Documents";
        std::filesystem::create_directories(scripts_);
    }

    std::unique_ptr<DesktopWidgetReloader> reloaderFor(const std::string& script, const std::string& source) {
        test::writeFile(scripts_ / (script + ".js"), source);
        folder_ = test::makeTempDir("widget");
        return std::make_unique<DesktopWidgetReloader>(VELMORA_WIDGET_EXECUTABLE,
                                                       WidgetConfiguration{WidgetFamily::systemMedium, script, {}},
                                                       folder_, [this] { ++updates_; }, timers_.timing());
    }

    bool waitUntilFinished(DesktopWidgetReloader& reloader) {
        return test::runMainLoopUntil([&] { return !reloader.isRunning(); }, 30000);
    }

    std::filesystem::path scripts_, folder_;
    WidgetInstant now_ = std::chrono::system_clock::now();
    FakeTimers timers_{now_};
    int updates_ = 0;
};

TEST_F(DesktopWidgetReloaderTest, ReloadsAtTheTimelineDateButNeverSoonerThanTheMinimumInterval) {
    struct Case {
        const char* name;
        const char* refreshAfterDate;
        std::chrono::seconds earliest, latest;
    };
    const Case cases[] = {
        // An hour ago would mean at once, again and again.
        {"in the past", "new Date(Date.now() - 3600e3)", 300s, 300s},
        {"in a minute", "new Date(Date.now() + 60e3)", 300s, 300s},
        {"in an hour", "new Date(Date.now() + 3600e3)", 3600s, 3660s},
        // Beyond what an instant holds, and beyond the longest wait: looked at daily.
        {"year 2300", "new Date(Date.UTC(2300, 0, 1))", 86400s, 86400s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reloader = reloaderFor("Refresh", std::string("const w = new ListWidget(); w.addText('Hi');"
                                                           "w.refreshAfterDate = ") +
                                                   c.refreshAfterDate + "; Script.setWidget(w)");
        reloader->reload();
        ASSERT_TRUE(waitUntilFinished(*reloader));
        EXPECT_EQ(updates_, 1);
        EXPECT_TRUE(std::filesystem::exists(reloader->png()));
        ASSERT_TRUE(reloader->nextReload());
        auto delay = *reloader->nextReload() - now_;
        EXPECT_GE(delay, c.earliest);
        EXPECT_LE(delay, c.latest);
        EXPECT_EQ(timers_.waitingCount(), 1) << "only the scheduled reload waits";
        reloader.reset();
        EXPECT_EQ(timers_.waitingCount(), 0) << "a removed widget leaves no timer behind";
        updates_ = 0;
    }
}

// The error's red, as the error view draws it.
int redPixels(const std::filesystem::path& png) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    int count = 0;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
                count += (p & 0xFFFFFF) == 0xFF3B30;
            }
    }
    cairo_surface_destroy(surface);
    return count;
}

TEST_F(DesktopWidgetReloaderTest, AStoppedChildShowsTheTimeOutAndIsRetriedAfterTheInterval) {
    // A script that never yields: its run cannot even end itself.
    auto reloader = reloaderFor("Stuck", "while (true) {}");
    reloader->reload();
    ASSERT_TRUE(reloader->isRunning());
    auto watchdog = timers_.waiting(45s);
    ASSERT_TRUE(watchdog) << "no time limit on the child";
    EXPECT_FALSE(reloader->nextReload());

    timers_.fire(watchdog);
    ASSERT_TRUE(waitUntilFinished(*reloader));
    EXPECT_EQ(updates_, 1);
    EXPECT_GT(redPixels(reloader->png()), 200) << "Received timeout when running script.";
    auto links = nlohmann::json::parse(test::readFile(reloader->linksFile()));
    EXPECT_TRUE(links["links"].empty());
    EXPECT_TRUE(links["widgetURL"].is_null());

    ASSERT_TRUE(reloader->nextReload());
    EXPECT_EQ(*reloader->nextReload() - now_, 300s);
    auto retry = timers_.waiting(300s);
    ASSERT_TRUE(retry);
    timers_.fire(retry);
    EXPECT_TRUE(reloader->isRunning()) << "the retry starts a new child";
    EXPECT_TRUE(timers_.waiting(45s)) << "guarded again";
}

// Timers and relative texts are drawn again here as the clock moves, at the pace their
// texts change, from the data the child left: no child runs the script for it.
TEST_F(DesktopWidgetReloaderTest, RunningDatesAreDrawnAgainWithoutTheScript) {
    struct Case {
        const char* name;
        const char* date;
        std::optional<std::chrono::milliseconds> interval;
    };
    const Case cases[] = {
        {"timer", "w.addDate(new Date(Date.now() + 3600e3)).applyTimerStyle()", 1000ms},
        {"relative text counting seconds", "w.addDate(new Date(Date.now() - 30e3)).applyRelativeStyle()", 1000ms},
        {"relative text of hours", "w.addDate(new Date(Date.now() + 7200e3)).applyRelativeStyle()", 60000ms},
        {"a calendar date stays as drawn", "w.addDate(new Date()).applyDateStyle()", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reloader = reloaderFor("Countdown", std::string("const w = new ListWidget();") + c.date + "; Script.setWidget(w)");
        reloader->reload();
        ASSERT_TRUE(waitUntilFinished(*reloader));
        ASSERT_EQ(updates_, 1);
        EXPECT_FALSE(reloader->redrawn()) << "first shown as the child drew it";
        if (!c.interval) {
            EXPECT_EQ(timers_.waitingCount(), 1) << "only the scheduled reload waits";
            updates_ = 0;
            continue;
        }
        std::vector<std::vector<uint8_t>> drawn;
        for (int tick = 0; tick < 2; ++tick) {
            auto redraw = timers_.waiting(*c.interval);
            ASSERT_TRUE(redraw) << "no redraw waits";
            timers_.advance(*c.interval);
            timers_.fire(redraw);
            EXPECT_EQ(updates_, 2 + tick);
            ASSERT_TRUE(reloader->redrawn());
            drawn.push_back(reloader->redrawn()->pngData());
            EXPECT_FALSE(reloader->isRunning()) << "a redraw runs no script";
        }
        EXPECT_NE(drawn[0], drawn[1]) << "the date's text did not move on";
        reloader.reset();
        EXPECT_EQ(timers_.waitingCount(), 0) << "a removed widget leaves no timer behind";
        updates_ = 0;
    }
}

// The rows of `ink` above the first empty row below its first inked one: the first
// element of a widget whose elements lie one below the other.
test::Ink topElement(const test::Ink& ink, int cut) {
    test::Ink top{ink.width, cut, {}};
    top.value.assign(ink.value.begin(), ink.value.begin() + std::ptrdiff_t(ink.width) * cut);
    return top;
}

int firstElementEnd(const test::Ink& ink) {
    bool inked = false;
    for (int y = 0; y < ink.height; ++y) {
        bool any = false;
        for (int x = 0; x < ink.width && !any; ++x) any = ink.at(x, y) > 0;
        if (any) inked = true;
        else if (inked) return y;
    }
    return ink.height;
}

TEST_F(DesktopWidgetReloaderTest, SymbolsStaySharpWhenRunningDatesAreDrawnAgain) {
    for (const char* name : {"bitcoinsign.circle", "sparkles"}) {
        SCOPED_TRACE(name);
        auto reloader = reloaderFor("Countdown", std::string("const w = new ListWidget(); w.backgroundColor = Color.white()\n") +
                                                     "w.addImage(SFSymbol.named('" + name + "').image).imageSize = new Size(60, 60)\n"
                                                     "w.addDate(new Date(Date.now() + 3600e3)).applyTimerStyle()\n"
                                                     "Script.setWidget(w)");
        reloader->reload();
        ASSERT_TRUE(waitUntilFinished(*reloader));
        GRef<GdkPixbuf> child(gdk_pixbuf_new_from_file(reloader->png().c_str(), nullptr), adopt);
        ASSERT_TRUE(child);
        auto redraw = timers_.waiting(1000ms);
        ASSERT_TRUE(redraw) << "no redraw waits";
        timers_.advance(1000ms);
        timers_.fire(redraw);
        ASSERT_TRUE(reloader->redrawn());
        const auto again = adoptGRef(gdk_pixbuf_new_from_file(
            [&] {
                const auto path = test::pictureFolder() / (std::string("redrawn ") + name + ".png");
                reloader->redrawn()->writePNG(path);
                return path;
            }()
                .c_str(),
            nullptr));
        ASSERT_TRUE(again);
        // The symbol above the timer, as the child drew it and as the host draws it again.
        const test::Ink childInk = test::inkOf(child.get());
        const int cut = firstElementEnd(childInk);
        ASSERT_LT(cut, childInk.height) << "the symbol and the timer touch";
        // Enlarged from its stored 17 pixels, the symbol would differ all along its edges.
        EXPECT_LT(test::mismatch(topElement(test::inkOf(again.get()), cut), topElement(childInk, cut)), 0.5);
        reloader.reset();
        updates_ = 0;
    }
}

TEST(SharpWidgetImages, EntriesThatCannotBeReadLeaveTheStoredPixels) {
    auto pixels = [](int side) {
        GRef<GdkPixbuf> p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side), adopt);
        gdk_pixbuf_fill(p.get(), 0x000000ff);
        return p;
    };
    ListWidgetData list;
    WidgetImageElement element;
    element.codableImage = std::make_shared<const CodableImage>(pixels(17));
    list.elements.emplace_back(element);
    const WidgetData data(list);
    const auto png = platform::PlatformImage::fromPixbuf(pixels(120).get()).pngData();
    ASSERT_TRUE(png);
    GCharPtr base64(g_base64_encode(png->data(), png->size()));
    const std::string sharp = base64.get();
    const auto imageOf = [](const WidgetData& d) { return d.list()->elements.front().as<WidgetImageElement>()->codableImage; };
    // Images count from the list's background (absent here): the element's image is the second.

    const std::pair<const char*, nlohmann::json> unreadable[] = {
        {"not a list", {{"index", 1}, {"data", sharp}}},
        {"an entry that is no object", nlohmann::json::array({0})},
        {"an index that is text", nlohmann::json::array({{{"index", "1"}, {"data", sharp}}})},
        {"no data", nlohmann::json::array({{{"index", 1}}})},
        {"data that is no image", nlohmann::json::array({{{"index", 1}, {"data", "bm90IGFuIGltYWdl"}}})},
        {"the absent background's index", nlohmann::json::array({{{"index", 0}, {"data", sharp}}})},
        {"an index past the images", nlohmann::json::array({{{"index", 2}, {"data", sharp}}})},
        {"a negative index", nlohmann::json::array({{{"index", -1}, {"data", sharp}}})},
    };
    for (const auto& [name, entries] : unreadable) {
        SCOPED_TRACE(name);
        const auto image = imageOf(SharpWidgetImages::applied(data, entries));
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->redraw()) << "drawn from pixels the list does not give";
        EXPECT_EQ(image->width(), 17);
    }

    // A readable entry: its pixels where the image shows at their size, scaled from them
    // elsewhere; the image keeps its size in points.
    const auto image = imageOf(SharpWidgetImages::applied(data, nlohmann::json::array({{{"index", 1}, {"data", sharp}}})));
    ASSERT_TRUE(image && image->redraw());
    EXPECT_EQ(image->width(), 17);
    for (int side : {120, 60}) {
        GRef<GdkPixbuf> drawn = (*image->redraw())(side, side);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(gdk_pixbuf_get_width(drawn.get()), side);
    }
}

TEST_F(DesktopWidgetReloaderTest, AReloadAskedForDuringARunFollowsIt) {
    auto reloader = reloaderFor("Quick", "const w = new ListWidget(); w.addText('Hi'); Script.setWidget(w)");
    reloader->reload();
    reloader->reload();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return updates_ == 2 && !reloader->isRunning(); }, 30000))
        << "the second request did not follow the first";
}

// One reload request is one reload, however it is written: renamed into place by the
// widget centre or written in place by hand, over an old request or as the first. The
// host reloaded on "created" as well as on "changes done", so every request ran each
// widget's script twice.
TEST(ReloadRequestWatcher, EachRequestReloadsOnce) {
    struct Case {
        const char* name;
        bool earlierRequest;
        std::function<void(const std::string& kind)> request;
    };
    const auto inPlace = [](const std::string& kind) {
        test::writeFile(WidgetCenter::reloadRequestsFile(), nlohmann::json{{"kind", kind}}.dump());
    };
    const Case cases[] = {
        {"rewritten over an old request", true, WidgetCenter::reloadTimelines},
        {"the first request", false, WidgetCenter::reloadTimelines},
        {"written in place over an old request", true, inPlace},
        {"written in place as the first", false, inPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(WidgetCenter::reloadRequestsFile());
        if (c.earlierRequest) WidgetCenter::reloadTimelines("earlier");
        // The kind each reload found in the file.
        std::vector<std::string> seen;
        auto monitor = watchReloadRequests([&] {
            auto request = nlohmann::json::parse(test::readFile(WidgetCenter::reloadRequestsFile()), nullptr, false);
            seen.push_back(request.is_object() ? request.value("kind", "") : "");
        });
        ASSERT_TRUE(monitor);
        c.request("first");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !seen.empty(); }, 10000)) << "the request was not seen";
        // What a request reports comes in order, so the events of the first are all
        // handled once the second shows.
        c.request("second");
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return std::find(seen.begin(), seen.end(), "second") != seen.end(); }, 10000))
            << "the second request was not seen";
        seen.erase(std::find(seen.begin(), seen.end(), "second") + 1, seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    }
}

}  // namespace
}  // namespace velmora
