// The platform's symbol names, as the npm package sf-symbols-typescript lists them, looked
// up through SFSymbol: how many resolve, that none of them draws nothing, and that the
// names scripts were seen getting wrong draw what they mean.

#include "VelmoraKit/bridges/drawing/SFSymbolBridge.h"
#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"
#include "support/PictureInk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using test::Ink;
using test::alphaOf;

// Every name of the package's type file, once.
std::vector<std::string> platformNames() {
    std::ifstream file(VELMORA_SYMBOL_NAMES);
    std::vector<std::string> names;
    std::set<std::string> seen;
    const std::regex entry(R"(^\s*\| '([^']+)'$)");
    std::smatch match;
    for (std::string line; std::getline(file, line);)
        if (std::regex_match(line, match, entry) && seen.insert(match[1]).second) names.push_back(match[1]);
    return names;
}

// The symbol drawn at `side` pixels, as a widget or canvas showing it that large gets it.
std::optional<Ink> drawn(const std::string& name, int side = 40) {
    auto symbol = SFSymbolBridge::named(name);
    if (!symbol) return std::nullopt;
    const auto& redraw = (*symbol)->backingImage().redraw();
    if (!redraw) return std::nullopt;
    GRef<GdkPixbuf> pixels = (*redraw)(side, side);
    if (!pixels) return std::nullopt;
    return alphaOf(pixels.get());
}

int inkTotal(const Ink& ink) {
    int total = 0;
    for (int value : ink.value) total += value;
    return total;
}

// The box around every pixel at least half dark: left, top, right, bottom.
std::array<int, 4> inkBox(const Ink& ink) {
    std::array<int, 4> box{ink.width, ink.height, -1, -1};
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (ink.at(x, y) >= 128) box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    return box;
}

TEST(SymbolCoverage, NineInTenOfThePlatformsNamesResolveAndEveryOneDrawsSomething) {
    const auto names = platformNames();
    ASSERT_GT(names.size(), 5000u) << VELMORA_SYMBOL_NAMES;
    size_t resolved = 0;
    std::vector<std::string> blank;
    for (const auto& name : names) {
        auto symbol = SFSymbolBridge::named(name);
        if (!symbol) continue;
        ++resolved;
        // The image a script gets first: 17 points at scale 1.
        if (inkTotal(alphaOf((*symbol)->backingImage().pixbuf())) < 255 * 8) blank.push_back(name);
    }
    std::printf("%zu of %zu platform names resolve\n", resolved, names.size());
    EXPECT_GE(resolved * 10, names.size() * 9);
    EXPECT_TRUE(blank.empty()) << blank.size() << " draw (almost) nothing, the first: " << blank.front();
}

TEST(SymbolCoverage, NamesScriptsUseThatWereMissingResolve) {
    for (const char* name : {"quote.bubble.fill", "quote.opening", "quote.closing", "person.crop.circle.badge.plus",
                             "bell.slash.fill", "figure.outdoor.cycle", "cloud.sun.rain.fill", "iphone.gen3",
                             "character.bubble.ja", "arrow.up.circle.fill", "eurosign.square.fill", "07.circle",
                             "battery.25percent", "wifi.exclamationmark", "house.fill", "airpods.chargingcase"}) {
        SCOPED_TRACE(name);
        auto ink = drawn(name);
        ASSERT_TRUE(ink);
        EXPECT_GT(inkTotal(*ink), 255 * 40);
    }
}

TEST(SymbolCoverage, NamesDrawWhatTheyMean) {
    // An arrow has a shaft: it is not the chevron, and it reaches further down than one.
    for (const auto& [arrow, chevron] : {std::pair{"arrow.up", "chevron.up"}, {"arrow.down", "chevron.down"}}) {
        SCOPED_TRACE(arrow);
        auto a = drawn(arrow), c = drawn(chevron);
        ASSERT_TRUE(a && c);
        const auto arrowBox = inkBox(*a), chevronBox = inkBox(*c);
        EXPECT_GT(arrowBox[3] - arrowBox[1], (chevronBox[3] - chevronBox[1]) * 2) << "an arrow is as tall as it is long";
        EXPECT_GT(test::mismatch(*a, *c), 10.0);
    }
    // A filled circle with a tick is a disc with the tick cut out: ink all round the tick.
    {
        auto filled = drawn("checkmark.circle.fill");
        auto tick = drawn("checkmark");
        ASSERT_TRUE(filled && tick);
        EXPECT_GT(inkTotal(*filled), inkTotal(*tick) * 2);
        EXPECT_EQ(filled->at(20, 6), 255) << "the disc above the tick";
        EXPECT_EQ(filled->at(20, 33), 255) << "the disc below the tick";
        int holes = 0;
        for (int y = 12; y < 28; ++y)
            for (int x = 12; x < 28; ++x) holes += filled->at(x, y) < 64;
        EXPECT_GT(holes, 20) << "the tick is a hole in the disc";
    }
    // A battery lies on its side, and its level is ink inside its outline.
    {
        auto empty = drawn("battery.0"), half = drawn("battery.50"), full = drawn("battery.100");
        ASSERT_TRUE(empty && half && full);
        const auto box = inkBox(*empty);
        EXPECT_GT(box[2] - box[0], (box[3] - box[1]) * 3 / 2) << "wider than tall";
        EXPECT_LT(inkTotal(*empty), inkTotal(*half));
        EXPECT_LT(inkTotal(*half), inkTotal(*full));
    }
    // A barcode in a viewfinder is bars in a frame, not a solid block.
    {
        auto code = drawn("barcode.viewfinder");
        ASSERT_TRUE(code);
        int dark = 0;
        for (int y = 12; y < 28; ++y)
            for (int x = 12; x < 28; ++x) dark += code->at(x, y) >= 128;
        EXPECT_LT(dark, 16 * 16 * 2 / 3);
        EXPECT_GT(dark, 16);
    }
    // A slash crosses its symbol: the bell has ink where the bell alone has none.
    {
        auto bell = drawn("bell"), slashed = drawn("bell.slash");
        ASSERT_TRUE(bell && slashed);
        EXPECT_GT(test::mismatch(*slashed, *bell), 5.0);
        EXPECT_GE(slashed->at(6, 6), 128) << "the stroke starts in the top left corner";
    }
    // A badge is a disc in the bottom right corner, its mark cut out of it, set off from
    // the symbol by a gap. At 40 pixels the disc's middle is near (29, 29), its radius 8.
    {
        auto person = drawn("person"), badged = drawn("person.badge.plus");
        ASSERT_TRUE(person && badged);
        EXPECT_GT(test::mismatch(*badged, *person), 5.0);
        for (const auto& [x, y] : {std::pair{24, 24}, {34, 24}, {24, 34}, {34, 34}}) EXPECT_GE(badged->at(x, y), 192) << x << "," << y;
        EXPECT_LT(badged->at(29, 29), 64) << "the plus is a hole in the disc";
        EXPECT_LT(badged->at(22, 22), 64) << "the gap around the disc";
    }
}

TEST(SymbolCoverage, FilledFormsOfIconsAreFilled) {
    // An icon with a filled form takes it: far more ink than its outline.
    for (const char* name : {"house", "heart", "star", "bell", "person", "bookmark"}) {
        SCOPED_TRACE(name);
        auto outline = drawn(name), filled = drawn(std::string(name) + ".fill");
        ASSERT_TRUE(outline && filled);
        EXPECT_GT(inkTotal(*filled), inkTotal(*outline) * 5 / 4);
    }
}

TEST(SymbolCoverage, FormsComposeOntoAnyKnownBaseOnly) {
    // A base the table lacks, with forms composed onto it, names nothing.
    for (const char* name : {"no.such.symbol.circle.fill", "zz.badge.plus", "no.such.slash", "circle.badge.nothing"})
        EXPECT_FALSE(SymbolCatalog::resolve(name)) << name;
    const auto recipe = SymbolCatalog::resolve("bell.slash.circle.fill.badge.plus");
    ASSERT_TRUE(recipe);
    EXPECT_TRUE(recipe->slash);
    EXPECT_TRUE(recipe->filled);
    EXPECT_EQ(recipe->enclosure, "circle");
    EXPECT_EQ(recipe->badge, "plus");
}

}  // namespace
}  // namespace velmora
