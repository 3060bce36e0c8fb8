// A save killed at any point never leaves a script empty or cut: the next listing or
// opening of the script finds it whole, either as it was or as the save wrote it, and
// still the same file (inode).

#include "ChildProcess.h"
#include "VelmoraKit/storage/FileNameDeterminator.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace velmora;
using velmora::test::ChildProcess;
using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

const std::string header =
    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
    "// icon-color: red; icon-glyph: magic;\n";

// About 100 KB of script body, different for each letter.
std::string bodyOf(char letter) {
    std::string body;
    while (body.size() < 100 * 1024) body += std::string("log('") + letter + "')\n";
    return body;
}

ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
}

std::shared_ptr<ScriptDocument> documentFor(const std::filesystem::path& url) {
    // The record's variables are the ones a save writes.
    auto record = std::make_shared<FileRepresentation>(url);
    return ScriptDocument::create(url, record, nullptr);
}

// Saves `text` with `document` in a child that kills itself at `step`.
void saveKilledAt(const std::shared_ptr<ScriptDocument>& document, const std::string& text, RecoverableSave::Step step) {
    auto child = ChildProcess::start([&](int) {
        RecoverableSave::setStepHookForTesting([step](RecoverableSave::Step reached) {
            if (reached == step) ::raise(SIGKILL);
        });
        document->setText(text);
        document->saveSynchronously();
    });
    int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not stopped";
}

}  // namespace

TEST(RecoverableSave, ASaveKilledAtAnyStepIsFoundWholeByTheListingAndByOpening) {
    using Step = RecoverableSave::Step;
    struct Case {
        const char* name;
        Step step;
        bool listing;       // recovered by a listing, else by opening the document
        char expected;      // the body found afterwards: 'a' as before, 'b' as saved
    };
    const Case cases[] = {
        {"sidecar cut, listing", Step::sidecarPartlyWritten, true, 'a'},
        {"sidecar cut, opening", Step::sidecarPartlyWritten, false, 'a'},
        {"sidecar published, listing", Step::sidecarPublished, true, 'b'},
        {"sidecar published, opening", Step::sidecarPublished, false, 'b'},
        {"file cut, listing", Step::filePartlyWritten, true, 'b'},
        {"file cut, opening", Step::filePartlyWritten, false, 'b'},
        {"file written, listing", Step::fileWritten, true, 'b'},
        {"file written, opening", Step::fileWritten, false, 'b'},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = makeTempDir("killed-save");
        auto url = folder / "Script.js";
        writeFile(url, header + bodyOf('a'));
        auto inode = inodeOf(url);
        auto document = documentFor(url);
        saveKilledAt(document, bodyOf('b'), c.step);

        if (c.listing) {
            auto list = FileRepresentationLoader::loadFileRepresentations(folder);
            ASSERT_EQ(list.size(), 1u);  // the sidecar is never listed
            EXPECT_EQ(list[0]->fileName(), "Script");
            EXPECT_EQ(readFile(url), header + bodyOf(c.expected));
        } else {
            auto reopened = ScriptDocument::create(url, nullptr, nullptr);
            reopened->openSynchronously();
            EXPECT_EQ(reopened->text(), bodyOf(c.expected));
        }
        EXPECT_EQ(inodeOf(url), inode);
        EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(url)));

        // The next save goes through, over whatever the killed one left.
        document->setText(bodyOf('c'));
        document->saveSynchronously();
        EXPECT_EQ(readFile(url), header + bodyOf('c'));
        EXPECT_EQ(inodeOf(url), inode);
        EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(url)));
    }
}

TEST(RecoverableSave, SavesKilledAtRandomMomentsNeverLeaveAnEmptyOrCutScript) {
    auto folder = makeTempDir("kill-loop");
    auto url = folder / "Script.js";
    writeFile(url, header + bodyOf('a'));
    auto inode = inodeOf(url);
    auto document = documentFor(url);
    // The child saves two texts by turns, telling the parent before each save; the
    // parent kills it after a different number of saves each time, so kills land at
    // every point of a save.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto child = ChildProcess::start([&](int fd) {
            for (int i = 0;; ++i) {
                if (::write(fd, "s", 1) != 1) ::_exit(1);
                document->setText(bodyOf(i % 2 ? 'b' : 'a'));
                document->saveSynchronously();
            }
        });
        for (int i = 0; i <= round % 4; ++i) ASSERT_TRUE(child.readByte(20000));
        child.kill();

        auto list = FileRepresentationLoader::loadFileRepresentations(folder);
        ASSERT_EQ(list.size(), 1u);
        auto text = readFile(url);
        EXPECT_TRUE(text == header + bodyOf('a') || text == header + bodyOf('b'))
            << "found " << text.size() << " bytes";
        EXPECT_EQ(inodeOf(url), inode);
    }
}

TEST(RecoverableSave, AScriptChangedAfterTheKilledSaveKeepsItsNewerText) {
    auto folder = makeTempDir("stale-sidecar");
    auto url = folder / "Script.js";
    writeFile(RecoverableSave::sidecarURL(url), header + bodyOf('b'));
    // The save was killed a while ago: two writes in a row can carry the same time stamp
    // (the kernel's clock ticks coarsely), which would make the edit no newer.
    const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, RecoverableSave::sidecarURL(url).c_str(), earlier, 0), 0);
    // Written after the sidecar, and no cut-short version of it: another program's edit.
    writeFile(url, header + "log('edited elsewhere')\n");
    EXPECT_FALSE(RecoverableSave::recover(url));
    EXPECT_EQ(readFile(url), header + "log('edited elsewhere')\n");
    EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(url)));
}

// Putting a header in front of a script copies its content through the sidecar in
// pieces; killed at any step, the next listing finds the whole body behind one header.
TEST(RecoverableSave, AHeaderWriteKilledAtAnyStepLeavesTheWholeBodyBehindOneHeader) {
    using Step = RecoverableSave::Step;
    for (Step step : {Step::sidecarPartlyWritten, Step::sidecarPublished, Step::filePartlyWritten, Step::fileWritten}) {
        SCOPED_TRACE(int(step));
        auto folder = makeTempDir("killed-header");
        auto url = folder / "Script.js";
        writeFile(url, bodyOf('a'));
        auto inode = inodeOf(url);
        auto child = ChildProcess::start([&](int) {
            RecoverableSave::setStepHookForTesting([step](Step reached) {
                if (reached == step) ::raise(SIGKILL);
            });
            FileVariablesManager::writeHeader(FileVariables(), url);
        });
        int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the header write was not stopped";

        auto list = FileRepresentationLoader::loadFileRepresentations(folder);
        ASSERT_EQ(list.size(), 1u);
        auto text = readFile(url);
        EXPECT_EQ(text.rfind("// Variables used by Velmora.\n", 0), 0u) << text.substr(0, 200);
        EXPECT_EQ(FileVariablesManager::scriptBody(text), bodyOf('a'));
        EXPECT_EQ(inodeOf(url), inode);
        EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(url)));
    }
}

namespace {

// Runs `work` in a child that has a file system of 2 MiB of its own at `folder` (a
// private mount, gone with the child), and answers what `work` reports; none where no
// such file system can be made.
std::optional<std::string> onASmallDisk(const std::filesystem::path& folder,
                                        const std::function<std::string()>& work) {
    auto child = ChildProcess::start([&](int fd) {
        auto writeAll = [fd](const std::string& text) { return ::write(fd, text.data(), text.size()) == ssize_t(text.size()); };
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        bool isolated = ::unshare(CLONE_NEWNS) == 0;
        if (!isolated && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // Root of a namespace of its own, which may mount.
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            isolated = true;
        }
        if (!isolated || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m") != 0) {
            writeAll("no small disk here");
            ::_exit(0);
        }
        writeAll(work());
        ::_exit(0);
    });
    auto report = child.readReport(60000);
    child.wait();
    if (!report || *report == "no small disk here") return std::nullopt;
    return report;
}

std::string kibibytes(std::size_t count, char letter) { return std::string(count * 1024, letter); }

}  // namespace

// A save the disk has no room for fails before the script is touched: the script keeps
// its text whole (not cut where the room ran out). When its sidecar fitted, the sidecar
// keeps the new text for a later listing; a part of one that did not fit is removed.
TEST(RecoverableSave, ASaveTheDiskHasNoRoomForLeavesTheScriptAsItWas) {
    struct Case {
        const char* what;
        std::size_t oldKiB, newKiB;
        bool header;  // a header put in front instead of a new text
        const char* expected;
    } cases[] = {
        {"a text that fits beside its sidecar", 100, 900, false, "saved, saved"},
        {"a text whose sidecar fits but not the script", 100, 1100, false, "no room, as it was, left .Script.js.saving"},
        {"a longer text over a long script", 600, 1300, false, "no room, as it was, left .Script.js.saving"},
        {"a text whose sidecar does not fit", 100, 2500, false, "no room, as it was"},
        {"a header in front of a large script", 1100, 0, true, "no room, as it was"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto folder = makeTempDir("small-disk");
        auto report = onASmallDisk(folder, [&] {
            const auto url = folder / "Script.js";
            writeFile(url, kibibytes(c.oldKiB, 'o'));
            std::string outcome;
            try {
                if (c.header) RecoverableSave::prepend(url, header, RecoverableSave::LinkPolicy::refuseLinks);
                else RecoverableSave::write(url, kibibytes(c.newKiB, 'n'), RecoverableSave::LinkPolicy::refuseLinks);
                outcome = "saved";
            } catch (const std::filesystem::filesystem_error& error) {
                outcome = error.code() == std::errc::no_space_on_device ? "no room" : error.what();
            }
            const auto text = readFile(url);
            const std::string expected = c.header ? header + kibibytes(c.oldKiB, 'o') : kibibytes(c.newKiB, 'n');
            outcome += text == kibibytes(c.oldKiB, 'o') ? ", as it was" : text == expected ? ", saved" : ", cut";
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path() != url) outcome += ", left " + entry.path().filename().string();
            return outcome;
        });
        if (!report) GTEST_SKIP() << "no file system of its own can be mounted here";
        EXPECT_EQ(*report, c.expected);
    }
}

// The new text a full disk refused is not lost: listings leave the script whole while
// there is no room, and the first one after room is made puts the text in place.
TEST(RecoverableSave, ATextTheDiskHadNoRoomForIsPutInPlaceOnceThereIsRoom) {
    auto folder = makeTempDir("small-disk");
    auto report = onASmallDisk(folder, [&] {
        const auto url = folder / "Script.js";
        writeFile(folder / "other-file", kibibytes(600, 'x'));
        writeFile(url, header + kibibytes(100, 'o'));
        const std::string edited = header + kibibytes(800, 'n');
        auto look = [&] {
            auto list = FileRepresentationLoader::loadFileRepresentations(folder);
            const auto text = readFile(url);
            return std::to_string(list.size()) + (text == edited ? " edited" : text == header + kibibytes(100, 'o') ? " old" : " cut") +
                   (std::filesystem::exists(RecoverableSave::sidecarURL(url)) ? " +sidecar" : "");
        };
        std::string outcome;
        try {
            RecoverableSave::write(url, edited, RecoverableSave::LinkPolicy::refuseLinks);
        } catch (const std::filesystem::filesystem_error&) {
            outcome = "refused; ";
        }
        outcome += look() + "; ";
        std::filesystem::remove(folder / "other-file");
        return outcome + look();
    });
    if (!report) GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(*report, "refused; 1 old +sidecar; 1 edited");
}

// A new script on a full disk: its name can be claimed (an empty file needs no room),
// but its header cannot be written. The claimed file goes again, so no empty script
// turns up in the list once there is room; with room the new script gets its header.
TEST(RecoverableSave, ANewScriptTheDiskHasNoRoomForLeavesNoEmptyFileBehind) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a full disk" : "a disk with room");
        auto folder = makeTempDir("small-disk");
        auto report = onASmallDisk(folder, [&] {
            if (full) {
                const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                const std::string block(4096, 'f');
                while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
                }
                if (fd >= 0) ::close(fd);
            }
            std::string outcome;
            try {
                const auto url = folder / FileNameDeterminator("Untitled Script", "js", folder).claimNextFileName();
                auto record = FileRepresentation::forNewFile(url);
                outcome = record->fileName() + (readFile(url).rfind("// Variables used by", 0) == 0 ? " with its header" : " without header");
            } catch (const std::filesystem::filesystem_error& error) {
                outcome = error.code() == std::errc::no_space_on_device ? "no room" : error.what();
            }
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename() != "filler") outcome += ", left " + entry.path().filename().string();
            return outcome;
        });
        if (!report) GTEST_SKIP() << "no file system of its own can be mounted here";
        EXPECT_EQ(*report, full ? "no room" : "Untitled Script with its header, left Untitled Script.js");
    }
}

// Other programs give scripts names up to the file system's limit of 255 bytes. The
// sidecar's name is longer than its script's, yet such a script is listed (and gets its
// header), saved, and found whole after a save killed midway like any other; two long
// names alike in their first 240 bytes keep their own sidecars.
TEST(RecoverableSave, ScriptsWithNamesNearTheLengthLimitAreListedSavedAndRecovered) {
    struct Case {
        const char* what;
        std::string stem;
    };
    const Case cases[] = {
        {"a short name", "Short"},
        {"243 bytes of name with its extension", std::string(240, 's')},
        {"244 bytes of name with its extension", std::string(241, 's')},
        {"255 bytes of ASCII", std::string(252, 'a')},
        // 84 three-byte letters: 252 bytes, cut anywhere but between letters would split one.
        {"255 bytes of letters of three bytes", [] {
             std::string stem;
             for (int i = 0; i < 84; ++i) stem += "\xe2\x82\xac";
             return stem;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = makeTempDir("long-name");
        const auto url = dir / (c.stem + ".js");
        const std::string body = "log('no header yet')\n";
        writeFile(url, body);

        auto list = FileRepresentationLoader::loadFileRepresentations(dir);
        ASSERT_EQ(list.size(), 1u) << "the script was not listed";
        const auto listed = readFile(url);
        ASSERT_GT(listed.size(), body.size());
        const auto given = listed.substr(0, listed.size() - body.size());
        EXPECT_EQ(given.rfind("// Variables used by Velmora.\n", 0), 0u) << "no header was given";
        EXPECT_EQ(listed, given + body);

        auto document = documentFor(url);
        document->setText("log('saved')\n");
        EXPECT_NO_THROW(document->saveSynchronously());
        EXPECT_EQ(readFile(url), given + "log('saved')\n");

        saveKilledAt(document, bodyOf('k'), RecoverableSave::Step::filePartlyWritten);
        FileRepresentation record(url);
        EXPECT_EQ(readFile(url), given + bodyOf('k'));
        EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(url)));
        EXPECT_EQ(RecoverableSave::sidecarURL(url).parent_path(), dir);
        EXPECT_EQ(RecoverableSave::sidecarURL(url).filename().string().front(), '.');
    }
    // Names alike in their start get sidecars of their own.
    auto dir = makeTempDir("long-names");
    const auto a = dir / (std::string(250, 'x') + "-a.js"), b = dir / (std::string(250, 'x') + "-b.js");
    EXPECT_NE(RecoverableSave::sidecarURL(a), RecoverableSave::sidecarURL(b));
}
