// A script's SFSymbol.named(): the name looked up in the symbol table and the symbol drawn
// for the first time at its default size (17 points), as the image a script takes. The
// table (some thousand bases and the icons they name) is read on the first look-up only:
// the first benchmark is that one look-up, the others take the table as read. A frame is
// 16 ms.

#include "VelmoraKit/bridges/drawing/SFSymbolBridge.h"
#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using velmora::SFSymbolBridge;
using velmora::SymbolCatalog;

// Names of each kind: an icon of the open icon set, its filled form, a composed form in a
// filled shape with a slash or badge, an installed icon, a letter in a shape, a currency sign.
const std::vector<std::string> kNames = {
    "quote.bubble.fill", "arrow.up", "person.crop.circle.badge.plus", "bell.slash.circle.fill",
    "cloud.sun.rain",    "battery.25", "a.circle.fill",              "eurosign.square.fill",
};

void BM_FirstLookUpReadsTheTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SymbolCatalog::resolve("figure.outdoor.cycle"));
}
// Registered first, so it runs first: the only look-up that reads the table.
BENCHMARK(BM_FirstLookUpReadsTheTable)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_LookUp(benchmark::State& state) {
    size_t turn = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SymbolCatalog::resolve(kNames[turn++ % kNames.size()]));
}
BENCHMARK(BM_LookUp)->Unit(benchmark::kMicrosecond);

// What SFSymbol.named() costs a script: the look-up and the first drawing.
void BM_NamedAndFirstDrawn(benchmark::State& state) {
    size_t turn = 0;
    for (auto _ : state) {
        auto symbol = SFSymbolBridge::named(kNames[turn++ % kNames.size()]);
        benchmark::DoNotOptimize(symbol);
    }
}
BENCHMARK(BM_NamedAndFirstDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
