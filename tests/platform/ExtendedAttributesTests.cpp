/*
 * Checks reading, writing, listing and removing a file's extended attributes against a real file
 * in a temporary folder. Callers use bare names, which are stored under the "user." prefix, and
 * the tests call the system functions directly to look at or disturb the file from outside.
 * Failures arrive as XattrError with the operation, path, name and system text. The last test
 * reads while a second thread keeps changing the same attributes. The temporary folder must be on
 * a file system that supports user attributes.
 */
#include "platform/ExtendedAttributes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace velmora::platform;
using velmora::test::makeTempDir;
using velmora::test::writeFile;

// SetUp writes a new file for each test, so the listings compared below hold just what that test
// has set.
class ExtendedAttributes : public testing::Test {
protected:
    void SetUp() override {
        file = (makeTempDir("xattr") / "tagged.txt").string();
        writeFile(file, "content");
    }
    std::string file;
};

TEST_F(ExtendedAttributes, WriteReadListAndRemoveRoundTripUnderTheUserNamespace) {
    // The zero byte in the middle shows that values are kept by length: handled as a C string,
    // this one would end after "red".
    std::vector<uint8_t> tags{'r', 'e', 'd', 0, 'x'};
    setExtendedAttribute("com.apple.metadata:_kMDItemUserTags", tags, file);
    // An empty value still makes an attribute that exists and is listed, unlike a missing one,
    // whose read throws.
    setExtendedAttribute("empty", {}, file);
    EXPECT_EQ(getExtendedAttribute("com.apple.metadata:_kMDItemUserTags", file), tags);
    EXPECT_TRUE(getExtendedAttribute("empty", file).empty());

    // Stored where other tools see it: in the user namespace.
    char buffer[16];
    // The call returns the value's length, or -1 if the prefixed name does not exist, so 5
    // confirms both the name and the full value.
    EXPECT_EQ(::getxattr(file.c_str(), "user.com.apple.metadata:_kMDItemUserTags", buffer, sizeof buffer), 5);

    auto names = listExtendedAttributes(file);
    // The order of names is not fixed, so the count and a search are used while there are two.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_NE(std::find(names.begin(), names.end(), "empty"), names.end());

    removeExtendedAttribute("empty", file);
    EXPECT_EQ(listExtendedAttributes(file), std::vector<std::string>{"com.apple.metadata:_kMDItemUserTags"});
}

TEST_F(ExtendedAttributes, AFileWithoutAttributesListsNone) {
    EXPECT_TRUE(listExtendedAttributes(file).empty());
}

TEST_F(ExtendedAttributes, FailuresCarryPathNameAndTheSystemMessage) {
    struct Case {
        const char* what;
        std::function<void()> call;
        XattrError::Kind kind;
        std::string path;
        // Empty for a listing, which concerns no single attribute.
        std::string name;
        const char* message;
    };
    // Never created, so calls on it fail with ENOENT, while a missing attribute on the existing
    // file gives ENODATA. The lambdas hold it by reference, so it must outlive the table.
    std::string missing = file + ".missing";
    std::vector<Case> cases = {
        {"get of a missing attribute", [&] { getExtendedAttribute("nope", file); },
         XattrError::Kind::failedGettingAttribute, file, "nope", std::strerror(ENODATA)},
        {"remove of a missing attribute", [&] { removeExtendedAttribute("nope", file); },
         XattrError::Kind::failedRemovingAttribute, file, "nope", std::strerror(ENODATA)},
        {"set on a missing file", [&] { setExtendedAttribute("a", {1}, missing); },
         XattrError::Kind::failedSettingAttribute, missing, "a", std::strerror(ENOENT)},
        {"list of a missing file", [&] { listExtendedAttributes(missing); },
         XattrError::Kind::failedListingAttribute, missing, "", std::strerror(ENOENT)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Without this, a call that returned normally would pass the case unchecked.
            ADD_FAILURE() << "no error";
        } catch (const XattrError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.filePath(), c.path);
            EXPECT_EQ(error.name(), c.name);
            EXPECT_EQ(error.errnoText(), std::optional<std::string>(c.message));
        }
    }
}

// Another program (a sync client, a tagging tool) may change a file's attributes while
// we read them: between asking for a size and reading, a value may grow or a first
// attribute appear. The reader answers what was there at one moment, never an error
// about its own buffer or a crash.
TEST_F(ExtendedAttributes, ReadsWhileAnotherWriterChangesTheAttributesAnswerOneStateOrAnother) {
    // The sizes lie far apart: a reader told 1 byte may then meet 300, which do not fit the buffer
    // it made.
    const std::string small = "s", large(300, 'L');
    std::atomic<bool> stop{false};
    // Each round ends with both attributes gone, so the list also passes between empty and filled.
    // The results are ignored because just the disturbance matters.
    std::thread writer([&] {
        while (!stop) {
            ::setxattr(file.c_str(), "user.grows", small.data(), small.size(), 0);
            ::setxattr(file.c_str(), "user.grows", large.data(), large.size(), 0);
            ::setxattr(file.c_str(), "user.comes", small.data(), small.size(), 0);
            ::removexattr(file.c_str(), "user.comes");
            ::removexattr(file.c_str(), "user.grows");
        }
    });
    int bufferErrors = 0, unexpected = 0;
    // Stops at the first fault, and counts faults instead of asserting, so that the thread below
    // is still joined.
    for (int i = 0; i < 100000 && bufferErrors == 0 && unexpected == 0; ++i) {
        try {
            for (auto& name : listExtendedAttributes(file))
                if (name != "grows" && name != "comes") ++unexpected;
            auto value = getExtendedAttribute("grows", file);
            // A length other than 1 or 300 would be a mixture of two states.
            if (value.size() != small.size() && value.size() != large.size()) ++unexpected;
        } catch (const XattrError& error) {
            // Missing at the moment of asking is a true answer; "result too large" is not.
            if (error.errnoText() != std::optional<std::string>(std::strerror(ENODATA))) ++bufferErrors;
        } catch (const std::exception&) {
            ++unexpected;  // a list read past what it got
        }
    }
    // Must come before the join, or the writer would loop for ever.
    stop = true;
    writer.join();
    EXPECT_EQ(bufferErrors, 0);
    EXPECT_EQ(unexpected, 0);
}
