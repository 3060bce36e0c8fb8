#pragma once
// Access to the desktop's calendars, reminders and contacts, and the worker that
// does the store's work off the main thread.
//
// The desktop has no per-application permission for its calendars: access counts as
// granted once Evolution Data Server answers on the bus. Until then the status is
// "not determined" and the first call asks the bus (on the worker), so a missing
// service is an error the promise carries, never a hang. Tests install a gate of
// their own to reach the refused paths.

#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/Promise.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };
enum class AccessEntity { events, reminders, contacts };

class AccessGate {
public:
    virtual ~AccessGate() = default;
    virtual AuthorizationStatus status(AccessEntity entity) = 0;
    // Asks for access; `answer` runs once on a worker thread with an error, or with
    // whether access was granted.
    virtual void request(AccessEntity entity, std::function<void(std::exception_ptr error, bool granted)> answer) = 0;

    // The gate in use; the service gate unless a test set another. Main thread.
    static std::shared_ptr<AccessGate> current();
    static void setCurrent(std::shared_ptr<AccessGate> gate);  // null: the service gate
};

// The serial worker of the calendar and reminder bridges, and the one of contacts.
platform::OperationQueue& calendarWorkQueue();
platform::OperationQueue& contactsOperationQueue();

platform::OperationQueue& queueFor(AccessEntity entity);

// Runs `work` on the worker and settles `promise` with its outcome on the main queue.
template <typename T>
void settleFromWorker(const Promise<T>& promise, const std::function<T()>& work) {
    try {
        if constexpr (std::is_void_v<T>) {
            work();
            platform::MainQueue::async([promise] { promise.resolve(); });
        } else {
            T value = work();
            platform::MainQueue::async([promise, value = std::move(value)]() mutable { promise.resolve(std::move(value)); });
        }
    } catch (...) {
        auto error = std::current_exception();
        platform::MainQueue::async([promise, error] { promise.reject(error); });
    }
}

// The access check every promise-returning member makes first: with access,
// `granted` runs on the worker; when undecided, it asks and runs `granted` (on the
// worker) after a grant, or `refused` (on the main queue) with the error; when
// refused before the call, the call throws `unauthorizedText`.
void withAccess(AccessEntity entity, const std::string& unauthorizedText, std::function<void()> granted,
                std::function<void(std::exception_ptr)> refused);

// withAccess for a promise settled by the outcome of `work`, on the main queue,
// always after the call returned.
template <typename T>
void performWithAccess(AccessEntity entity, const std::string& unauthorizedText, const Promise<T>& promise,
                       std::function<T()> work) {
    withAccess(
        entity, unauthorizedText, [promise, work] { settleFromWorker<T>(promise, work); },
        [promise](std::exception_ptr error) { promise.reject(error); });
}

}  // namespace velmora
