// What a run costs: preparing a context with everything installed and running an
// empty script, against a bare engine context evaluating the same source; and one
// call of a simple bridge method against a call of a plain script function; one read
// of a bridge object's property against the same read on a plain object. Prints each
// figure and the ratios after the benchmark table.

#include "VelmoraKit/runtime/Executor.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace velmora;

namespace {

constexpr int kCalls = 1000000;

class CountingDelegate : public ExecutorDelegate {
public:
    int ends = 0;
    void executorDidLog(Executor&, LogLevel, const std::string&) override {}
    void executorDidRunScript(Executor&, const std::optional<std::string>&) override { ++ends; }
};

void BM_BareContextEmptyScript(benchmark::State& state) {
    for (auto _ : state) {
        GRef<JSCVirtualMachine> vm = adoptGRef(jsc_virtual_machine_new());
        GRef<JSCContext> ctx = adoptGRef(jsc_context_new_with_virtual_machine(vm.get()));
        OwnedValue result = js::adopt(jsc_context_evaluate(ctx.get(), "", 0));
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_BareContextEmptyScript)->Unit(benchmark::kMicrosecond);

void BM_PreparedRunEmptyScript(benchmark::State& state) {
    CountingDelegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    const Executor::FileInfo info{std::nullopt, "/", "Empty"};
    for (auto _ : state) {
        const int before = delegate.ends;
        executor.execute({.fileInfo = info});
        platform::MainQueue::runUntil([&] { return delegate.ends > before; }, 10000);
    }
    executor.cleanUp();
}
BENCHMARK(BM_PreparedRunEmptyScript)->Unit(benchmark::kMicrosecond);

// A prepared context in which loops of calls run.
class PreparedContext {
public:
    PreparedContext() {
        executor_.setDelegate(&delegate_);
        executor_.execute({.source = "await new Promise(() => {})", .fileInfo = {std::nullopt, "/", "Calls"}, .scriptName = "Calls"});  // stays alive
        platform::MainQueue::runUntil([&] { return executor_.mainContext() && jsc_context_get_value(executor_.mainContext(), "log"); }, 10000);
        context_ = GRef<JSCContext>(executor_.mainContext());
    }
    void run(const char* source) { js::adopt(jsc_context_evaluate(context_.get(), source, -1)); }

private:
    CountingDelegate delegate_;
    Executor executor_;
    GRef<JSCContext> context_;
};

// Times `kCalls` runs of `statement` in one loop of a prepared context, after `setup`.
void timeLoop(benchmark::State& state, const char* setup, const std::string& statement, const char* counter) {
    PreparedContext context;
    if (setup) context.run(setup);
    const std::string loop = "for (let i = 0; i < " + std::to_string(kCalls) + "; i++) " + statement;
    for (auto _ : state) context.run(loop.c_str());
    state.counters[counter] = kCalls;
}

void BM_BridgeMethodCalls(benchmark::State& state) { timeLoop(state, nullptr, "Script.name()", "calls"); }
BENCHMARK(BM_BridgeMethodCalls)->Unit(benchmark::kMillisecond);

// The function returns a fresh string like Script.name() does, and is kept from being
// inlined away by being replaced through a global.
void BM_PlainFunctionCalls(benchmark::State& state) {
    timeLoop(state, "globalThis.plainName = function() { return 'Calls' + '' }", "plainName()", "calls");
}
BENCHMARK(BM_PlainFunctionCalls)->Unit(benchmark::kMillisecond);

// Reading a property of a bridge object: here its method, as a script does before each
// call, against the same read on a plain object with the same prototype shape.
void BM_BridgePropertyReads(benchmark::State& state) {
    timeLoop(state, "globalThis.bridgeObject = Data.fromString('abc')", "bridgeObject.toBase64String", "reads");
}
BENCHMARK(BM_BridgePropertyReads)->Unit(benchmark::kMillisecond);

void BM_PlainPropertyReads(benchmark::State& state) {
    timeLoop(state, "globalThis.plainObject = Object.create({ toBase64String() { return '' } })", "plainObject.toBase64String", "reads");
}
BENCHMARK(BM_PlainPropertyReads)->Unit(benchmark::kMillisecond);

// Remembers each benchmark's time per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime() *
            (run.time_unit == benchmark::kMillisecond ? 1e6 : run.time_unit == benchmark::kMicrosecond ? 1e3 : 1);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& ns = reporter.nanoseconds;
    auto ratio = [&](const char* a, const char* b) {
        if (ns.count(a) && ns.count(b) && ns[b] > 0)
            std::printf("%-28s %12.1f us\n%-28s %12.1f us\nratio %.2fx\n\n", a, ns[a] / 1e3, b, ns[b] / 1e3, ns[a] / ns[b]);
    };
    std::printf("\nPrepared run against a bare context (target: at most 3x):\n");
    ratio("BM_PreparedRunEmptyScript", "BM_BareContextEmptyScript");
    std::printf("1,000,000 calls of Script.name() against a plain script function:\n");
    ratio("BM_BridgeMethodCalls", "BM_PlainFunctionCalls");
    std::printf("1,000,000 reads of a bridge object's method against the same read on a plain object:\n");
    ratio("BM_BridgePropertyReads", "BM_PlainPropertyReads");
    benchmark::Shutdown();
    return 0;
}
