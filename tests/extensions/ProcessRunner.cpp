/*
 * Spawns a built executable with all three standard streams piped, then turns the main queue until
 * one asynchronous exchange has written the input and collected both outputs, or the limit passes.
 * The exchange's callback writes into a struct on this function's stack, so every path after a
 * successful spawn waits for it before returning. A spawn that fails returns early, with the
 * message in `err` and the exit status still -1.
 */
#include "ProcessRunner.h"

#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gio/gio.h>

namespace velmora::test {

ProcessResult runTool(const std::string& tool, const std::vector<std::string>& arguments, const std::string& input,
                      std::chrono::seconds limit, ToolDisplay display) {
    std::string path = std::string(VELMORA_BIN_DIR) + "/" + tool;
    // Borrows its strings from `path` and `arguments`, which must outlive the spawn; the closing
    // null marks the end.
    std::vector<const char*> argv{path.c_str()};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    gint64 started = g_get_monotonic_time();
    // The launcher copies this process's environment here, so variables a test set earlier reach
    // the tool, and the removals below touch only the child.
    auto launcher = adoptGRef(g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    if (display == ToolDisplay::none) {
        g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
        g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
    }
    auto process = adoptGRef(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
    ProcessResult result;
    if (!process) {
        result.err = error ? error->message : "spawn failed";
        if (error) g_error_free(error);
        return result;
    }
    struct Communication {
        bool done = false;
        char* out = nullptr;
        char* err = nullptr;
    } communication;
    auto cancellable = adoptGRef(g_cancellable_new());
    g_subprocess_communicate_utf8_async(
        process.get(), input.c_str(), cancellable.get(),
        [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
            auto* c = static_cast<Communication*>(data);
            GError* failure = nullptr;
            g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), asyncResult, &c->out, &c->err, &failure);
            if (failure) g_error_free(failure);
            // Set on failure too, cancellation included, since the waits below end only on this
            // flag.
            c->done = true;
        },
        &communication);
    auto limitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
    if (!platform::MainQueue::runUntil([&] { return communication.done; }, scaledTimeout(limitMs))) {
        result.killed = true;
        g_subprocess_force_exit(process.get());
        // Something it started may still hold the pipes: stop reading, and wait for the
        // callback, which writes into `communication`.
        if (!platform::MainQueue::runUntil([&] { return communication.done; }, 5000)) g_cancellable_cancel(cancellable.get());
        while (!communication.done) platform::MainQueue::runUntil([&] { return communication.done; }, 1000);
    }
    // The exit queries below are valid only once the process has ended.
    g_subprocess_wait(process.get(), nullptr, nullptr);
    // Microseconds to seconds: 2500000 gives 2.5.
    result.seconds = (g_get_monotonic_time() - started) / 1e6;
    result.out = communication.out ? communication.out : "";
    result.err = communication.err ? communication.err : "";
    g_free(communication.out);
    g_free(communication.err);
    // Death by a signal, as after the forced exit, gives -1.
    result.exitStatus = g_subprocess_get_if_exited(process.get()) ? g_subprocess_get_exit_status(process.get()) : -1;
    return result;
}

}  // namespace velmora::test
