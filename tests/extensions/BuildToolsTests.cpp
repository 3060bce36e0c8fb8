// The build's generators run by hand: pointed at a folder that holds more than their
// own output, or asked for help, they must not delete or create what is not theirs.

#include "ProcessRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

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

TEST(DocumentationGenerator, RefusesAFileInPlaceOfItsFolder) {
    const fs::path file = test::makeTempDir("docs") / "a-file";
    writeFile(file, "mine");
    auto result = test::runTool("velmora-documentation-gen", {file.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("is not a folder"), std::string::npos) << result.err;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

}  // namespace
}  // namespace velmora
