// `velmora gallery-index` and `velmora gallery-download`, run in process against the
// test server: one JSON line on standard output, the exit status.

#include "Velmora/gallery/GalleryTestServer.h"

#include "Velmora/gallery/model/GalleryCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <sstream>

namespace velmora {
namespace {

// One run of the command as a test sees it: the exit status and the printed line parsed as JSON.
// The line stays a JSON null when nothing was printed.
struct Output {
    int status;
    nlohmann::json line;
};

// Runs the command in this process by swapping the buffer of std::cout for a string stream, so the
// arguments go in as a vector and no child process is needed.
Output run(const std::vector<std::string>& arguments) {
    std::ostringstream captured;
    auto* saved = std::cout.rdbuf(captured.rdbuf());
    int status = runGalleryCommand(arguments);
    // The saved buffer goes back before anything is checked. Otherwise std::cout would still point
    // into the local stream after that is destroyed, and test messages written there would be
    // lost.
    std::cout.rdbuf(saved);
    std::string text = captured.str();
    // Status 2 has to print nothing, and any other status exactly one newline. JSON spread over
    // several lines therefore fails here too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), status == 2 ? 0 : 1) << text;
    return {status, text.empty() ? nlohmann::json() : nlohmann::json::parse(text)};
}

TEST(GalleryCommandTests, TheIndexPrintsTheShownSectionsWithTheirLayoutsAndItems) {
    test::GalleryTestServer server;
    auto output = run({"gallery-index", "--base-url", server.url("/"), "--ignore-local-cache"});
    ASSERT_EQ(output.status, 0);
    const auto& shown = output.line["shown"];
    ASSERT_EQ(shown.size(), 5u);
    std::vector<std::string> layouts;
    for (const auto& section : shown) layouts.push_back(section["layout"]);
    EXPECT_EQ(layouts, (std::vector<std::string>{"featured", "single", "double", "triple", "links"}));
    EXPECT_EQ(shown[0]["items"][0], (nlohmann::json{{"kind", "featuredScript"}, {"title", "Sunset Widget"}}));
    // A picture has no title, yet the key is printed with null. The whole object is compared, so a
    // missing or an extra key would fail.
    EXPECT_EQ(shown[0]["items"][1], (nlohmann::json{{"kind", "featuredImage"}, {"title", nullptr}}));
    EXPECT_EQ(shown[4]["items"][2], (nlohmann::json{{"kind", "link"}, {"title", "Send Us a Script"}}));
    EXPECT_EQ(shown[3]["title"], "Data and Network");
}

TEST(GalleryCommandTests, DownloadsPrintTheNameAndLengthAndFailuresTheirKind) {
    test::GalleryTestServer server;
    // Here the base URL is the full address of the index, while the index test above passes the
    // server's root.
    auto file = run({"gallery-download", "--base-url", server.indexURL(), server.url("/v1/scripts/word-count.velmora")});
    ASSERT_EQ(file.status, 0);
    EXPECT_EQ(file.line["name"], "Word Count");
    EXPECT_GT(file.line["scriptLength"].get<int>(), 100);

    // This address gives a page that is no script, so the error kind is about parsing and not
    // about the network.
    auto notAFile = run({"gallery-download", "--base-url", server.indexURL(), server.url("/html-404")});
    EXPECT_EQ(notAFile.status, 1);
    EXPECT_EQ(notAFile.line["error"], "parsingError");
    auto elsewhere = run({"gallery-download", "--base-url", server.indexURL(), "http://elsewhere.example/a.velmora"});
    EXPECT_EQ(elsewhere.line["error"], "networkingError");
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // without leaving the machine.
    auto unreachable = run({"gallery-index", "--base-url", "http://127.0.0.1:1/"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.line["error"], "networkingError");
    EXPECT_FALSE(unreachable.line["description"].get<std::string>().empty());
    // A missing script address and an unknown option both count as wrong usage. That they print no
    // line is checked inside run.
    EXPECT_EQ(run({"gallery-download"}).status, 2);
    EXPECT_EQ(run({"gallery-index", "--bogus"}).status, 2);
}

TEST(GalleryCommandTests, BaseURLsNameTheIndexOrItsFolder) {
    // With or without a closing slash, v1/index.json is appended after exactly one slash. An
    // address that already ends in index.json is used as it is, even outside a v1 folder.
    EXPECT_EQ(galleryIndexURL("http://127.0.0.1:8000"), "http://127.0.0.1:8000/v1/index.json");
    EXPECT_EQ(galleryIndexURL("http://127.0.0.1:8000/mirror/"), "http://127.0.0.1:8000/mirror/v1/index.json");
    EXPECT_EQ(galleryIndexURL("http://h/other/index.json"), "http://h/other/index.json");
}

}  // namespace
}  // namespace velmora
