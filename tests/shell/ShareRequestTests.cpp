// `velmora --share …`: the arguments become share-sheet inputs through the extractor, in
// order; a local file comes through once, as a file item; what is neither file nor URL
// is refused.

#include "Velmora/shell/model/CommandLineRequest.h"
#include "Velmora/shell/model/ShareRequest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The inputs as comparable text: "file:PATH", "url:TEXT", "text:TEXT", "image".
std::vector<std::string> describe(const std::vector<ScriptInputItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        if (auto* file = std::get_if<ScriptInputItem::FileURL>(&item.value)) out.push_back("file:" + file->path);
        else if (auto* url = std::get_if<ScriptInputItem::URL>(&item.value)) out.push_back("url:" + url->text);
        else if (auto* text = std::get_if<ScriptInputItem::PlainText>(&item.value)) out.push_back("text:" + text->text);
        else out.push_back("image");
    }
    return out;
}

TEST(ShareRequest, TurnsTheCommandLineIntoInputItems) {
    auto folder = test::makeTempDir("share");
    test::writeFile(folder / "notes.txt", "hello");
    test::writeFile(folder / "a b.txt", "spaces");
    test::writeFile(folder / "velmora:odd.js", "");
    const std::string dir = folder.string();
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> inputs;
    };
    const std::vector<Case> cases = {
        {{"--share", "notes.txt"}, {"file:" + dir + "/notes.txt"}},
        // A file URL is the same local file: one file item, not a URL besides.
        {{"--share", "file://" + dir + "/a%20b.txt"}, {"file:" + dir + "/a b.txt"}},
        {{"--share", dir + "/a b.txt"}, {"file:" + dir + "/a b.txt"}},
        {{"--share", "./sub/../notes.txt"}, {"file:" + dir + "/notes.txt"}},
        // An existing file whose name looks like a URL is the file.
        {{"--share", "velmora:odd.js"}, {"file:" + dir + "/velmora:odd.js"}},
        // Other URLs exactly as typed, and the order of the command line kept.
        {{"--share", "https://Example.org/A%20b?x=%2B", "notes.txt", "velmora:///open?scriptName=X"},
         {"url:https://Example.org/A%20b?x=%2B", "file:" + dir + "/notes.txt", "url:velmora:///open?scriptName=X"}},
        // Options may come after the items; "--" ends them.
        {{"notes.txt", "--share", "--", "--share"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        auto request = parseCommandLine(c.arguments, dir);
        ASSERT_FALSE(request.error);
        ASSERT_TRUE(request.share);
        EXPECT_TRUE(request.urls.empty()) << "shared items are not opened";
        auto share = shareItemsFromArguments(request.shareArguments, dir);
        if (c.inputs.empty()) {
            // "--share" after "--" is a file name, and it does not exist.
            EXPECT_TRUE(share.error);
            continue;
        }
        ASSERT_FALSE(share.error) << *share.error;
        ASSERT_EQ(share.items.size(), request.shareArguments.size());
        bool reported = false;
        extractShareInputs(share.items, [&](std::optional<std::vector<ScriptInputItem>> inputs, std::string error) {
            reported = true;
            ASSERT_TRUE(inputs) << error;
            EXPECT_EQ(describe(*inputs), c.inputs);
        });
        EXPECT_TRUE(reported);
    }
}

TEST(ShareRequest, RefusesWhatIsNeitherAFileNorAURL) {
    auto folder = test::makeTempDir("share-bad");
    test::writeFile(folder / "notes.txt", "hello");
    const std::vector<std::string> badArguments = {"missing.txt", "file://" + folder.string() + "/missing.txt",
                                                    "plain words", "", "file:///%00", "notes.txt\x01"};
    for (const std::string& bad : badArguments) {
        SCOPED_TRACE(bad);
        auto share = shareItemsFromArguments({"notes.txt", bad}, folder.string());
        ASSERT_TRUE(share.error);
        EXPECT_TRUE(share.items.empty()) << "nothing is shared when one item is wrong";
    }
}

}  // namespace
}  // namespace velmora
