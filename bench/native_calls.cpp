// What a call from a script into native code costs, against GJS, the desktop's other
// JavaScript runtime over GLib: a static bridge method (`Script.name()`), an instance
// method with four number arguments (`ListWidget.setPadding`), a read-only and a
// read-write bridge property, against GJS calling `GLib.get_monotonic_time()`,
// `GLib.str_has_prefix(a, b)` and reading a GObject property. Targets: a bridge method
// call at most 0.3 us and at most GJS's call; a property read at most 50 ns. `color`
// (`Color.red()`, a system colour) follows the appearance and keeps what it read until
// the appearance changes; `size` reads its numbers in place; both through accessors on
// their prototypes. `fixedColor` is made of one fixed colour and keeps the values it
// read as own data properties. Bridge objects are plain script objects, whose property
// lookups the engine caches: the last floor line is an accessor of a bridge object that
// does nothing but answer 1.
//
// Each figure is the thread's CPU time per iteration of a loop of a million (the
// machine is shared, so wall time mostly measures the other processes), taken in
// rounds that alternate ours and GJS, and reported as the median of the rounds. GJS is
// skipped when it is not installed. Usage: bench_native_calls [ROUNDS [NAME-PART]]; with
// NAME-PART only the loops whose names contain it run, and GJS does not (for a profiler).
//
// Scripts call native code through the engine's internals when this process may use
// them, else through its GLib API alone (EngineInternals.h). The figures of the second
// path follow those of the first, from a run of this program with
// VELMORA_ENGINE_PUBLIC_API=1 (which alone prints only those).

#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "bench/ThreadCPU.h"
#include "VelmoraKit/runtime/Executor.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace velmora;

namespace {

constexpr int kIterations = 1000000;

double threadCPUNanoseconds() { return threadCPUSeconds() * 1e9; }

class QuietDelegate : public ExecutorDelegate {
public:
    void executorDidLog(Executor&, LogLevel, const std::string&) override {}
    void executorDidRunScript(Executor&, const std::optional<std::string>&) override {}
};

// A run that stays alive, with the objects the loops use.
class PreparedRun {
public:
    PreparedRun() {
        executor_.setDelegate(&delegate_);
        RunRequest request;
        request.source = "await new Promise(() => {})";
        request.fileInfo = {std::nullopt, "/", "Calls"};
        request.scriptName = "Calls";
        executor_.execute(std::move(request));
        platform::MainQueue::runUntil(
            [&] { return executor_.mainContext() && jsc_context_get_value(executor_.mainContext(), "log"); }, 10000);
        context_ = GRef<JSCContext>(executor_.mainContext());
        evaluate("globalThis.widget = new ListWidget(); globalThis.color = Color.red(); globalThis.size = new Size(1, 2);"
                 "globalThis.fixedColor = new Color('#336699')");
        // The floor is made of the engine's C API, which the GLib path has not.
        if (engine::internalsUsable()) installEngineFloor();
    }
    ~PreparedRun() { executor_.cleanUp(); }

    // CPU nanoseconds per iteration of `statement`, after one run to warm it up.
    double nanosecondsPerIteration(const std::string& statement) {
        const std::string loop = "for (let i = 0; i < " + std::to_string(kIterations) + "; i++) " + statement;
        evaluate(loop);
        const double start = threadCPUNanoseconds();
        evaluate(loop);
        return (threadCPUNanoseconds() - start) / kIterations;
    }

private:
    // The least any function of the engine's C API costs a script: `emptyNative()` does
    // nothing; `lockedNative()` takes the engine's lock once and makes a string result,
    // the least a bridge call such as Script.name() must do. The engine lets go of its
    // lock around every callback, so this is a floor no bridge call can go under. And
    // the least a property read through an accessor of a bridge object costs:
    // `point.floorAccessor`, a script getter answering 1 (on a class no other loop
    // reads, whose prototype it changes).
    void installEngineFloor() {
        auto define = [&](const char* name, JSObjectCallAsFunctionCallback callback) {
            JSStringRef jsName = JSStringCreateWithUTF8CString(name);
            JSObjectRef function = JSObjectMakeFunctionWithCallback(jscContextGetJSContext(context_.get()), jsName, callback);
            JSStringRelease(jsName);
            GRef<JSCValue> value = jscContextGetOrCreateValue(context_.get(), function);
            jsc_context_set_value(context_.get(), name, value.get());
        };
        evaluate("globalThis.point = new Point(1, 2); "
                 "Object.defineProperty(Point.prototype, 'floorAccessor', { get() { return 1 } })");
        define("emptyNative", [](JSContextRef, JSObjectRef, JSObjectRef, size_t, const ::JSValueRef[], ::JSValueRef*) -> ::JSValueRef {
            return nullptr;
        });
        define("lockedNative", [](JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const ::JSValueRef[], ::JSValueRef*) -> ::JSValueRef {
            static JSStringRef text = JSStringCreateWithUTF8CString("Calls");
            JSLock(ctx);
            ::JSValueRef result = JSValueMakeString(ctx, text);
            JSUnlock(ctx);
            return result;
        });
    }

    void evaluate(const std::string& source) {
        // A turn of the main loop first, as the app has between two pieces of a script's
        // work: the loops, one after another, would otherwise be one stretch that the
        // run's bound on a stretch ends.
        platform::MainQueue::drain();
        velmora::OwnedValue result = js::adopt(jsc_context_evaluate(context_.get(), source.c_str(), -1));
        if (JSCException* exception = jsc_context_get_exception(context_.get())) {
            std::fprintf(stderr, "%s\n", jsc_exception_get_message(exception));
            std::exit(1);
        }
    }
    QuietDelegate delegate_;
    Executor executor_;
    GRef<JSCContext> context_;
};

const std::vector<std::pair<const char*, const char*>> kOurs = {
    {"Script.name()", "Script.name()"},
    {"widget.setPadding(1, 2, 3, 4)", "widget.setPadding(1, 2, 3, 4)"},
    {"color.red (read-only)", "color.red"},
    {"fixedColor.red (read-only, kept)", "fixedColor.red"},
    {"size.width (read-write)", "size.width"},
    {"empty loop", ";"},
    {"engine floor: emptyNative()", "emptyNative()"},
    {"engine floor: lockedNative() (a text)", "lockedNative()"},
    {"engine floor: an accessor of a point", "point.floorAccessor"},
};

// GJS times its own loops the same way: the thread's CPU time from the scheduler's
// statistics, in nanoseconds, around the second of two runs.
constexpr const char* kGJSScript = R"JS(
const GLib = imports.gi.GLib, Gio = imports.gi.Gio;
const N = %d;
function cpu() {
    const [, bytes] = GLib.file_get_contents('/proc/thread-self/schedstat');
    return Number(new TextDecoder().decode(bytes).split(' ')[0]);
}
function time(f) { f(); const start = cpu(); f(); return (cpu() - start) / N; }
const action = new Gio.SimpleAction({ name: 'x' });
print(JSON.stringify([
    time(() => { for (let i = 0; i < N; i++) GLib.get_monotonic_time(); }),
    time(() => { for (let i = 0; i < N; i++) GLib.str_has_prefix('abc', 'a'); }),
    time(() => { for (let i = 0; i < N; i++) action.name; }),
    time(() => { for (let i = 0; i < N; i++) ; }),
]));
)JS";

const std::vector<const char*> kGJS = {
    "gjs GLib.get_monotonic_time()",
    "gjs GLib.str_has_prefix(a, b)",
    "gjs action.name (GObject property)",
    "gjs empty loop",
};

// One run of the GJS script; its figures in kGJS's order, or none when it failed.
std::optional<std::vector<double>> runGJS(const char* gjs) {
    char script[2048];
    std::snprintf(script, sizeof script, kGJSScript, kIterations);
    const char* argv[] = {gjs, "-c", script, nullptr};
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                      nullptr, &status, nullptr))
        return std::nullopt;
    GCharPtr text(out);
    std::vector<double> figures;
    const char* p = text.get();
    while (p && *p) {
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        if (end != p) {
            figures.push_back(value);
            p = end;
        } else {
            ++p;
        }
    }
    if (status != 0 || figures.size() != kGJS.size()) return std::nullopt;
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    GCharPtr gjs(g_find_program_in_path("gjs"));
    std::map<std::string, std::vector<double>> figures;

    PreparedRun run;
    const bool internals = engine::internalsUsable();
    const std::string only = argc > 2 ? argv[2] : "";
    auto runs = [&](const char* name) {
        return std::string(name).find(only) != std::string::npos && (internals || !std::string_view(name).starts_with("engine floor"));
    };
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [name, statement] : kOurs)
            if (runs(name)) figures[name].push_back(run.nanosecondsPerIteration(statement));
        if (!gjs || !only.empty()) continue;
        if (auto theirs = runGJS(gjs.get()))
            for (size_t i = 0; i < kGJS.size(); ++i) figures[kGJS[i]].push_back((*theirs)[i]);
    }

    std::printf("CPU ns per iteration, median of %d interleaved rounds (loop overhead included), %s:\n", rounds,
                internals ? "through the engine's internals" : "through the engine's GLib API alone");
    auto figure = [&](const std::string& name) -> std::optional<double> {
        auto found = figures.find(name);
        if (found == figures.end() || found->second.empty()) return std::nullopt;
        return median(found->second);
    };
    for (const auto& [name, statement] : kOurs)
        if (auto f = figure(name)) std::printf("  %-36s %8.1f\n", name, *f);
    if (!internals) return 0;
    auto otherPath = [&] {
        // The same loops on the GLib path, in a process of its own: the path is chosen
        // once per process.
        std::string roundsText = std::to_string(rounds);
        const char* childArgv[] = {argv[0], roundsText.c_str(), only.c_str(), nullptr};
        GStrv environment = g_environ_setenv(g_get_environ(), "VELMORA_ENGINE_PUBLIC_API", "1", TRUE);
        gchar* out = nullptr;
        gint status = 0;
        const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(childArgv), environment, G_SPAWN_DEFAULT, nullptr, nullptr,
                                      &out, nullptr, &status, nullptr);
        g_strfreev(environment);
        GCharPtr text(out);
        std::printf("\n%s", ran && text ? text.get() : "the GLib path could not be timed\n");
    };
    if (!only.empty()) {
        otherPath();
        return 0;
    }
    if (!gjs) {
        std::printf("  gjs is not installed: no comparison\n");
    } else {
        for (const char* name : kGJS)
            if (auto f = figure(name)) std::printf("  %-36s %8.1f\n", name, *f);
    }
    const double call = std::max(*figure("Script.name()"), *figure("widget.setPadding(1, 2, 3, 4)"));
    const double read = std::max(*figure("color.red (read-only)"), *figure("size.width (read-write)"));
    std::printf("\nslowest bridge call %.1f ns (target at most 300)\n", call);
    std::printf("slowest property read %.1f ns, a kept value %.1f ns (target at most 50)\n", read,
                *figure("fixedColor.red (read-only, kept)"));
    if (auto theirs = figure(kGJS[0]))
        std::printf("slowest bridge call / gjs GLib.get_monotonic_time(): %.2f (target at most 1.00)\n", call / *theirs);
    otherPath();
    return 0;
}
