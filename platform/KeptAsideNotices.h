#pragma once
// What the user has still to be told about stores kept aside. A store that could not be
// read (the settings, the voice shortcuts, the notifications, the cloud key-value store)
// is moved aside for a person to look at, by whichever process met it first, often one
// with no one to tell (a headless run, or the app before the screen that reports it was
// opened). The notice is written here, in the app group's Library/KeptAsideNotices.json,
// and stays until the app has shown it: a relaunch finds it again. LockedStore::keepAside
// writes every notice; forStore is the one way to find the list of a store.
//
//   {"notices":[{"store":"voiceShortcuts","problem":"…","keptAs":"/…/VoiceShortcuts.json.unreadable"}…]}
//
// The list is a store like the others: one that does not read (damaged, or written by
// hand with a key it does not know) is kept aside, and its own notice, under
// `keptAsideNoticeStore`, starts the new list.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct KeptAsideNotice {
    std::string store;             // which store: a name its reporter asks for
    std::string problem;           // why it could not be read, naming the file
    std::filesystem::path keptAs;  // where it went
    bool operator==(const KeptAsideNotice&) const = default;
};

class KeptAsideNotices {
public:
    // Library/KeptAsideNotices.json in the app group.
    KeptAsideNotices();
    explicit KeptAsideNotices(std::filesystem::path fileURL);
    // The list that holds the notices of the store at `storeURL`: the app group's for a
    // store inside the app group (its Library, its preferences and the Cloud folder in it,
    // which a sync client may share with other computers: the notice is this one's); a
    // store kept anywhere else (a test's folder) keeps its list in its own folder.
    static KeptAsideNotices forStore(const std::filesystem::path& storeURL);

    // The name of the notices about the list itself.
    static const std::string keptAsideNoticeStore;
    // Posted on NotificationCenter::defaultCenter(), on the recording thread, once a notice
    // was recorded; the object is null. Observers that show notices hop to the main queue.
    static const std::string didRecordNotification;

    // Adds a notice after those not shown yet; one that is there already (the same store,
    // problem and place) is not added again. Never throws: a notice that cannot be
    // written is logged instead (the store itself is safe, kept aside).
    void record(const KeptAsideNotice& notice) const;
    // Takes back a notice recorded for a file that then could not be moved.
    void withdraw(const KeptAsideNotice& notice) const;
    // The oldest notice about `store` not shown yet, taken off the list: its caller shows
    // it now. None when there is none, or when the list cannot be read or written.
    std::optional<KeptAsideNotice> take(const std::string& store) const;

private:
    std::filesystem::path fileURL_;
};

}  // namespace velmora::platform
