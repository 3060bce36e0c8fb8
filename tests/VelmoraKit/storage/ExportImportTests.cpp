#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/ImportVelmoraFileOperation.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/storage/VelmoraFile.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <functional>

using namespace velmora;
using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::runMainLoopUntil;
using velmora::test::writeFile;

namespace {

const std::string fixedLines =
    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n";

const std::string exportJSON = R"json({
  "always_run_in_app": true,
  "icon": {
    "color": "deep-blue",
    "glyph": "cloud"
  },
  "name": "Weather",
  "script": "let a = 1\nlog(a)",
  "share_sheet_inputs": [
    "url",
    "file-url"
  ]
})json";

VelmoraFile weather() {
    return {"Weather", true, {ActionExtensionInput::url, ActionExtensionInput::fileURL}, {"deep-blue", "cloud"}, "let a = 1\nlog(a)"};
}

FileRepresentationPtr runImport(std::shared_ptr<ImportVelmoraFileOperation> operation) {
    platform::OperationQueue queue;
    queue.addOperation(operation);
    operation->waitUntilFinished();
    auto result = operation->result();
    return result.isSuccess() ? result.value() : nullptr;
}

}  // namespace

TEST(ExportFile, WritesTheExactJSONAndReadsItBack) {
    EXPECT_EQ(weather().encoded(), exportJSON);
    EXPECT_EQ(VelmoraFile::decode(exportJSON), weather());
}

TEST(ExportFile, ReadingRequiresEveryKeyWithItsType) {
    auto base = nlohmann::json::parse(exportJSON);
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"no name", [](auto& j) { j.erase("name"); }, false},
        {"no script", [](auto& j) { j.erase("script"); }, false},
        {"no always_run_in_app", [](auto& j) { j.erase("always_run_in_app"); }, false},
        {"no share_sheet_inputs", [](auto& j) { j.erase("share_sheet_inputs"); }, false},
        {"no icon", [](auto& j) { j.erase("icon"); }, false},
        {"no color", [](auto& j) { j["icon"].erase("color"); }, false},
        {"no glyph", [](auto& j) { j["icon"].erase("glyph"); }, false},
        {"name is a number", [](auto& j) { j["name"] = 3; }, false},
        {"always is a string", [](auto& j) { j["always_run_in_app"] = "true"; }, false},
        {"unknown input", [](auto& j) { j["share_sheet_inputs"] = {"url", "video"}; }, false},
        {"an extra key", [](auto& j) { j["version"] = 2; }, true},
        {"empty inputs and script", [](auto& j) { j["share_sheet_inputs"] = nlohmann::json::array(); j["script"] = ""; }, true},
        {"a hexadecimal colour and an unknown glyph", [](auto& j) { j["icon"] = {{"color", "#FF0000"}, {"glyph", "nope"}}; }, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto json = base;
        c.change(json);
        if (c.valid)
            EXPECT_NO_THROW(VelmoraFile::decode(json.dump()));
        else
            EXPECT_THROW(VelmoraFile::decode(json.dump()), VelmoraFileDecodingError);
    }
    EXPECT_THROW(VelmoraFile::decode("log(1)"), VelmoraFileDecodingError);
    EXPECT_THROW(VelmoraFile::decode("[1]"), VelmoraFileDecodingError);
    auto fallback = VelmoraFile::decode(R"({"always_run_in_app":false,"icon":{"color":"#FF0000","glyph":"nope"},"name":"x","script":"","share_sheet_inputs":[]})");
    EXPECT_EQ(fallback.icon.color(), iconColorNamed("yellow"));
    EXPECT_EQ(fallback.icon.glyph(), ScriptIconGlyph::magic());
}

TEST(ExportFile, ScriptFilesBecomeRecordsAndExportFiles) {
    auto dir = makeTempDir("export");
    writeFile(dir / "Weather-12.js", fixedLines + "// icon-color: teal; icon-glyph: bolt;\nlog(1)\n");
    auto coder = VelmoraFileCoder::create();
    auto record = coder->decodeJavaScriptFile(dir / "Weather-12.js");
    EXPECT_EQ(record, (VelmoraFile{"Weather", false, {}, {"teal", "bolt"}, "log(1)\n"}));

    auto location = coder->encodeJavaScriptFile(dir / "Weather-12.js");
    // In this user's closed folder, readable by this user alone: a script can hold keys.
    EXPECT_EQ(location.filename(), "Weather-12.velmora");
    EXPECT_EQ(location.parent_path(), std::filesystem::path(g_get_tmp_dir()) / ("velmora-" + std::to_string(getuid())));
    EXPECT_EQ(std::filesystem::status(location.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(location).permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    auto written = VelmoraFile::decode(readFile(location));
    EXPECT_EQ(written.name, "Weather-12");
    EXPECT_FALSE(written.alwaysRunInApp);
    EXPECT_TRUE(written.actionExtensionInputs.empty());
    // A second export replaces the first file.
    writeFile(dir / "Weather-12.js", fixedLines + "// icon-color: teal; icon-glyph: bolt;\nlog(2)\n");
    coder->encodeJavaScriptFile(dir / "Weather-12.js");
    EXPECT_EQ(VelmoraFile::decode(readFile(location)).script, "log(2)\n");
    // A link in the export's place is replaced, never written through.
    std::filesystem::remove(location);
    writeFile(dir / "victim", "untouched");
    std::filesystem::create_symlink(dir / "victim", location);
    coder->encodeJavaScriptFile(dir / "Weather-12.js");
    EXPECT_FALSE(std::filesystem::is_symlink(location));
    EXPECT_EQ(readFile(dir / "victim"), "untouched");
    std::filesystem::remove(location);
}

// Other programs name scripts up to the 255 bytes a file name holds; ".velmora" in
// place of ".js" passes that. The export file's name is cut, the record keeps the name.
TEST(ExportFile, AScriptNamedAtTheLengthLimitIsExported) {
    auto dir = makeTempDir("export-long");
    std::string euros;  // 84 letters of three bytes: 252 bytes
    for (int i = 0; i < 84; ++i) euros += "\xe2\x82\xac";
    for (const auto& name : {std::string(252, 'e'), euros}) {
        SCOPED_TRACE(name.size());
        writeFile(dir / (name + ".js"), fixedLines + "// icon-color: teal; icon-glyph: bolt;\nlog(1)\n");
        auto location = VelmoraFileCoder::create()->encodeJavaScriptFile(dir / (name + ".js"));
        EXPECT_LE(location.filename().string().size(), 255u);
        EXPECT_EQ(location.filename().string(), exportFileName(name));
        EXPECT_EQ(VelmoraFile::decode(readFile(location)).name, name);
        std::filesystem::remove(location);
    }
    EXPECT_EQ(exportFileName(std::string(252, 'e')), std::string(247, 'e') + ".velmora");
    EXPECT_EQ(exportFileName(euros), euros.substr(0, 246) + ".velmora");  // 82 whole letters
    EXPECT_EQ(exportFileName("Weather"), "Weather.velmora");
}

TEST(ExportFile, NamesLoseOneTrailingHyphenNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"/s/Weather-2.js", "Weather"}, {"/s/Top-10-List-3.js", "Top-10-List"}, {"/s/Weather-.js", "Weather-"},
        {"/s/Plain.js", "Plain"},       {"/s/x-1a.js", "x-1a"},
    };
    for (auto& [path, name] : cases) EXPECT_EQ(exportNameOfScriptFile(path), name) << path;
}

TEST(ExportFile, UnreadableOrHeaderlessScriptsFail) {
    auto dir = makeTempDir("export-errors");
    writeFile(dir / "Bare.js", "log(1)");
    writeFile(dir / "Binary.js", fixedLines + "// icon-color: teal; icon-glyph: bolt;\n\xFF\xFE");
    auto coder = VelmoraFileCoder::create();
    EXPECT_THROW(coder->decodeJavaScriptFile(dir / "Bare.js"), FileVariablesManagerError);
    try {
        coder->decodeJavaScriptFile(dir / "Binary.js");
        ADD_FAILURE();
    } catch (const VelmoraFileCoderError& error) {
        EXPECT_EQ(error.kind(), VelmoraFileCoderError::Kind::failedReadingFile);
    }
    EXPECT_THROW(coder->decodeVelmoraFile(dir / "Missing.velmora"), VelmoraFileCoderError);
}

TEST(ExportFile, QueuedFormsCallBackOnTheMainQueueEvenWhenTheCoderIsDropped) {
    auto dir = makeTempDir("export-async");
    writeFile(dir / "Shared.velmora", exportJSON);
    std::optional<platform::Result<VelmoraFile>> result;
    VelmoraFileCoder::create()->decodeVelmoraFile(dir / "Shared.velmora", [&](platform::Result<VelmoraFile> r) {
        EXPECT_TRUE(platform::MainQueue::isMainThread());
        result = r;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->value(), weather());
}

TEST(ImportOperation, ImportsUnderAFreeNameWithTheRecordsHeader) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    writeFile(documents / "Weather.js", "existing");
    auto operation = std::make_shared<ImportVelmoraFileOperation>(weather());
    EXPECT_TRUE(operation->result().errorAs<ImportVelmoraFileOperationError>());
    auto record = runImport(operation);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileURL(), documents / "Weather 1.js");
    EXPECT_EQ(readFile(documents / "Weather 1.js"),
              fixedLines + "// always-run-in-app: true; icon-color: deep-blue;\n"
                           "// icon-glyph: cloud; share-sheet-inputs: url, file-url;\nlet a = 1\nlog(a)");
    EXPECT_EQ(readFile(documents / "Weather.js"), "existing");
    EXPECT_EQ(record->fileVariables()->iconGlyphName(), "cloud");

    // Export of the imported script gives the same record back.
    auto exported = VelmoraFileCoder::create()->decodeJavaScriptFile(documents / "Weather 1.js");
    auto expected = weather();
    expected.name = "Weather 1";
    EXPECT_EQ(exported, expected);
}

TEST(ImportOperation, NamesFromOutsideNeverLeaveTheScriptsFolder) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    struct Case {
        std::string name;
        std::string file;
    };
    const Case cases[] = {
        {"../../evil", "__-..-evil.js"},
        {"a/b", "a-b.js"},
        {".hidden", "_hidden.js"},
        {"", "Untitled.js"},
        {std::string("x\0y", 3), "x-y.js"},
        {"Notes 4", "Notes 4.js"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto record = weather();
        record.name = c.name;
        auto imported = runImport(std::make_shared<ImportVelmoraFileOperation>(record));
        ASSERT_TRUE(imported);
        EXPECT_EQ(imported->fileURL(), documents / c.file);
        EXPECT_EQ(imported->fileURL().parent_path(), documents);
    }
    EXPECT_FALSE(std::filesystem::exists(documents.parent_path().parent_path() / "evil.js"));
}

// An export names its script as it was named, up to the 255 bytes a file name holds,
// and a record from elsewhere any length at all: its import cuts the name to fit.
TEST(ImportOperation, ANameTooLongForAFileIsCutToFit) {
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    struct Case {
        std::string name;
        std::string file;
    };
    const Case cases[] = {
        {std::string(252, 'i'), std::string(252, 'i') + ".js"},
        {std::string(252, 'i'), std::string(250, 'i') + " 1.js"},  // the first one took its name
        {std::string(1000, 'j'), std::string(252, 'j') + ".js"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file.size());
        auto record = weather();
        record.name = c.name;
        auto imported = runImport(std::make_shared<ImportVelmoraFileOperation>(record));
        ASSERT_TRUE(imported);
        EXPECT_EQ(imported->fileURL(), documents / c.file);
        EXPECT_EQ(FileVariablesManager::scriptBody(readFile(documents / c.file)), "let a = 1\nlog(a)");
    }
}

TEST(ImportOperation, AFileThatIsNoExportRecordFailsAndWritesNothing) {
    auto dir = makeTempDir("import-bad");
    writeFile(dir / "Script.js", fixedLines + "// icon-color: red; icon-glyph: magic;\nlog(1)");
    writeFile(dir / "Broken.velmora", R"({"name": "Broken"})");
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    for (auto* name : {"Script.js", "Broken.velmora", "Missing.velmora"}) {
        SCOPED_TRACE(name);
        auto operation = std::make_shared<ImportVelmoraFileOperation>(dir / name);
        EXPECT_FALSE(runImport(operation));
        auto error = operation->result().errorAs<ImportVelmoraFileOperationError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ImportVelmoraFileOperationError::Kind::failedImporting);
    }
    EXPECT_TRUE(std::filesystem::is_empty(documents));

    writeFile(dir / "Good.velmora", exportJSON);
    EXPECT_TRUE(runImport(std::make_shared<ImportVelmoraFileOperation>(dir / "Good.velmora")));
    EXPECT_TRUE(std::filesystem::exists(documents / "Weather.js"));
}

// A script's file holds one script: past a few megabytes it is no script, and reading
// it whole (a 700 MB file took gigabytes) is refused. A file of exactly the limit is read.
TEST(ImportOperation, FilesLargerThanAScriptMayBeAreRefused) {
    auto dir = makeTempDir("import-large");
    const auto limit = VelmoraFileCoder::maximumFileSize;
    writeFile(dir / "AtTheLimit.velmora", exportJSON + std::string(limit - exportJSON.size(), ' '));
    writeFile(dir / "OneByteMore.velmora", exportJSON + std::string(limit - exportJSON.size() + 1, ' '));
    const std::string script = fixedLines + "// icon-color: red; icon-glyph: magic;\nlog(1)\n";
    writeFile(dir / "AtTheLimit.js", script + std::string(limit - script.size(), ' '));
    // Sparse: 700 MB that take no room on disk.
    for (auto* name : {"Huge.velmora", "Huge.js"}) {
        writeFile(dir / name, "");
        std::filesystem::resize_file(dir / name, 700u << 20);
    }
    auto coder = VelmoraFileCoder::create();
    EXPECT_EQ(coder->decodeVelmoraFile(dir / "AtTheLimit.velmora"), weather());
    EXPECT_EQ(coder->decodeJavaScriptFile(dir / "AtTheLimit.js").name, "AtTheLimit");
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> decode;
    };
    const Case cases[] = {
        {"OneByteMore.velmora", [&](const auto& file) { coder->decodeVelmoraFile(file); }},
        {"Huge.velmora", [&](const auto& file) { coder->decodeVelmoraFile(file); }},
        {"Huge.js", [&](const auto& file) { coder->decodeJavaScriptFile(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.decode(dir / c.name);
            ADD_FAILURE() << "decoded";
        } catch (const VelmoraFileCoderError& error) {
            EXPECT_EQ(error.kind(), VelmoraFileCoderError::Kind::fileTooLarge);
            EXPECT_STREQ(error.what(), "The file is larger than the 8 MB a script may have.");
        }
    }

    // The import fails with its own error, which carries the reason, and writes nothing.
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    auto entries = [&] { return std::distance(std::filesystem::directory_iterator(documents), {}); };
    const auto before = entries();
    auto operation = std::make_shared<ImportVelmoraFileOperation>(dir / "Huge.velmora");
    EXPECT_FALSE(runImport(operation));
    auto error = operation->result().errorAs<ImportVelmoraFileOperationError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ImportVelmoraFileOperationError::Kind::failedImporting);
    try {
        std::rethrow_exception(error->underlying());
    } catch (const VelmoraFileCoderError& underlying) {
        EXPECT_EQ(underlying.kind(), VelmoraFileCoderError::Kind::fileTooLarge);
    } catch (...) {
        ADD_FAILURE() << "another reason";
    }
    EXPECT_EQ(entries(), before);
}

TEST(ImportOperation, IconFieldsFromOutsideBecomeNamesTheHeaderReaderAccepts) {
    // What the header's own reader makes of each value: a known colour or glyph stays,
    // anything else falls back to the first icon colour ("yellow") or "magic".
    struct Case {
        std::string color, glyph;
        std::string expectedColor, expectedGlyph;
    };
    const Case cases[] = {
        {"red; always-run-in-app: true", "magic", "yellow", "magic"},
        {"r~d", "cloud", "yellow", "cloud"},
        {"écarlate", "cloud", "yellow", "cloud"},
        {"deep-blue", "cloud; share-sheet-inputs: url", "deep-blue", "magic"},
        {"teal", "no-such-glyph", "teal", "magic"},
        {"green", "", "green", "magic"},
        {"purple\n// icon-color: red;", "magic", "yellow", "magic"},
    };
    auto documents = ScriptDocumentLocator::appGroupDirectoryURL();
    for (auto& c : cases) {
        SCOPED_TRACE(c.color + " / " + c.glyph);
        auto record = weather();
        record.alwaysRunInApp = false;
        record.actionExtensionInputs.clear();
        record.icon = {c.color, c.glyph};
        auto imported = runImport(std::make_shared<ImportVelmoraFileOperation>(record));
        ASSERT_TRUE(imported);
        auto text = readFile(imported->fileURL());
        EXPECT_EQ(text, fixedLines + "// icon-color: " + c.expectedColor + "; icon-glyph: " + c.expectedGlyph +
                            ";\nlet a = 1\nlog(a)");
        // The header reads back whole: no option was switched on, and listing the
        // script again adds no second header.
        auto variables = FileVariablesManager::fileVariables(FileVariablesManager::readVariables(imported->fileURL()));
        EXPECT_FALSE(variables->alwaysRunInApp());
        EXPECT_TRUE(variables->actionExtensionInputs().empty());
        FileRepresentation relisted(imported->fileURL());
        EXPECT_EQ(readFile(imported->fileURL()), text);
        std::filesystem::remove(imported->fileURL());
    }
}
