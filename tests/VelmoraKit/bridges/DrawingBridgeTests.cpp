// DrawContext, Path, SFSymbol and Image as scripts use them, through the real Executor. The
// pictures are checked at a few pixels; each test also leaves its PNG in the test's
// temporary folder (path in the log) for a person to look at.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmora {
namespace {

// One pixel with its channels widened to int, so that thresholds such as r < 128 are plain
// arithmetic and a failure prints numbers instead of characters. Equality is exact on all four
// channels, which suits flat areas of colour; where text edges or JPEG loss blur the values, the
// tests compare against thresholds instead.
struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

// gtest finds this operator when an EXPECT on two pixels fails and prints the channels with it,
// for example (255,0,0,255).
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// A picture a script logged as "png:" + Base64.
class Picture {
public:
    // Decodes the Base64 to PNG bytes and feeds them to a pixbuf loader. Errors are not reported
    // here: when the loader can make no picture of the bytes, pixbuf_ stays null, nothing is
    // saved, and valid() tells the caller.
    explicit Picture(const std::string& base64, const std::string& name) {
        gsize size = 0;
        GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(base64.c_str(), &size)));
        auto loader = adoptGRef(gdk_pixbuf_loader_new());
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(bytes.get()), size, nullptr);
        // Closing tells the loader that no more bytes will come, so it finishes the picture; it
        // has to happen before the pixbuf is fetched and before the loader is released.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        // The loader owns the pixbuf it returns, so it is taken without the adopt tag that the
        // freshly created pixbufs further down need. The Picture can then outlive the loader.
        pixbuf_ = GRef<GdkPixbuf>(gdk_pixbuf_loader_get_pixbuf(loader.get()));
        if (pixbuf_) {
            const auto path = test::makeTempDir("drawing") / (name + ".png");
            // The saved copy is a convenience for a person: its result is ignored, so a failed
            // save does not fail the test.
            gdk_pixbuf_save(pixbuf_.get(), path.c_str(), "png", nullptr, nullptr);
            std::printf("picture: %s\n", path.c_str());
        }
    }
    // Must be true before width(), height() or at() is called, as they hand pixbuf_ to gdk-pixbuf
    // unchecked. The tests assert it first for that reason.
    bool valid() const { return bool(pixbuf_); }
    int width() const { return gdk_pixbuf_get_width(pixbuf_.get()); }
    int height() const { return gdk_pixbuf_get_height(pixbuf_.get()); }
    // Finds the pixel by the row stride, not by width times channels, because rows may be padded
    // at their end. With four channels, (2, 1) is at one stride plus 8 bytes. The coordinates are
    // not checked, so callers must stay inside the picture.
    Pixel at(int x, int y) const {
        const int n = gdk_pixbuf_get_n_channels(pixbuf_.get());
        const guchar* p = gdk_pixbuf_read_pixels(pixbuf_.get()) + y * gdk_pixbuf_get_rowstride(pixbuf_.get()) + x * n;
        // A picture saved without an alpha channel reads as fully opaque, so its pixels still
        // compare equal to constants such as kRed.
        return {p[0], p[1], p[2], n == 4 ? p[3] : 255};
    }

private:
    GRef<GdkPixbuf> pixbuf_;
};

// The colours are compared with their alpha: kClear is transparent black, so it differs from
// kBlack in alpha alone.
const Pixel kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255},
    kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

// Runs the script; `draw(ctx)` is its picture, logged last.
struct Drawn {
    // What the script logged and how it ended, in order, with the picture's own event taken out,
    // so a test can compare the whole list.
    std::vector<std::string> events;
    // Empty when the script defined no `picture`, left it null, or stopped before the last line;
    // hence the tests check `drawn.picture &&` before calling valid().
    std::optional<Picture> picture;
};

// Appends a line to the script that logs its `picture` as Base64, then sorts the events into the
// picture and the rest. The name becomes the file name of the saved PNG.
Drawn runDrawing(const std::string& source, const std::string& name) {
    test::ScriptRun run;
    // The typeof test lets a script that defines no `picture` end normally instead of raising a
    // ReferenceError. EXPECT is used because gtest's ASSERT macros cannot stand in a function that
    // returns a value; after a failed run the events gathered so far are still returned.
    EXPECT_TRUE(run.run(source + "\nif (typeof picture !== 'undefined' && picture) log('png:' + Data.fromPNG(picture).toBase64String())"));
    Drawn drawn;
    for (const auto& e : run.delegate.events) {
        // "log:png:" is 8 characters long, so substr(8) is the bare Base64. Should there be
        // several such events, emplace replaces the earlier picture and the last one stays.
        if (e.rfind("log:png:", 0) == 0) drawn.picture.emplace(e.substr(8), name);
        else drawn.events.push_back(e);
    }
    return drawn;
}

// Each case is a script whose log shows when the canvas settings are locked: the first drawing
// call locks them and a successful getImage() unlocks them. The scripts define no `picture`, so
// the events are the whole result.
TEST(DrawContext, SettingsFreezeWhileDrawing) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> events;
    };
    // These three texts are compared word for word with the message a script catches, so a change
    // of wording in the bridge has to be made here too.
    const std::string sizeText = "The size cannot be changed after performing one of the previous operations. Please set the size immediately after creating the DrawContext.";
    const std::string scaleText = "Cannot change whether to respect the screen scale after performing one of the previous operations. Please set this property immediately after creating the DrawContext.";
    const std::string opaqueText = "The opaqueness cannot be changed after performing one of the previous operations. Please set the opaqueness immediately after creating the DrawContext.";
    // Null shows in two ways in these logs: Array.join turns it into nothing, so the fresh
    // canvas's line ends in a bare comma, while adding it to a string writes "null". In the
    // invalid size case the first fill throws, the second is silently ignored, and the size stays
    // locked even after getImage().
    const Case cases[] = {
        {"fresh", "let c = new DrawContext(); log([c.size.width, c.size.height, c.respectScreenScale, c.opaque, c.getImage()].join())",
         {"log:200,200,false,true,", "end:nil"}},
        {"after drawing",
         "let c = new DrawContext(); c.fillRect(new Rect(0, 0, 1, 1))\n"
         "for (const [k, v] of [['size', new Size(1, 1)], ['respectScreenScale', true], ['opaque', false]])"
         "  try { c[k] = v } catch (e) { log(e.message) }\n"
         "log([c.size.width, c.respectScreenScale, c.opaque].join())",
         {"log:" + sizeText, "log:" + scaleText, "log:" + opaqueText, "log:200,false,true", "end:nil"}},
        {"free again after getImage",
         "let c = new DrawContext(); c.fillRect(new Rect(0, 0, 1, 1)); let i = c.getImage(); c.size = new Size(3, 4); log(c.size.width + 'x' + c.size.height + ' ' + i.size.width)",
         {"log:3x4 200", "end:nil"}},
        {"setFontSize begins drawing",
         "let c = new DrawContext(); c.setFontSize(20); try { c.size = new Size(1, 1) } catch (e) { log(e.message) }",
         {"log:" + sizeText, "end:nil"}},
        {"font, text colour and alignment do not",
         "let c = new DrawContext(); c.setFont(Font.boldSystemFont(10)); c.setTextColor(new Color('#ff0000')); c.setTextAlignedCenter(); c.setTextAlignedRight(); c.setTextAlignedLeft()\n"
         "c.size = new Size(5, 6); log(c.size.width + ' ' + c.getImage())",
         {"log:5 null", "end:nil"}},
        {"wrong types before drawing restore the initial values",
         "let c = new DrawContext(); c.size = new Size(5, 5); c.size = 'big'; c.opaque = false; c.opaque = 'no'; c.respectScreenScale = true; c.respectScreenScale = {}\n"
         "log([c.size.width, c.size.height, c.opaque, c.respectScreenScale].join())",
         {"log:200,200,true,false", "end:nil"}},
        {"the Size read back is the canvas's own",
         "let c = new DrawContext(); c.size.width = 30; c.fillRect(new Rect(0, 0, 1, 1)); let i = c.getImage(); log(i.size.width + 'x' + i.size.height)",
         {"log:30x200", "end:nil"}},
        {"invalid size sticks",
         "let c = new DrawContext(); c.size = new Size(-1, 10)\n"
         "try { c.fillRect(new Rect(0, 0, 1, 1)) } catch (e) { log(e.message) }\n"
         "c.fillRect(new Rect(0, 0, 1, 1)); log(c.getImage())\n"
         "try { c.size = new Size(1, 1) } catch (e) { log(e.message.slice(0, 8)) }",
         {"log:Invalid canvas size: -1.0 by 10.0", "log:null", "log:The size", "end:nil"}},
        {"argument errors do not begin drawing",
         "let c = new DrawContext(); try { c.fillRect('x') } catch (e) { log(e.message) }\n"
         "try { c.drawText('x', 5) } catch (e) { log(e.message) }\n"
         "c.size = new Size(2, 2); log(c.size.width)",
         {"log:Expected value of type Rect but got value of type string.",
          "log:Expected value of type Point but got value of type number.", "log:2", "end:nil"}},
    };
    // EXPECT keeps going after a mismatch, so one run reports all the cases that fail, each by its
    // name.
    for (const auto& c : cases) EXPECT_EQ(runDrawing(c.source, "settings").events, c.events) << c.name;
}

// A canvas's image has the size asked for, up to the bounds of a canvas; past them the
// size is refused as an invalid one is, with the bounds in the message. Larger canvases
// were drawn at a lower scale and reported sizes such as 8192.539.
TEST(DrawContext, ImagesHaveTheSizeAskedForOrTheSizeIsRefused) {
    struct Case {
        const char* name;
        // The two arguments pasted into `new Size(...)`, as script source; this is how a fraction
        // such as 8192.5 reaches the canvas unchanged.
        const char* size;
        std::string logged;  // the image's size, or the error
    };
    // Two limits apply together, one on each side and one on the pixel count. 8192 by 4096 is
    // exactly 33554432 pixels; 5792 squared is 33547264 and fits, while 5793 squared is 33558849
    // and does not.
    const std::string bounds =
        ". A canvas can be at most 8192 wide and 8192 high, and hold at most 33554432 pixels (such as 8192 by 4096, or 5792 by 5792).";
    // The cases sit right at the limits. 8192 by 8192 passes on both sides but holds 67108864
    // pixels; 8193 by 1 has few pixels but is too wide; 8192.5 by 1 shows that a fraction is not
    // rounded down into range.
    const Case cases[] = {
        {"as wide as a canvas can be", "8192, 3", "8192x3"},
        {"as high as a canvas can be", "2, 8192", "2x8192"},
        {"the largest square", "5792, 5792", "5792x5792"},
        {"one wider", "8193, 1", "Invalid canvas size: 8193.0 by 1.0" + bounds},
        {"a square of 8192", "8192, 8192", "Invalid canvas size: 8192.0 by 8192.0" + bounds},
        {"more pixels than a canvas holds", "5793, 5793", "Invalid canvas size: 5793.0 by 5793.0" + bounds},
        {"far wider", "100000, 10", "Invalid canvas size: 100000.0 by 10.0" + bounds},
        {"a fraction past the width", "8192.5, 1", "Invalid canvas size: 8192.5 by 1.0" + bounds},
    };
    for (const auto& c : cases) {
        // Success and refusal both end in one logged line, so a single expected string covers
        // either. After a refusal the second fillRect stands outside the try: it must neither
        // throw again nor draw, and a picture after all would add an event and fail the
        // comparison.
        const std::string source = std::string("const c = new DrawContext(); c.size = new Size(") + c.size + ")\n" +
                                   "try {\n"
                                   "  c.fillRect(new Rect(0, 0, 1, 1)); const i = c.getImage(); log(i.size.width + 'x' + i.size.height)\n"
                                   "} catch (e) {\n"
                                   "  log(e.message)\n"
                                   // A refused canvas is stuck as an invalid one is: nothing is drawn.
                                   "  c.fillRect(new Rect(0, 0, 1, 1)); if (c.getImage() !== null) log('drawn after all')\n"
                                   "}";
        EXPECT_EQ(runDrawing(source, "bounds").events, (std::vector<std::string>{"log:" + c.logged, "end:nil"})) << c.name;
    }
}

TEST(DrawContext, ShapesPathsAndCanvasDefaults) {
    // The path is added before fillRect and filled after it, so the test notices if a rectangle
    // fill used up or replaced the current path. Each colour is set just before the shapes it
    // applies to; the ellipse comes last and takes the green left over from fillPath().
    auto drawn = runDrawing(R"(
        let c = new DrawContext(); c.size = new Size(100, 60); c.opaque = false
        let path = new Path(); path.addRect(new Rect(60, 5, 30, 30)); path.addRect(new Rect(70, 15, 10, 10))
        c.addPath(path)
        c.setFillColor(new Color('#ff0000')); c.fillRect(new Rect(5, 5, 20, 20))
        c.setFillColor(new Color('#00ff00')); c.fillPath()
        c.setStrokeColor(new Color('#0000ff')); c.setLineWidth(4); c.strokeRect(new Rect(10, 35, 40, 20))
        c.fillEllipse(new Rect(30, 5, 20, 20))
        var picture = c.getImage()
        log(picture.size.width + 'x' + picture.size.height)
    )", "shapes");
    ASSERT_EQ(drawn.events, (std::vector<std::string>{"log:100x60", "end:nil"}));
    ASSERT_TRUE(drawn.picture && drawn.picture->valid());
    const Picture& p = *drawn.picture;
    // The log gave the size the script sees; this is the width of the PNG itself, which shows one
    // pixel to a point.
    EXPECT_EQ(p.width(), 100);
    EXPECT_EQ(p.at(15, 15), kRed);
    EXPECT_EQ(p.at(0, 0), kClear) << "a transparent canvas starts clear";
    EXPECT_EQ(p.at(62, 7), kGreen) << "the path survived the rectangle fill";
    // Both rectangles wind the same way, so at (75, 20) the winding number is 2 and the non-zero
    // rule fills it. An even-odd rule would leave a hole from 70 to 80.
    EXPECT_EQ(p.at(75, 20), kGreen) << "non-zero winding fills the inner rectangle drawn the same way round";
    // A stroke is centred on its edge: width 4 at x = 10 covers 8 to 12, and the inside of the
    // rectangle starts at 12.
    EXPECT_EQ(p.at(10, 45), kBlue) << "stroke of width 4 on the left edge";
    EXPECT_EQ(p.at(30, 45), kClear) << "a stroke does not fill";
    EXPECT_EQ(p.at(40, 15), kGreen) << "the ellipse takes the current fill colour";
    // The ellipse is a circle of radius 10 about (40, 15). The middle of pixel (31, 6) is 8.5 away
    // in both directions, which is about 12 from the centre.
    EXPECT_EQ(p.at(31, 6), kClear) << "outside the ellipse, inside its rectangle";
}

TEST(DrawContext, APictureWiderThanASurfaceCanBeIsDrawnScaledDown) {
    // 40000 pixels is past what one drawing surface holds.
    GRef<GdkPixbuf> wide(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 40000, 20), adopt);
    // gdk-pixbuf takes the fill colour as red, green, blue, alpha from the high byte down, so this
    // is opaque red.
    gdk_pixbuf_fill(wide.get(), 0xFF0000FF);
    const auto file = test::makeTempDir("drawing") / "wide.png";
    ASSERT_TRUE(gdk_pixbuf_save(wide.get(), file.c_str(), "png", nullptr, nullptr));
    auto drawn = runDrawing("let c = new DrawContext(); c.size = new Size(100, 10); c.opaque = false\n"
                            "c.drawImageInRect(Image.fromFile('" + file.string() + "'), new Rect(0, 0, 100, 10))\n"
                            "var picture = c.getImage()",
                            "wide");
    ASSERT_TRUE(drawn.picture && drawn.picture->valid());
    EXPECT_EQ(drawn.picture->at(50, 5), kRed);
    // The picture shrinks 400 to 1 across, so x = 90 comes from about column 36000 of the file. A
    // picture cut off instead of scaled down could pass at the middle and still miss this point.
    EXPECT_EQ(drawn.picture->at(90, 3), kRed);
}

TEST(DrawContext, APictureInARectangleTooSmallOrTooLargeLeavesTheCanvasDrawing) {
    // Scaled into such a rectangle, a picture's transform cannot be inverted; the canvas
    // must still draw what comes after it.
    const char* rects[] = {"1e-200, 1e-200", "-1e-200, -1e-200", "1e-160, 1e-160", "1e160, 1e160", "1e300, 1e300",
                           "-1e300, -1e300"};
    // The source is 4 wide, so a 1e-200 rectangle gives a scale of 2.5e-201, and the product of
    // both scales underflows to 0. At 1e160 the product overflows to infinity. At 1e-160 it is
    // about 6e-322, not zero, but its reciprocal overflows.
    for (const char* size : rects) {
        auto drawn = runDrawing(std::string(R"(
            let red = new DrawContext(); red.size = new Size(4, 4); red.setFillColor(new Color('#ff0000')); red.fillRect(new Rect(0, 0, 4, 4))
            let c = new DrawContext(); c.size = new Size(20, 20)
            c.drawImageInRect(red.getImage(), new Rect(0, 0, )") + size + R"())
            c.setFillColor(new Color('#0000ff')); c.fillRect(new Rect(0, 0, 10, 10))
            var picture = c.getImage()
        )", "extreme-picture-rect");
        // The odd rectangle raises no error: the script runs to its end and logs nothing.
        EXPECT_EQ(drawn.events, (std::vector<std::string>{"end:nil"})) << size;
        ASSERT_TRUE(drawn.picture && drawn.picture->valid()) << size;
        EXPECT_EQ(drawn.picture->at(5, 5), kBlue) << "the fill after the picture was drawn, rectangle " << size;
    }
}

TEST(DrawContext, AnEnlargedPictureFillsItsRectangleToTheEdges) {
    // A 2 × 2 picture drawn 40 times its size; mirrored by a negative width too.
    for (const char* rect : {"10, 10, 80, 80", "90, 10, -80, 80"}) {
        // A width of -80 from x = 90 covers 10 to 90, the same area as the first rectangle, so
        // both share the points checked below. The green ground shows up any edge pixel where the
        // enlarged red was blended with what lies beyond the picture.
        auto drawn = runDrawing(std::string(R"(
            let red = new DrawContext(); red.size = new Size(2, 2); red.setFillColor(new Color('#ff0000')); red.fillRect(new Rect(0, 0, 2, 2))
            let c = new DrawContext(); c.size = new Size(100, 100)
            c.setFillColor(new Color('#00ff00')); c.fillRect(new Rect(0, 0, 100, 100))
            c.drawImageInRect(red.getImage(), new Rect()") + rect + R"())
            var picture = c.getImage()
        )", "enlarged-picture");
        ASSERT_TRUE(drawn.picture && drawn.picture->valid()) << rect;
        const Picture& p = *drawn.picture;
        // The rectangle covers pixels 10 to 89 both ways, so its corner pixels must be pure red,
        // with no fading at the border.
        for (auto [x, y] : {std::pair{10, 10}, {89, 10}, {10, 89}, {89, 89}, {50, 11}, {11, 50}, {50, 50}})
            EXPECT_EQ(p.at(x, y), kRed) << "inside the rectangle at " << x << "," << y << ", rectangle " << rect;
        // Pixels 9 and 90 are the first ones outside, and must keep the pure green of the ground.
        for (auto [x, y] : {std::pair{9, 9}, {90, 50}, {50, 90}})
            EXPECT_EQ(p.at(x, y), kGreen) << "outside the rectangle at " << x << "," << y << ", rectangle " << rect;
    }
}

// A drawing on a red-on-white 50×50 canvas and the colour it must leave at one point.
struct PixelCase {
    const char* name;
    // Script statements run after the shared set-up in expectPixels; they draw on the canvas `c`
    // and need not set a colour.
    const char* draw;
    std::pair<int, int> at;
    Pixel expected;
};

// Runs each case on a new opaque canvas with fill, stroke and text all red, so a point is red
// where the case drew and white where it did not. The size is set first because setFontSize counts
// as drawing and would lock it.
void expectPixels(const std::vector<PixelCase>& cases, const char* fixture) {
    for (const auto& c : cases) {
        auto drawn = runDrawing(std::string("let c = new DrawContext(); c.size = new Size(50, 50)\n"
                                            "c.setFillColor(new Color('#ff0000')); c.setStrokeColor(new Color('#ff0000'))\n"
                                            "c.setTextColor(new Color('#ff0000')); c.setFontSize(40)\n") +
                                    c.draw + "\nvar picture = c.getImage()",
                                fixture);
        // ASSERT leaves this function at once, so a case with no picture also skips the cases
        // after it.
        ASSERT_TRUE(drawn.picture && drawn.picture->valid()) << c.name;
        EXPECT_EQ(drawn.picture->at(c.at.first, c.at.second), c.expected) << c.name;
    }
}

// The point checked is chosen to catch a wrong result. Taken modulo 2^24, the fill at 16777216 +
// 10 would land on rows 10 to 30, so (10, 20) must stay white. The stroke of width 4 covers x from
// 8 to 12, so (10, 30) is red, while (40, 40) is in its unfilled inside.
TEST(DrawContext, RectanglesReachingFarBeyondTheCanvasDrawWhereTheyAre) {
    // Past about 8 million points a coordinate no longer fits the rasteriser's fixed
    // point; a rectangle that far must still cover what it covers, and no more.
    expectPixels({
        {"a fill as tall as a number goes", "c.fillRect(new Rect(30, 0, 20, Number.MAX_VALUE))", {40, 25}, kRed},
        {"a fill starting 8 million points above", "c.fillRect(new Rect(30, -8e6, 20, 8e6 + 50))", {40, 25}, kRed},
        {"a fill 2^24 points below the canvas", "c.fillRect(new Rect(0, 16777216 + 10, 20, 20))", {10, 20}, kWhite},
        {"a stroke's near edge", "c.setLineWidth(4); c.strokeRect(new Rect(10, 10, 1e8, 1e8))", {10, 30}, kRed},
        {"a stroke's far edges", "c.setLineWidth(4); c.strokeRect(new Rect(10, 10, 1e8, 1e8))", {40, 40}, kWhite},
        {"text in a rectangle of no height limit", "c.drawTextInRect('██', new Rect(0, 0, 50, Number.MAX_VALUE))", {10, 25}, kRed},
    }, "far-rectangles");
}

// Wrapped round by 2^24, the first ellipse would be centred on (20, 25) and the stroked one would
// have its left edge at x = 5, just where the points are read. The last ellipse really reaches in:
// it ends at y = -44 + 48 = 4, so its stroke of width 10 covers y from -1 to 9 at x = 25.
TEST(DrawContext, EllipsesAndTextFarOffTheCanvasStayOffIt) {
    // 2^24 points away a coordinate wraps around in the rasteriser's fixed point onto
    // the canvas; what is drawn there must not show, while what reaches in still does.
    expectPixels({
        {"an ellipse below", "c.fillEllipse(new Rect(0, 16777216 + 5, 40, 40))", {20, 25}, kWhite},
        {"a stroked ellipse to the right", "c.setLineWidth(10); c.strokeEllipse(new Rect(16777216 + 5, 5, 40, 40))", {5, 25}, kWhite},
        {"text below", "c.drawText('██', new Point(0, 16777216 + 5))", {10, 25}, kWhite},
        {"text to the right", "c.drawText('██', new Point(16777216 + 5, 5))", {10, 25}, kWhite},
        {"text reaching in from the left", "c.drawText('███', new Point(-30, 5))", {10, 25}, kRed},
        {"a stroked ellipse reaching in from above", "c.setLineWidth(10); c.strokeEllipse(new Rect(5, -44, 40, 48))", {25, 1}, kRed},
    }, "far-shapes");
}

TEST(DrawContext, OpaqueCanvasStartsWhiteAndEachCanvasIsFresh) {
    // One context makes two images. After the first getImage() `opaque` may be changed again, and
    // the second fill sets no colour on purpose, to show that the red of the first drawing is not
    // carried over.
    auto drawn = runDrawing(R"(
        let c = new DrawContext(); c.size = new Size(20, 10)
        c.setFillColor(new Color('#ff0000')); c.fillRect(new Rect(0, 0, 5, 5))
        let first = c.getImage()
        c.opaque = false
        c.fillRect(new Rect(10, 0, 5, 5))
        let second = c.getImage()
        let merged = new DrawContext(); merged.size = new Size(40, 10)
        merged.drawImageAtPoint(first, new Point(0, 0)); merged.drawImageInRect(second, new Rect(20, 0, 20, 10))
        var picture = merged.getImage()
    )", "fresh-canvases");
    ASSERT_TRUE(drawn.picture && drawn.picture->valid());
    const Picture& p = *drawn.picture;
    EXPECT_EQ(p.at(2, 2), kRed);
    EXPECT_EQ(p.at(8, 8), kWhite) << "an opaque canvas starts white";
    // The second image is drawn from x = 20, so column 32 is its column 12, inside the square
    // filled from 10 to 15.
    EXPECT_EQ(p.at(32, 2), kBlack) << "the second canvas fills with the default black, stretched into its rectangle";
    EXPECT_EQ(p.at(22, 8), kWhite) << "the clear second canvas shows the merged canvas's white";
}

TEST(DrawContext, TextAlignmentAppliesOnlyInRectangles) {
    // The same text is drawn twice under centred alignment, once in a rectangle on rows 0 to 40
    // and once at a point on row 40, so the two bands can be measured apart.
    auto drawn = runDrawing(R"(
        let c = new DrawContext(); c.size = new Size(200, 80)
        c.setFontSize(20); c.setTextAlignedCenter()
        c.drawTextInRect('IIII', new Rect(0, 0, 200, 40))
        c.drawText('IIII', new Point(0, 40))
        var picture = c.getImage()
    )", "text");
    ASSERT_TRUE(drawn.picture && drawn.picture->valid());
    const Picture& p = *drawn.picture;
    // Finds the first and last columns with dark pixels in rows y0 up to but not including y1.
    // Faint edge pixels of 128 and above are not counted. With no ink it returns {1000, -1}, which
    // the checks below turn into failures.
    auto inkRange = [&](int y0, int y1) {
        int minX = 1000, maxX = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < p.width(); ++x)
                if (p.at(x, y).r < 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
        return std::pair{minX, maxX};
    };
    auto [centreMin, centreMax] = inkRange(0, 40);
    auto [leftMin, leftMax] = inkRange(40, 80);
    ASSERT_GE(centreMax, 0) << "no text drawn";
    // The midpoint of the ink is compared with 100, half the rectangle's width; the 4 points of
    // slack allow for the space glyphs carry at their sides.
    EXPECT_NEAR((centreMin + centreMax) / 2.0, 100, 4) << "centred in the rectangle";
    EXPECT_LT(leftMin, 6) << "drawText starts at its point";
}


// A platform font name draws in an installed face of its kind: a monospaced "i" is as
// wide as an "m", so a row of them is far wider than in the proportional system font.
// A name no family answers to is no font: the text draws as if none had been set.
TEST(DrawContext, PlatformFontNamesDrawInAnInstalledFaceOfTheirKind) {
    // The first row is drawn before any font is set, and the three fonts follow at y = 40, 80 and
    // 120. The unknown name comes right after Menlo-Bold, so a setFont that merely ignored it
    // would leave the wide face in use and show.
    auto drawn = runDrawing(R"(
        let c = new DrawContext(); c.size = new Size(300, 160)
        c.drawText('iiiiiiii', new Point(0, 0))
        const fonts = [Font.systemFont(20), new Font('Menlo-Bold', 20), new Font('NoSuchFamily-Bold', 20)]
        fonts.forEach((font, i) => { c.setFont(font); c.drawText('iiiiiiii', new Point(0, 40 * (i + 1))) })
        var picture = c.getImage()
    )", "named-fonts");
    ASSERT_TRUE(drawn.picture && drawn.picture->valid());
    const Picture& p = *drawn.picture;
    // Width of the ink in one 40-pixel row, counting both end columns: ink from 3 to 12 is 10
    // wide. A row with no ink gives 0.
    auto inkWidth = [&](int row) {
        int minX = 1000, maxX = -1;
        for (int y = 40 * row; y < 40 * row + 40; ++y)
            for (int x = 0; x < p.width(); ++x)
                if (p.at(x, y).r < 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
        return maxX < 0 ? 0 : maxX - minX + 1;
    };
    const int unset = inkWidth(0), system = inkWidth(1), menlo = inkWidth(2), unknown = inkWidth(3);
    ASSERT_GT(system, 0) << "no text drawn";
    EXPECT_GT(menlo, 2 * system) << "Menlo-Bold is not drawn monospaced";
    // Compared with the row drawn before any font was set, not with the system font at 20, because
    // an unknown font means no font at all.
    EXPECT_EQ(unknown, unset);
}

// A 10 × 4 JPEG, left half red and right half blue, whose orientation tag says "turn
// 90° clockwise to view": seen upright it is 4 × 10, red above and blue below.
std::string jpegTaggedAsTurned() {
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 10, 4), adopt);
    // The whole picture is made blue first; the left half is then painted over.
    gdk_pixbuf_fill(pixbuf.get(), 0x0000FFFF);
    // A sub-pixbuf shares its parent's pixels, so filling it with red colours the left five
    // columns of the picture itself.
    GRef<GdkPixbuf> left(gdk_pixbuf_new_subpixbuf(pixbuf.get(), 0, 0, 5, 4), adopt);
    gdk_pixbuf_fill(left.get(), 0xFF0000FF);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", nullptr, "quality", "100", nullptr));
    // Takes over freeing the encoder's buffer. The raw pointer is still read below, so `owned` has
    // to live until `bytes` is built.
    GCharPtr owned(buffer);
    // An Exif segment right after the start marker: one IFD entry, Orientation = 6.
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8,
                                  0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    // The start marker is the first two bytes of a JPEG. The extra segment goes between it and the
    // rest, which is copied unchanged.
    std::string bytes(buffer, buffer + 2);
    // The length is given explicitly because the segment contains zero bytes, at which a C string
    // would end.
    bytes.append(reinterpret_cast<const char*>(exif), sizeof exif);
    bytes.append(buffer + 2, buffer + size);
    return bytes;
}

TEST(Image, APhotoTaggedAsTurnedIsReadUpright) {
    const auto file = test::makeTempDir("drawing") / "turned.jpg";
    test::writeFile(file, jpegTaggedAsTurned());
    const std::string path = "'" + file.string() + "'";
    // Three ways for a script to read the same file, each an expression pasted in as the value of
    // `picture`; all of them have to apply the tag.
    for (const std::string read : {"Image.fromFile(" + path + ")", "Image.fromData(Data.fromFile(" + path + "))",
                                   "FileManager.local().readImage(" + path + ")"}) {
        auto drawn = runDrawing("var picture = " + read + "; log(picture.size.width + 'x' + picture.size.height)",
                                "turned-photo");
        EXPECT_EQ(drawn.events, (std::vector<std::string>{"log:4x10", "end:nil"})) << read;
        ASSERT_TRUE(drawn.picture && drawn.picture->valid()) << read;
        // Rows 1 and 8 of 10 keep clear of the border between the halves at row 5, where JPEG
        // compression mixes the colours; the loose limits below allow for the rest of its loss.
        // Red on top also tells a clockwise turn from an anticlockwise one, which would have the
        // same 4 by 10 size.
        const Pixel top = drawn.picture->at(2, 1), bottom = drawn.picture->at(2, 8);
        EXPECT_TRUE(top.r > 200 && top.b < 60) << "red above, got " << top << " from " << read;
        EXPECT_TRUE(bottom.b > 200 && bottom.r < 60) << "blue below, got " << bottom << " from " << read;
    }
}

TEST(Path, BadArgumentsAddNothing) {
    // In each refused call the first arguments are valid and the last is wrong, so adding anything
    // before all of them were checked would leave a trace in the path. The three addLine calls
    // then make the triangle (2, 2), (8, 2), (8, 8).
    auto drawn = runDrawing(R"(
        let p = new Path()
        try { p.addRoundedRect(new Rect(0, 0, 10, 10), 2, 'x') } catch (e) { log(e.message) }
        try { p.addCurve(new Point(5, 5), new Point(1, 1), 'x') } catch (e) { log(e.message) }
        try { p.addLines([new Point(0, 0), 3]) } catch (e) { log(e.message) }
        p.addLine(new Point(2, 2)); p.addLine(new Point(8, 2)); p.addLine(new Point(8, 8)); p.closeSubpath()
        let c = new DrawContext(); c.size = new Size(10, 10); c.setFillColor(new Color('#000000')); c.addPath(p); c.fillPath()
        var picture = c.getImage()
    )", "path-arguments");
    EXPECT_EQ(drawn.events, (std::vector<std::string>{"log:Expected value of type number but got value of type string.",
                                                      "log:Expected value of type Point but got value of type string.",
                                                      "log:Expected value of type [Point] but got value of type [any].",
                                                      "end:nil"}));
    ASSERT_TRUE(drawn.picture && drawn.picture->valid());
    // (1, 8) is inside the refused 10 by 10 rectangle but left of the triangle, so it would turn
    // black if the rectangle had been added.
    EXPECT_EQ(drawn.picture->at(1, 8), kWhite) << "nothing of the refused members was added";
    EXPECT_EQ(drawn.picture->at(7, 3), kBlack) << "addLine without a current point moved, then drew";
}

TEST(SFSymbol, NamedSymbolsDrawAndUnknownNamesAreNull) {
    // Reading s.image twice must give two different objects. The three sizes logged are the
    // default, 17, then 40 after the font, then 40 again, since a weight leaves the size alone.
    // The picture is taken last and is therefore the 40-point one that the pixel checks assume.
    auto drawn = runDrawing(R"(
        log(SFSymbol.named('no.such.symbol'))
        try { SFSymbol.named(3) } catch (e) { log(e.message) }
        let s = SFSymbol.named('star.fill')
        log(s.image !== s.image)
        log(s.image.size.width)
        s.applyFont(Font.systemFont(40)); log(s.image.size.width)
        s.applyBoldWeight(); log(s.image.size.width)
        var picture = s.image
    )", "symbol");
    EXPECT_EQ(drawn.events, (std::vector<std::string>{"log:null", "log:Expected value of type string but got value of type number.",
                                                      "log:true", "log:17", "log:40", "log:40", "end:nil"}));
    ASSERT_TRUE(drawn.picture && drawn.picture->valid());
    EXPECT_EQ(drawn.picture->at(20, 20).a, 255) << "the star's middle is drawn";
    EXPECT_EQ(drawn.picture->at(20, 20).r, 0) << "symbols are black templates";
    EXPECT_EQ(drawn.picture->at(0, 39).a, 0) << "the corner is clear";
}


TEST(SFSymbol, SizesPastTheLargestDrawAtTheLargest) {
    // The sizes cover both ends: 5000 and more come out as 1024, and 0.2 as 1, so an image is
    // never empty here. The expected lines use JavaScript's number format, in which 1e12 is
    // written out and 1e300 becomes 1e+300.
    auto drawn = runDrawing(R"(
        let s = SFSymbol.named('star.fill')
        for (const size of [5000, 1e12, 1e300, 0.2]) { s.applyFont(Font.systemFont(size)); log(size + ': ' + s.image.size.width) }
        var picture = s.image
    )", "symbol-sizes");
    EXPECT_EQ(drawn.events, (std::vector<std::string>{"log:5000: 1024", "log:1000000000000: 1024", "log:1e+300: 1024",
                                                      "log:0.2: 1", "end:nil"}));
}

// A symbol image has its drawing's proportions, its longer side the configured size.
TEST(SFSymbol, ImagesHaveTheProportionsOfTheirDrawing) {
    struct Case {
        const char* name;
        double least, most;  // width over height
    };
    const Case cases[] = {
        {"battery.0", 1.7, 2.3}, {"battery.100", 1.7, 2.3}, {"sun.max", 1, 1}, {"star.fill", 1, 1}, {"iphone", 0.4, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // at() reads s.image afresh on each call, so the first line is at the default size and the
        // second at 34 points.
        auto drawn = runDrawing(std::string("let s = SFSymbol.named('") + c.name + "')\n"
                                "const at = () => [s.image.size.width, s.image.size.height].join('x')\n"
                                "log(at()); s.applyFont(Font.systemFont(34)); log(at())",
                                std::string("proportions-") + c.name);
        // Two sizes and the closing event; stopping here on any other number keeps the indexing in
        // the loop within range.
        ASSERT_EQ(drawn.events.size(), 3u) << testing::PrintToString(drawn.events);
        for (int i = 0; i < 2; ++i) {
            int width = 0, height = 0;
            ASSERT_EQ(std::sscanf(drawn.events[i].c_str(), "log:%dx%d", &width, &height), 2) << drawn.events[i];
            const int side = i == 0 ? 17 : 34;
            EXPECT_EQ(std::max(width, height), side) << drawn.events[i];
            const double ratio = double(width) / height;
            // The sides are whole numbers, so the ratio may be off by the rounding of the shorter
            // one, and 1 / side allows for that. An iphone 17 high passes with a width from 6 to
            // 14.
            EXPECT_GE(ratio, c.least - 1.0 / side) << drawn.events[i];
            EXPECT_LE(ratio, c.most + 1.0 / side) << drawn.events[i];
        }
    }
}

// A script draws the empty battery into a rectangle and its level bar over it at fixed
// fractions of that rectangle, as a public weather widget does: the bar lies inside the
// battery's outline, clear of it, and the outline closes round it on every side.
TEST(SFSymbol, ABarAtFixedFractionsOfTheBatteryLiesInsideItsOutline) {
    auto drawn = runDrawing(R"(
        const width = 87, height = 41
        const draw = new DrawContext()
        draw.size = new Size(width, height)
        draw.drawImageInRect(SFSymbol.named('battery.0').image, new Rect(0, 0, width, height))
        const bar = new Path()
        bar.addRoundedRect(new Rect(width * 0.1525, height * 0.247, width * 0.602, height * 0.505), 3, 3)
        draw.addPath(bar)
        draw.setFillColor(Color.red())
        draw.fillPath()
        var picture = draw.getImage()
    )", "battery-level");
    ASSERT_TRUE(drawn.picture && drawn.picture->valid()) << testing::PrintToString(drawn.events);
    const Picture& p = *drawn.picture;
    ASSERT_EQ(p.width(), 87);
    ASSERT_EQ(p.height(), 41);
    // Dark in all three channels, which separates the black outline from the red bar and the white
    // canvas.
    auto outline = [&](int x, int y) {
        const Pixel px = p.at(x, y);
        return px.r < 128 && px.g < 128 && px.b < 128;
    };
    // The bar runs from 87 * 0.1525 = 13.27 to 65.64 across and from 41 * 0.247 = 10.13 to 30.83
    // down. Rounding the near edges up and the far edges down gives the pixels it surely covers.
    const int left = 14, right = 65, top = 11, bottom = 30;  // the bar, rounded inward
    for (int y = top + 1; y < bottom; ++y)
        for (int x = left + 1; x < right; ++x) ASSERT_FALSE(outline(x, y)) << "the outline crosses the bar at " << x << "," << y;
    // From the bar's edges outward, along its middle row and column: a clear gap, then the
    // outline within a few points.
    struct Walk {
        const char* side;
        // The starting pixel, just outside the bar, and the step that leads away from it.
        int x, y, dx, dy;
    };
    const Walk walks[] = {{"left", left - 1, 20, -1, 0}, {"right", right + 1, 20, 1, 0}, {"top", 40, top - 1, 0, -1},
                          {"bottom", 40, bottom + 1, 0, 1}};
    for (const auto& w : walks) {
        SCOPED_TRACE(w.side);
        EXPECT_FALSE(outline(w.x, w.y)) << "the outline touches the bar";
        int steps = 0;
        // Counts the clear pixels up to the outline or the edge of the canvas. With no outline the
        // walks would take 14, 21, 11 and 10 steps, all above the limit of 8, so a missing side
        // fails as well.
        for (int x = w.x, y = w.y; x >= 0 && y >= 0 && x < p.width() && y < p.height() && !outline(x, y); x += w.dx, y += w.dy) ++steps;
        EXPECT_GE(steps, 1);
        EXPECT_LE(steps, 8) << "no outline within 8 points of the bar";
    }
}

TEST(SFSymbol, FaintIconsBecomeSolidBlackTemplates) {
    auto drawn = runDrawing("var picture = SFSymbol.named('star').image", "faint-symbol");
    ASSERT_TRUE(drawn.picture && drawn.picture->valid());
    const Picture& p = *drawn.picture;
    int strongest = 0, coloured = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const Pixel px = p.at(x, y);
            // The highest alpha in the picture; it must come to 255 below, so an icon that stayed
            // faint throughout fails.
            strongest = std::max(strongest, px.a);
            // Adds one for each pixel that is at least partly visible and not pure black. Fully
            // transparent pixels are left out, as their colour does not show.
            coloured += px.a > 0 && (px.r || px.g || px.b);
        }
    EXPECT_EQ(strongest, 255);
    EXPECT_EQ(coloured, 0);
}

}  // namespace
}  // namespace velmora
