// A run's context and virtual machine are freed after the run: a virtual machine
// leaked per run is the classic fault of the engine's GLib interface.

#include "RuntimeTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(RunLifetime, ContextsAndVirtualMachinesAreFreedAfterManyRuns) {
    struct Case {
        const char* name;
        const char* source;
        bool withModule;
    };
    const Case cases[] = {
        {"plain run", "log('x'); return {a: [1, 2]}", false},
        {"failed run", "throw new Error('x')", false},
        {"timers, promises and dispatch", "Timer.schedule(100000, true, () => log('never')); dispatch(() => 1); await new Promise(r => dispatch(r))", false},
        {"bridge objects and args", "let d = Data.fromString('abc'); log(d.toBase64String() + args.plainTexts.length)", false},
        {"an XML parser kept with its text",
         "const xml = '<a>' + 'x'.repeat(100) + '</a>'; globalThis.parser = new XMLParser(xml);"
         "parser.foundCharacters = t => log(t.length); parser.parse()",
         false},
        {"imported module with a pending timer", "let m = importModule('lifetime_module'); m.start(); log(m.value)", true},
    };
    const auto folder = makeTempDir("lifetime");
    writeFile(folder / "lifetime_module.js",
              "module.exports.value = 5\nmodule.exports.start = () => Timer.schedule(100000, false, () => log('never'))");
    for (const auto& c : cases) {
        LiveCount contexts, machines;
        {
            ScriptRun run;
            for (int i = 0; i < 25; ++i) {
                run.start(c.source, Executor::FileInfo{folder / "main.js", folder, "main"});
                JSCContext* ctx = run.executor.mainContext();
                ASSERT_NE(ctx, nullptr);
                contexts.watch(G_OBJECT(ctx));
                machines.watch(G_OBJECT(jsc_context_get_virtual_machine(ctx)));
                ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.ends == i + 1; })) << c.name;
            }
            ScriptRun::settle();
            // Every earlier run was released by the clean-up of the run after it.
            EXPECT_LE(contexts.live, 1) << c.name;
            EXPECT_LE(machines.live, 1) << c.name;
            // What the run screen does when it goes away: the last run's timers stop.
            run.executor.cleanUp();
        }
        ScriptRun::settle();
        EXPECT_EQ(contexts.live, 0) << c.name;
        EXPECT_EQ(machines.live, 0) << c.name;
    }
}

// Native work that never finishes (a preview the host never dismisses) holds the
// promise it owes the script; the run's clean-up must still free the run, and
// settling the promise afterwards must reach nothing.
TEST(RunLifetime, PromisesStillPendingAtTheCleanUpHoldNoContext) {
    struct Case {
        const char* name;
        const char* source;
    };
    const Case cases[] = {
        {"main script", "new ListWidget().presentSmall().then(() => log('dismissed'))"},
        {"imported module", "importModule('preview_module').preview()"},
    };
    const auto folder = makeTempDir("pending");
    writeFile(folder / "preview_module.js",
              "module.exports.preview = () => new ListWidget().presentSmall().then(() => log('dismissed'))");
    for (const auto& c : cases) {
        LiveCount contexts, machines;
        std::vector<ExecutorHooks::Dismissed> dismissals;
        {
            ScriptRun run;
            run.start(c.source, Executor::FileInfo{folder / "main.js", folder, "main"});
            contexts.watch(G_OBJECT(run.executor.mainContext()));
            machines.watch(G_OBJECT(jsc_context_get_virtual_machine(run.executor.mainContext())));
            ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.ends == 1; })) << c.name;
            ASSERT_EQ(run.hooks->widgetDismissals.size(), 1u) << c.name;
            run.executor.cleanUp();
            dismissals = run.hooks->widgetDismissals;  // the host still holds them
            ScriptRun::settle();
            EXPECT_EQ(contexts.live, 0) << c.name;
            EXPECT_EQ(machines.live, 0) << c.name;
            for (auto& dismiss : dismissals) dismiss();
            ScriptRun::settle();
            EXPECT_EQ(run.delegate.events, std::vector<std::string>{"end:nil"}) << c.name;
        }
        for (auto& dismiss : dismissals) dismiss();  // and after the Executor is gone
    }
}
