// Web views in the headless executables (velmora-run-script, velmora-intents and
// velmora-widget timeline) on the test's virtual display: a script that names WebView,
// itself or in a module it imports by name, loads a page from 127.0.0.1 and reads it;
// presenting stays refused; without a display the error says so.

#include "VelmoraKit/bridges/web/WebTestSupport.h"

#include "extensions/ProcessRunner.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>

using namespace velmora;
using namespace velmora::test;
using json = nlohmann::json;

namespace {

// Runs a tool while this process's main loop serves the pages, on the suite's own virtual
// display (unless a test takes it away with `NoDisplay`).
ProcessResult runHeadless(const std::string& tool, const std::vector<std::string>& arguments, const std::string& input = "") {
    return runTool(tool, arguments, input, std::chrono::seconds(60), ToolDisplay::inherited);
}

std::filesystem::path scriptFile(const std::string& source) {
    auto file = makeTempDir("headless-web") / "scrape.js";
    writeFile(file, source);
    return file;
}

std::string decodedOutput(const json& response) {
    if (!response.contains("output")) return "";
    gsize size = 0;
    GCharPtr text(reinterpret_cast<char*>(g_base64_decode(response["output"]["data"].get<std::string>().c_str(), &size)));
    return std::string(text.get(), size);
}

// The display's variable, gone for a scope: the tools started meanwhile have no display.
class NoDisplay {
public:
    NoDisplay() : display_(g_getenv("DISPLAY")) { g_unsetenv("DISPLAY"); }
    ~NoDisplay() { g_setenv("DISPLAY", display_.c_str(), TRUE); }

private:
    std::string display_;
};

class HeadlessWebView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ensureWebDisplay()) << "no virtual display"; }
    PageServer pages;

    // A script that loads the page titled `title` and evaluates JavaScript in it.
    std::string scraping(const std::string& title) const {
        return "let view = new WebView()\n"
               "await view.loadURL('" + pages.url("/page/" + title) + "')\n"
               "let title = await view.evaluateJavaScript('document.title')\n";
    }
};

TEST_F(HeadlessWebView, RunScriptLoadsAPageAndEvaluatesJavaScript) {
    auto result = runHeadless("velmora-run-script", {scriptFile(scraping("Forecast") + "log(title)\nreturn title.length").string()});
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "Forecast\nScript ended without error.\nReturned value: 8\n");
    EXPECT_EQ(pages.paths, std::vector<std::string>{"/page/Forecast"});
}

// A page's log lines are part of the run's output, where the program prints the
// script's own, and a page answers through `completion`.
TEST_F(HeadlessWebView, APagesLogLinesArePrintedWithTheScripts) {
    const std::string script =
        "let view = new WebView()\n"
        "await view.loadHTML(\"<script>log('page says hi'); logError('page fails')</script>\")\n"
        "log(await view.evaluateJavaScript('setTimeout(() => completion(6 * 7), 5); 0', true))\n";
    auto result = runHeadless("velmora-run-script", {scriptFile(script).string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "page says hi\nerror: page fails\n42\nScript ended without error.\n");

    json intent = {{"intent", "RunScriptInlineIntent"}, {"script", script + "return 'done'"}};
    auto answer = runHeadless("velmora-intents", {}, intent.dump());
    EXPECT_EQ(answer.exitStatus, 0) << answer.err;
    EXPECT_NE(answer.err.find("page says hi\nerror: page fails\n42\n"), std::string::npos) << answer.err;
}

TEST_F(HeadlessWebView, IntentsRunLoadsAPageAndEvaluatesJavaScript) {
    json intent = {{"intent", "RunScriptInlineIntent"}, {"script", scraping("Headlines") + "return title"}};
    auto result = runHeadless("velmora-intents", {}, intent.dump());
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    json response = json::parse(result.out, nullptr, false);
    EXPECT_EQ(response.value("code", -1), 4) << result.out << result.err;
    EXPECT_EQ(decodedOutput(response), "Headlines");
}

// The widget's script names no web view itself: the module it imports by name does.
TEST_F(HeadlessWebView, WidgetTimelineStartsTheEngineForAModuleThatNamesWebView) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    writeFile(folder / "Scraper.js", "module.exports = async () => {\n" + scraping("Tides") + "return title\n}\n");
    writeFile(folder / "Tides Widget.js",
              "const scrape = importModule('Scraper')\n"
              "const title = await scrape()\n"
              "log('scraped ' + title)\n"
              "let widget = new ListWidget()\n"
              "widget.addText(title)\n"
              "Script.setWidget(widget)\n"
              "Script.complete()\n");
    auto result = runHeadless("velmora-widget", {"timeline", "--family", "small", "--script", "Tides Widget"});
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("scraped Tides"), std::string::npos) << result.err;
    json timeline = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(timeline.is_object()) << result.out;
    EXPECT_EQ(timeline["entries"][0]["view"], "content") << result.out;
}

// A widget whose script only reads a page with a web view, in a process without a
// display, was refused as if it had presented one ("Presenting a configured web view is
// not supported…"). It meets the web view's own error, which says why, and the widget
// shows that.
TEST_F(HeadlessWebView, AWidgetThatOnlyReadsAPageWithoutADisplayMeetsTheWebViewsOwnError) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    writeFile(folder / "Page Reader.js", scraping("Tides") + "let widget = new ListWidget()\nwidget.addText(title)\n"
                                                           "Script.setWidget(widget)\nScript.complete()\n");
    NoDisplay noDisplay;
    auto result = runHeadless("velmora-widget", {"timeline", "--family", "small", "--script", "Page Reader"});
    EXPECT_FALSE(result.killed);
    json timeline = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(timeline.is_object()) << result.out;
    EXPECT_EQ(timeline["entries"][0]["view"], "error") << result.out;
    const std::string text = timeline["entries"][0].value("text", "");
    EXPECT_NE(text.find(WebViewUnavailableError::noDisplay().description()), std::string::npos) << text;
    EXPECT_EQ(text.find("Presenting a configured web view"), std::string::npos) << text;
}

// A widget refuses its script presenting a web view with its own error: the widget shows
// the refusal, even though the script would catch it and go on.
TEST_F(HeadlessWebView, AWidgetMeetsItsRefusalToPresentAWebView) {
    const std::string refusal =
        "Presenting a configured web view is not supported. Take a look at the static WebView.loadURL() or WebView.loadFile() instead.";
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    writeFile(folder / "Shown Page.js",
              "try {\n"
              "  let view = new WebView()\n"
              "  await view.loadHTML('<b>page</b>')\n"
              "  await view.present()\n"
              "} catch (e) { log('caught ' + e.message) }\n"
              "let widget = new ListWidget()\n"
              "widget.addText('content')\n"
              "Script.setWidget(widget)\n"
              "Script.complete()\n");
    auto result = runHeadless("velmora-widget", {"timeline", "--family", "small", "--script", "Shown Page"});
    EXPECT_FALSE(result.killed);
    json timeline = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(timeline.is_object()) << result.out;
    EXPECT_EQ(timeline["entries"][0]["view"], "error") << result.out;
    EXPECT_EQ(timeline["entries"][0]["text"], refusal);
}

TEST_F(HeadlessWebView, PresentingStaysRefused) {
    const std::string presenting = "let view = new WebView()\nawait view.loadHTML('<b>shown?</b>')\nawait view.present()\n";
    auto run = runHeadless("velmora-run-script", {scriptFile(presenting).string()});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.out.find("Error on line 3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Presenting a web view is not supported in velmora-run-script."), std::string::npos) << run.out;

    json intent = {{"intent", "RunScriptInlineIntent"}, {"script", presenting}};
    auto answer = runHeadless("velmora-intents", {}, intent.dump());
    EXPECT_EQ(answer.exitStatus, 1) << answer.err;
    json response = json::parse(answer.out, nullptr, false);
    EXPECT_EQ(response.value("code", -1), 101) << answer.out;
    EXPECT_NE(response.value("errorMessage", "").find("Presenting a configured web view is not supported."), std::string::npos)
        << answer.out;
}

// Only what the script names starts the engine: a name built at run time finds it not
// started, and without a display the error says that there is none.
TEST_F(HeadlessWebView, WithoutTheEngineStartedTheErrorSaysWhy) {
    auto built = runHeadless("velmora-run-script",
                             {scriptFile("try { new globalThis['Web' + 'View']() } catch (e) { log(e.message) }").string()});
    EXPECT_EQ(built.out, WebViewUnavailableError::lateStart().description() + "\nScript ended without error.\n") << built.err;

    NoDisplay noDisplay;
    json intent = {{"intent", "RunScriptInlineIntent"}, {"script", scraping("Unseen") + "return title"}};
    auto answer = runHeadless("velmora-intents", {}, intent.dump());
    EXPECT_FALSE(answer.killed);
    json response = json::parse(answer.out, nullptr, false);
    EXPECT_EQ(response.value("code", -1), 101) << answer.out;
    EXPECT_NE(response.value("errorMessage", "").find(WebViewUnavailableError::noDisplay().description()), std::string::npos)
        << answer.out;
    EXPECT_TRUE(pages.paths.empty());
}

}  // namespace
