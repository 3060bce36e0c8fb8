// Whole runs through the real Executor: what reaches the delegate, in which order.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/bridges/TimerBridge.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(Executor, ErrorTextsNameLineColumnAndDescription) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"empty source", "", "nil"},
        {"error on first line", "throw new Error('x')", "Error on line 1:16: x"},
        {"error on third line", "let a = 1\nlet b = 2\n  throw new Error('Request failed')", "Error on line 3:18: Request failed"},
        {"other error type keeps its name", "null.foo", "Error on line 1:5: TypeError: null is not an object (evaluating 'null.foo')"},
        {"thrown string", "throw 'boom'", "Error: boom"},
        {"thrown undefined", "throw undefined", "Error: undefined"},
        {"thrown null", "throw null", "Error: null"},
        {"object whose line is the wrapper's", "throw {line: 1, column: 4, toString() { return 'odd' }}", "Error: odd"},
        {"syntax error", "let x = ;", "Error on line 1:0: SyntaxError: Unexpected token ';'"},
        {"rejected await", "await Promise.reject(new Error('later'))", "Error on line 1:31: later"},
        {"error thrown from a timer-free callback", "await new Promise((ok) => dispatch(ok)); throw new RangeError('r')",
         "Error on line 1:62: RangeError: r"},
    };
    for (const auto& c : cases) {
        // A new run for every row, so neither the last error nor the number of ends carries over
        // from the row before.
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_EQ(run.delegate.ends, 1) << c.name;
        EXPECT_EQ(run.delegate.lastError.value_or("nil"), c.expected) << c.name;
    }
}

TEST(Executor, ErrorTextOfAnAbsentValueAndOfAModule) {
    // With no value there is nothing to put after the colon, so the text ends there; a module name
    // is worked into it when given.
    EXPECT_EQ(Executor::errorText(nullptr, std::nullopt, true), "Unknown error:");
    EXPECT_EQ(Executor::errorText(nullptr, std::string("Utils"), false), "Unknown error in Utils module:");
}

TEST(Executor, LogLinesArriveInCallOrderBeforeTheOneEndReport) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    };
    // The end report does not wait for dispatched work: in the last row "later" is logged after
    // "end:nil". The row that declares its own console logs 1 + 2 = 3, so the script's scope must
    // allow names the prelude already uses.
    const Case cases[] = {
        {"all kinds in order",
         "log('a'); logWarning('b'); logError('c'); console.log('d'); console.warn('e'); console.error('f')",
         {"log:a", "warn:b", "error:c", "log:d", "warn:e", "error:f", "end:nil"}},
        {"values are formatted by the prelude",
         "log(null); log(undefined); log({a: 1}); log([1, 'x']); log(5); log(new String('s'))",
         {"log:null", "log:undefined", "log:{\"a\":1}", "log:[1,\"x\"]", "log:5", "log:s", "end:nil"}},
        {"a line logged just before a throw comes first",
         "log('before'); throw new Error('stop')",
         {"log:before", "end:Error on line 1:31: stop"}},
        {"a throwing toString logs an empty line and the run goes on",
         "_velmora_log({toString() { throw new Error('no') }}); log('after')",
         {"log:", "log:after", "end:nil"}},
        {"a symbol logs an empty line", "_velmora_log(Symbol('s'))", {"log:", "end:nil"}},
        {"console.logError is an error line", "console.logError('old')", {"error:old", "end:nil"}},
        {"a script may declare its own console and exports", "const console = 1; let exports = 2; log(console + exports)",
         {"log:3", "end:nil"}},
        {"dispatch runs later, in call order", "dispatch(() => log('later')); log('now')", {"log:now", "end:nil", "log:later"}},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        // The whole list is compared, so an extra line or a second end report fails as surely as a
        // wrong order.
        EXPECT_EQ(run.delegate.events, c.expected) << c.name;
    }
}

TEST(Executor, DeprecationsReachTheCurrentHooks) {
    ScriptRun run;
    ASSERT_TRUE(run.run("console.logError('x'); _velmora_deprecation('a.b', 2, undefined)"));
    // The parts are name, version and advice. The first entry comes from the old console method
    // itself, the second from a direct call whose missing advice arrives as "undefined".
    EXPECT_EQ(run.hooks->deprecations,
              (std::vector<std::string>{"console.logError|1.3|Use console.error(message) instead.", "a.b|2|undefined"}));
}

TEST(Executor, ReturnValueBecomesTheShortcutOutputUnlessOneWasSet) {
    struct Case {
        const char* name;
        const char* source;
        std::optional<NativeValue> expected;
        const char* end;
    };
    const Case cases[] = {
        {"returned number", "return 42", NativeValue(42.0), "nil"},
        {"set output wins", "Script.setShortcutOutput('text'); return 42", NativeValue("text"), "nil"},
        {"empty text set is kept", "Script.setShortcutOutput(''); return 42", NativeValue(""), "nil"},
        {"returned null is passed on", "return null", std::nullopt, "nil"},
        {"nothing returned", "", std::nullopt, "nil"},
        {"dictionary", "return {v: [1, 2]}", NativeValue(NativeDictionary{{"v", NativeArray{1.0, 2.0}}}), "nil"},
        {"a returned date is refused by the driver", "return new Date(0)", std::nullopt,
         "Error on line 4:29: Unsupported shortcut output."},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_EQ(run.executor.shortcutOutput(), c.expected) << c.name;
        EXPECT_EQ(run.delegate.lastError.value_or("nil"), c.end) << c.name;
    }
}

TEST(Executor, EachRunStartsCleanAndAnExceptionAfterTheEndIsReportedAgain) {
    ScriptRun run;
    ASSERT_TRUE(run.run("Script.setShortcutOutput('first')"));
    ASSERT_TRUE(run.run("log(String(Script.shortcutOutput()))"));
    // Index 0 is the end of the first run, so index 1 is the line logged by the second. It reads
    // null because the output set by the first run was cleared.
    EXPECT_EQ(run.delegate.events.at(1), "log:null");

    // A timer that throws after the run ended: a second report, while the context lives.
    run.delegate.events.clear();
    ASSERT_TRUE(run.run("Timer.schedule(1, false, () => { throw new Error('late') })"));
    // Clearing the events does not reset the number of ends. The two earlier runs and this one
    // make three, and the late exception brings the fourth.
    EXPECT_TRUE(runMainLoopUntil([&] { return run.delegate.ends == 4; }));
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"end:nil", "end:Error on line 1:49: late"}));
}

TEST(Executor, ASecondExecuteBeforePreparationEndsRunsOnlyTheSecondScript) {
    ScriptRun run;
    // execute returns before the script has run, so the next call can still replace it.
    run.executor.execute("log('first')", ScriptRun::inlineInfo());
    run.executor.execute("log('second')", ScriptRun::inlineInfo());
    ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.ends >= 1; }));
    // The wait above stops at the first end. Letting the loop settle gives a stray line or end of
    // the first script time to show.
    ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:second", "end:nil"}));
}

TEST(Executor, ConfigAndModuleObjects) {
    ScriptRun run;
    // The config is filled in before the run, and the script sees these values in its own config
    // object.
    run.executor.config()->runsWithSiri = true;
    run.executor.config()->widgetFamily = WidgetFamily::systemMedium;
    ASSERT_TRUE(run.run("log(JSON.stringify(config)); log(module.filename); log(typeof console)",
                        ScriptRun::inlineInfo("My Script")));
    EXPECT_EQ(run.delegate.logs(),
              (std::vector<std::string>{"log:{\"runsInApp\":false,\"runsInActionExtension\":false,\"runsWithSiri\":true,"
                                        "\"runsInWidget\":false,\"runsInNotification\":false,\"runsFromHomeScreen\":false,"
                                        "\"widgetFamily\":\"medium\"}",
                                        "log:My Script", "log:object"}));

    run.executor.config()->widgetFamily = WidgetFamily::accessoryInline;
    run.delegate.events.clear();
    // For this family the key is missing altogether. The "in" operator would answer true if it
    // were there with an undefined value.
    ASSERT_TRUE(run.run("log('widgetFamily' in config)", Executor::FileInfo::forFile(testHome() / "dir" / "S.js")));
    EXPECT_EQ(run.delegate.events.front(), "log:false");
}

TEST(Executor, InstalledGlobals) {
    ScriptRun run;
    ASSERT_TRUE(run.run("log([typeof Script, typeof Data, typeof Timer, typeof importModule, typeof dispatch,"
                        " console.log === log, typeof args, typeof module.exports, typeof Console].join())"));
    // console exists only as the prelude's constant, not as an installed class.
    EXPECT_EQ(run.delegate.events.front(), "log:function,function,function,function,function,true,object,object,undefined");
}

// The hooks are not kept per executor: what one sets the other sees, and clearing them through
// either clears them for both.
TEST(Executor, TwoExecutorsShareOneCurrentHooksValue) {
    Executor a, b;
    auto hooks = std::make_shared<RecordingHooks>();
    a.setExecutorHooks(hooks);
    EXPECT_EQ(b.executorHooks(), hooks);
    b.setExecutorHooks(nullptr);
    EXPECT_EQ(a.executorHooks(), nullptr);
}

TEST(Executor, KeepsTheScreenAwakeOnlyWhileAScriptRuns) {
    // Records every change as well as the present state, so the last value written can still be
    // checked after the executor is gone.
    struct FakeIdleTimer : IdleTimerController {
        bool disabled = false;
        std::vector<bool> changes;
        bool isIdleTimerDisabled() const override { return disabled; }
        void setIdleTimerDisabled(bool value) override {
            disabled = value;
            changes.push_back(value);
        }
    };
    struct Case {
        const char* name;
        const char* source;
    };
    const Case cases[] = {{"ended run", "log(1)"}, {"failed run", "throw new Error('x')"}};
    for (const auto& c : cases) {
        FakeIdleTimer idle;
        RecordingDelegate delegate;
        {
            // The executor lives in an inner scope, while the timer and the delegate it points to
            // are declared outside and outlive it.
            Executor executor(&idle);
            executor.setDelegate(&delegate);
            executor.execute(c.source, ScriptRun::inlineInfo());
            // Already set when execute returns, before the main loop has taken a turn.
            EXPECT_TRUE(idle.disabled) << c.name;  // from the start of the run
            ASSERT_TRUE(runMainLoopUntil([&] { return delegate.ends == 1; })) << c.name;
            EXPECT_FALSE(idle.disabled) << c.name;  // restored at its end
        }
        // Checked after the executor is destroyed, so its destruction must not leave the screen
        // locked awake either.
        EXPECT_EQ(idle.changes.back(), false) << c.name;
    }
}
