// Giving 1,000 scripts without a header their header (what listing a folder of new
// scripts does), with more or fewer other processes on the machine: the check that no
// program still writes a script must not cost more for every process there is. The
// "processes" argument is how many idle processes this benchmark starts beside what
// runs already, each holding 32 descriptors open. Reports the wall time of the header
// writes and, as the "cpu_ms" counter, this thread's processor time for them. A second
// pair times the writers check alone, by lease and through the process table.

#include "VelmoraKit/storage/FileVariablesManager.h"
#include "platform/OpenForWriting.h"
#include "bench/ThreadCPU.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int scriptCount = 1000;
std::filesystem::path folder;

// Idle processes that hold descriptors open until this object ends (or this process
// does: they are killed with it).
class IdleProcesses {
public:
    explicit IdleProcesses(int count) {
        int release[2];
        if (::pipe(release) != 0) return;
        for (int i = 0; i < count; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::close(release[1]);
                for (int n = 0; n < 32; ++n) (void)!::open("/dev/null", O_RDONLY);
                char done;
                (void)!::read(release[0], &done, 1);
                ::_exit(0);
            }
            if (pid > 0) children_.push_back(pid);
        }
        ::close(release[0]);
        release_ = release[1];
    }
    ~IdleProcesses() {
        if (release_ >= 0) ::close(release_);
        for (pid_t pid : children_) ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> children_;
    int release_ = -1;
};

std::vector<std::filesystem::path> makeHeaderlessScripts() {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> scripts;
    for (int i = 0; i < scriptCount; ++i) {
        scripts.push_back(folder / ("Script " + std::to_string(i) + ".js"));
        std::ofstream(scripts.back(), std::ios::binary) << "log(" << i << ")\n";
    }
    return scripts;
}

void BM_WriteMissingHeaders(benchmark::State& state) {
    IdleProcesses others(static_cast<int>(state.range(0)));
    const velmora::FileVariables variables("magic", "blue", false, {});
    double cpu = 0;
    for (auto _ : state) {
        auto scripts = makeHeaderlessScripts();
        const auto started = std::chrono::steady_clock::now();
        const double startedCPU = threadCPUSeconds();
        for (const auto& script : scripts) velmora::FileVariablesManager::writeHeaderIfMissing(variables, script);
        cpu += threadCPUSeconds() - startedCPU;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
}

template <bool (*check)(const std::filesystem::path&)>
void BM_WritersCheck(benchmark::State& state) {
    IdleProcesses others(static_cast<int>(state.range(0)));
    auto scripts = makeHeaderlessScripts();
    for (auto _ : state)
        for (const auto& script : scripts) benchmark::DoNotOptimize(check(script));
    state.SetItemsProcessed(state.iterations() * scriptCount);
}

BENCHMARK(BM_WriteMissingHeaders)
    ->ArgName("processes")
    ->Arg(0)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WritersCheck<velmora::platform::isOpenForWriting>)
    ->Name("BM_WritersCheckByLease")
    ->ArgName("processes")
    ->Arg(0)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritersCheck<velmora::platform::isOpenForWritingInProcessTable>)
    ->Name("BM_WritersCheckInProcessTable")
    ->ArgName("processes")
    ->Arg(0)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // On disk (not tmpfs), as scripts are.
    std::string pattern = "/var/tmp/velmora-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 2;
    const std::filesystem::path home(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    folder = home / "scripts";

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
