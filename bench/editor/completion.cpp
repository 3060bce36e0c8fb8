// Completions on a 2,000-line script, on the analyzer's worker: the time from the
// request to the answer, with the median and the 95th percentile as counters.

#include "ScriptSource.h"

#include "Velmora/editor/model/LineEditing.h"
#include "Velmora/editor/model/TernCodeAnalyzer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>

using namespace velmora;

// Each sample runs from the request to the moment the waiting thread has the answer, so the
// hand-over between threads is counted.
static void BM_Completion(benchmark::State& state) {
    TernCodeAnalyzer analyzer(VELMORA_TERN_BUNDLE);
    std::promise<void> prepared;
    analyzer.prepare([&](auto) { prepared.set_value(); });
    // Waiting here keeps the analyzer's preparation out of the first sample.
    prepared.get_future().wait();
    // 2,000 lines are whole five-line blocks, so the added lines stand outside any open brace.
    const std::string text = benchmarkScript(2000) + "let fm = FileManager.local()\nfm.read";
    const size_t cursor = toUtf32(text).size();
    std::vector<double> samples;
    for (auto _ : state) {
        // A promise can be set only once, so each request gets its own.
        std::promise<size_t> answered;
        auto start = std::chrono::steady_clock::now();
        analyzer.analysis(text, cursor, cursor, [&](auto error, auto analysis) {
            answered.set_value(analysis ? analysis->completionsResult.completions.size() : 0);
        });
        // Blocking here also keeps the promise alive until the callback has set it.
        size_t count = answered.get_future().get();
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (count == 0) state.SkipWithError("no completions");
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    // With 60 samples this reads index 57, the 58th smallest.
    state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}
BENCHMARK(BM_Completion)->Unit(benchmark::kMillisecond)->Iterations(60);

BENCHMARK_MAIN();
