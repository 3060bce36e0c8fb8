// What Request costs over the HTTP library it drives, against a loopback server that
// runs in a thread of its own:
//   - 1,000 sequential `loadString()` calls from a script against the same loop of
//     libsoup requests made directly from C++ (target: at most 1.5x);
//   - one 100 MB `load()` against `curl -o /dev/null` of the same URL (target: at
//     most 1.3x), with the peak memory the load added (target: at most 3x the body).
// Prints each figure and the ratios after the benchmark table.

#include "VelmoraKit/runtime/Executor.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <map>
#include <string>
#include <thread>

using namespace velmora;

namespace {

// The script, data: URL and libsoup loops share this count, so their medians compare directly. The
// heading printed in main spells out 1,000 and must change with it.
constexpr int kSmallLoads = 1000;
constexpr size_t kLargeBody = size_t(100) * 1024 * 1024;

// A libsoup server on its own thread and main context, so serving never competes
// with the client's main loop.
class LoopbackServer {
public:
    // Returns only once the server is listening. The wait on `ready` also keeps the local promise
    // alive while the thread, which holds it by reference, still has to fill it.
    LoopbackServer() {
        // Touched now, so its pages count before any measurement begins.
        void* body = g_malloc(kLargeBody);
        std::memset(body, 'v', kLargeBody);
        // The bytes take over the g_malloc block rather than copying it. This must happen before
        // the thread starts, because the request handler reads `large_`.
        large_ = adoptGRef(g_bytes_new_take(body, kLargeBody));
        std::promise<std::string> address;
        auto ready = address.get_future();
        thread_ = std::thread([this, &address] { serve(address); });
        base_ = ready.get();
    }
    ~LoopbackServer() {
        // `loop_` is set by now because the constructor waited for serve() to publish the address,
        // which happens after the loop is made. Quitting lets serve() tear down its own objects
        // before the join returns.
        g_main_loop_quit(loop_);
        thread_.join();
    }
    std::string url(const char* path) const { return base_ + path; }

private:
    void serve(std::promise<std::string>& address) {
        GMainContext* context = g_main_context_new();
        // The server attaches its sources to the thread's default context. Without this push they
        // would land on the global context, which the client iterates, and both sides would share
        // one loop.
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        // A null path makes this the handler for every path: "/large" gets the big body, anything
        // else the five bytes of "hello".
        soup_server_add_handler(
            server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
                soup_server_message_set_status(message, 200, nullptr);
                if (std::string(path) == "/large") {
                    soup_message_headers_set_content_type(soup_server_message_get_response_headers(message),
                                                          "application/octet-stream", nullptr);
                    // Appending the GBytes shares the one 100 MB block, so serving it does not add
                    // another copy to the memory measured in this same process.
                    soup_message_body_append_bytes(soup_server_message_get_response_body(message),
                                                   static_cast<LoopbackServer*>(self)->large_.get());
                } else {
                    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "hello", 5);
                }
            },
            this, nullptr);
        // Port 0 lets the system pick a free port, so the real address has to be read back from
        // the server afterwards.
        soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(server);
        GCharPtr text(g_uri_to_string(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        std::string base = text.get();
        // Paths passed to url() start with '/'. A base that kept its slash would give "//large",
        // which the handler's exact comparison would not match.
        if (base.back() == '/') base.pop_back();
        // Published after listening but before the loop runs; a client that connects in between
        // waits in the socket's queue until the loop accepts it.
        address.set_value(base);
        g_main_loop_run(loop_);
        soup_server_disconnect(server);
        g_object_unref(server);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    GRef<GBytes> large_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::string base_;
};

// Made on the first call and never deleted, so the server thread serves until the process exits.
// main calls this first to keep the 100 MB fill out of every timing.
LoopbackServer& server() {
    static LoopbackServer* instance = new LoopbackServer();
    return *instance;
}

class CountingDelegate : public ExecutorDelegate {
public:
    int ends = 0;
    std::optional<std::string> error;
    void executorDidLog(Executor&, LogLevel level, const std::string& m) override {
        if (level == LogLevel::error) error = m;
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& e) override {
        ++ends;
        if (e) error = e;
    }
};

void runScript(Executor& executor, CountingDelegate& delegate, const std::string& source) {
    // The count is taken before execute(), so an end reported during that call is noticed too.
    const int before = delegate.ends;
    executor.execute({.source = source, .fileInfo = {std::nullopt, "/", "Bench"}});
    platform::MainQueue::runUntil([&] { return delegate.ends > before; }, 600000);
    if (delegate.error) std::fprintf(stderr, "script failed: %s\n", delegate.error->c_str());
}

void BM_ScriptLoadStringLoop(benchmark::State& state) {
    // Declared before the executor so that it is destroyed after it, since the executor is given a
    // pointer to it.
    CountingDelegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    const std::string url = server().url("/small");
    // Warm: the bridge library is loaded and a connection is open before timing.
    runScript(executor, delegate, "await new Request('" + url + "').loadString()");
    const std::string loop = "for (let i = 0; i < " + std::to_string(kSmallLoads) + "; i++) await new Request('" + url +
                             "').loadString()";
    for (auto _ : state) runScript(executor, delegate, loop);
    executor.cleanUp();
}
// Each repetition calls the function afresh and times one script of 1,000 loads. The repetitions
// are what produce the median RatioReporter collects; a single run would yield no such row.
BENCHMARK(BM_ScriptLoadStringLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

// The same loop on data: URLs, which never touch the network: what a load costs the
// runtime (the Request object, its promise, the await) before any HTTP is done.
void BM_ScriptDataURLLoop(benchmark::State& state) {
    CountingDelegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    runScript(executor, delegate, "await new Request('data:,hello').loadString()");
    const std::string loop = "for (let i = 0; i < " + std::to_string(kSmallLoads) +
                             "; i++) await new Request('data:,hello').loadString()";
    for (auto _ : state) runScript(executor, delegate, loop);
    executor.cleanUp();
}
BENCHMARK(BM_ScriptDataURLLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

void BM_LibsoupDirectLoop(benchmark::State& state) {
    // One session serves all the requests, so a connection can be kept open and reused between
    // them.
    GRef<SoupSession> session = adoptGRef(soup_session_new());
    const std::string url = server().url("/small");
    auto once = [&] {
        GRef<SoupMessage> message = adoptGRef(soup_message_new("GET", url.c_str()));
        bool done = false;
        std::string text;
        // A lambda passed as a C callback cannot capture, so its pointers travel in this struct.
        // It can live on the stack because `once` does not return before the callback has set
        // `done`.
        struct Wait {
            bool* done;
            std::string* text;
            SoupSession* session;
        } wait{&done, &text, session.get()};
        soup_session_send_and_read_async(
            session.get(), message.get(), G_PRIORITY_DEFAULT, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                GRef<GBytes> bytes = adoptGRef(soup_session_send_and_read_finish(w->session, result, nullptr));
                gsize size = 0;
                if (bytes) w->text->assign(static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)), size);
                *w->done = true;
            },
            &wait);
        while (!done) g_main_context_iteration(nullptr, TRUE);
        benchmark::DoNotOptimize(text);
    };
    // An untimed first request opens the connection, matching the warm-up of the script loop.
    once();
    for (auto _ : state)
        for (int i = 0; i < kSmallLoads; ++i) once();
}
BENCHMARK(BM_LibsoupDirectLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

// Finds the line that starts with `key`, colon included, and parses what follows: "VmRSS:   2048
// kB" gives 2048, as stol skips the blanks and stops at the unit. Gives 0 when no line matches.
long statusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// The highest value over all repetitions, not the median; kept outside the benchmark so main can
// print it at the end.
double peakAddedBytes = 0;

void BM_ScriptLoadLarge(benchmark::State& state) {
    CountingDelegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    const std::string url = server().url("/large");
    // A small load first, so that memory taken by first use of the bridge is already in `before`
    // and not charged to the large body.
    runScript(executor, delegate, "await new Request('" + server().url("/small") + "').load()");
    for (auto _ : state) {
        // The peak is measured from here: writing 5 resets the process's high-water mark.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmRSS:");
        runScript(executor, delegate,
                  "let d = await new Request('" + url + "').load(); if (d.getBytes === undefined) throw new Error()");
        const long peak = statusKilobytes("VmHWM:");
        // Both readings are in kB. With 200,000 before and a peak of 500,000, the load added
        // 307,200,000 bytes, about 293 MB or 2.93 times the body.
        peakAddedBytes = std::max(peakAddedBytes, double(peak - before) * 1024.0);
        state.PauseTiming();
        executor.cleanUp();
        state.ResumeTiming();
    }
    state.counters["peak_added_MB"] = peakAddedBytes / 1048576.0;
}
BENCHMARK(BM_ScriptLoadLarge)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_CurlLarge(benchmark::State& state) {
    const std::string url = server().url("/large");
    for (auto _ : state) {
        GErrorHolder error;
        GRef<GSubprocess> curl = adoptGRef(g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, error.out(), "curl", "-s", "-o",
                                                            "/dev/null", url.c_str(), nullptr));
        if (!curl) {
            state.SkipWithError("curl could not be started");
            return;
        }
        // Blocks this thread until curl exits, which works only because the server runs on
        // another. The time includes starting the process.
        g_subprocess_wait(curl.get(), nullptr, nullptr);
    }
}
BENCHMARK(BM_CurlLarge)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);


class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of the repetitions: this machine is shared, so single runs vary.
        for (const auto& run : runs) {
            // With repetitions the library also reports single runs and other aggregates such as
            // the mean; only the median is kept.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            // Keyed by the bare function name, without the iteration and repetition suffixes, so
            // main can look results up by it. The time comes in the run's own unit: 12.5 ms is
            // stored as 12,500,000.
            nanoseconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() *
                (run.time_unit == benchmark::kMillisecond ? 1e6 : run.time_unit == benchmark::kMicrosecond ? 1e3 : 1);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    benchmark::Initialize(&argc, argv);
    server();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& ns = reporter.nanoseconds;
    auto ratio = [&](const char* a, const char* b) {
        // A benchmark left out by a command-line filter has no entry, and then nothing is printed.
        // Checking count() first also keeps operator[] from inserting a zero.
        if (ns.count(a) && ns.count(b) && ns[b] > 0)
            std::printf("%-28s %12.1f ms\n%-28s %12.1f ms\nratio %.2fx\n\n", a, ns[a] / 1e6, b, ns[b] / 1e6, ns[a] / ns[b]);
    };
    std::printf("\n1,000 sequential loadString() against libsoup called directly (target: at most 1.5x):\n");
    ratio("BM_ScriptLoadStringLoop", "BM_LibsoupDirectLoop");
    if (ns.count("BM_ScriptDataURLLoop"))
        std::printf("of which the runtime's share (the same loop on data: URLs): %.1f ms\n\n", ns["BM_ScriptDataURLLoop"] / 1e6);
    std::printf("One 100 MB load() against curl -o /dev/null (target: at most 1.3x):\n");
    ratio("BM_ScriptLoadLarge", "BM_CurlLarge");
    // Stays zero when the large load was filtered out, and the memory line is then dropped.
    if (peakAddedBytes > 0)
        std::printf("Peak memory added by the 100 MB load: %.1f MB, %.2fx the body (target: at most 3x)\n",
                    peakAddedBytes / 1048576.0, peakAddedBytes / double(kLargeBody));
    benchmark::Shutdown();
    return 0;
}
