#pragma once
// The file of the notification centre, which every process reads and changes: its
// format, read and written, and the change of it under a lock.
//
// The store file is one JSON document with one entry per line:
//
//   {"timeZone":"Europe/Berlin",
//   "pending":[
//   {"identifier":"…","fireDate":1767225600,"since":1767222000,"content":{…},"trigger":{…}},
//   …
//   ],
//   "delivered":[
//   {"identifier":"…","date":1767225600,"content":{…}},
//   …
//   ]}
//
// Each pending entry keeps the moment its trigger counts from and its fire date from
// that moment, computed in `timeZone`. Because every line starts with its identifier
// and its date, a change reads only those from each line and copies the rest as it
// is: scheduling into a store of thousands of requests parses one request, not all.
// The same store laid out otherwise (written by hand, by an older version) is read as
// JSON and written back in this layout; JSON of another shape is no store.

#include "platform/UserNotificationCenter.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform::notificationstore {

struct Entry {
    std::string identifier;
    std::optional<double> fireDate;  // pending: when it fires next
    std::string line;                // the entry's JSON text
};

struct Store {
    std::string timeZone;
    std::vector<Entry> pending, delivered;
    bool unreadable = false;  // the file exists but holds no store
    std::string problem;      // why, when unreadable ("it is larger than 16 MiB")
    bool rezoned = false;     // fire dates were computed anew for the reader's zone
};

struct PendingRequest {
    NotificationRequest request;
    double since = 0;
};

// The entry lines of a request pending since `since`, with its fire date in `zone`, and
// of one delivered at `date`.
Entry pendingEntry(const NotificationRequest& request, double since, const std::string& zone);
Entry deliveredEntry(const NotificationRequest& request, double date);

// The request of an entry line; none for a line that no longer reads as one.
std::optional<PendingRequest> parsePending(const Entry& entry);
std::optional<DeliveredNotification> parseDelivered(const Entry& entry);

// What a person is told of a store that cannot be read, naming the file and why.
std::string unreadableMessage(const std::filesystem::path& url, const Store& store);

// The store in the file at `url`, its fire dates computed anew at `now` where the time
// zone changed; unreadable, with the problem and the entries that still read, for a file
// there that cannot be read (larger than the bound of 16 MiB, no store, a key the store
// does not know, an entry that does not read, an I/O error).
// With `readEveryEntry`, each entry of the file as this store lays it out is read as
// a request too (a listing); without, only its identifier and date are.
Store readStore(const std::filesystem::path& url, double now = currentTime(), bool readEveryEntry = true);

// Runs `change` on the store under the exclusive lock and writes the result back
// atomically when `change` returns true, or when the fire dates were computed anew for
// another zone: they count from `now`, which a later reader must not move again.
// A store that cannot be read is left as it is and the change refused, naming the file
// and why; only when `keptAs` is given (the app putting back the list it read before)
// is it kept aside first, its new place in `keptAs`, and `change` gets an empty one.
// Throws UserNotificationCenterError.
void modifyStore(const std::filesystem::path& url, const std::function<bool(Store&)>& change, double now = currentTime(),
                 std::filesystem::path* keptAs = nullptr);

}  // namespace velmora::platform::notificationstore
