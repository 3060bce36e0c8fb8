#pragma once
// Our notification centre: the pending notification requests of the app and the
// notifications already delivered, shared by every process (the app, the intents and
// widget extensions, the delivery agent).
//
// Desktop notification servers keep no list of what they showed and have no idea of
// a schedule, so both lists live in one JSON file in the app group
// ("Library/UserNotifications.json"). Every change is a read-modify-write under an
// exclusive flock with an atomic replace (written and fsynced first), so two processes
// changing the lists at once lose nothing and a writer killed midway leaves the old
// file. Adding a request whose identifier is pending already replaces that request.
//
// Each pending request keeps the moment it was added (or last delivered, for a
// repeating one) and its fire date computed from that moment, so a request that came
// due while nothing ran is still due at the next start, once. A one-off calendar
// trigger whose date had already passed when it was added is due at once as well. The
// delivery agent moves due requests to the delivered list under the same lock
// (`deliverDue`), so a request is delivered by one process only.
//
// Calendar triggers match local wall-clock time in the user's time zone, computed with
// ICU (`nextMatchingDate`). When the zone changes, a calendar trigger not yet due counts
// from that moment in the new zone, so a wall time the new zone passed before the move
// does not fire at once. All members may be called from any thread; each call opens
// the file anew.

#include "platform/NotificationCalendar.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

// What a notification plays: the desktop's default sound, or a named sound.
struct NotificationSoundSpec {
    bool isDefault = false;
    std::string named;  // a sound file name ("popup.caf") when not the default
    bool operator==(const NotificationSoundSpec&) const = default;
};

struct NotificationContent {
    std::string title, subtitle, body, threadIdentifier, categoryIdentifier;
    std::optional<int64_t> badge;
    std::optional<NotificationSoundSpec> sound;
    // The raw user-info dictionary (a JSON object).
    nlohmann::json userInfo = nlohmann::json::object();
    bool operator==(const NotificationContent&) const = default;
};

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
    // None: delivered as soon as possible.
    std::optional<NotificationTrigger> trigger;
    bool operator==(const NotificationRequest&) const = default;
};

struct DeliveredNotification {
    NotificationRequest request;
    double date = 0;  // seconds since 1970
};

// When a request added at `since` fires first: at once without a trigger, its trigger's
// next fire date, or at once for a one-off date that passed when it was added; none
// for a trigger that never fires.
inline std::optional<double> firstFireDate(const NotificationRequest& request, double since,
                                           const std::string& timeZone = {}) {
    return firstFireDate(request.trigger, since, timeZone);
}

class OperationQueue;

class UserNotificationCenter {
public:
    // The serial queue on which callers that must not block the main thread run their
    // store work (the file may hold thousands of requests).
    static OperationQueue& workQueue();

    // The app group's store.
    UserNotificationCenter();
    explicit UserNotificationCenter(std::filesystem::path storeURL);

    const std::filesystem::path& storeURL() const { return storeURL_; }
    // The name of this store's notices in KeptAsideNotices.
    static const std::string keptAsideNoticeStore;

    // Every change below (adding, removing, delivering) reads the store first: one that
    // is there but cannot be read is left as it is and the change refused with a
    // UserNotificationCenterError naming the file and why. Only replaceUnreadableStore,
    // the app's recovery, moves it.
    //
    // Adds a request, replacing a pending one with the same identifier; `now` is the
    // moment its trigger counts from. Throws UserNotificationCenterError.
    void add(const NotificationRequest& request, double now = currentTime());
    // Adds several requests in one change.
    void add(const std::vector<NotificationRequest>& requests, double now = currentTime());

    // Pending requests in the order they were first added; empty lists when there is no
    // store yet. Throws UserNotificationCenterError, naming the file and why, for a store
    // that cannot be read (larger than 16 MiB, no store, a list that is none, an entry
    // that does not read, an I/O error).
    std::vector<NotificationRequest> pendingRequests() const;
    std::vector<DeliveredNotification> deliveredNotifications() const;

    // When the store is there but cannot be read: keeps it aside for a person to look at
    // and writes in its place the entries that still read, then those of `pending`, the
    // requests read before, that are not among them, their triggers counting from `now`. Returns where the unreadable store was kept;
    // none when it reads (it is then left as it is). Throws UserNotificationCenterError.
    std::optional<std::filesystem::path> replaceUnreadableStore(const std::vector<NotificationRequest>& pending,
                                                                double now = currentTime());

    void removePending(const std::vector<std::string>& identifiers);
    void removeAllPending();
    void removeDelivered(const std::vector<std::string>& identifiers);
    void removeAllDelivered();

    // The earliest fire date of all pending requests (possibly in the past: overdue).
    // Throws as pendingRequests does.
    std::optional<double> nextFireDate() const;
    // Moves every request due at `now` to the delivered list (a repeating one stays
    // pending, counting from `now`) and returns what was delivered, in pending order.
    std::vector<DeliveredNotification> deliverDue(double now = currentTime());

private:
    std::filesystem::path storeURL_;
};

// JSON forms, shared with tests and tools.
nlohmann::json toJSON(const NotificationRequest& request);
std::optional<NotificationRequest> requestFromJSON(const nlohmann::json& value);

}  // namespace velmora::platform
