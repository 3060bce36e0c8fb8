// The build's generators run by hand: pointed at a folder that holds more than their
// own output, or asked for help, they must not delete or create what is not theirs.

#include "ProcessRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace velmora {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(DocumentationGenerator, ReplacesOnlyTheRunsOwnPagesInItsFolder) {
    const fs::path folder = test::makeTempDir("docs");
    writeFile(folder / "notes.txt", "mine");
    writeFile(folder / "settings.json", "{}");
    writeFile(folder / "99999.json", "a page of a class that is gone");
    fs::create_directory(folder / "drafts");
    writeFile(folder / "drafts" / "1.json", "mine too");

    auto result = test::runTool("velmora-documentation-gen", {folder.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    EXPECT_TRUE(fs::exists(folder / "index.json"));
    EXPECT_TRUE(fs::exists(folder / "1.json"));
    EXPECT_FALSE(fs::exists(folder / "99999.json")) << "a stale page lingers";
    for (const char* kept : {"notes.txt", "settings.json", "drafts/1.json"}) EXPECT_TRUE(fs::exists(folder / kept)) << kept;
}

TEST(BuildTools, AskedForHelpOrGivenAnOptionTheyTouchNothing) {
    const fs::path folder = test::makeTempDir("cwd");
    struct Case {
        const char* tool;
        const char* argument;
        int exitStatus;
    } cases[] = {
        {"velmora-documentation-gen", "--help", 0},
        {"velmora-documentation-gen", "--output", 2},
        {"velmora-tern-defs", "--help", 0},
        {"velmora-tern-defs", "-o", 2},
    };
    for (const auto& c : cases) {
        // The tools take their folder or file relative to where they run.
        const fs::path before = fs::current_path();
        fs::current_path(folder);
        auto result = test::runTool(c.tool, {c.argument});
        fs::current_path(before);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.tool << " " << c.argument << ": " << result.err;
        EXPECT_NE((result.out + result.err).find("usage: " + std::string(c.tool)), std::string::npos) << c.tool;
        EXPECT_TRUE(fs::is_empty(folder)) << c.tool << " " << c.argument << " wrote " << fs::directory_iterator(folder)->path();
    }
}

// A malformed prose file fails the generation with its file and line, and no page is
// written: the build stops there instead of installing half a documentation.
TEST(DocumentationGenerator, AMalformedProseFileFailsWithItsFileAndLine) {
    const fs::path sources = test::makeTempDir("prose");
    fs::create_directory(sources / "classes");
    writeFile(sources / "classes" / "Data.md", "# Data\n\nBytes.\n\n## methd toRawString\n\nReads.\n");
    const fs::path folder = test::makeTempDir("docs") / "out";
    auto result = test::runTool("velmora-documentation-gen", {"--sources", sources.string(), folder.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find((sources / "classes" / "Data.md").string() + ":5: has a heading \"methd toRawString\""),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(folder / "index.json"));
}

TEST(DocumentationGenerator, RefusesAFileInPlaceOfItsFolder) {
    const fs::path file = test::makeTempDir("docs") / "a-file";
    writeFile(file, "mine");
    auto result = test::runTool("velmora-documentation-gen", {file.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("is not a folder"), std::string::npos) << result.err;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

// Output that cannot be written (a missing folder, a full disk: /dev/full stands in for
// one) fails the run with a line saying which file and why, never a silent status or a
// success. A short page is the case that matters: its bytes leave the stream's buffer
// only when the file closes.
TEST(BuildTools, OutputThatCannotBeWrittenFailsTheRunWithALine) {
    const fs::path folder = test::makeTempDir("unwritable");
    fs::create_symlink("/dev/full", folder / "full.json");
    struct Case {
        const char* tool;
        fs::path output;
        std::string message;
    } cases[] = {
        {"velmora-tern-defs", folder / "missing" / "defs.json",
         "velmora-tern-defs: cannot write " + (folder / "missing" / "defs.json").string() + ": No such file or directory\n"},
        {"velmora-tern-defs", folder / "full.json",
         "velmora-tern-defs: cannot write " + (folder / "full.json").string() + ": No space left on device\n"},
    };
    for (const auto& c : cases) {
        auto result = test::runTool(c.tool, {c.output.string()});
        EXPECT_EQ(result.exitStatus, 1) << c.output;
        EXPECT_EQ(result.err, c.message);
    }

    // The generator's shortest page, taken from a run that could write.
    const fs::path written = folder / "written";
    ASSERT_EQ(test::runTool("velmora-documentation-gen", {written.string()}).exitStatus, 0);
    std::optional<fs::path> shortest;
    for (const auto& entry : fs::directory_iterator(written))
        if (entry.path().filename() != "index.json" && (!shortest || entry.file_size() < fs::file_size(*shortest)))
            shortest = entry.path();
    ASSERT_TRUE(shortest);
    ASSERT_LT(fs::file_size(*shortest), 4096u);
    const fs::path docs = folder / "docs";
    fs::create_directory(docs);
    fs::create_symlink("/dev/full", docs / shortest->filename());
    auto result = test::runTool("velmora-documentation-gen", {docs.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "velmora-documentation-gen: cannot write " + (docs / shortest->filename()).string() +
                              ": No space left on device\n");
}

}  // namespace
}  // namespace velmora
