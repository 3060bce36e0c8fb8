// What a script's web view costs over WebKit itself: `new WebView()` + `loadHTML` +
// one `evaluateJavaScript` (time to the first result), the same followed by 100
// more evaluations, and those 100 further evaluations on their own (the start of the
// web process dwarfs them in the combined figure), against the same calls on a bare
// WebKitWebView from C++. Needs a display: run it under xvfb-run. Prints each figure
// and the ratios. Each side makes and releases its own view per iteration, so neither
// times a view (or web process) of an earlier iteration. On a machine others share, run
// it with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true: the
// pairs then alternate in random order and the ratios compare medians. The further
// pair also reports main_cpu_us_per_eval: this process's main-thread CPU time per
// evaluation, the part of an evaluation that is ours rather than the web process's,
// which a busy machine does not inflate the way it does the wall time. The warmed pair
// times the same 100 evaluations after 300 others on the same view, on both sides:
// the web process has warmed up by then, so the difference left is what each
// evaluation costs through the bridge and the script's loop, and the compiles of the
// run's fresh script context, which the kit has the engine put off past a short run's
// first awaits (see VirtualMachineStart.cpp) and so fall in this span.

#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/runtime/Executor.h"
#include "bench/MedianFigures.h"
#include "bench/ThreadCPU.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>
#include <webkit/webkit.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace velmora;

namespace {

constexpr int kFurther = 100;
constexpr int kWarmUp = 300;
const char* const kHTML = "<html><body><p id=p>benchmark</p></body></html>";

class CountingDelegate : public ExecutorDelegate {
public:
    int ends = 0;
    std::optional<std::string> error;
    std::string lastLog;
    // Main-thread CPU time at the script's "start" log and at its last log.
    double cpuAtStart = 0, cpuAtLastLog = 0;
    void executorDidLog(Executor&, LogLevel level, const std::string& message) override {
        if (level != LogLevel::info) return;
        const double now = threadCPUSeconds();
        if (message == "start") cpuAtStart = now;
        cpuAtLastLog = now;
        lastLog = message;
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& e) override {
        ++ends;
        error = e;
    }
};


// The main thread's own CPU time per further evaluation, averaged over the iterations.
void reportCPUPerEvaluation(benchmark::State& state, double cpuSeconds) {
    state.counters["main_cpu_us_per_eval"] = benchmark::Counter(cpuSeconds * 1e6 / kFurther, benchmark::Counter::kAvgIterations);
}

// With `manualTime`, each iteration counts the milliseconds the script logs last, and
// the main thread's CPU time between its "start" log and that last one.
void runScript(benchmark::State& state, const std::string& source, bool manualTime = false) {
    double cpuSeconds = 0;
    CountingDelegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    for (auto _ : state) {
        int before = delegate.ends;
        executor.execute({.source = source, .fileInfo = {std::nullopt, "/tmp", "Bench"}});
        if (!platform::MainQueue::runUntil([&] { return delegate.ends > before; }, 30000) || delegate.error) {
            state.SkipWithError(delegate.error.value_or("the script did not end").c_str());
            break;
        }
        if (manualTime) {
            state.SetIterationTime(std::stod(delegate.lastLog) / 1000);
            cpuSeconds += delegate.cpuAtLastLog - delegate.cpuAtStart;
        }
    }
    if (manualTime) reportCPUPerEvaluation(state, cpuSeconds);
    executor.setDelegate(nullptr);
}

std::string scriptSource(int further) {
    std::string source = "let w = new WebView(); await w.loadHTML('" + std::string(kHTML) + "')\n"
                         "let v = await w.evaluateJavaScript('1 + 2')\n";
    if (further) source += "for (let i = 0; i < " + std::to_string(further) + "; i++) v = await w.evaluateJavaScript('' + i)\n";
    return source;
}

// The further evaluations alone, timed by the script: Date.now() counts whole
// milliseconds, fine enough for a span of a hundred evaluations. The "start" log, just
// before the span, is where the main thread's CPU time is read first. `warmUp`
// evaluations come before the span.
std::string furtherOnlySource(int further, int warmUp = 0) {
    return "let w = new WebView(); await w.loadHTML('" + std::string(kHTML) + "')\n"
           "let v = await w.evaluateJavaScript('1 + 2')\n"
           "for (let i = 0; i < " + std::to_string(warmUp) + "; i++) v = await w.evaluateJavaScript('' + i)\n"
           "log('start'); let start = Date.now()\n"
           "for (let i = 0; i < " + std::to_string(further) + "; i++) v = await w.evaluateJavaScript('' + i)\n"
           "log(String(Date.now() - start))\n";
}

// With `onlyFurther`, each iteration counts the evaluations after the first alone,
// and after `warmUp` more.
void runBare(benchmark::State& state, int further, bool onlyFurther = false, int warmUp = 0) {
    double cpuSeconds = 0;
    for (auto _ : state) {
        GRef<WebKitWebView> webView(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new())), adopt);
        bool finished = false;
        gulong id = g_signal_connect(webView.get(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                                     }),
                                     &finished);
        webkit_web_view_load_html(webView.get(), kHTML, nullptr);
        platform::MainQueue::runUntil([&] { return finished; }, 30000);
        g_signal_handler_disconnect(webView.get(), id);
        std::chrono::steady_clock::time_point furtherStart;
        double cpuAtStart = 0;
        for (int i = 0; i <= warmUp + further; ++i) {
            if (i == warmUp + 1) {
                cpuAtStart = threadCPUSeconds();
                furtherStart = std::chrono::steady_clock::now();
            }
            std::string javaScript = i == 0 ? "1 + 2" : std::to_string(i <= warmUp ? i - 1 : i - 1 - warmUp);
            bool done = false;
            webkit_web_view_evaluate_javascript(
                webView.get(), javaScript.c_str(), -1, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    GRef<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr), adopt);
                    GCharPtr json(value ? jsc_value_to_json(value.get(), 0) : nullptr);
                    benchmark::DoNotOptimize(json.get());
                    *static_cast<bool*>(data) = true;
                },
                &done);
            platform::MainQueue::runUntil([&] { return done; }, 30000);
        }
        if (onlyFurther) {
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - furtherStart).count());
            cpuSeconds += threadCPUSeconds() - cpuAtStart;
        }
    }
    if (onlyFurther) reportCPUPerEvaluation(state, cpuSeconds);
}

void BM_BareWebViewFirstResult(benchmark::State& state) { runBare(state, 0); }
void BM_ScriptWebViewFirstResult(benchmark::State& state) { runScript(state, scriptSource(0)); }
void BM_BareWebViewFirstAnd100(benchmark::State& state) { runBare(state, kFurther); }
void BM_ScriptWebViewFirstAnd100(benchmark::State& state) { runScript(state, scriptSource(kFurther)); }
void BM_BareWebView100Further(benchmark::State& state) { runBare(state, kFurther, true); }
void BM_ScriptWebView100Further(benchmark::State& state) { runScript(state, furtherOnlySource(kFurther), true); }
void BM_BareWebView100FurtherWarm(benchmark::State& state) { runBare(state, kFurther, true, kWarmUp); }
void BM_ScriptWebView100FurtherWarm(benchmark::State& state) { runScript(state, furtherOnlySource(kFurther, kWarmUp), true); }

BENCHMARK(BM_BareWebViewFirstResult)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScriptWebViewFirstResult)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareWebViewFirstAnd100)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScriptWebViewFirstAnd100)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareWebView100Further)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ScriptWebView100Further)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_BareWebView100FurtherWarm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ScriptWebView100FurtherWarm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // A container without a GPU or user namespaces; the product leaves these alone.
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    platform::MainQueue::markMainThread();
    if (!VelmoraWebViewConfiguration::prepareProcess()) {
        std::fprintf(stderr, "bench_web_view needs a display (run it under xvfb-run)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    MedianFigures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    auto ratio = [&](const char* script, const char* bare) {
        auto s = figures[script], b = figures[bare];
        if (s && b && *b > 0) std::printf("%s / %s = %.2f\n", script, bare, *s / *b);
    };
    ratio("BM_ScriptWebViewFirstResult/iterations:20", "BM_BareWebViewFirstResult/iterations:20");
    ratio("BM_ScriptWebViewFirstAnd100/iterations:10", "BM_BareWebViewFirstAnd100/iterations:10");
    ratio("BM_ScriptWebView100Further/iterations:10/manual_time", "BM_BareWebView100Further/iterations:10/manual_time");
    ratio("BM_ScriptWebView100FurtherWarm/iterations:10/manual_time", "BM_BareWebView100FurtherWarm/iterations:10/manual_time");
    return 0;
}
