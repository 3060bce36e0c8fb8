/*
 * Keeps the time of the default main context's last turn in one atomic, written by a source that
 * never becomes ready and by direct noteTurn calls.
 */
#include "VelmoraKit/runtime/MainLoopTurns.h"

#include <glib.h>

#include <atomic>

namespace velmora::mainloop {

namespace {

std::atomic<gint64> lastTurn{0};

// A timeout of -1 puts no limit on the poll, so watching neither wakes the loop nor shortens its
// sleep.
gboolean noteAndWait(GSource*, gint* timeout) {
    noteTurn();
    *timeout = -1;
    return FALSE;
}

// Runs after the poll, so time the loop spent asleep does not count towards a stretch.
gboolean noteAndSleep(GSource*) {
    noteTurn();
    return FALSE;
}

gboolean neverReady(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

GSourceFuncs turnFuncs = {noteAndWait, noteAndSleep, neverReady, nullptr, nullptr, nullptr};

}  // namespace

void noteTurn() { lastTurn.store(g_get_monotonic_time(), std::memory_order_relaxed); }

void watchTurns() {
    static const bool watching = [] {
        noteTurn();
        GSource* source = g_source_new(&turnFuncs, sizeof(GSource));
        g_source_set_name(source, "velmora main loop turns");
        // Before every other source: a context stops preparing and checking sources of
        // lower priority than one that is ready.
        g_source_set_priority(source, G_MININT);
        g_source_attach(source, g_main_context_default());
        // The context has held its own reference since the attach, so the source lives on.
        g_source_unref(source);
        return true;
    }();
    (void)watching;
}

double secondsSinceLastTurn() {
    return double(g_get_monotonic_time() - lastTurn.load(std::memory_order_relaxed)) / G_USEC_PER_SEC;
}

}  // namespace velmora::mainloop
