// `velmora-widget timeline` against real scripts in the scripts folder: the printed
// timeline and the picture of its first entry.

#include "ProcessRunner.h"
#include "VelmoraKit/core/WidgetCoding.h"
#include "platform/GRef.h"
#include "support/PictureInk.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace velmora {
namespace {

struct Outcome {
    int status = -1;
    nlohmann::json timeline;
    std::string errorOutput;
    std::string output;
};

Outcome runCommand(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "timeline");
    auto result = test::runTool("velmora-widget", arguments, "", std::chrono::seconds(60));
    EXPECT_FALSE(result.killed) << "still running after " << result.seconds << " s";
    Outcome outcome;
    outcome.status = result.exitStatus;
    outcome.errorOutput = result.err;
    outcome.output = result.out;
    if (!result.out.empty()) outcome.timeline = nlohmann::json::parse(result.out, nullptr, false);
    return outcome;
}

class WidgetTimelineCommand : public testing::Test {
protected:
    static void SetUpTestSuite() {
        auto scripts = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velmora" / "Documents";
        std::filesystem::create_directories(scripts);
        test::writeFile(scripts / "Greeting.js", R"(
            const w = new ListWidget()
            w.backgroundColor = new Color("#102030")
            w.addText("Hello " + args.widgetParameter).textColor = Color.white()
            w.url = "https://example.com/a b"
            w.refreshAfterDate = new Date(Date.UTC(2030, 0, 1))
            Script.setWidget(w)
        )");
        test::writeFile(scripts / "OnlyCompletes.js", "Script.complete()");
        test::writeFile(scripts / "Previews.js", "const w = new ListWidget(); w.addText('x'); await w.presentLarge()");
        test::writeFile(scripts / "Throws.js", "throw new Error('no data')");
        test::writeFile(scripts / "NamesParameter.js", "throw new Error('parameter [' + args.widgetParameter + ']')");
        test::writeFile(scripts / "Busy.js", "while (true) {}");
        test::writeFile(scripts / "BusyLater.js", "Script.setWidget(new ListWidget()); await null; for (;;) {}");
        test::writeFile(scripts / "Greedy.js", "let a = []; while (true) a.push(new Array(1e6).fill(1))");
        test::writeFile(scripts / "CatchesAnError.js", R"(
            log("fetching")
            const w = new ListWidget()
            try {
                throw new Error("feed unavailable")
            } catch (e) {
                logError("could not load: " + e.message)
                w.addText(e.message)
            }
            Script.setWidget(w)
        )");
        // A symbol at 60 × 60 points, or (with "pixels") the same symbol drawn at 120 points
        // and kept as pixels only: at scale 2 that one shows pixel for pixel.
        test::writeFile(scripts / "Symbol.js", R"(
            const [name, form] = args.widgetParameter.split(' ')
            const w = new ListWidget()
            w.backgroundColor = Color.white()
            const s = SFSymbol.named(name)
            if (form == 'pixels') s.applyFont(Font.systemFont(120))
            const i = w.addImage(form == 'pixels' ? Image.fromData(Data.fromPNG(s.image)) : s.image)
            i.imageSize = new Size(60, 60)
            Script.setWidget(w)
        )");
        test::writeFile(scripts / "LogsThenSpins.js", "log('started'); logWarning('spinning'); while (true) {}");
    }
};

TEST_F(WidgetTimelineCommand, AWidgetScriptGivesContentUntilItsRefreshDate) {
    auto png = test::makeTempDir("png") / "entry.png";
    auto outcome = runCommand({"--family", "medium", "--script", "Greeting", "--parameter", "Ada", "--png", png.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.errorOutput;
    const auto& t = outcome.timeline;
    EXPECT_EQ(t["policy"], "atEnd");
    ASSERT_EQ(t["entries"].size(), 2u);
    EXPECT_EQ(t["entries"][0]["view"], "content");
    EXPECT_EQ(t["entries"][0]["widgetURL"], "velmora://widget/openURL?url=https%3A%2F%2Fexample%2Ecom%2Fa%20b");
    EXPECT_EQ(t["entries"][1]["date"], 1893456000);
    EXPECT_TRUE(t["entries"][0]["text"].is_null());

    // The first entry drawn at twice the medium size, on the script's background.
    GError* rawError = nullptr;
    auto pixbuf = adoptGRef(gdk_pixbuf_new_from_file(png.c_str(), &rawError));
    GErrorPtr error(rawError);
    ASSERT_TRUE(pixbuf) << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 658);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 310);
    const guchar* corner = gdk_pixbuf_read_pixels(pixbuf.get());
    EXPECT_EQ(corner[0], 0x10);
    EXPECT_EQ(corner[1], 0x20);
    EXPECT_EQ(corner[2], 0x30);
}

TEST_F(WidgetTimelineCommand, SymbolsAreDrawnSharpAtTheEntrysScale) {
    const auto folder = test::makeTempDir("symbols");
    const auto picture = [&](const std::string& parameter) {
        const auto png = folder / (parameter + ".png");
        auto outcome = runCommand({"--family", "small", "--script", "Symbol", "--parameter", parameter, "--png", png.string()});
        EXPECT_EQ(outcome.status, 0) << outcome.errorOutput;
        GRef<GdkPixbuf> pixbuf = adoptGRef(gdk_pixbuf_new_from_file(png.c_str(), nullptr));
        EXPECT_TRUE(pixbuf) << parameter;
        return pixbuf ? test::inkOf(pixbuf.get()) : test::Ink{};
    };
    for (const char* name : {"bitcoinsign.circle", "plus.viewfinder", "sparkles"}) {
        SCOPED_TRACE(name);
        const test::Ink drawn = picture(name), reference = picture(std::string(name) + " pixels");
        ASSERT_EQ(drawn.width, 310);
        // A 17-point bitmap enlarged to 120 pixels differs by 4 to 6 over the whole widget, all
        // along its blurred edges; drawn anew, the symbol is the same picture as the reference.
        EXPECT_LT(test::mismatch(drawn, reference), 1.0);
    }
}

TEST_F(WidgetTimelineCommand, FailuresBecomeErrorTimelinesAndPreviewsCountAsWidgets) {
    struct Case {
        std::vector<std::string> arguments;
        std::string view;
        std::optional<std::string> text;
        std::string policy;
    };
    const Case cases[] = {
        {{"--family", "small", "--script", "OnlyCompletes"}, "error",
         "Call Script.setWidget() to set the content of the widget.", "atEnd"},
        // A preview asked for in a widget run is taken as the run's widget.
        {{"--family", "small", "--script", "Previews"}, "content", std::nullopt, "atEnd"},
        {{"--family", "large", "--script", "Throws"}, "error", std::nullopt, "atEnd"},
        {{"--family", "small", "--script", "Nobody"}, "error", "Script not found.", "atEnd"},
        {{"--family", "small"}, "selectScript", std::nullopt, "never"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        auto outcome = runCommand(c.arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.errorOutput;
        EXPECT_EQ(outcome.timeline["policy"], c.policy);
        for (const auto& entry : outcome.timeline["entries"]) {
            EXPECT_EQ(entry["view"], c.view);
            if (c.text) {
                EXPECT_EQ(entry["text"], *c.text);
            }
        }
        if (c.policy == "atEnd") {
            ASSERT_EQ(outcome.timeline["entries"].size(), 2u);
            EXPECT_NEAR(outcome.timeline["entries"][1]["date"].get<double>() -
                            outcome.timeline["entries"][0]["date"].get<double>(),
                        300, 0.5);
        }
    }
    auto thrown = runCommand({"--family", "small", "--script", "Throws"});
    EXPECT_NE(thrown.timeline["entries"][0]["text"].get<std::string>().find("no data"), std::string::npos);
}

// A script that holds the main thread never lets the run's own time-out fire, and memory
// has no limit of its own: the watchdog delivers the error timeline in their place.
// "--test-deadline-ms" and "--test-memory-ceiling-mb" are the command's test hooks.
TEST_F(WidgetTimelineCommand, BusyAndGreedyScriptsGetAnErrorTimeline) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string text;
    };
    const std::string timedOut = "Received timeout when running script.";
    const Case cases[] = {
        {"busy", {"--script", "Busy", "--test-deadline-ms=1000"}, timedOut},
        {"busy after setting a widget", {"--script", "BusyLater", "--test-deadline-ms=1000"}, timedOut},
        {"greedy", {"--script", "Greedy", "--test-memory-ceiling-mb=128"},
         "The script was stopped because it used more than 128 MB of memory."},
    };
    auto png = test::makeTempDir("png") / "entry.png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--family", "small", "--png", png.string()});
        auto outcome = runCommand(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.errorOutput;
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
        EXPECT_EQ(outcome.timeline["policy"], "atEnd");
        ASSERT_EQ(outcome.timeline["entries"].size(), 2u);
        for (const auto& entry : outcome.timeline["entries"]) {
            EXPECT_EQ(entry["view"], "error");
            EXPECT_EQ(entry["text"], c.text);
            EXPECT_TRUE(entry["widgetURL"].is_null());
        }
        EXPECT_NEAR(outcome.timeline["entries"][1]["date"].get<double>() - outcome.timeline["entries"][0]["date"].get<double>(),
                    300, 0.5);
        EXPECT_NEAR(outcome.timeline["entries"][0]["date"].get<double>(), g_get_real_time() / 1e6, 30);
    }
}

// The script's log lines go to standard error, as they are logged: an error the script
// caught and drew shows only in the picture otherwise, and a stopped run keeps the lines
// it logged before the stop.
TEST_F(WidgetTimelineCommand, TheScriptsLogLinesGoToStandardError) {
    struct Case {
        std::vector<std::string> arguments;
        std::string view;
        std::string lines;
    };
    const Case cases[] = {
        {{"--script", "CatchesAnError"}, "content", "fetching\nerror: could not load: feed unavailable\n"},
        {{"--script", "LogsThenSpins", "--test-deadline-ms=1000"}, "error", "started\nwarning: spinning\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--family", "small"});
        auto outcome = runCommand(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.errorOutput;
        EXPECT_EQ(outcome.timeline["entries"][0]["view"], c.view);
        EXPECT_NE(outcome.errorOutput.find(c.lines), std::string::npos) << outcome.errorOutput;
    }
}

// The timeline is the answer; its picture and tap targets are extra. One that cannot be
// written is told on standard error and the request still succeeds.
TEST_F(WidgetTimelineCommand, PictureOrTapTargetsThatCannotBeWrittenStillDeliverTheTimeline) {
    auto folder = test::makeTempDir("png");
    const auto png = (folder / "entry.png").string();
    struct Case {
        std::vector<std::string> files;
        std::string message;
    };
    const Case cases[] = {
        {{"--png", (folder / "missing" / "entry.png").string()},
         "The widget picture could not be written to " + (folder / "missing" / "entry.png").string()},
        {{"--png", folder.string()}, "The widget picture could not be written to " + folder.string()},
        {{"--png", png, "--links", (folder / "missing" / "links.json").string()},
         "The widget's tap targets could not be written to " + (folder / "missing" / "links.json").string()},
        {{"--png", png, "--links", "/dev/full"}, "The widget's tap targets could not be written to /dev/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments{"--family", "small", "--script", "Greeting", "--parameter", "Ada"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        auto outcome = runCommand(arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.timeline["entries"][0]["view"], "content");
        EXPECT_NE(outcome.errorOutput.find("velmora-widget: " + c.message), std::string::npos) << outcome.errorOutput;
    }
}

// A request is a short headless run: the toolkit the desktop host needs would be most of
// its start. Drawing the entry loads cairo and pango, and nothing of GTK.
TEST_F(WidgetTimelineCommand, ARequestThatDrawsLoadsNoToolkit) {
    auto png = test::makeTempDir("png") / "entry.png";
    g_setenv("LD_DEBUG", "libs", TRUE);
    auto outcome = runCommand({"--family", "small", "--script", "Greeting", "--parameter", "Ada", "--png", png.string()});
    g_unsetenv("LD_DEBUG");
    ASSERT_EQ(outcome.status, 0) << outcome.errorOutput;
    EXPECT_TRUE(std::filesystem::exists(png));
    // The loader names every library it loads, so the check sees the drawing libraries too.
    EXPECT_NE(outcome.errorOutput.find("find library=libpangocairo-1.0.so"), std::string::npos);
    for (const char* toolkit : {"libgtk-4.so", "libgtkmm-4.0.so"}) {
        EXPECT_EQ(outcome.errorOutput.find(std::string("find library=") + toolkit), std::string::npos) << toolkit;
    }
}

// A widget's parameter is the user's text, handed on by the desktop host: one that looks
// like an option or a test hook reaches the script as it is.
TEST_F(WidgetTimelineCommand, AParameterThatLooksLikeAnOptionReachesTheScript) {
    for (const std::string parameter : {"--test-deadline-ms=1", "--test-memory-ceiling-mb=1", "--family", "--test-"}) {
        SCOPED_TRACE(parameter);
        auto outcome = runCommand({"--family", "small", "--script", "NamesParameter", "--parameter", parameter});
        ASSERT_EQ(outcome.status, 0) << outcome.errorOutput;
        ASSERT_EQ(outcome.timeline["entries"].size(), 2u) << outcome.output;
        const auto& entry = outcome.timeline["entries"][0];
        EXPECT_EQ(entry["view"], "error");
        EXPECT_NE(entry["text"].get<std::string>().find("parameter [" + parameter + "]"), std::string::npos)
            << entry["text"];
    }
}

TEST_F(WidgetTimelineCommand, BadArgumentsAreRefusedWithAMessage) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--family", "huge"},
                                               std::vector<std::string>{"--script", "Greeting"},
                                               std::vector<std::string>{"--family", "small", "--appearance", "sepia"},
                                               std::vector<std::string>{"--family", "small", "--test-hook=1"}}) {
        auto outcome = runCommand(arguments);
        EXPECT_NE(outcome.status, 0);
        EXPECT_NE(outcome.errorOutput.find("velmora-widget:"), std::string::npos);
    }
}

}  // namespace
}  // namespace velmora
