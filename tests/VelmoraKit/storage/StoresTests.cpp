/*
 * Tests three parts of the storage layer: the recency list of file names, the bookmarks store and
 * the downloader for cloud files. Both stores keep their state in the app group's user defaults,
 * so a test writes through one store object and then checks the raw defaults, a second store
 * object or what other processes left behind. The tests with several processes give each child
 * names of its own, let the children end, and only then compare the stored result in the parent.
 * The downloader tests put files in the app group container or replace the reading of resource
 * values, and collect what the callback delivers.
 */
#include "VelmoraKit/storage/FileBookmarksStore.h"
#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"
#include "VelmoraKit/storage/UbiquitousFileDownloader.h"
#include "platform/AppGroup.h"
#include "platform/KeptAsideNotices.h"
#include "platform/SecurityScope.h"
#include "support/TestSupport.h"

#include "ChildProcess.h"
#include "StoreWriters.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>

using namespace velmora;
using platform::DefaultsValue;
using platform::UserDefaults;
using velmora::test::makeTempDir;
using velmora::test::runMainLoopUntil;
using velmora::test::writeFile;

using Names = std::vector<std::string>;

namespace {

// Runs `work(index)` in `count` processes at once and expects each to end without a
// report; a child reports what `work` threw.
void inProcessesAtOnce(int count, const std::function<void(int index)>& work) {
    // An empty report means success. A child that threw has sent the text of its exception, and a
    // child without a report compares unequal to the empty string as well, so both fail below.
    // Expectations of the test framework that fail inside `work` stay in the child's memory, so
    // `work` has to throw for the parent to learn of a problem.
    auto reports = velmora::test::ChildProcess::runTogether(
        count,
        [&](int index, int reportFd) {
            try {
                work(index);
            } catch (const std::exception& error) {
                std::string text = error.what();
                if (::write(reportFd, text.data(), text.size()) < 0) ::_exit(1);
            }
        },
        20000);
    // The checks run in the parent, where a failure counts for the test, and name the process by
    // its index.
    for (int i = 0; i < count; ++i) EXPECT_EQ(reports[i], std::string()) << "process " << i;
}

// Takes the list by value, so the caller's order survives. Needed where several processes wrote at
// once and the order between them is not determined.
Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Making a name recent moves it to the front, and names differ by letter case. The four calls give
// A, then B A, then A B, then a A B.
TEST(RecencyStore, KeepsNamesNewestFirstWithoutDuplicatesAndAtMostFifty) {
    auto defaults = UserDefaults::appGroup();
    FileRepresentationRecencyStore store(defaults);
    for (auto* name : {"A", "B", "A", "a"}) store.makeFileNameRecent(name);
    EXPECT_EQ(store.recentFileNames(), (Names{"a", "A", "B"}));
    // The raw defaults and a second store must show the same list, so the order is written out and
    // not just held by the first object.
    EXPECT_EQ(defaults.stringArray(FileRepresentationRecencyStore::key()), (Names{"a", "A", "B"}));
    EXPECT_EQ(FileRepresentationRecencyStore(defaults).recentFileNames(), (Names{"a", "A", "B"}));

    // With a, A and B already listed, 54 different names have been made recent. The fifty newest
    // are n50 down to n1, so n0 and the three older names fall off the end.
    for (int i = 0; i < 51; ++i) store.makeFileNameRecent("n" + std::to_string(i));
    ASSERT_EQ(store.recentFileNames().size(), 50u);
    EXPECT_EQ(store.recentFileNames().front(), "n50");
    EXPECT_EQ(store.recentFileNames().back(), "n1");
}

TEST(RecencyStore, RemovingAnUnknownNameWritesNothingAndOddValuesLoadAsEmpty) {
    auto defaults = UserDefaults::appGroup();
    int changes = 0;
    FileRepresentationRecencyStore store(defaults);
    auto token = store.observeChanges([&](const platform::Notification&) { ++changes; });
    // A name that is not in the list leaves nothing to change, so observers must hear nothing.
    store.removeFileName("absent");
    EXPECT_EQ(changes, 0);
    // A new name needs just the insertion, which is one change. Repeating it below adds two more,
    // which makes three.
    store.makeFileNameRecent("X");
    EXPECT_EQ(changes, 1);
    store.makeFileNameRecent("X");  // removal and insertion: written twice
    EXPECT_EQ(changes, 3);

    // A plain text and a list of numbers stand under the key where a list of texts belongs. Both
    // must load as an empty list, and the next name made recent replaces the odd value with a
    // proper list.
    const DefaultsValue odd[] = {DefaultsValue("X"), DefaultsValue(platform::DefaultsArray{std::int64_t(1), std::int64_t(2)})};
    for (auto& value : odd) {
        defaults.set(FileRepresentationRecencyStore::key(), value);
        FileRepresentationRecencyStore fresh(defaults);
        EXPECT_TRUE(fresh.recentFileNames().empty());
        fresh.makeFileNameRecent("Y");
        EXPECT_EQ(defaults.stringArray(FileRepresentationRecencyStore::key()), Names{"Y"});
    }
    // The limit of fifty applies when a name is added, not when the list is loaded. Sixty stored
    // names therefore load as sixty, and adding one cuts the 61 down to 50.
    Names many;
    for (int i = 0; i < 60; ++i) many.push_back("m" + std::to_string(i));
    defaults.set(FileRepresentationRecencyStore::key(), DefaultsValue::stringArray(many));
    FileRepresentationRecencyStore longList(defaults);
    EXPECT_EQ(longList.recentFileNames().size(), 60u);
    longList.makeFileNameRecent("new");
    EXPECT_EQ(longList.recentFileNames().size(), 50u);
}

// Every process that runs a script makes it recent (a widget host starts one per widget
// at once): each change re-reads the stored list under the lock, so no process writes
// back a list that lacks the others' names, and a name made recent by several at once
// is listed once.
TEST(RecencyStore, ProcessesMakingNamesRecentAtOnceKeepEachOthersNames) {
    // Eight processes with six names each and the shared one make 8 * 6 + 1 = 49 names. Above
    // fifty the store would drop the oldest, and the comparison below would fail although no
    // process lost anything.
    constexpr int processes = 8, namesEach = 6;  // with the shared name, within the fifty kept
    auto nameOf = [](int process, int i) { return "p" + std::to_string(process) + "-" + std::to_string(i); };
    inProcessesAtOnce(processes, [&](int process) {
        // Made before the others write: its list is out of date at once.
        FileRepresentationRecencyStore store(UserDefaults::appGroup());
        // The shared name follows each own name, so it is made recent 48 times in all, by every
        // process, and must still be listed once.
        for (int i = 0; i < namesEach; ++i) {
            store.makeFileNameRecent(nameOf(process, i));
            store.makeFileNameRecent("Shared");
        }
    });

    // Reads the raw defaults in place of a store's own list. A missing list becomes an empty one
    // and fails the comparison.
    auto stored = UserDefaults::appGroup().stringArray(FileRepresentationRecencyStore::key()).value_or(Names{});
    Names expected{"Shared"};
    for (int p = 0; p < processes; ++p)
        for (int i = 0; i < namesEach; ++i) expected.push_back(nameOf(p, i));
    EXPECT_EQ(sorted(stored), sorted(expected));
    // Each process's own names stay newest first.
    for (int p = 0; p < processes; ++p) {
        // How the processes interleave is open, but the order within one process is fixed. Its
        // names are picked out by prefix, and the dash ends the number so that p1 would not also
        // match p10.
        Names own;
        for (auto& name : stored)
            if (name.rfind("p" + std::to_string(p) + "-", 0) == 0) own.push_back(name);
        Names newestFirst;
        for (int i = namesEach - 1; i >= 0; --i) newestFirst.push_back(nameOf(p, i));
        EXPECT_EQ(own, newestFirst) << "process " << p;
    }
}

// Gives each bookmark test a new temporary folder with one file in it, so that there is both a
// directory and a plain file to bookmark.
class FileBookmarks : public testing::Test {
protected:
    void SetUp() override {
        folder = makeTempDir("bookmarked");
        writeFile(folder / "notes.txt", "x");
    }
    std::filesystem::path folder;
};

TEST_F(FileBookmarks, StoresNamesDataAndSourcesUnderTheirKeys) {
    FileBookmarksStore store;
    store.setBookmark(store.createBookmark(folder), "Projects", FileBookmarkSource::siriIntent);
    store.setBookmark(store.createBookmark(folder / "notes.txt"), "Notes", FileBookmarkSource::hostApp);
    auto defaults = UserDefaults::appGroup();
    // The keys are spelled out here, not taken from the store, because settings already written
    // depend on them. The list belongs under the key that ends in b, and the one without it must
    // stay unset.
    EXPECT_EQ(defaults.stringArray("app.velmora.Velmora.FileBookmarksStore.bookmarkNamesb"), (Names{"Projects", "Notes"}));
    EXPECT_FALSE(defaults.object("app.velmora.Velmora.FileBookmarksStore.bookmarkNames"));
    EXPECT_TRUE(defaults.data("app.velmora.Velmora.FileBookmarksStore.bookmarkMap[Projects]"));
    auto sources = defaults.data(FileBookmarksStore::sourcesKey());
    ASSERT_TRUE(sources);
    // The sources are one JSON object from a bookmark's data key to the name of its source.
    // Comparing parsed values leaves the order of keys and the spacing open.
    EXPECT_EQ(nlohmann::json::parse(sources->begin(), sources->end()),
              nlohmann::json({{"app.velmora.Velmora.FileBookmarksStore.bookmarkMap[Projects]", "siriIntent"},
                              {"app.velmora.Velmora.FileBookmarksStore.bookmarkMap[Notes]", "hostApp"}}));

    // A new store sees what was stored, without a refresh.
    FileBookmarksStore reader;
    EXPECT_EQ(reader.bookmarkNames(), (Names{"Projects", "Notes"}));
    auto resolved = reader.resolveBookmark("Projects");
    ASSERT_TRUE(resolved && resolved->isValid());
    EXPECT_EQ(resolved->source, FileBookmarkSource::siriIntent);
    EXPECT_EQ(resolved->info->url, folder);
    EXPECT_TRUE(resolved->info->isDirectory);
    EXPECT_EQ(resolved->info->fileName, folder.filename().string());
    // The suggestion comes from the bookmarked item, so it is the file's name and not "Notes", the
    // name the bookmark is stored under.
    EXPECT_EQ(reader.suggestedNameFromBookmark(*reader.bookmark("Notes")), "notes.txt");
    EXPECT_FALSE(reader.resolveBookmark("Unknown"));
}

// The names list ignores letter case, but the data of a bookmark is stored under the exact
// spelling. "Work" and "WORK" thus share one entry in the list and still hold different data.
TEST_F(FileBookmarks, NamesCompareWithoutLetterCaseInTheList) {
    FileBookmarksStore store;
    auto first = store.createBookmark(folder);
    auto second = store.createBookmark(folder / "notes.txt");
    store.setBookmark(first, "Work", FileBookmarkSource::siriIntent);
    EXPECT_TRUE(store.bookmarkExists("WORK"));
    store.setBookmark(second, "WORK", FileBookmarkSource::hostApp);
    EXPECT_EQ(store.loadBookmarkNames(), Names{"Work"});
    EXPECT_EQ(store.bookmark("WORK"), second);
    EXPECT_EQ(store.bookmark("Work"), first);
    // "WORK" added no name to the list, and it gets no entry in the sources map either.
    EXPECT_EQ(store.loadBookmarkSources().count(FileBookmarksStore::dataKey("WORK")), 0u);
    store.setBookmark(first, "Work", FileBookmarkSource::hostApp);  // the first source stays
    store.refresh();
    EXPECT_EQ(store.source("Work"), FileBookmarkSource::siriIntent);

    // Removal finds "Work" in the list without regard to case, but the data and source it clears
    // are those of the key for "work". The entries under "Work" therefore remain.
    store.removeBookmark("work");
    EXPECT_TRUE(store.loadBookmarkNames().empty());
    EXPECT_TRUE(store.bookmark("Work"));  // stored under the other name's key
    EXPECT_EQ(store.loadBookmarkSources().count(FileBookmarksStore::dataKey("Work")), 1u);
}

TEST_F(FileBookmarks, GoneItemsResolveInvalidAndReplacedItemsGetFreshData) {
    FileBookmarksStore store;
    store.setBookmark(store.createBookmark(folder / "notes.txt"), "Notes", FileBookmarkSource::siriIntent);
    store.setBookmark(store.createBookmark(folder), "Folder", FileBookmarkSource::hostApp);
    // Kept to show later that the stored data was replaced.
    auto old = store.bookmark("Notes");

    // Another file takes the bookmarked place.
    std::filesystem::create_hard_link(folder / "notes.txt", folder / "kept");
    // The rename puts a new file at the bookmarked path, while the hard link keeps the first file
    // in existence under another name. The path alone can then no longer stand for the item that
    // was bookmarked.
    writeFile(folder / "replacement", "y");
    std::filesystem::rename(folder / "replacement", folder / "notes.txt");
    store.refresh();
    auto resolved = store.resolveBookmark("Notes");
    ASSERT_TRUE(resolved && resolved->isValid());
    // The data is new, but the place in the names list and the source are those of the first
    // bookmark. Renewing the data must not reorder the list or change who made the bookmark.
    EXPECT_NE(store.bookmark("Notes"), old);
    EXPECT_EQ(store.loadBookmarkNames(), (Names{"Notes", "Folder"}));
    EXPECT_EQ(store.source("Notes"), FileBookmarkSource::siriIntent);

    // Takes away the new file, the linked one and the folder itself, so nothing is left to resolve
    // to. The result is then present but invalid, unlike that for an unknown name, which is empty,
    // and the bookmark stays stored.
    std::filesystem::remove_all(folder);
    auto gone = store.resolveBookmark("Notes");
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->isValid());
    EXPECT_EQ(gone->source, FileBookmarkSource::siriIntent);
    EXPECT_TRUE(store.bookmark("Notes"));
}

// Bookmarks made and removed by processes at once (intents run side by side): the names
// list and the sources map keep every other process's bookmarks.
TEST_F(FileBookmarks, ProcessesSettingAndRemovingAtOnceKeepEachOthersBookmarks) {
    // Each process sets ten bookmarks and removes those with an even index, so 1, 3, 5, 7 and 9
    // stay: 40 of the 80.
    constexpr int processes = 8, bookmarksEach = 10;
    auto nameOf = [](int process, int i) { return "B" + std::to_string(process) + "-" + std::to_string(i); };
    // The two sources are mixed so that a mixed-up map would show. Of the indexes kept, 3 and 9
    // are `hostApp`, and 1, 5 and 7 are `siriIntent`.
    auto sourceOf = [](int i) { return i % 3 ? FileBookmarkSource::siriIntent : FileBookmarkSource::hostApp; };
    // Made once before the processes start, so what they compete for is the setting and removing
    // alone.
    auto data = FileBookmarksStore().createBookmark(folder);
    inProcessesAtOnce(processes, [&](int process) {
        FileBookmarksStore store;
        for (int i = 0; i < bookmarksEach; ++i) store.setBookmark(data, nameOf(process, i), sourceOf(i));
        // Every other one goes again.
        for (int i = 0; i < bookmarksEach; i += 2) store.removeBookmark(nameOf(process, i));
    });

    // Created after all children have ended, so it loads the final state.
    FileBookmarksStore store;
    Names kept;
    std::map<std::string, FileBookmarkSource> keptSources;
    for (int p = 0; p < processes; ++p) {
        for (int i = 0; i < bookmarksEach; ++i) {
            SCOPED_TRACE(nameOf(p, i));
            bool removed = i % 2 == 0;
            EXPECT_EQ(store.bookmark(nameOf(p, i)).has_value(), !removed);
            if (removed) continue;
            kept.push_back(nameOf(p, i));
            keptSources[FileBookmarksStore::dataKey(nameOf(p, i))] = sourceOf(i);
        }
    }
    // Comparing the whole list and the whole map also catches entries left over from removed
    // bookmarks, not just lost ones.
    EXPECT_EQ(sorted(store.loadBookmarkNames()), sorted(kept));
    EXPECT_EQ(store.loadBookmarkSources(), keptSources);
}

TEST_F(FileBookmarks, ProcessesKilledWhileTheyWriteLoseNoBookmarkTheyMade) {
    auto data = FileBookmarksStore().createBookmark(folder);
    // Six writers in two rounds are numbered 0 to 11, so no name is used twice. A writer can be
    // killed after storing a bookmark and before reporting it, so the store may hold more than
    // `added`, and the checks below go in one direction only.
    const auto added = test::addUntilKilled(6, 2, [&](int process, int n) {
        FileBookmarksStore().setBookmark(data, "K" + std::to_string(process) + "-" + std::to_string(n), FileBookmarkSource::siriIntent);
    });
    // Without a single reported bookmark the loop below would check nothing and the test would
    // pass emptily.
    ASSERT_FALSE(added.empty());
    FileBookmarksStore store;
    const auto names = store.loadBookmarkNames();
    const auto sources = store.loadBookmarkSources();
    for (const auto& [process, n] : added) {
        const std::string name = "K" + std::to_string(process) + "-" + std::to_string(n);
        EXPECT_TRUE(store.bookmarkExists(name)) << name;
        EXPECT_TRUE(sources.contains(FileBookmarksStore::dataKey(name))) << name;
    }
}

// A names list or a sources map of another kind in settings that read otherwise (written
// by hand or by another program) was replaced at the next bookmark, and the bookmarks it
// named stopped existing while their entries stayed. The settings are a store of the
// wrong shape: kept aside with their notice, their other values written back.
TEST_F(FileBookmarks, NamesOrSourcesOfAnotherKindKeepTheSettingsAsideWithTheirNotice) {
    // A key, a value of the wrong kind to put there, and the part of the notice's text that names
    // the problem.
    struct Case {
        const char* name;
        std::string key;
        DefaultsValue value;
        std::string problem;
    } cases[] = {
        {"names that are a number", FileBookmarksStore::namesKey(), DefaultsValue(std::int64_t(7)),
         "its \"" + FileBookmarksStore::namesKey() + "\" is no list of texts"},
        {"names that are no texts", FileBookmarksStore::namesKey(), DefaultsValue(platform::DefaultsArray{DefaultsValue(1)}),
         "its \"" + FileBookmarksStore::namesKey() + "\" is no list of texts"},
        {"sources that do not decode", FileBookmarksStore::sourcesKey(), DefaultsValue(platform::DefaultsData{'{', 'x'}),
         "its \"" + FileBookmarksStore::sourcesKey() + "\" is no map of bookmark sources"},
    };
    auto defaults = UserDefaults::appGroup();
    const auto suite = defaults.filePath();
    const auto aside = suite.string() + ".unreadable";
    auto data = FileBookmarksStore().createBookmark(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before kept aside, so the file read below comes from this case.
        std::filesystem::remove(aside);
        FileBookmarksStore().setBookmark(data, "Old", FileBookmarkSource::siriIntent);
        // A setting that has nothing to do with bookmarks, to show that the other values are
        // carried over.
        defaults.set("other.setting", "kept");
        defaults.set(c.key, c.value);
        // Taken after the wrong value is in place: the file kept aside must match these bytes
        // exactly.
        const std::string before = test::readFile(suite);

        FileBookmarksStore store;
        store.setBookmark(data, "New", FileBookmarkSource::hostApp);
        EXPECT_EQ(test::readFile(aside), before);
        EXPECT_EQ(defaults.string("other.setting"), "kept");
        EXPECT_TRUE(store.bookmarkExists("New"));
        const auto notice =
            platform::KeptAsideNotices::forStore(suite).take(UserDefaults::keptAsideKeysNoticeStore);
        // Taking the notice also uses it up, so the second take at the end of the loop would find
        // only one that a later change had left.
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->problem, "The settings in " + suite.string() + " could not be read: " + c.problem + ".");
        EXPECT_EQ(notice->keptAs, aside);
        // The next change finds settings of the right shape: nothing more is kept aside.
        store.setBookmark(data, "Newer", FileBookmarkSource::hostApp);
        EXPECT_FALSE(std::filesystem::exists(suite.string() + ".unreadable-2"));
        EXPECT_FALSE(platform::KeptAsideNotices::forStore(suite).take(UserDefaults::keptAsideKeysNoticeStore));
    }
    std::filesystem::remove(aside);
}

TEST_F(FileBookmarks, DamagedSourcesReadAsEmpty) {
    FileBookmarksStore store;
    // The first value is not JSON at all. The second has balanced brackets but nests 100000
    // arrays, so reading it must not fail on its depth either.
    auto deep = "{\"Work\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    for (auto& damaged : {std::string("{x"), deep}) {
        UserDefaults::appGroup().set(FileBookmarksStore::sourcesKey(),
                                     DefaultsValue(platform::DefaultsData(damaged.begin(), damaged.end())));
        EXPECT_TRUE(store.loadBookmarkSources().empty());
    }
    // A name without a recorded source counts as `hostApp`.
    EXPECT_EQ(store.source("Any"), FileBookmarkSource::hostApp);
    EXPECT_THROW(store.createBookmark(folder / "missing"), platform::BookmarkDataError);
}

// Covers the cases that need no waiting. A file that is there is delivered under its own path, be
// it in the cloud folder or outside, and a missing one fails with the same error in both places.
TEST(UbiquitousFileDownloader, ImmediateOutcomes) {
    auto cloud = platform::AppGroup::containerURL() / "Cloud" / "Documents";
    writeFile(cloud / "Synced.js", "x");
    auto local = makeTempDir("local") / "Local.js";
    writeFile(local, "x");
    using Kind = UbiquitousFileDownloaderError::Kind;
    // An empty `failure` means that the download is expected to deliver `url` itself.
    struct Case {
        const char* name;
        std::filesystem::path url;
        std::optional<Kind> failure;
        const char* message;
    };
    const Case cases[] = {
        {"current cloud file", cloud / "Synced.js", std::nullopt, ""},
        {"local file outside the container", local, std::nullopt, ""},
        {"missing file", cloud.parent_path().parent_path() / "nowhere.js", Kind::fileDoesNotExist,
         "Cannot download the file from iCloud because the file does not exist."},
        {"missing file inside the container", cloud / "Nowhere.js", Kind::fileDoesNotExist,
         "Cannot download the file from iCloud because the file does not exist."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::Result<std::filesystem::path>> outcome;
        UbiquitousFileDownloader::create(c.url)->download([&](auto result) { outcome = result; });
        ASSERT_TRUE(outcome);  // delivered before download() returned
        if (!c.failure) {
            EXPECT_EQ(outcome->value(), c.url);
            continue;
        }
        auto error = outcome->errorAs<UbiquitousFileDownloaderError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), *c.failure);
        EXPECT_STREQ(error->what(), c.message);
    }
}

TEST(UbiquitousFileDownloader, WaitsForANotDownloadedFileAndQuotesReasons) {
    auto file = platform::AppGroup::containerURL() / "Cloud" / "Documents" / "Pending.js";
    writeFile(file, "x");
    int reads = 0;
    auto reader = [&](const std::filesystem::path&) {
        ++reads;
        // The first two readings say that the file is not downloaded and the third says it is
        // current, so the downloader has to read again on its own.
        UbiquitousFileDownloader::ResourceValues values{true, std::string(reads < 3 ? "notDownloaded" : "current")};
        return values;
    };
    int calls = 0;
    std::optional<platform::Result<std::filesystem::path>> outcome;
    UbiquitousFileDownloader::create(file, reader)->download([&](auto result) {
        ++calls;
        outcome = result;
    });
    // The first reading was "notDownloaded", so nothing may have been delivered yet. The result
    // arrives while the main loop runs.
    EXPECT_FALSE(outcome);
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }, 5000));
    EXPECT_EQ(outcome->value(), file);
    // The condition is never met, so the loop runs for the full 1200 ms. A downloader that went on
    // reading after its result would have time to call back again.
    runMainLoopUntil([] { return false; }, 1200);
    EXPECT_EQ(calls, 1);

    // An exception from the reader becomes a failure of the download, and the quotes in its text
    // arrive with backslashes before them.
    auto failing = [](const std::filesystem::path&) -> UbiquitousFileDownloader::ResourceValues {
        throw std::runtime_error("disk said \"no\"");
    };
    // From here on `outcome` still holds the previous result, so these checks rely on the callback
    // running before `download()` returns.
    UbiquitousFileDownloader::create(file, failing)->download([&](auto result) { outcome = result; });
    EXPECT_STREQ(outcome->template errorAs<UbiquitousFileDownloaderError>()->what(),
                 "Failed reading the resource values of the file. Reason: disk said \\\"no\\\"");
    // A status outside the known ones ends the download at once, with the status quoted in the
    // message.
    auto odd = [](const std::filesystem::path&) { return UbiquitousFileDownloader::ResourceValues{true, std::string("uploading")}; };
    UbiquitousFileDownloader::create(file, odd)->download([&](auto result) { outcome = result; });
    EXPECT_STREQ(outcome->template errorAs<UbiquitousFileDownloaderError>()->what(), "The download status is not supported: uploading");
    // A reading without a status fails even for an item outside the container.
    auto silent = [](const std::filesystem::path&) { return UbiquitousFileDownloader::ResourceValues{false, std::nullopt}; };
    UbiquitousFileDownloader::create(file, silent)->download([&](auto result) { outcome = result; });
    EXPECT_STREQ(outcome->template errorAs<UbiquitousFileDownloaderError>()->what(), "The download status is unavailable.");
}
