// The What's New screen's rows and title fading, and the links found in its notes.

#include "Velmora/whatsnew/model/WhatsNewViewModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// One decoded document covers a titled section, a titled one without rows and an untitled one, so
// the indexes below depend on the order of the JSON.
TEST(WhatsNewViewModel, RowsCarryTheirLabelColourAndLinks) {
    auto text = WhatsNewText::decode(R"({"version": "1.0.0", "sections": [
        {"title": "Highlights", "body": [
            {"type": "new", "text": "Widgets <b>now</b> refresh."},
            {"type": "general", "text": "See https://velmora.app/notes."}]},
        {"title": "Empty", "body": []},
        {"body": [{"type": "bugfix", "text": "Fixed"}, {"type": "deprecated", "text": "Old"}, {"type": "removed", "text": "Gone"}]}]})");
    WhatsNewViewModel model(text, true);
    // ASSERT rather than EXPECT, because the lines below index into the sections and must not run
    // when one is absent.
    ASSERT_EQ(model.sections().size(), 3u);
    EXPECT_EQ(model.sections()[0].header, "Highlights");
    EXPECT_EQ(model.sections()[1].header, "Empty");
    EXPECT_TRUE(model.sections()[1].rows.empty());
    EXPECT_FALSE(model.sections()[2].header);

    const auto& added = model.sections()[0].rows[0];
    EXPECT_EQ(added.label, "New");
    EXPECT_EQ(added.labelColor, "blue");
    // Tags in the note text come out escaped, so they show literally; only the label's span is
    // real markup.
    EXPECT_EQ(added.markup(false), "<span foreground=\"#007AFF\" weight=\"medium\">New: </span>Widgets &lt;b&gt;now&lt;/b&gt; refresh.");
    // Under the dark appearance the label takes the dark colour of its name.
    EXPECT_EQ(added.markup(true), "<span foreground=\"#0A84FF\" weight=\"medium\">New: </span>Widgets &lt;b&gt;now&lt;/b&gt; refresh.");
    const auto& general = model.sections()[0].rows[1];
    EXPECT_FALSE(general.label);
    // A general row has no label, so its markup starts directly with the text, and the full stop
    // stays outside the link.
    EXPECT_EQ(general.markup(true), "See <a href=\"https://velmora.app/notes\">https://velmora.app/notes</a>.");
    std::vector<std::optional<std::string>> colors;
    for (const auto& row : model.sections()[2].rows) colors.push_back(row.labelColor);
    EXPECT_EQ(colors, (std::vector<std::optional<std::string>>{"green", "warning", "destructive"}));
    std::vector<std::string> dark;
    // 26 characters reach just past the closing quote of the colour, leaving weight and label out
    // of the comparison.
    for (const auto& row : model.sections()[2].rows) dark.push_back(row.markup(true).substr(0, 26));
    EXPECT_EQ(dark, (std::vector<std::string>{"<span foreground=\"#30D158\"", "<span foreground=\"#FFD60A\"",
                                              "<span foreground=\"#FF453A\""}));
}

TEST(WhatsNewViewModel, TheTitleViewShowsFromTheTopDown) {
    WhatsNewViewModel model(WhatsNewText::decode(R"({"version": "1.0.0", "sections": []})"), false);
    EXPECT_FALSE(model.titleViewVisible()) << "hidden before any scroll";
    // Offset 0 already counts as visible, so the hidden state above comes from no scroll having
    // been reported, not from a starting offset of 0.
    model.didScroll(0);
    EXPECT_TRUE(model.titleViewVisible());
    model.didScroll(-4);
    EXPECT_FALSE(model.titleViewVisible());
    // Visibility follows the latest offset, so it returns after a negative one.
    model.didScroll(120);
    EXPECT_TRUE(model.titleViewVisible());
    EXPECT_FALSE(model.showsCloseButton());
}

TEST(FindLinks, KeepsSentencePunctuationOut) {
    // The pair is start and exclusive end: the link's 12 characters occupy 2 to 13, and the comma
    // sits at 14.
    EXPECT_EQ(findLinks("a http://x.y/z, b"), (std::vector<std::pair<std::size_t, std::size_t>>{{2, 14}}));
    // A scheme followed directly by a space is no link.
    EXPECT_TRUE(findLinks("https:// nothing").empty());
}

}  // namespace
}  // namespace velmora
