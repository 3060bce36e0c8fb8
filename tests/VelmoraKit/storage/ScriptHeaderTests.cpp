#include "VelmoraKit/storage/FileVariablesManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmora;
using velmora::test::makeTempDir;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {
const std::string fixedLines =
    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n";
using Inputs = std::vector<ActionExtensionInput>;
}  // namespace

TEST(ScriptHeader, WritesTheExactHeaderText) {
    struct Case {
        const char* name;
        FileVariables variables;
        std::string variableLines;
    };
    const Case cases[] = {
        {"colour and glyph fit one line", {"magic", "red", false, {}}, "// icon-color: red; icon-glyph: magic;\n"},
        {"41 characters close the line",
         {"magic", "red", true, {}},
         "// always-run-in-app: true; icon-color: red;\n// icon-glyph: magic;\n"},
        {"inputs joined in list order",
         {"magic", "deep-blue", true, {ActionExtensionInput::plainText, ActionExtensionInput::image}},
         "// always-run-in-app: true; icon-color: deep-blue;\n// icon-glyph: magic; share-sheet-inputs: plain-text, image;\n"},
        {"repeated inputs kept",
         {"bolt", "teal", false, {ActionExtensionInput::url, ActionExtensionInput::fileURL, ActionExtensionInput::url}},
         "// icon-color: teal; icon-glyph: bolt; share-sheet-inputs: url, file-url, url;\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileVariablesManager::header(c.variables), fixedLines + c.variableLines);
    }
}

TEST(ScriptHeader, ReadsVariablesByTheReadRules) {
    struct Case {
        const char* name;
        std::string variableLines;
        std::string color;
        std::string glyph;
        bool alwaysRunInApp;
        Inputs inputs;
    };
    const Case cases[] = {
        {"plain", "// icon-color: red; icon-glyph: magic;\n", "red", "magic", false, {}},
        {"always 1", "// always-run-in-app: 1; icon-color: red; icon-glyph: magic;\n", "red", "magic", true, {}},
        {"always True", "// always-run-in-app: True; icon-color: red; icon-glyph: magic;\n", "red", "magic", false, {}},
        {"always yes", "// always-run-in-app: yes; icon-color: red; icon-glyph: magic;\n", "red", "magic", false, {}},
        {"always with a blank", "// always-run-in-app:  true; icon-color: red; icon-glyph: magic;\n", "red", "magic", false, {}},
        {"unknown inputs dropped", "// icon-color: red; icon-glyph: magic; share-sheet-inputs: url, bogus, url;\n", "red",
         "magic", false, {ActionExtensionInput::url, ActionExtensionInput::url}},
        {"names outside the lists kept as stored", "// icon-color: magenta; icon-glyph: no-such-glyph;\n", "magenta",
         "no-such-glyph", false, {}},
        {"pairs over several lines, other keys ignored",
         "// always-run-in-app: true; icon-color: red;\n// icon-glyph: magic; author: me;\n", "red", "magic", true, {}},
        {"a later line wins", "// icon-color: red; icon-glyph: magic;\n// icon-color: blue;\n", "blue", "magic", false, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = FileVariablesManager::fileVariablesWithBody(fixedLines + c.variableLines + "log(1)");
        EXPECT_EQ(parsed.fileVariables->iconColorName(), c.color);
        EXPECT_EQ(parsed.fileVariables->iconGlyphName(), c.glyph);
        EXPECT_EQ(parsed.fileVariables->alwaysRunInApp(), c.alwaysRunInApp);
        EXPECT_EQ(parsed.fileVariables->actionExtensionInputs(), c.inputs);
        EXPECT_EQ(parsed.body, "log(1)");
    }
}

TEST(ScriptHeader, WhereTheHeaderEndsDecidesTheBody) {
    struct Case {
        const char* name;
        std::string text;
        std::string body;
    };
    const Case cases[] = {
        {"round trip keeps body line breaks", fixedLines + "// icon-color: red; icon-glyph: magic;\nlet a = 1\n\nlog(a)\n",
         "let a = 1\n\nlog(a)\n"},
        {"a note with a pair under the variables joins the header",
         fixedLines + "// icon-color: red; icon-glyph: magic;\n// note: see below;\nlog(1)", "log(1)"},
        {"a comment without a pair under the variables ends the header",
         fixedLines + "// icon-color: red; icon-glyph: magic;\n// Helpers\nlog(1)", "// Helpers\nlog(1)"},
        {"one leading blank is still a comment",
         fixedLines + " // icon-color: red; icon-glyph: magic;\nlog(1)", "log(1)"},
        {"carriage returns parse like line feeds",
         "// Variables used by Velmora.\r\n// These must be at the very top of the file. Do not edit.\r\n"
         "// icon-color: red; icon-glyph: magic;\r\nlet a\r\nlog(a)",
         "let a\nlog(a)"},
        {"other line breaks become line feeds",
         fixedLines + "// icon-color: red; icon-glyph: magic;\na\rb\xE2\x80\xA8" "c", "a\nb\nc"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = FileVariablesManager::fileVariablesWithBody(c.text);
        EXPECT_EQ(parsed.body, c.body);
        EXPECT_EQ(parsed.fileVariables->iconColorName(), "red");
        EXPECT_EQ(FileVariablesManager::scriptBody(c.text), c.body);
    }
}

TEST(ScriptHeader, MissingRequiredVariablesAreReportedInOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::string missing;
        std::string body;
    };
    const Case cases[] = {
        {"javascript first", "log(1)\n// icon-color: red; icon-glyph: magic;", "icon-color",
         "log(1)\n// icon-color: red; icon-glyph: magic;"},
        {"no colour", fixedLines + "// icon-glyph: magic;\nlog(1)", "icon-color", "log(1)"},
        {"no glyph", fixedLines + "// icon-color: red;\nlog(1)", "icon-glyph", "log(1)"},
        {"a value outside the value class", fixedLines + "// icon-color: #FF0000; icon-glyph: magic;\nlog(1)",
         "icon-color", "log(1)"},
        {"two blanks before the comment end the header",
         fixedLines + "  // icon-color: red; icon-glyph: magic;\nlog(1)", "icon-color",
         "  // icon-color: red; icon-glyph: magic;\nlog(1)"},
        {"leading comments without pairs are dropped from the body", "// Helpers for dates\n// More\nlog(1)",
         "icon-color", "log(1)"},
        {"empty text", "", "icon-color", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FileVariablesManager::fileVariablesWithBody(c.text);
            ADD_FAILURE() << "no error";
        } catch (const FileVariablesManagerError& error) {
            EXPECT_EQ(error.kind(), FileVariablesManagerError::Kind::missingVariable);
            EXPECT_EQ(error.variable(), c.missing);
        }
        EXPECT_EQ(FileVariablesManager::scriptBody(c.text), c.body);
    }
}

TEST(ScriptHeader, PairsFollowThePairPattern) {
    struct Case {
        const char* line;
        VariableDictionary pairs;
    };
    const Case cases[] = {
        {"// a: 1; b: two words;", {{"a", "1"}, {"b", "two words"}}},
        {"// a: 1;b: 2;", {{"b", "2"}}},  // one match of two repetitions keeps the last
        {"// x: a b: c;", {{"b", "c"}}},
        {"// a_b: 1; [c]: 2;", {{"a_b", "1"}, {"[c]", "2"}}},
        {"// a:1; b : 2;", {}},
        {"// a: ; b: .;", {}},
        {"// k: v; k: w;", {{"k", "w"}}},
    };
    for (auto& c : cases) EXPECT_EQ(HeaderReader::pairs(c.line), c.pairs) << c.line;
}

TEST(ScriptHeader, ReadingAFileStopsAtTheEndOfItsHeader) {
    auto file = makeTempDir("header") / "Script.js";
    // A body that is not UTF-8 after the header: the reader never gets there.
    writeFile(file, fixedLines + "// icon-color: red; icon-glyph: bolt;\r\nlog(1)\n\xFF\xFE\n");
    auto variables = FileVariablesManager::readVariables(file);
    EXPECT_EQ(variables, (VariableDictionary{{"icon-color", "red"}, {"icon-glyph", "bolt"}}));
    auto parsed = FileVariablesManager::fileVariables(variables);
    EXPECT_EQ(parsed->iconGlyph(), *ScriptIconGlyph::fromRawValue("bolt"));
    EXPECT_THROW(FileVariablesManager::readVariables(file.parent_path() / "missing.js"), std::exception);
}

TEST(ScriptHeader, WritingPutsTheHeaderInFrontAndKeepsTheInode) {
    auto dir = makeTempDir("write-header");
    auto file = dir / "Script.js";
    writeFile(file, fixedLines + "// icon-glyph: magic;\nlog(1)\n");
    struct stat before {};
    ::stat(file.c_str(), &before);
    FileVariables variables("magic", "red", false, {});
    FileVariablesManager::writeHeader(variables, file);
    EXPECT_EQ(readFile(file),
              fixedLines + "// icon-color: red; icon-glyph: magic;\n" + fixedLines + "// icon-glyph: magic;\nlog(1)\n");
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // The old incomplete header became part of the body.
    auto parsed = FileVariablesManager::fileVariablesWithBody(readFile(file));
    EXPECT_EQ(parsed.body, fixedLines + "// icon-glyph: magic;\nlog(1)\n");

    EXPECT_THROW(FileVariablesManager::writeHeader(variables, dir / "missing.js"), std::exception);
    std::filesystem::create_directory(dir / "folder.js");
    EXPECT_THROW(FileVariablesManager::writeHeader(variables, dir / "folder.js"), std::exception);
}

// What the writer finds once it holds the file's write lock decides: a complete header
// (another process wrote it since the caller read the file) is kept as it is.
TEST(ScriptHeader, WritingAHeaderIfMissingKeepsAFileThatHasOne) {
    const std::string complete = fixedLines + "// icon-color: blue; icon-glyph: bolt;\nlog(1)\n";
    struct Case {
        const char* name;
        std::string contents;
        bool written;
    };
    const Case cases[] = {
        {"no header", "log(1)\n", true},
        {"glyph without colour", fixedLines + "// icon-glyph: bolt;\nlog(1)\n", true},
        {"empty file", "", true},
        {"complete header", complete, false},
    };
    FileVariables ours("magic", "red", false, {});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = makeTempDir("header-if-missing") / "Script.js";
        writeFile(file, c.contents);
        auto answered = FileVariablesManager::writeHeaderIfMissing(ours, file);
        ASSERT_TRUE(answered);
        if (c.written) {
            EXPECT_EQ(readFile(file), FileVariablesManager::header(ours) + c.contents);
            EXPECT_EQ(*answered, ours);
        } else {
            EXPECT_EQ(readFile(file), c.contents);
            EXPECT_EQ(*answered, FileVariables("bolt", "blue", false, {}));
        }
    }
}

TEST(FileVariables, DefaultsEqualityAndColours) {
    FileVariables fresh;
    EXPECT_EQ(fresh.iconGlyphName(), "magic");
    auto& names = allIconColorNames();
    ASSERT_EQ(names.size(), 18u);
    EXPECT_NE(std::find(names.begin(), names.end(), fresh.iconColorName()), names.end());
    EXPECT_FALSE(fresh.hasUnsavedChanges());

    FileVariables a("magic", "red", true, {ActionExtensionInput::url});
    FileVariables b("magic", "red", true, {ActionExtensionInput::url});
    b.setHasUnsavedChanges(true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.setActionExtensionInputs({ActionExtensionInput::image});
    EXPECT_FALSE(a == b);

    EXPECT_EQ(iconColorNamed("magenta"), colorFromHex("FFD158"));
    EXPECT_EQ(iconColorNamed("deep-gray"), Color(0x4C / 255.0, 0x54 / 255.0, 0x5A / 255.0, 1));
    EXPECT_EQ(FileVariables("nope", "x", false, {}).iconGlyph(), ScriptIconGlyph::magic());
}

TEST(FileVariables, HexColours) {
    struct Case {
        const char* hex;
        Color color;
    };
    const Case cases[] = {
        {" #ff0000 \n", Color(1, 0, 0, 1)},
        {"80", Color(128 / 255.0, 128 / 255.0, 128 / 255.0, 1)},
        {"F00", Color(0xF0 / 255.0, 0x0F / 255.0, 0, 1)},  // three digits repeat as a whole: F00F00
        {"00FF0080", Color(0, 1, 0, 128 / 255.0)},
        {"12345", Color(0, 0, 0, 1)},
        {"GGGGGG", Color(0, 0, 0, 1)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(colorFromHex(c.hex), c.color);
    }
}
