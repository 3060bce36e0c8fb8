#include "platform/MainQueue.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>

namespace velmora::platform {
namespace {

// One GSource carries the whole queue, so posted work runs strictly in order
// (separate idle sources of equal priority are not guaranteed FIFO).
struct QueueState {
    std::mutex mutex;
    std::deque<MainQueue::Work> items;
    GSource* source = nullptr;
    gint64 busySince = 0;  // main thread only: when the queue last started being busy on end
};

// Work that keeps posting more (a script that dispatches itself again and again) keeps
// the queue due on end, and a script that posts a hundred thousand lines at once hands
// it one long batch; at its priority, which comes before drawing, the app would not
// draw again until that is done. After this long busy without a pause, the queue waits
// once behind every other source that is due, drawing and idle work included, then
// goes on in order.
constexpr gint64 kLongestBusySpanUs = 20000;

QueueState& state() {
    static auto* s = new QueueState;  // lives for the process; work may be posted during exit
    return *s;
}

std::atomic<std::thread::id> mainThreadId{};

gboolean dispatchQueue(GSource* source, GSourceFunc, gpointer) {
    auto& s = state();
    if (g_source_get_priority(source) != G_PRIORITY_DEFAULT) g_source_set_priority(source, G_PRIORITY_DEFAULT);
    std::deque<MainQueue::Work> batch;
    {
        std::lock_guard lock(s.mutex);
        batch.swap(s.items);
        g_source_set_ready_time(source, -1);
    }
    const gint64 busySince = s.busySince ? s.busySince : g_get_monotonic_time();
    // Work posted while this batch runs lands in the next dispatch, after the batch.
    while (!batch.empty()) {
        auto work = std::move(batch.front());
        batch.pop_front();
        if (work) work();
        if (!batch.empty() && g_get_monotonic_time() - busySince >= kLongestBusySpanUs) {
            // The rest of the batch goes back ahead of what was posted meanwhile.
            std::lock_guard lock(s.mutex);
            std::move(s.items.begin(), s.items.end(), std::back_inserter(batch));
            s.items.swap(batch);
            s.busySince = 0;
            g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
            g_source_set_ready_time(source, 0);
            return G_SOURCE_CONTINUE;
        }
    }
    bool more;
    {
        std::lock_guard lock(s.mutex);
        more = !s.items.empty();
    }
    const gint64 now = g_get_monotonic_time();
    if (!more) {
        s.busySince = 0;
    } else if (now - busySince >= kLongestBusySpanUs) {
        s.busySince = 0;
        g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
    } else {
        s.busySince = busySince;
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs queueFuncs = {nullptr, nullptr, dispatchQueue, nullptr, nullptr, nullptr};

GSource* ensureSource() {
    auto& s = state();
    if (!s.source) {
        s.source = g_source_new(&queueFuncs, sizeof(GSource));
        g_source_set_priority(s.source, G_PRIORITY_DEFAULT);
        g_source_set_name(s.source, "velmora main queue");
        g_source_attach(s.source, g_main_context_default());
    }
    return s.source;
}

}  // namespace

void MainQueue::markMainThread() {
    mainThreadId = std::this_thread::get_id();
}

bool MainQueue::isMainThread() {
    auto id = mainThreadId.load();
    // Before anyone claimed it, the first thread to ask is taken as the main one.
    if (id == std::thread::id{}) {
        markMainThread();
        return true;
    }
    return id == std::this_thread::get_id();
}

void MainQueue::async(Work work) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (mainThreadId.load() == std::thread::id{}) mainThreadId = std::this_thread::get_id();
    GSource* source = ensureSource();
    const bool wasEmpty = s.items.empty();
    s.items.push_back(std::move(work));
    // Making the source ready wakes the context, so only the first work of a batch
    // pays for it (each wake-up is a system call); later ones join the same dispatch.
    // While the queue is being dispatched the main thread is awake anyway.
    if (wasEmpty) g_source_set_ready_time(source, 0);
}

bool MainQueue::runUntil(const std::function<bool()>& done, int timeoutMs) {
    gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    auto* context = g_main_context_default();
    while (!done()) {
        gint64 now = g_get_monotonic_time();
        if (now >= deadline) break;
        // Wake at least at the deadline even when nothing else is pending.
        guint wake = g_timeout_add(guint((deadline - now) / 1000 + 1), [](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
        g_main_context_iteration(context, TRUE);
        if (auto* src = g_main_context_find_source_by_id(context, wake)) g_source_destroy(src);
    }
    return done();
}

void MainQueue::drain() {
    auto* context = g_main_context_default();
    while (g_main_context_iteration(context, FALSE)) {
    }
}

}  // namespace velmora::platform
