/*
 * Sends intents through the handlers and checks what comes back: response code, spoken answer,
 * error text, output, the recent-names record and the specification stored on disk. The fixture
 * installs a process-wide factory whose executions replay the `behaviour` a test has set, so that
 * field must be filled before handle() is called. What a run receives and reports flows back into
 * the fixture's fields, and handle() turns the main loop until the response arrives. The tests
 * without the fixture question the dispatcher, the resolution methods and the script lookup
 * directly, with no run involved.
 */
#include "VelmoraKit/runcontexts/IntentHandler.h"
#include "VelmoraKit/intents/IntentSources.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/RunScriptIntentHandlers.h"
#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"
#include "VelmoraKit/runcontexts/WidgetIntentHandlers.h"

#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace velmora {
namespace {
using json = nlohmann::json;
using intents::SiriUISpecification;

// A script, as the events its run context and executor would report.
using Behaviour = std::function<void(SiriExecutorHooksDelegate&, IntentScriptExecution&)>;

// Replays a Behaviour in place of a real script. The source text handed to execute() is ignored,
// so once a run has started its outcome depends on the lambda and not on the script string.
struct ScriptedExecution : IntentScriptExecution {
    // Weak, so a pending execution does not by itself keep the object that receives the events
    // alive.
    std::weak_ptr<SiriExecutorHooksDelegate> hooks;
    Behaviour behaviour;
    // Points at the fixture's `inputs` and owns nothing, so the fixture has to outlive the
    // execution. Each prepare() overwrites it, which leaves the inputs of the latest run.
    IntentScriptInputs* seenInputs;
    void prepare(const IntentRunnerType&, const IntentScriptInputs& inputs) override { *seenInputs = inputs; }
    void setScriptName(const std::string&) override {}
    void execute(const std::string&, const IntentScriptFileInfo&) override {
        // The locked pointer holds the delegate for the whole behaviour, even if an event reported
        // midway ends the run. If the delegate is already gone, nothing is reported.
        if (auto h = hooks.lock()) behaviour(*h, *this);
    }
};

platform::PlatformImage image() {
    // gdk_pixbuf_new hands its reference to the caller, so it is adopted here. The pixbuf has no
    // alpha channel, so the fill value 0xff0000ff gives red and its last byte has no effect.
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2));
    gdk_pixbuf_fill(pixbuf.get(), 0xff0000ff);
    return platform::PlatformImage::fromPixbuf(pixbuf.get());
}

// Installs the execution factory and the environment callbacks for each test and takes them out
// again afterwards. Scripts written to the scripts folder are not removed, so a test that needs an
// exact folder content must clear it first.
class RunScriptIntentHandlerTest : public ::testing::Test {
protected:
    // Copied into an execution when the factory creates it; changing it later does not affect a
    // run already created.
    Behaviour behaviour;
    IntentScriptInputs inputs;
    // Names in the order they were recorded, with repeats. It grows through the whole test unless
    // the test clears it.
    std::vector<std::string> recent;
    // Counts across the whole test, so a check on a single run compares the value before and
    // after.
    int successfulRuns = 0;

    void SetUp() override {
        setSiriExecutionFactory([this](std::weak_ptr<SiriExecutorHooksDelegate> hooks) {
            auto execution = std::make_unique<ScriptedExecution>();
            execution->hooks = hooks;
            execution->behaviour = behaviour;
            execution->seenInputs = &inputs;
            return execution;
        });
        // The environment is filled by position: first the callback for recently used names, then
        // the one for successful runs. The third member stays null.
        setRunScriptIntentEnvironment({[this](const std::string& name) { recent.push_back(name); }, [this] { successfulRuns++; }, nullptr});
        // A specification stored by an earlier test would otherwise be taken for the result of
        // this one.
        std::filesystem::remove(intents::SiriUISpecificationManager::fileLocation());
    }
    void TearDown() override {
        // The factory and the callbacks capture `this`; left installed, they would refer to a
        // destroyed fixture.
        setSiriExecutionFactory(nullptr);
        setRunScriptIntentEnvironment({});
    }

    // Runs one intent to its answer and also checks that it is answered exactly once. If nothing
    // arrives in time the test is marked as failed and a default response is returned.
    intents::RunScriptIntentResponse handle(const intents::Intent& intent, int timeoutMs = 3000) {
        std::optional<intents::RunScriptIntentResponse> response;
        int answers = 0;
        intents::IntentHandler().handle(intent, [&](intents::RunScriptIntentResponse r) { response = r; answers++; });
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns a response.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return response.has_value(); }, timeoutMs));
        // The condition is never met, so this keeps the loop turning for another 30 ms. A second
        // answer would arrive here and be counted while the locals that the callback refers to
        // still exist.
        test::runMainLoopUntil([] { return false; }, 30);
        EXPECT_EQ(answers, 1);
        return response.value_or(intents::RunScriptIntentResponse{});
    }

    // Reads the file anew on each call, so the result reflects the latest run. No file gives
    // nullopt; a file that is not valid JSON makes the parse throw and fails the test.
    std::optional<SiriUISpecification> storedSpecification() {
        auto path = intents::SiriUISpecificationManager::fileLocation();
        if (!std::filesystem::exists(path)) return std::nullopt;
        return SiriUISpecification::fromJSON(json::parse(test::readFile(path)));
    }

    static intents::Intent inlineIntent(std::string script) {
        intents::RunScriptInlineIntent intent;
        intent.script = std::move(script);
        return intent;
    }
};

TEST_F(RunScriptIntentHandlerTest, OutcomesBecomeResponseCodes) {
    // A run by name looks for the file first, so it must exist. Its content does not matter to the
    // result, since the behaviour decides that.
    test::writeFile(ScriptDocumentLocator::preferredDirectoryURL() / "Job.js", "return 1");
    struct Case { const char* name; Behaviour script; int64_t code; std::optional<std::string> answer; std::optional<std::string> errorMessage; };
    // An output alone gives 4 and speech gives 100, with the later of two spoken texts as the
    // answer. An error outranks speech: the "throws" case speaks "x" first, yet ends as 101 with
    // no answer. The last case reports the end of the script before the completion hook and must
    // still be answered once.
    const std::vector<Case> cases = {
        {"returns a value", [](auto& h, auto& e) { h.siriExecutorHooksDidSetShortcutOutput("done"); e.didRunScript(std::nullopt); }, 4, {}, {}},
        {"speaks twice", [](auto& h, auto& e) { h.siriExecutorHooksSpeak("first"); h.siriExecutorHooksSpeak("second"); e.didRunScript(std::nullopt); }, 100, "second", {}},
        {"throws", [](auto& h, auto& e) { h.siriExecutorHooksSpeak("x"); e.didRunScript(std::string("Error: boom")); }, 101, {}, "Error: boom"},
        {"completes from a callback", [](auto& h, auto& e) { e.didRunScript(std::nullopt); h.siriExecutorHooksDidCompleteScript(); }, 4, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behaviour = c.script;
        // The counter is shared by the cases, so each case checks its own difference: 0 for code
        // 101, 1 for the others.
        int before = successfulRuns;
        auto response = handle(intents::RunScriptIntent{"Job"});
        EXPECT_EQ(response.code, c.code);
        EXPECT_EQ(response.answer, c.answer);
        EXPECT_EQ(response.errorMessage, c.errorMessage);
        EXPECT_FALSE(response.output);  // this intent's response carries no output
        EXPECT_EQ(successfulRuns - before, c.code == 101 ? 0 : 1);
    }
    // Four entries for four cases: the run that threw is recorded as recently used as well.
    EXPECT_EQ(recent, std::vector<std::string>(4, "Job"));
}

TEST_F(RunScriptIntentHandlerTest, AnswersThatNeedNoRun) {
    // Marks the test as failed if any of the requests below starts an execution.
    behaviour = [](auto&, auto&) { ADD_FAILURE() << "ran"; };
    // An intent with no script name at all is answered with 5.
    EXPECT_EQ(handle(intents::RunScriptIntent{}).code, 5);
    intents::ParameterizedRunScriptIntent inApp;
    inApp.fileName = "Job";
    // Asking for the app is answered with 2 straight away. The checks below show that neither this
    // request nor the one before it recorded a name or counted as a run.
    inApp.runInApp = true;
    EXPECT_EQ(handle(inApp).code, 2);
    EXPECT_TRUE(recent.empty());
    EXPECT_EQ(successfulRuns, 0);

    // The lookup has to give up within 500 ms here, well under the default wait of handle().
    auto missing = handle(intents::RunScriptIntent{"NoSuchScript"}, 500);
    EXPECT_EQ(missing.code, 101);
    // The answer names what was looked for.
    EXPECT_EQ(missing.errorMessage, "No script named \"NoSuchScript\" is in the scripts folder.");

    // Here the request for the app comes from the script's own header and not from the intent. The
    // answer is the same code 2.
    test::writeFile(ScriptDocumentLocator::preferredDirectoryURL() / "InApp.js",
                    "// always-run-in-app: true; icon-color: red;\n// icon-glyph: magic;\nreturn 1");
    EXPECT_EQ(handle(intents::RunScriptIntent{"InApp"}).code, 2);
    // The header case counts as a successful run although no execution started; the intent that
    // set runInApp itself did not count.
    EXPECT_EQ(successfulRuns, 1);

    // A script of nothing but white space succeeds with 4 and no output, again without starting an
    // execution.
    auto blank = handle(inlineIntent("  \n"));
    EXPECT_EQ(blank.code, 4);
    EXPECT_FALSE(blank.output);
}

// The time-out's text says what happened: the script ended without delivering anything,
// or it was still running (whether or not it had set an output).
TEST_F(RunScriptIntentHandlerTest, TimeOutTextMatchesWhatTheScriptDid) {
    const std::string stillRunning = "Received timeout when running script.";
    const std::string finishedWithout = localized(Localizable::siriIntentTimeoutWithoutOutputFailureErrorMessage());
    // If both texts were equal, the loop below could not tell which one was chosen.
    ASSERT_NE(stillRunning, finishedWithout);
    struct Case { const char* name; bool scriptFinished; std::string message; };
    // Both cases replay the same behaviour, so the flag passed to timeout() alone decides which
    // text is expected.
    for (const auto& c : {Case{"finished without output", true, finishedWithout}, Case{"set an output, never finished", false, stillRunning}}) {
        SCOPED_TRACE(c.name);
        // Sets an output but never reports an end, which leaves the request open for the failure
        // delivered below.
        behaviour = [](auto& h, auto&) { h.siriExecutorHooksDidSetShortcutOutput("partial"); };
        // The handler is created directly, without the dispatcher, because the test needs the
        // object itself to report a time-out to it. That also spares waiting for a real one.
        auto base = BaseRunScriptIntentHandler::create();
        std::optional<intents::RunScriptIntentResponse> response;
        base->handle(inlineIntent("Script.setShortcutOutput('partial'); await forever()"), [&](auto r) { response = r; });
        // What the Siri runner reports when its time-out fires.
        base->siriScriptRunnerDidFail(SiriScriptRunnerFailure{IntentScriptRunnerError::timeout(c.scriptFinished)});
        // The main loop is not turned in between, so the failure has to produce the response
        // before the call returns.
        ASSERT_TRUE(response);
        EXPECT_EQ(response->code, 101);
        EXPECT_EQ(response->errorMessage, c.message);
    }
}

TEST_F(RunScriptIntentHandlerTest, LastPresentedValueIsStoredOnlyForSuccess) {
    // Two presentations in one run: the image comes last and is the one stored, not the table.
    // Speech sets the code to 100 and does not get in the way of storing.
    behaviour = [](auto& h, auto& e) {
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewTable{json{{"rows", json::array()}}}});
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewImage{image()}});
        h.siriExecutorHooksSpeak("look");
        e.didRunScript(std::nullopt);
    };
    auto response = handle(inlineIntent("show()"));
    EXPECT_EQ(response.code, 100);
    auto stored = storedSpecification();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type(), "previewImage");

    // The first half has just stored an image; without this removal the final check would find
    // that file.
    std::filesystem::remove(intents::SiriUISpecificationManager::fileLocation());
    behaviour = [](auto& h, auto& e) {
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewString{"x"}});
        e.didRunScript(std::string("Error: after presenting"));
    };
    EXPECT_EQ(handle(inlineIntent("fail()")).code, 101);
    EXPECT_FALSE(storedSpecification());
}

TEST_F(RunScriptIntentHandlerTest, NextSuccessfulRunReplacesTheStoredSpecification) {
    // A presentation with neither output nor speech is enough for a successful run with code 4.
    behaviour = [](auto& h, auto& e) {
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewString{"first run"}});
        e.didRunScript(std::nullopt);
    };
    EXPECT_EQ(handle(inlineIntent("one()")).code, 4);
    behaviour = [](auto& h, auto& e) {
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PresentWebsite{"https://example.com"}});
        e.didRunScript(std::nullopt);
    };
    EXPECT_EQ(handle(inlineIntent("two()")).code, 4);
    // The file now holds the second run's website in place of "first run"; specifications replace
    // each other and do not accumulate.
    ASSERT_TRUE(storedSpecification());
    EXPECT_EQ(storedSpecification()->type(), "presentWebsite");

    // A run that delivers nothing leaves the stored one alone.
    behaviour = [](auto& h, auto& e) {
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewString{"never stored"}});
        e.didRunScript(std::string("Error: late failure"));
    };
    EXPECT_EQ(handle(inlineIntent("three()")).code, 101);
    EXPECT_EQ(storedSpecification()->type(), "presentWebsite");
}

TEST_F(RunScriptIntentHandlerTest, CaughtRefusalIsShownButIsNoResult) {
    // The script catches the refusal and goes on to a normal end. The refusal therefore sets
    // neither code nor error, but its message becomes the stored specification.
    behaviour = [](auto& h, auto& e) {
        h.siriExecutorHooksDidRefuse(SiriExecutorHooksErrorCase::alertBuilderNotSupported);
        h.siriExecutorHooksDidSetShortcutOutput(json{{"ok", true}});
        e.didRunScript(std::nullopt);
    };
    auto response = handle(inlineIntent("try { alert() } catch {} return {ok: true}"));
    EXPECT_EQ(response.code, 4);
    ASSERT_TRUE(response.output);
    EXPECT_EQ(response.output->fileName, "output.json");
    EXPECT_EQ(response.output->typeIdentifier, "public.json");
    // The JSON object is written without spaces, so the file data is the 11 bytes of {"ok":true}.
    EXPECT_EQ(std::string(response.output->data->begin(), response.output->data->end()), R"({"ok":true})");
    auto stored = storedSpecification();
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::get<SiriUISpecification::PreviewString>(stored->value).string, "Alerts are not supported in Siri.");
}

TEST_F(RunScriptIntentHandlerTest, ArgumentsAndInputsReachTheRun) {
    // The completion hook comes before the end of the script here, the reverse of the callback
    // case in the outcomes test; either order gives 4.
    behaviour = [](auto& h, auto& e) { h.siriExecutorHooksDidCompleteScript(); e.didRunScript(std::nullopt); };
    test::writeFile(ScriptDocumentLocator::preferredDirectoryURL() / "Args.js", "return args");
    auto encoded = intents::encodeArguments({{"city", "Oslo"}, {"unit", "C"}});
    EXPECT_EQ(handle(intents::RunScriptWithArgumentsIntent{"Args", encoded}).code, 4);
    // The arguments travel as one encoded value and must come out as the same two pairs.
    EXPECT_EQ(inputs.siriShortcutArguments, (std::map<std::string, std::string>{{"city", "Oslo"}, {"unit", "C"}}));
    EXPECT_FALSE(inputs.shortcutParameters);

    intents::RunScriptInlineIntent withInputs;
    withInputs.script = "return 1";
    withInputs.texts = std::vector<std::string>{"a"};
    // The fields are file name, type identifier, data and file URL. The bytes '4' and '2' are read
    // as JSON, so the script gets the number 42 and not the string "42".
    withInputs.parameter = std::vector<intents::IntentFile>{{"p.txt", "public.plain-text", std::vector<uint8_t>{'4', '2'}, std::nullopt}};
    EXPECT_EQ(handle(withInputs).code, 4);
    // The arguments of the previous run must not linger. The single input item is the text "a", as
    // the parameter is handed over separately.
    EXPECT_TRUE(inputs.siriShortcutArguments.empty());
    ASSERT_EQ(inputs.inputItems.size(), 1u);
    ASSERT_TRUE(inputs.shortcutParameters);
    EXPECT_EQ(std::get<RunScriptIntentInputParameter::JSON>((*inputs.shortcutParameters)[0].value).value, json(42));
}

TEST(IntentHandlerTest, DispatchByIntentType) {
    intents::IntentHandler dispatcher;
    auto first = dispatcher.handler(intents::ParameterizedRunScriptIntent{});
    auto second = dispatcher.handler(intents::ParameterizedRunScriptIntent{});
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ParameterizedRunScriptIntentHandler>>(first));
    // The dispatcher makes a new handler for each request. Both are still held here, so different
    // pointers really mean different objects. Index 2 is the alternative checked in the line
    // above, and std::get would throw for another one.
    EXPECT_NE(std::get<2>(first), std::get<2>(second));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<RunScriptInlineIntentHandler>>(dispatcher.handler(intents::RunScriptInlineIntent{})));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<intents::RefreshAllWidgetsIntentHandler>>(
        dispatcher.handler(intents::RefreshAllWidgetsIntent{})));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<intents::CreateFileBookmarkIntentHandler>>(
        dispatcher.handler(intents::CreateFileBookmarkIntent{})));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<intents::RunScriptWidgetConfigurationIntentHandler>>(
        dispatcher.handler(intents::RunScriptWidgetConfigurationIntent{})));
}

TEST(IntentResolutionTest, ScriptNameAndScriptSource) {
    ParameterizedRunScriptIntentHandler parameterized;
    intents::ParameterizedRunScriptIntent intent;
    // No name is reported as unsupported with reason 1, whereas the inline intent below asks for a
    // value.
    auto name = parameterized.resolveFileName(intent);
    EXPECT_EQ(name.kind, IntentResolution::Kind::unsupported);
    EXPECT_EQ(name.reason, 1);
    // Resolution accepts a given name without looking into the scripts folder; a name that leads
    // nowhere is only found out by the run.
    intent.fileName = "NoScriptOfThisName";
    EXPECT_EQ(parameterized.resolveFileName(intent).kind, IntentResolution::Kind::success);
    EXPECT_EQ(parameterized.resolveFileName(intent).value, "NoScriptOfThisName");

    RunScriptInlineIntentHandler inlineHandler;
    EXPECT_EQ(inlineHandler.resolveScript({}).kind, IntentResolution::Kind::needsValue);
    intents::RunScriptInlineIntent withScript;
    // The blanks around the source must survive, as resolution passes the text on untrimmed.
    withScript.script = " return 1 ";
    EXPECT_EQ(inlineHandler.resolveScript(withScript).value, " return 1 ");
}

// Both intents resolve their shared inputs alike: given values resolve as themselves in
// order; a missing parameter is not required while missing lists resolve as empty lists.
TEST(IntentResolutionTest, SharedInputsResolveAlikeForBothIntents) {
    using Kind = IntentResolution::Kind;
    // Two shapes of file: `a` has a name and bytes but no URL, `b` has a URL and nothing else.
    intents::IntentFile a{"a.txt", "public.plain-text", std::vector<uint8_t>{'a'}, std::nullopt};
    intents::IntentFile b{std::nullopt, std::nullopt, std::nullopt, "/tmp/b.png"};
    intents::RunScriptIntentInputs given;
    given.parameter = std::vector<intents::IntentFile>{a, b};
    // The reverse order of `parameter`, so a handler that mixed up the two lists or sorted them
    // would be noticed.
    given.files = std::vector<intents::IntentFile>{b, a};
    given.images = std::vector<intents::IntentFile>{b};
    given.urls = std::vector<std::string>{"https://example.com/1", "x-other:2"};
    // The empty text in the middle has to stay in place as a value of its own.
    given.texts = std::vector<std::string>{"one", "", "three"};
    given.runInApp = true;
    const intents::RunScriptIntentInputs absent;

    auto fileNames = [](const std::vector<IntentFileResolution>& results) {
        std::vector<std::string> names;
        for (const auto& r : results) {
            EXPECT_EQ(r.kind, Kind::success);
            // Labels a file by its name or else its URL: `a` gives "a.txt" and `b` gives
            // "/tmp/b.png". "none" marks a result that carries no file.
            names.push_back(r.file ? r.file->fileName.value_or(r.file->fileURL.value_or("?")) : "none");
        }
        return names;
    };
    auto values = [](const std::vector<IntentResolution>& results) {
        std::vector<std::string> texts;
        for (const auto& r : results) {
            EXPECT_EQ(r.kind, Kind::success);
            texts.push_back(r.value);
        }
        return texts;
    };
    ParameterizedRunScriptIntentHandler parameterized;
    RunScriptInlineIntentHandler inlineHandler;
    // The casts give both handlers one common pointer type, which the braced list needs to have
    // its element type deduced.
    for (const RunScriptIntentInputsResolving* handler : {static_cast<const RunScriptIntentInputsResolving*>(&parameterized),
                                                          static_cast<const RunScriptIntentInputsResolving*>(&inlineHandler)}) {
        EXPECT_EQ(fileNames(handler->resolveParameter(given)), (std::vector<std::string>{"a.txt", "/tmp/b.png"}));
        EXPECT_EQ(fileNames(handler->resolveFiles(given)), (std::vector<std::string>{"/tmp/b.png", "a.txt"}));
        EXPECT_EQ(fileNames(handler->resolveImages(given)), (std::vector<std::string>{"/tmp/b.png"}));
        EXPECT_EQ(values(handler->resolveUrls(given)), (std::vector<std::string>{"https://example.com/1", "x-other:2"}));
        EXPECT_EQ(values(handler->resolveTexts(given)), (std::vector<std::string>{"one", "", "three"}));
        EXPECT_TRUE(handler->resolveRunInApp(given));

        auto parameter = handler->resolveParameter(absent);
        // An absent parameter gives one result marked as not required, while an absent list gives
        // no results at all.
        ASSERT_EQ(parameter.size(), 1u);
        EXPECT_EQ(parameter[0].kind, Kind::notRequired);
        EXPECT_FALSE(parameter[0].file);
        EXPECT_TRUE(handler->resolveFiles(absent).empty());
        EXPECT_TRUE(handler->resolveImages(absent).empty());
        EXPECT_TRUE(handler->resolveUrls(absent).empty());
        EXPECT_TRUE(handler->resolveTexts(absent).empty());
        EXPECT_FALSE(handler->resolveRunInApp(absent));
    }
}

// The dispatcher runs an intent as resolution left it: a script that does not resolve
// is a failure without a run; resolved inputs reach the run unchanged.
TEST_F(RunScriptIntentHandlerTest, DispatcherRunsTheResolvedIntent) {
    behaviour = [](auto& h, auto& e) { h.siriExecutorHooksDidCompleteScript(); e.didRunScript(std::nullopt); };
    // With neither a file name nor a script, both intents end with 5 and no name is recorded.
    EXPECT_EQ(handle(intents::ParameterizedRunScriptIntent{}).code, 5);
    EXPECT_EQ(handle(intents::RunScriptInlineIntent{}).code, 5);
    EXPECT_TRUE(recent.empty());

    intents::RunScriptInlineIntent intent;
    intent.script = "return 1";
    intent.texts = std::vector<std::string>{"t1", "t2"};
    intent.urls = std::vector<std::string>{"https://example.com/p"};
    intent.files = std::vector<intents::IntentFile>{{"f.txt", std::nullopt, std::vector<uint8_t>{'f'}, std::nullopt}};
    EXPECT_EQ(handle(intent).code, 4);
    EXPECT_FALSE(inputs.shortcutParameters);  // not required, so absent
    // Two texts, one URL and one file make four items. Index 1 is the second text and index 2 the
    // URL, so the texts come before the URL.
    ASSERT_EQ(inputs.inputItems.size(), 4u);
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>(inputs.inputItems[1].value).text, "t2");
    // A URL reaches the script whole: only a file URL would be given as its path.
    EXPECT_EQ(std::get<ScriptInputItem::URL>(inputs.inputItems[2].value).text, "https://example.com/p");
}

// The name a run asks for is recorded as recently used before the script is looked up;
// a name no script file can have is not, so a request cannot fill the shared record with
// up to its own size of text.
TEST_F(RunScriptIntentHandlerTest, OnlyNamesAScriptCouldHaveAreRecordedAsRecent) {
    behaviour = [](auto&, auto&) { ADD_FAILURE() << "ran"; };
    // 252 characters plus ".js" make 255. One more "n" makes 256, which is the first length
    // refused.
    const std::string longest(255 - 3, 'n');  // with ".js", as long as a file name may be
    struct Case { const char* name; std::string fileName; bool recorded; };
    // The length given for the NUL case keeps all five bytes; without it the string would stop at
    // "Job". An empty name is not the same as no name: it fails with 101, where an intent without
    // a name gets 5.
    const std::vector<Case> cases = {
        {"missing script", "NoSuchScript", true},
        {"longest possible name", longest, true},
        {"name with extension", "NoSuchScript.js", true},
        {"one byte too long", longest + "n", false},
        {"megabyte of text", std::string(1 << 20, 'x'), false},
        {"path", "../Documents/Job", false},
        {"NUL byte", std::string("Job\0x", 5), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list grows with each request, so each case starts from an empty one.
        recent.clear();
        EXPECT_EQ(handle(intents::RunScriptIntent{c.fileName}, 500).code, 101);
        EXPECT_EQ(recent, c.recorded ? std::vector<std::string>{c.fileName} : std::vector<std::string>{});
    }
}

TEST(IntentResolutionTest, FileNameOptionsAreTheScriptsOfTheFolder) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    // Other tests leave scripts in this folder, and the options must be exactly the two written
    // here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    test::writeFile(folder / "Alpha.js", "return 1");
    test::writeFile(folder / "Beta.js", "return 2");
    test::writeFile(folder / "notes.txt", "not a script");
    auto names = ParameterizedRunScriptIntentHandler().provideFileNameOptions();
    // Sorted so that the check does not depend on the order in which the names are provided.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
}

// Every name offered for a run, to a shortcut or to a widget, is one a run by that name
// finds: a hidden script, which the lookup skips, is not offered.
TEST(IntentResolutionTest, OfferedScriptsAreTheOnesARunFinds) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    test::writeFile(folder / "Shown.js", "return 1");
    test::writeFile(folder / ".Hidden.js", "return 2");
    test::writeFile(folder / "..js", "return 3");  // named "." once the extension is off

    std::vector<std::string> widgetNames;
    // The names are copied into `offers` right after this call, so the callback has to run before
    // it returns. The ASSERT inside leaves only the lambda, in which case the list stays empty and
    // the comparison below fails.
    intents::RunScriptWidgetConfigurationIntentHandler().provideScriptFileOptionsCollection(folder, [&](auto options, auto) {
        ASSERT_TRUE(options);
        for (const auto& option : *options) widgetNames.push_back(option.scriptFile.fileName.value_or(""));
    });
    const std::vector<std::pair<const char*, std::vector<std::string>>> offers = {
        {"shortcut file name options", ParameterizedRunScriptIntentHandler().provideFileNameOptions()},
        {"widget script options", widgetNames},
    };
    // The same folder as for the offers, so each offered name is tested against the lookup itself.
    auto locator = ScriptsFolderLocator::create(folder);
    for (const auto& [what, names] : offers) {
        SCOPED_TRACE(what);
        EXPECT_EQ(names, std::vector<std::string>{"Shown"});
        for (const auto& name : names) {
            FoundScript found;
            EXPECT_EQ(locator->find(name, found), IntentScriptLocator::Outcome::found) << name;
        }
    }
    // The lookup itself is unchanged: hidden scripts stay out of reach of a run by name.
    FoundScript found;
    EXPECT_EQ(locator->find(".Hidden", found), IntentScriptLocator::Outcome::notFound);
}

}  // namespace
}  // namespace velmora
