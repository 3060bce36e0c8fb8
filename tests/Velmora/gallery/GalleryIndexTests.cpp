// Reading the gallery index: every record, the fallback of unknown kinds with its one
// diagnostic line, the generated ids, URLs resolved against the index, and the failures
// that fail the whole index.

#include "Velmora/gallery/model/GalleryIndex.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace velmora {
namespace {

// The address each test passes as the place the index came from. Nothing is fetched from it:
// decode gets the body as text and uses this only to resolve relative URLs.
const std::string kIndexURL = "https://gallery.example/v1/index.json";

// A script object with the required keys, and `extra` merged in.
std::string script(const std::string& extra = "") {
    // The extra text goes in before the closing brace, with its comma added here. It may repeat a
    // required key: the repeated one then stands last, and the case with the malformed downloadURL
    // relies on that last value being the one read.
    return R"({"title":"T","icon":{"glyph":"rss","color":"red"},"downloadURL":"scripts/t.velmora")" +
           (extra.empty() ? "" : "," + extra) + "}";
}
// Both arguments are raw JSON text. Items is a comma separated run of objects without brackets,
// and layout can be something other than an object, which the failing cases use to pass a bare
// string.
std::string list(const std::string& items, const std::string& layout = R"({"type":"single"})") {
    return R"({"type":"scripts","layout":)" + layout + R"(,"items":[)" + items + "]}";
}
// Several sections are passed as one text, joined with commas by the caller.
std::string indexOf(const std::string& sections) { return R"({"sections":[)" + sections + "]}"; }

// Collects the diagnostic lines written while it lives. Installing one replaces the receiver set
// before, and destroying one removes the current receiver, so two should not overlap.
class Diagnostics {
public:
    Diagnostics() {
        setGalleryDiagnostics([this](const std::string& line) { lines.push_back(line); });
    }
    // The installed callback holds a pointer to this object. Left in place, the next unknown kind
    // read in a later test would write into a destroyed vector.
    ~Diagnostics() { setGalleryDiagnostics(nullptr); }
    std::vector<std::string> lines;
};

struct FailingCase {
    const char* name;
    std::string body;
    const char* messagePart;  // the key the error names
};

// Each body has one thing wrong, and decode has to throw for it instead of returning the records
// that were fine. Only GalleryDecodingError is caught, so another exception type fails the test as
// well.
TEST(GalleryIndexTests, AStructuralErrorAnywhereFailsTheWholeIndexAndNamesTheKey) {
    // The expected text is either a key in quotes, such as "type", or a path with positions
    // counted from zero, such as sections[0].title. The last case puts a good section before the
    // bad one and expects sections[1].items[0].title, so one bad record late in the document still
    // discards the sections before it.
    const std::vector<FailingCase> cases = {
        {"empty body", "", "empty"},
        {"not json", "<html>", "not a JSON document"},
        {"top level array", "[]", "top level"},
        {"no sections", "{}", "\"sections\""},
        {"sections null", R"({"sections":null})", "\"sections\""},
        {"section not an object", indexOf("5"), "sections[0]"},
        {"type missing (capital Type)", indexOf(R"({"Type":"links","items":[]})"), "\"type\""},
        {"type a number", indexOf(R"({"type":3})"), "\"type\""},
        {"title a number", indexOf(R"({"type":"links","title":3,"items":[]})"), "sections[0].title"},
        {"layout a string", indexOf(list(script(), R"("single")")), "sections[0].layout"},
        {"layout type null", indexOf(list(script(), R"({"type":null})")), "\"type\""},
        {"script without downloadURL", indexOf(list(R"({"title":"T","icon":{"color":"red"}})")), "\"downloadURL\""},
        {"script without color", indexOf(list(R"({"title":"T","icon":{"glyph":"rss"},"downloadURL":"x"})")), "\"color\""},
        {"downloadURL no URL", indexOf(list(script(R"("downloadURL":"http://a b")"))), "downloadURL"},
        {"images an object", indexOf(list(script(R"("images":{})"))), "images"},
        {"size as text", indexOf(list(script(R"("images":[{"url":"i.png","size":{"width":"640","height":1136}}])"))), "width"},
        {"link without url", indexOf(R"({"type":"links","items":[{"title":"L"}]})"), "\"url\""},
        {"link icon a string", indexOf(R"({"type":"links","items":[{"title":"L","url":"u","icon":"system"}]})"), "icon"},
        {"link icon without type", indexOf(R"({"type":"links","items":[{"title":"L","url":"u","icon":{}}]})"), "\"type\""},
        {"system icon with a name only",
         indexOf(R"({"type":"links","items":[{"title":"L","url":"u","icon":{"type":"system","name":"x"}}]})"), "\"text\""},
        {"openInApp a string", indexOf(R"({"type":"links","items":[{"title":"L","url":"u","openInApp":"no"}]})"), "openInApp"},
        {"image item without contentType", indexOf(R"({"type":"featured","items":[{"type":"image"}]})"), "\"contentType\""},
        {"script picture without script",
         indexOf(R"({"type":"featured","items":[{"type":"image","contentType":"script","image":{"url":"i","size":{"width":1,"height":1}},"url":"u"}]})"),
         "\"script\""},
        {"bad record in the last section", indexOf(list(script()) + "," + list(R"({"title":5})")), "sections[1].items[0].title"},
    };
    for (const auto& c : cases) {
        // Adds the case name to any failure below, as all cases share the same two checks.
        SCOPED_TRACE(c.name);
        try {
            GalleryIndex::decode(c.body, kIndexURL);
            // Reached only when decode returned, which is the failure here.
            ADD_FAILURE() << "decoded";
        } catch (const GalleryDecodingError& error) {
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos) << error.what();
        }
    }
}

// A kind that is not recognised is no error: reading goes on and one line names the type and the
// raw value. The literal word unknown takes the same path without a line.
TEST(GalleryIndexTests, UnknownKindsFallBackWithOneLineAndTheWordUnknownSilently) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> lines;
    };
    // Several bodies would be structural errors if the kind were known: items is the number 5, a
    // featured item has no script, an icon has a number as its text. They pass because the other
    // keys of an unknown kind are not read. Matching is exact, so Script with a capital is
    // unknown, and an empty type is reported with nothing after the colon.
    const std::vector<Case> cases = {
        {"unknown section, malformed items not read", indexOf(R"({"type":"unknown","items":5})"), {}},
        {"carousel section", indexOf(R"({"type":"carousel"})"), {"Failed decoding Velmora.GallerySectionType with raw value: carousel"}},
        {"quad layout", indexOf(list(script(), R"({"type":"quad"})")),
         {"Failed decoding Velmora.GalleryScriptListSectionLayoutType with raw value: quad"}},
        {"unknown layout", indexOf(list(script(), R"({"type":"unknown"})")), {}},
        {"Script in capitals", indexOf(R"({"type":"featured","items":[{"type":"Script"}]})"),
         {"Failed decoding Velmora.GalleryFeaturedItemType with raw value: Script"}},
        {"empty item type", indexOf(R"({"type":"featured","items":[{"type":""}]})"),
         {"Failed decoding Velmora.GalleryFeaturedItemType with raw value: "}},
        {"video content", indexOf(R"({"type":"featured","items":[{"type":"image","contentType":"video"}]})"),
         {"Failed decoding Velmora.FeaturedGalleryItemContentType with raw value: video"}},
        {"emoji icon with nothing else",
         indexOf(R"({"type":"links","items":[{"title":"L","url":"u","icon":{"type":"emoji","text":5}}]})"),
         {"Failed decoding Velmora.GalleryLinkIconType with raw value: emoji"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new collector for each case, so that lines from one body are not counted for the next.
        Diagnostics diagnostics;
        EXPECT_NO_THROW(GalleryIndex::decode(c.body, kIndexURL));
        // Comparing the whole vector also catches a line written twice or a line where none is
        // expected.
        EXPECT_EQ(diagnostics.lines, c.lines);
    }
    // Receives the line that the quad layout below writes. Its content was checked in the table
    // above.
    Diagnostics quiet;
    auto index = GalleryIndex::decode(indexOf(list(script(), R"({"type":"quad"})")), kIndexURL);
    // Only the layout falls back, to the double one. The section stays a script list and keeps its
    // items.
    EXPECT_EQ(std::get<GalleryScriptListSectionData>(index.sections[0].value).layout, GalleryScriptListSectionLayout::double_);
}

TEST(GalleryIndexTests, ScriptRecordsReadOptionalKeysDefaultsAndResolvedURLs) {
    // The first record gives null for its optional keys, which has to read the same as leaving
    // them out. The second fills them, to show the values that are kept and those that are
    // replaced.
    auto index = GalleryIndex::decode(
        indexOf(list(script(R"("id":"mine","images":null,"links":null,"subtitle":null)") + "," +
                     R"({"title":"Full","subtitle":"S","description":"D","icon":{"glyph":"Address-Book","color":"sky"},)"
                     R"("downloadURL":"https://cdn.example/f.velmora","shareURL":"https://velmora.app/gallery/full",)"
                     R"("images":[{"url":"../img/a.png","size":{"width":0,"height":1}},{"url":"b.png","size":{"width":-0.0,"height":1}}],)"
                     R"("links":[{"title":"L","url":"https://docs.velmora.app/"}]})")),
        kIndexURL);
    // A reference into index, which therefore has to stay alive while the items are checked.
    const auto& items = std::get<GalleryScriptListSectionData>(index.sections[0].value).items;
    ASSERT_EQ(items.size(), 2u);
    const auto& bare = items[0];
    // The id is generated, and the one in the document is ignored. Its 36 characters are 32 upper
    // case hexadecimal digits and four hyphens, in groups of 8, 4, 4, 4 and 12.
    EXPECT_EQ(bare.id.size(), 36u);
    EXPECT_NE(bare.id, "mine");
    EXPECT_TRUE(std::regex_match(bare.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_FALSE(bare.subtitle);
    EXPECT_FALSE(bare.shareURL);
    EXPECT_TRUE(bare.images.empty());
    EXPECT_TRUE(bare.links.empty());
    // A relative address replaces the last part of the index's address: index.json gives way to
    // scripts/t.velmora and the v1 folder stays.
    EXPECT_EQ(bare.downloadURL, "https://gallery.example/v1/scripts/t.velmora");
    EXPECT_EQ(bare.icon.glyph.rawValue(), "rss");
    const auto& full = items[1];
    EXPECT_EQ(full.icon.glyph, ScriptIconGlyph::magic()) << "a glyph name differing in case falls back";
    EXPECT_EQ(full.icon.color, "sky");
    // An absolute address is kept, even on another host.
    EXPECT_EQ(full.downloadURL, "https://cdn.example/f.velmora");
    // The two dots climb out of v1, so the img folder sits next to it and not inside it.
    EXPECT_EQ(full.images[0].url, "https://gallery.example/img/a.png");
    EXPECT_EQ(full.images[0].size, full.images[1].size) << "0 and -0 wide compare equal";
    // Equality cannot tell 0 from -0.0, so the sign bit is read to show that the number was taken
    // over unchanged.
    EXPECT_TRUE(std::signbit(full.images[1].size.width));
    // The link says nothing about openInApp, and a missing value means true.
    EXPECT_TRUE(full.links[0].openInApp);
    EXPECT_EQ(full.shareURL, "https://velmora.app/gallery/full");
}

TEST(GalleryIndexTests, GlyphsThatCannotBeReadFallBackToMagicForThatScriptOnly) {
    // Each fragment carries its own closing comma, because it is pasted in front of the color key.
    // The empty one leaves the glyph key out. The last names magic itself, so the fallback and the
    // real name give the same glyph.
    for (const char* glyph : {"", R"("glyph":null,)", R"("glyph":7,)", R"("glyph":"no-such-glyph",)", R"("glyph":"magic",)"}) {
        SCOPED_TRACE(glyph);
        auto index = GalleryIndex::decode(
            indexOf(list(R"({"title":"A","icon":{)" + std::string(glyph) + R"("color":"red"},"downloadURL":"a"},)" + script())),
            kIndexURL);
        const auto& items = std::get<GalleryScriptListSectionData>(index.sections[0].value).items;
        EXPECT_EQ(items[0].icon.glyph, ScriptIconGlyph::magic());
        // The second script is well formed. It keeps its own glyph, so the fallback does not
        // spread to other records or fail the index.
        EXPECT_EQ(items[1].icon.glyph.rawValue(), "rss");
    }
}

// Ids are made while reading and take part in comparison, so the same body read twice gives
// sections that differ. Code that compares two readings cannot use this equality to find unchanged
// scripts.
TEST(GalleryIndexTests, EveryReadingGivesNewIdsSoTwoReadingsNeverCompareEqual) {
    const std::string body = indexOf(list(script()) + R"(,{"type":"featured","id":"x","items":[{"type":"script","script":)" +
                                     script() + "}]}");
    auto first = GalleryIndex::decode(body, kIndexURL);
    auto second = GalleryIndex::decode(body, kIndexURL);
    ASSERT_EQ(first.sections.size(), 2u);
    EXPECT_NE(first.sections[0], second.sections[0]);
    // A featured section's own id key is ignored just like a script's.
    EXPECT_NE(std::get<GalleryFeaturedSectionData>(first.sections[1].value).id, "x");
    const std::string links = indexOf(R"({"type":"links","items":[{"title":"L","url":"u"}]})");
    // Link items carry nothing generated that counts in comparison, so equal text gives equal
    // items. Both indexes are temporaries that live until the end of the whole comparison, which
    // is why reaching into them here is valid.
    EXPECT_EQ(std::get<GalleryLinksSectionData>(GalleryIndex::decode(links, kIndexURL).sections[0].value).items,
              std::get<GalleryLinksSectionData>(GalleryIndex::decode(links, kIndexURL).sections[0].value).items);
}

TEST(GalleryIndexTests, FeaturedItemsAndTheirContentTypes) {
    // The first three items differ in openInApp: left out, null and false. The fourth is a script
    // item with a stray contentType, which must not turn it into a picture.
    auto index = GalleryIndex::decode(
        indexOf(R"({"type":"featured","items":[)"
                R"({"type":"image","contentType":"url","image":{"url":"i.png","size":{"width":2,"height":1}},"url":"https://a.example/"},)"
                R"({"type":"image","contentType":"url","image":{"url":"i.png","size":{"width":2,"height":1}},"url":"https://a.example/","openInApp":null},)"
                R"({"type":"image","contentType":"url","image":{"url":"i.png","size":{"width":2,"height":1}},"url":"mailto:a@b.example","openInApp":false},)"
                R"({"type":"script","contentType":"url","script":)" + script() + "}]}"),
        kIndexURL);
    const auto& items = std::get<GalleryFeaturedSectionData>(index.sections[0].value).items;
    // Both std::get calls throw when the item is not a picture or its content is not a URL, so the
    // lambda also checks the kind of each item it reads.
    auto urlItem = [&](std::size_t i) {
        return std::get<GalleryFeaturedImageItem::URLContentType>(std::get<GalleryFeaturedImageItem>(items[i].value).content);
    };
    EXPECT_TRUE(urlItem(0).openInApp);
    // Null counts as left out, so the default of true applies here too.
    EXPECT_TRUE(urlItem(1).openInApp);
    EXPECT_FALSE(urlItem(2).openInApp);
    // The picture's address is resolved against the index in the same way as a script's download
    // address.
    EXPECT_EQ(urlItem(0).image.url, "https://gallery.example/v1/i.png");
    ASSERT_NE(items[3].featuredScript(), nullptr);
}

// The same share URL stands on three scripts: one inside a picture item, one featured and one
// listed. Their subtitles tell which was found. The picture comes first in the document and is
// still passed over, and the featured script wins over the listed one after it.
TEST(GalleryIndexTests, TheShareURLSearchTakesTheFirstFeaturedScriptAndNeverAPicture) {
    const std::string share = R"("shareURL":"https://velmora.app/gallery/x")";
    auto index = GalleryIndex::decode(
        indexOf(R"({"type":"featured","items":[{"type":"image","contentType":"script","image":{"url":"i","size":{"width":1,"height":1}},"script":)" +
                script(share + R"(,"subtitle":"picture")") + R"(},{"type":"script","script":)" + script(share + R"(,"subtitle":"featured")") +
                "}]}," + list(script(share + R"(,"subtitle":"listed")"))),
        kIndexURL);
    const auto* found = index.script("https://velmora.app/gallery/x");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->subtitle, "featured");
    // An address that no script carries gives a null pointer, not an exception.
    EXPECT_EQ(index.script("https://velmora.app/gallery/y"), nullptr);

    // With nothing but the picture left, the search finds nothing, so a picture's script is not
    // used even as a last choice.
    auto onlyPicture = GalleryIndex::decode(
        indexOf(R"({"type":"featured","items":[{"type":"image","contentType":"script","image":{"url":"i","size":{"width":1,"height":1}},"script":)" +
                script(share) + "}]}"),
        kIndexURL);
    EXPECT_EQ(onlyPicture.script("https://velmora.app/gallery/x"), nullptr);
}

// The code is read as a hexadecimal number, and the result is that character in UTF-8, or nothing
// when the text is not a usable code.
TEST(GalleryIndexTests, FontAwesomeCharactersComeFromSixteenBitHexadecimalCodesOnly) {
    struct Case {
        const char* unicode;
        std::optional<std::string> character;
    };
    // Letter case and a leading plus are accepted, and -0 is zero. That gives a string holding one
    // NUL byte, built with an explicit length because the plain literal would be taken as empty.
    // 1f600 and 110000 need more than 16 bits, d83d is half of a surrogate pair and no character
    // by itself, and prefixes, inner spaces, negative values and empty text are refused.
    const std::vector<Case> cases = {
        {"f099", "\uF099"}, {"F099", "\uF099"}, {"+f099", "\uF099"}, {"-0", std::string("\0", 1)},
        {"0xf099", std::nullopt}, {"U+F099", std::nullopt}, {"", std::nullopt}, {"1f600", std::nullopt},
        {"d83d", std::nullopt}, {"f0 99", std::nullopt}, {"-f099", std::nullopt}, {"110000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unicode);
        EXPECT_EQ(GalleryLink::Icon::character(c.unicode), c.character);
    }
}

// The scheme decides, compared without regard to case, as the capital HTTPS address shows.
TEST(GalleryIndexTests, OnlyWebPagesAndMailLeaveTheAppAsLinks) {
    for (const char* url : {"https://a.example/", "http://a.example/", "mailto:a@b.example", "HTTPS://A.EXAMPLE/"})
        EXPECT_TRUE(galleryLinkOpensOutside(url)) << url;
    // Anything else is refused, including the app's own velmora scheme and a relative address,
    // which has no scheme at all.
    for (const char* url : {"file:///etc/passwd", "velmora:///run?scriptName=x", "javascript:alert(1)", "ssh://a", "relative"})
        EXPECT_FALSE(galleryLinkOpensOutside(url)) << url;
}

// Reads the real index from the folder named by the environment variable VELMORA_GALLERY_SOURCE,
// which has to be set for this test. A change to the gallery's sections or to the planets entry
// needs a matching change here.
TEST(GalleryIndexTests, TheRepositorysGalleryReadsWithEverySectionLayout) {
    Diagnostics diagnostics;
    auto index = GalleryIndex::decode(test::readFile(std::string(std::getenv("VELMORA_GALLERY_SOURCE")) + "/v1/index.json"),
                                      "http://127.0.0.1:1/v1/index.json");
    std::vector<std::string> kinds;
    // A section of an unknown kind matches none of the three checks and adds nothing, so it would
    // show up as a list that is too short or, if it came extra, through the diagnostics below.
    for (const auto& section : index.sections) {
        if (std::holds_alternative<GalleryFeaturedSectionData>(section.value)) kinds.push_back("featured");
        if (const auto* list = std::get_if<GalleryScriptListSectionData>(&section.value)) kinds.push_back(galleryLayoutName(list->layout));
        if (std::holds_alternative<GalleryLinksSectionData>(section.value)) kinds.push_back("links");
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"featured", "single", "double", "triple", "links"}));
    // No line means that no kind in the published index fell back because its name was not
    // recognised.
    EXPECT_TRUE(diagnostics.lines.empty());
    const auto* planets = index.script("https://velmora.app/gallery/planets-table");
    ASSERT_NE(planets, nullptr);
    // The address is built from the URL passed to decode, not from the folder the text was read
    // from.
    EXPECT_EQ(planets->downloadURL, "http://127.0.0.1:1/v1/scripts/planets-table.velmora");
    // An unknown glyph name would read as magic, so this also proves that globe is in the glyph
    // table.
    EXPECT_EQ(planets->icon.glyph.rawValue(), "globe");
}

}  // namespace
}  // namespace velmora
