// The runtime's own functions (the native log functions, the trampoline of calls into
// script code, the maker of errors, the driver of a run, the promise helpers…) are no
// names a script can list, read or replace, in the main context and in a module's; and
// the native log functions still convert any value they are handed.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/runtime/GlobalFunctions.h"
#include "VelmoraKit/runtime/RuntimeValues.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The names the runtime once kept on the global object.
constexpr const char* kFormerNames =
    "['_velmora_log', '_velmora_logWarning', '_velmora_logError', '_velmora_deprecation', '_velmora_didRun',"
    " '_velmora_run', '_velmora_invoke', '_velmora_makeError', '_velmora_reportException', '_velmora_importModule',"
    " '_velmora_createLogMessage', '_velmora_binding', '_velmora_prelude', '__velmora_import', '_velmora_toString',"
    " '_velmora_defineBridgeGlobals', '_velmora_makePromise', '_velmora_settlePromise', '_velmora_promiseExecutor']";

// Logs the runtime names the context shows: own keys of the global object (strings and
// symbols) and names a script can reach without the global object.
const std::string kListRuntimeNames = std::string(R"JS(
const isRuntimeName = k => (typeof k === 'symbol' ? String(k.description) : k).includes('velmora_')
log(JSON.stringify(Reflect.ownKeys(globalThis).filter(isRuntimeName).map(String)))
log(JSON.stringify(Object.getOwnPropertyNames(globalThis).filter(isRuntimeName)))
log(JSON.stringify()JS") + kFormerNames + R"JS(.filter(n => { try { return eval(`typeof ${n}`) !== 'undefined' } catch (e) { return true } })))
)JS";

class RuntimeNames : public ::testing::Test {
protected:
    void SetUp() override { folder_ = makeTempDir("runtime-names"); }
    std::vector<std::string> run(const std::string& source) {
        ScriptRun r;
        EXPECT_TRUE(r.run(source, Executor::FileInfo{folder_ / "main.js", folder_, "main"}));
        deprecations = r.hooks->deprecations;
        return r.delegate.events;
    }
    std::filesystem::path folder_;
    std::vector<std::string> deprecations;
};

}  // namespace

TEST_F(RuntimeNames, NoneShowsAfterEveryPartOfTheRuntimeRan) {
    // A module lists its own context's names too.
    writeFile(folder_ / "lister.js", "log('module')\n" + kListRuntimeNames);
    const std::string source = R"JS(
log('a'); console.log('b'); logWarning('c'); console.error('d'); console.logError('e')
log(await TestDeferred.value('x'))
await new Promise(r => Timer.schedule(1, false, r))
log(btoa('hi') + ' ' + atob('aGk='))
try { Data.fromString(5) } catch (e) { log(e.message) }
try { importModule('missing') } catch (e) { log(e.message) }
importModule('lister')
)JS" + kListRuntimeNames;
    EXPECT_EQ(run(source), (std::vector<std::string>{"log:a", "log:b", "warn:c", "error:d", "error:e", "log:[\"x\",\"x!\"]",
                                                     "log:aGk= hi",
                                                     "log:Expected value of type string but got value of type number.",
                                                     "log:No file to import at missing.",
                                                     "log:module", "log:[]", "log:[]", "log:[]", "log:[]", "log:[]", "log:[]",
                                                     "end:nil"}));
    EXPECT_EQ(deprecations, (std::vector<std::string>{"console.logError|1.3|Use console.error(message) instead."}));
}

// A script that takes the runtime's former names for values of its own changes nothing
// the runtime does: logging, promises, callbacks, module errors and the run's end.
TEST_F(RuntimeNames, AScriptTakingTheirFormerNamesBreaksNothing) {
    writeFile(folder_ / "thrower.js", "module.exports = 1\nthrow new Error('from the module')");
    const std::string source = std::string("for (const n of ") + kFormerNames + R"JS() globalThis[n] = () => { throw new Error('replaced ' + n) }
var _velmora_log = 1, _velmora_createLogMessage = 2
log('logs'); logError('errs'); console.logError('old')
log(await TestDeferred.value('y'))
await new Promise(r => Timer.schedule(1, false, r))
try { importModule('thrower') } catch (e) { log(e.message) }
Timer.schedule(1, false, () => { log('callback'); throw new Error('stop') })
await new Promise(r => Timer.schedule(1000, false, r))
)JS";
    const auto events = run(source);
    ASSERT_EQ(events.size(), 7u) << testing::PrintToString(events);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6),
              (std::vector<std::string>{"log:logs", "error:errs", "error:old", "log:[\"y\",\"y!\"]", "log:from the module",
                                        "log:callback"}));
    EXPECT_EQ(events.back().rfind("end:Error on line 7:", 0), 0u) << events.back();
    EXPECT_NE(events.back().find(": stop"), std::string::npos) << events.back();
    EXPECT_EQ(deprecations, (std::vector<std::string>{"console.logError|1.3|Use console.error(message) instead."}));
}

namespace {

struct Lines : LogGlobalFunctionDelegate, DeprecationGlobalFunctionDelegate {
    std::vector<std::string> lines;
    void logGlobalFunctionDidReceiveMessage(LogGlobalFunction&, const std::string& message) override { lines.push_back(message); }
    void deprecationGlobalFunctionDidReport(DeprecationGlobalFunction&, const std::string& api, const std::string& version,
                                            const std::string& message) override {
        lines.push_back(api + "|" + version + "|" + message);
    }
};

}  // namespace

// The native functions behind log and console.logError, called with values the prelude
// never hands them: whatever a value's conversion throws stays inside the call.
TEST(RuntimeLogFunctions, ConvertAnyValueWithoutThrowing) {
    auto lines = std::make_shared<Lines>();
    auto logFunction = std::make_shared<LogGlobalFunction>("log", LogLevel::info);
    auto deprecationFunction = std::make_shared<DeprecationGlobalFunction>();
    logFunction->delegate = lines;
    deprecationFunction->delegate = lines;
    GRef<JSCContext> ctx = adoptGRef(jsc_context_new());
    js::keepRuntimeValue(ctx.get(), "log", logFunction->makeFunction(ctx.get()).get());
    js::keepRuntimeValue(ctx.get(), "deprecation", deprecationFunction->makeFunction(ctx.get()).get());
    OwnedValue calls = js::adopt(jsc_context_evaluate(ctx.get(), R"JS((function (runtime) {
        runtime.log({toString() { throw new Error('no') }})
        runtime.log(Symbol('s'))
        runtime.log('after')
        runtime.deprecation('a.b', 2, undefined)
    }))JS", -1));
    js::adopt(jsc_value_function_call(calls.get(), JSC_TYPE_VALUE, js::runtimeValues(ctx.get()).get(), G_TYPE_NONE));
    EXPECT_EQ(jsc_context_get_exception(ctx.get()), nullptr);
    // Each line and the notice arrived while they were called for, in their order.
    EXPECT_EQ(lines->lines, (std::vector<std::string>{"", "", "after", "a.b|2|undefined"}));
}
