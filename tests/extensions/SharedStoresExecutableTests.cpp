// The stores the headless programs share, written by many of them at once: velmora-intents
// runs and widget timeline runs each loading a cookie from a local server, and intents
// each making a bookmark. Every entry whose program reported success is there afterwards.

#include "VelmoraKit/storage/FileBookmarksStore.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/AppGroup.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/prctl.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace velmora {
namespace {

// Sets many copies of the built programs against each other to show that writers working at once
// lose nothing. Each test lists its runs as ProgramRun values and hands the list to runTogether,
// which starts them as child processes and turns the main loop until they end. A result sits at
// the same index as its run. The tests check the exit statuses and read the store from this
// process, only after runTogether has returned. The cookie test also needs a CookieServer that
// outlives its runs.
struct ProgramRun {
    std::vector<std::string> argv;  // the program, by its name beside the tests, and its arguments
    // Written to the program's standard input, which is then closed. The intents take their JSON
    // request here; the widget runs get an empty string.
    std::string input;
};

// The defaults count as failure: a run that never started, or that a signal ended, keeps
// exitStatus -1 and so fails a check for 0.
struct Finished {
    bool done = false;
    int exitStatus = -1;
    std::string out, err;
};

// Starts every run at once and waits for all of them.
std::vector<Finished> runTogether(const std::vector<ProgramRun>& runs) {
    std::vector<GRef<GSubprocess>> processes;
    // Given its full size before the first start, because each callback holds a pointer to its
    // element and growing the vector would move them.
    std::vector<Finished> finished(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // A copy, since the program's name becomes a full path. It also owns the characters argv
        // points to, so it has to live until the spawn below.
        std::vector<std::string> arguments = runs[i].argv;
        arguments[0] = std::string(VELMORA_BIN_DIR) + "/" + arguments[0];
        std::vector<const char*> argv;
        for (const auto& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        auto launcher = adoptGRef(g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
        // Without a display to connect to, the programs have to manage headless even when the
        // tests run on a desktop.
        g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
        g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
        GError* error = nullptr;
        auto process = adoptGRef(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
        if (!process) {
            // Marked done, as no callback will come for this run and the wait below would
            // otherwise last its full time.
            finished[i].done = true;
            finished[i].err = error ? error->message : "spawn failed";
            if (error) g_error_free(error);
            processes.emplace_back();
            continue;
        }
        g_subprocess_communicate_utf8_async(
            process.get(), runs[i].input.c_str(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* run = static_cast<Finished*>(data);
                char *out = nullptr, *err = nullptr;
                // Fails, among other cases, when the output is not valid UTF-8; out and err then
                // stay empty, but the run still counts as done.
                if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, &err, nullptr)) {
                    run->out = out ? out : "";
                    run->err = err ? err : "";
                }
                g_free(out);
                g_free(err);
                // GLib allows the exit getters only once a wait has returned.
                g_subprocess_wait(G_SUBPROCESS(source), nullptr, nullptr);
                if (g_subprocess_get_if_exited(G_SUBPROCESS(source))) run->exitStatus = g_subprocess_get_exit_status(G_SUBPROCESS(source));
                run->done = true;
            },
            &finished[i]);
        processes.push_back(std::move(process));
    }
    // The callbacks are delivered by this same main loop, so finished is filled in while the
    // condition is being polled and needs no lock.
    const bool ended = platform::MainQueue::runUntil(
        [&] {
            for (const auto& run : finished)
                if (!run.done) return false;
            return true;
        },
        test::scaledTimeout(240000));
    if (!ended)
        for (auto& process : processes)
            if (process) g_subprocess_force_exit(process.get());
    // After a forced exit the callbacks are still to come, and they write into finished, so the
    // loop turns on to let them arrive. When the runs had ended by themselves the condition
    // already holds.
    platform::MainQueue::runUntil(
        [&] {
            for (const auto& run : finished)
                if (!run.done) return false;
            return true;
        },
        test::scaledTimeout(10000));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(ended) << "runs did not end";
    return finished;
}

// A server on 127.0.0.1 in a process of its own (the test's main loop waits for the
// runs): /set?name=N answers with a lasting cookie N.
class CookieServer {
public:
    CookieServer() {
        // Port 0 lets the system pick a free port, and the first line printed tells which. The
        // flush matters: Python buffers output to a pipe, and the constructor would wait for a
        // line that never left the buffer.
        const char* program =
            "import http.server, sys\n"
            "class H(http.server.BaseHTTPRequestHandler):\n"
            "    def do_GET(self):\n"
            "        name = self.path.split('name=')[1]\n"
            "        self.send_response(200)\n"
            "        self.send_header('Set-Cookie', name + '=1; Max-Age=3600; Path=/')\n"
            "        self.send_header('Content-Length', '2')\n"
            "        self.end_headers()\n"
            "        self.wfile.write(b'ok')\n"
            "    def log_message(self, *a): pass\n"
            "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
            "print(s.server_address[1], flush=True)\n"
            "s.serve_forever()\n";
        auto launcher = adoptGRef(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
        // A test that crashes takes its server with it.
        g_subprocess_launcher_set_child_setup(
            launcher.get(), [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, nullptr);
        const char* argv[] = {"/usr/bin/python3", "-c", program, nullptr};
        process_ = adoptGRef(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
        if (!process_) return;
        auto lines = adoptGRef(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
        // Blocks until the port line arrives, by which time the socket is already listening. If
        // the interpreter ends early the line is null and port_ stays 0, which the test takes as a
        // failed start.
        char* line = g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr);
        if (line) port_ = std::atoi(line);
        g_free(line);
    }
    ~CookieServer() {
        if (!process_) return;
        // The wait after the kill reaps the process, so it is gone before the next test starts.
        g_subprocess_force_exit(process_.get());
        g_subprocess_wait(process_.get(), nullptr, nullptr);
    }
    int port() const { return port_; }

private:
    GRef<GSubprocess> process_;
    int port_ = 0;
};

// The names of the cookies in the jar the programs share.
std::set<std::string> cookieNames() {
    std::set<std::string> names;
    const auto text = test::readFile(platform::AppGroup::containerURL() / "Library" / "Cookies" / "cookies.txt");
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Without a final newline end is the text's size, so start passes it and the loop stops.
        start = end + 1;
        // In this format a leading # makes a comment, except for #HttpOnly_, which prefixes the
        // domain of a real cookie.
        if (line.empty() || (line[0] == '#' && line.rfind("#HttpOnly_", 0) != 0)) continue;
        std::vector<std::string> fields;
        // Keeps empty fields, the last one too, so a cookie with an empty value still has seven.
        for (std::size_t at = 0;;) {
            auto tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        // The fields are domain, subdomain flag, path, secure flag, expiry, name and value, so for
        // intent0=1 fields[5] is "intent0".
        if (fields.size() >= 7) names.insert(fields[5]);
    }
    return names;
}

TEST(SharedStores, IntentsAndWidgetRunsLoadingAtOnceKeepEveryCookie) {
    CookieServer server;
    ASSERT_GT(server.port(), 0) << "the server did not start";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/set?name=";
    // One script serves the ten widget runs: the port is written into it, and the cookie's name
    // comes from each run's parameter.
    test::writeFile(ScriptDocumentLocator::preferredDirectoryURL() / "Cookie Widget.js",
                    "await new Request('" + base + "' + args.widgetParameter).loadString()\n"
                    "Script.setWidget(new ListWidget())\n");
    std::vector<ProgramRun> runs;
    std::set<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "intent" + std::to_string(i);
        runs.push_back({{"velmora-intents"},
                        json{{"intent", "RunScriptInlineIntent"},
                             {"script", "await new Request('" + base + name + "').loadString()\nSpeech.speak('loaded')"}}
                            .dump()});
        expected.insert(name);
    }
    for (int i = 0; i < 10; ++i) {
        const std::string name = "widget" + std::to_string(i);
        runs.push_back({{"velmora-widget", "timeline", "--family", "small", "--script", "Cookie Widget", "--parameter", name}, ""});
        expected.insert(name);
    }
    const auto finished = runTogether(runs);
    for (std::size_t i = 0; i < finished.size(); ++i) EXPECT_EQ(finished[i].exitStatus, 0) << i << ": " << finished[i].err;
    // Equal sets, 12 intent and 10 widget names: a lost cookie fails, and so does one that no run
    // here asked for.
    EXPECT_EQ(cookieNames(), expected);
}

TEST(SharedStores, IntentsMakingBookmarksAtOnceKeepEveryBookmark) {
    // A real folder, because a location that does not exist is refused. The bookmarks share it and
    // differ only by name, "Place 0" to "Place 19".
    const auto folder = test::makeTempDir("bookmarked");
    std::vector<ProgramRun> runs;
    for (int i = 0; i < 20; ++i)
        runs.push_back({{"velmora-intents"},
                        json{{"intent", "CreateFileBookmarkIntent"},
                             {"name", "Place " + std::to_string(i)},
                             {"location", {{"fileURL", "file://" + folder.string()}}}}
                            .dump()});
    const auto finished = runTogether(runs);
    // Created after the runs, so it cannot hold a list from before their writes.
    FileBookmarksStore store;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(finished[std::size_t(i)].exitStatus, 0) << finished[std::size_t(i)].err;
        EXPECT_TRUE(store.bookmarkExists("Place " + std::to_string(i))) << i;
    }
}

}  // namespace
}  // namespace velmora
