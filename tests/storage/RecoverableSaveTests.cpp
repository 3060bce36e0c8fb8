// A save killed at any point never leaves a script empty or cut: the next listing or
// opening of the script finds it whole, either as it was or as the save wrote it, and
// still the same file (inode).

#include "ChildProcess.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <signal.h>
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
