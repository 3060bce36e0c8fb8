/*
 * Sends inline scripts through the intent handler with headless execution installed, and checks
 * that their log lines reach the installed sink in run order. The hooks of a finished run must
 * stay current until the next run puts its own in place, and are then released.
 */
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"

#include "VelmoraKit/intents/IntentHandler.h"
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The answer comes through a callback, so the main loop is run until it is there. Without one in 5
// seconds the check fails and a default response is returned.
intents::RunScriptIntentResponse runInline(const std::string& script) {
    intents::RunScriptInlineIntent intent;
    intent.script = script;
    std::optional<intents::RunScriptIntentResponse> response;
    intents::IntentHandler().handle(intent, [&](intents::RunScriptIntentResponse r) { response = r; });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return response.has_value(); }, 5000));
    return response.value_or(intents::RunScriptIntentResponse{});
}

TEST(HeadlessScriptExecutionTest, EachRunLeavesItsContextCurrentUntilTheNextReplacesIt) {
    std::vector<std::string> lines;
    installHeadlessScriptExecution([&](const std::string& line) { lines.push_back(line); });
    ExecutorHooks::setCurrent(nullptr);

    EXPECT_EQ(runInline("console.log('first'); return 1").code, 4);
    // Held weakly, so that the test itself does not keep the first run's hooks alive.
    std::weak_ptr<ExecutorHooks> first = ExecutorHooks::current();
    ASSERT_FALSE(first.expired());
    EXPECT_TRUE(std::dynamic_pointer_cast<SiriExecutorHooks>(first.lock()));
    EXPECT_EQ(first.lock()->source(), ExternalExecutorSource::siriIntent);

    EXPECT_EQ(runInline("console.log('second'); return 2").code, 4);
    EXPECT_NE(ExecutorHooks::current(), first.lock());
    test::runMainLoopUntil([&] { return first.expired(); }, 2000);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
    ExecutorHooks::setCurrent(nullptr);
}

}  // namespace
}  // namespace velmora
