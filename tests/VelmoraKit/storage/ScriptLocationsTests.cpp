/*
 * Checks where scripts are stored on disk and how paths are turned into names and matched against
 * remembered URLs. The locator tests steer the code through the file system alone: a Cloud folder
 * inside the app group container moves the preferred location from the container's own Documents
 * to the one under Cloud. They share that container, so those expecting no Cloud folder, or a free
 * Cloud/Documents, depend on starting without leftovers. The URL manager tests touch no files and
 * work purely on stored path strings.
 */
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/storage/SecurityScopedURLManager.h"
#include "platform/AppGroup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmora;
using velmora::test::writeFile;

namespace {
std::filesystem::path container() {
    return platform::AppGroup::containerURL();
}
// Makes Cloud but not the Documents folder beneath it, which leaves tests free to have the locator
// create that folder or to put something else in its place.
void enableCloud() {
    std::filesystem::create_directories(container() / "Cloud");
}
}  // namespace

TEST(ScriptDocumentLocator, WithoutACloudContainerScriptsLiveInTheAppGroup) {
    EXPECT_FALSE(ScriptDocumentLocator::iCloudDirectoryURL());
    EXPECT_EQ(ScriptDocumentLocator::preferredDirectoryURL(), container() / "Documents");
    EXPECT_EQ(ScriptDocumentLocator::preferredURLForScriptDocument("Hello"), container() / "Documents" / "Hello.js");
    EXPECT_EQ(ScriptDocumentLocator::preferredURLForScriptDocument("Hello.js"), container() / "Documents" / "Hello.js");
    // Only a lower-case ".js" counts as an extension already present, so "Hello.JS" gets a second
    // one.
    EXPECT_EQ(ScriptDocumentLocator::preferredURLForScriptDocument("Hello.JS"), container() / "Documents" / "Hello.JS.js");
}

TEST(ScriptDocumentLocator, WithACloudContainerScriptsLiveInItsDocumentsAndBothFoldersAreCreated) {
    enableCloud();
    EXPECT_EQ(ScriptDocumentLocator::preferredDirectoryURL(), container() / "Cloud" / "Documents");
    // Without this removal, a Documents folder that already existed would satisfy the last check
    // even if nothing had created it.
    std::filesystem::remove_all(container() / "Documents");
    ScriptDocumentLocator::ensureDirectoryExists();
    EXPECT_TRUE(std::filesystem::is_directory(container() / "Cloud" / "Documents"));
    EXPECT_TRUE(std::filesystem::is_directory(container() / "Documents"));
}

TEST(ScriptDocumentLocator, AFailedCloudFolderIsReportedBeforeTheAppGroupFolder) {
    enableCloud();
    // A regular file holding the folder's name makes creating the directory fail.
    writeFile(container() / "Cloud" / "Documents", "a file in the way");
    try {
        ScriptDocumentLocator::ensureDirectoryExists();
        ADD_FAILURE() << "no error";
    } catch (const ScriptDocumentLocatorError& error) {
        EXPECT_EQ(error.kind(), ScriptDocumentLocatorError::Kind::failedCreatingiCloudDirectory);
        // Only this prefix is compared exactly. The cause after the blank line comes from the
        // system and its wording can vary, so it need only be non-empty.
        std::string expected = "The iCloud documents directory could not be created at " +
                               platform::fileURLString(container() / "Cloud" / "Documents", true) + ".\n\n";
        EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected);
        EXPECT_GT(std::string(error.what()).size(), expected.size());
    }
}

// Building the error by hand fixes the cause, so the whole message can be compared, including the
// slash added after the folder.
TEST(ScriptDocumentLocator, TheAppGroupErrorDescribesFolderAndCause) {
    ScriptDocumentLocatorError error(ScriptDocumentLocatorError::Kind::failedCreatingAppGroupDirectory,
                                     "/x/Documents", "No space");
    EXPECT_STREQ(error.what(), "The local app group directory could not be created at file:///x/Documents/.\n\nNo space");
}

TEST(ScriptDocumentLocator, EnsuringAFolderKeepsAFolderAndRefusesAFile) {
    auto dir = velmora::test::makeTempDir("ensure");
    // The file inside would vanish if an existing folder were recreated instead of kept.
    writeFile(dir / "keep" / "inside.txt", "x");
    FileManagerLocations::ensureDirectoryExists(dir / "keep");
    EXPECT_TRUE(std::filesystem::exists(dir / "keep" / "inside.txt"));
    FileManagerLocations::ensureDirectoryExists(dir / "a" / "b" / "c");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "c"));
    writeFile(dir / "file", "x");
    EXPECT_THROW(FileManagerLocations::ensureDirectoryExists(dir / "file"), std::filesystem::filesystem_error);
}

TEST(ScriptDocumentLocator, FileNamesOfURLs) {
    // Only the last extension is cut, so "a.b.js" gives "a.b". A path without one gives an empty
    // name, as does a bare ".js"; std::filesystem's stem() would return "README" and ".js" for
    // those two.
    const std::pair<const char*, const char*> cases[] = {
        {"/s/Shopping.js", "Shopping"}, {"/s/a.b.js", "a.b"}, {"/s/README", ""}, {"/s/.js", ""}, {"/s/Notes 2.js", "Notes 2"},
    };
    for (auto& [path, name] : cases) EXPECT_EQ(fileNameOf(path), name) << path;
}

TEST(ScriptDocumentLocator, StoredPathsAreRebuiltOnTheCurrentCloudContainer) {
    EXPECT_EQ(recreatingiCloudURLIfNecessary("/elsewhere/a.js"), std::filesystem::path("/elsewhere/a.js"));
    enableCloud();
    auto inside = (container() / "Cloud" / "Documents" / "a.js").string();
    EXPECT_EQ(recreatingiCloudURLIfNecessary(inside), container() / "Cloud" / "Documents" / "a.js");
    // A path outside the container comes back unchanged whether or not Cloud exists, hence the
    // same check before and after enabling it.
    EXPECT_EQ(recreatingiCloudURLIfNecessary("/elsewhere/a.js"), std::filesystem::path("/elsewhere/a.js"));
    EXPECT_EQ(AppConfig::appGroupIdentifier(), "group.app.velmora.Velmora");
    EXPECT_EQ(AppConfig::ubiquityContainerIdentifier(), "iCloud.app.velmora.Velmora");
}

class SecurityScopedURLManagerTest : public testing::Test {
protected:
    SecurityScopedURLManager manager;
};

TEST_F(SecurityScopedURLManagerTest, LooksUpStoredURLsByTheirWholePath) {
    manager.storeURL("/data/My Files/a b.txt");
    manager.storeURL("/data/folder");
    struct Case {
        const char* lookup;
        std::optional<std::filesystem::path> expected;
    };
    // A plain path, a file URL and a percent-encoded path all find the same entry, and the result
    // is the plain path. A stored folder matches itself but not files inside it.
    const Case cases[] = {
        {"/data/My Files/a b.txt", std::filesystem::path("/data/My Files/a b.txt")},
        {"file:///data/My Files/a b.txt", std::filesystem::path("/data/My Files/a b.txt")},
        {"/data/My%20Files/a%20b.txt", std::filesystem::path("/data/My Files/a b.txt")},
        {"/data/folder", std::filesystem::path("/data/folder")},
        {"/data/folder/inside.txt", std::nullopt},
        {"/data/other", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(manager.storedURL(c.lookup), c.expected) << c.lookup;
}

TEST_F(SecurityScopedURLManagerTest, TheEarlierOfTwoEntriesWinsAndStoppingForgetsAll) {
    manager.storeURL("/data/x/../a.txt");
    manager.storeURL("/data/a.txt");
    manager.storeURL("/data/a.txt");
    // Path equality is lexical and does not resolve "..", so a result still spelled
    // "/data/x/../a.txt" would fail here.
    EXPECT_EQ(manager.storedURL("/data/a.txt"), std::filesystem::path("/data/a.txt"));
    manager.stopAccessingAll();
    EXPECT_FALSE(manager.storedURL("/data/a.txt"));
}

// Neither "%zz" nor "%q" is a valid percent escape. The file names differ, so the match comes from
// undecodable paths counting as equal to each other, not from their text.
TEST_F(SecurityScopedURLManagerTest, MalformedEscapesMatchEachOther) {
    manager.storeURL("/data/bad%zz");
    EXPECT_EQ(manager.storedURL("/data/other%q"), std::filesystem::path("/data/bad%zz"));
}
