/*
 * Orders the watcher's scripts by recent use and hands the result to the voice shortcuts manager.
 * Changes of the script list and of the recency store both end in recompute, which queues work
 * that reads both sources afresh when it runs. Recording or removing a recent name goes through
 * the same queue, so such changes and recomputations take effect one after another in the order
 * they were queued.
 */
#include "VelmoraKit/intents/SuggestedVoiceShortcutsManager.h"

#include <algorithm>
#include <numeric>

namespace velmora {

std::vector<std::size_t> suggestionOrder(const std::vector<std::string>& fileNames,
                                         const std::vector<std::string>& recentNames) {
    // One past the last valid rank, so a name without a match sorts behind every match.
    const std::size_t unranked = recentNames.size();
    std::vector<std::size_t> ranks(fileNames.size(), unranked);
    for (std::size_t i = 0; i < fileNames.size(); ++i)
        for (std::size_t r = 0; r < recentNames.size(); ++r)
            if (platform::phrasesAreCanonicallyEqual(fileNames[i], recentNames[r])) {
                // Stopping at the first match gives a name that occurs twice among the recent ones
                // its better place.
                ranks[i] = r;
                break;
            }
    // Sorts positions, not names: files A, B, C with recent names C, X, A have ranks 2, 3, 0,
    // which gives the order 2, 0, 1.
    std::vector<std::size_t> order(fileNames.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Unranked names share one rank past every recent one; the stable sort keeps them
    // in the list's order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    return order;
}

std::shared_ptr<SuggestedVoiceShortcutsManager> SuggestedVoiceShortcutsManager::create(
    platform::UserDefaults recencyDefaults, std::shared_ptr<FileRepresentationWatcher> watcher,
    std::shared_ptr<VoiceShortcutsManager> voiceShortcutsManager) {
    auto manager = std::shared_ptr<SuggestedVoiceShortcutsManager>(
        new SuggestedVoiceShortcutsManager(std::move(recencyDefaults), std::move(watcher), std::move(voiceShortcutsManager)));
    // Registered here and not in the constructor, because the shared pointer handed to the watcher
    // exists only once construction is done.
    if (manager->watcher_) manager->watcher_->addObserver(manager);
    // The callback holds the manager weakly, so the subscription stored in the manager does not
    // keep its own owner alive.
    std::weak_ptr<SuggestedVoiceShortcutsManager> weak = manager;
    manager->recencyStoreChangesNotificationToken_ =
        FileRepresentationRecencyStore(manager->recencyDefaults_).observeChanges([weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->recompute();
        });
    return manager;
}

SuggestedVoiceShortcutsManager::SuggestedVoiceShortcutsManager(platform::UserDefaults recencyDefaults,
                                                               std::shared_ptr<FileRepresentationWatcher> watcher,
                                                               std::shared_ptr<VoiceShortcutsManager> voiceShortcutsManager)
    : recencyDefaults_(std::move(recencyDefaults)),
      watcher_(std::move(watcher)),
      voiceShortcutsManager_(std::move(voiceShortcutsManager)) {}

SuggestedVoiceShortcutsManager::~SuggestedVoiceShortcutsManager() {
    // Passes the plain pointer: during destruction shared_from_this can no longer give a shared
    // one.
    if (watcher_) watcher_->removeObserver(this);
}

// Each queued piece of work holds the manager until it has run.
void SuggestedVoiceShortcutsManager::enqueue(std::function<void(SuggestedVoiceShortcutsManager&)> work) {
    // shared_from_this needs an owning shared pointer, which the private constructor and create
    // ensure.
    queue_->addOperation([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void SuggestedVoiceShortcutsManager::makeFileNameRecent(const std::string& fileName) {
    // The name is copied into the work, which may run after the caller's string is gone. No
    // recomputation is queued here: that is left to the store observer set up in create.
    enqueue([fileName](SuggestedVoiceShortcutsManager& self) {
        FileRepresentationRecencyStore(self.recencyDefaults_).makeFileNameRecent(fileName);
    });
}

void SuggestedVoiceShortcutsManager::removeFileName(const std::string& fileName) {
    enqueue([fileName](SuggestedVoiceShortcutsManager& self) {
        FileRepresentationRecencyStore(self.recencyDefaults_).removeFileName(fileName);
    });
}

void SuggestedVoiceShortcutsManager::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList&) {
    recompute();
}

void SuggestedVoiceShortcutsManager::recompute() {
    enqueue([](SuggestedVoiceShortcutsManager& self) {
        // A new store reads the names as they are now, other processes' changes included.
        const auto recent = FileRepresentationRecencyStore(self.recencyDefaults_).recentFileNames();
        // Without a watcher the list is empty, and an empty list of suggestions is published.
        const auto scripts = self.watcher_ ? self.watcher_->fileRepresentations() : FileRepresentationList{};
        std::vector<std::string> names;
        names.reserve(scripts.size());
        // A null script still gets an entry, an empty name, so that positions in names and scripts
        // stay the same and the indexes below pick the right script.
        for (const auto& script : scripts) names.push_back(script ? script->fileName() : std::string());
        FileRepresentationList ordered;
        ordered.reserve(scripts.size());
        for (auto index : suggestionOrder(names, recent)) ordered.push_back(scripts[index]);
        // Publishing inside the queued work keeps an older result from replacing a newer one.
        if (self.voiceShortcutsManager_) self.voiceShortcutsManager_->setSuggestedShortcuts(ordered);
    });
}

void SuggestedVoiceShortcutsManager::waitUntilIdle() { queue_->waitUntilAllOperationsAreFinished(); }

}  // namespace velmora
