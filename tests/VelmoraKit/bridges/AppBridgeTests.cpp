// App.close, and the runtime's own `config` and `module` objects beside the bridges.

#include "VelmoraKit/core/SharedApplication.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Counts suspend() calls instead of acting on them, so a test can install it with setShared and
// read how often a script asked the app to close.
class CountingApplication : public SharedApplication {
public:
    int suspensions = 0;
    void suspend() override { ++suspensions; }
};

}  // namespace

TEST(AppBridge, CloseSuspendsTheAppAndDoesNothingWithoutOne) {
    ScriptRun run;
    // The shared application is static state, so it is cleared explicitly here; the first script
    // must find none, and its App.close() call then just returns undefined.
    SharedApplication::setShared(nullptr);
    ASSERT_TRUE(run.run("log(typeof App.close()); log(typeof App); try { new App() } catch (e) { log(e.message) }"));
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:undefined", "log:function", "log:App is not a constructor.", "end:nil"}));

    // The test keeps its own reference, so the counter can still be read once the shared
    // application is set back to null.
    auto application = std::make_shared<CountingApplication>();
    SharedApplication::setShared(application);
    // Both scripts go through one ScriptRun, so the first script's events are dropped before the
    // second one is checked.
    run.delegate.events.clear();
    ASSERT_TRUE(run.run("App.close(); App.close('ignored', 1)"));
    SharedApplication::setShared(nullptr);
    EXPECT_EQ(application->suspensions, 2);
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"end:nil"}));
}

TEST(AppBridge, ConfigAndModuleStayTheRuntimesPlainObjects) {
    ScriptRun run;
    run.request.config.runsInWidget = true;
    const std::string probe =
        "log([Object.getPrototypeOf(config) === Object.prototype, Object.getPrototypeOf(module) === Object.prototype,"
        " typeof config.runsInWidget, config.runsInWidget, typeof Config, typeof Module, typeof ConfigBridge].join());"
        " log(JSON.stringify(module))";
    ASSERT_TRUE(run.run(probe));
    // The joined values follow the order of the probe: two prototype checks, the type and value of
    // runsInWidget, then three constructor names that must not exist as globals.
    EXPECT_EQ(run.delegate.logs(), (std::vector<std::string>{"log:true,true,boolean,true,undefined,undefined,undefined",
                                                             "log:{\"filename\":\"Inline\",\"exports\":{}}"}));

    // A run from a file names its path; exports start empty.
    auto dir = makeTempDir("module");
    writeFile(dir / "Run Me.js", "");
    run.delegate.events.clear();
    ASSERT_TRUE(run.run("log(module.filename); log(JSON.stringify(module.exports))", Executor::FileInfo::forFile(dir / "Run Me.js")));
    EXPECT_EQ(run.delegate.logs(), (std::vector<std::string>{"log:" + (dir / "Run Me.js").string(), "log:{}"}));
}
