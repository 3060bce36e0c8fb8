// The bridges the runtime itself relies on (Script, Data, Timer, console), the
// script's `args`, and promises settled later from the main loop.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/bridges/ConsoleBridge.h"
#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/ScriptBridge.h"
#include "VelmoraKit/bridges/TimerBridge.h"
#include "VelmoraKit/runcontexts/AlertBuilderModel.h"
#include "VelmoraKit/runtime/Arguments.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/Promise.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#ifdef __SANITIZE_ADDRESS__
// From the sanitizer's allocator interface (GCC ships no header of it).
extern "C" void __sanitizer_purge_allocator();
#endif

using namespace velmora;
using namespace velmora::test;

namespace {

// A bridge whose promises settle on a later turn of the main loop, as network and
// picker bridges do.
class TestDeferredBridge : public BridgeObject {
    // Scripts in this file reach the class as `TestDeferred`, without the suffix.
    VELMORA_BRIDGE_CLASS(TestDeferredBridge)
public:
    // The promise is returned unsettled, and the queued lambda settles it through its own copy, so
    // copies must share one state. The text "a" arrives in the script as ["a","a!"], which shows
    // that a list is converted element by element.
    static Promise<std::vector<std::string>> value(std::string text) {
        Promise<std::vector<std::string>> promise;
        platform::MainQueue::async([promise, text] { promise.resolve({text, text + "!"}); });
        return promise;
    }
    // Settles twice in the same turn, with the rejection first, so a script that saw "too late"
    // would prove that the first outcome did not hold.
    static Promise<std::optional<std::string>> failure(std::string message) {
        Promise<std::optional<std::string>> promise;
        platform::MainQueue::async([promise, message] {
            promise.reject(std::make_exception_ptr(LocalizedError(message)));
            promise.resolve(std::string("too late"));  // a settled promise ignores this
        });
        return promise;
    }
    // Resolves with an absent optional, which the script has to see as null.
    static Promise<std::optional<std::string>> nothing() {
        Promise<std::optional<std::string>> promise;
        platform::MainQueue::async([promise] { promise.resolve(std::nullopt); });
        return promise;
    }
    // Hands out an instance of a class the script may not have touched yet.
    static std::shared_ptr<DataBridge> bytes() { return DataBridge::make({1, 2, 3}); }
    // The strings are the names scripts call. bytes() is declared among the promise members so
    // that a script can get a Data object without having named Data itself.
    static void declare(ClassBuilder<TestDeferredBridge>& c) {
        c.staticMethod<&TestDeferredBridge::bytes>("bytes")
            .staticMethod<&TestDeferredBridge::value>("value")
            .staticMethod<&TestDeferredBridge::failure>("failure")
            .staticMethod<&TestDeferredBridge::nothing>("nothing");
    }
};

VELMORA_INSTALL_BRIDGE(TestDeferredBridge)

// A bridge whose members run out of memory, at once or in a promise settled later.
class TestOutOfMemoryBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(TestOutOfMemoryBridge)
public:
    // Throws straight out of the member, while later() carries the same exception type through a
    // promise. The two paths into the script are separate, and both must turn it into the same
    // sentence.
    static std::string now() { throw std::bad_alloc(); }
    static Promise<std::string> later() {
        Promise<std::string> promise;
        // The exception is wrapped without being thrown, so nothing unwinds through the main loop,
        // and its type is kept for whoever turns it into a script error.
        platform::MainQueue::async([promise] { promise.reject(std::make_exception_ptr(std::bad_alloc())); });
        return promise;
    }
    static void declare(ClassBuilder<TestOutOfMemoryBridge>& c) {
        c.staticMethod<&TestOutOfMemoryBridge::now>("now").staticMethod<&TestOutOfMemoryBridge::later>("later");
    }
};

VELMORA_INSTALL_BRIDGE(TestOutOfMemoryBridge)

// A bridge with a read-only property beside the read-write ones other bridges have.
class TestSideBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(TestSideBridge)
public:
    static std::shared_ptr<TestSideBridge> make() { return std::make_shared<TestSideBridge>(); }
    // A fixed, recognisable number: wherever a test reads 7, the call reached a real object of
    // this class.
    double side() const { return 7; }
    // Takes a bridge object as its argument.
    static double sideOf(std::shared_ptr<TestSideBridge> other) { return other->side(); }
    static void declare(ClassBuilder<TestSideBridge>& c) {
        // Naming a getter alone makes `side` read-only. sideOf() dereferences its argument at
        // once, so the conversion has to refuse anything that is not a TestSide before the member
        // runs.
        c.constructor<&TestSideBridge::make>().property<&TestSideBridge::side>("side").staticMethod<&TestSideBridge::sideOf>("sideOf");
    }
};

VELMORA_INSTALL_BRIDGE(TestSideBridge)

std::vector<std::string> runScript(const std::string& source, ScriptRun& run) {
    EXPECT_TRUE(run.run(source)) << source;
    return run.delegate.events;
}

// For tests that need just the events. The run is gone when this returns, so a test that looks at
// hooks, timers or the executor afterwards has to pass in its own.
std::vector<std::string> runScript(const std::string& source) {
    ScriptRun run;
    return runScript(source, run);
}

}  // namespace

TEST(DataBridge, BytesTextAndBase64) {
    struct Case {
        const char* name;
        const char* source;
        const char* logged;
    };
    // The base64 inputs are chosen by the bytes they decode to: 'AP8=' is 0 and 255, '6Q==' is E9,
    // which is é in Latin-1, and 'gQ==' is 81, which is neither valid UTF-8 nor assigned in
    // Windows-1252. '77u/' is EF BB BF, the UTF-8 byte-order mark. Input that cannot be converted
    // gives null, while a wrong argument type throws.
    const Case cases[] = {
        {"empty string", "let d = Data.fromString(''); log(JSON.stringify(d.getBytes()) + '|' + d.toBase64String() + '|')", "[]||"},
        {"utf-8 bytes", "log(Data.fromString('\\u00e9').getBytes())", "[195,169]"},
        {"round trip", "log(Data.fromBase64String(Data.fromString('h\\u00e9llo').toBase64String()).toRawString())", "h\xc3\xa9llo"},
        {"unsigned bytes", "log(Data.fromBase64String('AP8=').getBytes())", "[0,255]"},
        {"line break in base64", "log(Data.fromBase64String('AP8=\\n'))", "null"},
        {"character outside the alphabet", "log(Data.fromBase64String('A*8='))", "null"},
        {"missing padding", "log(Data.fromBase64String('AP8'))", "null"},
        {"lone surrogate", "log(Data.fromString('a\\ud800b'))", "null"},
        {"missing file", "log(Data.fromFile('/nonexistent/velmora/file'))", "null"},
        // A device never ends and a folder has no bytes: neither may hang or fill memory.
        {"device", "log(Data.fromFile('/dev/zero'))", "null"},
        {"folder", "log(Data.fromFile('/'))", "null"},
        {"bytes no encoding fits", "log(Data.fromBase64String('gQ==').toRawString())", "null"},
        {"latin bytes", "log(Data.fromBase64String('6Q==').toRawString())", "\xc3\xa9"},
        {"UTF-8 byte-order mark is dropped", "log(Data.fromBase64String('77u/w6k=').toRawString())", "\xc3\xa9"},
        // A mark followed by bytes that are no UTF-8 claims nothing: Windows-1252 reads all.
        {"byte-order mark before Latin-1", "log(Data.fromBase64String('77u/6Q==').toRawString())",
         "\xc3\xaf\xc2\xbb\xc2\xbf\xc3\xa9"},
        {"byte-order mark before bytes no encoding fits", "log(Data.fromBase64String('77u/gQ==').toRawString())", "null"},
        {"atob and btoa through the prelude", "log(btoa('hello') + ' ' + atob('aGVsbG8='))", "aGVsbG8= hello"},
        // A zero byte is a character of UTF-8 like any other: the text around it must not
        // be read as another encoding.
        {"a zero character round trip", "log(JSON.stringify(Data.fromString('caf\u00e9\\0na\u00efve').toRawString()))",
         "\"caf\xc3\xa9\\u0000na\xc3\xafve\""},
        {"a zero character through atob and btoa", "const s = 'caf\u00e9\\0x'; log(atob(btoa(s)) === s)", "true"},
        {"a zero character through a file",
         "const fm = FileManager.local(), p = fm.temporaryDirectory() + '/velmora-zero-character.txt', s = '\u00e9\\0\u00e9'\n"
         "fm.writeString(p, s); log(fm.readString(p) === s); fm.remove(p)",
         "true"},
        {"wrong argument type", "try { Data.fromString(5) } catch (e) { log(e.message) }",
         "Expected value of type string but got value of type number."},
        {"no constructor", "try { new Data() } catch (e) { log(e.message) }", "Data is not a constructor."},
    };
    // Each script gets a run of its own and logs one line, so the first event is the whole result.
    // If a script failed before logging, the first event would be its end, and the comparison
    // would show that error.
    for (const auto& c : cases) EXPECT_EQ(runScript(c.source).front(), std::string("log:") + c.logged) << c.name;
}

// A member that runs out of memory throws, or rejects, with a sentence, never with the
// library's "std::bad_alloc".
TEST(BridgeCalls, RunningOutOfMemoryReadsAsASentence) {
    // Each member has its own try block, so the second is reached whatever the first does, and
    // both messages appear in one list.
    const auto events = runScript("try { TestOutOfMemory.now() } catch (e) { log(e.message) }\n"
                                  "try { await TestOutOfMemory.later() } catch (e) { log(e.message) }");
    EXPECT_EQ(events, (std::vector<std::string>{"log:There is not enough memory to finish this.",
                                                "log:There is not enough memory to finish this.", "end:nil"}));
}

// Data a script makes from a file holds at most 512 MiB, and getBytes() lists at most
// 64 MiB: past them the script gets an error that names the limit, not a process that
// fills memory.
TEST(DataBridge, SizesPastTheLimitsAreRefusedWithTheirLimit) {
    auto dir = makeTempDir("data-limits");
    const auto large = dir / "large.bin";
    writeFile(large, "");
    // One byte past the limit is the smallest size that must be refused. The limit is 512 × 1024 ×
    // 1024 = 536870912, the number the expected message names.
    std::filesystem::resize_file(large, DataBridge::kMaximumSize + 1);  // sparse: no disk used
    struct Case {
        const char* name;
        std::string source;
        const char* logged;
    };
    // In the second case 89478488 base64 characters make 22369622 groups of four, each worth three
    // bytes: 67108866 in all, two more than 64 MiB. The length is a multiple of four, so no
    // padding is needed. The object itself stays far below the file limit, so getBytes() is what
    // refuses.
    const Case cases[] = {
        {"a file past the limit", "try { Data.fromFile('" + large.string() + "'); log('made') } catch (e) { log(e.message) }",
         "The file is larger than 536870912 bytes."},
        {"getBytes past its limit",
         // 64 MiB and 2 bytes of zeros.
         "let d = Data.fromBase64String('A'.repeat(89478488))\n"
         "try { d.getBytes(); log('listed') } catch (e) { log(e.message) }",
         "The data is larger than 64 MiB, the most getBytes() lists."},
    };
    for (const auto& c : cases) {
        // Texts of tens of megabytes take a while on a busy machine.
        ScriptRun run;
        // Stops the test when the run does not finish in time, because front() below needs at
        // least one event.
        ASSERT_TRUE(run.run(c.source, ScriptRun::inlineInfo(), scaledTimeout(60000))) << c.name;
        EXPECT_EQ(run.delegate.events.front(), std::string("log:") + c.logged) << c.name;
    }
}

// Hands the memory the process already freed back to the system before a script reads
// its resident size. Only AddressSanitizer holds freed blocks (up to 256 MB, to catch
// late uses of them); elsewhere free() has returned big blocks already.
class TestAllocatorBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(TestAllocatorBridge)
public:
    // Outside AddressSanitizer builds the body is empty, but the method still exists, so the
    // script that calls it is the same in both builds.
    static void releaseFreed() {
#ifdef __SANITIZE_ADDRESS__
        __sanitizer_purge_allocator();
#endif
    }
    static void declare(ClassBuilder<TestAllocatorBridge>& c) {
        c.staticMethod<&TestAllocatorBridge::releaseFreed>("releaseFreed");
    }
};

VELMORA_INSTALL_BRIDGE(TestAllocatorBridge)

// Bridge objects hold their bytes outside the engine; a script that makes and drops
// many big ones must get them collected as it goes, not after hundreds of megabytes.
TEST(NativeMemory, BigObjectsAScriptDropsAreCollectedAsItGoes) {
    struct Case {
        const char* name;
        const char* make;  // about 4 MB outside the engine, or more
    };
    // `text` has 1 << 22 = 4194304 one-byte characters, so each Data holds 4 MiB. The canvas has
    // 1000 × 1000 pixels, about 4 MB at four bytes each, and getImage() comes on top of that.
    const Case cases[] = {
        {"data", "Data.fromString(text)"},
        {"canvas and picture", "const d = new DrawContext(); d.size = new Size(1000, 1000); d.fillRect(new Rect(0, 0, 1, 1)); d.getImage()"},
    };
    for (const auto& c : cases) {
        // The script measures the process itself: VmRSS is given in kilobytes, so dividing by 1024
        // gives megabytes. The first reading is taken after `text` is set up, and the result is a
        // difference, so what the process held before the loop does not count. Freed blocks are
        // handed back just before the second reading, or they would pass for objects still held.
        const std::string source = std::string(
            "const fm = FileManager.local(), text = 'x'.repeat(1 << 22)\n"
            "const resident = () => Number(/VmRSS:\\s*(\\d+)/.exec(fm.readString('/proc/self/status'))[1]) / 1024\n"
            "const before = resident()\n"
            "for (let i = 0; i < 100; i++) { ") + c.make + " }\n"
            "TestAllocator.releaseFreed()\n"
            "log(Math.round(resident() - before))\n";
        // Making 400 MB of objects takes a while: a longer deadline than a short script's.
        ScriptRun run;
        EXPECT_TRUE(run.run(source, ScriptRun::inlineInfo(), 20000)) << c.name;
        const auto& logs = run.delegate.events;
        // One logged number and the end of the run. The check guards the parsing below, which cuts
        // off the four characters of "log:" before it reads the number.
        ASSERT_EQ(logs.size(), 2u) << c.name << ": " << (logs.empty() ? "" : logs.front());
        // 100 objects kept would be 400 MB or more.
        EXPECT_LT(std::stoi(logs.front().substr(4)), 150) << c.name << ": megabytes more after the loop";
    }
}

TEST(ScriptBridge, OutputWidgetAndCompletionReachTheHooks) {
    ScriptRun run;
    // The name Script.name() has to return, set before the run because the request is read when
    // the script starts.
    run.request.scriptName = "Weather";
    // The loop tries five values that cannot be an output: a date inside a list, a bare date,
    // undefined, an object containing itself, and a list with Infinity. Each must throw and leave
    // the last accepted output in place, so reading it afterwards gives [1,"a",null] again.
    // Setting null is different: it is accepted and clears the output.
    auto events = runScript(
        "log(Script.name())\n"
        "Script.setShortcutOutput({v: [1, 2]}); log(JSON.stringify(Script.shortcutOutput()))\n"
        "Script.setShortcutOutput([1, 'a', null]); log(JSON.stringify(Script.shortcutOutput()))\n"
        "for (const bad of ['[new Date()]', 'new Date()', 'undefined', '(() => { let o = {}; o.self = o; return o })()', 'Infinity > 0 ? [Infinity] : 0']) {\n"
        "  try { Script.setShortcutOutput(eval(bad)) } catch (e) { log(bad + ': ' + e.message) }\n"
        "}\n"
        "log(JSON.stringify(Script.shortcutOutput()))\n"
        "Script.setShortcutOutput(null); log(Script.shortcutOutput())\n"
        "for (const w of [undefined, 42]) { try { Script.setWidget(w) } catch (e) { log(e.message) } }\n"
        "Script.setWidget(null); Script.complete()",
        run);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "log:Weather", "log:{\"v\":[1,2]}", "log:[1,\"a\",null]",
                          "log:[new Date()]: Unsupported shortcut output.", "log:new Date(): Unsupported shortcut output.",
                          "log:undefined: Unsupported shortcut output.",
                          "log:(() => { let o = {}; o.self = o; return o })(): Unsupported shortcut output.",
                          "log:Infinity > 0 ? [Infinity] : 0: Unsupported shortcut output.", "log:[1,\"a\",null]",
                          "log:null", "log:Unsupported widget.", "log:Unsupported widget.", "end:nil"}));
    // Three outputs were accepted: the object, the list and the null. The five refused ones must
    // not reach the hooks, or the count would be higher.
    ASSERT_EQ(run.hooks->shortcutOutputs.size(), 3u);
    EXPECT_FALSE(run.hooks->shortcutOutputs.back().has_value());
    // One entry for setWidget(null), recorded as false because there is no widget. The calls with
    // undefined and 42 threw before they got to the hooks.
    EXPECT_EQ(run.hooks->widgetsSet, std::vector<bool>{false});
    // Comes from the script's own Script.complete(); the end of the run adds no second completion.
    EXPECT_EQ(run.hooks->completions, 1);

    // Without hooks, completing does nothing and raises nothing.
    ScriptRun quiet;
    quiet.request.hooks = nullptr;
    EXPECT_EQ(runScript("Script.complete(); log('ok')", quiet).front(), "log:ok");
}

TEST(TimerBridge, SchedulingFiringAndInvalidation) {
    ScriptRun run;
    // Callbacks run only after the script has given control back, which is why `r.count = 0` may
    // stand after the schedule call that uses it. The first timer fires after 5 ms and schedules
    // itself again from its callback, by then with an interval of 100000. The second counts to
    // three and stops itself. On the third, a second schedule replaces the first. Invalidating a
    // timer that was never scheduled must raise nothing.
    ASSERT_TRUE(run.run(
        "let t = new Timer(); log(t.timeInterval + ' ' + t.repeats)\n"
        "t.timeInterval = 5; t.schedule((...a) => { log('once ' + a.length); t.schedule(() => log('again')) })\n"
        "t.timeInterval = 100000\n"
        "let r = Timer.schedule(1, true, () => { if (++r.count == 3) { r.invalidate(); log('stopped') } }); r.count = 0\n"
        "let s = new Timer(); s.timeInterval = 1; s.schedule(() => log('replaced')); s.schedule(() => log('kept'))\n"
        "try { t.repeats = 'yes' } catch (e) { log(e.message) }\n"
        "try { log(Timer.schedule('1', false, () => {})) } catch (e) { log(e.message) }\n"
        "new Timer().invalidate()"));
    // Seven events are due: the three lines logged directly, the end of the run, and one line each
    // from `once`, `kept` and `stopped`. The timers fire after the run has ended, so the test has
    // to keep the main loop turning itself.
    ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.events.size() >= 7; }));
    auto& e = run.delegate.events;
    // Only these three have a fixed place, since they are logged before any timer can fire. The
    // timer lines may come in any order and are counted instead.
    EXPECT_EQ(std::vector<std::string>(e.begin(), e.begin() + 3),
              (std::vector<std::string>{"log:0 false", "log:Expected value of type boolean but got value of type string.",
                                        "log:Expected value of type number but got value of type string."}));
    auto has = [&](const std::string& line) { return std::count(e.begin(), e.end(), line); };
    EXPECT_EQ(has("log:once 0"), 1);
    EXPECT_EQ(has("log:kept"), 1);
    EXPECT_EQ(has("log:replaced"), 0);
    EXPECT_EQ(has("log:stopped"), 1);
    // The rescheduled timer took the interval set after the first schedule.
    EXPECT_EQ(has("log:again"), 0);
    // The timer left is the one waiting out its 100000 ms. The repeating one stopped itself,
    // `kept` fired once and left, and the call with a wrong argument type never made a timer. The
    // handle is taken before the clean-up so that the pool can still be inspected after it.
    auto pool = run.executor.runScope()->state<TimerPool>();
    EXPECT_EQ(pool->pool().size(), 1u);

    // The next run's clean-up stops every timer of the earlier run.
    run.executor.cleanUp();
    EXPECT_TRUE(pool->pool().empty());
}

// Timers that come due together call the script one after the other: one stopped by an
// earlier one's callback, after it came due but before its own turn, stays silent.
TEST(TimerBridge, ATimerStoppedAfterItCameDueDoesNotFire) {
    ScriptRun run;
    // The busy loop holds the main loop for 30 ms, so all three timers of 1 ms are overdue when
    // the await lets them run. The first one's callback then stops the other two before their
    // turn. The wait of 60 ms gives a timer that wrongly survived the time to log. Both variables
    // are declared ahead because the first callback refers to them.
    ASSERT_TRUE(run.run("let once, repeating\n"
                        "Timer.schedule(1, false, () => { once.invalidate(); repeating.invalidate(); log('first') })\n"
                        "once = Timer.schedule(1, false, () => log('stopped once'))\n"
                        "repeating = Timer.schedule(1, true, () => log('stopped repeating'))\n"
                        "const until = Date.now() + 30; while (Date.now() < until) {}\n"
                        "await new Promise(ok => Timer.schedule(60, false, ok))\n"
                        "log('done')"));
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:first", "log:done", "end:nil"}));
    // A one-time timer leaves the pool when it fires and a stopped one when it is invalidated, so
    // nothing remains even before a clean-up.
    EXPECT_TRUE(run.executor.runScope()->state<TimerPool>()->pool().empty());
}

TEST(ConsoleBridge, ItsMembersAreDocumentationOnly) {
    GRef<JSCContext> ctx = adoptGRef(jsc_context_new());
    // The class goes into a bare engine context, without a script run around it, and under a name
    // of the test's own, so the calls reach the bridge's members and nothing else.
    jsc_context_set_value(ctx.get(), "ConsoleClass", declareClass<ConsoleBridge>(ctx.get(), ConsoleBridge::jsName).get());
    // Each member that throws adds its message, so one that returned quietly would leave a shorter
    // text than the four joined copies expected. A length of -1 tells the engine that the source
    // ends at its zero byte.
    OwnedValue result = js::adopt(jsc_context_evaluate(
        ctx.get(), "let m = []; for (const k of ['log', 'warn', 'error', 'logError']) { try { ConsoleClass[k]('x') } catch (e) { m.push(e.message) } }; m.join('|')", -1));
    const std::string message = ConsoleBridge::kDocumentationOnlyMessage;
    EXPECT_EQ(js::toString(result.get()), message + "|" + message + "|" + message + "|" + message);
}

TEST(ScriptArguments, InputsAsTheScriptSeesThem) {
    ScriptRun run;
    // The kinds are mixed, with text at both ends, to show that each list picks out its own kind
    // in the original order, while `all` and `length` count the four together.
    run.request.arguments.inputItems = {ScriptInputItem::plainText("one"), ScriptInputItem::url("https://example.org"),
                                ScriptInputItem::fileURL("/tmp/shared file.txt"), ScriptInputItem::plainText("two")};
    run.request.arguments.queryParameters = {{"q", "x"}};
    run.request.arguments.shortcutParameters = std::vector<RunScriptIntentInputParameter>{
        {RunScriptIntentInputParameter::FileURL{"/tmp/a b.txt"}}};
    run.request.arguments.widgetParameter = "param";
    ASSERT_TRUE(run.run(
        "log(args.length); log(args.plainTexts); log(args.urls); log(args.fileURLs); log(args.images)\n"
        "log(args.all.length); log(args.queryParameters); log(args.siriShortcutArguments)\n"
        "log(args.shortcutParameter); log(args.widgetParameter); log(args.notification)\n"
        "log(args.plainTexts === args.plainTexts)"));
    // logs() holds the logged lines without the end event that `events` carries. The final false
    // shows that reading a list builds a new one each time, so a script that changes a list
    // changes its own copy.
    EXPECT_EQ(run.delegate.logs(),
              (std::vector<std::string>{"log:4", "log:[\"one\",\"two\"]", "log:[\"https://example.org\"]",
                                        "log:[\"/tmp/shared file.txt\"]", "log:[]", "log:4", "log:{\"q\":\"x\"}",
                                        "log:{}", "log:file:///tmp/a%20b.txt", "log:param", "log:null", "log:false"}));
    // Two of the reads above are reported as deprecated, in the order the script made them, with
    // args.length first. Its entry joins the member, the version text and the message with bars.
    EXPECT_EQ(run.hooks->deprecations.size(), 2u);
    EXPECT_EQ(run.hooks->deprecations.front(),
              std::string("args.length|1.3|") + Arguments::kLengthDeprecationMessage);

    struct Case {
        const char* name;
        std::optional<std::vector<RunScriptIntentInputParameter>> parameters;
        const char* logged;
    };
    // An absent list and an empty one differ: the first gives null, the second []. One parameter
    // is passed on by itself and two or more as an array, so a shortcut that adds a second
    // parameter changes the type the script gets.
    const Case cases[] = {
        {"none", std::nullopt, "null"},
        {"one text is not an array", std::vector<RunScriptIntentInputParameter>{{RunScriptIntentInputParameter::Text{"t"}}}, "\"t\""},
        {"two make an array",
         std::vector<RunScriptIntentInputParameter>{{RunScriptIntentInputParameter::Text{"t"}},
                                                    {RunScriptIntentInputParameter::JSON{nlohmann::json{{"k", {1, true}}}}}},
         "[\"t\",{\"k\":[1,true]}]"},
        {"empty list", std::vector<RunScriptIntentInputParameter>{}, "[]"},
    };
    for (const auto& c : cases) {
        ScriptRun r;
        r.request.arguments.shortcutParameters = c.parameters;
        // The value is logged as JSON so that the text "t" with its quotes can be told from a bare
        // t, and an empty list from an empty text. No widget parameter was set in these runs,
        // hence the null.
        ASSERT_TRUE(r.run("log(JSON.stringify(args.shortcutParameter)); log(args.widgetParameter)"));
        EXPECT_EQ(r.delegate.logs(), (std::vector<std::string>{std::string("log:") + c.logged, "log:null"})) << c.name;
    }

    // Without hooks, reading args.length reports nothing and still answers.
    ScriptRun quiet;
    quiet.request.hooks = nullptr;
    ASSERT_TRUE(quiet.run("log(args.length)"));
    EXPECT_EQ(quiet.delegate.logs(), std::vector<std::string>{"log:0"});
    // The run still owns its recording hooks although the request no longer points to them, so an
    // empty list here proves that the read reported to nobody.
    EXPECT_TRUE(quiet.hooks->deprecations.empty());
}

TEST(Promises, SettledLaterFromTheMainLoop) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    };
    // The UUID case counts before any promise has settled: three calls add three globals, already
    // null, and the total also grows by exactly three, so no other name leaks. In the nested case
    // the replacement puts the engine's Promise back before it makes the inner promise, which
    // avoids endless recursion. Inner and outer must then settle with their own values, "b" and
    // "a", so the state of a promise under construction cannot be a single shared slot.
    const Case cases[] = {
        {"resolves with converted values", "log(await TestDeferred.value('a'))", {"log:[\"a\",\"a!\"]", "end:nil"}},
        {"rejects with an Error carrying the description",
         "try { await TestDeferred.failure('no network') } catch (e) { log((e instanceof Error) + ' ' + e.message) }",
         {"log:true no network", "end:nil"}},
        {"an absent value resolves with null", "log(await TestDeferred.nothing())", {"log:null", "end:nil"}},
        {"an unhandled rejection ends the run at the line of its call", "await TestDeferred.failure('gone')", {"end:Error on line 1: gone"}},
        {"each promise leaves one null global named by a UUID",
         "let before = Object.keys(globalThis).length; TestDeferred.nothing(); TestDeferred.nothing(); TestDeferred.nothing()\n"
         "let added = Object.keys(globalThis).filter(k => /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/.test(k))\n"
         "log(added.length + ' ' + added.every(k => globalThis[k] === null) + ' ' + (Object.keys(globalThis).length - before))",
         {"log:3 true 3", "end:nil"}},
        {"a promise made while a replaced Promise constructor runs leaves the outer one intact",
         "const Native = Promise; let inner\n"
         "Promise = function(executor) { Promise = Native; inner = TestDeferred.value('b'); return new Native(executor) }\n"
         "log(await TestDeferred.value('a')); log(await inner)",
         {"log:[\"a\",\"a!\"]", "log:[\"b\",\"b!\"]", "end:nil"}},
        {"a replaced Promise constructor fails in the script",
         "Promise = 5; try { TestDeferred.nothing() } catch (e) { log(e.message) }", {"log:Promise is not a constructor.", "end:nil"}},
    };
    // The whole event list is compared, end included, because some cases are about how the run
    // ends and not about what it logs.
    for (const auto& c : cases) EXPECT_EQ(runScript(c.source), c.expected) << c.name;
}

// Whatever the global Promise is when native code makes a promise decides how it is
// made: the engine's own, a replacement that is a constructor, or something that is
// not one.
TEST(Promises, FollowTheGlobalPromiseAsScriptsReplaceIt) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    };
    // The two cases whose resolving function fails end with an await on a promise that never
    // settles. It keeps the run open, so the failure on the main loop is what ends it. The
    // expected position 2:102 is the parenthesis after `RangeError` on the script's second line,
    // so editing that line moves it. The text with 'f(...args)' quotes the expression that made
    // the call, so it changes with that expression. A replacement that is no constructor must not
    // be remembered: later cases install a proper one and expect it to work.
    const Case cases[] = {
        {"a subclass installed before the first native promise makes it",
         "class Sub extends Promise {}; Promise = Sub; const p = TestDeferred.value('a')\n"
         "log(p instanceof Sub); log(await p)",
         {"log:true", "log:[\"a\",\"a!\"]", "end:nil"}},
        {"a promise of a replaced constructor is rejected with the Error",
         "Promise = class extends Promise {}\n"
         "try { await TestDeferred.failure('no network') } catch (e) { log((e instanceof Error) + ' ' + e.message) }",
         {"log:true no network", "end:nil"}},
        {"the constructor gets the executor the UUID global holds while it runs, and the global is null afterwards",
         "const Native = Promise; let names\n"
         "const isUUID = k => /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/.test(k)\n"
         "Promise = function (executor) {\n"
         "  names = Object.keys(globalThis).filter(k => isUUID(k) && globalThis[k] === executor); return new Native(executor) }\n"
         "TestDeferred.nothing(); log(names.length + ' ' + (globalThis[names[0]] === null))",
         {"log:1 true", "end:nil"}},
        {"an executor kept and called after construction changes nothing",
         "const Native = Promise; let kept\n"
         "Promise = function (executor) { kept = executor; return new Native(executor) }\n"
         "const p = TestDeferred.value('a'); Promise = Native\n"
         "kept(() => log('hijacked'), () => log('hijacked')); log(await p)",
         {"log:[\"a\",\"a!\"]", "end:nil"}},
        {"a function that is no constructor fails in the script",
         "Promise = () => {}; try { TestDeferred.nothing() } catch (e) { log(e.message) }",
         {"log:Promise is not a constructor.", "end:nil"}},
        {"a constructor that never calls the executor fails in the script",
         "Promise = function () {}; try { TestDeferred.nothing() } catch (e) { log(e.message) }",
         {"log:Promise is not a constructor.", "end:nil"}},
        {"a constructor that throws fails in the script with its own error",
         "Promise = function () { throw new RangeError('mine') }\n"
         "try { TestDeferred.nothing() } catch (e) { log(e.name + ' ' + e.message) }",
         {"log:RangeError mine", "end:nil"}},
        {"a constructor after one that was not one is used",
         "const Native = Promise; Promise = () => {}\n"
         "try { TestDeferred.nothing() } catch (e) { log(e.message) }\n"
         "class Sub extends Native {}; Promise = Sub; const p = TestDeferred.value('c'); log(p instanceof Sub); log(await p)",
         {"log:Promise is not a constructor.", "log:true", "log:[\"c\",\"c!\"]", "end:nil"}},
        {"a replacement's resolving function that throws when the promise settles ends the run with its error",
         "const Native = Promise\n"
         "Promise = function (executor) { return new Native((res, rej) => executor(() => { throw new RangeError('resolve threw') }, rej)) }\n"
         "const p = TestDeferred.value('a'); Promise = Native; log('made'); await new Native(() => {})",
         {"log:made", "end:Error on line 2:102: RangeError: resolve threw"}},
        {"a replacement's resolving function that is no function ends the run with the engine's TypeError",
         "const Native = Promise\n"
         "Promise = function (executor) { return new Native((res, rej) => executor(5, rej)) }\n"
         "const p = TestDeferred.value('a'); Promise = Native; log('made'); await new Native(() => {})",
         {"log:made", "end:Error: TypeError: f is not a function. (In 'f(...args)', 'f' is 5)"}},
        {"the engine's Promise restored after a non-constructor works again",
         "const Native = Promise; Promise = 5\n"
         "try { TestDeferred.nothing() } catch (e) { log(e.message) }\n"
         "Promise = Native; log(await TestDeferred.value('b'))",
         {"log:Promise is not a constructor.", "log:[\"b\",\"b!\"]", "end:nil"}},
    };
    // Each case gets a fresh run, and with it fresh globals, because most scripts replace Promise
    // and some never put it back.
    for (const auto& c : cases) EXPECT_EQ(runScript(c.source), c.expected) << c.name;
}

TEST(BridgeInstallation, ClassesAreTheirGlobalsWhetherUsedFirstByScriptOrByABridge) {
    struct Case {
        const char* name;
        const char* source;
        const char* logged;
    };
    // Classes are declared on first use, and either side may be first. In the first case native
    // code hands out bytes 1, 2, 3, AQID in base64, before the script has named Data; the instance
    // must still belong to the constructor the script reads later, not to a second one. The second
    // case looks for Timer among the keys without touching it, so a global has to be listed before
    // its class is declared.
    const Case cases[] = {
        {"an instance handed out before its class was touched",
         "let d = TestDeferred.bytes(); log(d.toBase64String() + ' ' + (d instanceof Data) + ' ' + (Data === Data))", "AQID true true"},
        {"globals are enumerable and replaceable", "Script = 5; log(Object.keys(globalThis).includes('Timer') + ' ' + Script)", "true 5"},
        {"a class is one constructor per context", "let a = Timer; log((a === Timer) + ' ' + (new a() instanceof Timer))", "true true"},
    };
    // Each script logs one line, so the first event is the result, and an error would stand there
    // in its place.
    for (const auto& c : cases) EXPECT_EQ(runScript(c.source).front(), std::string("log:") + c.logged) << c.name;
}

TEST(ScriptArguments, SharedImagesBecomeNewImageObjectsOnEveryRead) {
    GRef<GdkPixbuf> pixels = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4));
    // A new pixbuf has undefined contents. The fill value is read as red, green, blue, alpha, so
    // this makes the picture plain red.
    gdk_pixbuf_fill(pixels.get(), 0xff0000ff);
    ScriptRun run;
    // The image stands between two texts, so the script must count three inputs and still see the
    // texts as "a,b".
    run.request.arguments.inputItems = {ScriptInputItem::plainText("a"), ScriptInputItem::image(platform::PlatformImage::fromPixbuf(pixels.get())),
                                ScriptInputItem::plainText("b")};
    // The second line compares two reads of the list and of its first image: both must differ, so
    // a script that alters an image does not alter the shared input. The third proves the
    // encodings by their first bytes: 80, 78, 71 are the letters PNG after the leading byte, and
    // 255, 216 open a JPEG.
    ASSERT_TRUE(run.run(
        "log(args.length + ' ' + args.plainTexts + ' ' + args.images.length + ' ' + (args.images[0] instanceof Image))\n"
        "log((args.images !== args.images) + ' ' + (args.images[0] !== args.images[0]))\n"
        "log(Data.fromPNG(args.images[0]).getBytes().slice(1, 4) + ' ' + Data.fromJPEG(args.images[0]).getBytes().slice(0, 2))\n"
        "try { Data.fromJPEG(5) } catch (e) { log(e.message) }"));
    EXPECT_EQ(run.delegate.logs(), (std::vector<std::string>{"log:3 a,b 1 true", "log:true true", "log:80,78,71 255,216",
                                                             "log:Expected value of type Image but got value of type number."}));
}

TEST(BridgeCalls, AnExceptionOfScriptCodeReachedByAMemberIsThrownAtTheCall) {
    // Converting an argument reads a getter or a proxy that throws: the script's own
    // catch gets that, a property keeps its value, and the run goes on.
    struct Case {
        const char* name;
        const char* statement;
        const char* caught;
    };
    // Each case takes a different way into native code: a method's argument, a constructor's, a
    // property's value converted before the setter, and a value the setter converts itself. All
    // must pass on the script's own error unchanged, not a type error of the bridge.
    const Case cases[] = {
        {"a method", "Script.setShortcutOutput({get x() { throw new Error('getter') }})", "getter"},
        {"a constructor", "new Color(new Proxy({}, {get() { throw new Error('proxy') }}))", "proxy"},
        {"a property", "t.timeInterval = new Proxy({}, {get() { throw new Error('proxy') }})", "proxy"},
        {"a property whose setter converts the value itself", "new UITableRow().height = {valueOf() { throw new Error('valueOf') }}",
         "valueOf"},
    };
    for (const auto& c : cases) {
        // The interval is set to 5 first, so the last line shows whether a failed assignment left
        // the property alone. A statement that wrongly succeeded would log "no error" where the
        // caught message is expected.
        const std::string source = std::string("const t = new Timer(); t.timeInterval = 5\n"
                                               "try { ") + c.statement + "; log('no error') } catch (e) { log('caught ' + e.message) }\n"
                                   "log('after ' + t.timeInterval)";
        EXPECT_EQ(runScript(source), (std::vector<std::string>{std::string("log:caught ") + c.caught, "log:after 5", "end:nil"}))
            << c.name;
    }
}

TEST(BridgeCalls, AMemberCalledOnAnObjectOfAnotherBridgeClassThrowsATypeError) {
    // The engine hands a member whatever bridge object it is called on; reading that
    // object as the member's own class would read another class's memory.
    struct Case {
        const char* name;
        const char* call;
    };
    // The cases cover every kind of member on a foreign object, and reach accessors in two ways:
    // taken from the prototype and called, and through Reflect with another receiver. The second
    // way leaves the prototype's own property in charge while `this` is a different object, so a
    // check made only in the accessor's function would be passed by.
    const Case cases[] = {
        {"a method", "Data.prototype.toBase64String.call(new Timer())"},
        // A read-write property's accessor, which a script can take and call on anything.
        {"a read-write property's getter",
         "Object.getOwnPropertyDescriptor(Timer.prototype, 'timeInterval').get.call(TestDeferred.bytes())"},
        {"a read-write property's setter",
         "Object.getOwnPropertyDescriptor(Timer.prototype, 'repeats').set.call(new TestSide(), true)"},
        {"a read-only property", "Reflect.get(TestSide.prototype, 'side', new Timer())"},
        // The accessor itself, read or written on an object that has no such member.
        {"a read-write property read on another class", "Reflect.get(Timer.prototype, 'timeInterval', new TestSide())"},
        {"a read-write property read on a plain object", "Reflect.get(Timer.prototype, 'timeInterval', {})"},
        {"a read-write property written on another class", "Reflect.set(Timer.prototype, 'repeats', true, new TestSide())"},
    };
    for (const auto& c : cases) {
        // The second line uses intact objects after the refused call, which shows that the refusal
        // left the classes and their instances working.
        const std::string source = std::string("try { ") + c.call + "; log('no error') } catch (e) { log(e.name + ': ' + e.message) }\n"
                                   "log(new TestSide().side + ' ' + TestDeferred.bytes().toBase64String())";
        // Accessors give the same wording as methods, so one expected text serves the whole table.
        EXPECT_EQ(runScript(source), (std::vector<std::string>{"log:TypeError: invalid instance type in method", "log:7 AQID", "end:nil"}))
            << c.name;
    }
}

TEST(BridgeCalls, BridgeObjectArgumentsAreFoundWithoutChangingTheScriptsOwnObjects) {
    // Finding the native object behind an argument must neither miss a bridge object nor
    // take anything from an object of the script's, and a script's own deletes on
    // bridge objects work as on any object.
    struct Case {
        const char* name;
        const char* source;
        const char* log;
    };
    // A proxy is looked through to its target at any depth, and a plain object behind one is still
    // refused with a type description. A revoked proxy has no target left, so a TypeError comes
    // instead. The case with `__velmora_native__` prints the object after the refused call: the
    // value 1 must be neither taken for a native object nor removed. In the last case the script
    // deletes a property of that name and `side` still gives 7, so the link to the native object
    // cannot hang on a property that scripts can delete.
    const Case cases[] = {
        {"a bridge object", "log(TestSide.sideOf(new TestSide()))", "log:7"},
        {"a bridge object wrapped in a proxy", "log(TestSide.sideOf(new Proxy(new TestSide(), {})))", "log:7"},
        {"a proxy of a proxy", "log(TestSide.sideOf(new Proxy(new Proxy(new TestSide(), {}), {})))", "log:7"},
        {"a proxy made through Reflect.construct", "log(TestSide.sideOf(Reflect.construct(Proxy, [new TestSide(), {}])))",
         "log:7"},
        {"a proxy not revoked", "log(TestSide.sideOf(Proxy.revocable(new TestSide(), {}).proxy))", "log:7"},
        // As `this`: a method and a property read through the proxy.
        {"a method called on a proxy", "log(new Proxy(TestDeferred.bytes(), {}).toBase64String())", "log:AQID"},
        {"a property read through a proxy", "log(new Proxy(new TestSide(), {}).side)", "log:7"},
        {"a proxy of a plain object", "try { TestSide.sideOf(new Proxy({}, {})) } catch (e) { log(e.message) }",
         "log:Expected value of type TestSide but got value of type {any: any}."},
        {"a revoked proxy",
         "const r = Proxy.revocable(new TestSide(), {}); r.revoke()\n"
         "try { TestSide.sideOf(r.proxy) } catch (e) { log(e.constructor.name) }",
         "log:TypeError"},
        {"an object of another bridge class", "try { TestSide.sideOf(new Timer()) } catch (e) { log(e.message) }",
         "log:Expected value of type TestSide but got value of type Timer."},
        {"a script's object with the name the lookup uses",
         "const o = { __velmora_native__: 1 }\n"
         "try { TestSide.sideOf(o) } catch (e) { log(e.message + ' ' + JSON.stringify(o)) }",
         "log:Expected value of type TestSide but got value of type {string: number}. {\"__velmora_native__\":1}"},
        {"a script's delete on a bridge object",
         "const t = new TestSide(); t.extra = 1; t.__velmora_native__ = 2\n"
         "log([delete t.extra, 'extra' in t, delete t.__velmora_native__, '__velmora_native__' in t, t.side].join(' '))",
         "log:true false true false 7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runScript(c.source), (std::vector<std::string>{c.log, "end:nil"})) << c.name;
    }
}

namespace {

// The classes a script can construct, as the declarations report them: each declared
// with a constructor.
class ConstructorRecorder : public BridgeDeclarationObserver {
public:
    // Filled when a class is reported, so that the members reported later can be filed under the
    // name scripts use.
    std::map<std::string, std::string> jsNames;  // by class name
    std::set<std::string> constructible;         // script names
    void bridgeClassDeclared(std::string_view className, const std::string& jsName) override {
        jsNames[std::string(className)] = jsName;
    }
    // Members come with the native class name, which is why the script name is looked up. The
    // class itself has to be reported first, or the entry would be an empty name.
    void bridgeMemberDeclared(std::string_view className, const BridgeMemberDeclaration& member) override {
        if (member.kind == BridgeMemberDeclaration::Kind::constructor) constructible.insert(jsNames[std::string(className)]);
    }
};

// Hooks of a run that may make alerts, which it never shows.
class AlertMakingHooks : public RecordingHooks {
public:
    // Each alert gets a model of its own, so titles and actions of the plain object and the
    // subclass's object cannot mix.
    std::shared_ptr<ExecutorHooksAlertBuilder> createAlertBuilder() override { return std::make_shared<UnshownAlert>(); }

private:
    class UnshownAlert : public AlertBuilderModel {
    public:
        UnshownAlert() : AlertBuilderModel("Cancel") {}

    protected:
        // Showing and dismissing do nothing, so an alert can be built and its properties read
        // without any window.
        void show(const Presentation&) override {}
        void dismissShown() override {}
    };
};

// The classes the product offers: each has its page in the documentation (the tests'
// own bridges have none).
bool isProductClass(const std::string& name) {
    // The answer comes from the source tree, not from the program: a class whose page is absent is
    // treated as not offered, and the check at the end of the test then does not ask for a case.
    return std::filesystem::exists(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / ".." / "docs" / "classes" / (name + ".md"));
}

}  // namespace

// A script class that extends a bridge class makes objects of the subclass, with its
// own members and the bridge's native behaviour (public libraries build widgets and
// tables so). The object made through super() took the bridge class's prototype, so
// `instanceof` the subclass was false and its methods were missing.
TEST(BridgeSubclasses, EveryConstructibleClassCanBeExtendedByAScriptClass) {
    // The texts are pasted into a script as they stand: `arguments` between the parentheses of
    // `new`, `probe` as a function body. A probe therefore has to return its result, and it may
    // use the statements and globals of any script.
    struct Case {
        const char* name;
        const char* arguments;
        const char* probe;  // a function body on `o`, calling native members
        const char* probed;
    };
    // Every probe goes through native members, so its result shows that the object is backed by a
    // real one. Rect 1, 2, 3, 4 ends at 1 + 3 = 4 and 2 + 4 = 6; 86400000 ms are one day. The
    // colour comes back without its #. The callback link is cut at the first ampersand, so the
    // case depends only on the parameter it added. One case stands for each class, in the order of
    // the names.
    const Case cases[] = {
        {"Alert", "", "o.title = 'T'; o.addAction('A'); return o.title", "T"},
        {"CalendarEvent", "", "o.title = 'E'; return o.title", "E"},
        {"CallbackURL", "'https://example.test/cb'", "o.addParameter('a', 'b'); return o.getURL().split('&')[0]",
         "https://example.test/cb?a=b"},
        {"Color", "'#FF8000'", "return o.hex + ' ' + o.alpha", "FF8000 1"},
        {"Contact", "", "o.givenName = 'G'; return o.givenName", "G"},
        {"ContactsGroup", "", "o.name = 'N'; return o.name", "N"},
        {"DateFormatter", "", "o.dateFormat = 'yyyy'; return o.string(new Date(2020, 5, 1))", "2020"},
        {"DatePicker", "", "o.minuteInterval = 5; return o.minuteInterval", "5"},
        {"DrawContext", "",
         "o.size = new Size(3, 2); o.fillRect(new Rect(0, 0, 1, 1)); const i = o.getImage(); return i.size.width + 'x' + i.size.height",
         "3x2"},
        {"Font", "'Inter', 12", "const c = new DrawContext(); c.setFont(o); c.drawText('x', new Point(0, 0)); return 'drawn'", "drawn"},
        {"LinearGradient", "", "o.locations = [0, 1]; return o.locations.join()", "0,1"},
        {"ListWidget", "", "o.spacing = 4; return (o.addText('a') instanceof WidgetText) + ' ' + o.spacing", "true 4"},
        {"Mail", "", "o.subject = 'S'; return o.subject", "S"},
        {"Message", "", "o.body = 'B'; return o.body", "B"},
        {"Notification", "", "o.title = 'T'; return o.title", "T"},
        {"Path", "", "o.addRect(new Rect(0, 0, 2, 2)); const c = new DrawContext(); c.addPath(o); c.fillPath(); return 'filled'",
         "filled"},
        {"Point", "1, 2", "return o.x + o.y", "3"},
        {"Rect", "1, 2, 3, 4", "return o.maxX + ' ' + o.maxY", "4 6"},
        {"RelativeDateTimeFormatter", "",
         "o.locale = 'en'; o.useNumericDateTimeStyle(); return o.string(new Date(0), new Date(86400000))", "1 day ago"},
        {"Reminder", "", "o.title = 'R'; return o.title", "R"},
        {"Request", "'https://example.test/a'", "o.method = 'POST'; return o.url + ' ' + o.method", "https://example.test/a POST"},
        {"Size", "3, 4", "return o.width * o.height", "12"},
        {"TestSide", "", "return TestSide.sideOf(o)", "7"},
        {"Timer", "", "o.timeInterval = 5; return o.timeInterval", "5"},
        {"UITable", "", "o.addRow(new UITableRow()); o.showSeparators = true; return o.showSeparators", "true"},
        {"UITableRow", "", "o.height = 60; return (o.addText('t') instanceof UITableCell) + ' ' + o.height", "true 60"},
        {"XMLParser", "'<a><b/></a>'", "const seen = []; o.didStartElement = n => seen.push(n); o.parse(); return seen.join()", "a,b"},
    };
    // Web views need a display: WebView.AScriptClassExtendsIt runs its case on one.
    const std::set<std::string> testedElsewhere = {"WebView"};
    ConstructorRecorder recorder;
    // This slot is global and points to a local object, so it has to be cleared before the test
    // returns. An ASSERT between here and the reset would return early and leave it dangling,
    // which is why the checks in the loop are EXPECTs.
    bridgeDeclarationObserver() = &recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string X = c.name;
        // One plain object and one of the subclass are made with the same arguments and go through
        // the same probe. The first logged line checks that the new object has exactly the
        // subclass's prototype, not merely one further up the chain, and can call the subclass's
        // method. Its tag must still read as the bridge class, since the subclass defines none.
        const std::string source = "const probe = o => { " + std::string(c.probe) + " }\n"
                                   "class Sub extends " + X + " { own() { return 'own' } }\n"
                                   "const plain = new " + X + "(" + c.arguments + "), sub = new Sub(" + c.arguments + ")\n"
                                   "log([sub instanceof Sub, sub instanceof " + X + ", Object.getPrototypeOf(sub) === Sub.prototype,\n"
                                   "     sub.constructor === Sub, sub.own(), Object.prototype.toString.call(sub)].join(' '))\n"
                                   "log(String(probe(plain)))\n"
                                   "log(String(probe(sub)))";
        ScriptRun run;
        // Both pointers have to name the same object: the script works through the request's
        // hooks, while tests read the run's. They are replaced for every class, though only the
        // alert case needs a builder.
        run.hooks = std::make_shared<AlertMakingHooks>();
        run.request.hooks = run.hooks;
        // The probe's result is expected twice, for the plain object and for the subclass's, so a
        // bridge member that works on one but not the other shows at once.
        EXPECT_EQ(runScript(source, run),
                  (std::vector<std::string>{"log:true true true true own [object " + X + "]", std::string("log:") + c.probed,
                                            std::string("log:") + c.probed, "end:nil"}));
    }
    // Every class a script can construct is in the table.
    runScript("for (const name of Object.getOwnPropertyNames(globalThis)) {\n"
              "  const d = Object.getOwnPropertyDescriptor(globalThis, name)\n"
              "  if (d && d.get) globalThis[name]\n"
              "}");
    // The script just run read each global that is still an accessor, and that read declares its
    // class. Only then has the recorder heard of the classes no case touched, so the observer may
    // be removed here and not earlier.
    bridgeDeclarationObserver() = nullptr;
    std::set<std::string> tested;
    for (const auto& c : cases) tested.insert(c.name);
    std::set<std::string> untested;
    // Left out are classes with a case above, those tested elsewhere and those without a
    // documentation page. What remains is a product class someone made constructible without
    // adding a case to the table.
    for (const auto& name : recorder.constructible)
        if (!tested.count(name) && !testedElsewhere.count(name) && isProductClass(name)) untested.insert(name);
    EXPECT_TRUE(untested.empty()) << "constructible classes without a case: " << testing::PrintToString(untested);
}

// What public libraries do with a subclass: a widget class of their own that the run
// shows, a table whose addRow adds a row of its own making, a colour whose getter
// builds on the bridge's, and classes built on those.
TEST(BridgeSubclasses, SubclassObjectsKeepTheirOwnMembersAndTheBridgesBehaviour) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> logged;
    };
    // In the table case `count` lives on the subclass's object: removing the rows does not touch
    // it, so three addRow calls give 3. It also needs super.addRow() to reach the native method
    // with a real row. When new.target has no object as its prototype, the language falls back to
    // the prototype of the class being constructed, hence Size.prototype. The refused subclass of
    // Data must name Data in its error, the class that cannot be made.
    const Case cases[] = {
        {"a widget class of a library's",
         "class TextFileWidget extends ListWidget {\n"
         "  constructor(text) { super(); this.text = text; this.addText(text) }\n"
         "  describe() { return 'widget of ' + this.text }\n"
         "}\n"
         "const w = new TextFileWidget('notes')\n"
         "log(w.describe() + ' ' + (w instanceof TextFileWidget))",
         {"log:widget of notes true"}},
        {"a table whose addRow is its own",
         "class UIPickerTable extends UITable {\n"
         "  addRow(title) { const row = new UITableRow(); row.addText(title); super.addRow(row); this.count = (this.count || 0) + 1 }\n"
         "}\n"
         "const t = new UIPickerTable(); t.addRow('one'); t.addRow('two'); t.removeAllRows(); t.addRow('three')\n"
         "log(t.count + ' ' + (t instanceof UITable))",
         {"log:3 true"}},
        // Read twice: the bridge's getter must not leave its value where the subclass's
        // getter stands.
        {"a getter built on the bridge's",
         "class Tinted extends Color { get hex() { return '#' + super.hex } }\n"
         "const c = new Tinted('00FF00'); log(c.hex + ' ' + c.hex + ' ' + new Color('00FF00').hex)",
         {"log:#00FF00 #00FF00 00FF00"}},
        {"a subclass of a subclass",
         "class A extends Request { kind() { return 'A' } }\n"
         "class B extends A { kind() { return 'B' + super.kind() } }\n"
         "const b = new B('https://example.test/'); log(b.kind() + ' ' + (b instanceof A) + ' ' + b.url)",
         {"log:BA true https://example.test/"}},
        {"an object of a subclass as an argument",
         "class S extends TestSide {}\n"
         "log(TestSide.sideOf(new S()))\n"
         "try { TestSide.sideOf(new (class extends Timer {})()) } catch (e) { log(e.message) }",
         {"log:7", "log:Expected value of type TestSide but got value of type Timer."}},
        {"a new.target whose prototype is no object",
         "function F() {}\n"
         "F.prototype = 5\n"
         "const o = Reflect.construct(Size, [1, 2], F)\n"
         "log((Object.getPrototypeOf(o) === Size.prototype) + ' ' + o.width)",
         {"log:true 1"}},
        {"a class that refuses new stays refused",
         "class D extends Data {}\n"
         "try { new D(); log('made') } catch (e) { log(e.name + ': ' + e.message) }",
         {"log:TypeError: Data is not a constructor."}},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        // Ends the whole test at the first script that does not finish; the name tells which one
        // it was.
        ASSERT_TRUE(run.run(c.source)) << c.name;
        EXPECT_EQ(run.delegate.logs(), c.logged) << c.name;
    }
    // The widget a subclass made is the run's widget, with the text it added.
    ScriptRun run;
    // The text is added inside the constructor, right after super(), so `this` must already be the
    // working widget there and not something swapped out once the constructor returns.
    ASSERT_TRUE(run.run("class W extends ListWidget { constructor() { super(); this.addText('from a subclass') } }\n"
                        "Script.setWidget(new W())"));
    // Both checks stop the test, because the lines after them index the list and dereference its
    // first entry.
    ASSERT_EQ(run.hooks->widgets.size(), 1u);
    ASSERT_TRUE(run.hooks->widgets[0]);
    // The search text includes the JSON quotes, so it matches the complete string and not a longer
    // one that contains it.
    EXPECT_NE(run.hooks->widgets[0]->toJSONText().find("\"from a subclass\""), std::string::npos)
        << run.hooks->widgets[0]->toJSONText();
}
