// `velmora --share …`: the arguments become share-sheet inputs through the extractor, in
// order; a local file comes through once as a file item, and a picture as an image
// besides; other texts are texts; a file URI naming no file, an empty argument and bytes
// that are no text are refused. Each script gets the kinds it takes.

#include "Velmora/shell/model/CommandLineRequest.h"
#include "Velmora/shell/model/ShareRequest.h"
#include "support/TestSupport.h"

#include "platform/GRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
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
        else {
            const auto& image = std::get<ScriptInputItem::Image>(item.value).image;
            out.push_back("image " + std::to_string(int(image.width())) + "x" + std::to_string(int(image.height())));
        }
    }
    return out;
}

TEST(ShareRequest, TurnsTheCommandLineIntoInputItems) {
    auto folder = test::makeTempDir("share");
    test::writeFile(folder / "notes.txt", "hello");
    test::writeFile(folder / "a b.txt", "spaces");
    test::writeFile(folder / "velmora:odd.js", "");
    {
        auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2));
        gdk_pixbuf_fill(pixbuf.get(), 0x00ff00ff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), (folder / "dot.png").c_str(), "png", nullptr, nullptr));
    }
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
        // Options may come after the items; "--" ends them, and what follows is a text.
        {{"notes.txt", "--share", "--", "--share"}, {"file:" + dir + "/notes.txt", "text:--share"}},
        // A text that names no file and has no scheme is shared as text.
        {{"--share", "some text", "missing.txt"}, {"text:some text", "text:missing.txt"}},
        // A picture is an image and a file.
        {{"--share", "dot.png"}, {"image 3x2", "file:" + dir + "/dot.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        auto request = parseCommandLine(c.arguments, dir);
        ASSERT_FALSE(request.error);
        ASSERT_TRUE(request.share);
        EXPECT_TRUE(request.urls.empty()) << "shared items are not opened";
        auto share = shareItemsFromArguments(request.shareArguments, dir);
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

TEST(ShareRequest, RefusesWhatIsNeitherAFileNorAURLNorAText) {
    auto folder = test::makeTempDir("share-bad");
    test::writeFile(folder / "notes.txt", "hello");
    struct Case { std::string argument; std::string error; };
    const std::vector<Case> cases = {
        {"file://" + folder.string() + "/missing.txt", "No such file: file://" + folder.string() + "/missing.txt"},
        {"", "Nothing to share in an empty argument"},
        {"file:///%00", "No such file: file:///%00"},
        {"caf\xe9", "Not a text, a file or a URL: caf\xe9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        auto share = shareItemsFromArguments({"notes.txt", c.argument}, folder.string());
        EXPECT_EQ(share.error, c.error);
        EXPECT_TRUE(share.items.empty()) << "nothing is shared when one item is wrong";
    }
}

// A file named like a picture that is none cannot be shared as an image: the share
// says so rather than hand a script a file it was offered as a picture.
TEST(ShareRequest, APictureThatCannotBeReadFailsTheShare) {
    auto folder = test::makeTempDir("share-fake");
    test::writeFile(folder / "fake.png", "not a picture");
    auto share = shareItemsFromArguments({"fake.png"}, folder.string());
    ASSERT_FALSE(share.error);
    std::optional<std::string> failed;
    extractShareInputs(share.items, [&](auto inputs, std::string error) {
        if (!inputs) failed = error;
    });
    EXPECT_EQ(failed, "The picture could not be read: file://" + folder.string() + "/fake.png");
}

TEST(ShareRequest, EachScriptGetsTheKindsItTakes) {
    using K = ActionExtensionInput;
    const std::vector<ScriptInputItem> shared = {ScriptInputItem::plainText("a"), ScriptInputItem::url("https://b"),
                                                 ScriptInputItem::fileURL("/c.png"), ScriptInputItem::plainText("d")};
    struct Case { std::vector<K> kinds; std::vector<std::string> inputs; };
    const std::vector<Case> cases = {
        {{K::plainText}, {"text:a", "text:d"}},
        {{K::fileURL, K::url}, {"url:https://b", "file:/c.png"}},
        {{K::image}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.inputs));
        EXPECT_EQ(describe(inputsAcceptedBy(shared, c.kinds)), c.inputs);
    }
    EXPECT_EQ(inputKinds(shared), (std::set<K>{K::plainText, K::url, K::fileURL}));
}

}  // namespace
}  // namespace velmora
