// The one way every store is kept: a change under the lock to the store as it stands, a
// store that does not read kept aside with its notice (never emptied), and the notices
// themselves a store of the same kind.

#include "platform/LockedStore.h"

#include "platform/BoundedJSON.h"
#include "platform/JSONShape.h"
#include "platform/KeptAsideNotices.h"
#include "VelmoraKit/storage/StoreWriters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <string>
#include <vector>

using namespace velmora::platform;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

using Names = std::vector<std::string>;

// A store of names, {"names":["a","b"]}, as strict as the real ones: a key it does not
// know or an entry that is no text makes it one that does not read.
StoreForm<Names> namesForm() {
    StoreForm<Names> form;
    form.contents = "names";
    form.noticeStore = "names";
    form.limit = 1 << 20;
    form.read = [](const std::string& text) {
        StoreReading<Names> reading;
        auto root = parseBoundedJSON(text, 4);
        if (root.is_discarded() || !root.is_object()) {
            reading.problem = "it holds no names";
            return reading;
        }
        if (auto problem = jsonShapeProblem(root, {{"names", JSONKind::list}})) {
            reading.problem = *problem;
            return reading;
        }
        for (const auto& name : root.value("names", nlohmann::json::array())) {
            if (name.is_string()) reading.store.push_back(name.get<std::string>());
            else if (!reading.problem) reading.problem = "a name is no text";
        }
        return reading;
    };
    form.write = [](const Names& names) { return nlohmann::json{{"names", names}}.dump() + "\n"; };
    return form;
}

void addName(const std::filesystem::path& file, const std::string& name,
             WhenUnreadable whenUnreadable = WhenUnreadable::refuse) {
    changeStore<Names>(file, namesForm(), whenUnreadable, [&](Names& names) {
        names.push_back(name);
        return true;
    });
}

std::set<std::string> namesIn(const std::filesystem::path& file) {
    auto reading = readStore(file, namesForm());
    EXPECT_FALSE(reading.problem) << *reading.problem;
    return {reading.store.begin(), reading.store.end()};
}

}  // namespace

TEST(LockedStore, ManyWritersAtOnceEachKeepTheirEntry) {
    const auto file = velmora::test::makeTempDir("locked-store") / "names.json";
    const auto reports = velmora::test::addTogether(24, [&](int writer) { addName(file, "w" + std::to_string(writer)); });
    std::set<std::string> expected;
    for (int writer = 0; writer < 24; ++writer) {
        EXPECT_EQ(reports[std::size_t(writer)], "added") << writer;
        expected.insert("w" + std::to_string(writer));
    }
    EXPECT_EQ(namesIn(file), expected);
}

TEST(LockedStore, WritersKilledWhileTheyWriteLoseNoEntryTheyReportedAdded) {
    const auto file = velmora::test::makeTempDir("locked-store") / "names.json";
    const auto added = velmora::test::addUntilKilled(
        8, 3, [&](int writer, int n) { addName(file, std::to_string(writer) + "." + std::to_string(n)); });
    ASSERT_FALSE(added.empty());
    const auto stored = namesIn(file);
    for (const auto& [writer, n] : added)
        EXPECT_TRUE(stored.contains(std::to_string(writer) + "." + std::to_string(n))) << writer << "." << n;
    // The next writer finds the store as the killed ones left it, and takes its turn.
    addName(file, "after");
    EXPECT_TRUE(namesIn(file).contains("after"));
}

// A store that does not read is refused by a process with no one to tell, and kept aside
// with its notice by one that tells; either way the user's text stays whole.
TEST(LockedStore, AStoreThatDoesNotReadIsKeptAsideWithItsNoticeNeverEmptied) {
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
        std::set<std::string> writtenBack;  // besides the new entry
    } cases[] = {
        {"random bytes", std::string("\x89\x01garbage\xff", 11), "it holds no names", {}},
        {"a key it does not know", R"({"Names":["kept?"]})", "it holds \"Names\", which it does not know", {}},
        {"a list that is none", R"({"names":7})", "its \"names\" are no list", {}},
        {"an entry of another kind", R"({"names":["a",5,"b"]})", "a name is no text", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = velmora::test::makeTempDir("locked-store");
        const auto file = folder / "names.json";
        writeFile(file, c.text);

        try {
            addName(file, "new");
            ADD_FAILURE() << "a store that does not read was changed";
        } catch (const StoreChangeError& error) {
            EXPECT_EQ(std::string(error.what()), "The names in " + file.string() + " could not be read: " + c.problem +
                                                     ". Nothing was changed; the file is left as it is for the app to keep aside.");
        }
        EXPECT_EQ(readFile(file), c.text);

        addName(file, "new", WhenUnreadable::keepAside);
        EXPECT_EQ(readFile(folder / "names.json.unreadable"), c.text);
        auto expected = c.writtenBack;
        expected.insert("new");
        EXPECT_EQ(namesIn(file), expected);
        const auto notice = KeptAsideNotices::forStore(file).take("names");
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->problem, "The names in " + file.string() + " could not be read: " + c.problem + ".");
        EXPECT_EQ(notice->keptAs, folder / "names.json.unreadable");
        EXPECT_FALSE(KeptAsideNotices::forStore(file).take("names")) << "told of once";
    }
}

// A writer killed after recording its notice and before moving the file leaves the
// notice of the name the file is to take, and the file where it was: the next writer
// moves it to that name, and the notice is there once.
TEST(LockedStore, TheNoticeIsRecordedBeforeTheFileMovesAndNotTwice) {
    const auto folder = velmora::test::makeTempDir("locked-store");
    const auto file = folder / "names.json";
    writeFile(file, "not a store");
    const std::string problem = "The names in " + file.string() + " could not be read: it holds no names.";
    const auto notices = KeptAsideNotices::forStore(file);
    notices.record({"names", problem, nextKeptAsideName(file)});

    addName(file, "new", WhenUnreadable::keepAside);
    EXPECT_EQ(readFile(folder / "names.json.unreadable"), "not a store");
    EXPECT_EQ(notices.take("names"), (KeptAsideNotice{"names", problem, folder / "names.json.unreadable"}));
    EXPECT_FALSE(notices.take("names"));

}

// Writers killed at random moments while they keep a store aside: whenever the file has
// moved, its notice is there.
TEST(LockedStore, AWriterKilledWhileItKeepsAStoreAsideNeverLeavesItWithoutItsNotice) {
    std::mt19937 random(30);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        const auto folder = velmora::test::makeTempDir("locked-store");
        const auto file = folder / "names.json";
        writeFile(file, "not a store");
        velmora::test::ChildProcess child = velmora::test::ChildProcess::start([&](int reportFd) {
            (void)!::write(reportFd, "s", 1);
            addName(file, "new", WhenUnreadable::keepAside);
            ::_exit(0);
        });
        ASSERT_TRUE(child.readByte(velmora::test::scaledTimeout(10000)));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        child.kill();
        if (!std::filesystem::exists(folder / "names.json.unreadable")) continue;
        const auto notice = KeptAsideNotices::forStore(file).take("names");
        ASSERT_TRUE(notice) << "the file was moved without its notice";
        EXPECT_EQ(notice->keptAs, folder / "names.json.unreadable");
    }
}

// The notices are a store like the others: a damaged list is kept aside and told of,
// not written over.
TEST(LockedStore, ADamagedListOfNoticesIsKeptAsideAndToldOf) {
    const auto folder = velmora::test::makeTempDir("locked-store");
    const auto list = folder / "KeptAsideNotices.json";
    const KeptAsideNotices notices(list);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"random bytes", std::string("\x01\x02{[}\xfe", 7)},
        {"a key it does not know", R"({"Notices":[{"store":"settings","problem":"p","keptAs":"/x"}]})"},
        {"an entry of another form", R"({"notices":[{"store":"settings","problem":"p","keptAs":"/x","when":1}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        writeFile(list, c.text);
        notices.record({"voiceShortcuts", "why", "/somewhere"});
        EXPECT_EQ(readFile(folder / "KeptAsideNotices.json.unreadable"), c.text);
        auto own = notices.take(KeptAsideNotices::keptAsideNoticeStore);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->keptAs, folder / "KeptAsideNotices.json.unreadable");
        EXPECT_NE(own->problem.find(list.string() + " could not be read"), std::string::npos) << own->problem;
        EXPECT_EQ(notices.take("voiceShortcuts"), (KeptAsideNotice{"voiceShortcuts", "why", "/somewhere"}));
    }
}

TEST(LockedStore, NoticesRecordedByManyProcessesAtOnceAreEachKept) {
    const auto folder = velmora::test::makeTempDir("locked-store");
    const KeptAsideNotices notices(folder / "KeptAsideNotices.json");
    const auto reports = velmora::test::addTogether(24, [&](int writer) {
        notices.record({"names", "problem " + std::to_string(writer), "/kept/" + std::to_string(writer)});
    });
    for (const auto& report : reports) EXPECT_EQ(report, "added");
    std::set<std::string> taken;
    while (auto notice = notices.take("names")) taken.insert(notice->problem);
    EXPECT_EQ(taken.size(), 24u);
}
