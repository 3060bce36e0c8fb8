// The documentation's inline marks as labels show them: code in the monospaced font,
// bold and emphasis in their faces, the marks themselves never shown, and text that
// could be read as markup shown as written.

#include "Velmora/documentation/model/DocumentationProse.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(DocumentationProse, InlineMarksBecomeStyledRunsWithoutTheirMarks) {
    struct Case {
        const char* name;
        std::string text;
        std::string markup;
    } cases[] = {
        {"plain text", "Draws the symbol.", "Draws the symbol."},
        {"code span", "Set by `applyFont` or `imageSize`.",
         "Set by <span font_family=\"monospace\">applyFont</span> or <span font_family=\"monospace\">imageSize</span>."},
        {"bold and emphasis", "**Needs** a *running* server",
         "<span weight=\"bold\">Needs</span> a <span style=\"italic\">running</span> server"},
        {"stars inside code stay", "`a * b`", "<span font_family=\"monospace\">a * b</span>"},
        {"markup characters are text", "a < b & `<i>`", "a &lt; b &amp; <span font_family=\"monospace\">&lt;i&gt;</span>"},
        {"an open code span ends with the text", "see `Image", "see <span font_family=\"monospace\">Image</span>"},
        {"no text", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(documentationProseMarkup(c.text), c.markup) << c.name;
}

TEST(DocumentationProse, TextThatIsNotUTF8ShowsEscapedAndValid) {
    const std::string markup = documentationProseMarkup(std::string("bad \xff <b>", 9));
    EXPECT_EQ(markup.find('\xff'), std::string::npos);
    EXPECT_NE(markup.find("&lt;b&gt;"), std::string::npos);
    EXPECT_EQ(markup.find('`'), std::string::npos);
}

}  // namespace
}  // namespace velmora
