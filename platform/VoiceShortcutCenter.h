#pragma once
// The store of voice shortcuts on this desktop: the phrases a user gave to scripts, the
// runs the app donated and the shortcuts it suggests. There is no voice assistant here,
// so the store is ours: one JSON file in the app group, which the app and
// `velmora-intents` share. Every change reads, changes and replaces the whole file under
// an exclusive lock, so two processes writing at once lose nothing; readers take the
// file as it stands, always whole, since it is replaced atomically.
//
//   {"voiceShortcuts":[{"identifier":"…","phrase":"water the plants",
//                       "intent":{"fileName":"Plants","arguments":[{"key":"k","value":"v"}]}}…],
//    "donations":[{"identifier":"run-script-interaction-42","intent":{…},"date":1767225600}…],
//    "suggestions":[{"fileName":"Plants","arguments":[]}…]}
//
// A phrase is found as a person would say it: first the phrase that is the same text
// under Unicode canonical equivalence (a composed "é" and "e" with a combining accent
// are one phrase), then one that differs only in letter case.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::platform {

struct ShortcutArgument {
    std::string key;
    std::optional<std::string> value;
    bool operator==(const ShortcutArgument&) const = default;
};

// What a shortcut does: run the script of this file name (without its extension) with
// these arguments.
struct ShortcutIntent {
    std::string fileName;
    std::vector<ShortcutArgument> arguments;
    bool operator==(const ShortcutIntent&) const = default;
};

struct VoiceShortcut {
    std::string identifier;  // a UUID in upper case, given when the shortcut is added
    std::string invocationPhrase;
    ShortcutIntent intent;
    bool operator==(const VoiceShortcut&) const = default;
};

// A run the app told the store about; one per identifier, the latest.
struct DonatedInteraction {
    std::string identifier;
    ShortcutIntent intent;
    double date = 0;  // seconds since 1970
    bool operator==(const DonatedInteraction&) const = default;
};

class VoiceShortcutCenterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Phrases compared as the store compares them (invalid UTF-8 equals nothing).
bool phrasesAreCanonicallyEqual(const std::string& a, const std::string& b);
bool phrasesAreEqualIgnoringCase(const std::string& a, const std::string& b);
// The phrase as it is stored: without white space at either end.
std::string trimmedPhrase(const std::string& phrase);

class VoiceShortcutCenter {
public:
    // The store in the app group: Library/VoiceShortcuts.json.
    VoiceShortcutCenter();
    explicit VoiceShortcutCenter(std::filesystem::path storeURL);

    const std::filesystem::path& storeURL() const { return storeURL_; }

    // In the order they were added; empty when there is no store yet. The readers throw
    // VoiceShortcutCenterError, naming the file and why, for a store that is there but
    // cannot be read (larger than 16 MiB, no store, a key the store does not know, a list
    // that is none, an entry that does not read, an I/O error): it is no empty list.
    std::vector<VoiceShortcut> allVoiceShortcuts() const;
    std::optional<VoiceShortcut> voiceShortcut(const std::string& identifier) const;
    // The shortcut a spoken phrase names: the first one with a canonically equal phrase,
    // else the first one whose phrase differs only in letter case.
    std::optional<VoiceShortcut> voiceShortcutForPhrase(const std::string& phrase) const;

    // Every change below reads the store first: one that is there but cannot be read is
    // left as it is and the change refused with a VoiceShortcutCenterError naming the
    // file and why. Only replaceUnreadableStore, the app's recovery, moves it.
    //
    // Adds a shortcut under a new identifier and returns it. Throws
    // VoiceShortcutCenterError for an empty phrase, one longer than maximumPhraseLength
    // or one another shortcut already has (in any letter case), and when the store cannot
    // be written.
    VoiceShortcut addVoiceShortcut(const std::string& phrase, const ShortcutIntent& intent);
    // Gives the shortcut a new phrase and intent. Throws as adding does, and when there is
    // no shortcut with that identifier (any more).
    VoiceShortcut updateVoiceShortcut(const std::string& identifier, const std::string& phrase,
                                      const ShortcutIntent& intent);
    // Removes the shortcut; an unknown identifier is no error.
    void deleteVoiceShortcut(const std::string& identifier);

    // The most characters a phrase may have; a longer one is refused, never cut.
    static constexpr std::size_t maximumPhraseLength = 1000;

    // The name of this store's notices in KeptAsideNotices.
    static const std::string keptAsideNoticeStore;

    // When the store is there but cannot be read: keeps it aside for a person to look at,
    // with its notice for the app to show, and writes in its place the entries that still read (a store with one entry that
    // does not read cannot be read either), then those of `shortcuts`, the list read
    // before, that are not among them.
    // Returns where the unreadable store was kept; none when it reads (it is then left as
    // it is). Throws VoiceShortcutCenterError when it cannot be moved or written.
    std::optional<std::filesystem::path> replaceUnreadableStore(const std::vector<VoiceShortcut>& shortcuts);

    // Keeps the interaction, replacing an earlier one with its identifier.
    void donate(const DonatedInteraction& interaction);
    void deleteDonations(const std::vector<std::string>& identifiers);
    std::vector<DonatedInteraction> donations() const;

    // Replaces the suggestions, in order; an empty list clears them.
    void setShortcutSuggestions(const std::vector<ShortcutIntent>& suggestions);
    std::vector<ShortcutIntent> shortcutSuggestions() const;

private:
    std::filesystem::path storeURL_;
};

}  // namespace velmora::platform
