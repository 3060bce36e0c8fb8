#include "platform/AppGroup.h"
#include "platform/FileDescriptor.h"
#include "platform/KeptAsideNotices.h"
#include "platform/SecurityScope.h"
#include "platform/Ubiquity.h"
#include "VelmoraKit/storage/StoreWriters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace velmora::platform;
using velmora::test::makeTempDir;
using velmora::test::runMainLoopUntil;
using velmora::test::writeFile;

namespace {
std::filesystem::path cloudFolder() {
    return AppGroup::containerURL() / "Cloud";
}
}  // namespace

TEST(AppGroup, ResolvingTheContainerCreatesDocumentsAndLibrary) {
    auto container = AppGroup::containerURL();
    EXPECT_EQ(container, std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velmora");
    EXPECT_TRUE(std::filesystem::is_directory(container / "Documents"));
    EXPECT_TRUE(std::filesystem::is_directory(container / "Library"));
    EXPECT_EQ(fileURLString("/x/Documents", true), "file:///x/Documents/");
    EXPECT_EQ(fileURLString("/x/a b.js", false), "file:///x/a%20b.js");
}

TEST(Ubiquity, TheContainerAndIdentityExistExactlyWhileTheCloudFolderExists) {
    std::filesystem::remove_all(cloudFolder());
    EXPECT_FALSE(Ubiquity::containerURL());
    EXPECT_FALSE(Ubiquity::identityToken());

    bool changed = false;
    auto token = Ubiquity::observeIdentityChanges([&] { changed = true; });
    std::filesystem::create_directories(cloudFolder() / "Documents");
    ASSERT_TRUE(runMainLoopUntil([&] { return changed; }));
    EXPECT_EQ(Ubiquity::containerURL(), cloudFolder());
    EXPECT_TRUE(Ubiquity::identityToken());
    EXPECT_TRUE(Ubiquity::isUbiquitousItem(cloudFolder() / "Documents" / "a.js"));
    EXPECT_FALSE(Ubiquity::isUbiquitousItem(AppGroup::containerURL() / "Documents" / "a.js"));
    // An empty path (a script's "") is an answer, not an error.
    EXPECT_FALSE(Ubiquity::isUbiquitousItem(""));

    changed = false;
    std::filesystem::remove_all(cloudFolder());
    ASSERT_TRUE(runMainLoopUntil([&] { return changed; }));
    EXPECT_FALSE(Ubiquity::identityToken());
}

TEST(UbiquitousKeyValueStore, ValuesPersistInTheCloudFolderAndOtherWritersAreReported) {
    std::filesystem::create_directories(cloudFolder());
    auto& store = UbiquitousKeyValueStore::defaultStore();
    store.set("names", nlohmann::json::array({"a", "b"}));
    EXPECT_EQ(store.object("names"), nlohmann::json::array({"a", "b"}));
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    auto onDisk = nlohmann::json::parse(velmora::test::readFile(*file));
    EXPECT_EQ(onDisk["names"], nlohmann::json::array({"a", "b"}));

    std::vector<std::string> changedKeys;
    auto token = store.observeExternalChanges([&](const std::vector<std::string>& keys) { changedKeys = keys; });
    // Another process rewrites the file with one key changed and one added.
    onDisk["other"] = 1;
    writeFile(*file, onDisk.dump());
    ASSERT_TRUE(runMainLoopUntil([&] { return !changedKeys.empty(); }));
    EXPECT_EQ(changedKeys, std::vector<std::string>{"other"});
    EXPECT_EQ(store.object("other"), nlohmann::json(1));
    store.remove("other");
    EXPECT_FALSE(store.object("other"));
    std::filesystem::remove_all(cloudFolder());
}

namespace {

// `levels` nested arrays around a number.
nlohmann::json nested(int levels) {
    nlohmann::json value = 1;
    for (int i = 0; i < levels; ++i) value = nlohmann::json::array({std::move(value)});
    return value;
}

}  // namespace

TEST(UbiquitousKeyValueStore, AValueNestedTooDeeplyInTheFileIsDroppedAndTheRestKept) {
    std::filesystem::create_directories(cloudFolder());
    auto& store = UbiquitousKeyValueStore::defaultStore();
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    // Another process (or a sync client) wrote a value a million levels deep: copying it
    // would overflow the stack.
    writeFile(*file, "{\"deep\": " + std::string(1000000, '[') + std::string(1000000, ']') +
                         ", \"edge\": " + nested(64).dump() + ", \"names\": [\"a\"]}");
    store.synchronize();
    EXPECT_FALSE(store.object("deep"));
    EXPECT_EQ(store.object("edge"), nested(64));
    EXPECT_EQ(store.object("names"), nlohmann::json::array({"a"}));
    // The next write keeps what was readable and drops the rest.
    store.set("other", 2);
    auto onDisk = nlohmann::json::parse(velmora::test::readFile(*file));
    EXPECT_FALSE(onDisk.contains("deep"));
    EXPECT_EQ(onDisk["names"], nlohmann::json::array({"a"}));
    std::filesystem::remove_all(cloudFolder());
}

// A long list of records in the store read at once; checking its depth once made the
// read take time in the square of the list's length.
TEST(UbiquitousKeyValueStore, ALongListInTheFileReadsAtOnce) {
    std::filesystem::create_directories(cloudFolder());
    auto& store = UbiquitousKeyValueStore::defaultStore();
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    std::string records = "[";
    for (int i = 0; i < 1000000; ++i) records += i ? ",{}" : "{}";
    records += "]";
    writeFile(*file, "{\"records\": " + records + ", \"edge\": " + nested(64).dump() + "}");
    store.synchronize();
    auto read = store.object("records");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 1000000u);
    EXPECT_EQ(store.object("edge"), nested(64));
    std::filesystem::remove_all(cloudFolder());
}

// A store file that is no store at all (cut short by a sync client, garbage) read as
// empty, and the next write replaced it with that one key: every other key was gone
// without a trace. It is now kept beside the store for a person to look at; a file
// with nothing in it is no loss and is just replaced.
TEST(UbiquitousKeyValueStore, AFileThatIsNoStoreIsKeptAsideBeforeAWrite) {
    struct Case {
        const char* name;
        std::string contents;
        bool keptAside;
    };
    const std::vector<Case> cases = {
        {"cut short", R"({"names": ["a", "b"], "tips": "[{\"identif)", true},
        {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\xff\xfe", 11), true},
        {"not an object", R"(["a", "b"])", true},
        {"empty", "", false},
        {"blank", " \n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(cloudFolder());
        auto& store = UbiquitousKeyValueStore::defaultStore();
        auto file = UbiquitousKeyValueStore::storageURL();
        ASSERT_TRUE(file);
        const std::filesystem::path aside = file->string() + ".unreadable";
        writeFile(*file, c.contents);
        store.synchronize();
        EXPECT_FALSE(store.object("names"));
        store.set("after", 1);
        EXPECT_EQ(nlohmann::json::parse(velmora::test::readFile(*file)), nlohmann::json({{"after", 1}}));
        EXPECT_EQ(std::filesystem::exists(aside), c.keptAside);
        if (c.keptAside && std::filesystem::exists(aside)) {
            EXPECT_EQ(velmora::test::readFile(aside), c.contents);
        }
        // The notice waits in this computer's app group (not in the Cloud folder, which
        // other computers share), with the other stores' notices.
        auto notice = KeptAsideNotices().take(UbiquitousKeyValueStore::keptAsideNoticeStore);
        EXPECT_EQ(bool(notice), c.keptAside);
        if (notice) {
            EXPECT_EQ(notice->problem,
                      "The cloud key-value store in " + file->string() + " could not be read: it holds no store.");
            EXPECT_EQ(notice->keptAs, aside);
        }
        EXPECT_FALSE(std::filesystem::exists(cloudFolder() / "KeptAsideNotices.json"));
        if (c.keptAside) {
            // Damaged again: kept beside the first, not over it.
            writeFile(*file, "{\"again");
            store.synchronize();
            store.set("later", 2);
            EXPECT_EQ(velmora::test::readFile(aside), c.contents);
            EXPECT_EQ(velmora::test::readFile(aside.string() + "-2"), "{\"again");
            EXPECT_TRUE(KeptAsideNotices().take(UbiquitousKeyValueStore::keptAsideNoticeStore));
        }
        std::filesystem::remove_all(cloudFolder());
    }
}

TEST(UbiquitousKeyValueStore, ManyWritersAtOnceAndWritersKilledWhileTheyWriteLoseNoValue) {
    std::filesystem::create_directories(cloudFolder());
    const auto reports = velmora::test::addTogether(
        24, [](int writer) { UbiquitousKeyValueStore::defaultStore().set("together." + std::to_string(writer), writer); });
    for (const auto& report : reports) EXPECT_EQ(report, "added");
    const auto added = velmora::test::addUntilKilled(6, 2, [](int writer, int n) {
        UbiquitousKeyValueStore::defaultStore().set("killed." + std::to_string(writer) + "." + std::to_string(n), n);
    });
    ASSERT_FALSE(added.empty());
    const auto stored = nlohmann::json::parse(velmora::test::readFile(*UbiquitousKeyValueStore::storageURL()));
    for (int writer = 0; writer < 24; ++writer) EXPECT_EQ(stored.value("together." + std::to_string(writer), -1), writer);
    for (const auto& [writer, n] : added)
        EXPECT_EQ(stored.value("killed." + std::to_string(writer) + "." + std::to_string(n), -1), n) << writer << "." << n;
    std::filesystem::remove_all(cloudFolder());
}

// A store a sync client keeps damaging was kept aside each time under a new name, and
// after the thousandth copy there was no name left: the keep-aside failed and with it
// every later write to the store. Only the newest copies stay now, and writes go on,
// also where a thousand copies of the old kind lie there already.
TEST(UbiquitousKeyValueStore, AStoreDamagedAgainAndAgainKeepsOnlyTheNewestCopiesAndEveryWrite) {
    struct Case {
        const char* name;
        std::uint64_t copiesThere;  // "PATH.unreadable" and "-2" up to this one lie there already
        int damages;
    };
    const std::vector<Case> cases = {
        {"fewer damages than copies kept", 0, int(kMostKeptAside) - 2},
        {"many damages", 0, 12},
        {"a thousand copies left from before", 1000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(cloudFolder());
        auto& store = UbiquitousKeyValueStore::defaultStore();
        auto file = UbiquitousKeyValueStore::storageURL();
        ASSERT_TRUE(file);
        auto keptName = [&](std::uint64_t n) {
            return file->string() + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n));
        };
        for (std::uint64_t n = 1; n <= c.copiesThere; ++n) writeFile(keptName(n), "old copy");

        for (int damage = 1; damage <= c.damages; ++damage) {
            writeFile(*file, "{\"damage " + std::to_string(damage));
            store.synchronize();
            EXPECT_NO_THROW(store.set("written", damage)) << "damage " << damage;
        }
        EXPECT_EQ(nlohmann::json::parse(velmora::test::readFile(*file)), nlohmann::json({{"written", c.damages}}));

        // The copies numbered on from the newest one there; of all, the newest few stay.
        const std::uint64_t newest = c.copiesThere + c.damages;
        const std::uint64_t oldestKept = newest > kMostKeptAside ? newest - kMostKeptAside + 1 : 1;
        std::set<std::string> expected, found;
        for (std::uint64_t n = oldestKept; n <= newest; ++n) {
            expected.insert(std::filesystem::path(keptName(n)).filename());
            const std::string contents = n > c.copiesThere ? "{\"damage " + std::to_string(n - c.copiesThere) : "old copy";
            EXPECT_EQ(velmora::test::readFile(keptName(n)), contents) << keptName(n);
        }
        for (const auto& entry : std::filesystem::directory_iterator(cloudFolder())) {
            const std::string name = entry.path().filename();
            if (name.find(".unreadable") != std::string::npos) found.insert(name);
        }
        EXPECT_EQ(found, expected);
        std::filesystem::remove_all(cloudFolder());
    }
}

namespace {

// Runs `work` on a thread of its own that obeys file permissions even as root: without
// the capabilities that let root read and write past them (they belong to each thread).
void withoutPermissionOverrides(const std::function<void()>& work) {
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) == 0) {
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            ::syscall(SYS_capset, &header, data);
        }
        work();
    }).join();
}

}  // namespace

// A store file that is there but cannot be read now (its permissions, an I/O error) read
// as an empty store, and the next write replaced it with that one key: every other key
// was gone. The write now fails and leaves the file as it was.
TEST(UbiquitousKeyValueStore, AWriteOverAStoreThatCannotBeReadFailsAndKeepsIt) {
    std::filesystem::create_directories(cloudFolder());
    auto& store = UbiquitousKeyValueStore::defaultStore();
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    const std::string contents = R"({"names":["a","b"],"tips":3})";
    writeFile(*file, contents);
    store.synchronize();
    std::filesystem::permissions(*file, std::filesystem::perms::none);

    bool failed = false;
    std::string message;
    withoutPermissionOverrides([&] {
        try {
            store.set("after", 1);
        } catch (const UbiquitousKeyValueStoreError& error) {
            failed = true;
            message = error.what();
        }
    });
    std::filesystem::permissions(*file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(failed);
    EXPECT_NE(message.find(std::strerror(EACCES)), std::string::npos) << message;
    EXPECT_EQ(velmora::test::readFile(*file), contents);
    EXPECT_FALSE(std::filesystem::exists(file->string() + ".unreadable"));
    std::filesystem::remove_all(cloudFolder());
}

namespace {

// The warnings this process logs from now on, still written where they went before.
std::vector<std::string>& loggedWarnings() {
    static std::vector<std::string> warnings;
    static std::mutex mutex;
    static bool installed = [] {
        g_log_set_writer_func(
            [](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
                if (level & G_LOG_LEVEL_WARNING)
                    for (gsize i = 0; i < count; ++i)
                        if (g_strcmp0(fields[i].key, "MESSAGE") == 0) {
                            std::lock_guard lock(mutex);
                            warnings.emplace_back(static_cast<const char*>(fields[i].value));
                        }
                return g_log_writer_default(level, fields, count, nullptr);
            },
            nullptr, nullptr);
        return true;
    }();
    (void)installed;
    return warnings;
}

}  // namespace

// The file comes from a sync client. One past the bound is not read (a 300 MB file took
// a minute and gigabytes at start-up): the store is empty, a warning names the file,
// and a write fails rather than replace keys it could not read.
TEST(UbiquitousKeyValueStore, AFileLargerThanTheBoundIsNotReadNorWrittenOver) {
    auto& warnings = loggedWarnings();
    std::filesystem::create_directories(cloudFolder());
    auto& store = UbiquitousKeyValueStore::defaultStore();
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    const std::string contents = "{\"names\": [\"a\"]}";
    writeFile(*file, contents);
    std::filesystem::resize_file(*file, UbiquitousKeyValueStore::maximumFileSize + 1);  // sparse
    EXPECT_FALSE(store.object("names"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file->string() + " is larger than 4 MiB"), std::string::npos) << warnings[0];
    EXPECT_THROW(store.set("after", 1), UbiquitousKeyValueStoreError);
    EXPECT_EQ(std::filesystem::file_size(*file), UbiquitousKeyValueStore::maximumFileSize + 1);

    // Back within the bound, it is read again.
    std::filesystem::resize_file(*file, contents.size());
    store.synchronize();
    EXPECT_EQ(store.object("names"), nlohmann::json::array({"a"}));
    std::filesystem::remove_all(cloudFolder());
}

// A FIFO or a device in the store's place started an empty store without a word: a
// user whose sync client left one there saw every value gone. It is neither waited on
// nor read, and a warning names it. (One item per test: only the first load warns.)
class UbiquitousKeyValueStoreItem : public ::testing::TestWithParam<const char*> {};

TEST_P(UbiquitousKeyValueStoreItem, ThatIsNoFileStartsAnEmptyStoreWithAWarningNamingIt) {
    auto& warnings = loggedWarnings();
    std::filesystem::create_directories(cloudFolder());
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    if (std::string(GetParam()) == "FIFO") ASSERT_EQ(::mkfifo(file->c_str(), 0600), 0);
    else std::filesystem::create_symlink(GetParam(), *file);
    EXPECT_FALSE(UbiquitousKeyValueStore::defaultStore().object("names"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file->string() + " is not a regular file"), std::string::npos) << warnings[0];
    std::filesystem::remove_all(cloudFolder());
}

INSTANTIATE_TEST_SUITE_P(FIFOAndDevice, UbiquitousKeyValueStoreItem, ::testing::Values("FIFO", "/dev/zero"),
                         [](const auto& info) { return std::string(info.param) == "FIFO" ? "FIFO" : "DevZero"; });

// The app reads the store on a worker at start-up; a write made meanwhile waits for that
// read, so it never replaces keys not read yet, and the read values are then known.
TEST(UbiquitousKeyValueStore, AWriteDuringALoadInTheBackgroundKeepsTheKeysItReads) {
    std::filesystem::create_directories(cloudFolder());
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    writeFile(*file, R"({"names":["a","b"],"tips":3})");
    auto& store = UbiquitousKeyValueStore::defaultStore();
    UbiquitousKeyValueStore::loadInBackground();
    store.set("after", 1);
    EXPECT_EQ(nlohmann::json::parse(velmora::test::readFile(*file)),
              nlohmann::json::parse(R"({"names":["a","b"],"tips":3,"after":1})"));
    EXPECT_EQ(store.object("tips"), nlohmann::json(3));
    EXPECT_EQ(store.object("after"), nlohmann::json(1));
    std::filesystem::remove_all(cloudFolder());
}

TEST(UbiquitousKeyValueStore, WritesAreCompactAndRefuseValuesNestedTooDeeply) {
    std::filesystem::create_directories(cloudFolder());
    auto& store = UbiquitousKeyValueStore::defaultStore();
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    store.set("edge", nested(64));
    auto text = velmora::test::readFile(*file);
    EXPECT_EQ(text, nlohmann::json({{"edge", nested(64)}}).dump());
    EXPECT_THROW(store.set("deeper", nested(65)), UbiquitousKeyValueStoreError);
    EXPECT_FALSE(store.object("deeper"));
    EXPECT_EQ(velmora::test::readFile(*file), text);
    std::filesystem::remove_all(cloudFolder());
}

TEST(UbiquitousKeyValueStore, TextThatIsNotUTF8IsStoredReplacedAndLeavesTheLockFree) {
    std::filesystem::create_directories(cloudFolder());
    auto& store = UbiquitousKeyValueStore::defaultStore();
    auto file = UbiquitousKeyValueStore::storageURL();
    ASSERT_TRUE(file);
    // A script name read as Latin-1.
    store.set("names", nlohmann::json::array({"caf\xe9", "ok"}));
    auto expected = nlohmann::json::array({"caf\xef\xbf\xbd", "ok"});
    EXPECT_EQ(store.object("names"), expected);
    EXPECT_EQ(nlohmann::json::parse(velmora::test::readFile(*file))["names"], expected);
    EXPECT_FALSE(std::filesystem::exists(file->string() + ".tmp"));

    // The lock is free again: another writer gets it at once.
    int fd = ::open((file->string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    store.set("after", true);
    EXPECT_EQ(store.object("after"), nlohmann::json(true));
    EXPECT_THROW(store.set("bad\xff", 1), UbiquitousKeyValueStoreError);
    std::filesystem::remove_all(cloudFolder());
}

TEST(BookmarkData, ResolvesToTheSamePathAndNoticesAReplacedFile) {
    auto folder = makeTempDir("bookmarks");
    writeFile(folder / "file.txt", "a");
    auto data = createBookmarkData(folder / "file.txt");
    auto resolved = resolveBookmarkData(data);
    EXPECT_EQ(resolved.path, folder / "file.txt");
    EXPECT_FALSE(resolved.isStale);

    // Another file takes the place; the old one stays alive elsewhere, so its inode
    // number cannot be reused by the new one.
    std::filesystem::create_hard_link(folder / "file.txt", folder / "kept");
    writeFile(folder / "replacement", "new");
    std::filesystem::rename(folder / "replacement", folder / "file.txt");
    auto again = resolveBookmarkData(data);
    EXPECT_EQ(again.path, folder / "file.txt");
    EXPECT_TRUE(again.isStale);

    // Gone from its place, the bookmarked file is found under its other name in the
    // folder; gone from the folder too, it is missing.
    std::filesystem::remove(folder / "file.txt");
    auto renamed = resolveBookmarkData(data);
    EXPECT_EQ(renamed.path, folder / "kept");
    EXPECT_TRUE(renamed.isStale);
    std::filesystem::remove(folder / "kept");
    EXPECT_THROW(resolveBookmarkData(data), BookmarkedItemMissingError);

    EXPECT_THROW(createBookmarkData(folder / "missing"), BookmarkDataError);
    std::vector<uint8_t> garbage{'{', '}'};
    EXPECT_THROW(resolveBookmarkData(garbage), BookmarkDataError);
    auto deepText = "{\"uri\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_THROW(resolveBookmarkData(std::vector<uint8_t>(deepText.begin(), deepText.end())), BookmarkDataError);
    EXPECT_TRUE(startAccessingSecurityScopedResource(folder));
}
