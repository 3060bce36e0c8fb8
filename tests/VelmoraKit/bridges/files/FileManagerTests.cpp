// FileManager as scripts use it, run through the real Executor: paths, reading and
// writing, the no-replace moves and copies, folders, tags and extended attributes on
// a disk folder, bookmarks and the Cloud folder.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/bridges/files/FileManagerBridge.h"
#include "VelmoraKit/bridges/files/TagArchive.h"
#include "VelmoraKit/storage/FileBookmarksStore.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "platform/AppGroup.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileCoordinator.h"
#include "platform/FileDescriptor.h"
#include "VelmoraKit/storage/ChildProcess.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

class FileHooks : public RecordingHooks {
public:
    std::vector<std::string> warnings;
    std::optional<Size> imageLimit;
    std::optional<std::string> bookmarksRefusal;
    ExternalExecutorSource runSource = ExternalExecutorSource::hostApp;

    ExternalExecutorSource source() const override { return runSource; }
    std::optional<Size> maximumReadImageSize() const override { return imageLimit; }
    void logWarningMessage(const std::string& message) override { warnings.push_back(message); }
    FeatureAllowance featureAllowanceForFileBookmarks() override {
        return bookmarksRefusal ? FeatureAllowance::disallowed(*bookmarksRefusal) : FeatureAllowance::allowed();
    }
};

// A JavaScript string literal of a path.
std::string q(const fs::path& path) { return "'" + path.string() + "'"; }

class FileManagerScripts : public testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("files");
        hooks = std::make_shared<FileHooks>();
    }
    // The log lines of a run ("log:…"), ending with how it ended.
    std::vector<std::string> run(const std::string& source) {
        ScriptRun script;
        script.request.hooks = hooks;
        EXPECT_TRUE(script.run("const fm = FileManager.local();\n" + source)) << source;
        return script.delegate.events;
    }
    // The one value a script logs.
    std::string value(const std::string& expression) {
        auto events = run("try { log(String(" + expression + ")) } catch (e) { log('threw: ' + e.message) }");
        return events.empty() ? "" : events.front().substr(4);
    }
    fs::path dir;
    std::shared_ptr<FileHooks> hooks;
};

TEST_F(FileManagerScripts, PathsAreJoinedAndNamedByStringRules) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"fm.joinPath('a/', '/b')", "a/b"},
        {"fm.joinPath('a/', '//b')", "a//b"},
        {"fm.joinPath('a', 'b')", "a/b"},
        {"fm.joinPath('', 'b')", "/b"},
        {"fm.joinPath('a', '')", "a/"},
        {"fm.fileName('/x/My%20File.txt')", "My File"},
        {"fm.fileName('/x/My%20File.txt', true)", "My File.txt"},
        {"fm.fileName('/x/100%.txt')", "100%"},  // not percent-encoding: left as it is
        {"fm.fileName('/x/.profile')", ".profile"},
        {"fm.fileName('/x/folder/')", "folder"},
        {"fm.fileName('/x/a.b', null)", "a"},
        {"fm.fileName('/x/a.b', 'yes')", "threw: Expected value of type boolean but got value of type string."},
        {"fm.fileExtension('/x/archive.tar.gz')", "gz"},
        {"fm.fileExtension('/x/README')", ""},
        {"fm.fileExtension('/x/My%20File.t%78t')", "t%78t"},
        {"fm.getUTI('/nowhere/notes.txt')", "public.plain-text"},
        {"fm.getUTI('/nowhere/picture.PNG')", "public.png"},
        {"fm.getUTI('/nowhere/README')", "null"},
        {"fm.joinPath(1, 'b')", "threw: Expected value of type string but got value of type number."},
    };
    for (const auto& c : cases) EXPECT_EQ(value(c.expression), c.expected) << c.expression;
}

TEST_F(FileManagerScripts, ReadsAndWritesTextDataAndImages) {
    auto text = dir / "text.txt";
    EXPECT_EQ(run("fm.writeString(" + q(text) + ", 'grüße'); log(fm.readString(" + q(text) +
                  ")); log(fm.read(" + q(text) + ").getBytes().length)"),
              (std::vector<std::string>{"log:grüße", "log:7", "end:nil"}));
    EXPECT_EQ(readFile(text), "grüße");

    // Replacing writes the new bytes in place; Data goes through unchanged.
    EXPECT_EQ(value("(fm.write(" + q(text) + ", Data.fromBase64String('AP8A')), fm.read(" + q(text) + ").getBytes().join())"),
              "0,255,0");

    // A missing file is null plus a warning, never an exception.
    auto missing = dir / "nested" / "notes.txt";
    EXPECT_EQ(value("fm.read(" + q(missing) + ")"), "null");
    EXPECT_EQ(value("fm.readString(" + q(missing) + ")"), "null");
    EXPECT_EQ(value("fm.readImage(" + q(missing) + ")"), "null");
    ASSERT_EQ(hooks->warnings.size(), 3u);
    for (const auto& warning : hooks->warnings)
        EXPECT_EQ(warning, "notes.txt does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.");

    // Bytes no text encoding fits: null, and no warning since the file is there.
    writeFile(dir / "undecodable", std::string("\x81\x8D", 2));
    EXPECT_EQ(value("fm.readString(" + q(dir / "undecodable") + ")"), "null");
    EXPECT_EQ(hooks->warnings.size(), 3u);

    // Writing into a folder that does not exist, or text without a UTF-8 form, fails.
    EXPECT_EQ(value("fm.writeString(" + q(missing) + ", 'x')"), "threw: Failed writing to disk.");
    EXPECT_EQ(value("fm.writeString(" + q(dir / "lone.txt") + ", 'a\\uD800b')"),
              "threw: Failed reading file contents. Make sure the file is UTF8 encoded.");
    EXPECT_FALSE(fs::exists(dir / "lone.txt"));
    // Long texts too (they take a faster way out of the engine), zero characters kept.
    EXPECT_EQ(value("fm.writeString(" + q(dir / "lone.txt") + ", 'a'.repeat(10000) + '\\uDC00' + 'b'.repeat(10))"),
              "threw: Failed reading file contents. Make sure the file is UTF8 encoded.");
    EXPECT_EQ(value("(fm.writeString(" + q(dir / "long.txt") + ", 'a\\0ü'.repeat(5000)), fm.fileSize(" + q(dir / "long.txt") + "))"),
              "19");
    EXPECT_EQ(readFile(dir / "long.txt").substr(0, 8), std::string("a\0\xC3\xBC" "a\0\xC3\xBC", 8));
    EXPECT_EQ(value("fm.write(" + q(text) + ", 'text')"), "threw: Expected value of type Data but got value of type string.");

    // Images are written as PNG whatever the name says; a size limit scales them down.
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 40, 20));
    gdk_pixbuf_fill(pixbuf.get(), 0xFF0000FF);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), (dir / "red.png").c_str(), "png", nullptr, nullptr));
    auto jpg = dir / "copy.jpg";
    EXPECT_EQ(value("(fm.writeImage(" + q(jpg) + ", fm.readImage(" + q(dir / "red.png") + ")), fm.readImage(" + q(jpg) +
                    ").size.width)"),
              "40");
    EXPECT_EQ(readFile(jpg).substr(1, 3), "PNG");
    hooks->imageLimit = Size{10, 4};
    EXPECT_EQ(value("(i => i.size.width + 'x' + i.size.height)(fm.readImage(" + q(jpg) + "))"), "10x5");
    EXPECT_EQ(value("fm.readImage(" + q(missing) + ")"), "null");
    EXPECT_EQ(hooks->warnings.size(), 3u);  // with a limit a failure is silent
}

// A file past what a Data may hold is refused by its size, before it is read: the run
// is not held for seconds to end with a value no Data may hold. As every read that
// fails, it gives null with a warning (it threw, where its page says null). The file is
// sparse, so the test costs no disk and no time.
TEST_F(FileManagerScripts, AFileLargerThanADataMayHoldIsRefusedUnread) {
    const auto large = dir / "large.bin";
    writeFile(large, "");
    fs::resize_file(large, (size_t(512) << 20) + 1);
    const auto atTheLimit = dir / "limit.bin";
    writeFile(atTheLimit, "");
    fs::resize_file(atTheLimit, size_t(4) << 10);
    for (const char* method : {"read", "readString"}) {
        hooks->warnings.clear();
        EXPECT_EQ(value(std::string("fm.") + method + "(" + q(large) + ")"), "null") << method;
        EXPECT_EQ(hooks->warnings, (std::vector<std::string>{"large.bin is larger than 512 MiB, the most a Data can hold."}))
            << method;
    }
    hooks->warnings.clear();
    EXPECT_EQ(value("fm.read(" + q(atTheLimit) + ").getBytes().length"), "4096");
    EXPECT_TRUE(hooks->warnings.empty());
}

TEST_F(FileManagerScripts, MoveAndCopyNeverReplaceAnExistingItem) {
    writeFile(dir / "a.txt", "A");
    writeFile(dir / "b.txt", "B");
    EXPECT_EQ(value("fm.move(" + q(dir / "a.txt") + ", " + q(dir / "b.txt") + ")"),
              "threw: \"a.txt\" couldn't be moved to \"" + dir.filename().string() +
                  "\" because an item with the same name already exists.");
    EXPECT_EQ(value("fm.copy(" + q(dir / "a.txt") + ", " + q(dir / "b.txt") + ")"),
              "threw: \"a.txt\" couldn't be copied to \"" + dir.filename().string() +
                  "\" because an item with the same name already exists.");
    EXPECT_EQ(readFile(dir / "a.txt"), "A");
    EXPECT_EQ(readFile(dir / "b.txt"), "B");
    // Onto itself, or onto a second name of the same file: refused, not waited on.
    fs::create_hard_link(dir / "a.txt", dir / "alias.txt");
    for (const char* target : {"a.txt", "alias.txt"}) {
        for (const char* verb : {"move", "copy"}) {
            std::string result = value(std::string("fm.") + verb + "(" + q(dir / "a.txt") + ", " + q(dir / target) + ")");
            EXPECT_NE(result.find("because an item with the same name already exists."), std::string::npos) << result;
        }
    }
    EXPECT_EQ(readFile(dir / "a.txt"), "A");

    // A folder copies with everything in it, links as links; moving renames.
    writeFile(dir / "tree" / "sub" / "leaf.txt", "leaf");
    writeFile(dir / "tree" / ".hidden", "h");
    fs::create_symlink("sub/leaf.txt", dir / "tree" / "link");
    EXPECT_EQ(value("(fm.copy(" + q(dir / "tree") + ", " + q(dir / "copy") + "), fm.listContents(" + q(dir / "copy") +
                    ").sort().join())"),
              ".hidden,link,sub");
    EXPECT_EQ(readFile(dir / "copy" / "sub" / "leaf.txt"), "leaf");
    EXPECT_TRUE(fs::is_symlink(dir / "copy" / "link"));
    EXPECT_EQ(value("(fm.move(" + q(dir / "copy") + ", " + q(dir / "moved") + "), fm.fileExists(" + q(dir / "copy") +
                    ") + ' ' + fm.isDirectory(" + q(dir / "moved") + "))"),
              "false true");

    // A folder cannot go inside itself, and a missing source says so.
    EXPECT_EQ(value("fm.copy(" + q(dir / "tree") + ", " + q(dir / "tree" / "sub" / "again") + ")"),
              "threw: \"tree\" couldn't be copied to \"sub\" because it would be inside itself.");
    EXPECT_FALSE(fs::exists(dir / "tree" / "sub" / "again"));
    EXPECT_EQ(value("fm.move(" + q(dir / "tree") + ", " + q(dir / "tree" / "inner") + ")"),
              "threw: \"tree\" couldn't be moved to \"tree\" because it would be inside itself.");
    // Also when a link spells the folder: "other/link/.." is "tree", not "other", so
    // copying it into tree went 256 levels deep before it failed.
    fs::create_directories(dir / "other");
    fs::create_symlink(dir / "tree" / "sub", dir / "other" / "link");
    for (const char* verb : {"copy", "move"}) {
        std::string result = value(std::string("fm.") + verb + "(" + q(dir / "other" / "link" / "..") + ", " +
                                   q(dir / "tree" / "nest") + ")");
        EXPECT_NE(result.find("because it would be inside itself."), std::string::npos) << verb << ": " << result;
    }
    EXPECT_FALSE(fs::exists(dir / "tree" / "nest"));
    fs::remove_all(dir / "other");
    EXPECT_EQ(value("fm.move(" + q(dir / "none.txt") + ", " + q(dir / "c.txt") + ")"),
              "threw: The file \"none.txt\" couldn't be moved because there is no such file.");
    EXPECT_EQ(value("fm.copy(" + q(dir / "none.txt") + ", " + q(dir / "c.txt") + ")"),
              "threw: The file \"none.txt\" couldn't be copied because there is no such file.");

    // A FIFO is refused instead of blocking the copy, and no half copy stays.
    ASSERT_EQ(mkfifo((dir / "tree" / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(value("fm.copy(" + q(dir / "tree") + ", " + q(dir / "copy2") + ").toString()").rfind("threw: \"tree\" couldn't be copied", 0), 0u);
    EXPECT_EQ(value("fm.copy('/dev/null', " + q(dir / "null") + ")"),
              "threw: \"null\" couldn't be copied because it isn't a file or a folder.");
    EXPECT_FALSE(fs::exists(dir / "copy2"));
}

TEST_F(FileManagerScripts, RemovingAndCreatingFolders) {
    writeFile(dir / "full" / "x" / "y.txt", "y");
    EXPECT_EQ(value("(fm.remove(" + q(dir / "full") + "), fm.fileExists(" + q(dir / "full") + "))"), "false");
    EXPECT_EQ(value("fm.remove(" + q(dir / "full") + ")"), "threw: \"full\" couldn't be removed because it doesn't exist.");

    // A path ending in "." or ".." is refused before anything goes: removing one used to
    // empty the folder it names (through a link, a folder other than the spelling's)
    // and then fail, or report success.
    writeFile(dir / "kept" / "inner" / "file.txt", "k");
    writeFile(dir / "elsewhere" / "other.txt", "o");
    fs::create_symlink(dir / "elsewhere", dir / "kept" / "link");
    const fs::path dotted[] = {dir / "kept" / ".", dir / "kept" / "inner" / "..", dir / "kept" / "inner" / "../",
                               dir / "kept" / "link" / ".."};
    for (const auto& path : dotted)
        EXPECT_EQ(value("fm.remove(" + q(path) + ")"),
                  "threw: \"" + path.string() + "\" couldn't be removed because it ends in \".\" or \"..\".");
    EXPECT_EQ(readFile(dir / "kept" / "inner" / "file.txt"), "k");
    EXPECT_EQ(readFile(dir / "elsewhere" / "other.txt"), "o");

    // With a trailing separator, a link to a folder is removed as the link: it used to
    // empty the folder it leads to and then fail. A folder itself goes as without it.
    EXPECT_EQ(value("(fm.remove(" + q(dir / "kept" / "link") + " + '/'), fm.fileExists(" + q(dir / "kept" / "link") + "))"),
              "false");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "kept" / "link")));
    EXPECT_EQ(readFile(dir / "elsewhere" / "other.txt"), "o");
    EXPECT_EQ(value("(fm.remove(" + q(dir / "elsewhere") + " + '//'), fm.fileExists(" + q(dir / "elsewhere") + "))"), "false");

    auto deep = dir / "a" / "b" / "c";
    EXPECT_EQ(value("fm.createDirectory(" + q(deep) + ")"),
              "threw: The folder \"c\" couldn't be saved because its parent folder doesn't exist.");
    EXPECT_EQ(value("(fm.createDirectory(" + q(deep) + ", true), fm.createDirectory(" + q(deep) + ", true), fm.isDirectory(" +
                    q(deep) + "))"),
              "true");
    EXPECT_EQ(value("fm.createDirectory(" + q(deep) + ")"),
              "threw: The file \"c\" couldn't be saved because a file with the same name already exists.");
    writeFile(dir / "plain", "p");
    EXPECT_EQ(value("fm.createDirectory(" + q(dir / "plain") + ", true)"),
              "threw: The file \"plain\" couldn't be saved because a file with the same name already exists.");

    EXPECT_EQ(value("fm.listContents(" + q(dir / "none") + ")"), "threw: The folder \"none\" doesn't exist.");
    EXPECT_EQ(value("fm.listContents(" + q(dir / "plain") + ")"),
              "threw: The file \"plain\" couldn't be opened because it isn't a folder.");
    EXPECT_EQ(value("fm.isDirectory(" + q(dir / "none") + ")"), "false");
}

// Tried only inside a throwaway root folder (the child process changes its root to a
// temporary folder first), so that a regression empties that folder, not the machine.
TEST(FileManagerRoot, TheRootFolderIsNeverRemoved) {
    auto fakeRoot = makeTempDir("root");
    writeFile(fakeRoot / "tmp" / "kept.txt", "kept");
    writeFile(fakeRoot / "throwaway-root", "");
    constexpr int kNoRootOfItsOwn = 77;
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Used once before: the first call starts the script engine it asks for the
        // running script, and the engine's start reads the system's random source,
        // which the throwaway root does not have.
        auto manager = FileManagerBridge::local();
        try {
            manager->remove((fakeRoot / "absent").string());
        } catch (const std::exception&) {
        }
        // Nothing below runs unless the child is in the throwaway root.
        if (chroot(fakeRoot.c_str()) != 0 || chdir("/") != 0 || access("/throwaway-root", F_OK) != 0) _exit(kNoRootOfItsOwn);
        int wrong = 0, bit = 1;
        for (const char* spelling : {"/", "//", "/tmp/..", "/tmp/../."}) {
            try {
                manager->remove(spelling);
                wrong |= bit;
            } catch (const std::exception& error) {
                const std::string text = error.what();
                if (text.find("couldn't be removed because it is the root folder of the file system.") == std::string::npos)
                    wrong |= bit;
                if (std::string(spelling) == "/" && text.rfind("\"/\" ", 0) != 0) wrong |= bit;
            }
            bit <<= 1;
        }
        _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoRootOfItsOwn) GTEST_SKIP() << "the test may not change its root folder here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a bit per spelling that removed or gave another text";
    EXPECT_EQ(readFile(fakeRoot / "tmp" / "kept.txt"), "kept");
}

// A generated file that reports no size and hardly ends (/proc/self/pagemap describes
// the whole address space) used to be copied until the disk was full. On a private disk
// of 96 MiB the copy stops at its own bound instead, and leaves nothing behind.
TEST(FileManagerFullDisk, CopyingAGeneratedFileThatHardlyEndsStops) {
    auto folder = makeTempDir("endless");
    auto status = inChildWithSmallDisk(folder, 96 * 1024, [&] {
        auto manager = FileManagerBridge::local();
        int wrong = 0;
        try {
            manager->copy("/proc/self/pagemap", (folder / "pagemap").string());
            wrong |= 1;
        } catch (const std::exception& error) {
            if (std::string(error.what()).find("too large") == std::string::npos) wrong |= 2;
        }
        if (fs::exists(folder / "pagemap")) wrong |= 4;
        manager->copy("/proc/self/status", (folder / "status").string());
        if (readFile(folder / "status").rfind("Name:", 0) != 0) wrong |= 8;
        return wrong;
    });
    if (!status) GTEST_SKIP() << "the test may not mount a small disk here";
    EXPECT_EQ(*status, 0) << "1: the copy passed; 2: it ran into the full disk; 4: a half copy was left; "
                             "8: a generated file of the usual size was not copied";
}

// Writing used to empty the file first: on a full disk the old contents were gone and
// the new ones cut short, while the script was told the write failed.
TEST(FileManagerFullDisk, AFailedWriteLeavesTheFileAsItWas) {
    auto folder = makeTempDir("full");
    auto status = inChildWithSmallDisk(folder, 64, [&] {
        const fs::path kept = folder / "kept.txt", fresh = folder / "fresh.txt";
        writeFile(kept, std::string(20000, 'K'));
        writeFile(folder / "filler", std::string(36 * 1024, 'f'));
        auto manager = FileManagerBridge::local();
        auto tooLarge = DataBridge::make(std::vector<uint8_t>(40000, 'N'));
        int wrong = 0;
        auto refused = [&](const fs::path& path, int bit) {
            try {
                manager->write(path.string(), tooLarge);
                wrong |= bit;
            } catch (const std::exception& error) {
                if (std::string(error.what()) != "Failed writing to disk.") wrong |= bit;
            }
        };
        refused(kept, 1);
        if (readFile(kept) != std::string(20000, 'K')) wrong |= 2;
        refused(fresh, 4);
        if (fs::exists(fresh)) wrong |= 8;
        // What fits is still written, shorter or longer than before.
        manager->write(kept.string(), DataBridge::make(std::vector<uint8_t>{'s', 'h', 'o', 'r', 't'}));
        if (readFile(kept) != "short") wrong |= 16;
        manager->write(kept.string(), DataBridge::make(std::vector<uint8_t>(20000, 'L')));
        if (readFile(kept) != std::string(20000, 'L')) wrong |= 32;
        return wrong;
    });
    if (!status) GTEST_SKIP() << "the test may not mount a small disk here";
    EXPECT_EQ(*status, 0) << "1, 4: a write that cannot fit passed; 2: the file changed; 8: a new file was left; "
                             "16, 32: a write that fits failed";
}

// A script that writes a file while another writer is half-way through it (the app saving
// the same script, another run writing it) takes its turn: the file ends as one of the two
// wrote it, never as the start of one over the rest of the other.
TEST(FileManagerConcurrentWrites, AWriteWaitsForAnotherWriterOfTheSameFile) {
    auto folder = makeTempDir("concurrent");
    const fs::path script = folder / "Shared.js";
    const std::string saved = "// saved by the app\n" + std::string(200000, 's') + "\n";
    const std::string written = "// written by a run\n";
    writeFile(script, "// as it was\n");

    std::atomic<bool> runWrote = false;
    std::thread run;
    RecoverableSave::setStepHookForTesting([&](RecoverableSave::Step step) {
        if (step != RecoverableSave::Step::filePartlyWritten || run.joinable()) return;
        run = std::thread([&] {
            FileManagerBridge::local()->write(script.string(), DataBridge::make(std::vector<uint8_t>(written.begin(), written.end())));
            runWrote = true;
        });
        // The save goes on once the run's write has gone through, or has had time to.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!runWrote && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    });
    platform::FileCoordinator coordinator;
    coordinator.coordinateWriting(script, platform::FileCoordinator::writingNone, [&](const fs::path& url) {
        RecoverableSave::write(url, saved, RecoverableSave::LinkPolicy::followLinks);
    });
    RecoverableSave::setStepHookForTesting(nullptr);
    ASSERT_TRUE(run.joinable()) << "the save never reached its middle";
    run.join();
    const auto contents = readFile(script);
    EXPECT_TRUE(contents == written || contents == saved)
        << "the file holds " << contents.size() << " bytes beginning with \"" << contents.substr(0, 24) << "\"";
}

// A program that keeps a file locked (for minutes, or for good) does not hold the writer's
// thread, the app's window with it: the write waits its turn only so long, then fails
// and leaves the file as it was.
TEST(FileManagerConcurrentWrites, AWriteGivesUpOnAFileLockedForLong) {
    auto folder = makeTempDir("locked");
    const fs::path file = folder / "held.txt";
    writeFile(file, "kept");
    const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    try {
        platform::replaceFileContents(
            file, 3, [](const platform::FileDescriptor& fd) { fd.writeAll("new"); }, std::chrono::milliseconds(50));
        ADD_FAILURE() << "the write did not wait for the lock";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EWOULDBLOCK);
    }
    EXPECT_EQ(readFile(file), "kept");
    // Once the lock is let go, writing goes through.
    ::close(holder);
    platform::replaceFileContents(file, 3, [](const platform::FileDescriptor& fd) { fd.writeAll("new"); });
    EXPECT_EQ(readFile(file), "new");
}

// Listing scripts takes a read lease on a script for a moment, to learn whether anything
// writes it. A writer that comes just then, whose open asks the holder to give the lease
// up, waits for that as a blocking open would, instead of failing. The holder here keeps
// its lease until the kernel tells it a writer waits.
TEST(FileManagerConcurrentWrites, AWriteWaitsForAReadLeaseToBeGivenUp) {
    const std::pair<const char*, std::function<void(const fs::path&)>> writers[] = {
        {"a script's write", [](const fs::path& file) {
             FileManagerBridge::local()->write(file.string(), DataBridge::make(std::vector<uint8_t>{'n', 'e', 'w'}));
         }},
        {"a save", [](const fs::path& file) { RecoverableSave::write(file, "new", RecoverableSave::LinkPolicy::followLinks); }},
    };
    for (const auto& [name, writeNew] : writers) {
        SCOPED_TRACE(name);
        const fs::path file = makeTempDir("leased") / "leased.txt";
        writeFile(file, "old");
        auto holder = ChildProcess::start([&](int reportFd) {
            sigset_t notice;
            sigemptyset(&notice);
            sigaddset(&notice, SIGIO);
            sigprocmask(SIG_BLOCK, &notice, nullptr);
            int fd = ::open(file.c_str(), O_RDONLY);
            char leased = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'l' : 'x';
            (void)!::write(reportFd, &leased, 1);
            timespec patience{10, 0};
            (void)sigtimedwait(&notice, nullptr, &patience);
        });
        char leased = 0;
        ASSERT_TRUE(holder.readByte(10000, &leased));
        if (leased != 'l') GTEST_SKIP() << "this file system gives no leases";
        writeNew(file);
        EXPECT_EQ(readFile(file), "new");
        EXPECT_EQ(holder.wait(), 0);
    }
}

TEST_F(FileManagerScripts, APathWithANullCharacterNamesNoFile) {
    // The file system ends a path at its first null character, so these calls used to
    // reach "notes": writing replaced it, removing deleted it.
    writeFile(dir / "notes", "kept");
    const std::string path = "'" + (dir / "notes").string() + "\\0.bak'";
    const std::string other = q(dir / "other");
    const std::string refused = "threw: A file path cannot contain a null character.";
    for (const std::string& call : {"fm.writeString(" + path + ", 'new')", "fm.write(" + path + ", Data.fromString('new'))",
                                    "fm.remove(" + path + ")", "fm.move(" + path + ", " + other + ")",
                                    "fm.copy(" + path + ", " + other + ")", "fm.copy(" + q(dir / "notes") + ", " + path + ")",
                                    "fm.readString(" + path + ")", "fm.fileExists(" + path + ")", "fm.isDirectory(" + path + ")",
                                    "fm.fileSize(" + path + ")", "fm.modificationDate(" + path + ")",
                                    "fm.createDirectory(" + path + ", true)", "fm.addTag(" + path + ", 'red')"})
        EXPECT_EQ(value(call), refused) << call;
    // This member answers every failure with its own text.
    EXPECT_EQ(value("fm.writeExtendedAttribute(" + path + ", 'v', 'user.k')"),
              "threw: The extended attribute could not be written. Make sure the file exists.");
    EXPECT_EQ(readFile(dir / "notes"), "kept");
    EXPECT_FALSE(fs::exists(dir / "other"));
    EXPECT_TRUE(platform::listExtendedAttributes((dir / "notes").string()).empty());
}

TEST_F(FileManagerScripts, NamesThatAreNotUTF8NeverReadAsTheirFolder) {
    // "caf\xE9" is Latin-1: the engine would read it as an empty text, and the folder
    // joined with an empty name is the folder itself.
    auto folder = dir / "listed";
    writeFile(folder / "caf\xE9.txt", "latin");
    writeFile(folder / "plain.txt", "plain");
    EXPECT_EQ(value("JSON.stringify(fm.listContents(" + q(folder) + ").sort())"),
              "[\"caf\xEF\xBF\xBD.txt\",\"plain.txt\"]");
    EXPECT_EQ(value("fm.listContents(" + q(folder) + ").map(n => { try { fm.remove(fm.joinPath(" + q(folder) +
                    ", n)); return 'removed' } catch (e) { return 'kept' } }).sort().join()"),
              "kept,removed");
    EXPECT_EQ(readFile(folder / "caf\xE9.txt"), "latin");

    // A bookmarked folder's path likewise: as "" it joined into paths at the root.
    fs::create_directories(dir / "f\xF6lder");
    FileBookmarksStore store;
    store.setBookmark(store.createBookmark(dir / "f\xF6lder"), "Latin", FileBookmarkSource::hostApp);
    EXPECT_EQ(value("fm.bookmarkedPath('Latin')"), (dir / "f\xEF\xBF\xBDlder").string());
    store.removeBookmark("Latin");
}

TEST_F(FileManagerScripts, SizesAndDates) {
    writeFile(dir / "small", std::string(1023, 'x'));
    writeFile(dir / "two", std::string(2048, 'x'));
    EXPECT_EQ(value("fm.fileSize(" + q(dir / "small") + ")"), "0");
    EXPECT_EQ(value("fm.fileSize(" + q(dir / "two") + ")"), "2");
    EXPECT_EQ(value("fm.fileSize(" + q(dir / "none") + ")"), "null");
    EXPECT_EQ(value("fm.creationDate(" + q(dir / "none") + ")"), "null");
    EXPECT_EQ(value("fm.modificationDate(" + q(dir / "none") + ")"), "null");
    const double now = double(time(nullptr));
    double modified = std::stod(value("fm.modificationDate(" + q(dir / "two") + ").getTime() / 1000"));
    EXPECT_NEAR(modified, now, 60);
    std::string created = value("(d => d === null ? 'none' : d.getTime() / 1000)(fm.creationDate(" + q(dir / "two") + "))");
    if (created != "none") {
        EXPECT_NEAR(std::stod(created), now, 60);
    }
}

TEST_F(FileManagerScripts, TagsLiveInTheirAttributeAsAKeyedArchive) {
    auto file = dir / "tagged.txt";
    writeFile(file, "t");
    EXPECT_EQ(value("fm.allTags(" + q(file) + ").length"), "0");
    EXPECT_EQ(value("(fm.addTag(" + q(file) + ", 'A'), fm.addTag(" + q(file) + ", 'B'), fm.addTag(" + q(file) +
                    ", 'A'), fm.addTag(" + q(file) + ", 'a'), fm.allTags(" + q(file) + ").join('|'))"),
              "A|B|a");
    EXPECT_EQ(value("fm.allExtendedAttributes(" + q(file) + ").join()"), "com.apple.metadata:_kMDItemUserTags");
    // Stored in the user namespace, readable by other programs as a binary plist.
    auto stored = platform::getExtendedAttribute(FileManagerBridge::tagsXattrName, file.string());
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 8), "bplist00");
    EXPECT_EQ(getxattr(file.c_str(), "user.com.apple.metadata:_kMDItemUserTags", nullptr, 0), ssize_t(stored.size()));

    EXPECT_EQ(value("(fm.removeTag(" + q(file) + ", 'A'), fm.removeTag(" + q(file) + ", 'zzz'), fm.allTags(" + q(file) +
                    ").join('|'))"),
              "B|a");
    EXPECT_EQ(value("(fm.removeTag(" + q(file) + ", 'B'), fm.removeTag(" + q(file) + ", 'a'), fm.allTags(" + q(file) +
                    ").length)"),
              "0");

    // A tag the archive cannot hold whole is refused, not cut short.
    EXPECT_EQ(value("fm.addTag(" + q(file) + ", 'x\\0y')"),
              "threw: The tags could not be updated. Make sure the file exists and that you can write to it.");
    EXPECT_EQ(value("fm.allTags(" + q(file) + ").length"), "0");

    auto missing = dir / "gone.txt";
    EXPECT_EQ(value("fm.allTags(" + q(missing) + ")"),
              "threw: gone.txt does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.");
    EXPECT_EQ(value("fm.addTag(" + q(missing) + ", 'x')"),
              "threw: gone.txt does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.");
    EXPECT_EQ(value("fm.removeTag(" + q(missing) + ", 'x')"), "undefined");

    // Bytes a script wrote itself are no tag list.
    EXPECT_EQ(value("(fm.writeExtendedAttribute(" + q(file) + ", 'not a plist', 'com.apple.metadata:_kMDItemUserTags'), fm.allTags(" +
                    q(file) + "))"),
              "threw: The tags has an unexpected property. This may be because the format was changed in a recent iOS "
              "release. Please contact the developer.");
    EXPECT_EQ(value("fm.addTag(" + q(file) + ", 'x')").substr(0, 30), "threw: The tags has an unexpec");
}

// Another program may name an attribute with bytes that are no UTF-8 text. The file's
// tags are still its tags: reading finds them and adding or removing one keeps the rest.
TEST_F(FileManagerScripts, TagsBesideAnAttributeNamedByNonTextBytesAreKept) {
    auto file = dir / "mixed.txt";
    writeFile(file, "m");
    platform::setExtendedAttribute(FileManagerBridge::tagsXattrName, tagarchive::encode({"Work"}), file.string());
    ASSERT_EQ(setxattr(file.c_str(), "user.caf\xe9", "1", 1, 0), 0);

    EXPECT_EQ(value("fm.allTags(" + q(file) + ").join('|')"), "Work");
    EXPECT_EQ(value("(fm.addTag(" + q(file) + ", 'Home'), fm.addTag(" + q(file) + ", 'Away'), fm.allTags(" + q(file) +
                    ").join('|'))"),
              "Work|Home|Away");
    EXPECT_EQ(value("(fm.removeTag(" + q(file) + ", 'Home'), fm.allTags(" + q(file) + ").join('|'))"), "Work|Away");
    // What other programs see too, and the foreign attribute is left alone.
    EXPECT_EQ(tagarchive::decode(platform::getExtendedAttribute(FileManagerBridge::tagsXattrName, file.string())),
              (std::vector<std::string>{"Work", "Away"}));
    char stored[4] = {};
    EXPECT_EQ(getxattr(file.c_str(), "user.caf\xe9", stored, sizeof stored), 1);
    EXPECT_EQ(stored[0], '1');
}

TEST_F(FileManagerScripts, ExtendedAttributesAreUTF8Text) {
    auto file = dir / "attributes.txt";
    writeFile(file, "x");
    EXPECT_EQ(value("(fm.writeExtendedAttribute(" + q(file) + ", 'wert ü', 'my.name'), fm.writeExtendedAttribute(" + q(file) +
                    ", 'second', 'my.name'), fm.readExtendedAttribute(" + q(file) + ", 'my.name'))"),
              "second");
    EXPECT_EQ(value("fm.readExtendedAttribute(" + q(file) + ", 'absent')"), "null");
    platform::setExtendedAttribute("binary", {0xFF, 0xFE, 0x00}, file.string());
    EXPECT_EQ(value("fm.readExtendedAttribute(" + q(file) + ", 'binary')"), "null");
    EXPECT_EQ(value("fm.allExtendedAttributes(" + q(file) + ").sort().join()"), "binary,my.name");
    EXPECT_EQ(value("(fm.removeExtendedAttribute(" + q(file) + ", 'binary'), fm.allExtendedAttributes(" + q(file) + ").join())"),
              "my.name");
    EXPECT_EQ(value("fm.removeExtendedAttribute(" + q(file) + ", 'binary')"),
              "threw: The extended attribute could not be removed. Make sure that the extended attribute exists for the "
              "specified file.");
    // A name holding a null character names no attribute: the system ends the name
    // there, so these reached "my.name", replacing and removing its value.
    EXPECT_EQ(value("fm.writeExtendedAttribute(" + q(file) + ", 'other', 'my.name\\0copy')"),
              "threw: The extended attribute could not be written. Make sure the file exists.");
    EXPECT_EQ(value("fm.removeExtendedAttribute(" + q(file) + ", 'my.name\\0copy')"),
              "threw: The extended attribute could not be removed. Make sure that the extended attribute exists for the "
              "specified file.");
    EXPECT_EQ(value("fm.readExtendedAttribute(" + q(file) + ", 'my.name\\0copy')"), "null");
    EXPECT_EQ(value("fm.readExtendedAttribute(" + q(file) + ", 'my.name')"), "second");
    auto missing = dir / "gone.txt";
    EXPECT_EQ(value("fm.writeExtendedAttribute(" + q(missing) + ", 'v', 'n')"),
              "threw: The extended attribute could not be written. Make sure the file exists.");
    EXPECT_EQ(value("fm.writeExtendedAttribute(" + q(file) + ", '\\uDC00', 'n')"),
              "threw: The extended attribute could not be written. Make sure the file exists.");
    EXPECT_EQ(value("fm.allExtendedAttributes(" + q(missing) + ")"),
              "threw: The extended attributes could not be read. Make sure the file exists.");
    EXPECT_EQ(value("fm.readExtendedAttribute(" + q(missing) + ", 'n')"), "null");
}

TEST_F(FileManagerScripts, DirectoriesOfBothStorages) {
    const auto container = platform::AppGroup::containerURL();
    EXPECT_EQ(value("fm.documentsDirectory()"), (container / "Documents").string());
    EXPECT_EQ(value("fm.libraryDirectory()"), (container / "Library").string());
    std::string temporary = value("fm.temporaryDirectory()");
    EXPECT_EQ(fs::path(temporary).filename(), "files_tests");  // each program has its own
    struct stat info {};
    ASSERT_EQ(stat(temporary.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_NE(value("fm.cacheDirectory()"), "null");

    // Without the Cloud folder there is no iCloud: the message says which folder to make.
    fs::remove_all(container / "Cloud");
    const std::string notEnabled =
        "threw: iCloud is not supported. Make sure that you are logged into iCloud in the device settings. On this "
        "computer, cloud storage is the folder " + (container / "Cloud").string() +
        ": create it, or make it a link to a folder a sync client keeps, to use FileManager.iCloud().";
    EXPECT_EQ(value("FileManager.iCloud().documentsDirectory()"), notEnabled);
    EXPECT_EQ(value("FileManager.iCloud().libraryDirectory()"), notEnabled);
    EXPECT_EQ(value("FileManager.iCloud().temporaryDirectory()"),
              "threw: Temporary directory cannot be accessed in iCloud. Use a local FileManager instead.");
    EXPECT_EQ(value("FileManager.iCloud().cacheDirectory()"),
              "threw: Cache directory cannot be accessed in iCloud. Use a local FileManager instead.");

    fs::create_directories(container / "Cloud");
    EXPECT_EQ(value("FileManager.iCloud().documentsDirectory()"), (container / "Cloud" / "Documents").string());
    EXPECT_EQ(value("FileManager.iCloud().libraryDirectory() === fm.libraryDirectory()"), "true");
    EXPECT_EQ(value("FileManager.iCloud().temporaryDirectory()"),
              "threw: Temporary directory cannot be accessed in iCloud. Use a local FileManager instead.");
    EXPECT_EQ(value("new FileManager()").rfind("threw: ", 0), 0u);
    fs::remove_all(container / "Cloud");
}

TEST_F(FileManagerScripts, CloudFilesAreDownloadedWheneverTheyExist) {
    const auto cloud = platform::AppGroup::containerURL() / "Cloud";
    writeFile(cloud / "Documents" / "synced.txt", "s");
    writeFile(dir / "local.txt", "l");
    EXPECT_EQ(value("fm.isFileStoredIniCloud(" + q(cloud / "Documents" / "synced.txt") + ") + ' ' + fm.isFileDownloaded(" +
                    q(cloud / "Documents" / "synced.txt") + ")"),
              "true true");
    EXPECT_EQ(value("fm.isFileStoredIniCloud(" + q(dir / "local.txt") + ")"), "false");
    // A missing path is downloaded (nothing to fetch) but not in iCloud, also inside the folder.
    EXPECT_EQ(value("fm.isFileStoredIniCloud(" + q(dir / "none") + ") + ' ' + fm.isFileDownloaded(" + q(dir / "none") + ")"),
              "false true");
    EXPECT_EQ(value("fm.fileExists(" + q(cloud / "Documents" / "none.txt") + ")"), "false");
    EXPECT_EQ(value("fm.read(" + q(cloud / "Documents" / "none.txt") + ")"), "null");
    EXPECT_EQ(hooks->warnings.back(),
              "none.txt does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.");

    // Settled before the script receives the promise: the first microtask sees it.
    auto events = run(
        "const results = [];\n"
        "for (const p of [" + q(cloud / "Documents" / "synced.txt") + ", " + q(dir / "local.txt") + ", " +
        q(dir / "none.txt") + ", " + q(cloud / "Documents" / "none.txt") + "])\n"
        "  fm.downloadFileFromiCloud(p).then(v => results.push('ok ' + v), e => results.push(e.message));\n"
        "Promise.resolve().then(() => log(results.join(' | ')));\n"
        "try { fm.downloadFileFromiCloud(5); log('promise') } catch (e) { log(e.message) }");
    EXPECT_EQ(events, (std::vector<std::string>{
                          "log:Expected value of type string but got value of type number.",
                          "log:ok undefined | ok undefined | Cannot download the file from iCloud because the file does not exist. | "
                          "Cannot download the file from iCloud because the file does not exist.",
                          "end:nil"}))
        << testing::PrintToString(events);
    fs::remove_all(cloud);
}

TEST_F(FileManagerScripts, BookmarksResolveByNameAndOpenTheirScopeForTheRun) {
    auto folder = dir / "bookmarked";
    writeFile(folder / "inside.txt", "in");
    {
        FileBookmarksStore store;
        store.setBookmark(store.createBookmark(folder), "Docs", FileBookmarkSource::hostApp);
        writeFile(dir / "doomed", "d");
        store.setBookmark(store.createBookmark(dir / "doomed"), "Lost", FileBookmarkSource::hostApp);
        store.setBookmark(store.createBookmark(dir / "doomed"), "Lost in Shortcuts", FileBookmarkSource::siriIntent);
        fs::remove(dir / "doomed");
        const std::string broken = "no bookmark data";
        store.setBookmark(BookmarkData(broken.begin(), broken.end()), "Shortcut \"Files\"", FileBookmarkSource::siriIntent);
    }
    EXPECT_EQ(value("fm.bookmarkedPath('Docs')"), folder.string());
    EXPECT_EQ(value("fm.readString(fm.joinPath(fm.bookmarkedPath('Docs'), 'inside.txt'))"), "in");
    EXPECT_EQ(value("fm.bookmarkExists('docs')"), "true");
    EXPECT_EQ(value("fm.bookmarkedPath('No \"such\" name')"), "threw: No bookmark named \"No \\\"such\\\" name\" found.");
    // A file that is gone is said to be gone, whichever the bookmark's source: not that
    // the bookmark belongs elsewhere. The sentence scripts match comes first, the reason
    // after it.
    const std::string gone = "\". " + (dir / "doomed").string() +
                             " was moved to another folder or removed. Bookmark it again where it is now.";
    EXPECT_EQ(value("fm.bookmarkedPath('Lost')"), "threw: Cannot resolve bookmark named \"Lost" + gone);
    EXPECT_EQ(value("fm.bookmarkedPath('Lost in Shortcuts')"), "threw: Cannot resolve bookmark named \"Lost in Shortcuts" + gone);
    EXPECT_EQ(value("fm.bookmarkedPath('Shortcut \"Files\"')"),
              "threw: The bookmark \"Shortcut \\\"Files\\\"\" can only be used with Siri and in Shortcuts.");
    hooks->runSource = ExternalExecutorSource::widget;
    EXPECT_EQ(value("fm.bookmarkedPath('Shortcut \"Files\"')"), "threw: Cannot resolve bookmark named \"Shortcut \\\"Files\\\"\".");

    hooks->bookmarksRefusal = "Bookmarks are not available here.";
    EXPECT_EQ(value("fm.bookmarkedPath(42)"), "threw: Bookmarks are not available here.");
    EXPECT_EQ(value("fm.bookmarkExists('Docs')"), "threw: Bookmarks are not available here.");
    EXPECT_EQ(value("JSON.stringify(fm.allFileBookmarks())"),
              "[{\"name\":\"Docs\",\"source\":\"host\"},{\"name\":\"Lost\",\"source\":\"host\"},"
              "{\"name\":\"Lost in Shortcuts\",\"source\":\"siri_shortcuts\"},"
              "{\"name\":\"Shortcut \\\"Files\\\"\",\"source\":\"siri_shortcuts\"}]");
    hooks->bookmarksRefusal.reset();
    EXPECT_EQ(value("fm.bookmarkedPath(42)"), "threw: Expected value of type string but got value of type number.");
}

// A bookmarked file renamed in its folder is found under its new name, and the bookmark
// follows it from then on; one replaced under its name (an editor's save by rename) stays
// the file of that name. It no longer resolved after a rename, and the script was told the
// bookmark could only be used with Siri.
TEST_F(FileManagerScripts, ABookmarkFollowsItsFileRenamedInItsFolder) {
    writeFile(dir / "notes.txt", "first");
    writeFile(dir / "later.txt", "moved");
    {
        FileBookmarksStore store;
        store.setBookmark(store.createBookmark(dir / "notes.txt"), "Notes", FileBookmarkSource::siriIntent);
        store.setBookmark(store.createBookmark(dir / "later.txt"), "Later", FileBookmarkSource::hostApp);
    }
    fs::rename(dir / "notes.txt", dir / "renamed.txt");
    EXPECT_EQ(value("fm.bookmarkedPath('Notes')"), (dir / "renamed.txt").string());
    // Stored anew: found there even once another file takes the old name.
    writeFile(dir / "notes.txt", "another");
    EXPECT_EQ(value("fm.bookmarkedPath('Notes')"), (dir / "renamed.txt").string());
    // Replaced under its name: the new file of that name.
    writeFile(dir / "renamed.txt.tmp", "second");
    fs::rename(dir / "renamed.txt.tmp", dir / "renamed.txt");
    EXPECT_EQ(value("fm.readString(fm.bookmarkedPath('Notes'))"), "second");
    // Moved to another folder: said so, with where it was.
    fs::create_directories(dir / "elsewhere");
    fs::rename(dir / "later.txt", dir / "elsewhere" / "later.txt");
    EXPECT_EQ(value("fm.bookmarkedPath('Later')"), "threw: Cannot resolve bookmark named \"Later\". " +
                                                       (dir / "later.txt").string() +
                                                       " was moved to another folder or removed. Bookmark it again where it is now.");
}

// Once a bookmark is opened, its path and its file URL reach its item; a path whose
// '%' starts no escape names its own file, not the bookmarked one.
TEST_F(FileManagerScripts, AnOpenedBookmarkIsReachedOnlyByPathsNamingIt) {
    auto bookmarked = dir / "100% done.txt";
    writeFile(bookmarked, "keep");
    {
        FileBookmarksStore store;
        store.setBookmark(store.createBookmark(bookmarked), "Percent", FileBookmarkSource::hostApp);
    }
    const std::string open = "const p = fm.bookmarkedPath('Percent');\n";
    auto other = dir / "50%.csv";
    EXPECT_EQ(run(open + "fm.writeString(" + q(other) + ", 'new'); log(fm.readString(" + q(other) + "))"),
              (std::vector<std::string>{"log:new", "end:nil"}));
    EXPECT_EQ(readFile(bookmarked), "keep");
    EXPECT_EQ(readFile(other), "new");
    EXPECT_EQ(run(open + "try { fm.remove(" + q(dir / "7%.txt") + "); log('removed') } catch (e) { log('refused') }"),
              (std::vector<std::string>{"log:refused", "end:nil"}));
    EXPECT_TRUE(fs::exists(bookmarked));

    const std::string spellings[] = {bookmarked.string(), "file://" + bookmarked.string()};
    for (const auto& spelling : spellings)
        EXPECT_EQ(run(open + "log(fm.fileExists('" + spelling + "'))"), (std::vector<std::string>{"log:true", "end:nil"}))
            << spelling;
}

}  // namespace
