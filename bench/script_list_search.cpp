// One keystroke in the scripts tab's search over 10,000 scripts: filtering all scripts
// for a new query, and narrowing the previous results for a query that only grew. The
// budget for either is one frame (16 ms).

#include "Velmora/scriptlist/model/ScriptListItems.h"

#include <benchmark/benchmark.h>

namespace {

velmora::FileRepresentationList manyScripts()
{
    const char* words[] = {"Weather", "Calendar", "Tools", "Peek", "Reminders", "Widget", "Backup", "Ünïcode"};
    velmora::FileRepresentationList list;
    for (int i = 0; i < 10000; ++i) {
        const std::string name = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i);
        list.push_back(std::make_shared<velmora::FileRepresentation>(
            i + 1, std::nullopt, "/scripts/" + name + ".js", std::make_shared<velmora::FileVariables>()));
    }
    return list;
}

void BM_SearchAllScripts(benchmark::State& state)
{
    const auto scripts = manyScripts();
    for (auto _ : state) {
        auto results = velmora::filterScripts(scripts, "cal");
        std::optional<velmora::FileRepresentationList> shown = std::move(results);
        benchmark::DoNotOptimize(velmora::ScriptListItems(scripts, shown, true).count());
    }
}
BENCHMARK(BM_SearchAllScripts)->Unit(benchmark::kMillisecond);

void BM_RefineSearch(benchmark::State& state)
{
    const auto scripts = manyScripts();
    const auto previous = velmora::filterScripts(scripts, "cal");
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::filterScripts(previous, "cale").size());
}
BENCHMARK(BM_RefineSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
