/*
 * Runs one-line scripts against a run scope and checks where the text given to Speech.speak ends
 * up. The hooks put in the scope decide the outcome: Siri hooks pass the text to their delegate,
 * which records it, widget hooks make the call throw, and with null hooks the script simply
 * carries on. Results and exceptions both come back as text, so one string comparison covers
 * either.
 */
#include "VelmoraKit/bridges/SpeechBridge.h"
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"
#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"

#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "platform/GRef.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

namespace velmora {
namespace {

struct SpokenTexts : SiriExecutorHooksDelegate {
    std::vector<std::string> spoken;
    void siriExecutorHooksDidPresent(const intents::SiriUISpecification&) override {}
    void siriExecutorHooksDidRefuse(SiriExecutorHooksErrorCase) override {}
    void siriExecutorHooksSpeak(const std::string& text) override { spoken.push_back(text); }
    void siriExecutorHooksDidSetShortcutOutput(const nlohmann::json&) override {}
    void siriExecutorHooksDidCompleteScript() override {}
};

// Evaluates `source` in a run whose hooks are `hooks`; the result's text, or "threw: "
// and the exception's message.
std::string evaluate(const std::string& source, std::shared_ptr<ExecutorHooks> hooks) {
    auto scope = RunScope::make();
    scope->hooks = std::move(hooks);
    auto context = test::contextOfRun(scope);
    auto result = adoptGRef(jsc_context_evaluate(context.get(), source.c_str(), -1));
    // Has to come before the result is read: a script that throws still yields a value, which
    // would convert to ordinary text and hide the failure.
    if (JSCException* exception = jsc_context_get_exception(context.get()))
        return std::string("threw: ") + jsc_exception_get_message(exception);
    return js::toString(result.get());
}

TEST(SpeechBridgeTest, SpeakingReachesTheRunContext) {
    auto hooks = std::make_shared<SiriExecutorHooks>();
    auto owner = std::make_shared<SpokenTexts>();
    hooks->delegate = owner;
    // typeof evaluates its operand, so the third call also speaks and "x" joins the list, while
    // the script's result describes what speak returned.
    EXPECT_EQ(evaluate("Speech.speak('first'); Speech.speak('second'); typeof Speech.speak('x')", hooks), "undefined");
    EXPECT_EQ(owner->spoken, (std::vector<std::string>{"first", "second", "x"}));
}

TEST(SpeechBridgeTest, WrongTypesRefusalsAndNoContext) {
    auto hooks = std::make_shared<SiriExecutorHooks>();
    auto owner = std::make_shared<SpokenTexts>();
    hooks->delegate = owner;
    EXPECT_EQ(evaluate("Speech.speak(42)", hooks), "threw: Expected value of type string but got value of type number.");
    // The number is rejected before the delegate is reached, not converted to "42" and spoken.
    EXPECT_TRUE(owner->spoken.empty());

    EXPECT_EQ(evaluate("Speech.speak('hi')", std::make_shared<WidgetExecutorHooks>()),
              "threw: Speak API is not supported in a widget.");

    // The trailing 'ok' is the script's result only if speak returned without throwing.
    EXPECT_EQ(evaluate("Speech.speak('nobody listens'); 'ok'", nullptr), "ok");
}

}  // namespace
}  // namespace velmora
