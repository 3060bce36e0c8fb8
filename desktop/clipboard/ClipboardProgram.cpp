#include "desktop/clipboard/ClipboardProgram.h"

#include "platform/GRef.h"
#include "platform/SiblingProgram.h"

#include <gio/gio.h>

#include <csignal>
#include <cstdio>

#include <pthread.h>

namespace velmora {

namespace {

// A copy is taken once the holder has set the clipboard; a display that answers nothing
// in this time is given up on.
constexpr guint kCopyTimeoutMilliseconds = 10000;

GRef<GSubprocess> start(const std::string& program, const char* verb, const char* kind) {
    const char* argv[] = {program.c_str(), verb, kind, nullptr};
    GErrorHolder error;
    auto flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    auto process = adoptGRef(g_subprocess_newv(argv, flags, error.out()));
    if (!process) std::fprintf(stderr, "velmora: cannot reach the clipboard: %s\n", error.message());
    return process;
}

}  // namespace

bool ClipboardProgramPasteboard::displayAvailable() {
    auto set = [](const char* name) {
        const char* value = g_getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void ClipboardProgramPasteboard::installWhereDisplayAvailable() {
    if (!displayAvailable()) return;
    platform::Pasteboard::setGeneral(std::make_shared<ClipboardProgramPasteboard>(platform::siblingProgram("velmora-clipboard")));
}

bool ClipboardProgramPasteboard::copy(const char* kind, const std::vector<uint8_t>& data) {
    auto process = start(program_, "copy", kind);
    if (!process) return false;
    GOutputStream* in = g_subprocess_get_stdin_pipe(process.get());
    // A holder that ended early must fail the copy, not end this program with SIGPIPE.
    sigset_t brokenPipe, previous;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    bool written = g_output_stream_write_all(in, data.data(), data.size(), nullptr, nullptr, nullptr) &&
                   g_output_stream_close(in, nullptr, nullptr);
    const struct timespec noWait {};
    while (sigtimedwait(&brokenPipe, nullptr, &noWait) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The holder says "copied" once the clipboard is its own, then stays on its own: it
    // is not waited for.
    struct Answer {
        bool done = false;
        std::string line;
    } answer;
    auto lines = adoptGRef(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process.get())));
    auto cancellable = adoptGRef(g_cancellable_new());
    // Waited for on a context of its own: the script's timers and callbacks on the main
    // context must not run inside its call to copy.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    g_data_input_stream_read_line_async(
        lines.get(), G_PRIORITY_DEFAULT, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            GCharPtr line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr));
            if (line) answer->line = line.get();
            answer->done = true;
        },
        &answer);
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(kCopyTimeoutMilliseconds);
    g_source_set_callback(
        timer, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &timedOut, nullptr);
    g_source_attach(timer, context);
    while (!answer.done && !timedOut) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!answer.done) {
        g_cancellable_cancel(cancellable.get());
        while (!answer.done) g_main_context_iteration(context, TRUE);
        g_subprocess_force_exit(process.get());
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return written && answer.line == "copied";
}

std::optional<std::vector<uint8_t>> ClipboardProgramPasteboard::paste(const char* kind) {
    auto process = start(program_, "paste", kind);
    if (!process) return std::nullopt;
    GBytes* out = nullptr;
    // The reader ends by itself: it waits for another program's content a second at most.
    auto nothing = adoptGRef(g_bytes_new(nullptr, 0));
    bool ok = g_subprocess_communicate(process.get(), nothing.get(), nullptr, &out, nullptr, nullptr);
    auto bytes = adoptGRef(out);
    if (!ok || !g_subprocess_get_if_exited(process.get()) || g_subprocess_get_exit_status(process.get()) != 0 || !bytes)
        return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    return std::vector<uint8_t>(data, data + size);
}

void ClipboardProgramPasteboard::setString(const std::string& text) {
    useRefused_ = !copy("text", std::vector<uint8_t>(text.begin(), text.end()));
    if (useRefused_) refused_.setString(text);
}

void ClipboardProgramPasteboard::setImage(const platform::PlatformImage& image) {
    auto png = image.pngData();
    useRefused_ = !png || !copy("image", *png);
    if (useRefused_) refused_.setImage(image);
}

std::optional<std::string> ClipboardProgramPasteboard::string() {
    if (useRefused_) return refused_.string();
    auto data = paste("text");
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

std::optional<platform::PlatformImage> ClipboardProgramPasteboard::image() {
    if (useRefused_) return refused_.image();
    auto data = paste("image");
    if (!data) return std::nullopt;
    return platform::PlatformImage::fromData(*data);
}

}  // namespace velmora
