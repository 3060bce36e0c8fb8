/*
 * Checks that a settings suite keeps its values on disk and shares them correctly between handles,
 * threads and processes. Handles opened on the same suite name meet in one .gvariant file in the
 * preferences directory, so several tests copy, damage or inspect that file directly and then look
 * at it through a handle. Suites that share this folder are kept apart by names from uniqueSuite,
 * while the two-process test needs a fixed name that both sides know. That test waits through
 * runMainLoopUntil, because a change from the other process arrives by way of the file monitor
 * while the main loop runs.
 */
#include "platform/UserDefaults.h"

#include "platform/KeptAsideNotices.h"

#include "VelmoraKit/storage/ChildProcess.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::platform;
using velmora::test::runMainLoopUntil;

namespace {

// The counter is shared by all bases, so "kinds" and then "kinds-copy" give "kinds-0" and
// "kinds-copy-1" in a fresh process. It is a plain int without a lock: call this before starting
// threads. Names are unique within one process only.
std::string uniqueSuite(const std::string& base) {
    static int counter = 0;
    return base + "-" + std::to_string(counter++);
}

// The values sit where a lossy encoding would show: the unsigned one is 2^64 - 1 and fits no
// signed 64-bit integer, the string has a two-byte UTF-8 character, the data contains a zero byte,
// and the date has a fraction of a second. The containers cover mixed kinds and an empty nested
// array.
DefaultsDictionary everyKind() {
    return DefaultsDictionary{
        {"bool", DefaultsValue(true)},
        {"int", DefaultsValue(std::int64_t(-42))},
        {"uint", DefaultsValue(std::uint64_t(18446744073709551615ull))},
        {"double", DefaultsValue(2.5)},
        {"string", DefaultsValue("h\xC3\xA9llo")},
        {"data", DefaultsValue(DefaultsData{0, 1, 255})},
        {"date", DefaultsValue(DefaultsDate{1700000000.25})},
        {"array", DefaultsValue(DefaultsArray{DefaultsValue("a"), DefaultsValue(1), DefaultsValue(false)})},
        {"dictionary", DefaultsValue(DefaultsDictionary{{"nested", DefaultsValue(DefaultsArray{})}})},
    };
}

}  // namespace

TEST(UserDefaults, EveryKindSurvivesTheFileExactly) {
    UserDefaults writer(uniqueSuite("kinds"));
    // There is no flush or save call before the file is looked for, so set must have written it by
    // the time it returns.
    for (const auto& [key, value] : everyKind()) writer.set(key, value);
    ASSERT_TRUE(std::filesystem::exists(writer.filePath()));
    EXPECT_EQ(writer.filePath().parent_path(),
              std::filesystem::path(getenv("XDG_DATA_HOME")) / "velmora/Library/Preferences");

    // A suite opened on a copy of the file has no cache yet: it reads from disk.
    auto copyName = uniqueSuite("kinds-copy");
    std::filesystem::copy_file(writer.filePath(), UserDefaults::preferencesDirectory() / (copyName + ".gvariant"));
    UserDefaults reader(copyName);
    EXPECT_EQ(reader.dictionaryRepresentation(), everyKind());
    // The kinds are checked apart from equality, so the test still notices if a boolean came back
    // as a number and the comparison let the two pass as equal.
    EXPECT_EQ(reader.object("int")->kind(), DefaultsValue::Kind::signedInteger);
    EXPECT_EQ(reader.object("bool")->kind(), DefaultsValue::Kind::boolean);
    EXPECT_EQ(reader.object("date")->kind(), DefaultsValue::Kind::date);
}

TEST(UserDefaults, TypedReadersTellKindsApart) {
    UserDefaults defaults(uniqueSuite("typed"));
    defaults.set("stringFour", "4");
    defaults.set("numberFour", 4);
    defaults.set("strings", DefaultsValue::stringArray({"a", "b"}));
    defaults.set("mixed", DefaultsValue(DefaultsArray{DefaultsValue("a"), DefaultsValue(1)}));

    EXPECT_EQ(defaults.string("stringFour"), "4");
    // The typed readers do not convert: the number 4 is not handed out as the string "4".
    EXPECT_FALSE(defaults.string("numberFour"));
    EXPECT_EQ(defaults.object("stringFour")->kind(), DefaultsValue::Kind::string);
    EXPECT_EQ(defaults.stringArray("strings"), (std::vector<std::string>{"a", "b"}));
    // A string array is all or nothing. One integer among the elements makes the whole reading
    // absent instead of returning just "a".
    EXPECT_FALSE(defaults.stringArray("mixed"));
    EXPECT_FALSE(defaults.data("strings"));
    EXPECT_FALSE(defaults.object("absent"));
}

TEST(UserDefaults, LenientReadingsFollowThePlatformRules) {
    UserDefaults defaults(uniqueSuite("lenient"));
    struct Case {
        const char* name;
        DefaultsValue value;
        bool boolean;
        std::int64_t integer;
    };
    // Integers are truncated toward zero (-3.7 gives -3) and clamped when too large (1e30 gives
    // INT64_MAX). Text yields its leading number, so "-12abc" gives -12 and "007" gives 7, and 0
    // if there is none. The boolean is not derived from the integer: 0.5 and "yes" are true
    // although both read as 0. Data reads as false and 0 whatever its bytes.
    const Case cases[] = {
        {"true", DefaultsValue(true), true, 1},
        {"false", DefaultsValue(false), false, 0},
        {"two", DefaultsValue(2), true, 2},
        {"zero", DefaultsValue(0), false, 0},
        {"fraction", DefaultsValue(0.5), true, 0},
        {"negativeFraction", DefaultsValue(-3.7), true, -3},
        {"hugeDouble", DefaultsValue(1e30), true, INT64_MAX},
        {"hugeUnsigned", DefaultsValue(std::uint64_t(UINT64_MAX)), true, INT64_MAX},
        {"yes", DefaultsValue("yes"), true, 0},
        {"YES", DefaultsValue("YES"), true, 0},
        {"blankT", DefaultsValue("  True"), true, 0},
        {"no", DefaultsValue("no"), false, 0},
        {"zeros", DefaultsValue("007"), true, 7},
        {"zeroText", DefaultsValue("0"), false, 0},
        {"signed", DefaultsValue("-12abc"), true, -12},
        {"empty", DefaultsValue(""), false, 0},
        {"data", DefaultsValue(DefaultsData{1}), false, 0},
    };
    // All cases are stored before the first is read, so each name must be unique or a later case
    // would overwrite an earlier one. "yes" and "YES" also rely on keys being case-sensitive.
    for (const auto& c : cases) defaults.set(c.name, c.value);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(defaults.boolean(c.name), c.boolean);
        EXPECT_EQ(defaults.integer(c.name), c.integer);
    }
    // An absent key reads just like a stored false or 0; object() is the reader that tells them
    // apart.
    EXPECT_FALSE(defaults.boolean("absent"));
    EXPECT_EQ(defaults.integer("absent"), 0);
    EXPECT_EQ(defaults.doubleValue("fraction"), 0.5);
}

TEST(UserDefaults, RemoveAndUpdate) {
    UserDefaults defaults(uniqueSuite("update"));
    defaults.set("a", "x");
    defaults.remove("a");
    EXPECT_FALSE(defaults.object("a"));
    // Removing a key that was never set must pass quietly; a throw here would fail the test.
    defaults.remove("never-there");

    // An absent value, or one that is not an unsigned integer, counts as 0, so two calls on a
    // fresh key store 1 and then 2. update returns the value it stored.
    auto increment = [](std::optional<DefaultsValue> v) -> std::optional<DefaultsValue> {
        std::uint64_t n = v && v->get<std::uint64_t>() ? *v->get<std::uint64_t>() : 0;
        return DefaultsValue(n + 1);
    };
    defaults.update("counter", increment);
    EXPECT_EQ(defaults.update("counter", increment), DefaultsValue(std::uint64_t(2)));
    // Returning nullopt from the change removes the key.
    defaults.update("counter", [](auto) { return std::nullopt; });
    EXPECT_FALSE(defaults.object("counter"));
}

TEST(UserDefaults, ConcurrentUpdatesFromThreadsLoseNothing) {
    auto name = uniqueSuite("threads");
    constexpr int kThreads = 4, kIncrements = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread opens its own handle, so the updates have to be coordinated per suite
            // and not merely per object.
            UserDefaults defaults(name);
            for (int i = 0; i < kIncrements; ++i)
                defaults.update("n", [](std::optional<DefaultsValue> v) -> std::optional<DefaultsValue> {
                    // Reading and storing must be one step. If two threads both read 7 and both
                    // stored 8, one increment would vanish and the total would fall short of 4 *
                    // 25 = 100. The key is written only here, as a signed integer, which the
                    // dereference relies on.
                    return DefaultsValue(std::int64_t((v ? *v->get<std::int64_t>() : 0) + 1));
                });
        });
    }
    // The threads borrow the suite name by reference, so they must finish before it goes out of
    // scope, and before the total is read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(UserDefaults(name).integer("n"), kThreads * kIncrements);
}

// Values that belong together (a list and its count) change together: each process's
// change is made to what is stored at that moment, under the suite's lock. A change that
// answers false writes nothing and posts nothing.
TEST(UserDefaults, UpdatingSeveralValuesTogetherLosesNothingAcrossProcesses) {
    auto name = uniqueSuite("together");
    constexpr int processes = 8, updatesEach = 10;
    // Gives each update its own label, such as "3-7" for update 7 of process 3, so a lost or
    // doubled entry can be recognised.
    auto entryOf = [](int process, int i) { return std::to_string(process) + "-" + std::to_string(i); };
    auto reports = velmora::test::ChildProcess::runTogether(
        processes,
        [&](int process, int reportFd) {
            // A failure inside a child cannot be recorded in the parent's test result, so its text
            // travels back through the descriptor. An empty report means success.
            std::string report;
            try {
                UserDefaults defaults(name);
                for (int i = 0; i < updatesEach; ++i)
                    defaults.updateValues([&](DefaultsDictionary& values) {
                        DefaultsArray entries;
                        if (auto it = values.find("entries"); it != values.end()) entries = *it->second.get<DefaultsArray>();
                        entries.emplace_back(entryOf(process, i));
                        // The count must be taken before the next line moves the list away; in the
                        // other order it would be the size of a moved-from list.
                        values.insert_or_assign("count", DefaultsValue(std::int64_t(entries.size())));
                        values.insert_or_assign("entries", DefaultsValue(std::move(entries)));
                        return true;
                    });
            } catch (const std::exception& error) {
                report = error.what();
            }
            // A successful child writes zero bytes, which returns 0 and so does not count as an
            // error.
            if (::write(reportFd, report.data(), report.size()) < 0) ::_exit(1);
        },
        20000);
    for (int i = 0; i < processes; ++i) EXPECT_EQ(reports[i], std::string()) << "process " << i;

    UserDefaults defaults(name);
    auto entries = defaults.stringArray("entries").value_or(std::vector<std::string>{});
    std::vector<std::string> expected;
    for (int p = 0; p < processes; ++p)
        for (int i = 0; i < updatesEach; ++i) expected.push_back(entryOf(p, i));
    // The order in which the processes got their turns is arbitrary, so both lists are sorted the
    // same way before they are compared.
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(defaults.integer("count"), processes * updatesEach);

    int changes = 0;
    auto token = defaults.observeChanges([&] { ++changes; });
    auto modified = std::filesystem::last_write_time(defaults.filePath());
    // The change erases a key and then declines. The erased state must be dropped from memory as
    // well as kept off the disk, which is why "entries" is looked up again below.
    defaults.updateValues([](DefaultsDictionary& values) {
        values.erase("entries");
        return false;
    });
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(std::filesystem::last_write_time(defaults.filePath()), modified);
    EXPECT_EQ(defaults.integer("count"), processes * updatesEach);
    EXPECT_TRUE(defaults.object("entries"));
}

TEST(UserDefaults, WritesPostChangesUntilTheTokenIsReleased) {
    UserDefaults one(uniqueSuite("notify"));
    UserDefaults sameSuite(one.suiteName());
    UserDefaults other(uniqueSuite("notify-other"));
    int anySuite = 0, thisSuite = 0;
    // A null sender subscribes to every suite, unlike observeChanges, which reports just its own.
    // The token has to stay alive for the counting to go on.
    auto anyToken = NotificationCenter::defaultCenter().observe(UserDefaults::didChangeNotification, nullptr,
                                                                [&](const Notification&) { ++anySuite; });
    // Held by pointer so that the subscription can be ended in the middle of the test.
    auto suiteToken = std::make_unique<NotificationToken>(one.observeChanges([&] { ++thisSuite; }));

    sameSuite.set("k", 1);
    EXPECT_EQ(one.integer("k"), 1);  // visible at once through another handle
    other.set("k", 1);
    // No main loop runs between the writes and these checks, so a write notifies its observers
    // before set returns.
    EXPECT_EQ(anySuite, 2);
    EXPECT_EQ(thisSuite, 1);

    suiteToken.reset();
    one.set("k", 2);
    EXPECT_EQ(thisSuite, 1);
    EXPECT_EQ(anySuite, 3);
}

// A file that holds no suite read as no values, and the app's next write replaced it,
// keeping no copy: the user's settings were gone without a word. One past the bound was
// read whole first (2 GB took 2.2 GB of memory and the window). Neither is read now; the
// next write keeps it aside, and leaves the app one notice naming the file and the copy.
TEST(UserDefaults, AFileThatHoldsNoSuiteIsKeptAsideByTheNextWriteWithANotice) {
    // The fixed seed produces the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (auto& byte : noise) byte = char(random());
    using namespace std::string_literals;  // the literal's own length, NUL included
    struct Case {
        const char* name;
        std::string contents;
        std::uintmax_t sparseSize;  // grown to this, unwritten; 0: as written
        const char* problem;
    };
    // The 2 is widened before the shift because 2 << 30 does not fit a 32-bit int. The last case
    // is the smallest size that must be refused, which pins the limit as inclusive: a file of
    // exactly maximumFileSize is not over it.
    const Case cases[] = {
        {"random bytes", noise, 0, "it holds no settings"},
        {"garbage", "\x01\xff garbage that is no variant dictionary \x00\x13"s, 0, "it holds no settings"},
        {"larger than the bound", "", std::uintmax_t(2) << 30, "it is larger than 16 MiB"},
        {"one byte past the bound", "", UserDefaults::maximumFileSize + 1, "it is larger than 16 MiB"},
    };
    // One object serves all cases although their files have different names, and the test never
    // creates "any.gvariant" itself.
    const auto notices = KeptAsideNotices::forStore(UserDefaults::preferencesDirectory() / "any.gvariant");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto name = uniqueSuite("damaged");
        auto path = UserDefaults::preferencesDirectory() / (name + ".gvariant");
        std::uintmax_t size = c.contents.size();
        if (c.sparseSize) {
            // A real suite, grown past the bound: none of its values is read.
            {
                // The valid "kept" value gives the check below its force: a reader that ignored
                // the size limit could find it at the start of the grown file.
                UserDefaults writer(name + "-source");
                writer.set("kept", "value");
                std::filesystem::copy_file(writer.filePath(), path);
            }
            // Growing the file this way adds a hole and not written data, so 2 GiB costs little
            // disk space. The assignment also updates the size expected later.
            std::filesystem::resize_file(path, size = c.sparseSize);
        } else {
            velmora::test::writeFile(path, c.contents);
        }
        UserDefaults defaults(name);
        EXPECT_FALSE(defaults.object("kept"));
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        EXPECT_EQ(std::filesystem::file_size(path), size);  // a read changes nothing
        // Reading alone leaves no notice; it appears once a write has moved the file.
        EXPECT_FALSE(notices.take(UserDefaults::keptAsideNoticeStore));

        defaults.set("fresh", "value");
        EXPECT_EQ(defaults.dictionaryRepresentation(), (DefaultsDictionary{{"fresh", DefaultsValue("value")}}));
        const std::filesystem::path aside = path.string() + ".unreadable";
        ASSERT_TRUE(std::filesystem::exists(aside));
        EXPECT_EQ(std::filesystem::file_size(aside), size);
        // Grown files are compared by size only, which avoids loading 2 GiB into memory.
        if (!c.sparseSize) EXPECT_EQ(velmora::test::readFile(aside), c.contents);
        auto notice = notices.take(UserDefaults::keptAsideNoticeStore);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->problem, "The settings in " + path.string() + " could not be read: " + c.problem + ".");
        EXPECT_EQ(notice->keptAs, aside);
        // Told once; the suite reads again and nothing more is kept aside.
        EXPECT_FALSE(notices.take(UserDefaults::keptAsideNoticeStore));
        // The file is a valid suite again after the first write, so a second write has nothing to
        // set aside and no numbered second copy may appear.
        defaults.set("later", 1);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".unreadable-2"));
        std::filesystem::remove(aside);
    }
}

TEST(UserDefaults, UnreadableFileReadsAsAbsentAndAFailedWriteIsReported) {
    auto name = uniqueSuite("unreadable");
    // A folder where the file should be: it opens, but cannot be read or replaced.
    std::filesystem::create_directories(UserDefaults::preferencesDirectory() / (name + ".gvariant"));
    // Opening the handle must succeed even here. Only the write reports the trouble, because a
    // caller would otherwise believe the value was stored.
    UserDefaults defaults(name);
    EXPECT_FALSE(defaults.object("k"));
    EXPECT_FALSE(defaults.boolean("k"));
    EXPECT_THROW(defaults.set("k", 1), UserDefaultsError);
}

// A FIFO where the file should be held the open of every read (the app's main loop too)
// until a writer came, for ever. It reads as no values, and a write is refused.
TEST(UserDefaults, AFIFOInPlaceOfTheFileReadsAsAbsentWithoutWaiting) {
    auto name = uniqueSuite("fifo");
    auto path = UserDefaults::preferencesDirectory() / (name + ".gvariant");
    // mkfifo does not create missing parent folders, so the directory has to exist first.
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    UserDefaults defaults(name);
    EXPECT_FALSE(defaults.object("k"));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_THROW(defaults.set("k", 1), UserDefaultsError);
    // The FIFO must stay in place, neither replaced nor moved aside as an unreadable regular file
    // would be.
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

TEST(UserDefaults, RefusesSuiteNamesThatAreNotPlainFileNames) {
    for (const char* bad : {"", ".", "..", "../escape", "a/b"}) {
        SCOPED_TRACE(bad);
        // The braces matter: with parentheses the statement would declare a new variable called
        // bad instead of constructing a handle from the name.
        EXPECT_THROW(UserDefaults{bad}, UserDefaultsError);
    }
    // The suite name is fine here and the value is at fault: the byte 0xFF never occurs in valid
    // UTF-8, so set refuses it.
    EXPECT_THROW(UserDefaults(uniqueSuite("utf8")).set("k", "\xff"), UserDefaultsError);
}

// ---------------------------------------------------------------------------------
// Two processes writing one suite. The parent re-runs this binary with a filter that
// selects the peer test below, pointing it at the parent's data folder.

namespace {
constexpr const char* kPeerDataHome = "VELMORA_DEFAULTS_PEER_DATA_HOME";
// A fixed name, since a counter in each process could not be relied on to give both the same one.
constexpr const char* kPeerSuite = "cross-process";
constexpr int kWrites = 60;
}  // namespace

TEST(UserDefaultsPeer, ChildWriter) {
    const char* dataHome = getenv(kPeerDataHome);
    if (!dataHome) GTEST_SKIP() << "runs only as the peer of UserDefaults.TwoProcessesKeepEachOthersWrites";
    // Must come before the handle is created, so that the child works in the parent's folder and
    // not in its own.
    setenv("XDG_DATA_HOME", dataHome, 1);
    UserDefaults defaults(kPeerSuite);
    defaults.set("child.started", true);
    // Waiting for the parent makes the two series of writes overlap. The handshake runs
    // child.started, parent.started, both series, parent.done, child.sawParent.
    ASSERT_TRUE(runMainLoopUntil([&] { return defaults.boolean("parent.started"); }, 20000));
    for (int i = 0; i < kWrites; ++i) defaults.set("child." + std::to_string(i), i);
    // The parent's value arrives through the file monitor.
    ASSERT_TRUE(runMainLoopUntil([&] { return defaults.string("parent.done") == "yes"; }, 20000));
    defaults.set("child.sawParent", true);
}

TEST(UserDefaults, TwoProcessesKeepEachOthersWrites) {
    UserDefaults defaults(kPeerSuite);
    int externalChanges = 0;
    auto token = defaults.observeChanges([&] { ++externalChanges; });

    // On Linux this link leads to the running executable, so the child is the same test binary
    // wherever it was built.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=UserDefaultsPeer.ChildWriter";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    char** env = g_get_environ();
    // g_environ_setenv takes over the array and may return a different one, so the result must
    // replace the old pointer. Only the child's copy of the environment is changed.
    env = g_environ_setenv(env, kPeerDataHome, getenv("XDG_DATA_HOME"), TRUE);
    GPid pid = 0;
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD the watch below could not collect the child's exit status.
    ASSERT_TRUE(g_spawn_async(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error))
        << (error ? error->message : "");
    g_strfreev(env);
    bool exited = false;
    int status = -1;
    // The callback has to be a plain function pointer and cannot capture, so the two locals reach
    // it through this struct. They live on the stack and must outlast the watch.
    struct Exit {
        bool* exited;
        int* status;
    } exit{&exited, &status};
    g_child_watch_add(
        pid,
        [](GPid child, int wait, gpointer data) {
            auto* e = static_cast<Exit*>(data);
            *e->status = wait;
            *e->exited = true;
            g_spawn_close_pid(child);
        },
        &exit);

    // The child's first write reaches this process through the file monitor.
    ASSERT_TRUE(runMainLoopUntil([&] { return defaults.boolean("child.started"); }, 20000));
    // The parent has written nothing yet, so a count above zero can only come from the child's
    // write.
    EXPECT_GT(externalChanges, 0);
    defaults.set("parent.started", true);
    // These writes run against the child's. A writer that saved its own cached view without first
    // taking in the file would wipe out the other side's keys.
    for (int i = 0; i < kWrites; ++i) defaults.set("parent." + std::to_string(i), i);
    defaults.set("parent.done", "yes");

    ASSERT_TRUE(runMainLoopUntil([&] { return exited; }, 30000));
    GError* exitError = nullptr;
    // Failed assertions make the child exit with a non-zero code, which turns into an error here.
    EXPECT_TRUE(g_spawn_check_wait_status(status, &exitError)) << (exitError ? exitError->message : "");
    if (exitError) g_error_free(exitError);

    EXPECT_TRUE(defaults.boolean("child.sawParent"));
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(defaults.integer("child." + std::to_string(i)), i);
        EXPECT_EQ(defaults.integer("parent." + std::to_string(i)), i);
    }
}

// ---------------------------------------------------------------------------------
// Writers killed between creating and renaming their temporary file.

namespace {

// The prefix ends in a dot, so for suite "s" it matches "s.gvariant.tmp-1-abc" but neither
// "s.gvariant" itself nor "sx.gvariant.tmp-1-abc". It also matches names that are not temporaries,
// such as a backup copy. The folder must exist, or the iterator throws.
std::vector<std::string> temporariesOf(const std::string& suite) {
    std::vector<std::string> names;
    auto prefix = suite + ".gvariant.";
    for (auto& entry : std::filesystem::directory_iterator(UserDefaults::preferencesDirectory())) {
        auto name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    return names;
}

}  // namespace

TEST(UserDefaults, TheNextWriteRemovesTemporariesOfWritersThatAreGone) {
    auto name = uniqueSuite("stale");
    auto folder = UserDefaults::preferencesDirectory();
    UserDefaults defaults(name);
    defaults.set("k", 1);
    // What killed writers leave: temporaries named with their pid, and the bare ones of
    // older writers. Files of other suites and other names stay.
    for (auto* leftover : {".tmp-999999-a1B2c3", ".tmp-1-zzzzzz", ".Ab12Cd"})
        velmora::test::writeFile(folder / (name + ".gvariant" + leftover), "half a write");
    velmora::test::writeFile(folder / (name + ".gvariant.backup-copy"), "kept");
    velmora::test::writeFile(folder / (name + "x.gvariant.tmp-999999-a1B2c3"), "another suite's");

    defaults.set("k", 2);
    // The backup copy shares the prefix but has neither form of a temporary name, so it survives.
    // Process 1 exists on any Linux system, yet its leftover goes too: a running pid in the name
    // does not protect a file.
    EXPECT_EQ(temporariesOf(name), std::vector<std::string>{name + ".gvariant.backup-copy"});
    EXPECT_TRUE(std::filesystem::exists(folder / (name + "x.gvariant.tmp-999999-a1B2c3")));
    EXPECT_EQ(defaults.integer("k"), 2);
}

TEST(UserDefaults, WritersKilledMidwayLeaveNothingBehindAfterTheNextWrite) {
    auto name = uniqueSuite("killed");
    UserDefaults defaults(name);
    // A large value makes each write take longer, which raises the chance that a kill lands in the
    // middle of one.
    std::string bulk(64 * 1024, 'x');
    for (int round = 0; round < 20; ++round) {
        auto child = velmora::test::ChildProcess::start([&](int fd) {
            for (int i = 0;; ++i) {
                // The byte is sent before each write, so a parent that has read it knows a write
                // is about to start. The loop has no end of its own; the child runs until it is
                // killed.
                if (::write(fd, "w", 1) != 1) ::_exit(1);
                defaults.set("bulk", bulk + std::to_string(i));
            }
        });
        // Waits for one, two or three bytes in turn, so the kill comes around the child's first,
        // second or third write.
        for (int i = 0; i <= round % 3; ++i) ASSERT_TRUE(child.readByte(20000));
        child.kill();
    }
    // Must also get through after twenty killed writers, so a lock held by a dead process may not
    // block it.
    defaults.set("after", true);
    EXPECT_EQ(temporariesOf(name), std::vector<std::string>{});
    EXPECT_TRUE(defaults.boolean("after"));
    // The number at the end depends on when the kills landed, so only the fixed part is compared.
    // A value is sure to exist: in round 1 the parent reads a second byte, which the child sends
    // only after its first write has returned.
    EXPECT_EQ(defaults.string("bulk").value_or("").substr(0, bulk.size()), bulk);
}
