/*
 * Sends script intents through IntentHandler and checks the response codes, outputs, stored Siri
 * specification and resolution results. The fixture replaces the script run: a factory hands out a
 * ScriptedExecution that plays the test's behaviour as hook calls followed or preceded by
 * didRunScript, so no JavaScript runs in those tests. Inputs and counts flow back into the
 * fixture, while the specification goes through a file that the tests read back. The factory and
 * the environment are process-wide, so each test sets them before it starts and clears them at its
 * end.
 */
#include "VelmoraKit/runcontexts/IntentHandler.h"
#include "VelmoraKit/intents/IntentSources.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/RunScriptIntentHandlers.h"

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

// Plays a fixed series of events in place of a script. The behaviour receives the execution itself
// as well as the hooks, because the end of a run is reported through didRunScript on the
// execution.
struct ScriptedExecution : IntentScriptExecution {
    // Weak, so the execution does not keep its delegate alive. If the delegate is already gone,
    // execute does nothing.
    std::weak_ptr<SiriExecutorHooksDelegate> hooks;
    Behaviour behaviour;
    // Points into the fixture, which has to outlive the execution. The inputs are copied there so
    // that a test can read them after the execution is gone.
    IntentScriptInputs* seenInputs;
    void prepare(const IntentRunnerType&, const IntentScriptInputs& inputs) override { *seenInputs = inputs; }
    void setScriptName(const std::string&) override {}
    void execute(const std::string&, const IntentScriptFileInfo&) override {
        if (auto h = hooks.lock()) behaviour(*h, *this);
    }
};

platform::PlatformImage image() {
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2));
    // The colour is given as red, green, blue, alpha, so this is red. The pixbuf was made without
    // an alpha channel, and the last byte has no effect.
    gdk_pixbuf_fill(pixbuf.get(), 0xff0000ff);
    return platform::PlatformImage::fromPixbuf(pixbuf.get());
}

class RunScriptIntentHandlerTest : public ::testing::Test {
protected:
    // Copied into an execution when the factory makes one, so a test may assign a new behaviour
    // between two calls of handle.
    Behaviour behaviour;
    IntentScriptInputs inputs;
    std::vector<std::string> recent;
    int successfulRuns = 0;

    void SetUp() override {
        setSiriExecutionFactory([this](std::weak_ptr<SiriExecutorHooksDelegate> hooks) {
            auto execution = std::make_unique<ScriptedExecution>();
            execution->hooks = hooks;
            execution->behaviour = behaviour;
            execution->seenInputs = &inputs;
            return execution;
        });
        // The first callback collects the names of scripts that were run, the second counts
        // successful runs.
        setRunScriptIntentEnvironment({[this](const std::string& name) { recent.push_back(name); }, [this] { successfulRuns++; }, nullptr});
        // The specification lives in a file that outlasts a test. Removing it makes a stored value
        // proof that the current test wrote one.
        std::filesystem::remove(intents::SiriUISpecificationManager::fileLocation());
    }
    // Both registered objects hold lambdas that capture this fixture, which is destroyed after
    // this, so they must not stay registered.
    void TearDown() override {
        setSiriExecutionFactory(nullptr);
        setRunScriptIntentEnvironment({});
    }

    // Returns the answer to an intent and checks that there is exactly one. With none before the
    // timeout, the checks fail and a default response is returned, so the caller can go on.
    intents::RunScriptIntentResponse handle(const intents::Intent& intent, int timeoutMs = 3000) {
        std::optional<intents::RunScriptIntentResponse> response;
        int answers = 0;
        intents::IntentHandler().handle(intent, [&](intents::RunScriptIntentResponse r) { response = r; answers++; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return response.has_value(); }, timeoutMs));
        // The condition is never met, so this keeps the main loop going for the full 30 ms, in
        // which a second answer would show up in the count.
        test::runMainLoopUntil([] { return false; }, 30);
        EXPECT_EQ(answers, 1);
        return response.value_or(intents::RunScriptIntentResponse{});
    }

    // Empty when no file exists, which after SetUp means that no run in this test stored anything.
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
    // The script has to exist because the handler looks for the file before it runs anything. Its
    // content plays no part, as the behaviour decides what happens.
    test::writeFile(ScriptDocumentLocator::preferredDirectoryURL() / "Job.js", "return 1");
    struct Case { const char* name; Behaviour script; int64_t code; std::optional<std::string> answer; std::optional<std::string> errorMessage; };
    // Speech turns 4 into 100 and the last spoken text wins. An error gives 101 and drops what was
    // spoken before it. The last row reports completion after didRunScript, and handle makes sure
    // that the two reports still give one answer.
    const std::vector<Case> cases = {
        {"returns a value", [](auto& h, auto& e) { h.siriExecutorHooksDidSetShortcutOutput("done"); e.didRunScript(std::nullopt); }, 4, {}, {}},
        {"speaks twice", [](auto& h, auto& e) { h.siriExecutorHooksSpeak("first"); h.siriExecutorHooksSpeak("second"); e.didRunScript(std::nullopt); }, 100, "second", {}},
        {"throws", [](auto& h, auto& e) { h.siriExecutorHooksSpeak("x"); e.didRunScript(std::string("Error: boom")); }, 101, {}, "Error: boom"},
        {"completes from a callback", [](auto& h, auto& e) { e.didRunScript(std::nullopt); h.siriExecutorHooksDidCompleteScript(); }, 4, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        behaviour = c.script;
        // The count grows over all rows, so each row compares the difference: 0 for the error row
        // and 1 for the others.
        int before = successfulRuns;
        auto response = handle(intents::RunScriptIntent{"Job"});
        EXPECT_EQ(response.code, c.code);
        EXPECT_EQ(response.answer, c.answer);
        EXPECT_EQ(response.errorMessage, c.errorMessage);
        EXPECT_FALSE(response.output);  // this intent's response carries no output
        EXPECT_EQ(successfulRuns - before, c.code == 101 ? 0 : 1);
    }
    // A script counts as recent even when it throws, so all four rows leave their entry.
    EXPECT_EQ(recent, std::vector<std::string>(4, "Job"));
}

TEST_F(RunScriptIntentHandlerTest, AnswersThatNeedNoRun) {
    // Any run that gets as far as executing fails the test, so each answer below must be given
    // without one.
    behaviour = [](auto&, auto&) { ADD_FAILURE() << "ran"; };
    EXPECT_EQ(handle(intents::RunScriptIntent{}).code, 5);
    intents::ParameterizedRunScriptIntent inApp;
    inApp.fileName = "Job";
    // A request to run in the app is answered with code 2. It is neither listed as recent nor
    // counted as successful, as the two checks after it show.
    inApp.runInApp = true;
    EXPECT_EQ(handle(inApp).code, 2);
    EXPECT_TRUE(recent.empty());
    EXPECT_EQ(successfulRuns, 0);

    auto missing = handle(intents::RunScriptIntent{"NoSuchScript"}, 500);
    EXPECT_EQ(missing.code, 101);
    EXPECT_EQ(missing.errorMessage, localized(Localizable::siriIntentScriptNotFoundFailureErrorMessage()));

    // The header comment of the script asks for the app, not the intent, so the handler has to
    // read the file before it can answer. Unlike the request made by the intent, this one leaves
    // the success count at 1.
    test::writeFile(ScriptDocumentLocator::preferredDirectoryURL() / "InApp.js",
                    "// always-run-in-app: true; icon-color: red;\n// icon-glyph: magic;\nreturn 1");
    EXPECT_EQ(handle(intents::RunScriptIntent{"InApp"}).code, 2);
    EXPECT_EQ(successfulRuns, 1);

    // Only white space: the answer is the ordinary code 4, with no output and without an
    // execution.
    auto blank = handle(inlineIntent("  \n"));
    EXPECT_EQ(blank.code, 4);
    EXPECT_FALSE(blank.output);
}

TEST_F(RunScriptIntentHandlerTest, LastPresentedValueIsStoredOnlyForSuccess) {
    behaviour = [](auto& h, auto& e) {
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewTable{json{{"rows", json::array()}}}});
        // The second value presented. Only the last one is kept, so the stored type must be that
        // of the image and not of the table.
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewImage{image()}});
        h.siriExecutorHooksSpeak("look");
        e.didRunScript(std::nullopt);
    };
    auto response = handle(inlineIntent("show()"));
    EXPECT_EQ(response.code, 100);
    auto stored = storedSpecification();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type(), "previewImage");

    // Without this the image from the first run would still be there, and the last check could not
    // tell whether the failed run had stored something.
    std::filesystem::remove(intents::SiriUISpecificationManager::fileLocation());
    behaviour = [](auto& h, auto& e) {
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewString{"x"}});
        e.didRunScript(std::string("Error: after presenting"));
    };
    EXPECT_EQ(handle(inlineIntent("fail()")).code, 101);
    EXPECT_FALSE(storedSpecification());
}

TEST_F(RunScriptIntentHandlerTest, NextSuccessfulRunReplacesTheStoredSpecification) {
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
    // The file holds one specification, not a history: the website has taken the place of the text
    // from the first run.
    ASSERT_TRUE(storedSpecification());
    EXPECT_EQ(storedSpecification()->type(), "presentWebsite");

    // A run that delivers nothing leaves the stored one alone.
    behaviour = [](auto& h, auto& e) {
        // Presented before the error is known. The value can therefore not be written at once; it
        // has to wait until the run has ended well.
        h.siriExecutorHooksDidPresent(SiriUISpecification{SiriUISpecification::PreviewString{"never stored"}});
        e.didRunScript(std::string("Error: late failure"));
    };
    EXPECT_EQ(handle(inlineIntent("three()")).code, 101);
    EXPECT_EQ(storedSpecification()->type(), "presentWebsite");
}

TEST_F(RunScriptIntentHandlerTest, CaughtRefusalIsShownButIsNoResult) {
    behaviour = [](auto& h, auto& e) {
        // The script caught the refusal and went on, so the run succeeds with code 4 and its own
        // output. The refusal is still what Siri shows: it is stored as a text preview.
        h.siriExecutorHooksDidRefuse(SiriExecutorHooksErrorCase::alertBuilderNotSupported);
        h.siriExecutorHooksDidSetShortcutOutput(json{{"ok", true}});
        e.didRunScript(std::nullopt);
    };
    auto response = handle(inlineIntent("try { alert() } catch {} return {ok: true}"));
    EXPECT_EQ(response.code, 4);
    ASSERT_TRUE(response.output);
    EXPECT_EQ(response.output->fileName, "output.json");
    EXPECT_EQ(response.output->typeIdentifier, "public.json");
    // A dictionary leaves as a JSON file, written without spaces between its parts.
    EXPECT_EQ(std::string(response.output->data->begin(), response.output->data->end()), R"({"ok":true})");
    auto stored = storedSpecification();
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::get<SiriUISpecification::PreviewString>(stored->value).string, "Alerts are not supported in Siri.");
}

TEST_F(RunScriptIntentHandlerTest, ArgumentsAndInputsReachTheRun) {
    // Completion comes before didRunScript here, the reverse of the callback case in the outcomes
    // test, and must also give a single answer.
    behaviour = [](auto& h, auto& e) { h.siriExecutorHooksDidCompleteScript(); e.didRunScript(std::nullopt); };
    test::writeFile(ScriptDocumentLocator::preferredDirectoryURL() / "Args.js", "return args");
    auto encoded = intents::encodeArguments({{"city", "Oslo"}, {"unit", "C"}});
    EXPECT_EQ(handle(intents::RunScriptWithArgumentsIntent{"Args", encoded}).code, 4);
    EXPECT_EQ(inputs.siriShortcutArguments, (std::map<std::string, std::string>{{"city", "Oslo"}, {"unit", "C"}}));
    // An intent that carries only arguments leaves the shortcut parameters absent, which is not
    // the same as an empty list.
    EXPECT_FALSE(inputs.shortcutParameters);

    intents::RunScriptInlineIntent withInputs;
    withInputs.script = "return 1";
    withInputs.texts = std::vector<std::string>{"a"};
    // A plain-text file holding the two bytes of "42" reaches the run as the JSON number 42, so
    // its text is tried as JSON and not passed on as a string.
    withInputs.parameter = std::vector<intents::IntentFile>{{"p.txt", "public.plain-text", std::vector<uint8_t>{'4', '2'}, std::nullopt}};
    EXPECT_EQ(handle(withInputs).code, 4);
    // The second run must start without the city and unit of the first, which shows that arguments
    // do not carry over.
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
    // Index 2 is the parameterized handler in the returned variant. Both handlers are alive at
    // this moment, so different addresses prove that a new one is made for each call.
    EXPECT_NE(std::get<2>(first), std::get<2>(second));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<RunScriptInlineIntentHandler>>(dispatcher.handler(intents::RunScriptInlineIntent{})));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<intents::RefreshAllWidgetsIntentHandler>>(
        dispatcher.handler(intents::RefreshAllWidgetsIntent{})));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<intents::CreateFileBookmarkIntentHandler>>(
        dispatcher.handler(intents::CreateFileBookmarkIntent{})));
    try {
        // This type has no handler. The dispatcher throws and names the type instead of returning
        // an empty handler.
        dispatcher.handler(intents::RunScriptWidgetConfigurationIntent{});
        ADD_FAILURE() << "dispatched";
    } catch (const intents::UnsupportedIntentError& error) {
        EXPECT_STREQ(error.what(), "Intent has unsupported type: RunScriptWidgetConfigurationIntent");
    }
}

TEST(IntentResolutionTest, ParameterizedAndInlineResolution) {
    ParameterizedRunScriptIntentHandler parameterized;
    intents::ParameterizedRunScriptIntent intent;
    // With no file name the answer is "unsupported" with reason 1, whereas an inline intent
    // without a script gets "needs value" at the end of this test.
    auto name = parameterized.resolveFileName(intent);
    EXPECT_EQ(name.kind, IntentResolution::Kind::unsupported);
    EXPECT_EQ(name.reason, 1);
    // An absent parameter still gives a list of one resolution, not an empty list.
    auto parameter = parameterized.resolveParameter(intent);
    ASSERT_EQ(parameter.size(), 1u);
    EXPECT_EQ(parameter[0].kind, IntentResolution::Kind::notRequired);
    EXPECT_FALSE(parameterized.resolveRunInApp(intent));
    // This test creates no script of that name, yet it resolves: a name has to be given, and
    // whether the script exists is settled when it is run.
    intent.fileName = "Whatever";
    EXPECT_EQ(parameterized.resolveFileName(intent).kind, IntentResolution::Kind::success);
    EXPECT_EQ(RunScriptInlineIntentHandler().resolveScript({}).kind, IntentResolution::Kind::needsValue);
}

TEST(IntentResolutionTest, FileNameOptionsAreTheScriptsOfTheFolder) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    // Other tests write scripts to the same folder, so it is emptied first; otherwise names such
    // as Job could appear in the list.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    test::writeFile(folder / "Alpha.js", "return 1");
    test::writeFile(folder / "Beta.js", "return 2");
    test::writeFile(folder / "notes.txt", "not a script");
    auto names = ParameterizedRunScriptIntentHandler().provideFileNameOptions();
    // The order in which a folder lists its files is not fixed, so the names are sorted before the
    // comparison. They come without ".js", and the text file is left out.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
}

}  // namespace
}  // namespace velmora
