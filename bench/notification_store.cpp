// The notification centre with 10,000 pending requests: scheduling one more and
// computing the next fire date (target: at most 50 ms), against reading the file alone.

#include "VelmoraKit/notifications/UserNotificationUserInfo.h"
#include "platform/UserNotificationCenter.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <filesystem>
#include <string>

using namespace velmora;

namespace {

// Times a store that already holds many pending requests, next to a bare read of its file.
// makeStore fills a file and leaves its path in storeURL, which the benchmarks read, so it has to
// run before them. request builds the entries both for the filling and for the timed additions.
// With --fill-only, main writes such a file to a given path and runs no benchmark.
constexpr int pendingCount = 10000;
std::filesystem::path storeURL;

// Six hours from now, so nothing fires while the agent's idleness is measured.
int quietHour() {
    GDateTime* now = g_date_time_new_now_local();
    // The remainder wraps past midnight: at 20:00 local time, 26 % 24 gives hour 2.
    int hour = (g_date_time_get_hour(now) + 6) % 24;
    g_date_time_unref(now);
    return hour;
}

platform::NotificationRequest request(int i) {
    platform::NotificationRequest r;
    r.identifier = "3F2504E0-4F89-11D3-9A0C-" + std::to_string(100000000 + i);
    r.content.title = "Water the plants";
    r.content.body = "Every Monday at 8:00, before the sun is on them";
    UserNotificationUserInfo info;
    info.scriptName = "Plants";
    info.openURL = "velmora:///run/Plants";
    info.sound = UserNotificationSound::Case::popup;
    // Integer division puts three neighbours in one group: requests 0, 1 and 2 share G-0.
    info.scheduleGroupIdentifier = "G-" + std::to_string(i / 3);
    info.scheduleFrequency = UserNotificationSchedule::Frequency::weekly;
    info.custom = {{"pot", i}, {"room", "kitchen"}};
    r.content.userInfo = info.rawRepresentation();
    // Static, so the clock is read once and the requests share one hour even if the run crosses
    // into the next.
    static const int hour = quietHour();
    r.trigger = platform::CalendarTrigger{{{}, {}, {}, {}, hour, i % 60, {}, 1 + i % 7}, true};
    return r;
}

void fill(const std::filesystem::path& url) {
    std::vector<platform::NotificationRequest> requests;
    for (int i = 0; i < pendingCount; ++i) requests.push_back(request(i));
    platform::UserNotificationCenter(url).add(requests);
}

void makeStore() {
    char* dir = g_dir_make_tmp("velmora-bench-XXXXXX", nullptr);
    storeURL = std::filesystem::path(dir) / "UserNotifications.json";
    g_free(dir);
    fill(storeURL);
}

void BM_ScheduleOneMoreAndComputeNextFireDate(benchmark::State& state) {
    platform::UserNotificationCenter center(storeURL);
    // Numbering starts past the filled range of 0 to 9999, so an added identifier never equals a
    // stored one.
    int next = pendingCount;
    for (auto _ : state) {
        center.add(request(next++));
        benchmark::DoNotOptimize(center.nextFireDate());
        state.PauseTiming();
        // next has already moved on, so next - 1 rebuilds the identifier just added: number 10000
        // in the first pass, when next is 10001. The paused timer keeps the removal out of the
        // figure.
        center.removePending({request(next - 1).identifier});  // back to 10,000
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(std::filesystem::file_size(storeURL));
}

void BM_ReadStoreFile(benchmark::State& state) {
    for (auto _ : state) {
        GError* error = nullptr;
        char* text = nullptr;
        gsize length = 0;
        g_file_get_contents(storeURL.c_str(), &text, &length, &error);
        benchmark::DoNotOptimize(text);
        g_free(text);
    }
}

void BM_ListAllPending(benchmark::State& state) {
    platform::UserNotificationCenter center(storeURL);
    for (auto _ : state) benchmark::DoNotOptimize(center.pendingRequests());
}

}  // namespace

BENCHMARK(BM_ScheduleOneMoreAndComputeNextFireDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoreFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAllPending)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // `--fill-only FILE`: writes the 10,000 requests into FILE for the agent's idle measurement.
    if (argc == 3 && std::string(argv[1]) == "--fill-only") {
        std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path());
        fill(argv[2]);
        return 0;
    }
    makeStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The parent is the temporary directory that makeStore created for this run.
    std::filesystem::remove_all(storeURL.parent_path());
    return 0;
}
