// The platform's symbol names, as the npm package sf-symbols-typescript lists them, looked
// up through SFSymbol: how many resolve, that none of them draws nothing, and that the
// names scripts were seen getting wrong draw what they mean.

#include "VelmoraKit/bridges/drawing/SFSymbolBridge.h"
#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"
#include "support/PictureInk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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

// The symbol drawn with its longer side `side` pixels, as a widget or canvas showing it
// that large gets it, in the middle of a square of that side.
std::optional<Ink> drawn(const std::string& name, int side = 40) {
    auto symbol = SFSymbolBridge::named(name);
    if (!symbol) return std::nullopt;
    const auto& image = (*symbol)->backingImage();
    const auto& redraw = image.redraw();
    if (!redraw) return std::nullopt;
    const double longer = std::max(image.width(), image.height());
    const int width = int(std::lround(side * image.width() / longer)), height = int(std::lround(side * image.height() / longer));
    GRef<GdkPixbuf> pixels = (*redraw)(width, height);
    if (!pixels) return std::nullopt;
    const Ink picture = alphaOf(pixels.get());
    Ink square{side, side, std::vector<int>(size_t(side) * side, 0)};
    const int left = (side - width) / 2, top = (side - height) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) square.value[size_t(y + top) * side + x + left] = picture.at(x, y);
    return square;
}

int inkTotal(const Ink& ink) {
    int total = 0;
    for (int value : ink.value) total += value;
    return total;
}

// How dark the part from (left, top) to (right, bottom), ends excluded, is on average: 0 to 255.
double meanInk(const Ink& ink, int left, int top, int right, int bottom) {
    long total = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) total += ink.at(x, y);
    return double(total) / ((right - left) * (bottom - top));
}

// The picture turned half a turn, or mirrored left to right.
Ink turned(const Ink& ink) {
    Ink out = ink;
    std::reverse(out.value.begin(), out.value.end());
    return out;
}
Ink mirrored(const Ink& ink) {
    Ink out = ink;
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) out.value[size_t(y * ink.width + x)] = ink.at(ink.width - 1 - x, y);
    return out;
}

// How many separate dark runs a row of the picture crosses between `from` and `to`.
int runsInRow(const Ink& ink, int y, int from = 0, int to = 40) {
    int runs = 0;
    bool inside = false;
    for (int x = from; x < to; ++x) {
        const bool dark = ink.at(x, y) >= 128;
        runs += dark && !inside;
        inside = dark;
    }
    return runs;
}

// The box around every pixel at least half dark: left, top, right, bottom.
std::array<int, 4> inkBox(const Ink& ink) {
    std::array<int, 4> box{ink.width, ink.height, -1, -1};
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (ink.at(x, y) >= 128) box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    return box;
}

TEST(SymbolCoverage, NinetyNineInAHundredOfThePlatformsNamesResolveAndEveryOneDrawsSomething) {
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
    EXPECT_GE(resolved * 100, names.size() * 99);
    EXPECT_TRUE(blank.empty()) << blank.size() << " draw (almost) nothing, the first: " << blank.front();
}

TEST(SymbolCoverage, NamesScriptsUseThatWereMissingResolve) {
    for (const char* name : {"quote.bubble.fill", "quote.opening", "quote.closing", "person.crop.circle.badge.plus",
                             "bell.slash.fill", "figure.outdoor.cycle", "cloud.sun.rain.fill", "iphone.gen3",
                             "character.bubble.ja", "arrow.up.circle.fill", "eurosign.square.fill", "07.circle",
                             "battery.25percent", "wifi.exclamationmark", "house.fill", "airpods.chargingcase",
                             // Stacked shapes and the others no reading of the grammar named.
                             "h.square.on.square", "j.square.on.square.fill", "rectangle.on.rectangle.circle",
                             "rectangle.on.rectangle.square.fill", "rectangle.on.rectangle.slash.circle.fill",
                             "plus.rectangle.fill.on.rectangle.fill", "lightswitch.on.square",
                             "slider.horizontal.below.square.and.square.filled", "slider.horizontal.below.rectangle",
                             "vial.viewfinder", "location.fill.viewfinder", "doc.viewfinder.fill", "ring.dashed"}) {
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
    for (const char* name : {"no.such.symbol.circle.fill", "zz.badge.plus", "no.such.slash", "circle.badge.nothing",
                             "bell.fill.fill", "bell.slash.slash", "zz.circle", "l5.circle", "abcd.circle", "zz.square.on.square",
                             "h.on.square"})
        EXPECT_FALSE(SymbolCatalog::resolve(name)) << name;
    const auto recipe = SymbolCatalog::resolve("bell.slash.circle.fill.badge.plus");
    ASSERT_TRUE(recipe);
    EXPECT_TRUE(recipe->slash);
    EXPECT_TRUE(recipe->filled);
    EXPECT_EQ(recipe->enclosure, DrawnShape::circle);
    EXPECT_EQ(recipe->badge, SymbolBadge::plus);
}

// The name grammar's forms, each as a name takes it apart.
TEST(SymbolCoverage, TheNameGrammarTakesNamesApart) {
    struct Case {
        const char* name;
        std::optional<DrawnShape> enclosure;
        bool filled;
        std::optional<SymbolBadge> badge;
        std::optional<std::string> text;  // the mark, when it is text in its shape
    };
    const Case cases[] = {
        {"bell.badge", std::nullopt, false, SymbolBadge::dot, std::nullopt},
        {"envelope.badge.fill", std::nullopt, true, SymbolBadge::dot, std::nullopt},
        {"person.badge.clock.fill", std::nullopt, true, SymbolBadge::clock, std::nullopt},
        {"l1.circle", DrawnShape::circle, false, std::nullopt, "L1"},
        {"zr.button.roundedtop.horizontal.fill", DrawnShape::capsule, true, std::nullopt, "ZR"},
        {"lsb.button.angledbottom.horizontal.left", DrawnShape::capsule, false, std::nullopt, "LSB"},
        {"lb.rectangle.roundedbottom", DrawnShape::rectangle, false, std::nullopt, "LB"},
        {"07.circle", DrawnShape::circle, false, std::nullopt, "07"},
        {"character.bubble.zh.traditional", std::nullopt, false, std::nullopt, std::nullopt},
        {"123.rectangle.fill.ar", DrawnShape::rectangle, true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto recipe = SymbolCatalog::resolve(c.name);
        ASSERT_TRUE(recipe);
        EXPECT_EQ(recipe->enclosure, c.enclosure);
        EXPECT_EQ(recipe->filled, c.filled);
        EXPECT_EQ(recipe->badge, c.badge);
        if (c.text) {
            EXPECT_EQ(recipe->mark.kind, SymbolSource::Kind::text);
            EXPECT_EQ(recipe->mark.reference, *c.text);
        }
    }
}

// A symbol standing on a copy of a shape ("h.square.on.square"): the copy behind the
// whole symbol, or behind the mark inside an enclosure named after it; where a name ends
// in more than one form, the one that leaves a known base.
TEST(SymbolCoverage, StackedShapesTakeTheirPlaceInTheName) {
    struct Case {
        const char* name;
        std::optional<DrawnShape> enclosure, backdrop;
        bool inside, filled;
    };
    const Case cases[] = {
        {"h.square.on.square", DrawnShape::square, DrawnShape::square, false, false},
        {"j.square.on.square.fill", DrawnShape::square, DrawnShape::square, false, true},
        {"r.square.fill.on.square.fill", DrawnShape::square, DrawnShape::square, false, true},
        {"rectangle.on.rectangle", std::nullopt, DrawnShape::rectangle, false, false},
        {"rectangle.on.rectangle.circle", DrawnShape::circle, DrawnShape::rectangle, true, false},
        {"rectangle.on.rectangle.square.fill", DrawnShape::square, DrawnShape::rectangle, true, true},
        {"lightswitch.on.square", DrawnShape::square, std::nullopt, false, false},
        {"location.fill.viewfinder", DrawnShape::viewfinder, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto recipe = SymbolCatalog::resolve(c.name);
        ASSERT_TRUE(recipe);
        EXPECT_EQ(recipe->enclosure, c.enclosure);
        EXPECT_EQ(recipe->backdrop, c.backdrop);
        if (c.backdrop) EXPECT_EQ(recipe->backdropInside, c.inside);
        EXPECT_EQ(recipe->filled, c.filled);
    }
}

TEST(SymbolCoverage, NamesMissingFromTheLaterReleasesResolve) {
    for (const char* name : {"snow", "inset.filled.topleft.bottomleft.righthalf.rectangle", "inset.filled.center.rectangle.badge.plus",
                             "beats.studiobuds.chargingcase", "windshield.front.and.wiper.intermittent", "l2.circle.fill",
                             "button.horizontal.top.press", "distribute.vertical.center.fill", "degreesign.celsius"}) {
        SCOPED_TRACE(name);
        auto ink = drawn(name);
        ASSERT_TRUE(ink);
        EXPECT_GT(inkTotal(*ink), 255 * 40);
    }
    // A frame's named parts are filled and the others are not.
    auto inset = drawn("inset.filled.topleft.bottomleft.righthalf.rectangle");
    ASSERT_TRUE(inset);
    EXPECT_GT(meanInk(*inset, 24, 16, 28, 24), 200) << "the right half";
    EXPECT_GT(meanInk(*inset, 10, 14, 18, 18), 200) << "the top left quarter";
    EXPECT_LT(meanInk(*inset, 10, 19, 18, 21), 100) << "between the left quarters";
    // The chargingcase of any earbuds is a case, not the earbuds.
    auto earbuds = drawn("beats.studiobuds"), chargingCase = drawn("beats.studiobuds.chargingcase");
    ASSERT_TRUE(earbuds && chargingCase);
    EXPECT_GT(test::mismatch(*chargingCase, *earbuds), 5.0);
}

// Names whose pictures were wrong or only near what they name, each with what makes its
// picture right.
TEST(SymbolCoverage, FamiliesDrawWhatTheirNamesSay) {
    struct Case {
        const char* name;
        const char* what;
        std::function<bool(const Ink&)> holds;
    };
    auto of = [](const char* name) {
        auto ink = drawn(name);
        if (!ink) ADD_FAILURE() << name << " answered null";
        return ink.value_or(Ink{40, 40, std::vector<int>(1600, 0)});
    };
    const Case cases[] = {
        // Two solid triangles side by side, the one the other mirrored.
        {"forward.fill", "two solid triangles pointing right",
         [&](const Ink& ink) {
             return inkTotal(ink) > 255 * 350 && test::mismatch(mirrored(ink), of("backward.fill")) < 6 &&
                    meanInk(ink, 4, 18, 36, 22) > 150;
         }},
        {"backward.fill", "the mirror of forward.fill",
         [&](const Ink& ink) { return inkTotal(ink) > 255 * 350 && test::mismatch(mirrored(ink), of("forward.fill")) < 6; }},
        // A triangle on the left; across the middle of the right half, two bars.
        {"playpause", "play and pause bars",
         [&](const Ink& ink) {
             // Bars keep their width from top to bottom, where a triangle narrows to its tip.
             return runsInRow(ink, 12, 22) == 2 && runsInRow(ink, 20, 22) == 2 && runsInRow(ink, 28, 22) == 2 &&
                    meanInk(ink, 4, 18, 12, 22) < meanInk(ink, 4, 10, 8, 30);
         }},
        {"playpause.fill", "a solid triangle and two solid bars",
         [&](const Ink& ink) { return runsInRow(ink, 20) == 3 && runsInRow(ink, 12, 22) == 2 && meanInk(ink, 4, 12, 12, 28) > 150; }},
        // A speaker has no cross and no waves to its right.
        {"speaker.fill", "a speaker alone",
         [&](const Ink& ink) { return meanInk(ink, 14, 16, 21, 24) > 180 && meanInk(ink, 30, 0, 40, 40) < 3; }},
        {"speaker.wave.3.fill", "a speaker with three waves",
         [&](const Ink& ink) { return meanInk(ink, 4, 14, 16, 26) > 180 && runsInRow(ink, 20) == 4; }},
        // A box open at the top with an arrow up out of it: the box's bottom runs across,
        // the arrow's tip is in the middle at the top.
        {"square.and.arrow.up", "a box with an arrow up out of it",
         [&](const Ink& ink) {
             const auto box = inkBox(ink);
             return box[1] < 8 && ink.at(20, box[1] + 1) >= 128 && runsInRow(ink, 33) == 1 && box[2] - box[0] > 20 &&
                    runsInRow(ink, 16) == 3;
         }},
        {"square.and.arrow.up.fill", "a solid box with an arrow up out of it",
         [&](const Ink& ink) {
             return meanInk(ink, 10, 28, 30, 34) > 200 && ink.at(20, 10) >= 128 && ink.at(20, 20) < 64 && ink.at(20, 33) >= 128;
         }},
        {"square.and.arrow.down", "a box with an arrow down into it",
         [&](const Ink& ink) { return test::mismatch(ink, of("square.and.arrow.up")) > 3 && runsInRow(ink, 33) == 1; }},
        // The opening mark is the closing one turned half a turn.
        {"quote.opening", "the opening mark",
         [&](const Ink& ink) { return test::mismatch(turned(ink), of("quote.closing")) < 6 && test::mismatch(ink, of("quote.closing")) > 10; }},
        {"star.leadinghalf.filled", "a star with its left half solid",
         [&](const Ink& ink) { return meanInk(ink, 8, 14, 20, 30) > meanInk(ink, 20, 14, 32, 30) * 2; }},
        // The dot of something new, top right, where the bell has nothing.
        {"bell.badge", "a bell with a dot",
         [&](const Ink& ink) { return meanInk(ink, 31, 4, 35, 8) > 200 && test::mismatch(ink, of("bell")) > 3; }},
        {"bolt.horizontal.fill", "a bolt lying on its side",
         [&](const Ink& ink) {
             const auto box = inkBox(ink);
             return box[2] - box[0] > (box[3] - box[1]) * 5 / 4 && test::mismatch(ink, of("powerplug")) > 8;
         }},
        {"arrow.2.squarepath", "two arrows chasing round a square",
         [&](const Ink& ink) { return meanInk(ink, 4, 8, 36, 16) > 20 && meanInk(ink, 4, 24, 36, 32) > 20 && runsInRow(ink, 20) == 2; }},
        // Three rows of three squares.
        {"square.grid.3x3", "nine squares",
         [&](const Ink& ink) { return runsInRow(ink, 20) == 6 && runsInRow(ink, 9) == 6 && runsInRow(ink, 31) == 6; }},
        {"rectangle.split.3x3", "a rectangle split in three by three",
         [&](const Ink& ink) { return runsInRow(ink, 12) == 4 && test::mismatch(ink, of("rectangle.split.2x2")) > 3; }},
        {"rectangle.split.3x3.fill", "a solid rectangle split by cut lines",
         [&](const Ink& ink) {
             return meanInk(ink, 6, 11, 11, 13) > 200 && runsInRow(ink, 12) == 3 &&
                    test::mismatch(ink, of("rectangle.split.3x3")) > 10;
         }},
        {"wifi.exclamationmark", "wifi with a mark on its right",
         [&](const Ink& ink) { return meanInk(ink, 34, 12, 38, 24) > 60 && test::mismatch(ink, of("wifi")) > 3; }},
        {"battery.100.bolt", "a full battery with a bolt",
         [&](const Ink& ink) { return inkTotal(ink) > inkTotal(of("battery.50")) && meanInk(ink, 19, 18, 21, 22) < 128; }},
        // Outline names are outlines; their filled forms are solid.
        {"cloud", "one outlined cloud",
         [&](const Ink& ink) { return meanInk(ink, 14, 14, 26, 19) < 40 && meanInk(of("cloud.fill"), 14, 14, 26, 19) > 200; }},
        {"sun.max", "an outlined sun",
         [&](const Ink& ink) { return meanInk(ink, 17, 17, 23, 23) < 40 && meanInk(of("sun.max.fill"), 17, 17, 23, 23) > 200; }},
        {"moon.stars", "an outlined moon",
         [&](const Ink& ink) { return meanInk(ink, 7, 17, 12, 23) < 40 && meanInk(of("moon.stars.fill"), 7, 17, 12, 23) > 200; }},
        {"moon.stars.fill", "a solid moon with stars",
         [&](const Ink& ink) { return meanInk(ink, 26, 3, 36, 12) > meanInk(of("moon.fill"), 26, 3, 36, 12) + 40; }},
        // Weather's filled forms keep their cloud (or sun) above what falls from it.
        {"cloud.fog.fill", "a solid cloud over fog",
         [&](const Ink& ink) { return meanInk(ink, 10, 8, 30, 22) > 200 && meanInk(ink, 4, 25, 36, 27) < 20 && meanInk(ink, 8, 29, 32, 31) > 150; }},
        {"smoke.fill", "a solid cloud over smoke", [&](const Ink& ink) { return meanInk(ink, 10, 8, 30, 22) > 200; }},
        {"sun.haze.fill", "a solid sun over haze", [&](const Ink& ink) { return meanInk(ink, 14, 14, 26, 19) > 200 && runsInRow(ink, 33) == 1; }},
        {"cloud.drizzle.fill", "a solid cloud over drizzle", [&](const Ink& ink) { return meanInk(ink, 10, 8, 30, 22) > 200 && runsInRow(ink, 31) >= 3; }},
        {"cloud.sun.rain.fill", "a solid cloud with a sun and rain",
         [&](const Ink& ink) { return meanInk(ink, 6, 12, 22, 22) > 200 && meanInk(ink, 26, 6, 32, 12) > 150 && runsInRow(ink, 31) >= 3; }},
        {"quote.bubble", "a bubble with a quotation mark",
         [&](const Ink& ink) { return test::mismatch(ink, of("text.bubble")) > 3 && meanInk(ink, 15, 13, 19, 17) > 150; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ink = drawn(c.name);
        ASSERT_TRUE(ink);
        EXPECT_TRUE(c.holds(*ink)) << c.name << " does not draw " << c.what;
    }
}

}  // namespace
}  // namespace velmora
