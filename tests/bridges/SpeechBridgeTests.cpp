/*
 * Evaluates short scripts in a fresh JavaScriptCore context and checks where the text given to the
 * Speech bridge ends up. The bridge finds its target through the current executor hooks, which the
 * tests share, so a test sets them before calling evaluate and the fixture clears them afterwards.
 * Text travels from the script through the hooks to a delegate that records it, or comes back as
 * an exception's message.
 */
#include "VelmoraKit/bridges/SpeechBridge.h"
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"
#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"

#include "VelmoraKit/runtime/JSHelpers.h"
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

// Evaluates `source`; the result's text, or "threw: " and the exception's message.
std::string evaluate(const std::string& source) {
    auto context = adoptGRef(jsc_context_new());
    BridgeInstaller::installAll(context.get());
    auto result = adoptGRef(jsc_context_evaluate(context.get(), source.c_str(), -1));
    // The exception is looked at before the result is converted, since a script that threw has no
    // result worth reading.
    if (JSCException* exception = jsc_context_get_exception(context.get()))
        return std::string("threw: ") + jsc_exception_get_message(exception);
    return js::toString(result.get());
}

class SpeechBridgeTest : public ::testing::Test {
protected:
    // Hooks left in place would still be current in the next test.
    void TearDown() override { ExecutorHooks::setCurrent(nullptr); }
};

TEST_F(SpeechBridgeTest, SpeakingReachesTheRunContext) {
    auto hooks = std::make_shared<SiriExecutorHooks>();
    auto owner = std::make_shared<SpokenTexts>();
    hooks->delegate = owner;
    ExecutorHooks::setCurrent(hooks);
    // The call inside typeof speaks as well, so "x" is the third text recorded.
    EXPECT_EQ(evaluate("Speech.speak('first'); Speech.speak('second'); typeof Speech.speak('x')"), "undefined");
    EXPECT_EQ(owner->spoken, (std::vector<std::string>{"first", "second", "x"}));
}

TEST_F(SpeechBridgeTest, WrongTypesRefusalsAndNoContext) {
    auto hooks = std::make_shared<SiriExecutorHooks>();
    auto owner = std::make_shared<SpokenTexts>();
    hooks->delegate = owner;
    ExecutorHooks::setCurrent(hooks);
    EXPECT_EQ(evaluate("Speech.speak(42)"), "threw: Expected value of type string but got value of type number.");
    EXPECT_TRUE(owner->spoken.empty());

    ExecutorHooks::setCurrent(std::make_shared<WidgetExecutorHooks>());
    EXPECT_EQ(evaluate("Speech.speak('hi')"), "threw: Speak API is not supported in a widget.");

    ExecutorHooks::setCurrent(nullptr);
    // With no hooks current the call does nothing and does not throw, so the script reaches 'ok'.
    EXPECT_EQ(evaluate("Speech.speak('nobody listens'); 'ok'"), "ok");
}

}  // namespace
}  // namespace velmora
