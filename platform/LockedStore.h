#pragma once
// A store file that several processes read and change (the settings suites, the cloud
// key-value store, the notification and voice-shortcut stores), held for one
// read-modify-write: the exclusive lock on its lock file, taken for as long as the
// object lives, and the store's text read anew under it. Every change goes through
// here, so two writers in two processes take turns and neither loses the other's entry;
// readers need no lock, since the file is only ever replaced whole.

#include "platform/FileDescriptor.h"
#include "platform/StoreText.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::platform {

class LockedStore {
public:
    // Waits for the lock on `lockFile` ("FILE.lock" when none is given), making the
    // store's folder first. Throws std::system_error naming what could not be made,
    // opened or locked.
    explicit LockedStore(std::filesystem::path file, std::filesystem::path lockFile = {});

    const std::filesystem::path& file() const { return file_; }
    // The store as it stands now, at most `limit` bytes (readStoreText).
    StoreText read(std::size_t limit) const;
    // Moves a store that cannot be read out of the way for a person to look at
    // (platform::keepAside), says so on standard error and leaves the notice for the app
    // to show (KeptAsideNotices::forStore): `noticeStore` names the store to the app,
    // `problem` is the sentence a person reads, naming the file and why ("The voice
    // shortcuts in … could not be read: …."). Every store kept aside goes through here.
    // Returns where it went; throws std::system_error when it could not be moved: then
    // nothing may be written in its place.
    std::filesystem::path keepAside(const std::string& noticeStore, const std::string& problem) const;
    // Replaces the store with `text` (platform::replaceFileAtomically).
    FileDescriptor replace(std::string_view text, mode_t mode = 0600) const;

private:
    std::filesystem::path file_;
    FileDescriptor lock_;  // closing it releases the lock
};

}  // namespace velmora::platform
