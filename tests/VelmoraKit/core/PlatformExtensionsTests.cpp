/*
 * Checks the library's small helpers for text, colours, byte decoding, screen types, URLs, images
 * and object lifetime, largely through tables whose rows pair an input with its exact result. A
 * loop feeds the rows of such a table to the function under test, and where rows have no telling
 * value of their own a trace names the failing one. No state passes from one test to the next. The
 * image test builds its own tagged JPEG in memory and writes it to a temporary directory, so it
 * needs no picture on disk beforehand. The shown-text tests pin where long text is cut and what
 * marks the cut.
 */
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/runtime/LifetimeManager.h"
#include "VelmoraKit/core/PlatformExtensions.h"
#include "VelmoraKit/core/PlatformHelpers.h"

#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

TEST(PlatformExtensions, HeadAndTail) {
    // An empty vector has no head, so the result is an empty optional-like value, while its tail
    // is simply another empty vector, the same as for a single element.
    EXPECT_FALSE(head(std::vector<int>{}));
    EXPECT_EQ(head(std::vector<int>{4, 5}), 4);
    EXPECT_TRUE(tail(std::vector<int>{1}).empty());
    EXPECT_TRUE(tail(std::vector<int>{}).empty());
    EXPECT_EQ(tail(std::vector<int>{1, 2, 3}), (std::vector<int>{2, 3}));
}

TEST(PlatformExtensions, RemoveSuffixAndPrefixCountUserPerceivedCharacters) {
    struct Case {
        const char* text;
        const char* affix;
        const char* withoutSuffix;
        const char* withoutPrefix;
    };
// Regional indicator letters; two of them make a flag.
#define LETTER_D "\xF0\x9F\x87\xA9"
#define LETTER_E "\xF0\x9F\x87\xAA"
#define LETTER_F "\xF0\x9F\x87\xAB"
#define LETTER_R "\xF0\x9F\x87\xB7"
// The order matters: read from the start, the letters pair up as D E and F R. Starting one letter
// late would pair E with F, which is why matching bytes alone can't tell where a flag begins.
#define FLAGS LETTER_D LETTER_E LETTER_F LETTER_R
    // Both removals start from the same untouched text, so the two expected columns are
    // independent. An affix equal to the whole text leaves an empty string, an empty affix changes
    // nothing, and one copy at most is taken off: the last row holds é twice and keeps one.
    const Case cases[] = {
        {"hello", "lo", "hel", "hello"},
        {"hello", "x", "hello", "hello"},
        {"hello", "", "hello", "hello"},
        {"hello", "he", "hello", "llo"},
        {"cafe\xCC\x81", "e\xCC\x81", "caf", "cafe\xCC\x81"},               // é as two code points
        {"e\xCC\x81tude", "e\xCC\x81", "e\xCC\x81tude", "tude"},
        {"flag \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "flag ", "flag \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
        {"lo", "lo", "", ""},
        // The affix's bytes are there, but not as whole characters of the text: the
        // text stays as it is rather than losing the character they are part of.
        {"cafe\xCC\x81", "\xCC\x81", "cafe\xCC\x81", "cafe\xCC\x81"},              // accent of é
        {"e\xCC\x81tude", "e", "e\xCC\x81tud", "e\xCC\x81tude"},                   // base of é
        {"cafe\xCC\x81", "\x81", "cafe\xCC\x81", "cafe\xCC\x81"},                    // last byte of the accent
        {"\xC3\xA9t\xC3\xA9", "\xC3", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},          // first byte of é
        {"ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x8F\xBD", "ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
         "ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},                                     // skin tone of a thumb
        // Two flags, each a pair of letters; the affix splits a flag.
        {FLAGS, LETTER_E LETTER_F LETTER_R, FLAGS, FLAGS},
        {FLAGS, LETTER_D LETTER_E LETTER_F, FLAGS, FLAGS},
        {"e\xCC\x81" "e\xCC\x81", "e\xCC\x81", "e\xCC\x81", "e\xCC\x81"},
    };
#undef FLAGS
#undef LETTER_D
#undef LETTER_E
#undef LETTER_F
#undef LETTER_R
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
        EXPECT_EQ(removeSuffix(c.text, c.affix), c.withoutSuffix);
        EXPECT_EQ(removePrefix(c.text, c.affix), c.withoutPrefix);
    }
}

TEST(PlatformExtensions, HexColours) {
    struct Case {
        const char* name;
        const char* hex;
        std::optional<double> alpha;
        Color::Components expected;
    };
    // Dividing by 255.0 keeps the fraction; with an integer 255, 128 / 255 would become 0 and the
    // row for alpha 128 would expect a transparent colour.
    auto c255 = [](int r, int g, int b, int a) { return Color::Components{r / 255.0, g / 255.0, b / 255.0, a / 255.0}; };
    // Short forms repeat the whole text up to six digits: "abc" becomes "abcabc", read as AB, CA,
    // BC, not as AA, BB, CC. Eight digits hold red, green, blue, alpha, so "ff00zz00" stops at
    // 0xff00, which fills the blue byte with FF and leaves alpha 0. Once a separate alpha is
    // given, eight digits no longer fit, and the result is opaque black that ignores the 0.5.
    const Case cases[] = {
        {"red with blanks", " #ff0000\n", std::nullopt, c255(255, 0, 0, 255)},
        {"green at alpha 128", "00ff0080", std::nullopt, c255(0, 255, 0, 128)},
        {"three digits repeat whole", "abc", std::nullopt, c255(0xAB, 0xCA, 0xBC, 255)},
        {"two digits make a grey", "12", std::nullopt, c255(0x12, 0x12, 0x12, 255)},
        {"five digits are black", "12345", std::nullopt, c255(0, 0, 0, 255)},
        {"not hex of the right length", "zzzzzzzz", std::nullopt, c255(0, 0, 0, 0)},
        {"digits read as far as they go", "ff00zz00", std::nullopt, c255(0, 0, 0xFF, 0)},  // 0xff00
        {"lower case", "#a1b2c3", std::nullopt, c255(0xA1, 0xB2, 0xC3, 255)},
        {"six digits with alpha", "#102030", 0.5, {0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 0.5}},
        {"eight digits with alpha are black", "10203040", 0.5, c255(0, 0, 0, 255)},
        {"short form with alpha", "abc", 0.25, {0xAB / 255.0, 0xCA / 255.0, 0xBC / 255.0, 0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving the second argument out is a case of its own, since alpha then comes from the
        // digits or is 1. Passing a default of 1.0 here would turn the eight-digit rows into
        // black.
        auto color = c.alpha ? colorFromHex(c.hex, *c.alpha) : colorFromHex(c.hex);
        EXPECT_DOUBLE_EQ(color.red, c.expected.red);
        EXPECT_DOUBLE_EQ(color.green, c.expected.green);
        EXPECT_DOUBLE_EQ(color.blue, c.expected.blue);
        EXPECT_DOUBLE_EQ(color.alpha, c.expected.alpha);
    }
}

TEST(PlatformExtensions, RecommendedEncoding) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* expected;
    };
    // The rows depend on the order in which encodings are tried. The unmarked UTF-16 bytes would
    // also pass as UTF-8 with NULs between the letters, yet "hi" is expected. A lone 0x80 is not
    // valid UTF-8 and is the euro sign in Windows-1252, whereas 0x81 has no character there and
    // ends up as U+0081, written C2 81.
    const Case cases[] = {
        {"utf-8", {'h', 0xC3, 0xA9}, "h\xC3\xA9"},
        {"utf-8 with mark", {0xEF, 0xBB, 0xBF, 'a'}, "a"},
        {"utf-16le with mark", {0xFF, 0xFE, 'h', 0, 'i', 0}, "hi"},
        {"utf-16be without mark", {0, 'h', 0, 'i'}, "hi"},
        {"windows-1252", {'5', 0x80}, "5\xE2\x82\xAC"},
        {"latin-1 fallback", {'a', 0x81}, "a\xC2\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toStringUsingRecommendedEncoding(c.bytes), c.expected);
    }
}

TEST(PlatformHelpers, ScreenTypesAndQueryItems) {
    struct ScreenCase {
        DeviceIdiom idiom;
        int height;
        ScreenType expected;
    };
    // The height alone doesn't decide: 2048 is an iPad on a pad but unknown on a phone, and 1136
    // on a desktop stays unknown. Two heights, 1920 and 2208, share one phone type.
    const ScreenCase screens[] = {
        {DeviceIdiom::phone, 1920, ScreenType::iPhone6Plus}, {DeviceIdiom::phone, 2208, ScreenType::iPhone6Plus},
        {DeviceIdiom::phone, 2436, ScreenType::iPhoneX},     {DeviceIdiom::phone, 2048, ScreenType::unknown},
        {DeviceIdiom::pad, 2048, ScreenType::iPad},          {DeviceIdiom::pad, 2732, ScreenType::iPadPro129},
        {DeviceIdiom::desktop, 1136, ScreenType::unknown},
    };
    for (const auto& s : screens) EXPECT_EQ(screenType(s.idiom, s.height), s.expected) << s.height;
    EXPECT_EQ(screenTypeFromRawValue("iPhone5"), ScreenType::iPhone5);
    EXPECT_FALSE(screenTypeFromRawValue("iphone5"));

    struct QueryCase {
        const char* url;
        std::optional<std::string> expected;
    };
    // The first item with the exact name decides, even if it has no value: "id&id=2" gives none
    // and doesn't go on to 2. An item with "=" but nothing after it gives an empty string, which
    // callers must keep apart from none. Percent escapes are decoded and the fragment is left out.
    const QueryCase queries[] = {
        {"velmora://run?id=1&id=2", "1"},
        {"velmora://run?id&id=2", std::nullopt},
        {"velmora://run", std::nullopt},
        {"velmora://run?other=1", std::nullopt},
        {"velmora://run?ID=1", std::nullopt},
        {"velmora://run?id=a%20b#frag", "a b"},
        {"velmora://run?id=", ""},
    };
    for (const auto& q : queries) EXPECT_EQ(queryItemValue(q.url, "id"), q.expected) << q.url;
    EXPECT_EQ(sharedApplication(), nullptr);
    // The callback takes the value by reference, and the changed value must be what comes back; a
    // change made to a lost copy would give size 0.
    EXPECT_EQ(make(std::vector<int>{}, [](auto& v) { v.push_back(1); }).size(), 1u);
}

namespace {

// A JPEG of the given size whose EXIF block says "rotate 90° clockwise to view".
std::vector<std::uint8_t> jpegTaggedRightSideUp(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // A new pixbuf's memory is not cleared, so filling it gives the encoder defined pixels.
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    // A fatal assertion can't be used here, because Google Test allows those only in functions
    // that return void.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr));
    g_object_unref(pixbuf);
    // The bytes are copied out first, since the buffer belongs to GLib's allocator and is released
    // on the next line.
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    g_free(buffer);
    // APP1 "Exif": a little-endian TIFF header and one IFD entry, Orientation (0x0112) = 6.
    const std::vector<std::uint8_t> app1 = {
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,  //
        'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,      // TIFF header, IFD at 8
        0x01, 0x00,                                        // one entry
        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,                            // no next IFD
    };
    // The segment's length, 0x0022, is big-endian and counts itself but not the FF E1 marker: 2 +
    // 6 + 8 + 2 + 12 + 4 = 34 bytes. Adding an entry means raising it too.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());  // right after the start marker
    return jpeg;
}

}  // namespace

TEST(ImageDownsampler, ShrinksTheLongerSideAndTurnsTheImageUpright) {
    auto jpeg = jpegTaggedRightSideUp(800, 200);
    struct Case {
        const char* name;
        int maxPixelSize;
        int width, height;
    };
    // The stored picture is 800 by 200 and its tag swaps the sides, so upright it is 200 by 800. A
    // limit of 200 divides both sides by 4, giving 50 by 200; a limit of 1000 must not enlarge it.
    const Case cases[] = {{"shrunk", 200, 50, 200}, {"small enough already", 1000, 200, 800}};
    auto path = velmora::test::makeTempDir("downsample") / "photo.jpg";
    velmora::test::writeFile(path, std::string(jpeg.begin(), jpeg.end()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Encoded bytes and a file path are separate overloads and have to agree on the result.
        for (auto image : {ImageDownsampler::downsampledImage(jpeg, c.maxPixelSize),
                           ImageDownsampler::downsampledImage(path.string(), c.maxPixelSize)}) {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelWidth(), c.width);
            EXPECT_EQ(image->pixelHeight(), c.height);
            EXPECT_EQ(image->scale(), 1.0);
        }
    }
    // Undecodable bytes, no bytes and a missing file each give an empty result rather than an
    // exception.
    EXPECT_FALSE(ImageDownsampler::downsampledImage(std::vector<std::uint8_t>{'n', 'o'}, 100));
    EXPECT_FALSE(ImageDownsampler::downsampledImage(std::vector<std::uint8_t>{}, 100));
    EXPECT_FALSE(ImageDownsampler::downsampledImage("/nonexistent.png", 100));
}

TEST(LifetimeManager, KeepsObjectsUntilRemoved) {
    LifetimeManager manager;
    std::weak_ptr<int> weak;
    {
        // The block ends this local owner's life, so afterwards the manager's reference alone can
        // keep the object alive. The weak pointer watches without adding an owner.
        auto object = std::make_shared<int>(4);
        weak = object;
        manager.keepAlive(object);
    }
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(manager.count(), 1u);
    manager.removeAll();
    EXPECT_TRUE(weak.expired());
}

TEST(ShownText, IsValidUTF8AndCutsEachLongLine) {
    // The count constructor is needed for the NULs, because a string built from a literal would
    // end at the first one.
    const std::string x(20000, 'x'), nuls(40000, '\0');
    std::string accents, replaced;
    // Both strings have 20000 characters but more bytes, two for each é and three for each U+FFFD,
    // so a limit counted in bytes would cut them too early.
    for (int i = 0; i < 20000; ++i) accents += "é", replaced += "\uFFFD";
    struct Case {
        const char* what;
        std::string text, shown;
    };
    // The limit of 20000 applies to each line separately, and the note on what was left out goes
    // before the line's own ending, here CR LF. U+2028 ends a line as well, or the z after it
    // would count as character 20001. In the broken sequence, C3 is replaced alone and the "("
    // after it survives.
    for (const auto& c : {
             Case{"plain", "hello\n\x1b[31mred", "hello\n\x1b[31mred"},
             Case{"a NUL", std::string("a\0b", 3), "a\uFFFDb"},
             Case{"a broken sequence", "a\xC3(b\xFF", "a\uFFFD(b\uFFFD"},
             Case{"a line just short enough", x, x},
             Case{"a line one too long", x + "y", x + " … (1 more characters)"},
             Case{"characters counted, not bytes", accents + "éé", accents + " … (2 more characters)"},
             Case{"each line on its own", x + "yy\r\n" + x + "\u2028z", x + " … (2 more characters)\r\n" + x + "\u2028z"},
             Case{"replaced NULs count as characters", nuls, replaced + " … (20000 more characters)"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownText(c.text), c.shown);
    }
}

TEST(ShownText, ACellShowsTheStartOfALongText) {
    std::string accents;
    for (int i = 0; i < 2000; ++i) accents += "é";
    struct Case {
        const char* what;
        std::string text, shown;
    };
    // A cell stops at 2000 characters and adds a bare ellipsis with no count, unlike the longer
    // form of shown text.
    for (const auto& c : {
             Case{"short", "Fern", "Fern"},
             Case{"just short enough", accents, accents},
             Case{"one too long, counted in characters", accents + "x", accents + "…"},
             Case{"a megabyte", std::string(1 << 20, 'x'), std::string(2000, 'x') + "…"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownCellText(c.text), c.shown);
    }
}

TEST(ShownText, AGrowingLabelShowsTheStartOfALongText) {
    auto repeat = [](const std::string& part, std::size_t times) {
        std::string all;
        for (std::size_t i = 0; i < times; ++i) all += part;
        return all;
    };
    // The rows are built from the library's own limits, so they move along when a limit changes.
    // The row of many short lines needs "line" times the line limit to stay within the character
    // limit; otherwise the cut would come earlier than expected.
    const std::size_t lines = kMaximumLabelLines, characters = kMaximumLabelCharacters;
    struct Case {
        const char* what;
        std::string text, shown;
    };
    // Text is cut by whichever limit it meets first. When lines run out, the break before the
    // first hidden line goes too, so the ellipsis follows the last visible text directly. In the
    // last row the character limit is already used up on the first line, and none of the breaks
    // after it are shown.
    for (const auto& c : {
             Case{"short", "Fern", "Fern"},
             Case{"as many lines as fit", repeat("a\n", lines - 1) + "a", repeat("a\n", lines - 1) + "a"},
             Case{"one line too many", repeat("a\n", lines) + "a", repeat("a\n", lines - 1) + "a…"},
             Case{"a last line break opens no line", repeat("a\n", lines), repeat("a\n", lines)},
             Case{"CR LF ends one line", repeat("a\r\n", lines - 1) + "a", repeat("a\r\n", lines - 1) + "a"},
             Case{"other line ends", repeat("a\u2028", lines) + "b", repeat("a\u2028", lines - 1) + "a…"},
             Case{"as many characters as fit", repeat("é", characters), repeat("é", characters)},
             Case{"one character too many", repeat("é", characters + 1), repeat("é", characters) + "…"},
             Case{"many short lines", repeat("line\n", 200000), repeat("line\n", lines - 1) + "line…"},
             Case{"a line too long and lines too many", repeat("é", characters) + repeat("\n", lines), repeat("é", characters) + "…"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownLabelText(c.text), c.shown);
    }
}
