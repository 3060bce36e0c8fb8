/*
 * Checks convertedFromHTML by its results: the plain text, the runs that style stretches of it,
 * and the Pango markup written from them. A run addresses the text by start and length, so a font
 * expectation means something only together with the text it covers.
 */
#include "Velmora/documentation/model/AttributedText.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {
std::string styledText(const AttributedText& text, std::size_t runIndex) {
    // at() throws on a missing run, so a wrong index fails the test.
    auto& run = text.runs.at(runIndex);
    // substr counts bytes, so start and length are taken as byte offsets into the UTF-8 text.
    return text.text.substr(run.start, run.length);
}
}  // namespace

TEST(HTMLText, BlanksAndLineBreaksSurviveAsInThePlainText) {
    auto converted = convertedFromHTML("a   b\nc", 15, 13, std::nullopt);
    ASSERT_TRUE(converted);
    // Three blanks: two non-breaking ones and one ordinary blank.
    EXPECT_EQ(converted->text, "a\xC2\xA0\xC2\xA0 b\nc");
    ASSERT_EQ(converted->runs.size(), 1u);
    EXPECT_EQ(converted->runs[0].font, (TextFont{TextFont::systemFamily, 15, false, false}));
    EXPECT_TRUE(converted->wrapsWords);
}

TEST(HTMLText, FontsFollowBoldItalicAndCode) {
    // Size 15 is for body text and 12 for code. Code inside strong takes the bold body font, as
    // "both" shows.
    auto converted = convertedFromHTML("Use <code>log(x)</code> or <strong><code>both</code></strong>, <em>not</em> &lt;this&gt;.", 15,
                                       12, Color(1, 0, 0, 1));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->text, "Use log(x) or both, not <this>.");
    struct Expected {
        const char* text;
        TextFont font;
    };
    const Expected expected[] = {
        {"Use ", {TextFont::systemFamily, 15, false, false}},
        {"log(x)", {TextFont::monospaceFamily, 12, false, false}},
        {" or ", {TextFont::systemFamily, 15, false, false}},
        {"both", {TextFont::systemFamily, 15, true, false}},
        {", ", {TextFont::systemFamily, 15, false, false}},
        {"not", {TextFont::systemFamily, 15, false, true}},
        {" <this>.", {TextFont::systemFamily, 15, false, false}},
    };
    // Stops here on a wrong count, because the loop indexes the runs.
    ASSERT_EQ(converted->runs.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(styledText(*converted, i), expected[i].text);
        EXPECT_EQ(converted->runs[i].font, expected[i].font);
        EXPECT_EQ(converted->runs[i].foregroundColor, Color(1, 0, 0, 1));
    }
    // Pango sizes are 1024ths of a point: 15 * 1024 = 15360. Position 0 means the markup starts
    // with this span.
    EXPECT_EQ(converted->pangoMarkup().find("<span font_family=\"Inter\" size=\"15360\" foreground=\"#FF0000\">Use </span>"), 0u);
}

TEST(HTMLText, ParagraphsBreakLinesAndInvalidTextGivesNothing) {
    auto converted = convertedFromHTML("<p>One</p><p>Two<br>Three</p>", 15, 13, std::nullopt);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->text, "One\nTwo\nThree");
    EXPECT_FALSE(converted->runs[0].foregroundColor);
    // The byte 0xFF never occurs in valid UTF-8.
    EXPECT_FALSE(convertedFromHTML("bad \xFF", 15, 13, std::nullopt));
}
