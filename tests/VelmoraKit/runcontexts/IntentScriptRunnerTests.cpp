#include "VelmoraKit/runcontexts/IntentScriptRunner.h"

#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/Timer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velmora {
namespace {

// Stands in for the runtime: records what it was asked and lets the test report the end.
struct FakeExecution : IntentScriptExecution {
    struct Log {
        std::optional<std::string> scriptName;
        std::optional<std::string> executedSource;
        std::optional<IntentScriptFileInfo> fileInfo;
        std::optional<IntentRunnerType::Kind> type;
        std::optional<std::string> enginesStartedFor;  // the source given before the run
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Like the runtime's: a start that blocks the main thread, once per process, done by
    // `execute` when nothing started it before.
    std::chrono::milliseconds engineStart{0};
    bool enginesStarted = false;
    void prepare(const IntentRunnerType& t, const IntentScriptInputs&) override { log->type = t.kind; }
    void startEnginesFor(const std::string& source, const std::filesystem::path&) override {
        log->enginesStartedFor = source;
        startEngines();
    }
    void setScriptName(const std::string& name) override { log->scriptName = name; }
    void execute(const std::string& source, const IntentScriptFileInfo& info) override {
        startEngines();
        log->executedSource = source;
        log->fileInfo = info;
    }
    void startEngines() {
        if (std::exchange(enginesStarted, true)) return;
        g_usleep(gulong(std::chrono::microseconds(engineStart).count()));
    }
};

struct Recorder : IntentScriptRunnerDelegate {
    std::vector<std::string> outcomes;
    std::optional<IntentScriptRunnerError> lastError;
    bool continueInApp = true;
    void intentScriptRunnerDidFinish(IntentScriptRunner&) override { outcomes.push_back("finish"); }
    void intentScriptRunnerDidFail(IntentScriptRunner&, const IntentScriptRunnerError& e) override {
        outcomes.push_back(e.description());
        lastError = e;
    }
    bool intentScriptRunnerShouldContinueInApp(IntentScriptRunner&) override { return continueInApp; }
    void intentScriptRunnerWillContinueInApp(IntentScriptRunner&) override { outcomes.push_back("continue in app"); }
};

struct Run {
    std::shared_ptr<IntentScriptRunner> runner;
    FakeExecution* execution;
    std::shared_ptr<FakeExecution::Log> log;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

Run makeRun(IntentScriptSource source, std::optional<double> timeout, std::chrono::milliseconds engineStart = {}) {
    auto execution = std::make_unique<FakeExecution>();
    execution->engineStart = engineStart;
    Run run;
    run.execution = execution.get();
    run.log = execution->log;
    run.runner = IntentScriptRunner::create(IntentRunnerType::siri(), std::move(source), {}, std::move(execution), timeout);
    run.runner->delegate = run.recorder;
    return run;
}

TEST(IntentScriptRunnerTest, EndRuleGivesExactlyOneOutcome) {
    enum Step { result, noResult, finish, fail, terminateIfReady, lateError };
    // `finishedAtTimeout`: for a time-out, whether the script had ended rather than still running.
    struct Case { const char* name; std::vector<Step> steps; std::string outcome; bool finishedAtTimeout = false; };
    const std::vector<Case> cases = {
        {"result, then the script finishes", {result, finish}, "finish"},
        {"finishes without a result", {finish}, "Received timeout when running script.", true},
        {"result, still running", {result}, "Received timeout when running script.", false},
        {"nothing at all, still running", {}, "Received timeout when running script.", false},
        {"result after the end, with terminateIfReady", {finish, result, terminateIfReady}, "finish"},
        {"result after the end, without terminateIfReady", {finish, result}, "finish"},
        {"JavaScript error after a result", {result, fail}, "Boom"},
        {"result withdrawn", {result, noResult, finish}, "Received timeout when running script.", true},
        {"error after success is dropped", {result, finish, lateError}, "finish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = makeRun(IntentScriptSource::code("return 1"), 0.05);
        run.runner->run();
        for (Step step : c.steps) {
            switch (step) {
            case result: run.runner->setHaveReceivedResult(); break;
            case noResult: run.runner->setHaveNotReceivedResult(); break;
            case finish: run.execution->didRunScript(std::nullopt); break;
            case fail: run.execution->didRunScript(std::string("Boom")); break;
            case terminateIfReady: run.runner->terminateIfReady(); break;
            case lateError: run.execution->didRunScript(std::string("late")); break;
            }
        }
        test::runMainLoopUntil([&] { return !run.recorder->outcomes.empty(); }, 2000);
        test::runMainLoopUntil([] { return false; }, 100);  // a second outcome would arrive here
        EXPECT_EQ(run.recorder->outcomes, std::vector<std::string>{c.outcome});
        if (run.recorder->lastError && run.recorder->lastError->kind() == IntentScriptRunnerError::Kind::timeout) {
            EXPECT_EQ(run.recorder->lastError->scriptFinished(), c.finishedAtTimeout);
        }
    }
}

TEST(IntentScriptRunnerTest, InlineSourceRunsAsShortcutUnlessBlank) {
    auto run = makeRun(IntentScriptSource::code("  return 1\n"), std::nullopt);
    run.runner->run();
    EXPECT_EQ(run.log->scriptName, "shortcut.js");
    EXPECT_EQ(run.log->executedSource, "  return 1\n");
    EXPECT_FALSE(run.log->fileInfo->fileURL);
    EXPECT_EQ(run.log->fileInfo->fileName, "shortcut.js");
    EXPECT_EQ(run.log->type, IntentRunnerType::Kind::siri);

    auto blank = makeRun(IntentScriptSource::code(" \n\t "), 0.05);
    blank.runner->run();
    EXPECT_EQ(blank.recorder->outcomes, std::vector<std::string>{"finish"});
    EXPECT_FALSE(blank.log->executedSource);
    EXPECT_FALSE(blank.log->scriptName);
    test::runMainLoopUntil([] { return false; }, 150);
    EXPECT_EQ(blank.recorder->outcomes.size(), 1u);  // the time-out no longer fires
}

// A script that needs the web engine starts it in its process first, which on a busy
// machine took longer than the whole time-out: the script, a few milliseconds of work,
// was answered with the time-out. The start is not the script's time.
TEST(IntentScriptRunnerTest, EngineStartOfInlineCodeComesBeforeTheTimeOut) {
    const std::string source = "let view = new WebView()";
    // The start a busy machine takes: three times the time-out.
    auto run = makeRun(IntentScriptSource::code(source), 0.1, std::chrono::milliseconds(300));
    EXPECT_EQ(run.log->enginesStartedFor, source);
    run.runner->run();
    EXPECT_EQ(run.log->executedSource, source);
    // The script answers a moment later, in a later turn of the loop.
    auto answer = platform::Timer::schedule(20, false, [&](platform::Timer&) {
        run.runner->setHaveReceivedResult();
        run.execution->didRunScript(std::nullopt);
    });
    test::runMainLoopUntil([&] { return !run.recorder->outcomes.empty(); }, 2000);
    EXPECT_EQ(run.recorder->outcomes, std::vector<std::string>{"finish"});

    // Blank code runs nothing and starts nothing; a script file is known only once found.
    EXPECT_FALSE(makeRun(IntentScriptSource::code(" \n "), 0.1).log->enginesStartedFor);
    EXPECT_FALSE(makeRun(IntentScriptSource::file("Scraper"), 0.1).log->enginesStartedFor);
}

class ScriptFileRunTest : public ::testing::Test {
protected:
    std::filesystem::path folder = ScriptDocumentLocator::preferredDirectoryURL();
    void write(const std::string& name, const std::string& text) { test::writeFile(folder / (name + ".js"), text); }
    // The script is looked up and read off the main thread; waits for the run to start or end.
    static void waitForRunOrOutcome(const velmora::Run& run) {
        ASSERT_TRUE(test::runMainLoopUntil([&] { return run.log->executedSource || !run.recorder->outcomes.empty(); }));
    }
};

TEST_F(ScriptFileRunTest, NotFoundIsAnsweredWithoutWaitingForTheTimeOutAndIsCaseSensitive) {
    write("Hello", "return 1");
    auto run = makeRun(IntentScriptSource::file("hello"), 30);
    auto started = g_get_monotonic_time();
    run.runner->run();
    waitForRunOrOutcome(run);
    EXPECT_EQ(run.recorder->outcomes, std::vector<std::string>{"Script not found."});
    EXPECT_LT(g_get_monotonic_time() - started, 10 * G_USEC_PER_SEC);
    EXPECT_FALSE(run.log->executedSource);
}

TEST_F(ScriptFileRunTest, FoundScriptRunsByItsNameWithModulesBesideIt) {
    write("Greeter", "// icon-color: red; icon-glyph: magic;\nreturn 'hi'");
    auto run = makeRun(IntentScriptSource::file("Greeter"), std::nullopt);
    run.runner->run();
    waitForRunOrOutcome(run);
    ASSERT_TRUE(run.log->executedSource);
    EXPECT_EQ(run.log->scriptName, "Greeter");
    EXPECT_EQ(run.log->fileInfo->fileURL, folder / "Greeter.js");
    EXPECT_EQ(run.log->fileInfo->moduleDirectoryURL, folder);
    EXPECT_EQ(*run.log->executedSource, "return 'hi'");  // the body, without the header
}

// Finding the script lists the folder as the app does, so a file without a header gets
// its record, and with it the default header, before it runs.
TEST_F(ScriptFileRunTest, ScriptWithoutHeaderGainsOneAndRunsItsText) {
    write("Bare", "return 'bare'\n");
    auto run = makeRun(IntentScriptSource::file("Bare"), std::nullopt);
    run.runner->run();
    waitForRunOrOutcome(run);
    ASSERT_TRUE(run.log->executedSource);
    EXPECT_EQ(*run.log->executedSource, "return 'bare'\n");
    std::string onDisk = test::readFile(folder / "Bare.js");
    EXPECT_EQ(onDisk.rfind("// Variables used by Velmora.", 0), 0u) << onDisk;
    EXPECT_NE(onDisk.find("icon-color:"), std::string::npos) << onDisk;
    EXPECT_NE(onDisk.find("return 'bare'"), std::string::npos) << onDisk;
}

TEST_F(ScriptFileRunTest, ScriptThatCannotBeReadAsTextCannotBeOpened) {
    write("Binary", "// icon-color: red; icon-glyph: magic;\nreturn '\xFF\xFE'");
    auto run = makeRun(IntentScriptSource::file("Binary"), 30);
    run.runner->run();
    waitForRunOrOutcome(run);
    EXPECT_EQ(run.recorder->outcomes, std::vector<std::string>{"The script is not UTF-8 text."});
    EXPECT_FALSE(run.log->executedSource);
}

TEST_F(ScriptFileRunTest, WhitespaceFileSucceedsWithoutRunning) {
    write("Empty", "\n   \n");
    auto run = makeRun(IntentScriptSource::file("Empty"), 30);
    run.runner->run();
    waitForRunOrOutcome(run);
    EXPECT_EQ(run.recorder->outcomes, std::vector<std::string>{"finish"});
    EXPECT_FALSE(run.log->executedSource);
}

TEST_F(ScriptFileRunTest, AlwaysRunInAppContinuesInAppWhenTheOwnerAgrees) {
    write("InApp", "// always-run-in-app: true; icon-color: red;\n// icon-glyph: magic;\nreturn 1");
    auto siri = makeRun(IntentScriptSource::file("InApp"), 30);
    siri.runner->run();
    waitForRunOrOutcome(siri);
    EXPECT_EQ(siri.recorder->outcomes, std::vector<std::string>{"continue in app"});
    EXPECT_FALSE(siri.log->executedSource);

    auto widget = makeRun(IntentScriptSource::file("InApp"), 30);
    widget.recorder->continueInApp = false;
    widget.runner->run();
    waitForRunOrOutcome(widget);
    EXPECT_TRUE(widget.recorder->outcomes.empty());
    EXPECT_TRUE(widget.log->executedSource);
}

}  // namespace
}  // namespace velmora
