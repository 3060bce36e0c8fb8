/*
 * Keeps an app's pending and delivered notifications in one store file and moves requests from the
 * first list to the second as they fall due. Nothing is cached in the object beyond the file's
 * path, so a call works on what the file holds at that moment. Changes go through modifyStore with
 * a callback that edits the Store and answers whether there is something to write back. Listings
 * and the next fire date go through readableStore instead, which throws for a file that cannot be
 * read. A caller can then pass the requests it still knows to replaceUnreadableStore to start a
 * new store.
 */
#include "platform/UserNotificationCenter.h"

#include "platform/AppGroup.h"
#include "platform/NotificationStoreFile.h"
#include "platform/OperationQueue.h"

#include <algorithm>
#include <unordered_map>

namespace velmora::platform {

using namespace notificationstore;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A request without a trigger does not repeat. The generic lambda compiles only while each trigger
// type in the variant has a `repeats` member, so a new trigger type needs one too.
bool repeats(const NotificationRequest& request) {
    return request.trigger && std::visit([](const auto& t) { return t.repeats; }, *request.trigger);
}

// The store for a reader; throws, naming the file and the problem, for one that is there
// but cannot be read: an empty list would read as "no notifications".
// Only the listings need every request read; the next fire date is on each entry's line.
Store readableStore(const std::filesystem::path& url, bool readEveryEntry = true) {
    Store store = readStore(url, currentTime(), readEveryEntry);
    if (store.unreadable) throw UserNotificationCenterError(unreadableMessage(url, store));
    return store;
}

}  // namespace

const std::string UserNotificationCenter::keptAsideNoticeStore = "notifications";

// The queue is created on first use and never deleted, so code still running during process exit
// cannot find it already destroyed.
OperationQueue& UserNotificationCenter::workQueue() {
    static OperationQueue* queue = new OperationQueue(1, "notification centre");  // lives as long as the process
    return *queue;
}

UserNotificationCenter::UserNotificationCenter()
    : storeURL_(AppGroup::containerURL() / "Library" / "UserNotifications.json") {}

UserNotificationCenter::UserNotificationCenter(std::filesystem::path storeURL) : storeURL_(std::move(storeURL)) {}

void UserNotificationCenter::add(const NotificationRequest& request, double now) {
    add(std::vector<NotificationRequest>{request}, now);
}

void UserNotificationCenter::add(const std::vector<NotificationRequest>& requests, double now) {
    modifyStore(storeURL_, [&](Store& store) {
        // An index pays off for a batch; one request is looked up directly.
        std::unordered_map<std::string, size_t> index;
        // With duplicate identifiers in the store, emplace keeps the first position, the same one
        // the linear search for a single request finds.
        if (requests.size() > 1)
            for (size_t i = 0; i < store.pending.size(); ++i) index.emplace(store.pending[i].identifier, i);
        for (const auto& request : requests) {
            Entry entry = pendingEntry(request, now, store.timeZone);
            std::optional<size_t> found;
            if (requests.size() > 1) {
                if (auto it = index.find(request.identifier); it != index.end()) found = it->second;
            } else {
                for (size_t i = 0; i < store.pending.size() && !found; ++i)
                    if (store.pending[i].identifier == request.identifier) found = i;
            }
            // A known identifier is replaced in its slot, so the order of the pending list is
            // kept.
            if (found) {
                store.pending[*found] = std::move(entry);
            } else {
                // The index takes the size before the push, which is the new entry's position.
                // With 3 entries stored, a new "a" gets 3, and a second "a" later in the batch
                // then replaces slot 3 instead of being added twice.
                if (requests.size() > 1) index.emplace(request.identifier, store.pending.size());
                store.pending.push_back(std::move(entry));
            }
        }
        return true;
    });
}

std::vector<NotificationRequest> UserNotificationCenter::pendingRequests() const {
    std::vector<NotificationRequest> result;
    // Binding the loop to the member keeps the whole temporary Store alive until the loop ends.
    // Entries that do not parse are left out of the result.
    for (const auto& entry : readableStore(storeURL_).pending)
        if (auto p = parsePending(entry)) result.push_back(std::move(p->request));
    return result;
}

std::vector<DeliveredNotification> UserNotificationCenter::deliveredNotifications() const {
    std::vector<DeliveredNotification> result;
    for (const auto& entry : readableStore(storeURL_).delivered)
        if (auto d = parseDelivered(entry)) result.push_back(std::move(*d));
    return result;
}

// Returns where the unreadable file was kept, or none when the store could be read and was left
// alone. An entry already in the store wins over a passed request with its identifier, and since
// the check sees entries as they are added, the first of two passed duplicates wins.
std::optional<std::filesystem::path> UserNotificationCenter::replaceUnreadableStore(
    const std::vector<NotificationRequest>& pending, double now) {
    std::filesystem::path keptAs;
    modifyStore(
        storeURL_,
        [&](Store& store) {
            // modifyStore has to fill `keptAs` before it runs this callback, because the path is
            // what tells a replaced store from a readable one.
            if (keptAs.empty()) return false;  // the store reads: it stays as it is
            // The entries that still read, then those read before that are not among them.
            for (const auto& request : pending)
                if (std::none_of(store.pending.begin(), store.pending.end(),
                                 [&](const Entry& kept) { return kept.identifier == request.identifier; }))
                    store.pending.push_back(pendingEntry(request, now, store.timeZone));
            return true;
        },
        now, &keptAs);
    if (keptAs.empty()) return std::nullopt;
    return keptAs;
}

void UserNotificationCenter::removePending(const std::vector<std::string>& identifiers) {
    modifyStore(storeURL_, [&](Store& store) {
        // Identifiers that match nothing erase nothing, so the answer is false and the file is not
        // rewritten.
        return std::erase_if(store.pending, [&](const Entry& e) { return contains(identifiers, e.identifier); }) > 0;
    });
}

void UserNotificationCenter::removeAllPending() {
    modifyStore(storeURL_, [](Store& store) {
        if (store.pending.empty()) return false;
        store.pending.clear();
        return true;
    });
}

void UserNotificationCenter::removeDelivered(const std::vector<std::string>& identifiers) {
    modifyStore(storeURL_, [&](Store& store) {
        return std::erase_if(store.delivered, [&](const Entry& e) { return contains(identifiers, e.identifier); }) > 0;
    });
}

void UserNotificationCenter::removeAllDelivered() {
    modifyStore(storeURL_, [](Store& store) {
        if (store.delivered.empty()) return false;
        store.delivered.clear();
        return true;
    });
}

// Gives none when no pending entry has a fire date. A date already past is returned as it is, so
// the result can lie before the current time.
std::optional<double> UserNotificationCenter::nextFireDate() const {
    std::optional<double> earliest;
    for (const auto& entry : readableStore(storeURL_, false).pending)
        if (entry.fireDate && (!earliest || *entry.fireDate < *earliest)) earliest = entry.fireDate;
    return earliest;
}

// Rebuilds the pending list in its old order while moving due entries to the delivered list, and
// returns what was delivered in this call.
std::vector<DeliveredNotification> UserNotificationCenter::deliverDue(double now) {
    std::vector<DeliveredNotification> due;
    modifyStore(storeURL_, [&](Store& store) {
        std::vector<Entry> remaining;
        for (auto& entry : store.pending) {
            // A fire date equal to `now` is due: at 100, an entry for 100 is delivered and one for
            // 100.5 waits. Entries without a fire date stay pending.
            if (!entry.fireDate || *entry.fireDate > now) {
                remaining.push_back(std::move(entry));
                continue;
            }
            auto p = parsePending(entry);
            if (!p) continue;  // an entry that no longer reads is dropped
            // Delivering an identifier again replaces its earlier delivery.
            std::erase_if(store.delivered, [&](const Entry& d) { return d.identifier == entry.identifier; });
            store.delivered.push_back(deliveredEntry(p->request, now));
            due.push_back(DeliveredNotification{p->request, now});
            // Missed occurrences of a repeating request collapse into this one delivery.
            if (repeats(p->request)) remaining.push_back(pendingEntry(p->request, now, store.timeZone));
        }
        store.pending = std::move(remaining);
        return !due.empty();
    }, now);
    return due;
}

}  // namespace velmora::platform
