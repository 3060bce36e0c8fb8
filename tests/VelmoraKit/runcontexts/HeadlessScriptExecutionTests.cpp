/*
 * Runs real JavaScript through the installed headless execution, once by way of the intent handler
 * and once by way of the widget script runner. Each test installs the execution before it starts a
 * script, then turns the main loop until a response or delegate call has arrived. The scripts are
 * chosen so that their results could only come from the right run context: output for a shortcut,
 * or a widget and widget refusals for a widget run.
 */
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"

#include "VelmoraKit/runcontexts/IntentHandler.h"
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Turns the callback answer into a return value by running the main loop for up to 5000 ms. The
// check is an `EXPECT` because a fatal assertion cannot be used in a function that returns a
// value; after a time-out the caller gets a default response.
intents::RunScriptIntentResponse runInline(const std::string& script) {
    intents::RunScriptInlineIntent intent;
    intent.script = script;
    std::optional<intents::RunScriptIntentResponse> response;
    intents::IntentHandler().handle(intent, [&](intents::RunScriptIntentResponse r) { response = r; });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return response.has_value(); }, 5000));
    return response.value_or(intents::RunScriptIntentResponse{});
}

TEST(HeadlessScriptExecutionTest, EachRunHandsItsResultToItsOwnRunContext) {
    std::vector<std::string> lines;
    installHeadlessScriptExecution([&](LogLevel, const std::string& line) { lines.push_back(line); });

    // The output reaches the response only through the run's own Siri run context.
    auto output = [](const intents::RunScriptIntentResponse& response) {
        if (!response.output || !response.output->data) return std::string("<no output>");
        return std::string(response.output->data->begin(), response.output->data->end());
    };
    const auto first = runInline("console.log('first'); return 'one'");
    // The second run sets its output through the `Script` object while the first returns it, so
    // both ways must reach the response.
    const auto second = runInline("console.log('second'); Script.setShortcutOutput('two')");
    EXPECT_EQ(first.code, 4);
    EXPECT_NE(output(first).find("one"), std::string::npos) << output(first);
    EXPECT_EQ(second.code, 4);
    EXPECT_NE(output(second).find("two"), std::string::npos) << output(second);
    // Both runs log into the same list, which shows that each line arrived once and in the order
    // of the runs.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace velmora

#include "VelmoraKit/runcontexts/WidgetScriptRunner.h"

namespace velmora {
namespace {

// Finishing and failing go into one list, so its first entry is whichever outcome came first.
struct WidgetRunOutcome : WidgetScriptRunnerDelegate {
    std::vector<std::string> outcomes;
    std::optional<WidgetData> widget;
    void widgetScriptRunnerDidFinish() override { outcomes.push_back("finish"); }
    void widgetScriptRunnerDidFail(const WidgetScriptRunnerError& error) override { outcomes.push_back(error.description()); }
    void widgetScriptRunnerDidUpdate(const std::optional<WidgetData>& w) override { widget = w; }
};

TEST(HeadlessScriptExecutionTest, WidgetRunsUseTheWidgetRunContext) {
    installHeadlessScriptExecution(nullptr);
    struct Case { const char* name; const char* script; std::string outcome; bool hasWidget; };
    // The first script throws unless `config.runsInWidget` is set, so its "finish" also proves
    // that the run had the widget configuration.
    const Case cases[] = {
        // In a widget run a previewed widget is the widget.
        {"previews its widget", "if (!config.runsInWidget) throw new Error('not a widget run'); const w = new ListWidget(); await w.presentSmall(); Script.complete()", "finish", true},
        {"asks to speak", "Speech.speak('hello')", "Speak API is not supported in a widget.", false},
        {"throws", "throw new Error('broken widget')", "broken widget", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = std::make_shared<WidgetRunOutcome>();
        auto runner = WidgetScriptRunner::create(WidgetFamily::systemSmall, IntentScriptSource::code(c.script), std::nullopt);
        runner->delegate = outcome;
        runner->runner->run();
        // The assertion also guards `front()` below, which must not be called on an empty list.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !outcome->outcomes.empty(); }, 5000));
        // Searches for the expected text inside the outcome, so an error description may hold more
        // than the message thrown by the script.
        EXPECT_NE(outcome->outcomes.front().find(c.outcome), std::string::npos) << outcome->outcomes.front();
        EXPECT_EQ(outcome->widget.has_value(), c.hasWidget);
    }
}

}  // namespace
}  // namespace velmora
