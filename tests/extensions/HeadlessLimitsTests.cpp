// The limits of headless runs, through the real executables: a script that holds the
// main thread still gets its time-out answer, and one that eats memory is stopped with a
// clean answer. "--test-deadline-ms" and "--test-memory-ceiling-mb" are the executables'
// test hooks that bring the limits within a moment.

#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "ProcessRunner.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {
using json = nlohmann::json;

json inlineIntent(const std::string& script) { return {{"intent", "RunScriptInlineIntent"}, {"script", script}}; }

json timeoutResponse() {
    // A script still busy at its time-out is told so, whatever output it had set.
    return {{"code", 101}, {"errorMessage", IntentScriptRunnerError::timeout().description()}};
}

json outOfMemoryResponse(int megabytes) {
    return {{"code", 101},
            {"errorMessage", "The script was stopped because it used more than " + std::to_string(megabytes) + " MB of memory."}};
}

// The whole of standard output must be one response: the watchdog and the normal path
// never both print.
// A failure response (the time-out's and the memory ceiling's are) ends the run with 1.
json onlyResponse(const test::ProcessResult& result) {
    EXPECT_FALSE(result.killed) << "still running after " << result.seconds << " s";
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    json response = json::parse(result.out, nullptr, false);
    const bool failed = response.is_object() && response.value("code", 0) == 101;
    EXPECT_EQ(result.exitStatus, failed ? 1 : 0) << result.err;
    return response;
}

const char* const memoryBomb = "let a = []; while (true) a.push(new Array(1e6).fill(1))";

// The real time-out of a Siri run, with nothing shortened: the busy loop never lets the
// run's own timer fire, the watchdog answers just after it.
TEST(HeadlessLimitsTest, BusyScriptGetsTheTimeOutResponseAtTheRealTimeOut) {
    auto result = test::runTool("velmora-intents", {}, inlineIntent("while (true) {}").dump(), std::chrono::seconds(40));
    EXPECT_EQ(onlyResponse(result), timeoutResponse());
    EXPECT_GE(result.seconds, 8.0);
}

TEST(HeadlessLimitsTest, ScriptsHoldingTheMainThreadGetTheTimeOutResponse) {
    struct Case { const char* name; const char* script; };
    const Case cases[] = {
        {"while evaluating", "while (true) {}"},
        {"after the first await", "await null; for (;;) {}"},
        {"in a timer callback", "Timer.schedule(10, false, () => { while (true) {} })"},
        {"after setting its output", "Script.setShortcutOutput('partial'); while (true) {}"},
        {"while logging", "while (true) log('spin')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = test::runTool("velmora-intents", {"--test-deadline-ms=1000"}, inlineIntent(c.script).dump(),
                                    std::chrono::seconds(30));
        EXPECT_EQ(onlyResponse(result), timeoutResponse());
    }
}

TEST(HeadlessLimitsTest, MemoryCeilingStopsTheRunWithAnErrorResponse) {
    struct Case { const char* name; std::string script; json response; };
    const Case cases[] = {
        {"arrays without end", memoryBomb, outOfMemoryResponse(128)},
        {"typed arrays without end", "let a = []; while (true) a.push(new Uint8Array(1 << 24).fill(1))",
         outOfMemoryResponse(128)},
        {"in a timer callback",
         std::string("Timer.schedule(10, false, () => { ") + memoryBomb + " }); await new Promise(() => {})",
         outOfMemoryResponse(128)},
        // Doubling a string hits the engine's own length limit long before the ceiling.
        {"a doubling string", "let s = 'x'; while (true) s += s",
         json{{"code", 101}, {"errorMessage", "Error: RangeError: Out of memory"}}},
        {"a script within the ceiling", "return new Array(1e6).fill(1).length",
         json{{"code", 4},
              {"output", {{"fileName", "output.txt"}, {"typeIdentifier", "public.plain-text"}, {"data", "MTAwMDAwMA=="}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = test::runTool("velmora-intents", {"--test-memory-ceiling-mb=128"}, inlineIntent(c.script).dump(),
                                    std::chrono::seconds(60));
        EXPECT_EQ(onlyResponse(result), c.response);
    }
}

// Lines reach standard error as they are logged: those logged before a run was stopped
// (by its time-out or by the memory ceiling) are there, in order, with the stop's
// response unchanged on standard output.
TEST(HeadlessLimitsTest, LinesLoggedBeforeAStopStillArrive) {
    struct Case { const char* name; std::string script; std::string hook; json response; std::string lines; };
    const Case cases[] = {
        {"busy", "log('one'); logWarning('two'); logError('three'); while (true) {}", "--test-deadline-ms=1000",
         timeoutResponse(), "one\nwarning: two\nerror: three\n"},
        {"busy in a timer", "Timer.schedule(10, false, () => { log('in the timer'); while (true) {} }); log('first')",
         "--test-deadline-ms=1000", timeoutResponse(), "first\nin the timer\n"},
        {"greedy", std::string("log('before'); ") + memoryBomb, "--test-memory-ceiling-mb=128", outOfMemoryResponse(128),
         "before\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = test::runTool("velmora-intents", {c.hook}, inlineIntent(c.script).dump(), std::chrono::seconds(60));
        EXPECT_EQ(onlyResponse(result), c.response);
        EXPECT_EQ(result.err, c.lines);
    }
}

// A line logged before a busy stretch is on standard error while the script is still
// busy: the script spins until a file exists, which the test makes only once it has read
// the line. Were the line held back until the script yields, it would never come, and the
// run would end at its time-out with nothing on standard error.
TEST(HeadlessLimitsTest, ALineArrivesWhileTheScriptIsStillBusy) {
    auto marker = test::makeTempDir("busy stretch") / "go on";
    const std::string script = "const fm = FileManager.local(); log('waiting');\n"
                               "while (!fm.fileExists(" + json(marker.string()).dump() + ")) {}\n"
                               "log('released'); return 'done'";
    const std::string path = std::string(VELMORA_BIN_DIR) + "/velmora-intents";
    const char* argv[] = {path.c_str(), nullptr};
    GError* error = nullptr;
    auto process = adoptGRef(g_subprocess_newv(argv,
                                               GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDERR_PIPE),
                                               &error));
    ASSERT_TRUE(process) << (error ? error->message : "");
    // Ends the process should an assertion leave it running.
    struct Stopper {
        GSubprocess* process;
        ~Stopper() {
            g_subprocess_force_exit(process);
            g_subprocess_wait(process, nullptr, nullptr);
        }
    } stopper{process.get()};
    const std::string request = inlineIntent(script).dump();
    GOutputStream* in = g_subprocess_get_stdin_pipe(process.get());
    ASSERT_TRUE(g_output_stream_write_all(in, request.data(), request.size(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(g_output_stream_close(in, nullptr, nullptr));
    auto errors = adoptGRef(g_data_input_stream_new(g_subprocess_get_stderr_pipe(process.get())));
    auto readLine = [&]() -> std::optional<std::string> {
        gsize length = 0;
        GCharPtr line(g_data_input_stream_read_line_utf8(errors.get(), &length, nullptr, nullptr));
        if (!line) return std::nullopt;
        return std::string(line.get(), length);
    };

    EXPECT_EQ(readLine(), "waiting");
    test::writeFile(marker, "");
    EXPECT_EQ(readLine(), "released");
    EXPECT_EQ(readLine(), std::nullopt);
    auto out = adoptGRef(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process.get())));
    gsize length = 0;
    GCharPtr response(g_data_input_stream_read_line_utf8(out.get(), &length, nullptr, nullptr));
    ASSERT_TRUE(response);
    EXPECT_EQ(json::parse(response.get(), nullptr, false)["code"], 4) << response.get();
    ASSERT_TRUE(g_subprocess_wait(process.get(), nullptr, nullptr));
    EXPECT_EQ(g_subprocess_get_exit_status(process.get()), 0);
}

TEST(HeadlessLimitsTest, RunScriptToolStopsBusyAndGreedyScripts) {
    auto folder = test::makeTempDir("run-script");
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> options;
        std::string message;
        std::string out;
    };
    const Case cases[] = {
        {"busy", "while (true) {}", {"--timeout", "1"},
         "velmora-run-script: the script did not end within its time-out (1 s)\n", ""},
        // Not busy, only never ending: the main loop's own wait ends it, with the same line.
        {"waiting for ever", "log('started')\nawait new Promise(() => {})", {"--timeout", "1"},
         "velmora-run-script: the script did not end within its time-out (1 s)\n", "started\n"},
        {"greedy", memoryBomb, {"--test-memory-ceiling-mb=128"},
         "velmora-run-script: The script was stopped because it used more than 128 MB of memory.\n", ""},
        // Lines logged before the stop are printed all the same.
        {"busy after logging", "log('started')\nlogWarning('spinning')\nwhile (true) {}", {"--timeout", "1"},
         "velmora-run-script: the script did not end within its time-out (1 s)\n", "started\nwarning: spinning\n"},
        {"greedy after logging", std::string("log('started')\n") + memoryBomb, {"--test-memory-ceiling-mb=128"},
         "velmora-run-script: The script was stopped because it used more than 128 MB of memory.\n", "started\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = folder / (std::string(c.name) + ".js");
        test::writeFile(file, c.script);
        auto arguments = c.options;
        arguments.push_back(file.string());
        auto result = test::runTool("velmora-run-script", arguments, "", std::chrono::seconds(60));
        EXPECT_FALSE(result.killed);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.message);
    }
    // Bad time-outs are bad usage.
    for (const char* timeout : {"0", "soon", "-1"}) {
        auto result = test::runTool("velmora-run-script", {"--timeout", timeout, (folder / "busy.js").string()});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << timeout;
    }
}

// A script file of gigabytes (sparse here) was read whole by each headless way in, until
// the memory ceiling stopped a run that had not started. It is refused by its size,
// unread, with a message that names that size and the bound; the low ceiling keeps a
// regression from taking a gigabyte.
TEST(HeadlessLimitsTest, AScriptFileLargerThanAScriptMayBeIsRefusedUnreadFromEveryWayIn) {
    auto scripts = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velmora" / "Documents";
    std::filesystem::create_directories(scripts);
    const std::string refused = "The script is 3072 MB, larger than the 8 MB a script may have.";
    const std::string justPast = "The script is 8.1 MB, larger than the 8 MB a script may have.";
    for (auto [name, size] : {std::pair{"Huge", std::uintmax_t(3) << 30}, std::pair{"JustPast", (std::uintmax_t(8) << 20) + 1}}) {
        test::writeFile(scripts / (std::string(name) + ".js"), "return 'ran'\n");
        std::filesystem::resize_file(scripts / (std::string(name) + ".js"), size);
    }
    const std::string ceiling = "--test-memory-ceiling-mb=256";
    for (auto [name, message] : {std::pair{"Huge", refused}, std::pair{"JustPast", justPast}}) {
        SCOPED_TRACE(name);
        auto intent = test::runTool("velmora-intents", {ceiling}, json{{"intent", "RunScriptIntent"}, {"fileName", name}}.dump(),
                                    std::chrono::seconds(60));
        EXPECT_EQ(onlyResponse(intent), (json{{"code", 101}, {"errorMessage", message}}));

        auto widget = test::runTool("velmora-widget", {"timeline", ceiling, "--family", "small", "--script", name}, "",
                                    std::chrono::seconds(60));
        EXPECT_FALSE(widget.killed);
        auto timeline = json::parse(widget.out, nullptr, false);
        ASSERT_TRUE(timeline.is_object()) << widget.out << widget.err;
        EXPECT_EQ(timeline["entries"][0]["view"], "error");
        EXPECT_EQ(timeline["entries"][0]["text"], message);
    }
    auto tool = test::runTool("velmora-run-script", {ceiling, (scripts / "Huge.js").string()}, "", std::chrono::seconds(60));
    EXPECT_EQ(tool.exitStatus, 2);
    EXPECT_EQ(tool.out, "");
    EXPECT_EQ(tool.err, "velmora-run-script: " + (scripts / "Huge.js").string() + " is 3072 MB, larger than the 8 MB a script may have\n");
}

// A time-out longer than the clocks count (a careless "no limit") still lets the run
// end on its own instead of being taken for one already past.
TEST(HeadlessLimitsTest, RunScriptToolWaitsForARunGivenAnEndlessTimeOut) {
    auto folder = test::makeTempDir("long time-out");
    const std::string script = (folder / "quick.js").string();
    test::writeFile(script, "await new Promise(done => Timer.schedule(50, false, done))\nlog('done')");
    for (const char* timeout : {"1e10", "1e300", "inf"}) {
        SCOPED_TRACE(timeout);
        auto result = test::runTool("velmora-run-script", {"--timeout", timeout, script}, "", std::chrono::seconds(30));
        EXPECT_FALSE(result.killed);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "done\nScript ended without error.\n");
        EXPECT_EQ(result.err, "");
    }
}

// The texts after the script are the script's own, even when they look like the tools'
// test hooks: they reach it whole, and the run keeps its limits.
TEST(HeadlessLimitsTest, TextsThatLookLikeTestHooksReachTheScript) {
    auto folder = test::makeTempDir("hook-like texts");
    const std::string script = (folder / "echo.js").string();
    test::writeFile(script, "await new Promise(done => Timer.schedule(50, false, done))\nlog(JSON.stringify(args.plainTexts))");
    auto result = test::runTool("velmora-run-script", {script, "--test-deadline-ms=1", "--test-memory-ceiling-mb=1"}, "",
                                std::chrono::seconds(30));
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "[\"--test-deadline-ms=1\",\"--test-memory-ceiling-mb=1\"]\nScript ended without error.\n");
}

// What the tools are given to read is read like any command's input, but only up to the
// memory a run may use: an endless device stops there with a line instead of filling
// memory (velmora-run-script takes only a file or a pipe), and a folder is no script.
TEST(HeadlessLimitsTest, InputTheToolsCannotReadIsRefusedWithALine) {
    auto folder = test::makeTempDir("unreadable input");
    const std::string script = (folder / "echo.js").string();
    test::writeFile(script, "log(JSON.stringify(args.plainTexts))");
    struct Case { const char* tool; std::vector<std::string> arguments; std::string input; std::string message; };
    const Case cases[] = {
        {"velmora-intents", {"--test-memory-ceiling-mb=8", "/dev/zero"}, "",
         "velmora-intents: the intent is larger than the 8 MB a run may use\n"},
        {"velmora-intents", {"--test-memory-ceiling-mb=8", "-"}, std::string((8 << 20) + 1, ' '),
         "velmora-intents: the intent is larger than the 8 MB a run may use\n"},
        {"velmora-intents", {folder.string()}, "", "velmora-intents: cannot read " + folder.string() + ": Is a directory\n"},
        // Refused by its kind before anything is read: under a small memory ceiling the
        // process would start close enough to it for the ceiling to speak first.
        {"velmora-run-script", {"/dev/zero"}, "", "velmora-run-script: cannot read /dev/zero: it is not a file or a pipe\n"},
        {"velmora-run-script", {folder.string()}, "", "velmora-run-script: cannot read " + folder.string() + ": Is a directory\n"},
        {"velmora-intents", {""}, "", "velmora-intents: cannot read : No such file or directory\n"},
        {"velmora-run-script", {""}, "", "velmora-run-script: cannot read : No such file or directory\n"},
        // A text that is not UTF-8 would reach the script as an empty text.
        {"velmora-run-script", {script, "ok", "caf\xe9"}, "", "velmora-run-script: text 2 is not UTF-8 text (byte 0xe9 at offset 3)\n"},
        {"velmora-run-script", {script, "\xff"}, "", "velmora-run-script: text 1 is not UTF-8 text (byte 0xff at offset 0)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + (" " + c.arguments.back()));
        auto result = test::runTool(c.tool, c.arguments, c.input, std::chrono::seconds(30));
        EXPECT_FALSE(result.killed);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message);
    }
    // A request of exactly the ceiling is read, and answered: it runs, or the ceiling
    // stops it like any run. Only a larger one is refused unread.
    auto exact = inlineIntent("return 'ok'").dump();
    exact += std::string((8 << 20) - exact.size(), ' ');
    auto result = test::runTool("velmora-intents", {"--test-memory-ceiling-mb=8", "-"}, exact, std::chrono::seconds(30));
    EXPECT_TRUE(onlyResponse(result).contains("code")) << result.out;
}

// velmora-run-script runs a regular file or what comes through a pipe (standard input
// as /dev/stdin, a FIFO), and of either no more than a script may hold: /dev/zero (or a
// link to it) was read until the memory of a run was full, a FIFO without a writer held
// the tool for ever, and a 9 MB script piped in ran though the same file by its path
// was refused.
TEST(HeadlessLimitsTest, RunScriptToolReadsAFileOrAPipeOfAtMostAScriptsSize) {
    auto folder = test::makeTempDir("script input");
    const auto zero = folder / "zero.js";
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto fifo = folder / "fifo.js";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int exitStatus;
        std::string out, err;
    };
    const Case cases[] = {
        {{"/dev/zero"}, "", 2, "", "velmora-run-script: cannot read /dev/zero: it is not a file or a pipe\n"},
        {{zero.string()}, "", 2, "", "velmora-run-script: cannot read " + zero.string() + ": it is not a file or a pipe\n"},
        {{"/dev/stdin"}, "log('piped')", 0, "piped\nScript ended without error.\n", ""},
        {{"--timeout", "1", fifo.string()}, "", 2, "",
         "velmora-run-script: nothing wrote " + fifo.string() + " to its end within the time-out (1 s)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        auto result = test::runTool("velmora-run-script", c.arguments, c.input, std::chrono::seconds(30));
        EXPECT_FALSE(result.killed);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    // 9 MB through a pipe, as `cat big.js | velmora-run-script /dev/stdin` gives it: refused
    // as the same file by its path is. (The writer meets a closed pipe: a shell's, not ours.)
    {
        const std::string tool = std::string(VELMORA_BIN_DIR) + "/velmora-run-script";
        const char* argv[] = {"sh", "-c", "head -c 9437184 /dev/zero | tr '\\0' / | \"$0\" /dev/stdin", tool.c_str(), nullptr};
        auto launcher = adoptGRef(g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
        g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
        g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
        auto piped = adoptGRef(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
        ASSERT_TRUE(piped);
        char* out = nullptr;
        char* err = nullptr;
        ASSERT_TRUE(g_subprocess_communicate_utf8(piped.get(), nullptr, nullptr, &out, &err, nullptr));
        EXPECT_EQ(g_subprocess_get_exit_status(piped.get()), 2);
        EXPECT_EQ(std::string(out ? out : ""), "");
        EXPECT_EQ(std::string(err ? err : ""), "velmora-run-script: /dev/stdin is larger than the 8 MB a script may have\n");
        g_free(out);
        g_free(err);
    }
    // A FIFO whose writer comes is read to its end and run. The writer waits for the
    // tool to open it as a reader, but not for ever (a tool that never does fails below).
    std::thread writer([&] {
        for (int attempt = 0; attempt < 3000; ++attempt) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const std::string script = "log('through the fifo')";
            EXPECT_EQ(::write(fd, script.data(), script.size()), ssize_t(script.size()));
            ::close(fd);
            return;
        }
    });
    auto result = test::runTool("velmora-run-script", {fifo.string()}, "", std::chrono::seconds(30));
    writer.join();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "through the fifo\nScript ended without error.\n");
}

}  // namespace
}  // namespace velmora
