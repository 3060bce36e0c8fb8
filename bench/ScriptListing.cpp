// Listing 10,000 scripts with headers: folder listing, header parse, records and order,
// against the floor of reading the first 256 bytes of every file in the same process.
// The "ratio" counter is listing time / floor time (target: at most 2).

#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int scriptCount = 10000;
std::filesystem::path folder;

void makeScripts() {
    const char* colors[] = {"red", "blue", "teal", "deep-purple"};
    std::string body(1500, 'x');
    for (int i = 0; i < scriptCount; ++i) {
        std::ofstream out(folder / ("Script " + std::to_string(i) + ".js"), std::ios::binary);
        out << "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
            << "// icon-color: " << colors[i % 4] << "; icon-glyph: magic;\n"
            << "// " << body << "\nlog(" << i << ")\n";
    }
}

double readFloorSeconds() {
    auto start = std::chrono::steady_clock::now();
    char buffer[256];
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
        ::close(fd);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double listSeconds(std::size_t* count) {
    auto start = std::chrono::steady_clock::now();
    auto operation = std::make_shared<velmora::FetchLocalScriptDocumentsOperation>(folder);
    operation->start();
    auto sorted = velmora::FileRepresentationSorter::create()->sort(operation->result().value());
    *count = sorted.size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadFirst256BytesFloor(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(readFloorSeconds());
    state.counters["files"] = scriptCount;
}

void BM_ListScripts(benchmark::State& state) {
    double listing = 0, floor = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        double seconds = listSeconds(&count);
        state.SetIterationTime(seconds);
        listing += seconds;
        floor += readFloorSeconds();
    }
    state.counters["files"] = static_cast<double>(count);
    state.counters["ratio"] = floor > 0 ? listing / floor : 0;
}

BENCHMARK(BM_ReadFirst256BytesFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListScripts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // On disk (not tmpfs), in a private data folder for the defaults the order reads.
    std::string pattern = "/var/tmp/velmora-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 2;
    std::filesystem::path home(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    folder = home / "scripts";
    std::filesystem::create_directories(folder);
    velmora::platform::MainQueue::markMainThread();
    makeScripts();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
