#pragma once
// A store file that several processes read and change (the settings suites, the cloud
// key-value store, the notification and voice-shortcut stores, the widget list, the
// cookie jar, the notices of stores kept aside), held for one read-modify-write: the
// exclusive lock on its lock file, taken for as long as the object lives, and the
// store's text read anew under it. Every change goes through here, so two writers in two
// processes take turns and neither loses the other's entry; readers need no lock, since
// the file is only ever replaced whole.
//
// changeStore is the one sequence every store keeps, whatever its format: lock, read and
// check the whole store down to each entry, keep a store that does not read aside with
// its notice (or refuse the change), change, replace atomically.

#include "platform/FileDescriptor.h"
#include "platform/StoreText.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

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
    // The notice is recorded before the file moves, so a writer killed between the two
    // never leaves a file moved without one. Returns where it went; throws
    // std::system_error when it could not be moved: then nothing may be written in its
    // place, and the notice is taken back.
    std::filesystem::path keepAside(const std::string& noticeStore, const std::string& problem) const;
    // Replaces the store with `text` (platform::replaceFileAtomically).
    FileDescriptor replace(std::string_view text, mode_t mode = 0600) const;

private:
    std::filesystem::path file_;
    FileDescriptor lock_;  // closing it releases the lock
};

// A change of a store that could not be made: the text names the store's file and why.
class StoreChangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a store's text holds: every entry that reads, and why the store does not read
// when it does not (a key of another kind, an entry that does not read, text that is no
// store at all). A store with a problem keeps the entries that did read, to be written
// back once it is kept aside.
template <typename Store>
struct StoreReading {
    Store store;
    std::optional<std::string> problem;
};

// How one store is kept in its file.
template <typename Store>
struct StoreForm {
    // What it holds, as a message names it: "voice shortcuts" ("The voice shortcuts in
    // FILE could not be read: WHY.", "Could not update the voice shortcuts in FILE: WHY").
    std::string contents;
    // The name of its notices in KeptAsideNotices.
    std::string noticeStore;
    // The most bytes its file may hold.
    std::size_t limit = std::size_t(16) << 20;
    std::function<StoreReading<Store>(const std::string& text)> read;
    std::function<std::string(const Store&)> write;
    mode_t mode = 0600;
};

// What a change does with a store that is there but does not read.
enum class WhenUnreadable {
    // Leaves it as it is and refuses the change: a process with no one to tell.
    refuse,
    // Keeps it aside with its notice, then changes and writes the entries that still read.
    keepAside,
};

// The sentence a person reads about a store that does not read.
std::string unreadableStoreMessage(const std::string& contents, const std::filesystem::path& file,
                                   const std::string& problem);

// Reads the store at `file` as `form` reads it, without the lock (the file is only ever
// replaced whole): a missing file is an empty store.
template <typename Store>
StoreReading<Store> readStore(const std::filesystem::path& file, const StoreForm<Store>& form) {
    const StoreText text = readStoreText(file, form.limit);
    if (text.problem) return {Store{}, text.problem};
    if (!text.text) return {Store{}, std::nullopt};
    return form.read(*text.text);
}

// One change of the store at `file`, under its lock: the store is read and checked
// whole; one that does not read is refused or kept aside as `whenUnreadable` says; then
// `change` gets the store (the entries that still read, after a keep-aside) and answers
// whether it changed it, and a changed store replaces the file at once. A store kept
// aside is written back even when `change` changed nothing: its file has gone. Returns
// where a store was kept aside, also in `keptAs`, set before `change` runs. Throws
// StoreChangeError, and what `change` throws.
template <typename Store>
std::optional<std::filesystem::path> changeStore(const std::filesystem::path& file, const StoreForm<Store>& form,
                                                 WhenUnreadable whenUnreadable, const std::function<bool(Store&)>& change,
                                                 std::filesystem::path* keptAs = nullptr) {
    auto fail = [&](const std::string& why) -> StoreChangeError {
        return StoreChangeError("Could not update the " + form.contents + " in " + file.string() + ": " + why);
    };
    std::optional<LockedStore> locked;
    try {
        locked.emplace(file);
    } catch (const std::system_error& error) {
        throw fail(error.code().message());
    }
    StoreReading<Store> reading;
    const StoreText text = locked->read(form.limit);
    if (text.problem) reading.problem = text.problem;
    else if (text.text) reading = form.read(*text.text);
    std::optional<std::filesystem::path> aside;
    if (reading.problem) {
        const std::string message = unreadableStoreMessage(form.contents, file, *reading.problem);
        // Writing over it, or moving it aside here, would lose the user's entries without
        // a word when this process has no one to tell: it stays for the app.
        if (whenUnreadable == WhenUnreadable::refuse)
            throw StoreChangeError(message + " Nothing was changed; the file is left as it is for the app to keep aside.");
        try {
            aside = locked->keepAside(form.noticeStore, message);
        } catch (const std::system_error& error) {
            throw fail(error.what());
        }
        if (keptAs) *keptAs = *aside;
    }
    if (!change(reading.store) && !aside) return aside;
    try {
        locked->replace(form.write(reading.store), form.mode);
    } catch (const std::system_error& error) {
        throw fail(error.code().message());
    }
    return aside;
}

}  // namespace velmora::platform
