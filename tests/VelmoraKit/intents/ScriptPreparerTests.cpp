/*
 * Prepares scripts on real files in temporary folders and checks what the delegate hears. Each
 * test builds a ScriptDocument and gives it to a ScriptPreparer with a flag, true for a script to
 * be created and false for one that should already exist. It then sets the delegate, calls
 * prepare() and runs the main loop, since the answer arrives there and not from the call itself.
 */
#include "VelmoraKit/notifications/ScriptPreparer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora {
namespace {
namespace fs = std::filesystem;

// Either answer ends a wait on answered(), so a failure shows up at once instead of as a timeout.
// Failures are counted, not just flagged, so that a test can insist on exactly one.
struct Outcome : ScriptPreparerDelegate {
    std::optional<FileAttributes> prepared;
    int failures = 0;
    void scriptPreparerDidPrepare(ScriptPreparer&, const FileAttributes& attributes) override { prepared = attributes; }
    void scriptPreparerDidFail(ScriptPreparer&) override { failures++; }
    bool answered() const { return prepared.has_value() || failures > 0; }
};

// A failed stat gives -1, so a file that was never written does not pass for one with a real inode
// number.
int64_t inodeOf(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_ino) : -1;
}

TEST(ScriptPreparerTest, NewScriptIsCreatedAndKnownByItsIdentifier) {
    fs::path url = test::makeTempDir("scripts") / "New Script.js";
    auto document = ScriptDocument::create(url, nullptr, nullptr);
    document->setText("log('hi')");
    auto preparer = ScriptPreparer::create(document, true);
    auto outcome = std::make_shared<Outcome>();
    preparer->delegate = outcome;
    preparer->prepare();
    // The state changes inside prepare(), before the main loop has run at all.
    EXPECT_TRUE(preparer->isPreparing());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome->answered(); }));
    // The wait also ends on a failure, and the lines below dereference the optional.
    ASSERT_TRUE(outcome->prepared);
    EXPECT_EQ(outcome->prepared->documentIdentifier, inodeOf(url));
    EXPECT_TRUE(preparer->isPrepared());
    EXPECT_FALSE(preparer->isPreparing());
    EXPECT_NE(test::readFile(url).find("log('hi')"), std::string::npos);
}

TEST(ScriptPreparerTest, ExistingScriptIsOpenedWithTheAttributesReadFirst) {
    fs::path url = test::makeTempDir("scripts") / "Old.js";
    test::writeFile(url, "// icon-color: red; icon-glyph: magic;\nreturn 1");
    auto document = ScriptDocument::create(url, nullptr, nullptr);
    auto preparer = ScriptPreparer::create(document, false);
    auto outcome = std::make_shared<Outcome>();
    preparer->delegate = outcome;
    preparer->prepare();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome->answered(); }));
    ASSERT_TRUE(outcome->prepared);
    EXPECT_EQ(outcome->prepared->documentIdentifier, inodeOf(url));
    EXPECT_TRUE(document->isOpen());
    EXPECT_NE(document->text().find("return 1"), std::string::npos);
}

TEST(ScriptPreparerTest, FailuresLeaveTheScriptUnprepared) {
    struct Case { const char* name; bool create; fs::path url; };
    fs::path missingFolder = test::makeTempDir("gone") / "no-such-folder" / "A.js";
    fs::path missingFile = test::makeTempDir("empty") / "Missing.js";
    // The first script has no parent folder to be saved into; the second has its folder but no
    // file to open.
    const std::vector<Case> cases = {
        {"save into a missing folder", true, missingFolder},
        {"existing script that is not there", false, missingFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = ScriptDocument::create(c.url, nullptr, nullptr);
        auto preparer = ScriptPreparer::create(document, c.create);
        auto outcome = std::make_shared<Outcome>();
        preparer->delegate = outcome;
        preparer->prepare();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome->answered(); }));
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_FALSE(preparer->isPrepared());
        EXPECT_FALSE(preparer->isPreparing());
        EXPECT_FALSE(document->isOpen());
    }
}

TEST(ScriptPreparerTest, GoneDelegateOrPreparerHearsNothing) {
    fs::path folder = test::makeTempDir("scripts");
    test::writeFile(folder / "A.js", "// icon-color: red; icon-glyph: magic;\n1");
    auto preparer = ScriptPreparer::create(ScriptDocument::create(folder / "A.js", nullptr, nullptr), false);
    {
        auto outcome = std::make_shared<Outcome>();
        // The block drops the test's only reference to this outcome before prepare() runs. Nothing
        // is left to record an answer, so the wait below watches isPreparing() instead.
        preparer->delegate = outcome;
    }
    preparer->prepare();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !preparer->isPreparing(); }));
    EXPECT_TRUE(preparer->isPrepared());

    auto outcome = std::make_shared<Outcome>();
    auto document = ScriptDocument::create(folder / "B.js", nullptr, nullptr);
    {
        auto shortLived = ScriptPreparer::create(document, true);
        shortLived->delegate = outcome;
        // The preparer's last reference in the test goes right after the call, while outcome and
        // document live on. A late answer would therefore still be recorded and seen.
        shortLived->prepare();
    }
    test::runMainLoopUntil([&] { return fs::exists(folder / "B.js"); });
    // The condition never holds, so the loop runs to its limit and gives a late callback time to
    // arrive before the check.
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_FALSE(outcome->answered());
}

}  // namespace
}  // namespace velmora
