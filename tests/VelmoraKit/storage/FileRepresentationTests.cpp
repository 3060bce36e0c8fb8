#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/storage/FileTypeHelpers.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "support/TestSupport.h"
#include "support/Unwritable.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using velmora::test::makeTempDir;
using velmora::test::Unwritable;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {
const std::string fixedLines =
    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n";
}

TEST(FileRepresentation, ARecordCarriesTheInodeCreationDateNameAndHeader) {
    auto file = makeTempDir("record") / "Weather Today.js";
    writeFile(file, fixedLines + "// icon-color: blue; icon-glyph: cloud;\nlog(1)");
    FileRepresentation record(file);
    struct stat info {};
    ::stat(file.c_str(), &info);
    EXPECT_EQ(record.documentIdentifier(), static_cast<std::int64_t>(info.st_ino));
    EXPECT_GT(record.documentIdentifier(), 0);
    EXPECT_TRUE(record.creationDate().has_value());
    EXPECT_EQ(record.fileName(), "Weather Today");
    EXPECT_EQ(record.fileVariables()->iconColorName(), "blue");
    EXPECT_EQ(record.fileVariables()->iconGlyphName(), "cloud");
    EXPECT_EQ(readFile(file), fixedLines + "// icon-color: blue; icon-glyph: cloud;\nlog(1)");
}

TEST(FileRepresentation, FilesWithoutACompleteHeaderGetTheDefaultHeaderInFront) {
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"no header", "log('hello')\n"},
        {"glyph without colour", fixedLines + "// icon-glyph: bolt;\nlog(1)\n"},
        {"empty file", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = makeTempDir("default-header") / "Script.js";
        writeFile(file, c.contents);
        struct stat before {};
        ::stat(file.c_str(), &before);
        FileRepresentation record(file);
        auto variables = record.fileVariables();
        EXPECT_EQ(variables->iconGlyphName(), "magic");
        auto expected = fixedLines + "// icon-color: " + variables->iconColorName() + "; icon-glyph: magic;\n" + c.contents;
        EXPECT_EQ(readFile(file), expected);
        EXPECT_EQ(record.documentIdentifier(), static_cast<std::int64_t>(before.st_ino));
        // Listing it again finds the header it was given.
        FileRepresentation again(file);
        EXPECT_EQ(*again.fileVariables(), *variables);
        EXPECT_EQ(readFile(file), expected);
    }
}

// A program that creates a script and then writes it (a shell's redirection, a copy)
// still holds it open while the listing reads it: a header put in then was written over
// by its next write, or the rewrite cut off what it wrote after the read. The listing
// leaves such a file alone until the writer is done; a reader does not hold it up.
TEST(FileRepresentation, AFileAnotherProgramIsStillWritingGetsItsHeaderOnceItIsDone) {
    for (int openFlags : {O_WRONLY | O_APPEND, O_RDONLY}) {
        SCOPED_TRACE(openFlags == O_RDONLY ? "a reader" : "a writer");
        auto file = makeTempDir("still-written") / "Script.js";
        writeFile(file, "log('first half')\n");
        int release[2];
        ASSERT_EQ(::pipe(release), 0);
        auto child = velmora::test::ChildProcess::start([&](int reportFd) {
            ::close(release[1]);
            int fd = ::open(file.c_str(), openFlags);
            char ready = fd >= 0 ? 'o' : 'x';
            (void)!::write(reportFd, &ready, 1);
            char done;
            (void)!::read(release[0], &done, 1);  // until the test lets go
            if (openFlags != O_RDONLY) (void)!::write(fd, "log('second half')\n", 19);
        });
        ::close(release[0]);
        char ready = 0;
        ASSERT_TRUE(child.readByte(10000, &ready));
        ASSERT_EQ(ready, 'o');

        FileRepresentation whileOpen(file);
        if (openFlags == O_RDONLY) {
            EXPECT_EQ(readFile(file).rfind(fixedLines, 0), 0u) << "a reader does not hold the header up";
        } else {
            EXPECT_EQ(readFile(file), "log('first half')\n") << "the file was rewritten under its writer";
            EXPECT_EQ(whileOpen.fileVariables()->iconGlyphName(), "magic");
        }
        ::close(release[1]);
        child.wait();

        FileRepresentation done(file);
        const std::string body = openFlags == O_RDONLY ? "log('first half')\n" : "log('first half')\nlog('second half')\n";
        EXPECT_EQ(readFile(file), fixedLines + "// icon-color: " + done.fileVariables()->iconColorName() +
                                      "; icon-glyph: magic;\n" + body);
    }
}

// Processes that list the scripts at once (a widget host starts one per widget) all read
// a new script without a header; the first to hold the file's write lock gives it one,
// and the others take that header instead of stacking theirs on top.
TEST(FileRepresentation, ProcessesListingANewScriptAtOnceGiveItOneHeader) {
    constexpr int rounds = 10, processes = 8;
    const std::string body = "log(\"race\")\n";
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto file = makeTempDir("listed-at-once") / "Race.js";
        writeFile(file, body);
        auto reports = velmora::test::ChildProcess::runTogether(
            processes,
            [&](int, int reportFd) {
                std::string text;
                try {
                    auto variables = FileRepresentation(file).fileVariables();
                    text = variables->iconColorName() + " " + variables->iconGlyphName();
                } catch (const std::exception& error) {
                    text = error.what();
                }
                if (::write(reportFd, text.data(), text.size()) < 0) ::_exit(1);
            },
            20000);

        auto text = readFile(file);
        auto parsed = FileVariablesManager::fileVariablesWithBody(text);
        ASSERT_EQ(parsed.body, body) << text;
        // Every process answers the header the file has.
        auto written = parsed.fileVariables->iconColorName() + " " + parsed.fileVariables->iconGlyphName();
        for (int i = 0; i < processes; ++i) EXPECT_EQ(reports[i], written) << "process " << i;
    }
}

TEST(FileRepresentation, FilesThatCannotTakeAHeaderFailAndStayUnchanged) {
    auto file = makeTempDir("read-only") / "Locked.js";
    writeFile(file, "log(1)\n");
    {
        Unwritable locked(file);
        if (!locked.holds()) GTEST_SKIP() << "this file system cannot make a file unwritable for root";
        EXPECT_THROW(FileRepresentation{file}, std::exception);
    }
    EXPECT_EQ(readFile(file), "log(1)\n");
}

TEST(FileRepresentation, AFolderOrAMissingFileIsNoScript) {
    auto dir = makeTempDir("not-scripts");
    std::filesystem::create_directory(dir / "folder.js");
    EXPECT_THROW(FileRepresentation{dir / "folder.js"}, std::exception);
    EXPECT_THROW(FileRepresentation{dir / "missing.js"}, std::filesystem::filesystem_error);
}

TEST(FileRepresentation, EqualityIgnoresTheCreationDateAndTheChangeMarker) {
    auto variables = std::make_shared<FileVariables>("magic", "red", false, std::vector<ActionExtensionInput>{});
    auto copy = std::make_shared<FileVariables>(*variables);
    copy->setHasUnsavedChanges(true);
    FileRepresentation a(7, FileDate(std::chrono::seconds(1)), "/s/A.js", variables);
    FileRepresentation b(7, std::nullopt, "/s/A.js", copy);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    FileRepresentation c(8, std::nullopt, "/s/A.js", variables);
    EXPECT_FALSE(a == c);
    copy->setIconColorName("blue");
    EXPECT_FALSE(a == b);
}

TEST(FileRepresentation, MovingTheRecordRenamesItByItsURL) {
    FileRepresentation record(1, std::nullopt, "/s/A.js", std::make_shared<FileVariables>());
    record.setFileURL("/s/B.js");
    EXPECT_EQ(record.fileName(), "B");
    record.setFileURL("/other/B.js");
    EXPECT_EQ(record.fileName(), "B");
    EXPECT_EQ(record.fileURL(), std::filesystem::path("/other/B.js"));
}

TEST(FileRepresentation, MIMETypesOfPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"/p/photo.jpg", "image/jpeg"},     {"/p/photo.JPG", "application/octet-stream"},
        {"/p/README", "application/octet-stream"}, {"/p/a.b/file", "application/octet-stream"},
        {"/p/doc.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"/p/s.js", "application/javascript"}, {"/p/x.svgz", "image/svg+xml"}, {"/p/x.exe", "application/octet-stream"},
        {"/p/movie.3gp", "video/3gpp"},
    };
    for (auto& [path, type] : cases) EXPECT_EQ(mimeTypeForFile(path), type) << path;
}

TEST(FileTypeHelpers, TypeIdentifiersOfFileNames) {
    EXPECT_TRUE(conformsToTypeIdentifier("/p/image.png", "public.image"));
    EXPECT_FALSE(conformsToTypeIdentifier("/p/script.js", "public.image"));
    EXPECT_FALSE(conformsToTypeIdentifier("/p/noextension", "public.data"));
    EXPECT_EQ(typeIdentifierOf("/p/script.js"), "com.netscape.javascript-source");
    EXPECT_EQ(typeIdentifierOf("/p/Shared.velmora"), "app.velmora.velmora.velmora");
    EXPECT_FALSE(typeIdentifierOf("/p/README"));
    EXPECT_TRUE(isJavaScriptFile("/p/.hidden.js"));
    EXPECT_FALSE(isJavaScriptFile("/p/notes.txt"));
}
