#pragma once
// The one pending save request of the contacts classes.

#include "ContactStore.h"

#include <jsc/jsc.h>

namespace velmora {

// The changes queued for the next Contact.persistChanges(), in call order. Queued on
// the main thread, executed on the contacts worker: guarded, and a save takes only
// the changes that were queued when it started, so changes queued meanwhile stay,
// in their order.
class PendingSaveRequest {
public:
    static void add(ContactChange change);
    static void drop();
    // Executes the queued changes on the calling (worker) thread. Executed changes
    // leave the request; on a failure the failed change and those after it stay.
    static void execute();
    static size_t count();
};

// Drops the pending request when the first contacts class installs in `ctx`.
void dropPendingChangesOnceFor(JSCContext* ctx);

}  // namespace velmora
