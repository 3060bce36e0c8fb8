// The copy a user saves from the share sheet: the export it copies is readable by its
// owner alone, and the saved file must still be an ordinary file of the user's default
// permissions; a file in its place is replaced.

#include "Velmora/scriptlist/ScriptActions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace velmora {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(SaveCopy, TheCopyHasTheUsersDefaultPermissionsAndReplacesAFile) {
    const mode_t mask = umask(022);
    auto dir = test::makeTempDir("save-copy");
    test::writeFile(dir / "Export.velmora", "{\"name\": \"Export\"}");
    fs::permissions(dir / "Export.velmora", fs::perms::owner_read | fs::perms::owner_write);

    saveCopy(dir / "Export.velmora", dir / "Saved.velmora");
    EXPECT_EQ(test::readFile(dir / "Saved.velmora"), "{\"name\": \"Export\"}");
    EXPECT_EQ(modeOf(dir / "Saved.velmora"), mode_t(0644));

    test::writeFile(dir / "Older.velmora", "an older file, longer than the export that replaces it");
    saveCopy(dir / "Export.velmora", dir / "Older.velmora");
    EXPECT_EQ(test::readFile(dir / "Older.velmora"), "{\"name\": \"Export\"}");

    EXPECT_THROW(saveCopy(dir / "Missing.velmora", dir / "Other.velmora"), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir / "Other.velmora"));
    umask(mask);
}

}  // namespace
}  // namespace velmora
