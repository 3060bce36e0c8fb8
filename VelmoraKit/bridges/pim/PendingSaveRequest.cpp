#include "PendingSaveRequest.h"

#include <glib-object.h>

#include <deque>
#include <mutex>

namespace velmora {

namespace {

std::mutex& pendingMutex() {
    static std::mutex mutex;
    return mutex;
}
std::deque<ContactChange>& pendingChanges() {
    static std::deque<ContactChange> changes;
    return changes;
}
// Bumped whenever the request is dropped, so a save that was running then does not
// remove changes queued after the drop.
uint64_t& pendingGeneration() {
    static uint64_t generation = 0;
    return generation;
}

}  // namespace

void PendingSaveRequest::add(ContactChange change) {
    std::lock_guard lock(pendingMutex());
    pendingChanges().push_back(std::move(change));
}

void PendingSaveRequest::drop() {
    std::lock_guard lock(pendingMutex());
    pendingChanges().clear();
    ++pendingGeneration();
}

size_t PendingSaveRequest::count() {
    std::lock_guard lock(pendingMutex());
    return pendingChanges().size();
}

void PendingSaveRequest::execute() {
    std::vector<ContactChange> taken;
    uint64_t generation;
    {
        std::lock_guard lock(pendingMutex());
        taken.assign(pendingChanges().begin(), pendingChanges().end());
        generation = pendingGeneration();
    }
    size_t done = 0;
    auto forget = [&] {
        std::lock_guard lock(pendingMutex());
        if (pendingGeneration() != generation) return;
        for (size_t i = 0; i < done && !pendingChanges().empty(); ++i) pendingChanges().pop_front();
    };
    try {
        for (const auto& change : taken) {
            sharedContactStore()->execute(change);
            ++done;
        }
    } catch (...) {
        // Changes already made are not made twice; the failed one and those after it stay.
        forget();
        throw;
    }
    forget();
}

// A new context (a run, or a module) starts with nothing queued: the hooks run when
// each context is made once the contacts classes are loaded, and on first use in the
// context that loads them. Whichever of the three classes comes first in a context
// drops what an earlier context left; the later ones keep what this context queued
// meanwhile.
void dropPendingChangesOnceFor(JSCContext* ctx) {
    static const GQuark marked = g_quark_from_static_string("velmora-contacts-installed");
    if (g_object_get_qdata(G_OBJECT(ctx), marked)) return;
    g_object_set_qdata(G_OBJECT(ctx), marked, GINT_TO_POINTER(1));
    PendingSaveRequest::drop();
}

}  // namespace velmora
