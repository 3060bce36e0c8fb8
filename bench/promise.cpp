// What a promise a bridge member returns costs the main thread: a script awaiting
// `later()` in a loop, each promise made when the member returns and resolved on a
// later turn of the main queue, against the same loop awaiting a script promise whose
// resolve function the main queue calls (`dispatch`). Both go through the main queue
// once per promise, so the difference is what making and settling a native promise
// costs. Reports main_cpu_us_per_promise: the main thread's CPU time per promise.

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/Executor.h"
#include "VelmoraKit/runtime/Promise.h"
#include "bench/ThreadCPU.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

using namespace velmora;

namespace {

constexpr int kPromises = 2000;

class BenchDeferredBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(BenchDeferredBridge)
public:
    static Promise<double> later(double value) {
        Promise<double> promise;
        platform::MainQueue::async([promise, value] { promise.resolve(value); });
        return promise;
    }
    static void declare(ClassBuilder<BenchDeferredBridge>& c) { c.staticMethod<&BenchDeferredBridge::later>("later"); }
};

VELMORA_INSTALL_BRIDGE(BenchDeferredBridge)

class Delegate : public ExecutorDelegate {
public:
    int ends = 0;
    std::optional<std::string> error;
    double cpuAtStart = 0, cpuAtEnd = 0;
    void executorDidLog(Executor&, LogLevel level, const std::string& message) override {
        if (level == LogLevel::info) (message == "start" ? cpuAtStart : cpuAtEnd) = threadCPUSeconds();
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& e) override {
        ++ends;
        error = e;
    }
};

void run(benchmark::State& state, const std::string& awaited) {
    const std::string source = "log('start'); let v = 0\n"
                               "for (let i = 0; i < " + std::to_string(kPromises) + "; i++) v += await " + awaited + "\n"
                               "log('end')\n";
    Delegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    double cpuSeconds = 0;
    for (auto _ : state) {
        const int before = delegate.ends;
        executor.execute({.source = source, .fileInfo = {std::nullopt, "/tmp", "Bench"}});
        if (!platform::MainQueue::runUntil([&] { return delegate.ends > before; }, 60000) || delegate.error) {
            state.SkipWithError(delegate.error.value_or("the script did not end").c_str());
            break;
        }
        cpuSeconds += delegate.cpuAtEnd - delegate.cpuAtStart;
    }
    state.counters["main_cpu_us_per_promise"] =
        benchmark::Counter(cpuSeconds * 1e6 / kPromises, benchmark::Counter::kAvgIterations);
    executor.setDelegate(nullptr);
}

void BM_BridgePromise(benchmark::State& state) { run(state, "BenchDeferred.later(i)"); }
void BM_ScriptPromise(benchmark::State& state) { run(state, "new Promise(ok => dispatch(() => ok(i)))"); }

BENCHMARK(BM_BridgePromise)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScriptPromise)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
