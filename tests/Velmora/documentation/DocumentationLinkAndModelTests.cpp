// Documentation links and initial displays, the screens' tables (index, page, settings)
// and the description's conversion to label markup.

#include "Velmora/documentation/model/DocumentationDetailsModel.h"
#include "Velmora/documentation/model/DocumentationHTML.h"
#include "Velmora/documentation/model/DocumentationIndexModel.h"
#include "Velmora/documentation/model/DocumentationSettingsModel.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

const std::filesystem::path kPages = std::filesystem::path(VELMORA_TEST_FIXTURES_DIR) / "pages";

TEST(DocumentationInitialDisplayURLParser, ReadsBridgeFromPathAndMemberFromFragment) {
    using D = DocumentationInitialDisplay;
    struct Case {
        const char* url;
        std::optional<D> expected;
    };
    // The host must match exactly, capitals included, while port and query are ignored. A scheme
    // is needed, but it need not be https. Slashes are removed from the path, so "/a/b" gives
    // "ab". A "#" with nothing after it still asks for a member, one with an empty name. Escapes
    // that decode to invalid UTF-8 or to a zero byte are refused.
    const std::vector<Case> cases = {
        {"https://docs.velmora.app/Alert", D::bridge("Alert")},
        {"https://docs.velmora.app/Alert#-present", D::methodOrProperty("Alert", "-present")},
        {"https://docs.velmora.app/Alert#", D::methodOrProperty("Alert", "")},
        {"http://docs.velmora.app:8080/a/b?x=1", D::bridge("ab")},
        {"https://docs.velmora.app", D::bridge("")},
        {"https://docs.velmora.app/Web%20View#fetch%2Bx", D::methodOrProperty("Web View", "fetch+x")},
        {"velmora://docs.velmora.app/Alert", D::bridge("Alert")},
        {"https://DOCS.velmora.app/Alert", std::nullopt},
        {"https://velmora.app/Alert", std::nullopt},
        {"docs.velmora.app/Alert", std::nullopt},
        {"https://docs.velmora.app/%FF", std::nullopt},
        {"https://docs.velmora.app/A%00B", std::nullopt},
        {"not a url at all", std::nullopt},
        {"", std::nullopt},
        {"https://docs.velmora.app/a b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentationInitialDisplayURLParser(c.url).parse(), c.expected) << c.url;
}

TEST(DocumentationInitialDisplayURLParser, PageLinksReadBackAsTheirMember) {
    // Runs documentationURL and the parser as a pair, so a change to how one writes or reads the
    // fragment must be matched in the other.
    auto display = DocumentationInitialDisplayURLParser(documentationURL("Data", "Data.fromString")).parse();
    ASSERT_TRUE(display);
    EXPECT_EQ(*display, DocumentationInitialDisplay::methodOrProperty("Data", "Data.fromString"));
    // Folding puts the name in lower case and leaves the dot alone.
    EXPECT_EQ(initialDisplayMemberName(display->methodOrPropertyName), "data.fromstring");
}

TEST(DocumentationInitialDisplay, MemberNamesFoldHyphensAndPlusSigns) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // In these names plus signs vanish, a leading hyphen is dropped and other hyphens become
    // spaces. "+static-+Present" thus gives "static present", while "--x" loses just its first
    // hyphen and keeps a space in front.
    const std::vector<Case> cases = {
        {"-add-Action", "add action"}, {"+static-+Present", "static present"}, {"--x", " x"}, {"Title", "title"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(initialDisplayMemberName(c.name), c.expected) << c.name;
}

// Makes a parser result without a file. The list is moved into shared storage first and the groups
// are made from that copy, since entries is empty after the move.
DocumentationIndexParserResult indexOf(std::vector<DocumentationIndexEntry> entries) {
    auto shared = std::make_shared<const std::vector<DocumentationIndexEntry>>(std::move(entries));
    return {shared, DocumentationIndexParser::makeGroups(*shared)};
}

// The page number lets a test tell which of several entries was found. A deprecated entry gets
// version "1.0" and message "gone", which the row test looks for separately.
DocumentationIndexEntry entry(std::string title, bool root = true, bool deprecated = false, std::int64_t page = 1) {
    DocumentationIndexEntry e{page, 1, std::move(title), {}, {}, {}, {}, root, {}};
    if (deprecated) e.deprecation = DocumentationDeprecation{"1.0", "gone"};
    return e;
}

TEST(DocumentationIndexModel, SectionsRowsHeadersAndLetterIndex) {
    DocumentationIndexModel model;
    EXPECT_EQ(model.numberOfSections(), 0u) << "nothing before the index loads";
    model.setParserResult(indexOf({entry("Alert"), entry("Args"), entry("Old", true, true), entry("Zeta"), entry("1st"),
                                   entry("alert.present", false)}));
    // The first argument says whether deprecated entries show, the second is the search text, with
    // nullopt for none.
    model.reloadContent(false, std::nullopt);
    ASSERT_EQ(model.numberOfSections(), 3u) << "the all-deprecated O group is hidden";
    EXPECT_EQ(model.sectionHeader(0), "1");
    EXPECT_EQ(model.sectionHeader(1), "A");
    // These are Alert and Args. The entry alert.present also begins with A, but it is not a root
    // entry and so gets no row here.
    EXPECT_EQ(model.numberOfRows(1), 2u);
    EXPECT_EQ(model.entry(1, 1)->title, "Args");
    // A row or section past the end gives no entry instead of reading out of range.
    EXPECT_FALSE(model.entry(1, 2));
    EXPECT_FALSE(model.entry(7, 0));
    // The letter strip offers the whole alphabet, not just the three sections present. A letter
    // without a section, such as O below, maps to -1.
    EXPECT_EQ(model.sectionIndexTitles().size(), 26u);
    EXPECT_EQ(model.sectionForSectionIndexTitle("A"), 1);
    EXPECT_EQ(model.sectionForSectionIndexTitle("O"), -1);
    EXPECT_EQ(model.sectionForSectionIndexTitle("1"), 0) << "reachable by number, though A-Z never offers it";

    model.reloadContent(true, std::nullopt);
    EXPECT_EQ(model.numberOfSections(), 4u) << "shown again with the setting";

    // Search mode: one section, no headers, no index, even before anything is typed.
    model.setSearchActive(true);
    EXPECT_EQ(model.numberOfSections(), 1u);
    EXPECT_EQ(model.numberOfRows(0), 0u);
    EXPECT_FALSE(model.sectionHeader(0));
    EXPECT_TRUE(model.sectionIndexTitles().empty());
    // The search covers entries that are not roots too, so "al" finds both Alert and
    // alert.present.
    model.reloadContent(false, std::string("al"));
    ASSERT_EQ(model.numberOfRows(0), 2u);
    EXPECT_EQ(model.entry(0, 1)->title, "alert.present");
    model.setSearchActive(false);
    // Leaving the search brings the sections back with the setting of the latest reload, which hid
    // deprecated entries: three again, not four.
    EXPECT_EQ(model.numberOfSections(), 3u);
}

// The guide sits above the letter sections, in no letter group; a search finds it like any
// entry. "No Results" only once something is typed and nothing matched.
TEST(DocumentationIndexModel, GuideFirstAndNoResultsOnlyForATypedSearchWithoutMatches) {
    DocumentationIndexModel model;
    EXPECT_FALSE(model.showsNoResults("zzz")) << "no index loaded yet";
    auto guide = entry("Getting Started", false);
    guide.subtitle = "Guide";
    // A second entry that is not a root, with another subtitle. It comes before the guide in the
    // list, so taking the first such entry as the guide would fail the test.
    auto member = entry("Alert.present", false);
    member.subtitle = "Method";
    model.setParserResult(indexOf({entry("Alert"), member, guide}));
    model.reloadContent(false, std::nullopt);
    ASSERT_TRUE(model.guideEntry());
    EXPECT_EQ(model.guideEntry()->title, "Getting Started");
    for (const auto& group : model.rootGroups()) EXPECT_NE(group.letter, "G") << "the guide is in no letter group";

    model.setSearchActive(true);
    EXPECT_FALSE(model.guideEntry()) << "a search shows only matches";
    model.reloadContent(false, std::string("started"));
    ASSERT_EQ(model.searchResult().size(), 1u);
    EXPECT_FALSE(model.showsNoResults("started"));
    model.reloadContent(false, std::string("zzz"));
    EXPECT_TRUE(model.showsNoResults("zzz"));
    EXPECT_FALSE(model.showsNoResults("")) << "nothing typed";
    model.setSearchActive(false);
    // The text is the same as the one that gave "No Results" above, but outside search mode it has
    // no effect.
    EXPECT_FALSE(model.showsNoResults("zzz"));
}

TEST(DocumentationSearch, RefinementNarrowsThePreviousMatchesOnly) {
    DocumentationSearch search;
    search.setEntries(std::make_shared<const std::vector<DocumentationIndexEntry>>(
        std::vector<DocumentationIndexEntry>{entry("Alert"), entry("Algorithm"), entry("Scale")}));
    // The second argument asks for a refinement of the last result, the third for deprecated
    // entries. Scale counts because the text may stand anywhere in the title.
    EXPECT_EQ(search.search("al", false, false).size(), 3u);
    // Replace what the refinement starts from: it must narrow that list, not the index.
    search.replaceResult({entry("Alert")});
    auto narrowed = search.search("ale", true, false);
    // Over the whole index "ale" would also find Scale. One match proves that the replaced list
    // was searched.
    ASSERT_EQ(narrowed.size(), 1u);
    EXPECT_EQ(narrowed[0].title, "Alert");
    EXPECT_EQ(search.search("al", false, false).size(), 3u) << "a shorter query searches everything again";
    search.clear();
    // Clearing drops the earlier matches, and a refinement does not fall back to the whole index.
    EXPECT_TRUE(search.search("al", true, false).empty()) << "after a clear a refinement has nothing to narrow";
}

TEST(DocumentationIndexModel, InitialDisplayFindsEntryByTitleIgnoringCase) {
    DocumentationIndexModel model;
    EXPECT_FALSE(model.initialDisplayTarget(DocumentationInitialDisplay::bridge("Alert"))) << "not before loading";
    // The page numbers 3 and 5 identify the entry found. No reloadContent follows, so a target can
    // be looked up as soon as the result is set.
    model.setParserResult(indexOf({entry("Hidden", true, true, 3), entry("Alert", true, false, 5)}));
    auto target = model.initialDisplayTarget(DocumentationInitialDisplay::methodOrProperty("alert", "-present"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->entry.pageId, 5);
    // The member name is handed on as written, hyphen included; it is folded later, when it is
    // matched on the page.
    EXPECT_EQ(target->methodOrPropertyName, "-present");
    auto hidden = model.initialDisplayTarget(DocumentationInitialDisplay::bridge("hidden"));
    ASSERT_TRUE(hidden) << "deprecated entries are found even while hidden";
    EXPECT_FALSE(hidden->methodOrPropertyName);
    EXPECT_FALSE(model.initialDisplayTarget(DocumentationInitialDisplay::bridge("Nope")));
}

TEST(DocumentationIndexRows, DeprecationShowsVersionOnlyInTheList) {
    auto content = documentationIndexRowContent(entry("Old", true, true));
    ASSERT_TRUE(content.deprecation);
    EXPECT_NE(content.deprecation->find("1.0"), std::string::npos);
    // The message is left out of the list row; the page's own rows do show it.
    EXPECT_EQ(content.deprecation->find("gone"), std::string::npos);
    EXPECT_FALSE(documentationIndexRowContent(entry("New")).deprecation);
}

TEST(DocumentationDetailsModel, SectionsMapToInfoThenDetailsAndFollowTheSetting) {
    DocumentationDetailsModel model;
    EXPECT_EQ(model.numberOfSections(), 0u);
    // If the fixture can't be loaded, the variant holds another type and std::get throws, which
    // fails the test here.
    auto page = std::get<DocumentationDetails>(DocumentationPageParser::load(kPages, 5, 1));
    model.install(page, false);
    // Header, Notes (info), Methods, Properties; "Old" holds only deprecated entries.
    ASSERT_EQ(model.numberOfSections(), 4u);
    // Section 0 is the header, the info sections follow, and the details sections come last. With
    // one info section on this page, model section 2 is the first details section.
    EXPECT_EQ(model.rowKind(0), DocumentationDetailsModel::RowKind::header);
    EXPECT_EQ(model.numberOfRows(0), 1u);
    EXPECT_EQ(model.rowKind(1), DocumentationDetailsModel::RowKind::info);
    EXPECT_EQ(model.sectionTitle(1), "Notes");
    EXPECT_EQ(model.numberOfRows(1), 2u);
    EXPECT_EQ(model.sectionTitle(2), "Methods");
    EXPECT_EQ(model.numberOfRows(2), 1u) << "the deprecated addAction is hidden";
    EXPECT_EQ(model.nestedDetails(2, 0)->shortName, "present");
    EXPECT_FALSE(model.nestedDetails(1, 0)) << "an info row is no nested entry";
    EXPECT_FALSE(model.sectionTitle(0));
    // The height follows the title: a section without one takes no space, a titled one takes 30.
    EXPECT_EQ(model.headerHeight(0), 0);
    EXPECT_EQ(model.headerHeight(2), 30);
    // The footer separates a section from the next, so the last one has none. Which section is
    // last depends on the setting, since hidden sections don't count.
    EXPECT_EQ(model.footerHeight(2), 10);
    EXPECT_EQ(model.footerHeight(3), 0) << "the last section has no footer";
    // A nested row copies its declaration with the return type, not the name it shows.
    EXPECT_EQ(model.rowCopyText(2, 0), "present(): Promise<number>");
    EXPECT_FALSE(model.rowCopyText(0, 0)) << "the header offers its own copy";
    EXPECT_FALSE(model.rowCopyText(1, 0));

    // Switching the setting works on the installed page without loading it again. The section
    // "Old" returns, which makes five, and Methods regains addAction.
    model.updateActive(true);
    EXPECT_EQ(model.numberOfSections(), 5u);
    EXPECT_EQ(model.numberOfRows(2), 2u);
}

TEST(DocumentationDetailsModel, InitialDisplayMatchesShortNamesOnTheActivePage) {
    DocumentationDetailsModel model;
    EXPECT_FALSE(model.initialDisplayTarget("present")) << "no page yet";
    model.install(std::get<DocumentationDetails>(DocumentationPageParser::load(kPages, 5, 1)), false);
    struct Case {
        const char* name;
        const char* expected;
    };
    // Names are folded before they are compared, so "pre+sent" and "-PRESENT" both become
    // "present". The whole name must then match, which is why "presents" finds nothing.
    const std::vector<Case> cases = {{"present", "present"}, {"-PRESENT", "present"}, {"pre+sent", "present"},
                                     {"later-seven", "later seven"}, {"-add-action", nullptr} /* deprecated, hidden */,
                                     {"presents", nullptr}, {"deep-seven", nullptr} /* not on this level */};
    for (const auto& c : cases) {
        const auto* target = model.initialDisplayTarget(c.name);
        // A null target is turned into the text "(none)", so that a found and an absent member can
        // be compared and printed in the same way.
        EXPECT_EQ(target ? target->shortName : std::string("(none)"), c.expected ? c.expected : "(none)") << c.name;
    }
    model.updateActive(true);
    EXPECT_TRUE(model.initialDisplayTarget("-add-action")) << "found once deprecated entries show";
}

TEST(DocumentationDetailsModel, TitleShowsPastFiftyPoints) {
    EXPECT_FALSE(DocumentationDetailsModel::showsTitle(0));
    // The limit itself does not count: at exactly 50 the title is still hidden.
    EXPECT_FALSE(DocumentationDetailsModel::showsTitle(50));
    EXPECT_TRUE(DocumentationDetailsModel::showsTitle(50.5));
}

TEST(DocumentationDetailsRows, HeaderAndNestedTexts) {
    auto page = std::get<DocumentationDetails>(DocumentationPageParser::load(kPages, 5, 1));
    auto header = documentationHeaderContent(page);
    EXPECT_EQ(header.name, "Alert");
    EXPECT_EQ(header.headline, "Class");
    EXPECT_FALSE(header.showsReadOnly);
    EXPECT_FALSE(header.deprecation);
    // Read directly from the page and not through the model, so the deprecated entry is there
    // whatever the setting.
    auto deprecated = documentationNestedRowContent(page.detailsSections[0].details[1]);
    EXPECT_EQ(deprecated.title, "addAction(title)") << "rows show the long name";
    ASSERT_TRUE(deprecated.deprecation);
    EXPECT_NE(deprecated.deprecation->find("Use actions."), std::string::npos) << "pages show the message";
    EXPECT_TRUE(documentationNestedRowContent(page.detailsSections[1].details[0]).showsReadOnly);
}

TEST(DocumentationSettingsModel, RowsAndSizeFollowWhatIsAllowed) {
    using B = DocumentationSettingsModel::ButtonCell;
    using K = DocumentationSettingsModel::Section::Kind;
    struct Case {
        bool share, newWindow;
        std::vector<B> buttons;
        int height;
    };
    // The height is 130 with no button and grows by 90 for each one: 130, 220, 310. When both are
    // allowed, opening in a new window comes before sharing.
    const std::vector<Case> cases = {{false, false, {}, 130}, {false, true, {B::openInNewWindow}, 220},
                                     {true, false, {B::share}, 220}, {true, true, {B::openInNewWindow, B::share}, 310}};
    for (const auto& c : cases) {
        DocumentationSettingsModel model(c.share, c.newWindow);
        EXPECT_EQ(model.preferredWidth(), 320);
        EXPECT_EQ(model.preferredHeight(), c.height);
        // The switch for deprecated entries is present in each case and stays last, below any
        // buttons.
        EXPECT_EQ(model.sections.back().kind, K::showDeprecatedAPIs);
        if (c.buttons.empty()) {
            EXPECT_EQ(model.sections.size(), 1u);
        } else {
            // Two buttons share one section, so there are two sections whether one or both are
            // allowed.
            ASSERT_EQ(model.sections.size(), 2u);
            EXPECT_EQ(model.sections[0].buttons, c.buttons);
        }
    }
}

TEST(DocumentationHTML, KeepsTextAndSimpleStylesEscapesTheRest) {
    struct Case {
        const char* html;
        const char* markup;
    };
    // The result must be well-formed label markup whatever comes in: open tags are closed at the
    // end, stray closing tags are dropped, and loose signs are escaped. An unknown tag such as
    // span loses its tag but keeps its text, while a script goes with its content. Runs of white
    // space shrink to one space except inside pre. An unknown entity, or one for the zero
    // character, stays as visible text.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"<p>One</p><p>Two</p>", "One\n\nTwo"},
        {"Use <code>a &lt; b</code> &amp; more", "Use <tt>a &lt; b</tt> &amp; more"},
        {"<b>bold</b> <em>it</em>", "<b>bold</b> <i>it</i>"},
        {"line<br>next", "line\nnext"},
        {"<ul><li>a</li><li>b</li></ul>", "• a\n• b"},
        {"<a href=\"x\" onclick=\"y\">link</a>", "link"},
        {"<span foreground='red'>x</span>", "x"},
        {"a<script>alert(1)</script>b", "ab"},
        {"unclosed <b>bold", "unclosed <b>bold</b>"},
        {"stray </b> close", "stray close"},
        {"1 < 2 > 0 & \"q\"", "1 &lt; 2 &gt; 0 &amp; &quot;q&quot;"},
        {"&#233;&#xE9;&bogus;&#0;", "éé&amp;bogus;&amp;#0;"},
        {"  many   spaces\n\there ", "many spaces here"},
        {"<pre>a  b\nc</pre>", "<tt>a  b\nc</tt>"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(documentationMarkupFromHTML(c.html), std::string(c.markup)) << c.html;
    // Input that is not valid UTF-8 gives no value at all, which differs from the empty text that
    // empty input gives.
    EXPECT_FALSE(documentationMarkupFromHTML("\xff\xfe"));
}

}  // namespace
