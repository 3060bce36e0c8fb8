#include "VelmoraKit/storage/FileRepresentationWatcher.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/storage/iCloudFileRepresentationProvider.h"
#include "platform/AppGroup.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace velmora;
using platform::MainQueue;
using platform::OperationQueue;
using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::runMainLoopUntil;
using velmora::test::writeFile;

namespace {

const std::string header =
    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
    "// icon-color: red; icon-glyph: magic;\n";

std::set<std::string> namesOf(const FileRepresentationList& list) {
    std::set<std::string> names;
    for (auto& record : list) names.insert(record->fileName());
    return names;
}

std::vector<std::string> orderedNames(const FileRepresentationList& list) {
    std::vector<std::string> names;
    for (auto& record : list) names.push_back(record->fileName());
    return names;
}

struct RecordingObserver : FileRepresentationWatcherObserver {
    std::vector<FileRepresentationList> updates;
    void fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList& list) override {
        EXPECT_TRUE(MainQueue::isMainThread());
        updates.push_back(list);
    }
};

std::shared_ptr<FetchLocalScriptDocumentsOperation> runListing(const std::filesystem::path& folder) {
    OperationQueue queue;
    auto operation = std::make_shared<FetchLocalScriptDocumentsOperation>(folder);
    queue.addOperation(operation);
    operation->waitUntilFinished();
    return operation;
}

}  // namespace

TEST(LocalScriptListing, ListsVisibleScriptsAndSkipsTheOnesThatCannotBeRead) {
    auto folder = makeTempDir("listing");
    writeFile(folder / "Script.js", header + "log(1)");
    writeFile(folder / "Bare.js", "log('no header')\n");
    writeFile(folder / "notes.txt", "text");
    writeFile(folder / ".sketch.js", "hidden");
    std::filesystem::create_directory(folder / "x.js");

    auto operation = runListing(folder);
    auto result = operation->result();
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(namesOf(result.value()), (std::set<std::string>{"Script", "Bare"}));
    ASSERT_EQ(operation->skippedFiles().size(), 1u);
    EXPECT_EQ(operation->skippedFiles()[0].first, folder / "x.js");
    // The header-less script was given a header; its body is untouched.
    EXPECT_NE(readFile(folder / "Bare.js").find("// Variables used by Velmora.\n"), std::string::npos);
    EXPECT_NE(readFile(folder / "Bare.js").find("log('no header')\n"), std::string::npos);
    EXPECT_EQ(readFile(folder / ".sketch.js"), "hidden");
}

TEST(LocalScriptListing, AnEmptyFolderIsAValidListAndAMissingOneAnError) {
    auto empty = runListing(makeTempDir("empty"));
    ASSERT_TRUE(empty->result().isSuccess());
    EXPECT_TRUE(empty->result().value().empty());
    auto missing = runListing(makeTempDir("gone") / "nothing");
    EXPECT_FALSE(missing->result().isSuccess());
    EXPECT_FALSE(missing->result().errorAs<FetchLocalScriptDocumentsOperationError>());
}

TEST(LocalScriptListing, ACancelledListingKeepsItsUninitializedResult) {
    auto operation = std::make_shared<FetchLocalScriptDocumentsOperation>(makeTempDir("cancel"));
    operation->cancel();
    OperationQueue queue;
    queue.addOperation(operation);
    operation->waitUntilFinished();
    EXPECT_TRUE(operation->result().errorAs<FetchLocalScriptDocumentsOperationError>());
}

TEST(LocalScriptListing, TheLoaderIncludesHiddenScriptsInTheUsersOrder) {
    auto folder = makeTempDir("loader");
    writeFile(folder / "b.js", header);
    writeFile(folder / ".sketch.js", header);
    writeFile(folder / "notes.txt", "x");
    auto list = FileRepresentationLoader::loadFileRepresentations(folder);
    // Both dated by creation; b first created, then the hidden one.
    EXPECT_EQ(orderedNames(list), (std::vector<std::string>{"b", ".sketch"}));
    EXPECT_THROW(FileRepresentationLoader::loadFileRepresentations(folder / "missing"), std::exception);
}

class ScriptListWatcher : public testing::Test {
protected:
    void SetUp() override {
        documents = ScriptDocumentLocator::appGroupDirectoryURL();
        watcher = FileRepresentationWatcher::create(queue);
        watcher->addObserver(observer);
    }
    void TearDown() override {
        watcher->stopWatching();
        queue->waitUntilAllOperationsAreFinished();
    }
    bool waitForNames(const std::set<std::string>& names) {
        return runMainLoopUntil([&] { return !observer->updates.empty() && namesOf(observer->updates.back()) == names; });
    }

    std::filesystem::path documents;
    std::shared_ptr<OperationQueue> queue = std::make_shared<OperationQueue>();
    std::shared_ptr<FileRepresentationWatcher> watcher;
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
};

TEST_F(ScriptListWatcher, PublishesTheFirstListEvenWhenTheFolderIsEmpty) {
    EXPECT_FALSE(watcher->hasPublishedFirstList());
    watcher->startWatching();
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 1; }));
    EXPECT_TRUE(observer->updates[0].empty());
    EXPECT_TRUE(watcher->hasPublishedFirstList());
    EXPECT_EQ(watcher->fileRepresentationWithFileName("Missing"), nullptr);
}

TEST_F(ScriptListWatcher, FollowsScriptsCreatedRenamedAndDeletedInTheFolder) {
    writeFile(documents / "First.js", header + "log(1)");
    watcher->startWatching();
    ASSERT_TRUE(waitForNames({"First"}));
    auto first = watcher->fileRepresentationWithFileName("First");
    ASSERT_TRUE(first);
    auto identifier = first->documentIdentifier();

    writeFile(documents / "Bare.js", "log(2)\n");
    ASSERT_TRUE(waitForNames({"First", "Bare"}));
    EXPECT_EQ(readFile(documents / "Bare.js").rfind("// Variables used by Velmora.\n", 0), 0u);

    std::filesystem::rename(documents / "First.js", documents / "Renamed.js");
    ASSERT_TRUE(waitForNames({"Renamed", "Bare"}));
    EXPECT_EQ(watcher->fileRepresentationWithFileName("Renamed")->documentIdentifier(), identifier);
    EXPECT_EQ(watcher->fileRepresentation(identifier)->fileURL(), documents / "Renamed.js");

    std::filesystem::remove(documents / "Bare.js");
    ASSERT_TRUE(waitForNames({"Renamed"}));
}

// The order is the user's: a script an outside editor saves by writing a new file and
// renaming it over the old one (a new inode, so a new document identifier) keeps its
// place; it went to the end of the list.
TEST_F(ScriptListWatcher, AScriptReplacedUnderItsNameKeepsItsPlaceInTheUsersOrder) {
    for (const char* name : {"A", "B", "C"}) writeFile(documents / (std::string(name) + ".js"), header + "log(1)");
    watcher->startWatching();
    ASSERT_TRUE(waitForNames({"A", "B", "C"}));
    watcher->startPrioritising();
    const auto listed = orderedNames(watcher->fileRepresentations());
    // A first, then the others as listed: A moves to the end if its place is lost.
    auto fromA = std::find(listed.begin(), listed.end(), "A") - listed.begin();
    watcher->moveItem(std::size_t(fromA), 0);
    const auto order = orderedNames(watcher->fileRepresentations());
    ASSERT_EQ(order.front(), "A");
    watcher->stopPrioritising();
    queue->waitUntilAllOperationsAreFinished();
    const auto identifier = watcher->fileRepresentationWithFileName("A")->documentIdentifier();

    // Each replaced file is kept by a hidden link: the file system would otherwise give
    // its freed inode to the next save's new file (as a busy machine's often does), and
    // the script would come back under an identifier it had before.
    struct Save {
        const char* name;
        std::function<void()> write;
    } saves[] = {
        {"by rename", [&] {
             std::filesystem::create_hard_link(documents / "A.js", documents / ".A.js.replaced-1");
             writeFile(documents / ".A.js.new", header + "log(2)");
             std::filesystem::rename(documents / ".A.js.new", documents / "A.js");
         }},
        {"by rename again", [&] {
             std::filesystem::create_hard_link(documents / "A.js", documents / ".A.js.replaced-2");
             writeFile(documents / ".A.js.new", header + "log(4)");
             std::filesystem::rename(documents / ".A.js.new", documents / "A.js");
         }},
    };
    auto previous = identifier;
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        const auto updates = observer->updates.size();
        save.write();
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto a = watcher->fileRepresentationWithFileName("A");
            return observer->updates.size() > updates && a && a->documentIdentifier() != previous;
        }));
        queue->waitUntilAllOperationsAreFinished();
        previous = watcher->fileRepresentationWithFileName("A")->documentIdentifier();
        EXPECT_EQ(orderedNames(watcher->fileRepresentations()), order);
    }
    EXPECT_NE(previous, identifier) << "the test's saves by rename gave the file a new inode";
}

TEST_F(ScriptListWatcher, AFolderNamedLikeAScriptDoesNotBlockTheList) {
    std::filesystem::create_directory(documents / "x.js");
    writeFile(documents / "Good.js", header);
    watcher->startWatching();
    ASSERT_TRUE(waitForNames({"Good"}));
}

TEST_F(ScriptListWatcher, ScriptsAddedWhileTheAppWasInactiveAppearWhenItBecomesActive) {
    watcher->startWatching();
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 1; }));
    auto provider = std::dynamic_pointer_cast<AppGroupFileRepresentationProvider>(watcher->fileRepresentationProvider());
    ASSERT_TRUE(provider);
    platform::NotificationCenter::defaultCenter().post(applicationWillResignActiveNotification);
    EXPECT_TRUE(provider->directoryWatcher()->isWatching());
    EXPECT_FALSE(provider->directoryWatcher()->isPresenting());
    writeFile(documents / "Later.js", header);
    runMainLoopUntil([] { return false; }, 300);
    EXPECT_EQ(observer->updates.size(), 1u);
    platform::NotificationCenter::defaultCenter().post(applicationDidBecomeActiveNotification);
    EXPECT_TRUE(provider->directoryWatcher()->isPresenting());
    ASSERT_TRUE(waitForNames({"Later"}));
}

namespace {
struct FixedProvider : FileRepresentationProvider {
    FileRepresentationList list;
    void setDelegate(std::weak_ptr<FileRepresentationProviderDelegate>) override {}
    FileRepresentationList fileRepresentations() const override { return list; }
    void start() override {}
    void stop() override {}
};

FileRepresentationPtr record(std::int64_t id, const std::string& name, int date) {
    return std::make_shared<FileRepresentation>(id, FileDate(std::chrono::seconds(date)), "/s/" + name + ".js",
                                                std::make_shared<FileVariables>("magic", "red", false,
                                                                                std::vector<ActionExtensionInput>{}));
}
}  // namespace

TEST_F(ScriptListWatcher, AnEqualListPublishesNothingAndTheOrderComesFromTheSorter) {
    FixedProvider provider;
    provider.list = {record(2, "b", 2), record(1, "a", 1)};
    watcher->fileRepresentationProviderDidUpdate(provider);
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 1; }));
    EXPECT_EQ(orderedNames(watcher->fileRepresentations()), (std::vector<std::string>{"a", "b"}));
    provider.list = {record(1, "a", 1), record(2, "b", 2)};  // equal records, new objects
    watcher->fileRepresentationProviderDidUpdate(provider);
    queue->waitUntilAllOperationsAreFinished();
    runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(observer->updates.size(), 1u);
}

TEST_F(ScriptListWatcher, ListsArrivingWhileReorderingAreHeldBackAndOnlyTheLastIsMerged) {
    FixedProvider provider;
    provider.list = {record(1, "a", 1), record(2, "b", 2), record(3, "c", 3)};
    watcher->fileRepresentationProviderDidUpdate(provider);
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 1; }));

    watcher->startPrioritising();
    watcher->moveItem(0, 2);
    watcher->moveItem(1, 1);
    EXPECT_EQ(orderedNames(watcher->fileRepresentations()), (std::vector<std::string>{"b", "c", "a"}));
    for (auto* name : {"x", "y"}) {
        provider.list = {record(9, name, 9)};
        watcher->fileRepresentationProviderDidUpdate(provider);
    }
    provider.list = {record(1, "a", 1), record(2, "b", 2), record(3, "c", 3), record(4, "d", 0)};
    watcher->fileRepresentationProviderDidUpdate(provider);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(observer->updates.size(), 1u);

    watcher->stopPrioritising();
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 2; }));
    // The stored order is the hand-made one; the new, unlisted script comes last.
    EXPECT_EQ(orderedNames(observer->updates.back()), (std::vector<std::string>{"b", "c", "a", "d"}));
    EXPECT_FALSE(watcher->isPrioritising());
}

TEST_F(ScriptListWatcher, AnOpenScriptWithUnsavedHeaderChangesKeepsItsRecordWhenItMoves) {
    FixedProvider provider;
    provider.list = {record(1, "a", 1)};
    watcher->fileRepresentationProviderDidUpdate(provider);
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 1; }));
    auto kept = watcher->fileRepresentations()[0];
    kept->fileVariables()->setIconColorName("blue");
    kept->fileVariables()->setHasUnsavedChanges(true);

    provider.list = {record(1, "renamed", 1)};
    watcher->fileRepresentationProviderDidUpdate(provider);
    queue->waitUntilAllOperationsAreFinished();
    ASSERT_EQ(watcher->fileRepresentations().size(), 1u);
    EXPECT_EQ(watcher->fileRepresentations()[0], kept);
    EXPECT_EQ(kept->fileName(), "renamed");
    EXPECT_EQ(kept->fileVariables()->iconColorName(), "blue");
}

TEST_F(ScriptListWatcher, RemovalAndObserversAreToldOnceAndReleasedObserversAreSkipped) {
    FixedProvider provider;
    provider.list = {record(1, "a", 1), record(2, "b", 2)};
    auto released = std::make_shared<RecordingObserver>();
    watcher->addObserver(released);
    watcher->addObserver(observer);  // twice: one entry
    released.reset();
    watcher->fileRepresentationProviderDidUpdate(provider);
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 1; }));

    watcher->removeFileRepresentation(42);
    watcher->removeFileRepresentation(1);
    ASSERT_TRUE(runMainLoopUntil([&] { return observer->updates.size() == 2; }));
    runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(observer->updates.size(), 2u);
    EXPECT_EQ(orderedNames(observer->updates.back()), std::vector<std::string>{"b"});
}

TEST(CloudScriptListing, ListsTheCloudFolderAndSwitchesWhenTheIdentityChanges) {
    auto local = ScriptDocumentLocator::appGroupDirectoryURL();
    writeFile(local / "Local.js", header);
    auto queue = std::make_shared<OperationQueue>();
    auto watcher = FileRepresentationWatcher::create(queue);
    auto observer = std::make_shared<RecordingObserver>();
    watcher->addObserver(observer);
    watcher->startWatching();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !observer->updates.empty() && namesOf(observer->updates.back()) == std::set<std::string>{"Local"}; }));

    auto cloud = platform::AppGroup::containerURL() / "Cloud" / "Documents";
    writeFile(cloud / "Cloudy.js", header);
    writeFile(cloud / "Sub" / "Nested.js", header);
    writeFile(cloud / "readme.md", "x");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return namesOf(observer->updates.back()) == std::set<std::string>{"Cloudy"}; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<iCloudFileRepresentationProvider>(watcher->fileRepresentationProvider()));
    // On the way the list went empty: the old folder's scripts are not the new one's.
    bool sawEmpty = false;
    for (auto& update : observer->updates) sawEmpty |= update.empty();
    EXPECT_TRUE(sawEmpty);

    writeFile(cloud / "Second.js", "log(2)");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return namesOf(watcher->fileRepresentations()) == std::set<std::string>{"Cloudy", "Second"}; }));
    watcher->stopWatching();
    queue->waitUntilAllOperationsAreFinished();
}

// A Cloud folder made while the app runs, as the README tells users to: the list
// empties, its Documents folder is made (+ writes new scripts there), and scripts added
// to it later appear. They never did until a restart, and + failed.
TEST(CloudScriptListing, ACloudFolderMadeWhileListingIsFollowedFromThenOn) {
    const auto cloud = platform::AppGroup::containerURL() / "Cloud";
    std::filesystem::remove_all(cloud);
    auto queue = std::make_shared<OperationQueue>();
    auto watcher = FileRepresentationWatcher::create(queue);
    auto observer = std::make_shared<RecordingObserver>();
    watcher->addObserver(observer);
    writeFile(ScriptDocumentLocator::appGroupDirectoryURL() / "Here.js", header);
    watcher->startWatching();
    ASSERT_TRUE(runMainLoopUntil([&] { return !observer->updates.empty() && namesOf(observer->updates.back()).count("Here"); }));

    std::filesystem::create_directory(cloud);
    ASSERT_TRUE(runMainLoopUntil([&] {
        return std::dynamic_pointer_cast<iCloudFileRepresentationProvider>(watcher->fileRepresentationProvider()) &&
               watcher->hasPublishedFirstList() && watcher->fileRepresentations().empty();
    }));
    ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::is_directory(cloud / "Documents"); }));
    EXPECT_EQ(ScriptDocumentLocator::preferredDirectoryURL(), cloud / "Documents");

    writeFile(cloud / "Documents" / "Later.js", header + "log(1)");
    ASSERT_TRUE(runMainLoopUntil([&] { return namesOf(watcher->fileRepresentations()) == std::set<std::string>{"Later"}; }));
    writeFile(cloud / "Documents" / "Second.js", header);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return namesOf(watcher->fileRepresentations()) == std::set<std::string>{"Later", "Second"}; }));
    watcher->stopWatching();
    queue->waitUntilAllOperationsAreFinished();
    std::filesystem::remove_all(cloud);
    std::filesystem::remove(ScriptDocumentLocator::appGroupDirectoryURL() / "Here.js");
}

TEST(LocalScriptListing, ALargeFolderKeepsTheFolderOrderAndSkipsOnlyTheBadEntry) {
    auto folder = makeTempDir("large");
    for (int i = 0; i < 700; ++i) writeFile(folder / ("S" + std::to_string(i) + ".js"), i % 2 ? header : "log(1)\n");
    std::filesystem::create_directory(folder / "bad.js");
    std::vector<std::filesystem::path> entries;
    for (auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry.path());
    std::vector<std::pair<std::filesystem::path, std::string>> skipped;
    auto records = buildFileRepresentations(entries, &skipped);
    ASSERT_EQ(records.size(), 700u);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].first, folder / "bad.js");
    std::size_t r = 0;
    for (auto& entry : entries) {
        if (entry == folder / "bad.js") continue;
        EXPECT_EQ(records[r++]->fileURL(), entry);
    }
    for (auto& record : records) EXPECT_EQ(record->documentIdentifier(), fileAttributes(record->fileURL()).documentIdentifier);
}
