/*
 * Pins the icon catalogue, its search terms, the glyph search and the categories to exact
 * contents. A glyph is reached by its name or its position, and both lead to the same code point,
 * UTF-8 text and list of search terms; the search filters a list of glyphs by those terms, and the
 * categories group glyphs into lists. Several tests walk the whole catalogue and compare totals
 * and histograms, so adding, renaming or dropping one entry shifts several numbers at once.
 * Results are mostly compared as names, which keeps failures readable.
 */
#include "VelmoraKit/glyphs/GlyphSearch.h"
#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "VelmoraKit/glyphs/ScriptIconGlyphCategory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

using namespace velmora;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Keeps order and repeats, which the callers rely on: some compare whole result lists, and one
// looks for a glyph listed twice in a row.
std::vector<std::string> names(const std::vector<ScriptIconGlyph>& glyphs) {
    std::vector<std::string> result;
    for (auto g : glyphs) result.emplace_back(g.rawValue());
    return result;
}

// One expected catalogue entry. The position counts from 0 in catalogue order, and utf8 is the
// three-byte encoding of codePoint: 0xF641 becomes EF 99 81.
struct TellingRow {
    std::size_t position;
    const char* name;
    char32_t codePoint;
    const char* utf8;
};

// The rows include both ends of the catalogue, 0 and 810, and both ends of the code point range,
// 0xF000 and 0xF6AD, where an off-by-one error would show first.
const TellingRow kTellingRows[] = {
    {0, "ad", 0xF641, "\xEF\x99\x81"},
    {1, "address-book", 0xF2B9, "\xEF\x8A\xB9"},
    {3, "adjust", 0xF042, "\xEF\x81\x82"},
    {11, "american-sign-language-interpreting", 0xF2A3, "\xEF\x8A\xA3"},
    {304, "font-awesome-logo-full", 0xF4E6, "\xEF\x93\xA6"},
    {318, "glass-martini", 0xF000, "\xEF\x80\x80"},
    {444, "magic", 0xF0D0, "\xEF\x83\x90"},
    {492, "music", 0xF001, "\xEF\x80\x81"},
    {810, "yin-yang", 0xF6AD, "\xEF\x9A\xAD"},
};

}  // namespace

TEST(ScriptIconGlyph, TellingRowsResolveByNameAndPosition) {
    for (const auto& row : kTellingRows) {
        SCOPED_TRACE(row.name);
        auto glyph = ScriptIconGlyph::fromRawValue(row.name);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->position(), row.position);
        EXPECT_EQ(glyph->rawValue(), row.name);
        EXPECT_EQ(glyph->codePoint(), row.codePoint);
        EXPECT_EQ(glyph->unicode(), std::string_view(row.utf8));
        EXPECT_EQ(ScriptIconGlyph::atPosition(row.position), *glyph);
    }
    EXPECT_EQ(ScriptIconGlyph::magic().rawValue(), "magic");
    EXPECT_EQ(ScriptIconGlyph::magic().position(), 444u);
}

TEST(ScriptIconGlyph, NamesThatAreNotExactlyACatalogNameGiveNone) {
    // Lookup does no trimming, case folding or respelling. "addressBook" and "fontAwesomeLogoFull"
    // fail although "address-book" and "font-awesome-logo-full" exist.
    const char* rejected[] = {"Magic", " magic", "magic ", "", "addressBook", "address_book", "ADDRESS-BOOK",
                              "prefix-magic", "fontAwesomeLogoFull"};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ScriptIconGlyph::fromRawValue(text));
    }
    // A one-word name is its own case name.
    EXPECT_TRUE(ScriptIconGlyph::fromRawValue("anchor"));
    // Positions run from 0 to 810, so 811 is the first one outside. Unlike an unknown name, it
    // throws instead of giving an empty result.
    EXPECT_THROW(ScriptIconGlyph::atPosition(811), std::out_of_range);
}

TEST(ScriptIconGlyph, CatalogIsOrderedBytewiseWithDistinctCharactersInThePrivateUseBlocks) {
    auto all = ScriptIconGlyph::allCases();
    ASSERT_EQ(all.size(), 811u);
    EXPECT_EQ(all.front().rawValue(), "ad");
    EXPECT_EQ(all.back().rawValue(), "yin-yang");
    // Sorting compares bytes, not words as a dictionary would.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto a, auto b) { return a.rawValue() < b.rawValue(); }));

    // The hyphen is 0x2D and sorts before any letter, so "book-open" and "book-reader" come ahead
    // of "bookmark". An order that skips hyphens would put "bookmark" second.
    auto book = ScriptIconGlyph::fromRawValue("book")->position();
    EXPECT_THAT(names({all.begin() + book, all.begin() + book + 4}),
                ElementsAre("book", "book-open", "book-reader", "bookmark"));

    std::set<char32_t> codePoints;
    std::map<unsigned, int> blocks;
    std::map<int, int> wordCounts;
    for (auto glyph : all) {
        EXPECT_EQ(ScriptIconGlyph::fromRawValue(glyph.rawValue()), glyph) << glyph.rawValue();
        codePoints.insert(glyph.codePoint());
        // Dropping the low byte leaves the block: 0xF641 counts under 0xF6. The seven expected
        // counts add up to 811, so no glyph lies outside these blocks.
        blocks[glyph.codePoint() >> 8]++;
        // One more than the number of hyphens is the number of words: "font-awesome-logo-full" has
        // three hyphens and counts under 4.
        wordCounts[int(std::count(glyph.rawValue().begin(), glyph.rawValue().end(), '-')) + 1]++;
        // The ready-made UTF-8 must be the encoding of the code point.
        auto u = glyph.unicode();
        // The decoding below reads three bytes, so the length has to be settled first.
        ASSERT_EQ(u.size(), 3u);
        // The lead byte carries four bits of the code point and the other two carry six each. For
        // EF 81 82 that is 0xF000 + 0x40 + 0x02 = 0xF042.
        char32_t decoded = (char32_t(u[0] & 0x0F) << 12) | (char32_t(u[1] & 0x3F) << 6) | char32_t(u[2] & 0x3F);
        EXPECT_EQ(decoded, glyph.codePoint()) << glyph.rawValue();
    }
    // A set drops repeats, so 811 entries mean that no two glyphs share a character.
    EXPECT_EQ(codePoints.size(), 811u);
    EXPECT_EQ(*codePoints.begin(), 0xF000u);
    EXPECT_EQ(*codePoints.rbegin(), 0xF6ADu);
    EXPECT_EQ(blocks, (std::map<unsigned, int>{{0xF0, 183}, {0xF1, 137}, {0xF2, 115}, {0xF3, 36},
                                               {0xF4, 87}, {0xF5, 198}, {0xF6, 55}}));
    EXPECT_EQ(wordCounts, (std::map<int, int>{{1, 353}, {2, 373}, {3, 73}, {4, 12}}));
}

TEST(ScriptIconGlyph, HashesAndEqualityFollowTheName) {
    // Looking a glyph up by name and taking it from its named accessor must give equal values with
    // equal hashes; if either differed, the set would hold three.
    std::unordered_set<ScriptIconGlyph> set;
    set.insert(*ScriptIconGlyph::fromRawValue("magic"));
    set.insert(ScriptIconGlyph::magic());
    set.insert(*ScriptIconGlyph::fromRawValue("music"));
    EXPECT_EQ(set.size(), 2u);
}

TEST(ScriptIconGlyph, CodesAsItsNameAndRejectsAnythingElse) {
    auto glyph = nlohmann::json("font-awesome-logo-full").get<ScriptIconGlyph>();
    EXPECT_EQ(glyph.position(), 304u);
    EXPECT_EQ(nlohmann::json(glyph), nlohmann::json("font-awesome-logo-full"));

    auto decodedInObject = nlohmann::json::parse(R"({"glyph": "address-book"})").at("glyph").get<ScriptIconGlyph>();
    EXPECT_EQ(decodedInObject.rawValue(), "address-book");

    // The two failures are of different types: a string that is no catalogue name raises the
    // library's own error, while a value that isn't a string raises the JSON library's type error.
    // The number 444 is the position of "magic" and still isn't accepted.
    EXPECT_THROW(nlohmann::json("xmagic").get<ScriptIconGlyph>(), ScriptIconGlyphDecodingError);
    EXPECT_THROW(nlohmann::json(444).get<ScriptIconGlyph>(), nlohmann::json::type_error);
}

TEST(ScriptIconGlyphSearchTerms, TellingRowsAreExact) {
    struct Row {
        const char* glyph;
        std::vector<std::string> words;
    };
    // The glyph's own name leads and the remaining words follow in byte order, so "$" and "LOL"
    // come before lowercase words and "log in" before "login". Repeats are part of the data and
    // must stay: "scissors" appears twice for "cut", and "laugh" lists its own name again.
    const Row rows[] = {
        {"ad", {"ad"}},
        {"adjust", {"adjust", "contrast"}},
        {"align-center", {"align-center", "middle", "text"}},
        {"american-sign-language-interpreting", {"american-sign-language-interpreting"}},
        {"cut", {"cut", "scissors", "scissors"}},
        {"dollar-sign", {"dollar-sign", "$", "dollar-sign", "money", "price", "usd"}},
        {"file-archive", {"file-archive", ".zip", "bundle", "compress", "compression", "download", "zip"}},
        {"globe", {"globe", "all", "coordinates", "country", "earth", "global", "gps", "language", "localize",
                   "location", "map", "online", "place", "planet", "translate", "travel", "world"}},
        {"haykal", {"haykal", "bahai", "bah\xC3\xA1'\xC3\xAD", "star"}},
        {"laugh", {"laugh", "LOL", "emoticon", "face", "laugh"}},
        {"sign-in-alt", {"sign-in-alt", "arrow", "enter", "join", "log in", "login", "sign in", "sign up", "sign-in",
                         "signin", "signup"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.glyph);
        EXPECT_EQ(ScriptIconGlyph::fromRawValue(row.glyph)->searchTerms(), row.words);
    }
}

TEST(ScriptIconGlyphSearchTerms, ListsFollowTheCatalogRules) {
    std::size_t total = 0;
    std::map<std::size_t, int> lengths;
    for (auto glyph : ScriptIconGlyph::allCases()) {
        auto words = glyph.searchTerms();
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front(), glyph.rawValue());
        // The check starts at the second word because the leading name needn't fit the order:
        // "cut" happens to, "sign-in-alt" doesn't. Skipping one element is valid only since the
        // list was found not to be empty.
        EXPECT_TRUE(std::is_sorted(words.begin() + 1, words.end())) << glyph.rawValue();
        total += words.size();
        lengths[words.size()]++;
    }
    EXPECT_EQ(total, 3052u);
    // Keys are list lengths, values the number of glyphs with that length. 249 glyphs have nothing
    // but their name, and the single list of 17 is that of "globe". The values add up to 811, and
    // length times count adds up to the 3052 above.
    EXPECT_EQ(lengths, (std::map<std::size_t, int>{{1, 249}, {2, 90}, {3, 88}, {4, 105}, {5, 98}, {6, 72}, {7, 37},
                                                   {8, 25}, {9, 3}, {10, 10}, {11, 14}, {12, 9}, {13, 2}, {15, 2},
                                                   {16, 6}, {17, 1}}));
    // A caller's copy is its own.
    auto words = ScriptIconGlyph::magic().searchTerms();
    words.clear();
    EXPECT_FALSE(ScriptIconGlyph::magic().searchTerms().empty());
}

TEST(GlyphSearch, FindsByLowercasedSubstringInCandidateOrder) {
    auto all = ScriptIconGlyph::allCases();
    struct Case {
        const char* query;
        std::vector<std::string> expectedPrefix;
        std::size_t count;
    };
    // A glyph is returned once even if several of its words match, as "cut" does for "scissors".
    // The query with combining accents must find the same glyph as the precomposed one, though
    // their bytes differ.
    const Case cases[] = {
        {"scissors", {"cut", "hand-scissors"}, 2},
        {"bahai", {"haykal"}, 1},
        {"bah\xC3\xA1'\xC3\xAD", {"haykal"}, 1},
        {"baha\xCC\x81'i\xCC\x81", {"haykal"}, 1},  // typed with combining accents
        {"emoticon", {"angry"}, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto found = names(filterGlyphs(c.query, all));
        // The comparison below reads as many results as the expected prefix has, so too short a
        // list must end the test here.
        ASSERT_EQ(found.size(), c.count);
        EXPECT_TRUE(std::equal(c.expectedPrefix.begin(), c.expectedPrefix.end(), found.begin()));
    }
    EXPECT_EQ(names(filterGlyphs("emoticon", all)).back(), "tired");

    // "laugh" has its word in capitals, so both the query and the words have to be lowercased;
    // lowering the query alone would lose this match.
    auto lol = names(filterGlyphs("LOL", all));
    EXPECT_EQ(lol.size(), 8u);
    EXPECT_NE(std::find(lol.begin(), lol.end(), "laugh"), lol.end());
    EXPECT_EQ(names(filterGlyphs("lol", all)), lol);
}

TEST(GlyphSearch, RefiningWithinPreviousResultsEqualsSearchingEverything) {
    auto all = ScriptIconGlyph::allCases();
    // A word that contains "arrow" also contains "arr", so narrowing the earlier results can't
    // miss a glyph. This is what lets a caller reuse them while the query grows; it wouldn't hold
    // if the query were shortened or replaced.
    auto previous = filterGlyphs("arr", all);
    for (const char* refined : {"arro", "arrow", "arrow-", "arrows"}) {
        SCOPED_TRACE(refined);
        EXPECT_EQ(names(filterGlyphs(refined, previous)), names(filterGlyphs(refined, all)));
    }
}

TEST(ScriptIconGlyphCategory, RawValuesResolveExactly) {
    struct Case {
        const char* text;
        std::optional<std::size_t> position;
    };
    // An empty position marks a text that must be refused.
    const Case cases[] = {{"accessibility", 0},  {"audio-video", 3},    {"date-time", 14}, {"emoji", 18},
                          {"payments-shopping", 32}, {"users-people", 39}, {"writing", 41},   {"audioVideo", {}},
                          {"Emoji", {}},         {"", {}},              {" emoji", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto category = ScriptIconGlyphCategory::fromRawValue(c.text);
        // Both sides must agree on having a value, so the expected position can be read safely
        // inside the branch.
        ASSERT_EQ(category.has_value(), c.position.has_value());
        if (category) {
            EXPECT_EQ(category->position(), *c.position);
            EXPECT_EQ(category->rawValue(), c.text);
        }
    }
}

TEST(ScriptIconGlyphCategory, PickerOrderHoldsEveryCategoryOnce) {
    // The picker has an order of its own: "emoji" is at position 18 in the catalogue but comes
    // first here, and "accessibility" goes from position 0 to place 37.
    auto sorted = ScriptIconGlyphCategory::sortedCategories();
    ASSERT_EQ(sorted.size(), 42u);
    EXPECT_EQ(sorted[0].rawValue(), "emoji");
    EXPECT_EQ(sorted[1].rawValue(), "users-people");
    EXPECT_EQ(sorted.back().rawValue(), "spinners");
    std::unordered_set<ScriptIconGlyphCategory> unique(sorted.begin(), sorted.end());
    EXPECT_EQ(unique.size(), 42u);

    // Picker places of a few categories, counted from 1.
    const std::pair<const char*, std::size_t> places[] = {{"accessibility", 37}, {"arrows", 41}, {"code", 15},
                                                          {"objects", 38}, {"maps", 33}};
    for (auto [name, place] : places) {
        auto it = std::find(sorted.begin(), sorted.end(), *ScriptIconGlyphCategory::fromRawValue(name));
        // A category missing from the picker would come out as place 43, which matches no expected
        // place.
        EXPECT_EQ(std::size_t(it - sorted.begin()) + 1, place) << name;
    }

    auto all = ScriptIconGlyphCategory::allCases();
    EXPECT_EQ(all.front().rawValue(), "accessibility");
    EXPECT_EQ(all.back().rawValue(), "writing");
}

TEST(ScriptIconGlyphCategory, ListsMatchTheCatalogsMembership) {
    std::map<std::string, std::size_t> sizes;
    std::map<std::string, int> membership;
    std::size_t entries = 0;
    for (auto category : ScriptIconGlyphCategory::allCases()) {
        auto icons = category.icons();
        sizes[std::string(category.rawValue())] = icons.size();
        // Repeats within one category count here, but not in membership, which holds the number of
        // different categories a glyph is in.
        entries += icons.size();
        // Equal neighbours pass this check, as they must, because a category may list the same
        // glyph twice in a row.
        EXPECT_TRUE(std::is_sorted(icons.begin(), icons.end(), [](auto a, auto b) { return a.position() < b.position(); }));
        std::set<std::string> seen;
        for (auto g : icons)
            if (seen.insert(std::string(g.rawValue())).second) membership[std::string(g.rawValue())]++;
    }
    EXPECT_EQ(entries, 1519u);
    // 789 of the 811 glyphs belong to some category, which leaves 22 without one; five of those
    // are named below.
    EXPECT_EQ(membership.size(), 789u);
    EXPECT_EQ(sizes["animals"], 7u);
    EXPECT_EQ(sizes["objects"], 193u);
    EXPECT_EQ(sizes["interfaces"], 152u);
    EXPECT_EQ(sizes["arrows"], 90u);
    EXPECT_EQ(membership["file"], 9);
    EXPECT_EQ(membership["folder"], 7);
    // Asking with count leaves the map as it is, while the index operator would add an entry of 0
    // for the missing name.
    for (const char* none : {"font-awesome-logo-full", "robot", "walking", "backspace", "weight-hanging"})
        EXPECT_EQ(membership.count(none), 0u) << none;

    auto objects = names(ScriptIconGlyphCategory::fromRawValue("objects")->icons());
    // Places in the list count from 0, and both pairs of repeats must survive; removing them would
    // also lower the 193 entries expected above.
    EXPECT_EQ(objects[82], "headphones");
    EXPECT_EQ(objects[83], "headphones");
    EXPECT_EQ(objects[120], "money-bill");
    EXPECT_EQ(objects[121], "money-bill");

    EXPECT_THAT(names(ScriptIconGlyphCategory::fromRawValue("animals")->icons()),
                ElementsAre("crow", "dove", "feather", "feather-alt", "fish", "frog", "kiwi-bird"));
    EXPECT_THAT(names(ScriptIconGlyphCategory::fromRawValue("logistics")->icons()),
                ElementsAre("box", "boxes", "clipboard-check", "clipboard-list", "dolly", "dolly-flatbed", "pallet",
                            "shipping-fast", "truck", "warehouse"));
}
