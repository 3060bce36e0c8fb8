// What belongs to one run stays in that run: its timers, the objects it keeps alive,
// its file access, its name and output, and the promises native code settles later.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/Promise.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/storage/SecurityScopedURLManager.h"
#include "VelmoraKit/runtime/LifetimeManager.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

class TestAsyncError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
};

// Promises held by "native work" that has not finished (a picker still open).
std::vector<Promise<std::string>>& heldPromises() {
    static std::vector<Promise<std::string>> held;
    return held;
}

// Objects a run asked to keep alive, watched from outside.
std::vector<std::weak_ptr<int>>& keptObjects() {
    static std::vector<std::weak_ptr<int>> kept;
    return kept;
}

// A bridge whose members answer through promises settled on a later turn of the main
// loop, as the network and picker bridges do.
class TestAsyncBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(TestAsyncBridge)
public:
    static Promise<std::vector<std::string>> later(std::string text) {
        Promise<std::vector<std::string>> promise;
        platform::MainQueue::async([promise, text] { promise.resolve({text, text + "!"}); });
        return promise;
    }
    // Settled before the member returns.
    static Promise<std::shared_ptr<DataBridge>> now() {
        Promise<std::shared_ptr<DataBridge>> promise;
        promise.resolve(DataBridge::make({1, 2, 3}));
        return promise;
    }
    static Promise<double> failLater(std::string message) {
        Promise<double> promise;
        platform::MainQueue::async([promise, message] {
            promise.reject(TestAsyncError(message));
            promise.resolve(1);  // a settled promise ignores this
        });
        return promise;
    }
    static Promise<std::string> held() {
        Promise<std::string> promise;
        heldPromises().push_back(promise);
        return promise;
    }
    static void keep(CallContext& call) {
        auto object = std::make_shared<int>(1);
        keptObjects().push_back(object);
        RunScope::of(call.context())->state<LifetimeManager>()->keepAlive(object);
    }
    static void declare(ClassBuilder<TestAsyncBridge>& c) {
        c.staticMethod<&TestAsyncBridge::later>("later")
            .staticMethod<&TestAsyncBridge::now>("now")
            .staticMethod<&TestAsyncBridge::failLater>("failLater")
            .staticMethod<&TestAsyncBridge::held>("held")
            .staticMethod<&TestAsyncBridge::keep>("keep");
    }
};

VELMORA_INSTALL_BRIDGE(TestAsyncBridge)

class RunScopeTest : public testing::Test {
protected:
    void TearDown() override {
        heldPromises().clear();
        keptObjects().clear();
    }
    static bool logged(const RecordingDelegate& d, const std::string& line) {
        return std::find(d.events.begin(), d.events.end(), line) != d.events.end();
    }
    // Whether `line` was logged after the run's end was reported.
    static bool loggedAfterTheEnd(const RecordingDelegate& d, const std::string& line) {
        const auto end = std::find(d.events.begin(), d.events.end(), "end:nil");
        return end != d.events.end() && std::find(end, d.events.end(), line) != d.events.end();
    }
};

}  // namespace

TEST_F(RunScopeTest, PromisesSettledLaterReachTheScript) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"resolved from the main queue", "log(JSON.stringify(await TestAsync.later('a')))",
         {"log:[\"a\",\"a!\"]", "end:nil"}},
        {"settled before the member returned, with a bridge object",
         "const d = await TestAsync.now(); log(d.toBase64String())", {"log:AQID", "end:nil"}},
        {"rejected with the error's text",
         "try { await TestAsync.failLater('The file is gone.') } catch (e) { log((e instanceof Error) + ' ' + e.message) }",
         {"log:true The file is gone.", "end:nil"}},
        {"an uncaught rejection ends the run with its text", "await TestAsync.failLater('nope')",
         {"end:Error on line 1: nope"}},
        {"then and catch handlers", "await TestAsync.later('x').then(v => log(v.length)); await TestAsync.failLater('f').catch(e => log(e.message))",
         {"log:2", "log:f", "end:nil"}},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_EQ(run.delegate.events, c.events) << c.name;
    }
}

TEST_F(RunScopeTest, APromiseStillPendingWhenTheRunIsCleanedUpIsDropped) {
    ScriptRun run;
    ASSERT_TRUE(run.run("TestAsync.held().then(v => log('late ' + v), e => log('rejected ' + e.message)); log('ran')"));
    ASSERT_EQ(heldPromises().size(), 1u);
    EXPECT_TRUE(heldPromises()[0].isPending());

    // Settled while the run's scope lives: the script hears of it.
    heldPromises()[0].resolve("first");
    ScriptRun::settle();
    EXPECT_TRUE(logged(run.delegate, "log:late first"));

    run.delegate.events.clear();
    ASSERT_TRUE(run.run("TestAsync.held().then(v => log('late ' + v), e => log('rejected ' + e.message))"));
    run.executor.cleanUp();
    EXPECT_FALSE(heldPromises()[1].isPending()) << "dropped with its run";
    // Settling after the clean-up reaches no script, and neither does a rejection.
    heldPromises()[1].resolve("too late");
    heldPromises()[1].reject(TestAsyncError("too late"));
    ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, std::vector<std::string>{"end:nil"});
}

TEST_F(RunScopeTest, TimersAndKeptObjectsEndWithTheirRunOnly) {
    ScriptRun first, other;
    // A repeating timer and a kept object in each of two Executors' runs.
    ASSERT_TRUE(first.run("Timer.schedule(1, true, () => log('tick')); TestAsync.keep()"));
    ASSERT_TRUE(other.run("Timer.schedule(1, true, () => log('other tick')); TestAsync.keep()"));
    ASSERT_EQ(keptObjects().size(), 2u);

    // The other Executor's next run ends its own run, not the first one's. The logs are
    // cleared before it, since its 20 ms timer may fire while the run is still being
    // waited for. A log line reaches the delegate on a later turn of the main queue, so
    // a tick of the ended run may arrive while the new run starts; every such line
    // arrives before the new script runs, and none may come after its end.
    other.delegate.events.clear();
    first.delegate.events.clear();
    ASSERT_TRUE(other.run("Timer.schedule(20, false, () => log('done'))"));
    EXPECT_TRUE(keptObjects()[1].expired());
    EXPECT_FALSE(keptObjects()[0].expired());
    ASSERT_TRUE(runMainLoopUntil([&] { return logged(other.delegate, "log:done"); }));
    EXPECT_FALSE(loggedAfterTheEnd(other.delegate, "log:other tick")) << "the earlier run's timer was stopped";
    EXPECT_TRUE(logged(first.delegate, "log:tick")) << "another Executor's run is untouched";

    // The first Executor's next run ends its timer and releases its object.
    first.delegate.events.clear();
    ASSERT_TRUE(first.run("Timer.schedule(20, false, () => log('done'))"));
    EXPECT_TRUE(keptObjects()[0].expired());
    ASSERT_TRUE(runMainLoopUntil([&] { return logged(first.delegate, "log:done"); }));
    EXPECT_FALSE(loggedAfterTheEnd(first.delegate, "log:tick"));
}

TEST_F(RunScopeTest, InputFilesAreAccessedForTheRunAndStoppedAtItsCleanUp) {
    ScriptRun run;
    run.request.arguments.inputItems = {ScriptInputItem::fileURL("/data/input.txt"), ScriptInputItem::plainText("text")};
    run.request.arguments.shortcutParameters = std::vector<RunScriptIntentInputParameter>{
        RunScriptIntentInputParameter{RunScriptIntentInputParameter::FileURL{"/data/parameter.txt"}}};
    ASSERT_TRUE(run.run("log(args.fileURLs.length)"));
    auto access = run.executor.runScope()->state<SecurityScopedURLManager>();
    EXPECT_EQ(access->storedURL("/data/input.txt"), std::filesystem::path("/data/input.txt"));
    EXPECT_EQ(access->storedURL("file:///data/parameter.txt"), std::filesystem::path("/data/parameter.txt"));
    EXPECT_FALSE(access->storedURL("text"));

    run.executor.cleanUp();
    EXPECT_FALSE(access->storedURL("/data/input.txt"));
    EXPECT_FALSE(access->storedURL("/data/parameter.txt"));
    EXPECT_NE(run.executor.runScope()->state<SecurityScopedURLManager>(), access);
}

TEST_F(RunScopeTest, NameAndOutputBelongToEachExecutorsRun) {
    ScriptRun a, b;
    a.request.scriptName = "Weather";
    b.request.scriptName = "News";
    ASSERT_TRUE(a.run("log(Script.name()); Script.setShortcutOutput('from a')"));
    ASSERT_TRUE(b.run("log(Script.name()); return 7"));
    EXPECT_EQ(a.delegate.events.front(), "log:Weather");
    EXPECT_EQ(b.delegate.events.front(), "log:News");
    EXPECT_EQ(a.executor.shortcutOutput(), NativeValue("from a"));
    EXPECT_EQ(b.executor.shortcutOutput(), NativeValue(7.0));

    a.executor.cleanUp();
    EXPECT_FALSE(a.executor.shortcutOutput());
    EXPECT_EQ(b.executor.shortcutOutput(), NativeValue(7.0));
    // A run is named only by its own request.
    a.request.scriptName.clear();
    ASSERT_TRUE(a.run("log('[' + Script.name() + ']')"));
    EXPECT_TRUE(logged(a.delegate, "log:[]"));
}
