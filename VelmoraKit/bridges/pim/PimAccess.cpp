/*
 * Decides whether a store may be used and puts its work on the right worker queue. withAccess asks
 * the current gate for the status: known access queues the work at once, while undecided access
 * goes through the gate's request. The default gate's request probes the store on that same queue
 * and remembers success for each entity separately.
 */
#include "PimAccess.h"

#include "ContactStore.h"
#include "EventStore.h"

#include <atomic>

namespace velmora {

namespace {

// Access is granted once the service answered; after that a vanished service shows
// as the store's own errors (and the store reconnects).
class ServiceAccessGate final : public AccessGate {
public:
    AuthorizationStatus status(AccessEntity entity) override {
        return granted_[index(entity)].load() ? AuthorizationStatus::authorized : AuthorizationStatus::notDetermined;
    }

    void request(AccessEntity entity, std::function<void(std::exception_ptr, bool)> answer) override {
        queueFor(entity).addOperation([this, entity, answer] {
            try {
                if (entity == AccessEntity::contacts) sharedContactStore()->checkAvailable();
                else sharedEventStore()->checkAvailable();
            } catch (...) {
                answer(std::current_exception(), false);
                return;
            }
            // Set before the answer, so a status check made from the answer onward already sees
            // access as authorized. A failed probe leaves the flag unset, and the next call probes
            // again.
            granted_[index(entity)] = true;
            answer(nullptr, true);
        });
    }

private:
    static size_t index(AccessEntity entity) { return size_t(entity); }
    // Indexed by the AccessEntity value, so a new entity needs a new slot. Atomic because the
    // worker sets a flag that status() may read on another thread.
    std::atomic<bool> granted_[3] = {false, false, false};
};

std::shared_ptr<AccessGate>& installedGate() {
    static std::shared_ptr<AccessGate> gate;
    return gate;
}

}  // namespace

std::shared_ptr<AccessGate> AccessGate::current() {
    static std::shared_ptr<AccessGate> serviceGate = std::make_shared<ServiceAccessGate>();
    return installedGate() ? installedGate() : serviceGate;
}

void AccessGate::setCurrent(std::shared_ptr<AccessGate> gate) { installedGate() = std::move(gate); }

void withAccess(AccessEntity entity, const std::string& unauthorizedText, std::function<void()> granted,
                std::function<void(std::exception_ptr)> refused) {
    auto gate = AccessGate::current();
    switch (gate->status(entity)) {
    case AuthorizationStatus::authorized:
        queueFor(entity).addOperation(std::move(granted));
        return;
    case AuthorizationStatus::notDetermined:
        gate->request(entity, [granted, refused, unauthorizedText](std::exception_ptr error, bool ok) {
            if (!error && ok) {
                // The answer already arrives on a worker thread, so the work runs right here
                // instead of being queued again.
                granted();
                return;
            }
            // A gate may refuse without giving an error; the caller's text then becomes the error,
            // so refused always receives one.
            if (!error) error = std::make_exception_ptr(LocalizedError(unauthorizedText));
            platform::MainQueue::async([refused, error] { refused(error); });
        });
        return;
    default:
        throw LocalizedError(unauthorizedText);
    }
}

platform::OperationQueue& calendarWorkQueue() {
    static auto* queue = new platform::OperationQueue(1, "velmora.calendar");  // lives for the process
    return *queue;
}

platform::OperationQueue& contactsOperationQueue() {
    static auto* queue = new platform::OperationQueue(1, "velmora.contacts");
    return *queue;
}

platform::OperationQueue& queueFor(AccessEntity entity) {
    // Events and reminders share one serial queue, so their work runs in the order it was queued;
    // contacts work does not wait behind it.
    return entity == AccessEntity::contacts ? contactsOperationQueue() : calendarWorkQueue();
}

}  // namespace velmora
