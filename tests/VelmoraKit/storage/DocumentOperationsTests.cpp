#include "VelmoraKit/storage/DocumentOperations.h"
#include "VelmoraKit/storage/FileNameDeterminator.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/ImportVelmoraFileOperation.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/AppGroup.h"
#include "support/TestSupport.h"
#include "support/Unwritable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

using namespace velmora;
using velmora::test::makeTempDir;
using velmora::test::Unwritable;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {
const std::string header =
    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
    "// icon-color: red; icon-glyph: magic;\n";

template <typename Operation>
void run(const std::shared_ptr<Operation>& operation) {
    platform::OperationQueue queue;
    queue.addOperation(operation);
    operation->waitUntilFinished();
}
}  // namespace

TEST(FileNameDeterminator, PicksTheFirstFreeCandidate) {
    auto folder = makeTempDir("names");
    writeFile(folder / "Notes.js", "");
    writeFile(folder / "Notes 1.js", "");
    writeFile(folder / "Report 12.js", "");
    writeFile(folder / "A 1 2.js", "");
    std::filesystem::create_directory(folder / "Folder.js");
    struct Case {
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"Notes", "Notes 2.js"},     {"Notes 1", "Notes 2.js"},     {"Report 12", "Report 13.js"},
        {"Notes 007", "Notes 7.js"}, {"A 1 2", "A 1 3.js"},         {"Folder", "Folder 1.js"},
        {"Weather-2", "Weather-2.js"}, {"Chapter 3", "Chapter 3.js"}, {" 5", " 5.js"},
        {"Big 99999999999999999999", "Big 99999999999999999999.js"},
    };
    for (auto& c : cases) EXPECT_EQ(FileNameDeterminator(c.base, "js", folder).nextFileName(), c.expected) << c.base;
    writeFile(folder / "Weather-2.js", "");
    EXPECT_EQ(FileNameDeterminator("Weather-2", "js", folder).nextFileName(), "Weather-2 1.js");
}

TEST(FileNameDeterminator, ClaimingCreatesTheFileAndNeverTakesAnExistingOne) {
    auto folder = makeTempDir("claim");
    writeFile(folder / "Notes.js", "keep");
    FileNameDeterminator determinator("Notes", "js", folder);
    EXPECT_EQ(determinator.claimNextFileName(), "Notes 1.js");
    EXPECT_EQ(determinator.claimNextFileName(), "Notes 2.js");  // the first claim holds its name
    EXPECT_TRUE(std::filesystem::exists(folder / "Notes 1.js"));
    EXPECT_EQ(readFile(folder / "Notes.js"), "keep");
    EXPECT_THROW(FileNameDeterminator("x", "js", folder / "missing").claimNextFileName(), std::filesystem::filesystem_error);
    writeFile(folder / "Max 9223372036854775807.js", "");
    EXPECT_THROW(FileNameDeterminator("Max 9223372036854775807", "js", folder).nextFileName(), FileNameDeterminatorError);
}

// A file name holds at most 255 bytes; other programs give scripts names up to that.
// A candidate that would pass it has its stem cut to fit (never within a character),
// so duplicating or importing such a script does not fail for want of a name.
TEST(FileNameDeterminator, CandidatesPastTheLengthLimitHaveTheirStemCut) {
    auto folder = makeTempDir("long-names");
    std::string euros;  // 100 letters of three bytes
    for (int i = 0; i < 100; ++i) euros += "\xe2\x82\xac";
    writeFile(folder / (std::string(252, 'a') + ".js"), "");
    writeFile(folder / (euros.substr(0, 252) + ".js"), "");
    struct Case {
        const char* what;
        std::string base;
        std::string expected;
    };
    const Case cases[] = {
        {"a free name of 255 bytes", std::string(252, 'f'), std::string(252, 'f') + ".js"},
        {"a taken name of 255 bytes", std::string(252, 'a'), std::string(250, 'a') + " 1.js"},
        {"a name too long as it is", std::string(300, 'b'), std::string(252, 'b') + ".js"},
        {"a long numbered name", std::string(260, 'c') + " 7", std::string(250, 'c') + " 7.js"},
        {"letters cut whole", euros, euros.substr(0, 249) + " 1.js"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FileNameDeterminator(c.base, "js", folder).nextFileName(), c.expected);
        const auto claimed = FileNameDeterminator(c.base, "js", folder).claimNextFileName();
        EXPECT_EQ(claimed, c.expected);
        EXPECT_TRUE(std::filesystem::exists(folder / claimed));
    }
}

TEST(DocumentOperations, AScriptNamedAtTheLengthLimitCanBeDuplicated) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    const auto source = documents / (std::string(252, 'L') + ".js");
    writeFile(source, header + "log('long')");
    auto operation = std::make_shared<DuplicateScriptDocumentOperation>(source);
    run(operation);
    auto result = operation->result();
    ASSERT_TRUE(result.isSuccess());
    ASSERT_TRUE(result.value());
    EXPECT_EQ(result.value()->fileURL(), documents / (std::string(250, 'L') + " 1.js"));
    EXPECT_EQ(readFile(documents / (std::string(250, 'L') + " 1.js")), header + "log('long')");
    EXPECT_EQ(readFile(source), header + "log('long')");
}

TEST(DocumentOperations, DuplicateCopiesUnderTheNextNameRightAfterTheSource) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    writeFile(documents / "Notes.js", header + "log(1)");
    writeFile(documents / "Notes 1.js", header + "log(2)");
    writeFile(documents / "Other.js", header);
    auto sorter = FileRepresentationSorter::create();
    sorter->storeSortingLocally({std::make_shared<FileRepresentation>(documents / "Notes.js"),
                                 std::make_shared<FileRepresentation>(documents / "Other.js")});

    auto operation = std::make_shared<DuplicateScriptDocumentOperation>(documents / "Notes.js");
    EXPECT_TRUE(operation->result().errorAs<DuplicateScriptDocumentOperationError>());
    run(operation);
    auto result = operation->result();
    ASSERT_TRUE(result.isSuccess());
    ASSERT_TRUE(result.value());
    EXPECT_EQ(result.value()->fileURL(), documents / "Notes 2.js");
    EXPECT_EQ(readFile(documents / "Notes 2.js"), header + "log(1)");
    EXPECT_EQ(LocalPriorityStore().prioritizedDocumentIdentifiers(),
              (std::vector<std::int64_t>{fileAttributes(documents / "Notes.js").documentIdentifier,
                                         result.value()->documentIdentifier(),
                                         fileAttributes(documents / "Other.js").documentIdentifier}));
}

TEST(DocumentOperations, DuplicateGoesToTheCloudFolderWhenItIsPreferred) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    writeFile(documents / "Local.js", header);
    std::filesystem::create_directories(platform::AppGroup::containerURL() / "Cloud" / "Documents");
    auto operation = std::make_shared<DuplicateScriptDocumentOperation>(documents / "Local.js");
    run(operation);
    ASSERT_TRUE(operation->result().isSuccess());
    EXPECT_TRUE(std::filesystem::exists(platform::AppGroup::containerURL() / "Cloud" / "Documents" / "Local.js"));
}

TEST(DocumentOperations, DuplicatingAMissingScriptFailsAndLeavesNoCopy) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    auto operation = std::make_shared<DuplicateScriptDocumentOperation>(documents / "Gone.js");
    run(operation);
    ASSERT_FALSE(operation->result().isSuccess());
    auto error = operation->result().errorAs<DuplicateScriptDocumentOperationError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DuplicateScriptDocumentOperationError::Kind::failedCopyingFile);
    EXPECT_FALSE(std::filesystem::exists(documents / "Gone.js"));
}

// A name holding a direction control reads as another ("Invoice\u202Efdp" reads
// "Invoicepdf"): no way of making a script gives one (a duplicate made "Invoice\u202Efdp
// 1.js", an import the export's name), and a script that has one shows it with the
// control written out.
TEST(DocumentOperations, NoScriptIsMadeUnderANameThatReadsAsAnother) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    const std::string name = "Invoice\u202Efdp";
    writeFile(documents / (name + ".js"), header + "log(1)");
    auto listed = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(documents)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listed();

    auto duplicate = std::make_shared<DuplicateScriptDocumentOperation>(documents / (name + ".js"));
    run(duplicate);
    ASSERT_FALSE(duplicate->result().isSuccess());
    EXPECT_TRUE(refusesScriptName(duplicate->result().error()));
    for (const char* exported : {"Evil\u202Egpj", "A\u2067B\u2069", "\u200Fx", "\u061Cy"}) {
        SCOPED_TRACE(exported);
        auto import = std::make_shared<ImportVelmoraFileOperation>(
            VelmoraFile{exported, false, {}, {"red", "magic"}, "log(1)"});
        run(import);
        ASSERT_FALSE(import->result().isSuccess());
        EXPECT_TRUE(refusesScriptName(import->result().error()));
    }
    try {
        ScriptDocumentNameDeterminator named("New\u202Ascript");
        ADD_FAILURE() << "a new script's name with a direction control was taken";
    } catch (const ScriptNameError& error) {
        EXPECT_STREQ(error.what(),
                     "The name \"New[U+202A]script\" holds a character that changes the direction of text, so it could "
                     "read as another name.");
    }
    EXPECT_EQ(listed(), before);

    // Other failures are not taken for a refused name.
    auto missing = std::make_shared<DuplicateScriptDocumentOperation>(documents / "Gone.js");
    run(missing);
    EXPECT_FALSE(refusesScriptName(missing->result().error()));

    EXPECT_EQ(FileRepresentation(documents / (name + ".js")).shownName(), "Invoice[U+202E]fdp");
}

TEST(DocumentOperations, RenameMovesAndRefusesTakenNames) {
    auto dir = makeTempDir("rename");
    writeFile(dir / "A.js", "a");
    writeFile(dir / "B.js", "b");
    std::filesystem::create_directory(dir / "Folder.js");
    auto inode = fileAttributes(dir / "A.js").documentIdentifier;
    struct Case {
        const char* to;
        RenameScriptDocumentOperationError::Kind kind;
    };
    const Case refused[] = {{"B.js", RenameScriptDocumentOperationError::Kind::fileExists},
                            {"Folder.js", RenameScriptDocumentOperationError::Kind::fileExists},
                            {"A.js", RenameScriptDocumentOperationError::Kind::fileExists}};
    for (auto& c : refused) {
        auto operation = std::make_shared<RenameScriptDocumentOperation>(dir / "A.js", dir / c.to);
        run(operation);
        auto error = operation->result().errorAs<RenameScriptDocumentOperationError>();
        ASSERT_TRUE(error) << c.to;
        EXPECT_EQ(error->kind(), c.kind) << c.to;
    }
    EXPECT_EQ(readFile(dir / "A.js"), "a");
    EXPECT_EQ(readFile(dir / "B.js"), "b");

    auto rename = std::make_shared<RenameScriptDocumentOperation>(dir / "A.js", dir / "C.js");
    run(rename);
    ASSERT_TRUE(rename->result().isSuccess());
    EXPECT_EQ(rename->result().value(), dir / "C.js");
    EXPECT_EQ(fileAttributes(dir / "C.js").documentIdentifier, inode);

    auto gone = std::make_shared<RenameScriptDocumentOperation>(dir / "A.js", dir / "D.js");
    run(gone);
    auto error = gone->result().errorAs<RenameScriptDocumentOperationError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RenameScriptDocumentOperationError::Kind::failedMovingFile);
}

TEST(DocumentOperations, DeleteTrashesTheFileAndAMissingFileIsDone) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    writeFile(documents / "Old.js", header);
    auto operation = std::make_shared<DeleteScriptDocumentOperation>(documents / "Old.js");
    run(operation);
    ASSERT_TRUE(operation->result().isSuccess());
    EXPECT_FALSE(std::filesystem::exists(documents / "Old.js"));
    auto again = std::make_shared<DeleteScriptDocumentOperation>(documents / "Old.js");
    run(again);
    EXPECT_TRUE(again->result().isSuccess());
}

TEST(DocumentOperations, ADeletionThatCannotRemoveTheFileIsAFailure) {
    auto dir = makeTempDir("undeletable");
    writeFile(dir / "Stuck.js", header);
    auto operation = std::make_shared<DeleteScriptDocumentOperation>(dir / "Stuck.js");
    {
        Unwritable locked(dir);
        if (!locked.holds()) GTEST_SKIP() << "this file system cannot make a folder unwritable for root";
        run(operation);
    }
    EXPECT_TRUE(operation->result().errorAs<DeleteScriptDocumentOperationError>());
    EXPECT_TRUE(std::filesystem::exists(dir / "Stuck.js"));
}

// A text a full disk refused waits beside its script (see RecoverableSave) until a
// listing finds room. It follows the script through a rename and goes with it when the
// script is deleted: a new script that takes the old name starts empty.
TEST(DocumentOperations, AWaitingTextFollowsItsScriptAndGoesWithIt) {
    auto dir = makeTempDir("waiting-text");
    auto wait = [&](const char* name, const std::string& text) {
        writeFile(dir / name, header + "log('saved')\n");
        // The script was last written before the refused save.
        const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), earlier, 0), 0);
        writeFile(RecoverableSave::sidecarURL(dir / name), header + text);
    };
    auto listed = [&](const char* name) {
        FileRepresentation record(dir / name);
        return readFile(dir / name);
    };

    wait("A.js", "log('refused')\n");
    auto rename = std::make_shared<RenameScriptDocumentOperation>(dir / "A.js", dir / "B.js");
    run(rename);
    ASSERT_TRUE(rename->result().isSuccess());
    EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(dir / "A.js")));
    writeFile(dir / "A.js", "");  // a new script under the old name
    EXPECT_EQ(FileVariablesManager::scriptBody(listed("A.js")), "");
    EXPECT_EQ(listed("B.js"), header + "log('refused')\n");

    wait("C.js", "log('refused too')\n");
    auto deletion = std::make_shared<DeleteScriptDocumentOperation>(dir / "C.js");
    run(deletion);
    ASSERT_TRUE(deletion->result().isSuccess());
    EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(dir / "C.js")));
    writeFile(dir / "C.js", "");
    EXPECT_EQ(FileVariablesManager::scriptBody(listed("C.js")), "");
}

// A text left waiting by a script that another program deleted afterwards belongs to no
// script. A script renamed to that name keeps its own text (or the text waiting for it):
// a rename keeps the time of the script's last save, older than the leftover, and the
// next listing took the leftover for a save of the renamed script that did not finish.
TEST(DocumentOperations, ARenamedScriptKeepsItsTextOverATextLeftUnderItsNewName) {
    struct Case {
        const char* what;
        const char* ownWaitingText;
        const char* expected;
    };
    const Case cases[] = {
        {"a script without a waiting text", nullptr, "log('mine')\n"},
        {"a script with a waiting text", "log('mine, refused')\n", "log('mine, refused')\n"},
    };
    for (const auto& c : cases) {
        auto dir = makeTempDir("leftover");
        writeFile(RecoverableSave::sidecarURL(dir / "Old.js"), header + "log('left behind')\n");
        writeFile(dir / "Mine.js", header + "log('mine')\n");
        const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "Mine.js").c_str(), earlier, 0), 0) << c.what;
        if (c.ownWaitingText) writeFile(RecoverableSave::sidecarURL(dir / "Mine.js"), header + c.ownWaitingText);
        auto rename = std::make_shared<RenameScriptDocumentOperation>(dir / "Mine.js", dir / "Old.js");
        run(rename);
        ASSERT_TRUE(rename->result().isSuccess()) << c.what;
        FileRepresentation record(dir / "Old.js");
        EXPECT_EQ(readFile(dir / "Old.js"), header + c.expected) << c.what;
        EXPECT_FALSE(std::filesystem::exists(RecoverableSave::sidecarURL(dir / "Old.js"))) << c.what;
    }
}
