// The page format, its parser's search for an entry, and the deprecation filter.

#include "Velmora/documentation/model/DocumentationPage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs the page parser and decoder over fixture pages and over JSON written in the tests.
// DocumentationPageParser::load takes a folder, a page id and an entry id and returns either the
// entry or an error, while decodeDocumentationPage works on text alone and throws that same error
// type. The filter test starts from a loaded entry, marks parts of it deprecated and compares the
// filtered copy with it. Nothing is shared between the tests but this folder, which they only
// read.
const std::filesystem::path kPages = std::filesystem::path(VELMORA_TEST_FIXTURES_DIR) / "pages";

std::vector<std::string> sectionTitles(const DocumentationDetails& details) {
    std::vector<std::string> titles;
    for (const auto& section : details.detailsSections) titles.push_back(section.title);
    return titles;
}

// The order of the search shows where an id occurs twice. Id 7 is both a deep entry of one section
// and a direct entry of a later section, and the expected "deep seven" means a section is searched
// to its bottom before the next one begins.
TEST(DocumentationPageParser, FindsEntriesDirectFirstThenSectionsToFullDepth) {
    struct Case {
        const char* name;
        std::int64_t id;
        std::string shortName;
    };
    const std::vector<Case> cases = {
        {"top-level entry (also nested under the same id)", 1, "Alert"},
        {"nested in the first section", 2, "present"},
        {"deep in an earlier section beats a direct entry of a later one", 7, "deep seven"},
        {"a later section", 4, "old"},
    };
    for (const auto& c : cases) {
        auto result = DocumentationPageParser::load(kPages, 5, c.id);
        // Asserted before std::get, which throws on the wrong alternative and would end the test
        // without naming the case.
        ASSERT_TRUE(std::holds_alternative<DocumentationDetails>(result)) << c.name;
        EXPECT_EQ(std::get<DocumentationDetails>(result).shortName, c.shortName) << c.name;
    }
    // The whole entry comes back, with its nested sections.
    auto top = std::get<DocumentationDetails>(DocumentationPageParser::load(kPages, 5, 1));
    EXPECT_EQ(sectionTitles(top), (std::vector<std::string>{"Methods", "Properties", "Old"}));
    ASSERT_EQ(top.infoSections.size(), 1u);
    EXPECT_EQ(top.infoSections[0].infos.size(), 2u);
    EXPECT_EQ(top.description, "<p>Use <code>present()</code>.</p>");
    auto property = top.detailsSections[1].details[0];
    // Characteristics keep duplicates, so two readOnly texts count as 2, and an unknown text is
    // skipped instead of failing the page.
    EXPECT_EQ(property.characteristics.size(), 2u) << "readOnly twice, the unknown text dropped";
}

TEST(DocumentationPageParser, ReportsMissingEntriesFilesAndBadPages) {
    using Kind = DocumentationPageParserError::Kind;
    auto missingEntry = DocumentationPageParser::load(kPages, 5, 42);
    ASSERT_TRUE(std::holds_alternative<DocumentationPageParserError>(missingEntry));
    const auto& notFound = std::get<DocumentationPageParserError>(missingEntry);
    EXPECT_EQ(notFound.kind(), Kind::pageEntryNotFound);
    // The error carries both ids, so a caller can say which entry of which page was asked for.
    EXPECT_EQ(notFound.pageEntryId(), 42);
    EXPECT_EQ(notFound.pageId(), 5);

    auto missingPage = DocumentationPageParser::load(kPages, -5, 1);
    ASSERT_TRUE(std::holds_alternative<DocumentationPageParserError>(missingPage));
    EXPECT_EQ(std::get<DocumentationPageParserError>(missingPage).kind(), Kind::failedCreatingFileURL);
}

TEST(DocumentationPageFormat, RefusesMalformedPagesAsAWhole) {
    // The entry is left without its closing brace, so that a case can append one more field and
    // then close it.
    const std::string ok = R"({"id": 1, "headline": "h", "shortName": "s", "longName": "l", "url": "https://docs.velmora.app/A")";
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"pageId\": "},
        {"an array", "[]"},
        {"no pageId", R"({"details": []})"},
        {"no details", R"({"pageId": 1})"},
        {"details null", R"({"pageId": 1, "details": null})"},
        {"entry without headline", R"({"pageId": 1, "details": [{"id": 1, "shortName": "s", "longName": "l", "url": "https://a/"}]})"},
        {"url that is no URL", R"({"pageId": 1, "details": [{"id": 1, "headline": "h", "shortName": "s", "longName": "l", "url": "not a url"}]})"},
        {"info section without infos", R"({"pageId": 1, "details": [)" + ok + R"(, "infoSections": [{"title": "t"}]}]})"},
        {"details section without title", R"({"pageId": 1, "details": [)" + ok + R"(, "detailsSections": [{"details": []}]}]})"},
        {"deprecation without version deep down",
         R"({"pageId": 1, "details": [)" + ok + R"(, "detailsSections": [{"title": "t", "details": [)" + ok +
             R"(, "deprecation": {"message": "m"}}]}]}]})"},
        {"characteristics not texts", R"({"pageId": 1, "details": [)" + ok + R"(, "characteristics": [1]}]})"},
        {"id as text", R"({"pageId": 1, "details": [{"id": "1", "headline": "h", "shortName": "s", "longName": "l", "url": "https://a/"}]})"},
    };
    for (const auto& c : cases) {
        try {
            // Returning at all is the failure here. A different exception type is not caught below
            // and fails the test too.
            decodeDocumentationPage(c.text);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const DocumentationPageParserError& error) {
            EXPECT_EQ(error.kind(), DocumentationPageParserError::Kind::decodingError) << c.name;
        }
    }
    // Optional lists absent or null decode empty; a deprecation without message decodes.
    auto lenient = decodeDocumentationPage(R"({"pageId": 1, "details": [)" + ok +
                                           R"(, "infoSections": null, "characteristics": null, "deprecation": {"version": "2"}}]})");
    ASSERT_EQ(lenient.size(), 1u);
    // Here infoSections and characteristics are null and detailsSections is absent. The page's own
    // details list gets no such leniency: null is refused above.
    EXPECT_TRUE(lenient[0].infoSections.empty() && lenient[0].detailsSections.empty() && lenient[0].characteristics.empty());
    EXPECT_EQ(lenient[0].deprecation, (DocumentationDeprecation{"2", std::nullopt}));
}

TEST(DocumentationPageFormat, HostileNestingIsRefusedNotFollowed) {
    // One repetition opens four JSON containers, so 5000 of them nest 20000 deep, inside the two
    // opened by the page itself. None is closed.
    const std::string open = R"({"id": 1, "headline": "h", "shortName": "s", "longName": "l", "url": "https://a/", "detailsSections": [{"title": "t", "details": [)";
    std::string text = R"({"pageId": 1, "details": [)";
    for (int i = 0; i < 5000; ++i) text += open;
    EXPECT_THROW(decodeDocumentationPage(text), DocumentationPageParserError);
    auto dir = makeTempDir("docs-deep");
    writeFile(dir / "1.json", text);
    // The same text read from a file has to come back as an error value, because load returns its
    // failures where the decoder throws them.
    auto result = DocumentationPageParser::load(dir, 1, 1);
    EXPECT_TRUE(std::holds_alternative<DocumentationPageParserError>(result));
}

TEST(DocumentationPageFilter, RemovingDeprecatedDetailsFiltersTheFirstLevelOnly) {
    auto page = std::get<DocumentationDetails>(DocumentationPageParser::load(kPages, 5, 1));
    page.deprecation = DocumentationDeprecation{"9", std::nullopt};
    // Reaches the first entry inside a section of "present", two levels below the page, where the
    // filter must not look.
    page.detailsSections[0].details[0].detailsSections[0].details[0].deprecation = DocumentationDeprecation{"1", std::nullopt};
    // The filter returns a new value and leaves page as it was, which lets the info sections be
    // compared below.
    auto filtered = page.removingDeprecatedDetails();
    EXPECT_EQ(sectionTitles(filtered), (std::vector<std::string>{"Methods", "Properties"})) << "the all-deprecated section goes";
    ASSERT_EQ(filtered.detailsSections[0].details.size(), 1u);
    EXPECT_EQ(filtered.detailsSections[0].details[0].shortName, "present");
    EXPECT_TRUE(filtered.deprecation) << "the page's own deprecation stays";
    EXPECT_EQ(filtered.infoSections, page.infoSections);
    EXPECT_TRUE(filtered.detailsSections[0].details[0].detailsSections[0].details[0].deprecation) << "two levels down stays";
}

}  // namespace
