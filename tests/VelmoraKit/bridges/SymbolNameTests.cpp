// Symbol names as scripts ask for them: listed names, names composed from them
// ("X.fill", "X.circle", "a.circle", "7.square.fill") and names that stay unknown. Every
// symbol is drawn through SFSymbol at 40 points and its ink is looked at; the images are
// left in a temporary folder (path in the log) for a person to look at.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace velmora {
namespace {

// The alpha of a symbol image, as a script got it.
struct Coverage {
    int width = 0, height = 0;
    std::vector<int> alpha;
    int at(int x, int y) const { return alpha[std::size_t(y) * width + x]; }
};

Coverage decode(const std::string& base64, const std::filesystem::path& keepAs) {
    gsize size = 0;
    GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(base64.c_str(), &size)));
    auto loader = adoptGRef(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(bytes.get()), size, nullptr);
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    Coverage c;
    if (!pixbuf) return c;
    gdk_pixbuf_save(pixbuf, keepAs.c_str(), "png", nullptr, nullptr);
    c.width = gdk_pixbuf_get_width(pixbuf);
    c.height = gdk_pixbuf_get_height(pixbuf);
    const int n = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) c.alpha.push_back(n == 4 ? pixels[y * stride + x * n + 3] : 255);
    return c;
}

// Each name looked up, sized with `setup` (a statement on `s`), and its image; none for a
// name that answered null.
std::map<std::string, std::optional<Coverage>> drawSymbols(const std::vector<std::string>& names,
                                                           const std::string& setup = "s.applyFont(Font.systemFont(40))") {
    test::ScriptRun run;
    const std::string source = "for (const name of " + nlohmann::json(names).dump() + R"() {
            const s = SFSymbol.named(name)
            if (!s) { log('null ' + name); continue }
            )" + setup + R"(
            log('png ' + name + ' ' + Data.fromPNG(s.image).toBase64String())
        })";
    EXPECT_TRUE(run.run(source, test::ScriptRun::inlineInfo(), 120000));
    std::map<std::string, std::optional<Coverage>> drawn;
    const auto folder = test::makeTempDir("symbols");
    std::printf("symbols: %s\n", folder.c_str());
    for (const auto& event : run.delegate.events) {
        std::istringstream words(event);
        std::string kind, name, base64;
        words >> kind >> name >> base64;
        if (kind == "log:null") drawn[name] = std::nullopt;
        else if (kind == "log:png") drawn[name] = decode(base64, folder / (name + ".png"));
    }
    return drawn;
}

// A symbol at 40 points is a picture 40 points along its longer side (its drawing's
// proportions give the other) with a real drawing in its middle: enough ink, spread over
// a good part of it, centred about where its centre is.
void expectInkInBounds(const std::string& name, const std::optional<Coverage>& symbol) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(symbol) << "answered null";
    ASSERT_EQ(std::max(symbol->width, symbol->height), 40);
    int pixels = 0, left = symbol->width, top = symbol->height, right = -1, bottom = -1;
    for (int y = 0; y < symbol->height; ++y)
        for (int x = 0; x < symbol->width; ++x)
            if (symbol->at(x, y) >= 128) {
                ++pixels;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_GE(pixels, 40) << "too little ink";
    EXPECT_GE(std::max(right - left, bottom - top) + 1, 16) << "the drawing is a speck";
    EXPECT_NEAR((left + right) / 2.0, (symbol->width - 1) / 2.0, 6) << "off centre across";
    EXPECT_NEAR((top + bottom) / 2.0, (symbol->height - 1) / 2.0, 6) << "off centre down";
}

TEST(SymbolNames, NamesScriptsAskForDrawAtFortyPoints) {
    const std::vector<std::string> names = {
        // Names scripts were seen asking for.
        "circle.fill", "flag.fill", "sunrise.fill", "sunset.fill", "cloud.sun", "umbrella", "car.fill", "phone.fill",
        "battery.0", "battery.100.bolt", "power.circle.fill", "clock.arrow.circlepath",
        "antenna.radiowaves.left.and.right", "person.crop.circle", "questionmark.circle", "arrow.forward",
        "square.grid.2x2", "slider.horizontal.3", "qrcode.viewfinder", "xmark.seal", "bandage", "figure.run",
        "x.squareroot", "a.circle", "aqi.low", "aqi.medium", "aqi.high",
        // One or more of each family.
        "sun.max.fill", "moon.stars.fill", "cloud.rain.fill", "cloud.snow", "wind", "thermometer", "snowflake",
        "clock", "calendar", "timer", "battery.50", "bolt.fill", "power", "wifi", "cellularbars", "iphone",
        "laptopcomputer", "bus", "person.2.fill", "figure.walk", "chevron.right", "arrow.up.circle.fill",
        "arrow.clockwise", "square", "rectangle", "triangle.fill", "diamond", "heart.fill", "star", "capsule.fill",
        "checkmark", "xmark.circle.fill", "exclamationmark.circle", "questionmark", "plus.circle", "minus.square",
        "info.circle", "play.circle.fill", "music.note", "backward.end", "envelope.open", "bubble.left.fill",
        "phone.down", "bolt.heart", "pills.fill", "flame", "syringe",
        // Composed: letters and numbers in shapes, marks in shapes, filled forms of one-form symbols.
        "z.square", "0.circle", "7.square.fill", "50.circle.fill", "b.seal", "checkmark.seal.fill", "star.circle",
        "seal.fill", "diamond.fill", "umbrella.fill", "questionmark.circle.fill", "heart.circle", "bell.square.fill",
        // Families: viewfinder frames, currency signs in shapes, charts, weather, and their
        // composed forms.
        "sparkles", "sparkles.fill", "plus.viewfinder", "location.viewfinder", "barcode.viewfinder", "camera.viewfinder",
        "viewfinder", "a.viewfinder", "chart.line.uptrend.xyaxis", "chart.line.downtrend.xyaxis",
        "chart.line.uptrend.xyaxis.circle", "chart.line.uptrend.xyaxis.circle.fill", "chart.bar.xaxis", "birthday.cake",
        "birthday.cake.fill", "bitcoinsign.circle", "bitcoinsign.circle.fill", "yensign.circle", "yensign.square.fill",
        "sterlingsign.circle", "indianrupeesign.square", "francsign.circle", "heart.text.square", "heart.text.square.fill",
        "hurricane", "hurricane.circle", "tropicalstorm", "cloud.hail", "cloud.moon.rain.fill",
    };
    const auto drawn = drawSymbols(names);
    for (const auto& name : names) expectInkInBounds(name, drawn.count(name) ? drawn.at(name) : std::nullopt);
}

// A weather widget draws the symbol of the day's weather by its name: "light snow" is
// "snow", and each kind of precipitation has its filled form.
TEST(SymbolNames, AWeatherScriptsSymbolsDraw) {
    const std::vector<std::string> names = {
        "snow", "cloud.drizzle.fill", "cloud.sleet.fill", "cloud.hail.fill", "cloud.fog.fill", "smoke.fill",
        "sun.haze.fill", "cloud.sun.rain.fill", "cloud.moon.rain.fill", "cloud.heavyrain.fill", "cloud.bolt.rain.fill",
        "moon.stars.fill", "cloud.sun.fill", "cloud.moon.fill",
    };
    const auto drawn = drawSymbols(names);
    for (const auto& name : names) expectInkInBounds(name, drawn.count(name) ? drawn.at(name) : std::nullopt);
}

TEST(SymbolNames, EveryListedNameDraws) {
    std::ifstream table(VELMORA_SYMBOL_TABLE);
    ASSERT_TRUE(table) << VELMORA_SYMBOL_TABLE;
    std::vector<std::string> names;
    for (std::string line; std::getline(table, line);)
        if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find('\t')));
    ASSERT_GT(names.size(), 123u);
    const auto drawn = drawSymbols(names);
    for (const auto& name : names) expectInkInBounds(name, drawn.count(name) ? drawn.at(name) : std::nullopt);
}

TEST(SymbolNames, NamesWithoutAKnownBaseAreNull) {
    const std::vector<std::string> names = {
        "no.such.symbol", "fill", "a", "7", "a.fill", "circle.fill.fill", "zz.circle", "51.circle", "007.circle",
        "-1.circle", "1.5.circle", "A.circle", ".circle", "circle.", "no.such.circle", "no.such.circle.fill",
        "heart.triangle", "square.circle.seal", "no.such.fill.circle.fill", "bell.slash.slash", "no.such.badge.plus",
        "no.such.viewfinder",
    };
    const auto drawn = drawSymbols(names);
    for (const auto& name : names) {
        ASSERT_TRUE(drawn.count(name)) << name << " was not looked up";
        EXPECT_FALSE(drawn.at(name)) << name << " should answer null";
    }
    // The empty name too, which the loop above could not tell from a missing one.
    const auto empty = drawSymbols({""});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_FALSE(empty.begin()->second);
}

TEST(SymbolNames, FillFillsShapesAndCutsTheMarkOutOfThem) {
    const auto drawn = drawSymbols({"circle", "circle.fill", "square", "square.fill", "seal", "seal.fill", "a.circle",
                                    "a.circle.fill", "7.square", "7.square.fill", "xmark.seal", "xmark.seal.fill",
                                    "power.circle", "power.circle.fill"});
    for (const char* shape : {"circle", "square", "seal"}) {
        SCOPED_TRACE(shape);
        ASSERT_TRUE(drawn.at(shape) && drawn.at(std::string(shape) + ".fill"));
        EXPECT_EQ(drawn.at(shape)->at(20, 20), 0) << "an outline is empty inside";
        EXPECT_EQ(drawn.at(std::string(shape) + ".fill")->at(20, 20), 255) << "a filled shape is not";
    }
    for (const char* name : {"a.circle", "7.square", "xmark.seal", "power.circle"}) {
        SCOPED_TRACE(name);
        const auto& outline = drawn.at(name);
        const auto& filled = drawn.at(std::string(name) + ".fill");
        ASSERT_TRUE(outline && filled);
        // Between the shape's edge and the mark: empty in the outline, ink in the filled one.
        EXPECT_EQ(outline->at(20, 8), 0);
        EXPECT_EQ(filled->at(20, 8), 255);
        // Where the outline draws its mark, the filled symbol has a hole.
        int mark = 0, holes = 0;
        for (int y = 12; y < 28; ++y)
            for (int x = 12; x < 28; ++x)
                if (outline->at(x, y) >= 192) {
                    ++mark;
                    holes += filled->at(x, y) < 64;
                }
        EXPECT_GT(mark, 20) << "the mark is drawn inside the shape";
        EXPECT_EQ(holes, mark) << "the mark is cut out of the filled shape";
    }
}

TEST(SymbolNames, ComposedSymbolsTakeFontsAndWeights) {
    const std::vector<std::string> names = {"a.circle", "power.circle.fill", "umbrella.fill", "xmark.seal"};
    const auto regular = drawSymbols(names, "s.applyFont(Font.systemFont(40))");
    const auto black = drawSymbols(names, "s.applyFont(Font.systemFont(40)); s.applyBlackWeight()");
    const auto styled = drawSymbols(names, "s.applyFont(Font.largeTitle())");
    const auto ink = [](const Coverage& c) {
        int sum = 0;
        for (int a : c.alpha) sum += a;
        return sum;
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(regular.at(name) && black.at(name) && styled.at(name));
        EXPECT_EQ(black.at(name)->width, 40);
        EXPECT_GT(ink(*black.at(name)), ink(*regular.at(name)) * 21 / 20) << "black is heavier than regular";
        EXPECT_EQ(styled.at(name)->width, 34) << "the large title's size";
    }
}

}  // namespace
}  // namespace velmora
