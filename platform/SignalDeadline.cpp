#include "platform/SignalDeadline.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <thread>

#include <unistd.h>

namespace velmora::platform {

void startSignalDeadline(std::chrono::milliseconds grace) {
    // A context of its own: GLib tells every watch of a signal, so the main loop's own
    // watches still quit the program normally, and this one counts from the same signal.
    GMainContext* context = g_main_context_new();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        GSource* source = g_unix_signal_source_new(signal);
        auto* data = new std::pair<int, std::chrono::milliseconds>(signal, grace);
        g_source_set_callback(
            source,
            +[](gpointer data) -> gboolean {
                auto [signal, grace] = *static_cast<std::pair<int, std::chrono::milliseconds>*>(data);
                std::this_thread::sleep_for(grace);
                _exit(128 + signal);
            },
            data, nullptr);
        g_source_attach(source, context);  // the handler is in place from here on
        g_source_unref(source);
    }
    std::thread([context] {
        for (;;) g_main_context_iteration(context, TRUE);
    }).detach();
}

}  // namespace velmora::platform
