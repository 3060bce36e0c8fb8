// Lookups in the constant catalogs: names resolve through a once-built hash table,
// characters and search words are selected by position, and a text member read after
// its first lookup is a flag check and a copy.

#include "VelmoraKit/glyphs/GlyphSearch.h"
#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "VelmoraKit/localization/Localizable.h"

#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace velmora;

static void GlyphFromRawValue(benchmark::State& state) {
    const std::string names[] = {"magic", "american-sign-language-interpreting", "ad", "not-a-glyph"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ScriptIconGlyph::fromRawValue(names[i++ % 4]));
}
BENCHMARK(GlyphFromRawValue);

static void GlyphUnicode(benchmark::State& state) {
    auto glyph = ScriptIconGlyph::magic();
    for (auto _ : state) benchmark::DoNotOptimize(glyph.unicode());
}
BENCHMARK(GlyphUnicode);

static void GlyphSearchAllCases(benchmark::State& state) {
    auto all = ScriptIconGlyph::allCases();
    for (auto _ : state) benchmark::DoNotOptimize(filterGlyphs("arrow", all));
}
BENCHMARK(GlyphSearchAllCases);

static void LocalizableMemberRead(benchmark::State& state) {
    benchmark::DoNotOptimize(Localizable::tipJarTitle());  // the one lookup
    for (auto _ : state) benchmark::DoNotOptimize(Localizable::tipJarTitle().contents().size());
}
BENCHMARK(LocalizableMemberRead);

// A private data folder, so the benchmark never touches a user's real preferences.
static void usePrivateDataHome() {
    static const bool done = [] {
        std::string pattern = "/var/tmp/velmora-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        static std::string folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    (void)done;
}

static void UserDefaultsRead(benchmark::State& state) {
    usePrivateDataHome();
    platform::UserDefaults defaults("bench");
    defaults.set("key", "value");
    for (auto _ : state) benchmark::DoNotOptimize(defaults.string("key"));
}
BENCHMARK(UserDefaultsRead);

static void UserDefaultsWrite(benchmark::State& state) {
    usePrivateDataHome();
    platform::UserDefaults defaults("bench");
    std::int64_t i = 0;
    for (auto _ : state) defaults.set("counter", i++);
}
BENCHMARK(UserDefaultsWrite);

BENCHMARK_MAIN();
