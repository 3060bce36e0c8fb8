// What the web screens decide, without a display.

#include "Velmora/web/model/WebScreensModel.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>


using namespace velmora;

namespace {

using Kind = WebViewContent::Kind;
using A = WebViewShareAction;

// The expected value is itself optional, so an empty list and no list are different results. A
// configured view with neither address nor HTML gives an empty list, while HTML content whose
// evaluation failed gives nullopt. HTML content also never offers its about:blank address, and a
// file offers its URL even though no url was read.
TEST(WebScreensModel, ShareOptionsFollowTheContentAndWhatWasRead) {
    struct Case {
        const char* name;
        Kind kind;
        std::optional<std::string> url, html;
        std::optional<std::vector<A>> expected;
    } cases[] = {
        {"url with both", Kind::url, "https://a.example/", "<html></html>", std::vector<A>{A::shareURL, A::shareHTML}},
        {"url, evaluation failed", Kind::url, "https://a.example/", std::nullopt, std::vector<A>{A::shareURL}},
        {"configured view, nothing", Kind::webView, std::nullopt, std::nullopt, std::vector<A>{}},
        {"html read", Kind::html, "about:blank", "<p>", std::vector<A>{A::shareHTML}},
        {"html, evaluation failed", Kind::html, "about:blank", std::nullopt, std::nullopt},
        {"file", Kind::filePath, std::nullopt, std::nullopt, std::vector<A>{A::shareURL}},
    };
    for (const auto& c : cases) EXPECT_EQ(webViewShareActions(c.kind, c.url, c.html), c.expected) << c.name;
}

// Nullopt means the page loads without a base. Text that does not parse, an empty string and a
// missing value end up the same, so callers need no check of their own.
TEST(WebScreensModel, BaseURLsThatDoNotParseLoadWithoutOne) {
    EXPECT_EQ(webViewBaseURL(std::string("https://example.com/dir/")), "https://example.com/dir/");
    EXPECT_EQ(webViewBaseURL(std::string("not a url")), std::nullopt);
    EXPECT_EQ(webViewBaseURL(std::string("")), std::nullopt);
    EXPECT_EQ(webViewBaseURL(std::nullopt), std::nullopt);
}

TEST(WebScreensModel, AFileLoadsWithReadAccessToItsFolder) {
    // The `..` is resolved before either URL is made. Read access therefore covers /tmp/site/,
    // where the file really lies, and not the pages folder named in the path.
    auto load = webViewFileLoad("/tmp/site/pages/../index.html");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->fileURL, "file:///tmp/site/index.html");
    EXPECT_EQ(load->readAccessURL, "file:///tmp/site/");
    // An empty path gives no load at all, so a caller has to test the result before using it.
    EXPECT_EQ(webViewFileLoad(""), std::nullopt);
}

TEST(WebScreensModel, TheInAppBrowserTakesOnlyHTTPAndHTTPSAsWritten) {
    // The error is returned, not thrown: nullopt is the accepting answer.
    EXPECT_EQ(validateSafariScheme("https://example.com"), std::nullopt);
    EXPECT_EQ(validateSafariScheme("http://example.com"), std::nullopt);
    // The comparison minds upper and lower case, so HTTPS is refused and quoted back as written.
    // An address without a scheme gets the message without the sentence that would name one.
    struct Case {
        const char* url;
        const char* message;
    } refused[] = {
        {"HTTPS://example.com", "Unsupported scheme. Cannot open URLs with the scheme HTTPS. Only the HTTP and HTTPS schemes can be "
                                "opened in the app. Consider using Safari.open instead."},
        {"mailto:a@example.com", "Unsupported scheme. Cannot open URLs with the scheme mailto. Only the HTTP and HTTPS schemes can "
                                 "be opened in the app. Consider using Safari.open instead."},
        {"example.com/page", "Unsupported scheme. Only the HTTP and HTTPS schemes can be opened in the app. Consider using "
                             "Safari.open instead."},
    };
    for (const auto& c : refused) {
        auto error = validateSafariScheme(c.url);
        ASSERT_TRUE(error) << c.url;
        EXPECT_STREQ(error->what(), c.message) << c.url;
    }
}

TEST(WebScreensModel, ShareActivitiesDependOnTheItems) {
    using K = ShareItem::Kind;
    using S = ShareActivity;
    // One file allows three activities, one text two, and another value just Copy. Two items leave
    // Copy alone, although a text or a file by itself could also be saved.
    EXPECT_EQ(shareActivities({}), std::vector<S>{});
    EXPECT_EQ(shareActivities({{K::file, "/a"}}), (std::vector<S>{S::copy, S::saveAs, S::openWith}));
    EXPECT_EQ(shareActivities({{K::text, "t"}}), (std::vector<S>{S::copy, S::saveAs}));
    EXPECT_EQ(shareActivities({{K::other, "Value"}}), (std::vector<S>{S::copy}));
    EXPECT_EQ(shareActivities({{K::text, "t"}, {K::file, "/a"}}), (std::vector<S>{S::copy}));
    // The image adds nothing to the copied text, not even an empty line: three items give two
    // lines.
    EXPECT_EQ(shareClipboardText({{K::text, "one"}, {K::image, "Image"}, {K::file, "/a/b"}}), "one\n/a/b");
    EXPECT_STREQ(shareActivityIdentifier(S::copy), "app.velmora.share.copy");
    EXPECT_STREQ(shareActivityIdentifier(S::saveAs), "app.velmora.share.save-as");
    EXPECT_STREQ(shareActivityIdentifier(S::openWith), "app.velmora.share.open-with");
}

// The sheet lists the beginning of a long item, never the whole of it.
TEST(WebScreensModel, TheSheetListsTheBeginningOfALongItem) {
    const std::string longLine(5000, 'x');
    std::string manyLines;
    for (int i = 0; i < 10000; ++i) manyLines += "line " + std::to_string(i) + "\n";
    // An é takes two bytes in UTF-8. Behind the single "a" the characters begin at odd offsets, so
    // an even byte limit falls inside one, and the cut has to come a byte early.
    std::string accents;
    while (accents.size() < 2 * kShareSummaryBytes) accents += "é";
    // Three lines are the limit. A newline after the third does not count as a fourth line, so
    // that text stays whole, without the ellipsis.
    struct Case {
        std::string text;
        std::string listed;
    } cases[] = {
        {"", ""},
        {"hello", "hello"},
        {"one\ntwo\nthree\n", "one\ntwo\nthree\n"},
        {"one\ntwo\nthree\nfour", "one\ntwo\nthree…"},
        {manyLines, "line 0\nline 1\nline 2…"},
        {longLine, std::string(kShareSummaryBytes, 'x') + "…"},
        // Cut between characters, never inside one.
        {"a" + accents, "a" + accents.substr(0, kShareSummaryBytes - 2) + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(shareItemSummary(c.text), c.listed) << c.text.substr(0, 40);
}

// Save As over a file that is there already, on a disk with too little room: the file
// stays as it was and nothing is left beside it; what fits replaces it.
TEST(WebScreensModel, SaveAsReplacesTheChosenFileOnlyWhenTheWholeFits) {
    namespace fs = std::filesystem;
    auto folder = test::makeTempDir("full"), elsewhere = test::makeTempDir("source");
    test::writeFile(elsewhere / "large.txt", std::string(40000, 'C'));
    test::writeFile(elsewhere / "small.txt", "copied");
    auto status = test::inChildWithSmallDisk(folder, 64, [&] {
        const fs::path chosen = folder / "chosen.txt";
        test::writeFile(chosen, std::string(20000, 'K'));
        test::writeFile(folder / "filler", std::string(36 * 1024, 'f'));
        // Exactly two entries may be in the folder, chosen.txt and filler, so a partly written
        // file left beside them shows up as a third.
        auto unchanged = [&] {
            return test::readFile(chosen) == std::string(20000, 'K') &&
                   std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 2;
        };
        // One bit for each check, so the status can name several failures at once: 3 means both
        // oversized saves went wrong.
        int wrong = 0;
        if (saveShareBytes(std::string(40000, 'N'), chosen.string()) || !unchanged()) wrong |= 1;
        if (saveShareFileCopy((elsewhere / "large.txt").string(), chosen.string()) || !unchanged()) wrong |= 2;
        // The saves that fit must come last, since they replace the 20000 K's that unchanged()
        // compares with.
        if (!saveShareBytes("short", chosen.string()) || test::readFile(chosen) != "short") wrong |= 4;
        if (!saveShareFileCopy((elsewhere / "small.txt").string(), chosen.string()) || test::readFile(chosen) != "copied")
            wrong |= 8;
        return wrong;
    });
    // No status means the small disk could not be set up, which says nothing about saving, so the
    // test is skipped and does not fail.
    if (!status) GTEST_SKIP() << "the test may not mount a small disk here";
    EXPECT_EQ(*status, 0) << "1: bytes, 2: a copy too large changed the file or left a part; 4, 8: a save that fits failed";
}

}  // namespace
