#pragma once
// The app's copy of the user's voice shortcuts, over the store they share with
// `velmora-intents` (platform/VoiceShortcutCenter.h). It tells its observers when the
// copy is renewed, finds the shortcut that runs a script, donates a run of a script and
// deletes that donation again, and publishes the suggested shortcuts. The app keeps one
// for its lifetime and hands it to its screens.
//
// Every shortcut it makes runs one script by its file name: its phrase, when the user
// has not given one, is the script's name.

#include "VelmoraKit/core/Intents.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/OperationQueue.h"
#include "platform/VoiceShortcutCenter.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class VoiceShortcutsManager;

class VoiceShortcutsManagerObserver {
public:
    virtual ~VoiceShortcutsManagerObserver() = default;
    // After each reload of the store, on the main queue: observers are screens, and the
    // last reference to one must never go on a worker.
    virtual void voiceShortcutsManagerDidUpdate(VoiceShortcutsManager& manager) = 0;
};

class VoiceShortcutsManager : public std::enable_shared_from_this<VoiceShortcutsManager> {
public:
    // Loads the shortcuts once, as refresh() does.
    static std::shared_ptr<VoiceShortcutsManager> create(
        std::shared_ptr<platform::VoiceShortcutCenter> center = std::make_shared<platform::VoiceShortcutCenter>());

    // "run-script-interaction-" and the script's document identifier in decimal.
    static std::string donationIdentifier(std::int64_t documentIdentifier);
    // The run-script intent of a script: its file name, no arguments.
    static platform::ShortcutIntent makeIntent(const FileRepresentation& script);
    // What runs when the shortcut's phrase is said: the run-with-arguments intent of its
    // script, the arguments encoded as that intent reads them.
    static intents::Intent runScriptIntent(const platform::ShortcutIntent& intent);

    platform::VoiceShortcutCenter& center() { return *center_; }

    // The list of the last successful load, in the store's order; empty before it.
    std::vector<platform::VoiceShortcut> voiceShortcuts() const;
    // Reads the store on the manager's queue and returns at once; the observers are
    // told on the main queue. A store that cannot be read keeps the list read last: the
    // store is kept aside (see takeStoreNotice) and that list written in its place.
    void refresh();
    // Why the last load could not read the store, when it could not even be replaced.
    std::optional<std::string> readFailure() const;
    // What the user is told once: the store could not be read (`problem` names the file
    // and why) and was kept as `keptAs`. Kept in the Library's KeptAsideNotices.json
    // until it is handed out, once: a relaunch before the list showed it finds it still.
    struct StoreNotice {
        std::string problem;
        std::filesystem::path keptAs;
    };
    std::optional<StoreNotice> takeStoreNotice();
    // Blocks until the loads and donations queued so far have run (for tests and for
    // a process about to end).
    void waitUntilIdle();

    // Observers are held weakly, by identity; adding one again replaces its entry.
    void addObserver(const std::shared_ptr<VoiceShortcutsManagerObserver>& observer);
    void removeObserver(const VoiceShortcutsManagerObserver* observer);

    // Queues the donation of a run of `script` and returns.
    void donateRunScriptShortcut(const FileRepresentation& script);
    void deleteDonatedRunScriptShortcut(std::int64_t documentIdentifier);
    // The first shortcut of the list that runs the script of that file name (equal
    // under canonical equivalence; letter case counts), or none.
    std::optional<platform::VoiceShortcut> scriptShortcut(const std::string& fileName) const;
    // One suggestion per script, in this order, replacing the earlier ones.
    void setSuggestedShortcuts(const FileRepresentationList& scripts);

private:
    explicit VoiceShortcutsManager(std::shared_ptr<platform::VoiceShortcutCenter> center);

    std::shared_ptr<platform::VoiceShortcutCenter> center_;
    mutable std::mutex mutex_;  // guards the list, its failure and the observations
    std::vector<platform::VoiceShortcut> voiceShortcuts_;
    std::optional<std::string> readFailure_;
    std::map<const VoiceShortcutsManagerObserver*, std::weak_ptr<VoiceShortcutsManagerObserver>> observations_;
    // Loads and donations, one at a time: the store is one file.
    std::shared_ptr<platform::OperationQueue> queue_ = std::make_shared<platform::OperationQueue>(1, "voice-shortcuts");
};

}  // namespace velmora
