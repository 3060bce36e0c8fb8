/*
 * Keeps the writes a run has pending and answers the callers waiting for them. Finishing a handle,
 * on whatever thread, leads to finished on the main thread, which answers once the last entry is
 * gone; otherwise the timer answers with what remains. Handles hold the list weakly, so one that
 * outlives it finishes without effect.
 */
#include "VelmoraKit/runtime/StoreWrites.h"

#include "VelmoraKit/runtime/RunScope.h"
#include "platform/MainQueue.h"

#include <glib.h>

namespace velmora {

StoreWrites::Write& StoreWrites::Write::operator=(Write&& other) noexcept {
    if (this != &other) {
        // The write held so far ends here; overwriting its id would leave it pending until the
        // timeout.
        finish();
        writes_ = std::move(other.writes_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void StoreWrites::Write::finish() {
    if (!id_) return;
    auto writes = std::exchange(writes_, {});
    const uint64_t id = std::exchange(id_, 0);
    // The list is the main thread's; a worker that finishes a write says so there.
    if (platform::MainQueue::isMainThread()) {
        if (auto list = writes.lock()) list->finished(id);
        return;
    }
    platform::MainQueue::async([writes, id] {
        if (auto list = writes.lock()) list->finished(id);
    });
}

StoreWrites::Write StoreWrites::begin(JSCContext* ctx, std::string description) {
    auto scope = RunScope::of(ctx);
    // The empty handle has id 0, which finish ignores; real ids start at 1.
    if (!scope || scope->hasEnded()) return {};
    auto writes = scope->state<StoreWrites>();
    const uint64_t id = writes->nextId_++;
    writes->pending_.emplace(id, std::move(description));
    return Write(writes, id);
}

void StoreWrites::whenFinished(std::chrono::milliseconds wait, std::function<void(std::vector<std::string>)> done) {
    if (pending_.empty()) {
        done({});
        return;
    }
    waiting_.push_back(std::move(done));
    if (timer_) return;
    std::weak_ptr<StoreWrites> weak = weak_from_this();
    // The source owns this copy and frees it through the destroy callback, whether it fires or is
    // removed early.
    auto* holder = new std::weak_ptr<StoreWrites>(weak);
    timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(wait.count()),
        [](gpointer data) -> gboolean {
            if (auto self = static_cast<std::weak_ptr<StoreWrites>*>(data)->lock()) {
                // Cleared first so that answer does not remove the source now dispatching, which
                // ends by its return value.
                self->timer_ = 0;
                self->answer(true);
            }
            return G_SOURCE_REMOVE;
        },
        holder, [](gpointer data) { delete static_cast<std::weak_ptr<StoreWrites>*>(data); });
}

void StoreWrites::finished(uint64_t id) {
    pending_.erase(id);
    if (pending_.empty()) answer(false);
}

void StoreWrites::answer(bool timedOut) {
    if (timer_) {
        g_source_remove(timer_);
        timer_ = 0;
    }
    std::vector<std::string> unfinished;
    if (timedOut)
        for (const auto& [id, description] : pending_) unfinished.push_back(description);
    // Taken out before the calls, since a callback may call whenFinished and append to waiting_
    // during the loop.
    auto waiting = std::exchange(waiting_, {});
    for (auto& done : waiting) done(unfinished);
}

void StoreWrites::runDidEnd() {
    if (timer_) {
        g_source_remove(timer_);
        timer_ = 0;
    }
    waiting_.clear();
    pending_.clear();
}

}  // namespace velmora
