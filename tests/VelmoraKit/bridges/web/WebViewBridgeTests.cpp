// `WebView` through the Executor against real WebKit pages: loads and their ends,
// evaluation results and errors, the completion callback, messages from the page,
// the navigation filter, and the presenting members through a recording run context.

#include "VelmoraKit/bridges/web/WebTestSupport.h"

#include "VelmoraKit/bridges/HttpTestServer.h"

#include "VelmoraKit/bridges/web/WebViewBridge.h"

#include <gtest/gtest.h>

#include <webkit/webkit.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

using namespace velmora;
using namespace velmora::test;

namespace {

::testing::Environment* const webEnvironment = ::testing::AddGlobalTestEnvironment(new WebEnvironment);

class WebViewRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ensureWebDisplay()) << "no virtual display"; }
    void SetUp() override { run.request.hooks = hooks; }

    // Runs the script to its end; the log lines and the end ("end:nil" or the error).
    std::vector<std::string> runToEnd(const std::string& source) {
        run.delegate.events.clear();
        EXPECT_TRUE(run.run(source, ScriptRun::inlineInfo(), 30000)) << "the script never ended: " << source;
        return run.delegate.events;
    }
    // Starts a script and drives the loop until `ready` or its end.
    void start(const std::string& source, const std::function<bool()>& ready) {
        run.delegate.events.clear();
        ends = run.delegate.ends;
        run.start(source, ScriptRun::inlineInfo());
        runMainLoopUntil([&] { return ready() || run.delegate.ends > ends; }, 30000);
    }
    std::vector<std::string> finish() {
        EXPECT_TRUE(runMainLoopUntil([&] { return run.delegate.ends > ends; }, 30000)) << "the run never ended";
        ScriptRun::settle();
        return run.delegate.events;
    }

    // Evaluates each case's text in a page "<p>hi</p>", one after another, logging the
    // line `statement` makes of the awaited evaluation; checks the log and the run's end.
    struct Evaluation {
        const char* javaScript;  // in a template literal
        const char* logged;
    };
    void expectEvaluations(const std::vector<Evaluation>& cases, const std::function<std::string(const std::string&)>& statement) {
        std::string source = "let w = new WebView(); await w.loadHTML('<p>hi</p>')\n";
        std::vector<std::string> expected;
        for (const auto& c : cases) {
            source += statement("await w.evaluateJavaScript(`" + std::string(c.javaScript) + "`)") + "\n";
            expected.push_back(std::string("log:") + c.logged);
        }
        expected.push_back("end:nil");
        EXPECT_EQ(runToEnd(source), expected);
    }

    ScriptRun run;
    std::shared_ptr<WebHooks> hooks = std::make_shared<WebHooks>();
    int ends = 0;
};

// The script's JSON text of what an evaluation gives.
std::string loggedAsJSON(const std::string& evaluation) { return "log(JSON.stringify(" + evaluation + "))"; }

TEST_F(WebViewRun, EvaluationResultsArriveAsTheirJSONValues) {
    expectEvaluations({{"1 + 2", "3"},
                       {"'text'", "\"text\""},
                       {"undefined", "null"},
                       {"null", "null"},
                       {"[1, 'two', true]", "[1,\"two\",true]"},
                       {"({n: {d: new Date(0)}})", "{\"n\":{\"d\":\"1970-01-01T00:00:00.000Z\"}}"},
                       {"document.querySelector('p').textContent", "\"hi\""}},
                      loggedAsJSON);
}

TEST_F(WebViewRun, AThrownErrorRejectsWithItsLineAndEveryEvaluationBehindIt) {
    auto events = runToEnd(
        "let w = new WebView(); await w.loadHTML('<p>x</p>')\n"
        "let failing = w.evaluateJavaScript('let a = 1\\nnotDefined()')\n"
        "let behind = w.evaluateJavaScript('2')\n"
        "for (let p of [failing, behind]) { try { await p; log('resolved') } catch (e) { log(e.message) } }\n"
        "log(await w.evaluateJavaScript('3'))");
    const std::string message = "Failed evaluating JavaScript with error on line 2: ReferenceError: Can't find variable: notDefined";
    EXPECT_EQ(events, (std::vector<std::string>{"log:" + message, "log:" + message, "log:3", "end:nil"}));
}

TEST_F(WebViewRun, AnEvaluationErrorNamesTheLineWebKitGives) {
    expectEvaluations(
        {// A syntax error's location has a line but no column.
         {"}}}", "Failed evaluating JavaScript with error on line 1: SyntaxError: Parser error"},
         {"let a = 1\\n}}}", "Failed evaluating JavaScript with error on line 2: SyntaxError: Parser error"},
         {"\\n\\nfoo bar", "Failed evaluating JavaScript with error on line 3: SyntaxError: Unexpected identifier 'bar'"},
         {"1\\nthrow 5", "Failed evaluating JavaScript with error on line 2: 5"},
         // No location: WebKit's text as it is.
         {"(() => 1)", "Failed evaluating JavaScript with error: Unsupported result type"}},
        [](const std::string& evaluation) { return "try { " + evaluation + "; log('resolved') } catch (e) { log(e.message) }"; });
}

TEST(WebViewEvaluationError, ReadsTheLineFromWebKitsMessage) {
    const std::string uri = "velmora-web-view://evaluation";
    const std::string longText(1000000, 'x');  // a page's own error text: any length
    struct Case {
        std::string webKitMessage;
        std::string expected;
    } cases[] = {
        {uri + ":12:5: ReferenceError: a", "Failed evaluating JavaScript with error on line 12: ReferenceError: a"},
        {uri + ":3: SyntaxError: b", "Failed evaluating JavaScript with error on line 3: SyntaxError: b"},
        {uri + ":2:1: " + longText, "Failed evaluating JavaScript with error on line 2: " + longText},
        {uri + ":1:1: a:9: b\nc:8: d", "Failed evaluating JavaScript with error on line 1: a:9: b\nc:8: d"},
        {"https://a.test:8080/x.js:7:2: e", "Failed evaluating JavaScript with error on line 7: e"},
        {"Unsupported result type", "Failed evaluating JavaScript with error: Unsupported result type"},
        {uri + ":x: f", "Failed evaluating JavaScript with error: " + uri + ":x: f"},
        {"first line\n" + uri + ":4: g", "Failed evaluating JavaScript with error: first line\n" + uri + ":4: g"},
        {uri + ":99999999999999999999: h", "Failed evaluating JavaScript with error: " + uri + ":99999999999999999999: h"},
        {longText, "Failed evaluating JavaScript with error: " + longText},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluationError(c.webKitMessage).what(), c.expected) << c.webKitMessage.substr(0, 60);
}

TEST_F(WebViewRun, ACallbackEvaluationEndsWithThePagesCompletion) {
    PageServer server;
    auto events = runToEnd(
        // Before any load, in the blank page the view makes for it.
        "let w = new WebView()\n"
        "log(await w.evaluateJavaScript('setTimeout(() => completion({v: 41 + 1}), 20); 1', true))\n"
        "log(JSON.stringify(await w.evaluateJavaScript('completion(\"early\"); 5', true)))\n"
        // Every page loaded later has `completion` too: HTML, a served page, and the page a
        // link leads to.
        "await w.loadHTML('<p>x</p>')\n"
        "log(await w.evaluateJavaScript('completion(42); 0', true))\n"
        "await w.loadURL('" + server.url("/page/Served") + "')\n"
        "log(await w.evaluateJavaScript('setTimeout(() => completion(document.title), 10); 0', true))\n"
        "w.evaluateJavaScript('document.getElementById(\"next\").click()'); await w.waitForLoad()\n"
        "log(await w.evaluateJavaScript('completion(document.title); 0', true))\n"
        "log(await w.evaluateJavaScript('window.webkit.messageHandlers.velmora_js_evaluation_completion.postMessage(7); 0', true))\n"
        "log(await w.evaluateJavaScript('8'))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:{\"v\":42}", "log:\"early\"", "log:42", "log:Served", "log:next", "log:7",
                                                "log:8", "end:nil"}));
}

// The support functions come before the page's own scripts, and give way to the page's
// own names: a page that declares `log` or `completion` itself still loads and runs.
TEST_F(WebViewRun, ThePagesOwnScriptsFindTheSupportFunctionsAndMayReplaceThem) {
    auto events = runToEnd(
        "let w = new WebView()\n"
        "await w.loadHTML('<script>window.seen = [typeof log, typeof logError, typeof completion, typeof console.logError, "
        "typeof console.warn].join()</script>')\n"
        "log(await w.evaluateJavaScript('seen'))\n"
        "await w.loadHTML('<script>const log = (x) => 1; let completion = 2; var logError = 3; window.ran = true</script>')\n"
        "log(await w.evaluateJavaScript('[window.ran, typeof log, completion, logError].join()'))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:function,function,function,function,function", "log:true,function,2,3",
                                                "end:nil"}));
}
TEST_F(WebViewRun, GetHTMLReadsTheLoadedDocument) {
    auto events = runToEnd("let w = new WebView(); await w.loadHTML('<p id=a>hi</p>'); log(await w.getHTML())");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "log:<html><head></head><body><p id=\"a\">hi</p></body></html>");
}

TEST_F(WebViewRun, PageLogsReachTheScriptsLog) {
    // Before a load, from an evaluation; then a loaded page's own script as it loads,
    // through the functions and through the page's console; then a page posting itself.
    runToEnd("let w = new WebView()\n"
             "await w.evaluateJavaScript(\"log('plain'); console.logError({a: [1]}); log([1, 2])\")\n"
             "await w.loadHTML(\"<script>log('loading'); console.log(3); logError(null); console.warn('not ours')</script>\")\n"
             "await w.loadHTML(\"<script>window.webkit.messageHandlers.velmora_js_evaluation_logWarning.postMessage('careful')</script>\")\n"
             "await w.evaluateJavaScript('1')");
    EXPECT_EQ(hooks->logs, (std::vector<std::string>{"log:plain", "error:{\"a\":[1]}", "log:[1,2]", "log:loading", "log:3", "error:null",
                                                     "warn:careful"}));
}

TEST_F(WebViewRun, AReplacedLoadRejectsAndTheReplacingOneResolves) {
    PageServer server;
    auto events = runToEnd(
        "let w = new WebView(); await w.loadHTML('<p>first</p>')\n"
        "let waiting = w.waitForLoad()\n"
        "let slow = w.loadURL('" + server.url("/slow") + "')\n"
        "slow.then(() => log('slow resolved'), e => log('slow: ' + e.message))\n"
        "await w.loadURL('" + server.url("/page/second") + "')\n"
        "log('second loaded: ' + await w.evaluateJavaScript('document.title'))\n"
        "await waiting; log('waitForLoad resolved')");
    EXPECT_EQ(events, (std::vector<std::string>{"log:slow: The loading operation was cancelled.", "log:second loaded: second",
                                                "log:waitForLoad resolved", "end:nil"}));
}

TEST_F(WebViewRun, AnUnreachableHostRejectsAndTheViewStaysUsable) {
    auto events = runToEnd(
        "let w = new WebView()\n"
        "try { await w.loadURL('http://127.0.0.1:" + std::to_string(closedPort()) + "/'); log('loaded') }\n"
        "catch (e) { log(e.message.length > 0 ? 'rejected' : 'rejected without text') }\n"
        "try { await w.loadURL('') } catch (e) { log(e.message) }\n"
        "await w.loadHTML('<i>again</i>'); log(await w.evaluateJavaScript('document.body.innerHTML'))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:rejected", "log:The URL is invalid: ", "log:<i>again</i>", "end:nil"}));
}

TEST_F(WebViewRun, AJavaScriptURLRejectsInsteadOfWaitingForever) {
    // WebKit neither runs nor reports such a load; before, each of these never settled.
    auto events = runToEnd(
        "let w = new WebView(); await w.loadHTML('<p>x</p>')\n"
        "for (let load of [() => w.loadURL('javascript:document.title=\"changed\"'), () => w.loadURL('JavaScript:1'),\n"
        "                  () => w.loadHTML('<p>y</p>', 'javascript:1'), () => w.loadRequest(new Request('javascript:1'))])\n"
        "  try { await load(); log('loaded') } catch (e) { log(e.message) }\n"
        "log(await w.evaluateJavaScript('document.title + document.body.innerHTML'))\n"
        "await w.loadHTML('<i>again</i>'); log(await w.evaluateJavaScript('document.body.innerHTML'))");
    const std::string refused = "log:The URL can’t be shown";
    EXPECT_EQ(events, (std::vector<std::string>{refused, refused, refused, refused, "log:<p>x</p>", "log:<i>again</i>", "end:nil"}));
}

TEST_F(WebViewRun, AFilePathWithANullCharacterNamesNoFile) {
    // The path used to end at the null character and load the file before it.
    auto page = makeTempDir("nul") / "page.html";
    writeFile(page, "<p>file</p>");
    auto events = runToEnd("let w = new WebView(); await w.loadHTML('<p>x</p>')\n"
                           "try { await w.loadFile('" + page.string() + "\\0.txt'); log('loaded') }\n"
                           "catch (e) { log(e.message.startsWith('The URL is invalid: " + page.string() + "')) }\n"
                           "log(await w.evaluateJavaScript('document.body.innerHTML'))\n"
                           "await w.loadFile('" + page.string() + "'); log(await w.evaluateJavaScript('document.body.innerHTML'))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:true", "log:<p>x</p>", "log:<p>file</p>", "end:nil"}));
}

TEST_F(WebViewRun, AnEndedWebProcessRejectsTheLoadAndItsWaitersAndTheViewLoadsAgain) {
    PageServer server;
    // present() only hands the view over, so the test can end its web process while a
    // load waits for an answer the server holds back.
    start("let w = new WebView(); await w.loadHTML('<p>first</p>'); w.present()\n"
          "let waiting = w.waitForLoad()\n"
          "let slow = w.loadURL('" + server.url("/slow") + "')\n"
          "for (let p of [slow, waiting]) { try { await p; log('resolved') } catch (e) { log(e.message) } }\n"
          "await w.loadHTML('<i>again</i>'); log(await w.evaluateJavaScript('document.body.innerHTML'))",
          [&] { return !hooks->shown.empty() && server.slowWaiting() == 1; });
    ASSERT_EQ(hooks->shown.size(), 1u);
    ASSERT_EQ(server.slowWaiting(), 1u);
    webkit_web_view_terminate_web_process(hooks->shown[0].webView);
    const std::string ended = "log:The web view was terminated by the system.";
    EXPECT_EQ(finish(), (std::vector<std::string>{ended, ended, "log:<i>again</i>", "end:nil"}));
}

// A callback evaluation whose page goes away never hears from it: it rejects as
// the view's loads do, and the evaluations queued behind it run.
TEST_F(WebViewRun, ACallbackEvaluationWhosePageIsReplacedRejectsAndTheQueueGoesOn) {
    auto events = runToEnd(
        "let w = new WebView(); await w.loadHTML('<p>first</p>')\n"
        "let waiting = w.evaluateJavaScript('1', true)\n"
        "let behind = w.evaluateJavaScript('document.body.textContent')\n"
        "await w.loadHTML('<p>second</p>')\n"
        "try { await waiting; log('resolved') } catch (e) { log(e.message) }\n"
        "log(await behind)\n"
        "log(await w.evaluateJavaScript('document.body.textContent'))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:The loading operation was cancelled.", "log:second", "log:second", "end:nil"}));
}

TEST_F(WebViewRun, ACallbackEvaluationWhoseWebProcessEndsRejectsAndTheQueueGoesOn) {
    start("let w = new WebView(); await w.loadHTML('<p>first</p>'); w.present()\n"
          "let waiting = w.evaluateJavaScript('1', true)\n"
          "log('asked')\n"
          "try { await waiting; log('resolved') } catch (e) { log(e.message) }\n"
          "await w.loadHTML('<i>again</i>'); log(await w.evaluateJavaScript('document.body.innerHTML'))",
          [&] { return !run.delegate.events.empty(); });
    ASSERT_EQ(hooks->shown.size(), 1u);
    // Let the page report the evaluation itself, so only the completion is awaited.
    runMainLoopUntil([] { return false; }, 300);
    webkit_web_view_terminate_web_process(hooks->shown[0].webView);
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:asked", "log:The web view was terminated by the system.", "log:<i>again</i>", "end:nil"}));
}

TEST_F(WebViewRun, TheFilterSeesEachRequestAndCanRefuseIt) {
    PageServer server;
    auto events = runToEnd(
        "let w = new WebView(); let seen = []\n"
        "w.shouldAllowRequest = r => { seen.push(r.method + ' ' + r.url); return !r.url.endsWith('/page/blocked') }\n"
        "await w.loadURL('" + server.url("/page/one") + "')\n"
        "try { await w.loadURL('" + server.url("/page/blocked") + "'); log('blocked page loaded') } catch (e) { log(e.message) }\n"
        "log(await w.evaluateJavaScript('document.title'))\n"
        "w.shouldAllowRequest = r => 'not a boolean'\n"
        "await w.loadURL('" + server.url("/page/two") + "')\n"
        "log(await w.evaluateJavaScript('document.title')); log(seen.join(', '))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:The loading operation was cancelled.", "log:one", "log:two",
                                                "log:GET " + server.url("/page/one") + ", GET " + server.url("/page/blocked"),
                                                "end:nil"}));
    EXPECT_EQ(std::count(server.paths.begin(), server.paths.end(), "/page/blocked"), 0);
}

TEST_F(WebViewRun, ARequestWithABodyIsSentAndShownUnderItsURL) {
    PageServer server;
    auto events = runToEnd(
        "let w = new WebView(); let r = new Request('" + server.url("/echo") + "')\n"
        "r.method = 'POST'; r.body = 'a=1&b=2'; await w.loadRequest(r)\n"
        "log(await w.evaluateJavaScript('document.getElementById(\"m\").textContent + \" \" + "
        "document.getElementById(\"b\").textContent + \" \" + location.href'))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:POST a=1&b=2 " + server.url("/echo"), "end:nil"}));
}

// A request with a body is fetched by the same load as a Request's: a hostile server
// meets the same bound, time-out and certificate check, and the promise says which.
TEST_F(WebViewRun, ARequestWithABodyMeetsTheBoundsOfARequestsLoad) {
    PageServer server;
    CannedAnswerServer huge("HTTP/1.1 200 OK\r\nContent-Length: 600000000\r\nConnection: close\r\n\r\nabc");
    GErrorHolder error;
    auto certificate = adoptGRef(g_tls_certificate_new_from_file(VELMORA_BRIDGES_FIXTURES_DIR "/self-signed.pem", error.out()));
    ASSERT_TRUE(certificate) << error.message();
    HttpTestServer tls(certificate.get());
    struct Case {
        const char* name;
        std::string url;
        const char* setUp;
        const char* logged;
    } cases[] = {
        {"a body past the bound", huge.url(), "", "log:The response is larger than 512 MiB, the most one load can hold."},
        {"an answer that never comes", server.url("/slow"), "r.timeoutInterval = 0.5", "log:The request timed out."},
        {"a refused certificate", tls.url("/text"), "", "log:Unacceptable TLS certificate"},
    };
    for (const auto& c : cases) {
        auto events = runToEnd("let w = new WebView(); let r = new Request('" + c.url + "'); " + c.setUp + "\n"
                               "r.method = 'POST'; r.body = 'a=1'\n"
                               "try { await w.loadRequest(r); log('loaded') } catch (e) { log(e.message) }");
        EXPECT_EQ(events, (std::vector<std::string>{c.logged, "end:nil"})) << c.name;
    }
}

// A page the web view loads itself and a Request say the same words of a refused
// certificate.
TEST_F(WebViewRun, ARefusedCertificateReadsAlikeInAWebViewAndARequest) {
    GErrorHolder error;
    auto certificate = adoptGRef(g_tls_certificate_new_from_file(VELMORA_BRIDGES_FIXTURES_DIR "/self-signed.pem", error.out()));
    ASSERT_TRUE(certificate) << error.message();
    HttpTestServer tls(certificate.get());
    auto events = runToEnd("const url = '" + tls.url("/text") + "'\n"
                           "try { await new Request(url).loadString() } catch (e) { log(e.message) }\n"
                           "try { await new WebView().loadURL(url); log('loaded') } catch (e) { log(e.message) }");
    EXPECT_EQ(events, (std::vector<std::string>{"log:Unacceptable TLS certificate", "log:Unacceptable TLS certificate", "end:nil"}));
}

TEST_F(WebViewRun, AnAnswerWebKitWillNotShowRejectsTheLoad) {
    // WebKit reports each of these only as a load interrupted by a policy change; before,
    // their promises never settled.
    PageServer server;
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"/archive", "The web view cannot show content of type application/zip."},
        {"/attachment", "The page was sent as a file to download, and web views download nothing."},
        {"/no-content", "The server sent no page (HTTP status 204)."},
    };
    std::string source = "let w = new WebView(); await w.loadHTML('<p>before</p>')\n";
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        source += "try { await w.loadURL('" + server.url(c.path) + "'); log('loaded') } catch (e) { log(e.message) }\n"
                  "log(await w.evaluateJavaScript('document.body.innerHTML'))\n";
        expected.push_back(std::string("log:") + c.message);
        expected.push_back("log:<p>before</p>");
    }
    // A file shows; the view goes on loading pages.
    source += "await w.loadURL('data:text/plain,words'); log(await w.evaluateJavaScript('document.body.textContent'))\n"
              "await w.loadURL('" + server.url("/page/after") + "'); log(await w.evaluateJavaScript('document.title'))\n";
    expected.insert(expected.end(), {"log:words", "log:after", "end:nil"});
    EXPECT_EQ(runToEnd(source), expected);
}

TEST_F(WebViewRun, APageDownloadsNothing) {
    // A page may start downloads by itself as it loads: a link it clicks, a frame sent as
    // an attachment. WebKit would save each one, unasked, in the download folder.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path folder = downloads ? downloads : g_get_home_dir();
    PageServer server;
    // "finished" ends every download, also a failed or cancelled one. Each download's
    // handler holds the count, so one that ends after a failed wait counts nothing freed.
    using Count = std::shared_ptr<int>;
    Count ended = std::make_shared<int>(0);
    auto onStart = +[](WebKitNetworkSession*, WebKitDownload* download, gpointer count) {
        g_signal_connect_data(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer n) { ++**static_cast<Count*>(n); }),
                              new Count(*static_cast<Count*>(count)),
                              +[](gpointer n, GClosure*) { delete static_cast<Count*>(n); }, GConnectFlags(0));
    };
    gulong id = g_signal_connect(webkit_network_session_get_default(), "download-started", G_CALLBACK(onStart), &ended);
    auto events = runToEnd("let w = new WebView()\n"
                           "await w.loadHTML('<a id=f href=\"/archive\" download=saved.zip>file</a>"
                           "<iframe src=\"/attachment\"></iframe><script>document.getElementById(\"f\").click()</script>', '" +
                           server.url("/") + "')\n"
                           "log('shown')");
    EXPECT_TRUE(runMainLoopUntil([&] { return *ended == 2; }, 10000)) << *ended << " of 2 downloads ended";
    g_signal_handler_disconnect(webkit_network_session_get_default(), id);
    EXPECT_EQ(events, (std::vector<std::string>{"log:shown", "end:nil"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "saved.zip"));
    EXPECT_FALSE(std::filesystem::exists(folder / "attached.html"));
}

TEST_F(WebViewRun, AnUnseenPagesDialogsAreAnsweredAtOnce) {
    // Nobody could answer them: the page waited for ever, and printing held up the app.
    expectEvaluations({{"alert(1); 5", "5"}, {"confirm('c')", "false"}, {"prompt('p', 'd')", "null"}, {"window.print(); 6", "6"}},
                      loggedAsJSON);
}

class RecordingOpener : public URLOpener {
public:
    std::vector<std::string> opened;
    void open(const std::string& url, std::function<void(bool)> completion) override {
        opened.push_back(url);
        if (completion) completion(true);
    }
};

TEST_F(WebViewRun, TheAppsOwnURLsInAPageGoToTheURLOpener) {
    auto opener = std::make_shared<RecordingOpener>();
    hooks->opener = opener;
    auto events = runToEnd(
        "let w = new WebView(); await w.loadHTML('<a id=a href=\"velmora:///open?scriptName=Daily%20Summary\">open</a>')\n"
        "await w.evaluateJavaScript('document.getElementById(\"a\").click()')\n"
        "log(await w.evaluateJavaScript('document.body.textContent'))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:open", "end:nil"})) << "the page stays";
    ASSERT_TRUE(runMainLoopUntil([&] { return !opener->opened.empty(); }, 10000));
    EXPECT_EQ(opener->opened, std::vector<std::string>{"velmora:///open?scriptName=Daily%20Summary"});
}

// The script's filter decides on a link to the app before the link is handed over, as on
// any other navigation: one it refuses never reaches the opener.
TEST_F(WebViewRun, TheFilterDecidesOnTheAppsOwnURLsBeforeTheOpenerGetsThem) {
    for (bool allows : {true, false}) {
        SCOPED_TRACE(allows ? "allowed" : "refused");
        auto opener = std::make_shared<RecordingOpener>();
        hooks->opener = opener;
        const std::string link = "velmora:///run?scriptName=Daily%20Summary";
        auto events = runToEnd(
            "let w = new WebView(); await w.loadHTML('<a id=a href=\"" + link + "\">open</a>')\n"
            "let asked = new Promise(r => { w.shouldAllowRequest = q => { r(q.url); return " + (allows ? "true" : "false") +
            " } })\n"
            "await w.evaluateJavaScript('document.getElementById(\"a\").click()')\n"
            "log(await asked); log(await w.evaluateJavaScript('document.body.textContent'))");
        EXPECT_EQ(events, (std::vector<std::string>{"log:" + link, "log:open", "end:nil"}));
        // The hand-over is part of the decision, long taken when the run ends.
        EXPECT_EQ(opener->opened, allows ? std::vector<std::string>{link} : std::vector<std::string>{});
    }
}

TEST_F(WebViewRun, PresentingHandsTheViewToTheRunContextAndResolvesOnDismissal) {
    start("let w = new WebView(); await w.loadHTML('<p>x</p>'); await w.present(); log('dismissed')",
          [&] { return !hooks->shown.empty(); });
    ASSERT_EQ(hooks->shown.size(), 1u);
    EXPECT_EQ(hooks->shown[0].kind, "webView");
    EXPECT_NE(hooks->shown[0].webView, nullptr);
    EXPECT_FALSE(hooks->shown[0].fullscreen);
    hooks->shown[0].didDismiss();
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:dismissed", "end:nil"}));
}

// A script's web view, presented and dismissed, goes with the run that made it: the
// view, its user content manager and its settings are finalized once the executor is
// gone, so none outlives its script.
TEST(WebViewLifetime, AScriptsWebViewIsFinalizedWithItsRun) {
    ASSERT_TRUE(ensureWebDisplay());
    gpointer watched[3] = {};  // the view, its user content manager, its settings
    {
        auto run = std::make_unique<ScriptRun>();
        auto hooks = std::make_shared<WebHooks>();
        run->request.hooks = hooks;
        const int ends = run->delegate.ends;
        run->start("let w = new WebView(); await w.loadHTML('<p>x</p>'); await w.present(); log('dismissed')",
                              ScriptRun::inlineInfo());
        ASSERT_TRUE(runMainLoopUntil([&] { return !hooks->shown.empty(); }, 30000));
        WebKitWebView* view = hooks->shown[0].webView;
        ASSERT_NE(view, nullptr);
        watched[0] = view;
        watched[1] = webkit_web_view_get_user_content_manager(view);
        watched[2] = webkit_web_view_get_settings(view);
        for (auto& object : watched) g_object_add_weak_pointer(G_OBJECT(object), &object);
        hooks->shown[0].didDismiss();
        ASSERT_TRUE(runMainLoopUntil([&] { return run->delegate.ends > ends; }, 30000));
        EXPECT_EQ(run->delegate.events, (std::vector<std::string>{"log:dismissed", "end:nil"}));
        hooks->shown.clear();
        run.reset();
    }
    auto released = [&] { return !watched[0] && !watched[1] && !watched[2]; };
    EXPECT_TRUE(runMainLoopUntil(released, 10000)) << "view " << watched[0] << ", user content manager " << watched[1]
                                                   << ", settings " << watched[2] << " outlived the run";
    for (auto& object : watched)
        if (object) g_object_remove_weak_pointer(G_OBJECT(object), &object);
}

// A page stuck in script never hears that its view closed: the script's view ends
// its web process with it rather than leaving it to spin on after the run.
TEST(WebViewLifetime, APageStuckInScriptDoesNotOutliveItsRun) {
    ASSERT_TRUE(ensureWebDisplay());
    std::set<int> looping;  // with any other web process busy meanwhile, such as one starting
    {
        auto run = std::make_unique<ScriptRun>();
        auto hooks = std::make_shared<WebHooks>();
        run->request.hooks = hooks;
        const int ends = run->delegate.ends;
        run->start("let w = new WebView(); await w.loadHTML('<p>x</p>')\n"
                              "w.evaluateJavaScript('while (true) {}')\n"
                              "await new Promise(r => Timer.schedule(300, false, r)); log('left')",
                              ScriptRun::inlineInfo());
        ASSERT_TRUE(runMainLoopUntil([&] { return run->delegate.ends > ends; }, 30000));
        EXPECT_EQ(run->delegate.events, (std::vector<std::string>{"log:left", "end:nil"}));
        // On a busy machine the spinning process may get too little of a core in one
        // measuring span to count as busy: it is measured again until it does.
        EXPECT_TRUE(runMainLoopUntil([&] { return !(looping = busyWebProcesses()).empty(); }, 10000))
            << "the page's loop is not running";
        run.reset();
    }
    auto loopEnded = [&] {
        auto busy = busyWebProcesses();
        return std::none_of(looping.begin(), looping.end(), [&](int pid) { return busy.count(pid); });
    };
    EXPECT_TRUE(runMainLoopUntil(loopEnded, 10000)) << "the page's web process still runs";
}

// A view the script no longer refers to lives until its run ends, however much garbage
// the engine collects meanwhile: the load the script awaits still settles, and the
// engine never frees a view while it lives.
TEST_F(WebViewRun, AViewTheScriptLetsGoOfStillSettlesItsLoad) {
    EXPECT_EQ(runToEnd("function churn() { let a; for (let j = 0; j < 400000; j++) a = {x: j, y: [j]}; return a }\n"
                       "for (let k = 0; k < 3; k++) {\n"
                       "  let loaded = new WebView().loadHTML('<p>' + k + '</p>')\n"
                       "  churn()\n"
                       "  await loaded\n"
                       "  log('loaded ' + k)\n"
                       "}\n"),
              (std::vector<std::string>{"log:loaded 0", "log:loaded 1", "log:loaded 2", "end:nil"}));
}

TEST_F(WebViewRun, StaticLoadersPassTheirArgumentsOn) {
    auto events = runToEnd(
        "WebView.loadHTML('<b>x</b>', 'https://example.com/', new Size(200, 100), true)\n"
        "WebView.loadFile('/tmp/page.html')\n"
        "WebView.loadURL('https://example.com/a', null, false)\n"
        "try { WebView.loadURL('https://example.com', null, 'yes') } catch (e) { log(e.message) }\n"
        "try { await WebView.loadURL('', null, false) } catch (e) { log(e.message) }\n"
        "try { new WebView().loadHTML('<p>', 5) } catch (e) { log(e.message) }");
    EXPECT_EQ(events, (std::vector<std::string>{"log:Expected value of type boolean but got value of type string.",
                                                "log:The URL is invalid: ",
                                                "log:Expected value of type string but got value of type number.",
                                                "end:nil"}));
    ASSERT_EQ(hooks->shown.size(), 3u);
    EXPECT_EQ(hooks->shown[0].kind, "html");
    EXPECT_EQ(hooks->shown[0].text, "<b>x</b>|https://example.com/");
    EXPECT_EQ(hooks->shown[0].preferredSize, (Size{200, 100}));
    EXPECT_TRUE(hooks->shown[0].fullscreen);
    EXPECT_EQ(hooks->shown[1].kind, "file");
    EXPECT_EQ(hooks->shown[1].preferredSize, std::nullopt);
    EXPECT_EQ(hooks->shown[2].text, "https://example.com/a");
}

}  // namespace
