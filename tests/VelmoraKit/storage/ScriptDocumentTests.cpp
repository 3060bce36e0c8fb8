#include "VelmoraKit/storage/DocumentOperations.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/ScriptDocument.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmora;
using velmora::test::readFile;
using velmora::test::runMainLoopUntil;
using velmora::test::writeFile;

namespace {

const std::string fixedLines =
    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n";

ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

struct MoveRecorder : ScriptDocumentDelegate {
    std::vector<std::filesystem::path> moves;
    bool onMain = false;
    void scriptDocumentDidMoveTo(ScriptDocument&, const std::filesystem::path& newURL) override {
        onMain = platform::MainQueue::isMainThread();
        moves.push_back(newURL);
    }
};

class ScriptDocumentTest : public testing::Test {
protected:
    std::filesystem::path documents = ScriptDocumentLocator::appGroupDirectoryURL();
};

}  // namespace

TEST_F(ScriptDocumentTest, OpensEditsAndSavesInPlaceKeepingTheIdentifier) {
    auto file = documents / "Note.js";
    writeFile(file, fixedLines + "// icon-color: red; icon-glyph: magic;\r\nlet a = 1\r\nlog(a)");
    auto record = std::make_shared<FileRepresentation>(file);
    record->fileVariables()->setHasUnsavedChanges(true);
    auto inode = inodeOf(file);

    auto document = ScriptDocument::create(file, record, nullptr);
    EXPECT_EQ(document->fileVariables(), record->fileVariables());  // shared, not copied
    bool opened = false;
    document->open([&](bool success) { opened = success; });
    ASSERT_TRUE(runMainLoopUntil([&] { return opened; }));
    EXPECT_EQ(document->text(), "let a = 1\nlog(a)");

    document->setText("log(1)");
    bool saved = false;
    document->save([&](bool success) { saved = success; });
    ASSERT_TRUE(runMainLoopUntil([&] { return saved; }));
    EXPECT_EQ(readFile(file), fixedLines + "// icon-color: red; icon-glyph: magic;\nlog(1)");
    EXPECT_EQ(inodeOf(file), inode);
    EXPECT_FALSE(record->fileVariables()->hasUnsavedChanges());
}

TEST_F(ScriptDocumentTest, AFailedSaveKeepsTheUnsavedMarker) {
    auto dir = velmora::test::makeTempDir("failing-save");
    std::filesystem::create_directory(dir / "Folder.js");
    auto record = std::make_shared<FileRepresentation>(1, std::nullopt, dir / "Folder.js", std::make_shared<FileVariables>());
    record->fileVariables()->setHasUnsavedChanges(true);
    auto document = ScriptDocument::create(dir / "Folder.js", record, nullptr);
    std::optional<bool> saved;
    document->save([&](bool success) { saved = success; });
    ASSERT_TRUE(runMainLoopUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
    EXPECT_TRUE(record->fileVariables()->hasUnsavedChanges());
}

TEST_F(ScriptDocumentTest, LoadingRefusesTextsWithoutHeaderAndBytesThatAreNotUTF8) {
    auto document = ScriptDocument::create(documents / "x.js", nullptr, nullptr);
    EXPECT_EQ(document->fileVariables()->iconGlyphName(), "magic");
    try {
        document->load("log(1)\n");
        ADD_FAILURE();
    } catch (const FileVariablesManagerError& error) {
        EXPECT_EQ(error.variable(), "icon-color");
    }
    try {
        document->load(fixedLines + "// icon-color: red; icon-glyph: magic;\n\xC3\x28");
        ADD_FAILURE();
    } catch (const ScriptDocumentError& error) {
        EXPECT_EQ(error.kind(), ScriptDocumentError::Kind::unsupportedEncoding);
    }
    // A document without a record keeps its own defaults when it loads a file.
    auto defaults = document->fileVariables()->iconColorName();
    document->load(fixedLines + "// icon-color: teal; icon-glyph: bolt;\nbody");
    EXPECT_EQ(document->text(), "body");
    EXPECT_EQ(document->fileVariables()->iconColorName(), defaults);
    EXPECT_EQ(document->contents(), FileVariablesManager::header(*document->fileVariables()) + "body");

    bool reverted = true;
    document->revert([&](bool success) { reverted = success; });
    EXPECT_FALSE(reverted);
    EXPECT_EQ(document->text(), "body");
}

TEST_F(ScriptDocumentTest, FollowsARenameOnceAndTakesNewerRecordsFromTheWatcher) {
    auto file = documents / "Before.js";
    writeFile(file, fixedLines + "// icon-color: red; icon-glyph: magic;\nlog(1)");
    auto record = std::make_shared<FileRepresentation>(file);
    auto queue = std::make_shared<platform::OperationQueue>();
    auto watcher = FileRepresentationWatcher::create(queue);
    auto document = ScriptDocument::create(file, record, watcher);
    auto delegate = std::make_shared<MoveRecorder>();
    document->setDelegate(delegate);

    auto rename = std::make_shared<RenameScriptDocumentOperation>(file, documents / "After.js");
    queue->addOperation(rename);
    rename->waitUntilFinished();
    ASSERT_TRUE(rename->result().isSuccess());
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->moves.empty(); }));
    runMainLoopUntil([] { return false; }, 300);
    EXPECT_EQ(delegate->moves, std::vector<std::filesystem::path>{documents / "After.js"});
    EXPECT_TRUE(delegate->onMain);
    EXPECT_EQ(document->fileURL(), documents / "After.js");

    // The watcher's newer record for the same script replaces the document's.
    auto newer = std::make_shared<FileRepresentation>(documents / "After.js");
    newer->fileVariables()->setIconColorName("blue");
    document->fileRepresentationWatcher(*watcher, {newer});
    EXPECT_EQ(document->fileRepresentation(), newer);
    EXPECT_EQ(document->fileVariables()->iconColorName(), "blue");
    auto unrelated = std::make_shared<FileRepresentation>(99999, std::nullopt, "/s/x.js", std::make_shared<FileVariables>());
    document->fileRepresentationWatcher(*watcher, {unrelated});
    EXPECT_EQ(document->fileRepresentation(), newer);
    queue->waitUntilAllOperationsAreFinished();
}
