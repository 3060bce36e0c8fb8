// Whole runs through the real Executor: what reaches the delegate, in which order.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/bridges/TimerBridge.h"
#include "VelmoraKit/runtime/VirtualMachineStart.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(Executor, ErrorTextsNameLineColumnAndDescription) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
        const char* expectedOnTheGLibPath = nullptr;  // where it differs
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
        {"object whose every read throws", "throw new Proxy({}, {get() { throw new Error('read') }})", "Error: "},
        {"error whose line cannot be read",
         "throw new Proxy(new Error('x'), {get(t, k) { if (k === 'line') throw new Error('read'); return Reflect.get(t, k) }})",
         "Error: x"},
        {"syntax error has a line but no column", "let x = ;", "Error on line 1: SyntaxError: Unexpected token ';'"},
        {"syntax error on a later line", "log(1)\n\nlet x = ;", "Error on line 3: SyntaxError: Unexpected token ';'"},
        // A script that ends early ends at its own last line, not at a brace of the runtime's.
        {"script ending inside an expression", "let a = 1\nlet b = (a +\n", "Error on line 2: SyntaxError: Unexpected end of script"},
        {"script ending inside a call, blank lines after it", "log(1,\n\n  \n",
         "Error on line 1: SyntaxError: Unexpected end of script"},
        {"script ending inside a block", "if (true) {\n  log(1)", "Error on line 2: SyntaxError: Unexpected end of script"},
        {"rejected await", "await Promise.reject(new Error('later'))", "Error on line 1:31: later"},
        {"error thrown from a timer-free callback", "await new Promise((ok) => dispatch(ok)); throw new RangeError('r')",
         "Error on line 1:62: RangeError: r"},
        // Between the script and these members stands script code of the runtime's (the
        // class's constructor, the property's accessor); the error names the script's line.
        {"a bridge constructor's error", "log(1)\n  new Color(5)",
         "Error on line 2: Expected value of type string but got value of type number."},
        {"a bridge class that refuses new", "log(1)\n\n  new Data()", "Error on line 3: TypeError: Data is not a constructor."},
        {"a bridge constructor's error inside the script's own function", "function make() {\n  return new Color(5)\n}\nmake()",
         "Error on line 2: Expected value of type string but got value of type number."},
        {"a bridge property's setter error", "const t = new Timer()\nt.repeats = {}",
         "Error on line 2: Expected value of type boolean but got value of type {any: any}.",
         "Error on line 2:2: Expected value of type boolean but got value of type {any: any}."},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_EQ(run.delegate.ends, 1) << c.name;
        const char* expected = onTheGLibPath() && c.expectedOnTheGLibPath ? c.expectedOnTheGLibPath : c.expected;
        EXPECT_EQ(run.delegate.lastError.value_or("nil"), expected) << c.name;
    }
}

TEST(Executor, ErrorTextOfAnAbsentValueAndOfAModule) {
    EXPECT_EQ(Executor::errorText(nullptr, std::nullopt, true), "Unknown error:");
    EXPECT_EQ(Executor::errorText(nullptr, std::string("Utils"), false), "Unknown error in Utils module:");
}

TEST(Executor, LogLinesArriveInCallOrderBeforeTheOneEndReport) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    };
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
        // An exception in a callback is reported at once, in the turn it was thrown.
        {"lines a callback logged before it throws come first",
         "log('one'); Timer.schedule(10, false, () => { log('two'); logError('three'); throw new Error('stop') })\n"
         "await new Promise(r => Timer.schedule(1000, false, r))",
         {"log:one", "log:two", "error:three", "end:Error on line 1:93: stop"}},
        // What the native log functions make of values the prelude never hands them (a
        // throwing toString, a symbol): RuntimeNamesTests.cpp, as no script reaches them.
        {"console.logError is an error line", "console.logError('old')", {"error:old", "end:nil"}},
        // The engine's own console would log nowhere a user sees.
        {"the global object's console is the prelude's",
         "globalThis.console.log('g'); globalThis.console.warn('w'); this.console.error('e'); log(globalThis.console === console)",
         {"log:g", "warn:w", "error:e", "log:true", "end:nil"}},
        {"a script may declare its own console and exports", "const console = 1; let exports = 2; log(console + exports)",
         {"log:3", "end:nil"}},
        // Each line arrives as it is logged: the callback runs on the next turn, ahead of
        // the report of the run's end, which waits behind it.
        {"dispatch runs later, in call order", "dispatch(() => log('later')); log('now')", {"log:now", "log:later", "end:nil"}},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_EQ(run.delegate.events, c.expected) << c.name;
    }
}

TEST(Executor, DeprecationsReachTheCurrentHooks) {
    ScriptRun run;
    ASSERT_TRUE(run.run("console.logError('x'); console.logError('y')"));
    EXPECT_EQ(run.hooks->deprecations, (std::vector<std::string>{"console.logError|1.3|Use console.error(message) instead.",
                                                                 "console.logError|1.3|Use console.error(message) instead."}));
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
        // Refused inside the driver, whose lines are none of the script's.
        {"a returned date is refused without a position", "return new Date(0)", std::nullopt,
         "Error: Unsupported shortcut output."},
        {"a lone surrogate becomes a replacement character", "return '\\ud800' + 'x'", NativeValue("\xEF\xBF\xBDx"),
         "nil"},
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
    EXPECT_EQ(run.delegate.events.at(1), "log:null");

    // A timer that throws after the run ended: a second report, while the context lives.
    run.delegate.events.clear();
    ASSERT_TRUE(run.run("Timer.schedule(1, false, () => { throw new Error('late') })"));
    EXPECT_TRUE(runMainLoopUntil([&] { return run.delegate.ends == 4; })) << ::testing::PrintToString(run.delegate.events);
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"end:nil", "end:Error on line 1:49: late"}));
}

// A top level that keeps the main thread busy for a while (as any run does on a loaded
// machine) makes the main queue, which carries the run's end report, step down behind
// idle-priority work, where the script's timers fire. A timer due by then still fires
// after the end report: its exception is a further report, not the run's end.
TEST(Executor, ATimerDueBeforeTheEndReportFiresAfterIt) {
    const std::string busy = "const until = Date.now() + 60; while (Date.now() < until) {}\n";
    struct Case {
        const char* name;
        std::string source;
        std::optional<double> timeLimit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a run that ended", busy + "Timer.schedule(0, false, () => { throw new Error('late') })", std::nullopt,
         {"end:nil", "end:Error on line 2:49: late"}},
        {"a run that rejected", busy + "Timer.schedule(0, false, () => { throw new Error('late') })\nthrow new Error('own')",
         std::nullopt, {"end:Error on line 3:16: own", "end:Error on line 2:49: late"}},
        {"a run whose timer never returns", busy + "Timer.schedule(0, false, () => { while (true) {} })", 1.5,
         {"end:nil", "end:Error: The script was stopped because it ran for more than 1.5 seconds without a pause."}},
    };
    for (const auto& c : cases) {
        if (c.timeLimit && !timeLimitApplies(*c.timeLimit)) continue;
        ScriptRun run;
        run.request.executionTimeLimit = c.timeLimit;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_TRUE(runMainLoopUntil([&] { return run.delegate.ends >= 2; }))
            << c.name << ": " << ::testing::PrintToString(run.delegate.events);
        ScriptRun::settle();
        EXPECT_EQ(run.delegate.events, c.expected) << c.name;
    }
}

// A script's timer that is always due (an interval of 0, or one shorter than its
// callback takes) kept every source of lower priority than the default from running:
// in the app, the window never drew again. Drawing's priority gets its turn now.
TEST(Executor, AnAlwaysDueTimerLeavesDrawingItsTurn) {
    ScriptRun run;
    ASSERT_TRUE(run.run("let n = 0; Timer.schedule(0, true, () => { n++ })"));
    EXPECT_TRUE(drawingGetsItsTurn());
}

TEST(Executor, ASecondExecuteBeforePreparationEndsRunsOnlyTheSecondScript) {
    ScriptRun run;
    run.start("log('first')", ScriptRun::inlineInfo());
    run.start("log('second')", ScriptRun::inlineInfo());
    ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.ends >= 1; }));
    ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:second", "end:nil"}));
}

TEST(Executor, ConfigAndModuleObjects) {
    ScriptRun run;
    run.request.config.runsWithSiri = true;
    run.request.config.widgetFamily = WidgetFamily::systemMedium;
    ASSERT_TRUE(run.run("log(JSON.stringify(config)); log(module.filename); log(typeof console)",
                        ScriptRun::inlineInfo("My Script")));
    EXPECT_EQ(run.delegate.logs(),
              (std::vector<std::string>{"log:{\"runsInApp\":false,\"runsInActionExtension\":false,\"runsWithSiri\":true,"
                                        "\"runsInWidget\":false,\"runsInNotification\":false,\"runsFromHomeScreen\":false,"
                                        "\"widgetFamily\":\"medium\"}",
                                        "log:My Script", "log:object"}));

    run.request.config.widgetFamily = WidgetFamily::accessoryInline;
    run.delegate.events.clear();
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

TEST(Executor, EachRunReachesTheHooksItsRequestNamed) {
    ScriptRun early, late;
    auto lateHooks = std::make_shared<RecordingHooks>();
    late.request.hooks = lateHooks;
    // The early run completes from a timer that fires while the late run is going.
    ASSERT_TRUE(early.run("Timer.schedule(100, false, () => Script.complete())"));
    ASSERT_TRUE(late.run("Script.complete()"));
    ASSERT_TRUE(runMainLoopUntil([&] { return early.hooks->completions == 1; }));
    EXPECT_EQ(lateHooks->completions, 1);
    EXPECT_EQ(late.hooks->completions, 0);
}

TEST(Executor, KeepsTheScreenAwakeOnlyWhileAScriptRuns) {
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
            Executor executor(&idle);
            executor.setDelegate(&delegate);
            executor.execute({.source = c.source, .fileInfo = ScriptRun::inlineInfo()});
            EXPECT_TRUE(idle.disabled) << c.name;  // from the start of the run
            ASSERT_TRUE(runMainLoopUntil([&] { return delegate.ends == 1; })) << c.name;
            EXPECT_FALSE(idle.disabled) << c.name;  // restored at its end
        }
        EXPECT_EQ(idle.changes.back(), false) << c.name;
    }
}

TEST(Executor, ANonFunctionToCallLaterFailsAtTheScriptsOwnCall) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    // The call returns normally; the TypeError arrives on a later turn (for dispatch,
    // before the run's end, which it then decides), positioned at the script's call
    // that handed the value over.
    const Case cases[] = {
        {"dispatch with a number", "log('a')\n  dispatch(5)", "Error on line 2:11: TypeError: 5 is not a function"},
        {"timer with a string", "Timer.schedule(0, false, 'x')", "Error on line 1:15: TypeError: \"x\" is not a function"},
        {"scheduled timer with an object", "let t = new Timer()\nt.schedule({})",
         "Error on line 2:11: TypeError: [object Object] is not a function"},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.lastError.has_value(); })) << c.name;
        EXPECT_EQ(run.delegate.lastError.value_or("nil"), c.expected) << c.name;
    }
}

TEST(Executor, TimerDelaysThatCannotElapseNeverFire) {
    ScriptRun run;
    ASSERT_TRUE(run.run("Timer.schedule(Infinity, false, () => log('infinite'))\n"
                        "Timer.schedule(Infinity, true, () => log('infinite repeating'))\n"
                        "Timer.schedule(1e300, false, () => log('huge'))\n"
                        "Timer.schedule(2 ** 32 + 1, false, () => log('past 32 bits'))\n"
                        "Timer.schedule(NaN, false, () => log('nan counts as 0'))\n"
                        "Timer.schedule(-5, false, () => log('negative counts as 0'))\n"
                        "Timer.schedule(30, false, () => log('last'))"));
    ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.logs().size() == 3; }));
    ScriptRun::settle();
    EXPECT_EQ(run.delegate.logs(), (std::vector<std::string>{"log:nan counts as 0", "log:negative counts as 0", "log:last"}));
    // The timers that wait for ever are still scheduled, not dropped.
    size_t valid = 0;
    for (const auto& timer : run.executor.runScope()->state<TimerPool>()->pool()) valid += timer->isValid() ? 1 : 0;
    EXPECT_EQ(valid, 4u);
}

TEST(Executor, TextLeavesTheEngineWhole) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"lone high surrogate", "log('a\\uD800b')", {"log:a\xEF\xBF\xBD" "b", "end:nil"}},
        {"lone low surrogate at the end", "log('ab\\uDC00')", {"log:ab\xEF\xBF\xBD", "end:nil"}},
        {"reversed pair", "log('\\uDC00\\uD800')", {"log:\xEF\xBF\xBD\xEF\xBF\xBD", "end:nil"}},
        {"pair is kept", "log('\\uD83D\\uDE00')", {"log:\xF0\x9F\x98\x80", "end:nil"}},
        {"escapes and quotes", "log('\"q\" \\\\ \\n\\t/')", {"log:\"q\" \\ \n\t/", "end:nil"}},
        {"zero character", "log('a\\0b'.length + 'a\\0b')", {std::string("log:3a\0b", 8), "end:nil"}},
        {"in a thrown error", "throw new Error('x\\uD800')", {"end:Error on line 1:16: x\xEF\xBF\xBD"}},
        {"in a returned dictionary", "Script.setShortcutOutput({v: '\\uDBFF!'}); log(JSON.stringify(Script.shortcutOutput()))",
         {"log:{\"v\":\"\xEF\xBF\xBD!\"}", "end:nil"}},
        {"in a dictionary's key", "Script.setShortcutOutput({'k\\uD800': 1, k: 2}); log(JSON.stringify(Script.shortcutOutput()))",
         {"log:{\"k\":2,\"k\xEF\xBF\xBD\":1}", "end:nil"}},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_EQ(run.delegate.events, c.expected) << c.name;
    }
}

TEST(Executor, SourceThatIsNotUTF8IsDecodedBeforeItRuns) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Latin-1 byte in a comment", "// caf\xE9\nlog('ran')", {"log:ran", "end:nil"}},
        {"Latin-1 byte in a string literal", "log('caf\xE9')", {"log:caf\xC3\xA9", "end:nil"}},
        {"UTF-8 stays as it is", "// caf\xC3\xA9\nlog('\xC3\xA9')", {"log:\xC3\xA9", "end:nil"}},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_EQ(run.delegate.events, c.expected) << c.name;
    }
}

TEST(Executor, AReturnValueTooLargeToConvertEndsTheRunAtOnce) {
    // The driver refuses what it cannot convert; an array whose length was set far past
    // its elements is refused without walking them.
    ScriptRun run;
    ASSERT_TRUE(run.run("let a = []; a.length = 4294967295; return a"));
    EXPECT_EQ(run.delegate.lastError.value_or("nil"), "Error: Unsupported shortcut output.");
    ASSERT_TRUE(run.run("let a = []; a[3] = 1; return a"));
    EXPECT_EQ(run.delegate.lastError.value_or("nil"), "nil");
    EXPECT_EQ(run.executor.shortcutOutput(), NativeValue(NativeArray{{}, {}, {}, 1.0}));
}

TEST(Executor, ATimeLimitStopsAScriptThatNeverReturns) {
    if (!timeLimitApplies(1.5)) GTEST_SKIP() << "on the GLib path the process's cap alone stops a script";
    const std::string stopped = "Error: The script was stopped because it ran for more than 1.5 seconds without a pause.";
    struct Case {
        const char* name;
        const char* source;
        int ends;  // the report of the stop is the first or a later end report
        std::optional<double> limit;
        std::string expected;
        bool onlyOnTheGLibPath = false;
        // A loop of microtasks is a call into the engine per step: only the fast path's
        // drainer (ExecutionTimeLimit.h) makes them one call the bound reaches.
        bool onlyOnTheFastPath = false;
    };
    const Case cases[] = {
        {"endless loop the script tries to catch", "log('start'); try { while (true) {} } catch (e) { log('caught') }", 1,
         1.5, stopped},
        {"endless loop in a timer after the run ended", "log('scheduled'); Timer.schedule(1, false, () => { while (true) {} })",
         2, 1.5, stopped},
        // The app's own runs set no limit; on the GLib path the cap still ends them,
        // where nothing else could.
        {"endless loop of a run without a limit", "log('start'); while (true) {}", 1, std::nullopt, stopped, true},
        {"a script's error with the engine's own text", "throw new Error('JavaScript execution terminated.')", 1,
         std::nullopt, "Error on line 1:16: JavaScript execution terminated."},
        {"a loop of awaits", "log('start'); for (;;) { await null }", 1, 1.5, stopped, false, true},
        {"a loop of awaits after a timer's callback settled a promise",
         "await new Promise(ok => Timer.schedule(1, false, ok)); for (;;) { await null }", 1, 1.5, stopped, false, true},
        {"a loop of awaits in a timer after the run ended",
         "Timer.schedule(1, false, async () => { for (;;) { await null } })", 2, 1.5, stopped, false, true},
        {"reactions that queue each other after the run ended",
         "const spin = () => { Promise.resolve().then(spin) }; spin()", 2, 1.5, stopped, false, true},
    };
    // The limit is wall time and covers the run's own wrapper and driver too: on a busy
    // machine a limit of a fifth of a second stopped the top-level run itself, after its
    // last line but before its end was reported, and the timer never ran.
    for (const auto& c : cases) {
        if ((c.onlyOnTheGLibPath && !onTheGLibPath()) || (c.onlyOnTheFastPath && onTheGLibPath())) continue;
        ScriptRun run;
        run.request.executionTimeLimit = c.limit;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.ends == c.ends; }))
            << c.name << ": " << ::testing::PrintToString(run.delegate.events);
        EXPECT_EQ(run.delegate.lastError.value_or("nil"), c.expected) << c.name;
        EXPECT_EQ(std::count(run.delegate.events.begin(), run.delegate.events.end(), "log:caught"), 0) << c.name;
    }
    // Work that returns control in time is not stopped, however long the run lasts.
    ScriptRun patient;
    patient.request.executionTimeLimit = 1.5;
    ASSERT_TRUE(patient.run("for (let i = 0; i < 8; i++) { await new Promise(ok => Timer.schedule(250, false, ok)) }\n"
                            "log('done')"));
    EXPECT_EQ(patient.delegate.events, (std::vector<std::string>{"log:done", "end:nil"}));
}

// A run of a process that goes on (the app) is stopped once the process has grown by
// more than the run's bound while it runs, with an error that says so; the process goes
// on, and the next run runs. Each script takes at most 512 MB should the bound fail.
TEST(Executor, ARunIsStoppedOnceTheProcessGrowsPastItsMemoryBound) {
    const std::string stopped = "Error: The script was stopped because it used more than 64 MB of memory.";
    struct Case {
        const char* name;
        const char* source;
        std::string expected;
        bool onlyOnTheFastPath = false;
    };
    const Case cases[] = {
        // One call into the engine: only its watchdog can stop it.
        {"arrays made in one call", "let a = []; for (let i = 0; i < 64; i++) a.push(new Array(1e6).fill(i)); log('all')",
         stopped, true},
        // Between calls, as the main loop turns: on either path.
        {"arrays made across timers",
         "let a = []; for (let i = 0; i < 64; i++) { a.push(new Array(1e6).fill(i));"
         " await new Promise(ok => Timer.schedule(1, false, ok)) } log('all')",
         stopped},
        {"a run within its bound", "let a = []; for (let i = 0; i < 2; i++) a.push(new Array(1e6).fill(i)); log('within')",
         "nil"},
    };
    for (const auto& c : cases) {
        if (c.onlyOnTheFastPath && onTheGLibPath()) continue;
        ScriptRun run;
        run.request.memoryGrowthLimit = std::uint64_t{64} << 20;
        ASSERT_TRUE(run.run(c.source, ScriptRun::inlineInfo(), 30000)) << c.name;
        EXPECT_EQ(run.delegate.lastError.value_or("nil"), c.expected) << c.name;
        EXPECT_EQ(std::count(run.delegate.events.begin(), run.delegate.events.end(), "log:all"), 0) << c.name;
        EXPECT_EQ(run.delegate.ends, 1) << c.name << ": " << ::testing::PrintToString(run.delegate.events);
    }
    // A run that names no bound has none.
    ScriptRun unbounded;
    ASSERT_TRUE(unbounded.run("let a = []; for (let i = 0; i < 12; i++) a.push(new Array(1e6).fill(i)); log('all')"));
    EXPECT_EQ(unbounded.delegate.events, (std::vector<std::string>{"log:all", "end:nil"}));
}

TEST(Executor, WhatMustStartBeforeTheFirstVirtualMachineRunsOnceBeforeTheScript) {
    std::vector<std::string> order;
    ScriptRun first;
    VirtualMachineStart::setBeforeFirstVirtualMachine([&] {
        order.push_back("prepared after " + std::to_string(first.delegate.events.size()) + " events");
    });
    ASSERT_TRUE(first.run("log('first')"));
    ScriptRun second;
    ASSERT_TRUE(second.run("log('second')"));
    EXPECT_EQ(order, std::vector<std::string>{"prepared after 0 events"});
    EXPECT_EQ(first.delegate.events, (std::vector<std::string>{"log:first", "end:nil"}));

    // Run already (say after a window's first frame): the next machine asks for nothing.
    int runs = 0;
    VirtualMachineStart::setBeforeFirstVirtualMachine([&] { ++runs; });
    VirtualMachineStart::runPreparation();
    VirtualMachineStart::runPreparation();
    ScriptRun third;
    ASSERT_TRUE(third.run("log('third')"));
    EXPECT_EQ(runs, 1);
}
