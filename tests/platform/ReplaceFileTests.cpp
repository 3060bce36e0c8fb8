// Replacing a store file whole: what a reader finds after a write, after each way a
// write can fail, and what a leftover temporary file cannot make the write do.

#include "platform/FileDescriptor.h"
#include "support/TestSupport.h"
#include "support/Unwritable.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Uses lstat so that a link at the path is reported as a link; the check for a regular file after
// a leftover link depends on that. A failed call records a test failure and returns a zeroed
// struct.
struct stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// "store.json" gives "store.json.tmp". The tests plant leftovers under this name and look for them
// there, so it has to match the name replaceFileAtomically() writes to.
fs::path temporaryOf(const fs::path& path) { return path.string() + ".tmp"; }

TEST(ReplaceFileAtomically, ReplacesTheWholeFileWithItsOwnMode) {
    auto folder = test::makeTempDir("replace");
    // With a mask of 022 both modes below come through unchanged, whatever mask the tests were
    // started with. The mask belongs to the whole process, so it is put back at the end.
    const mode_t oldMask = ::umask(022);
    for (mode_t mode : {mode_t(0600), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        auto file = folder / "store.json";
        // Longer than "new", so bytes left over from it would show. The 0666 set next is neither
        // of the modes asked for, so a mode taken over from the old file would show as well.
        writeFile(file, "a much longer text than the one that replaces it");
        ::chmod(file.c_str(), 0666);
        FileDescriptor written = replaceFileAtomically(file, "new", mode);
        EXPECT_EQ(readFile(file), "new");
        // 07777 drops the file type bits and keeps the permissions with the set-ID and sticky
        // bits.
        EXPECT_EQ(statOf(file).st_mode & 07777, mode);
        EXPECT_FALSE(fs::exists(temporaryOf(file)));
        // The descriptor handed back is the file now at the name, not the one replaced.
        struct stat st {};
        ASSERT_EQ(::fstat(written.get(), &st), 0);
        EXPECT_EQ(st.st_ino, statOf(file).st_ino);
    }
    // A file that was not there yet is made; an empty text makes an empty file.
    replaceFileAtomically(folder / "new.json", "");
    EXPECT_EQ(readFile(folder / "new.json"), "");
    ::umask(oldMask);
    fs::remove_all(folder);
}

TEST(ReplaceFileAtomically, ALeftoverTemporaryIsReplacedNotWrittenThrough) {
    auto folder = test::makeTempDir("replace");
    auto file = folder / "store.json", victim = folder / "victim";
    struct Leftover {
        const char* name;
        std::function<void()> make;
    };
    const Leftover leftovers[] = {
        {"a killed writer's half", [&] { writeFile(temporaryOf(file), "half a wri"); }},
        {"a link to another file", [&] { fs::create_symlink(victim, temporaryOf(file)); }},
        {"a hard link to another file", [&] { fs::create_hard_link(victim, temporaryOf(file)); }},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        writeFile(victim, "someone else's");
        writeFile(file, "old");
        // Runs after the victim is written, because a hard link can only be made to a file that
        // exists.
        leftover.make();
        replaceFileAtomically(file, "new");
        EXPECT_EQ(readFile(file), "new");
        // Writing into the leftover would follow the symbolic link, or share the hard link's
        // inode, and the victim would then read "new".
        EXPECT_EQ(readFile(victim), "someone else's");
        EXPECT_TRUE(S_ISREG(statOf(file).st_mode));
        // The call above passes no mode, so this is the default one.
        EXPECT_EQ(statOf(file).st_mode & 0777, 0600u);
        // symlink_status looks at the name itself, so even a link pointing nowhere would count as
        // left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporaryOf(file))));
    }
    fs::remove_all(folder);
}

// Each way a write fails leaves the old file as it was, no temporary file, and says which
// file and why.
TEST(ReplaceFileAtomically, AFailureLeavesTheOldFileAndSaysWhy) {
    auto folder = test::makeTempDir("replace");
    auto file = folder / "store.json";
    // Runs one replacement of `file` that must throw, then checks the path the error carries, its
    // errno value and that its message contains the system's text for that value. Returning
    // without a throw counts as a failure.
    auto expectFailure = [&](const std::string& data, const fs::path& named, int code) {
        try {
            replaceFileAtomically(file, data);
            ADD_FAILURE() << "replaced";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.path1(), named);
            EXPECT_EQ(error.code().value(), code) << error.what();
            EXPECT_NE(std::string(error.what()).find(std::strerror(code)), std::string::npos) << error.what();
        }
    };

    {
        SCOPED_TRACE("the temporary name is taken by a folder");
        writeFile(file, "old");
        fs::create_directory(temporaryOf(file));
        expectFailure("new", temporaryOf(file), EISDIR);
        EXPECT_EQ(readFile(file), "old");
        EXPECT_TRUE(fs::is_directory(temporaryOf(file))) << "what is not ours to remove stays";
        // The cases after this one use the same temporary name, so the folder has to go.
        fs::remove(temporaryOf(file));
    }
    {
        SCOPED_TRACE("the name itself is a folder");
        auto folderFile = folder / "folder.json";
        fs::create_directories(folderFile / "inside");
        // Written out because expectFailure always replaces `file`. The error names the target
        // here, not the temporary.
        try {
            replaceFileAtomically(folderFile, "new");
            ADD_FAILURE() << "replaced a folder";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.path1(), folderFile);
            EXPECT_EQ(error.code().value(), EISDIR) << error.what();
        }
        EXPECT_TRUE(fs::is_directory(folderFile / "inside"));
        EXPECT_FALSE(fs::exists(temporaryOf(folderFile)));
    }
    {
        SCOPED_TRACE("the disk takes only part of the text");
        writeFile(file, "old");
        // Writing past the size limit raises SIGXFSZ, which by default ends the process; ignored,
        // it lets the write fail with EFBIG.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        // Four of the 33 bytes fit, so the write breaks off partway. Only the soft limit is
        // lowered, which lets it be raised again without privileges, and that happens before the
        // checks because the limit covers the whole process.
        small.rlim_cur = 4;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        expectFailure("a text longer than the disk takes", temporaryOf(file), EFBIG);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(readFile(file), "old");
        EXPECT_FALSE(fs::exists(temporaryOf(file)));
    }
    {
        SCOPED_TRACE("the folder cannot be written");
        writeFile(file, "old");
        test::Unwritable unwritable(folder);
        // Where the folder stays writable in spite of this, the case is passed over.
        if (unwritable.holds()) {
            try {
                replaceFileAtomically(file, "new");
                ADD_FAILURE() << "replaced in an unwritable folder";
            } catch (const fs::filesystem_error& error) {
                EXPECT_EQ(error.path1(), temporaryOf(file));
                // Permission bits give EACCES and an immutable folder gives EPERM; either is a
                // proper refusal.
                EXPECT_TRUE(error.code().value() == EACCES || error.code().value() == EPERM) << error.what();
            }
            EXPECT_EQ(readFile(file), "old");
            EXPECT_FALSE(fs::exists(temporaryOf(file)));
        }
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora::platform
