/*
 * Keeps an in-memory copy of the user's voice shortcuts and passes donations, deletions and
 * suggestions to the shortcut center. Loads, donations and deletions run on the manager's queue,
 * while suggestions are published directly on the caller's thread. A load stores its result under
 * the mutex, which also guards the read failure and the observers, and then notifies the observers
 * on the main queue. Failures of the center are caught here: a failed load is kept for
 * readFailure, the others are logged.
 */
#include "VelmoraKit/intents/VoiceShortcutsManager.h"

#include "platform/KeptAsideNotices.h"
#include "platform/MainQueue.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <iostream>
#include <utility>

namespace velmora {

std::shared_ptr<VoiceShortcutsManager> VoiceShortcutsManager::create(std::shared_ptr<platform::VoiceShortcutCenter> center) {
    auto manager = std::shared_ptr<VoiceShortcutsManager>(new VoiceShortcutsManager(std::move(center)));
    // Must follow construction: refresh takes a weak pointer to the manager, which would be empty
    // inside the constructor.
    manager->refresh();
    return manager;
}

VoiceShortcutsManager::VoiceShortcutsManager(std::shared_ptr<platform::VoiceShortcutCenter> center)
    : center_(std::move(center)) {}

std::string VoiceShortcutsManager::donationIdentifier(std::int64_t documentIdentifier) {
    // Derived from the document identifier alone, so deleting finds what donating stored, even
    // after a rename: 42 gives run-script-interaction-42 both times.
    return "run-script-interaction-" + std::to_string(documentIdentifier);
}

platform::ShortcutIntent VoiceShortcutsManager::makeIntent(const FileRepresentation& script) {
    return {script.fileName(), {}};
}

intents::Intent VoiceShortcutsManager::runScriptIntent(const platform::ShortcutIntent& intent) {
    auto arguments = nlohmann::json::array();
    // An argument without a value keeps its entry with a JSON null, so a key "a" alone becomes
    // [{"key":"a","value":null}].
    for (const auto& argument : intent.arguments)
        arguments.push_back({{"key", argument.key}, {"value", argument.value ? nlohmann::json(*argument.value) : nlohmann::json()}});
    // The replace handler puts a replacement character where a string is not valid UTF-8; the
    // default handler would throw.
    return intents::RunScriptWithArgumentsIntent{
        intent.fileName, arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::vector<platform::VoiceShortcut> VoiceShortcutsManager::voiceShortcuts() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so a later load cannot change the list while the caller
    // walks it.
    return voiceShortcuts_;
}

void VoiceShortcutsManager::refresh() {
    // The queued load holds the manager weakly: one that is gone loads nothing.
    std::weak_ptr<VoiceShortcutsManager> weak = weak_from_this();
    auto center = center_;
    queue_->addOperation([weak, center] {
        // From here the strong pointer keeps the manager alive until the load is done.
        auto self = weak.lock();
        if (!self) return;
        std::optional<std::vector<platform::VoiceShortcut>> shortcuts;
        std::optional<std::string> failure;
        try {
            shortcuts = center->allVoiceShortcuts();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure) {
            // The list read last stays, and goes back into the store in place of what
            // could not be read (kept aside for a person to look at): other processes,
            // `velmora-intents` among them, find the shortcuts again.
            try {
                // Keeping it aside leaves the notice, which waits in a file until the user
                // has seen it, a relaunch too.
                center->replaceUnreadableStore(self->voiceShortcuts());
                // Read again so that the copy in memory matches what the store now holds. The
                // failure is cleared only after this succeeds; if either step throws, the first
                // read's message stays and the old list is kept.
                shortcuts = center->allVoiceShortcuts();
                failure.reset();
            } catch (const std::exception& error) {
                std::cerr << "velmora: " << error.what() << '\n';
            }
        }
        {
            std::lock_guard lock(self->mutex_);
            // The list changes only after a successful read, but the failure is written each time,
            // so a good load clears an earlier message. One lock covers both, so they come from
            // the same load.
            if (shortcuts) self->voiceShortcuts_ = std::move(*shortcuts);
            self->readFailure_ = failure;
        }
        // Observers are told after failed loads too, which lets them ask for readFailure.
        platform::MainQueue::async([weak] {
            auto self = weak.lock();
            if (!self) return;
            std::vector<std::shared_ptr<VoiceShortcutsManagerObserver>> observers;
            {
                // Observers are collected under the lock and called without it, because they may
                // call back into methods that take the same mutex. The strong pointers keep them
                // alive during the calls, and observers already gone are skipped.
                std::lock_guard lock(self->mutex_);
                for (const auto& [key, observation] : self->observations_)
                    if (auto observer = observation.lock()) observers.push_back(std::move(observer));
            }
            for (const auto& observer : observers) observer->voiceShortcutsManagerDidUpdate(*self);
        });
    });
}

std::optional<std::string> VoiceShortcutsManager::readFailure() const {
    std::lock_guard lock(mutex_);
    return readFailure_;
}

std::optional<VoiceShortcutsManager::StoreNotice> VoiceShortcutsManager::takeStoreNotice() {
    auto notice = platform::KeptAsideNotices::forStore(center_->storeURL())
                      .take(platform::VoiceShortcutCenter::keptAsideNoticeStore);
    if (!notice) return std::nullopt;
    return StoreNotice{notice->problem, notice->keptAs};
}

void VoiceShortcutsManager::waitUntilIdle() { queue_->waitUntilAllOperationsAreFinished(); }

void VoiceShortcutsManager::addObserver(const std::shared_ptr<VoiceShortcutsManagerObserver>& observer) {
    std::lock_guard lock(mutex_);
    // Keyed by address, so adding an observer twice leaves one entry. The weak pointer does not
    // keep the observer alive.
    observations_[observer.get()] = observer;
}

void VoiceShortcutsManager::removeObserver(const VoiceShortcutsManagerObserver* observer) {
    std::lock_guard lock(mutex_);
    // Only the address is used as a key, so an observer can remove itself from its destructor. An
    // unknown one changes nothing.
    observations_.erase(observer);
}

void VoiceShortcutsManager::donateRunScriptShortcut(const FileRepresentation& script) {
    // Built before queueing, so the time is that of the call, in whole seconds, and not of the
    // moment the queue gets to it.
    platform::DonatedInteraction interaction{donationIdentifier(script.documentIdentifier()), makeIntent(script),
                                             static_cast<double>(std::time(nullptr))};
    auto center = center_;
    queue_->addOperation([center, interaction] {
        try {
            center->donate(interaction);
        } catch (const std::exception& error) {
            std::cerr << "velmora: cannot donate the run of " << interaction.intent.fileName << ": " << error.what() << '\n';
        }
    });
}

void VoiceShortcutsManager::deleteDonatedRunScriptShortcut(std::int64_t documentIdentifier) {
    auto center = center_;
    const auto identifier = donationIdentifier(documentIdentifier);
    // After any donation queued before it, so a run just before the deletion leaves none.
    queue_->addOperation([center, identifier] {
        try {
            center->deleteDonations({identifier});
        } catch (const std::exception& error) {
            std::cerr << "velmora: cannot delete the donation " << identifier << ": " << error.what() << '\n';
        }
    });
}

std::optional<platform::VoiceShortcut> VoiceShortcutsManager::scriptShortcut(const std::string& fileName) const {
    std::lock_guard lock(mutex_);
    // Searches the list read last without asking the center. The first match wins, and canonical
    // equality lets a composed é match an e with a combining accent.
    for (const auto& shortcut : voiceShortcuts_)
        if (platform::phrasesAreCanonicallyEqual(shortcut.intent.fileName, fileName)) return shortcut;
    return std::nullopt;
}

void VoiceShortcutsManager::setSuggestedShortcuts(const FileRepresentationList& scripts) {
    std::vector<platform::ShortcutIntent> suggestions;
    suggestions.reserve(scripts.size());
    // Null entries are left out; the order of the others is kept.
    for (const auto& script : scripts)
        if (script) suggestions.push_back(makeIntent(*script));
    try {
        center_->setShortcutSuggestions(suggestions);
    } catch (const std::exception& error) {
        std::cerr << "velmora: cannot publish the suggested shortcuts: " << error.what() << '\n';
    }
}

}  // namespace velmora
