// The app's voice shortcuts: the order of the suggestions, the manager's copy of the
// store and its observers, and what a run and a deletion in the script list leave in
// the store.

#include "VelmoraKit/intents/VoiceShortcutServices.h"
#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SuggestedVoiceShortcuts, RecentScriptsComeFirstInOrderOfRecency) {
    struct Case {
        const char* name;
        std::vector<std::string> scripts, recent;
        std::vector<std::size_t> order;
    } cases[] = {
        {"recent ones first", {"A", "B", "C"}, {"C", "A"}, {2, 0, 1}},
        {"a name twice counts where it comes first", {"A", "B", "C"}, {"B", "C", "B"}, {1, 2, 0}},
        {"no recent names", {"A", "B", "C"}, {}, {0, 1, 2}},
        {"no scripts", {}, {"A"}, {}},
        {"recent names of no script", {"A", "B"}, {"X", "B"}, {1, 0}},
        {"letter case counts", {"a", "B"}, {"A", "B"}, {1, 0}},
        {"canonically equal names match", {"Cafe\u0301", "Tea"}, {"Tea", "Caf\u00E9"}, {1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(suggestionOrder(c.scripts, c.recent), c.order) << c.name;
}

class Recorder : public VoiceShortcutsManagerObserver {
public:
    void voiceShortcutsManagerDidUpdate(VoiceShortcutsManager&) override {
        EXPECT_TRUE(platform::MainQueue::isMainThread());
        ++updates;
    }
    int updates = 0;
};

// Until the manager's queued loads have run and told their observers on the main queue.
void settle(VoiceShortcutsManager& manager) {
    manager.waitUntilIdle();
    bool told = false;
    platform::MainQueue::async([&] { told = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return told; }));
}

TEST(VoiceShortcutsManager, KeepsTheStoresListAndTellsLiveObservers) {
    auto center = std::make_shared<platform::VoiceShortcutCenter>(test::makeTempDir("voice") / "VoiceShortcuts.json");
    center->addVoiceShortcut("first", {"Script", {}});
    center->addVoiceShortcut("second", {"Script", {{"k", "v"}}});
    center->addVoiceShortcut("other", {"Other", {}});
    auto manager = VoiceShortcutsManager::create(center);
    settle(*manager);  // the load of its creation
    EXPECT_EQ(manager->voiceShortcuts().size(), 3u);
    center->addVoiceShortcut("later", {"Later", {}});
    EXPECT_EQ(manager->voiceShortcuts().size(), 3u) << "a copy, renewed by a reload";
    auto kept = std::make_shared<Recorder>();
    auto gone = std::make_shared<Recorder>();
    manager->addObserver(kept);
    manager->addObserver(gone);
    gone.reset();
    manager->refresh();
    settle(*manager);
    EXPECT_EQ(kept->updates, 1);
    EXPECT_EQ(manager->voiceShortcuts().size(), 4u);
    EXPECT_EQ(manager->scriptShortcut("Script")->invocationPhrase, "first") << "the first of two for one script";
    EXPECT_FALSE(manager->scriptShortcut("script")) << "letter case counts in file names";

    manager->removeObserver(kept.get());
    manager->refresh();
    settle(*manager);
    EXPECT_EQ(kept->updates, 1);
}

// A store damaged while the app runs: the list read before stays, goes back into the
// store in place of the damaged file (kept aside), and the user is told once where.
TEST(VoiceShortcutsManager, AStoreThatCannotBeReadKeepsTheListReadBeforeAndSaysSoOnce) {
    const auto url = test::makeTempDir("voice") / "VoiceShortcuts.json";
    auto center = std::make_shared<platform::VoiceShortcutCenter>(url);
    center->addVoiceShortcut("water the plants", {"Plants", {}});
    auto manager = VoiceShortcutsManager::create(center);
    settle(*manager);
    ASSERT_EQ(manager->voiceShortcuts().size(), 1u);
    EXPECT_FALSE(manager->takeStoreNotice());

    test::writeFile(url, "{\"voiceShortcuts\": [{\"cut short");
    auto told = std::make_shared<Recorder>();
    manager->addObserver(told);
    manager->refresh();
    settle(*manager);
    EXPECT_EQ(told->updates, 1);
    ASSERT_EQ(manager->voiceShortcuts().size(), 1u);
    EXPECT_EQ(manager->voiceShortcuts()[0].invocationPhrase, "water the plants");
    EXPECT_FALSE(manager->readFailure());
    // Other processes find the shortcut again.
    EXPECT_TRUE(platform::VoiceShortcutCenter(url).voiceShortcutForPhrase("water the plants"));
    auto notice = manager->takeStoreNotice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->problem.find(url.string()), std::string::npos) << notice->problem;
    EXPECT_EQ(notice->keptAs, url.string() + ".unreadable");
    EXPECT_EQ(test::readFile(notice->keptAs), "{\"voiceShortcuts\": [{\"cut short");
    EXPECT_FALSE(manager->takeStoreNotice()) << "told once";
}

// A store damaged before the app ever read it: a change made first (the suggestions the
// app publishes as it starts, a donation) is refused and leaves the file as it was, so
// the list's first load still finds it, keeps it aside and tells the user once. JSON of
// another shape (a key spelt otherwise) read as a store without shortcuts, and the start
// wrote it over without a word.
TEST(VoiceShortcutsManager, AStoreDamagedBeforeAnyReadIsLeftForTheListToReport) {
    const std::string shortcut = R"({"identifier":"A","phrase":"water the plants","intent":{"fileName":"Plants","arguments":[]}})";
    const std::string damagedStores[] = {
        "{\"voiceShortcuts\": [{\"phrase\": \"water the plants\", cut short",
        R"({"VoiceShortcuts": [)" + shortcut + "," + shortcut + "]}",
        R"({"pending": 5})",
    };
    for (const auto& damaged : damagedStores) {
        SCOPED_TRACE(damaged);
        const auto url = test::makeTempDir("voice") / "VoiceShortcuts.json";
        test::writeFile(url, damaged);
        auto center = std::make_shared<platform::VoiceShortcutCenter>(url);
        try {
            center->setShortcutSuggestions({{"Plants", {}}});
            ADD_FAILURE() << "the suggestions were written over the damaged store";
        } catch (const platform::VoiceShortcutCenterError& error) {
            EXPECT_NE(std::string(error.what()).find(url.string() + " could not be read"), std::string::npos) << error.what();
        }
        EXPECT_EQ(test::readFile(url), damaged);

        auto manager = VoiceShortcutsManager::create(center);
        settle(*manager);
        EXPECT_TRUE(manager->voiceShortcuts().empty());
        auto notice = manager->takeStoreNotice();
        ASSERT_TRUE(notice) << "the user is told";
        EXPECT_NE(notice->problem.find(url.string()), std::string::npos) << notice->problem;
        EXPECT_EQ(test::readFile(notice->keptAs), damaged);
        // The store reads again, so the change goes through now.
        center->setShortcutSuggestions({{"Plants", {}}});
        EXPECT_EQ(center->shortcutSuggestions().size(), 1u);
    }
}

TEST(VoiceShortcutsManager, TheRunOfAShortcutIsItsScriptWithItsArguments) {
    EXPECT_EQ(VoiceShortcutsManager::donationIdentifier(7), "run-script-interaction-7");
    EXPECT_EQ(VoiceShortcutsManager::donationIdentifier(-3), "run-script-interaction--3");
    auto intent = VoiceShortcutsManager::runScriptIntent({"Plants", {{"room", "kitchen"}, {"dry", std::nullopt}}});
    auto* run = std::get_if<intents::RunScriptWithArgumentsIntent>(&intent);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->fileName, "Plants");
    EXPECT_EQ(run->encodedArguments, R"([{"key":"room","value":"kitchen"},{"key":"dry","value":null}])");
}

// The app's services over the app group's store and defaults, with a watcher of the
// scripts folder: a run donates and moves the script to the front of the suggestions;
// a deletion takes the donation and the recent name away again.
TEST(VoiceShortcutServices, RunsDonateAndReorderSuggestionsAndDeletionsUndoThat) {
    const auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    for (const char* name : {"Alpha", "Beta", "Gamma"}) test::writeFile(documents / (std::string(name) + ".js"), "log(1)");
    auto queue = std::make_shared<platform::OperationQueue>();
    auto watcher = FileRepresentationWatcher::create(queue);
    watcher->startWatching();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return watcher->fileRepresentations().size() >= 3; }));
    auto services = VoiceShortcutServices::create(watcher);
    platform::VoiceShortcutCenter center;

    auto gamma = watcher->fileRepresentationWithFileName("Gamma");
    ASSERT_TRUE(gamma);
    services->scriptDidRun(gamma->fileURL());
    services->scriptDidRun(std::nullopt);  // inline source: nothing
    services->voiceShortcutsManager->waitUntilIdle();
    services->suggestedVoiceShortcutsManager->waitUntilIdle();
    const auto identifier = VoiceShortcutsManager::donationIdentifier(gamma->documentIdentifier());
    auto donations = center.donations();
    ASSERT_EQ(donations.size(), 1u);
    EXPECT_EQ(donations[0].identifier, identifier);
    EXPECT_EQ(donations[0].intent.fileName, "Gamma");
    EXPECT_EQ(FileRepresentationRecencyStore(platform::UserDefaults::appGroup()).recentFileNames().front(), "Gamma");

    // The recomputation that the recency change brought lists every script, Gamma first.
    services->suggestedVoiceShortcutsManager->recompute();
    services->suggestedVoiceShortcutsManager->waitUntilIdle();
    std::vector<std::string> expected{"Gamma"};
    for (const auto& script : watcher->fileRepresentations())
        if (script->fileName() != "Gamma") expected.push_back(script->fileName());
    std::vector<std::string> suggested;
    for (const auto& intent : center.shortcutSuggestions()) suggested.push_back(intent.fileName);
    EXPECT_EQ(suggested, expected);

    services->scriptWasDeleted(gamma->documentIdentifier(), "Gamma");
    services->voiceShortcutsManager->waitUntilIdle();
    services->suggestedVoiceShortcutsManager->waitUntilIdle();
    EXPECT_TRUE(center.donations().empty());
    const auto recent = FileRepresentationRecencyStore(platform::UserDefaults::appGroup()).recentFileNames();
    EXPECT_EQ(std::find(recent.begin(), recent.end(), "Gamma"), recent.end());

    watcher->stopWatching();
    queue->waitUntilAllOperationsAreFinished();
}

}  // namespace
}  // namespace velmora
