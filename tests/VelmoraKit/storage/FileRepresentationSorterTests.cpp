/*
 * Checks how the sorter orders script records by date and name, by a local list of document
 * identifiers and by a cloud list of file names. The tests store an order through the sorter or
 * the stores, then read it back from the stores or through a sort. State passes between them
 * through the app group's settings, the cloud folder and the key-value file, so the sync setting
 * and the folder must be in place before the calls that depend on them. The last test holds a
 * store's lock by hand to fix the order of two writers.
 */
#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "VelmoraKit/storage/ScriptOrderSetting.h"
#include "platform/AppGroup.h"
#include "platform/FileDescriptor.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace velmora;
using platform::UserDefaults;
using velmora::test::makeTempDir;
using velmora::test::runMainLoopUntil;
using velmora::test::writeFile;

namespace {

// Builds a record without touching the disk: the path under /s need not exist, and the date counts
// seconds from the epoch of FileDate. A nullopt date yields an undated record, which the sorter
// treats as a separate group.
FileRepresentationPtr record(std::int64_t id, const std::string& name, std::optional<int> date) {
    std::optional<FileDate> created;
    if (date) created = FileDate(std::chrono::seconds(*date));
    return std::make_shared<FileRepresentation>(id, created, "/s/" + name + ".js", std::make_shared<FileVariables>());
}

// Reduces a list to its file names, which come without folder and extension ("/s/z.js" gives "z"),
// so that expected orders read as plain words.
std::vector<std::string> names(const FileRepresentationList& list) {
    std::vector<std::string> result;
    for (auto& r : list) result.push_back(r->fileName());
    return result;
}

// The existence of this folder is what makes a cloud identity available to the sorter. Creating it
// again is harmless, so a loop may call this on each pass.
void enableCloud() {
    std::filesystem::create_directories(platform::AppGroup::containerURL() / "Cloud" / "Documents");
}

void setSyncScriptOrder(bool value) {
    UserDefaults::appGroup().set(ScriptOrderSetting::key(), value);
}

}  // namespace

// Comparing by date when both have one and by name otherwise would form a cycle here: z before a
// by date (1 < 2), a before m by name, m before z by name. The result would then depend on the
// starting order. Putting dated records ahead of undated ones breaks the cycle, which gives z, a,
// m.
TEST(FileRepresentationSorter, MixedDatedAndUndatedRecordsSortTheSameFromAnyStart) {
    auto sorter = FileRepresentationSorter::create();
    auto a = record(1, "z", 1);
    auto b = record(2, "a", 2);
    auto c = record(3, "m", std::nullopt);
    // These are all six permutations of three records, so no starting order is left untried.
    const std::vector<FileRepresentationList> starts = {{a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}};
    for (auto& start : starts) EXPECT_EQ(names(sorter->sort(start)), (std::vector<std::string>{"z", "a", "m"}));
    // The predicate is a strict ordering over the triple: irreflexive and acyclic.
    for (auto& x : {a, b, c}) EXPECT_FALSE(sorter->isFileRepresentation(*x, *x));
    EXPECT_TRUE(sorter->isFileRepresentation(*a, *b));
    EXPECT_TRUE(sorter->isFileRepresentation(*b, *c));
    EXPECT_TRUE(sorter->isFileRepresentation(*a, *c));
    EXPECT_FALSE(sorter->isFileRepresentation(*c, *a));
}

TEST(FileRepresentationSorter, UnlistedRecordsFollowByDateThenByName) {
    auto sorter = FileRepresentationSorter::create();
    // Dates come first in ascending order: 10, then the two at 15, then 20. The tie at 15 ends as
    // same1, same2, and the undated A and b follow by name.
    FileRepresentationList list = {record(1, "b", std::nullopt), record(2, "late", 20), record(3, "A", std::nullopt),
                                   record(4, "early", 10), record(5, "same1", 15), record(6, "same2", 15)};
    EXPECT_EQ(names(sorter->sort(list)), (std::vector<std::string>{"early", "same1", "same2", "late", "A", "b"}));
}

TEST(FileRepresentationSorter, TheLocalListDecidesAndNewScriptsComeLast) {
    auto sorter = FileRepresentationSorter::create();
    // By date these would sort as one, two, three. The stored list puts three before one, so a
    // result that starts with three can come from that list alone, and two, which is unlisted,
    // goes last.
    auto one = record(11, "one", 1), two = record(22, "two", 2), three = record(33, "three", 3);
    sorter->storeSorting({three, one});
    auto stored = UserDefaults::appGroup().object(LocalPriorityStore::key());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, platform::DefaultsValue(platform::DefaultsArray{std::int64_t(33), std::int64_t(11)}));
    EXPECT_EQ(names(sorter->sort({one, two, three})), (std::vector<std::string>{"three", "one", "two"}));

    // A stored value of another kind reads as no list: back to dates.
    UserDefaults::appGroup().set(LocalPriorityStore::key(), "33,11");
    EXPECT_EQ(names(sorter->sort({three, two, one})), (std::vector<std::string>{"one", "two", "three"}));
}

// Reordering scripts where settings cannot be written (a folder stands where the app
// group's lock file goes; a read-only or full disk is alike) ended the app: the order is
// stored from the file queue, and the failed write escaped it. The same held for the
// order synced through the cloud folder, also after a rename. The order holds for the
// session and the stored one stays as it was.
TEST(FileRepresentationSorter, AnOrderThatCannotBeStoredEndsNothing) {
    struct Case {
        const char* store;
        // Evaluated on each pass rather than when the table is built, because the cloud store's
        // path is looked up through an optional that is dereferenced here, and enableCloud runs
        // inside the loop.
        std::function<std::filesystem::path()> lock;
        std::function<std::vector<std::string>()> storedOrder;
    };
    const std::vector<Case> cases = {
        {"settings", [] { return UserDefaults::preferencesDirectory() / (UserDefaults::appGroupIdentifier + ".lock"); },
         [] {
             // Identifiers become strings so that both stores can be compared through one function
             // type.
             std::vector<std::string> order;
             for (auto id : LocalPriorityStore().prioritizedDocumentIdentifiers()) order.push_back(std::to_string(id));
             return order;
         }},
        {"cloud key-value store",
         [] { return platform::UbiquitousKeyValueStore::storageURL()->string() + ".lock"; },
         [] { return iCloudPriorityStore().prioritizedFileNames(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        enableCloud();
        setSyncScriptOrder(true);
        auto sorter = FileRepresentationSorter::create();
        auto one = record(11, "one", 1), two = record(22, "two", 2);
        // This first store has to succeed: it gives the later comparison a known order of two
        // entries to find unchanged.
        sorter->storeSorting({two, one});
        const auto before = c.storedOrder();
        ASSERT_EQ(before.size(), 2u);
        const auto lock = c.lock();
        // A directory cannot be created where a file stands, so a lock file left by the first
        // store has to go first. Opening a directory for writing then fails, which makes the next
        // writes fail too.
        std::filesystem::remove(lock);
        std::filesystem::create_directory(lock);
        EXPECT_NO_THROW(sorter->storeSorting({one, two}));
        EXPECT_NO_THROW(sorter->resortRenamedFile("/s/two.js", "/s/deux.js"));
        // The blocking folder is removed before the stored order is read, so that reading does not
        // depend on the lock. The order must still be two, one and not the refused one, two.
        std::filesystem::remove(lock);
        EXPECT_EQ(c.storedOrder(), before);
        setSyncScriptOrder(false);
    }
}

TEST(FileRepresentationSorter, TheCloudListDecidesOnlyWhileSyncingWithACloudIdentity) {
    auto sorter = FileRepresentationSorter::create();
    auto one = record(11, "one", 1), two = record(22, "two", 2);
    sorter->storeSortingLocally({one, two});
    sorter->storeSortingIniCloud({two, one});  // seeding writes whatever the mode
    setSyncScriptOrder(true);
    EXPECT_TRUE(sorter->prefersCloudPriorities());
    // No cloud identity yet: the local list decides.
    EXPECT_EQ(names(sorter->sort({two, one})), (std::vector<std::string>{"one", "two"}));
    enableCloud();
    sorter->storeSortingIniCloud({two, one});
    EXPECT_EQ(names(sorter->sort({one, two})), (std::vector<std::string>{"two", "one"}));
    EXPECT_TRUE(sorter->hasPrioritiesStoredIniCloud());

    // A number among the names makes the cloud list unreadable.
    platform::UbiquitousKeyValueStore::defaultStore().set(iCloudPriorityStore::key(), nlohmann::json::array({"two", 1}));
    // Had the number merely been skipped, the remaining "two" would have put two first. The order
    // one, two shows that the whole cloud list is dropped and the local list takes over.
    EXPECT_EQ(names(sorter->sort({two, one})), (std::vector<std::string>{"one", "two"}));

    setSyncScriptOrder(false);
    EXPECT_FALSE(sorter->prefersCloudPriorities());
}

// An empty array and an absent key are different states: the first means an order was stored, even
// though it names no script.
TEST(FileRepresentationSorter, AnEmptyCloudListStillCountsAsStored) {
    enableCloud();
    auto sorter = FileRepresentationSorter::create();
    EXPECT_FALSE(sorter->hasPrioritiesStoredIniCloud());
    sorter->storeSortingIniCloud({});
    EXPECT_TRUE(sorter->hasPrioritiesStoredIniCloud());
    EXPECT_EQ(platform::UbiquitousKeyValueStore::defaultStore().object(iCloudPriorityStore::key()), nlohmann::json::array());
}

TEST(FileRepresentationSorter, InsertingAndRenamingKeepPlacesInTheStoredLists) {
    enableCloud();
    setSyncScriptOrder(true);
    // Real files are needed here because insertFile looks up the copy's document identifier on
    // disk; a missing copy makes it throw, as the last check shows.
    auto dir = makeTempDir("insert");
    for (auto* name : {"A", "B", "Copy"}) writeFile(dir / (std::string(name) + ".js"), "x");
    auto sorter = FileRepresentationSorter::create();
    auto a = std::make_shared<FileRepresentation>(fileAttributes(dir / "A.js").documentIdentifier, std::nullopt, dir / "A.js",
                                                  std::make_shared<FileVariables>());
    auto b = std::make_shared<FileRepresentation>(fileAttributes(dir / "B.js").documentIdentifier, std::nullopt, dir / "B.js",
                                                  std::make_shared<FileVariables>());
    sorter->storeSorting({a, b});
    sorter->insertFile(dir / "Copy.js", dir / "A.js");
    LocalPriorityStore local;
    EXPECT_EQ(local.prioritizedDocumentIdentifiers(),
              (std::vector<std::int64_t>{a->documentIdentifier(), fileAttributes(dir / "Copy.js").documentIdentifier,
                                         b->documentIdentifier()}));
    iCloudPriorityStore cloud;
    EXPECT_EQ(cloud.prioritizedFileNames(), (std::vector<std::string>{"A", "Copy", "B"}));

    // A rename replaces the name at its position in the cloud list. No file is moved here, so the
    // update works from the two paths alone, and an old name that is not listed changes nothing.
    sorter->resortRenamedFile(dir / "Copy.js", dir / "Renamed.js");
    EXPECT_EQ(cloud.prioritizedFileNames(), (std::vector<std::string>{"A", "Renamed", "B"}));
    sorter->resortRenamedFile(dir / "Unknown.js", dir / "Other.js");
    EXPECT_EQ(cloud.prioritizedFileNames(), (std::vector<std::string>{"A", "Renamed", "B"}));

    EXPECT_THROW(sorter->insertFile(dir / "missing.js", dir / "A.js"), std::filesystem::filesystem_error);
}

namespace {
struct RecordingSorterDelegate : FileRepresentationSorterDelegate {
    int calls = 0;
    void fileRepresentationSorterCloudSortingDidChangeExternally(FileRepresentationSorter&) override { ++calls; }
};
}  // namespace

TEST(FileRepresentationSorter, OnlyExternalChangesOfTheCloudListReachTheDelegate) {
    enableCloud();
    auto sorter = FileRepresentationSorter::create();
    auto delegate = std::make_shared<RecordingSorterDelegate>();
    sorter->setDelegate(delegate);
    auto file = *platform::UbiquitousKeyValueStore::storageURL();
    // Another device changes another key, then the order.
    writeFile(file, R"({"app.velmora.Velmora.TipStore.tips": 1})");
    // The condition never holds, so the loop runs for its full time and gives an unwanted
    // notification the chance to arrive before the count is checked.
    runMainLoopUntil([] { return false; }, 300);
    EXPECT_EQ(delegate->calls, 0);
    writeFile(file, R"({"app.velmora.Velmora.TipStore.tips": 1, "app.velmora.Velmora.iCloudPriorityStore.prioritizedFileNames": ["x"]})");
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->calls == 1; }));
}

namespace {

// Returns once some writer waits for the lock on `path`: the kernel lists a blocked
// request as "->" on the file's line of /proc/locks.
bool waitForAWriterBlockedOn(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    // In /proc/locks the inode ends the device:inode field. The colon before and the space after
    // keep inode 12 from matching 112 or 123.
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is opened anew on each pass, since each pass needs a fresh snapshot of the lock
        // table.
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
        std::this_thread::yield();
    }
    return false;
}

}  // namespace

// Duplicating a script read the stored order, then wrote it back with the copy inserted:
// a reordering by drag stored in between (from the list's queue, or another process)
// was written over and the scripts jumped back. The copy is now inserted into the list
// as stored, under the store's lock. The other writer here holds that lock while the
// duplicate waits for it, and stores its order just before letting go.
TEST(FileRepresentationSorter, ADuplicateKeepsAReorderingStoredWhileItWasMade) {
    enableCloud();
    setSyncScriptOrder(true);
    auto dir = makeTempDir("race");
    // Maps identifiers back to names, so that the settings case, which stores numbers, and the
    // cloud case, which stores names, share one expected result.
    std::map<std::int64_t, std::string> nameOf;
    for (auto* name : {"A", "B", "Copy"}) {
        writeFile(dir / (std::string(name) + ".js"), "x");
        nameOf[fileAttributes(dir / (std::string(name) + ".js")).documentIdentifier] = name;
    }
    auto id = [&](const std::string& name) { return fileAttributes(dir / (name + ".js")).documentIdentifier; };
    const auto preferences = UserDefaults::preferencesDirectory() / UserDefaults::appGroupIdentifier;
    struct Case {
        const char* store;
        std::filesystem::path file, lock;
        std::function<void(const std::vector<std::string>&)> storeOrder;
        std::function<std::vector<std::string>()> storedOrder;
    };
    const std::vector<Case> cases = {
        {"settings", preferences.string() + ".gvariant", preferences.string() + ".lock",
         [&](const std::vector<std::string>& names) {
             std::vector<std::int64_t> identifiers;
             for (auto& name : names) identifiers.push_back(id(name));
             LocalPriorityStore().setPrioritizedDocumentIdentifiers(identifiers);
         },
         [&] {
             std::vector<std::string> names;
             for (auto identifier : LocalPriorityStore().prioritizedDocumentIdentifiers()) names.push_back(nameOf[identifier]);
             return names;
         }},
        {"cloud key-value store", *platform::UbiquitousKeyValueStore::storageURL(),
         platform::UbiquitousKeyValueStore::storageURL()->string() + ".lock",
         [](const std::vector<std::string>& names) { iCloudPriorityStore().setPrioritizedFileNames(names, false); },
         [] { return iCloudPriorityStore().prioritizedFileNames(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        // Storing B, A and copying the file yields a valid stored form of the reordering. The
        // store is then set back to A, B, which is what the duplicate would find if it read before
        // waiting for the lock.
        c.storeOrder({"B", "A"});
        const auto reordered = dir / "reordered";
        std::filesystem::copy_file(c.file, reordered, std::filesystem::copy_options::overwrite_existing);
        c.storeOrder({"A", "B"});

        // Opened without O_CREAT, so the lock file must already exist; the two stores above have
        // made it. An flock belongs to the open file description, so a second open in this same
        // process still has to wait.
        platform::FileDescriptor lock(::open(c.lock.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(lock);
        ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
        auto sorter = FileRepresentationSorter::create();
        // An exception that leaves a thread's function ends the process, so it is caught there and
        // checked here after the join.
        std::exception_ptr failure;
        std::thread duplicate([&] {
            try {
                sorter->insertFile(dir / "Copy.js", dir / "A.js");
            } catch (...) {
                failure = std::current_exception();
            }
        });
        const bool blocked = waitForAWriterBlockedOn(c.lock);
        // A rename swaps the whole file in one step and needs no lock of its own, so this thread
        // can store the order while it still holds the lock.
        std::filesystem::rename(reordered, c.file);  // the reordering, stored under the lock
        lock.reset();
        // The join comes before the assertions because a failed ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the process.
        duplicate.join();
        ASSERT_TRUE(blocked);
        ASSERT_FALSE(failure);
        // Copy goes right after A in the list as stored last: B, A becomes B, A, Copy. Working
        // from the earlier A, B would have given A, Copy, B.
        EXPECT_EQ(c.storedOrder(), (std::vector<std::string>{"B", "A", "Copy"}));
    }
}
