// Drawing widgets headless: backgrounds per family and appearance, element placement
// checked through link rectangles, decorations checked through a few pixels.

#include "WidgetTestSupport.h"

#include "VelmoraKit/widgets/WidgetDateText.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace velmora {
namespace {

WidgetTextElement text(const std::string& value, std::optional<std::string> url = std::nullopt,
                       HorizontalAlignment alignment = HorizontalAlignment::left) {
    WidgetTextElement e;
    e.text = value;
    e.rawOpenURL = std::move(url);
    e.horizontalTextAlignment = alignment;
    return e;
}

WidgetStackElement stackOf(std::vector<ListWidgetElement> elements,
                           WidgetContentDirection direction = WidgetContentDirection::vertical) {
    return WidgetStackElement(direction, std::nullopt, std::nullopt, nullptr, 0, VerticalAlignment::top,
                              std::move(elements), {0, 0}, 0, 0, Color(0, 0, 0, 1), std::nullopt, std::nullopt);
}

WidgetData widgetOf(std::vector<ListWidgetElement> elements, std::optional<EdgeInsets> padding = std::nullopt) {
    ListWidgetData list;
    list.elements = std::move(elements);
    list.padding = padding;
    return WidgetData(list);
}

// The column of a list widget is as wide and as high as its content and is centred;
// a full-width empty row and a flexible spacer pin the content to the top-left corner.
WidgetData pinnedWidgetOf(std::vector<ListWidgetElement> elements, EdgeInsets padding = {0, 0, 0, 0}) {
    elements.emplace_back(WidgetSpacerElement{"PIN", std::nullopt});
    elements.emplace_back(text(""));
    return widgetOf(std::move(elements), padding);
}

WidgetRendering render(const WidgetData& data, WidgetFamily family = WidgetFamily::systemMedium,
                       WidgetAppearance appearance = WidgetAppearance::light) {
    WidgetRenderOptions options;
    options.family = family;
    options.appearance = appearance;
    options.now = instantFromUnixSeconds(1700000000);
    return WidgetRenderer::render(data, options);
}

const WidgetLink* linkTo(const WidgetRendering& r, const std::string& raw) {
    auto url = widgetOpenURL(raw);
    for (const auto& l : r.links())
        if (l.url == url) return &l;
    return nullptr;
}

// Keeps a picture for review when VELMORA_WIDGET_PNG_DIR is set.
void keep(const WidgetRendering& r, const std::string& name) {
    if (const char* dir = std::getenv("VELMORA_WIDGET_PNG_DIR")) r.writePNG(std::string(dir) + "/" + name + ".png");
}

uint32_t rgb(uint32_t argb) { return argb & 0xFFFFFF; }

struct Box {
    int x = -1, y = -1, width = 0, height = 0;
};

// The bounding box of the pixels of exactly one colour.
Box boxOf(const WidgetRendering& r, uint32_t color) {
    int w = cairo_image_surface_get_width(r.surface()), h = cairo_image_surface_get_height(r.surface());
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rgb(r.pixel(x, y)) == color) {
                minX = std::min(minX, x), minY = std::min(minY, y);
                maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return {};
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}


TEST(WidgetRendering, EachFamilyAndAppearanceDrawsItsSizeOnTheDefaultBackground) {
    struct Case {
        WidgetFamily family;
        WidgetAppearance appearance;
        int width, height;
        uint32_t background;
    };
    const Case cases[] = {
        {WidgetFamily::systemSmall, WidgetAppearance::light, 155, 155, 0xFFFFFF},
        {WidgetFamily::systemMedium, WidgetAppearance::light, 329, 155, 0xFFFFFF},
        {WidgetFamily::systemLarge, WidgetAppearance::light, 329, 329, 0xFFFFFF},
        {WidgetFamily::systemSmall, WidgetAppearance::dark, 155, 155, 0x1C1C1E},
        {WidgetFamily::systemMedium, WidgetAppearance::dark, 329, 155, 0x1C1C1E},
        {WidgetFamily::systemLarge, WidgetAppearance::dark, 329, 329, 0x1C1C1E},
    };
    for (const auto& c : cases) {
        auto r = render(widgetOf({text("Hello")}), c.family, c.appearance);
        SCOPED_TRACE(std::string(widgetFamilyName(c.family)) + (c.appearance == WidgetAppearance::dark ? " dark" : " light"));
        EXPECT_EQ(cairo_image_surface_get_width(r.surface()), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(r.surface()), c.height);
        EXPECT_EQ(r.pixel(2, 2), 0xFF000000 | c.background);
        EXPECT_EQ(r.pixel(c.width - 3, c.height - 3), 0xFF000000 | c.background);
        keep(r, std::string("family-") + widgetFamilyName(c.family) +
                    (c.appearance == WidgetAppearance::dark ? "-dark" : "-light"));
    }
}

TEST(WidgetRendering, TextIsDrawnInTheLabelColourOfTheAppearance) {
    WidgetTextElement big = text("██████");
    big.styling.font = BackingFont::systemWithWeight(40, FontWeight::black);
    auto light = render(widgetOf({big}), WidgetFamily::systemMedium, WidgetAppearance::light);
    auto dark = render(widgetOf({big}), WidgetFamily::systemMedium, WidgetAppearance::dark);
    // Somewhere inside the text's first glyphs.
    bool lightHasBlack = false, darkHasWhite = false;
    for (int x = 16; x < 60; ++x)
        for (int y = 16; y < 60; ++y) {
            lightHasBlack |= rgb(light.pixel(x, y)) == 0x000000;
            darkHasWhite |= rgb(dark.pixel(x, y)) == 0xFFFFFF;
        }
    EXPECT_TRUE(lightHasBlack);
    EXPECT_TRUE(darkHasWhite);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

WidgetData showcase() {
    ListWidgetData list;
    LinearGradient gradient;
    gradient.colors = {Color(0.2, 0.3, 0.8, 1), Color(0.1, 0.1, 0.3, 1)};
    gradient.locations = {0, 1};
    list.backgroundGradient = gradient;
    list.spacing = 4;
    list.openURL = "https://example.com/widget";

    WidgetTextElement title = text("Weather", "https://example.com/title");
    title.styling.font = BackingFont::textStyle(FontTextStyle::headline);
    title.styling.textColor = Color(1, 1, 1, 1);
    list.elements.emplace_back(title);

    WidgetDateElement date("DATE");
    date.date = instantFromUnixSeconds(1700000000 + 3 * 3600 + 600);
    date.dateStyle = WidgetDateStyle::relative;
    date.styling.textColor = Color(1, 0.9, 0.5, 1);
    date.horizontalTextAlignment = HorizontalAlignment::right;
    list.elements.emplace_back(date);

    std::vector<ListWidgetElement> row;
    WidgetImageElement image;
    image.codableImage = test::solidImage(40, 40, 0xFF8800FF);
    image.imageSize = WidgetSize{40, 40};
    image.cornerRadius = 8;
    image.borderWidth = 2;
    image.borderColor = Color(1, 1, 1, 1);
    row.emplace_back(image);
    WidgetTextElement detail = text("Sunny, 21°C with a light breeze from the west");
    detail.styling.textColor = Color(1, 1, 1, 1);
    detail.styling.font = BackingFont::system(13);
    detail.styling.lineLimit = 2;
    row.emplace_back(detail);
    auto stack = stackOf(row, WidgetContentDirection::horizontal);
    stack.spacing = 8;
    stack.alignment = VerticalAlignment::center;
    stack.backgroundColor = Color(1, 1, 1, 0.15);
    stack.cornerRadius = 10;
    stack.padding = EdgeInsets{6, 6, 6, 6};
    stack.rawOpenURL = "https://example.com/stack";
    list.elements.emplace_back(stack);
    list.elements.emplace_back(WidgetSpacerElement{"SP", std::nullopt});
    WidgetTextElement footer = text("Updated just now", std::nullopt, HorizontalAlignment::center);
    footer.styling.font = BackingFont::textStyle(FontTextStyle::caption2);
    footer.styling.textColor = Color(1, 1, 1, 0.7);
    list.elements.emplace_back(footer);
    return WidgetData(list);
}

int red(uint32_t argb) { return (argb >> 16) & 0xFF; }
int green(uint32_t argb) { return (argb >> 8) & 0xFF; }
int blue(uint32_t argb) { return argb & 0xFF; }

// Every decoration of the showcase where a user would look for it, in each family.
TEST(WidgetRendering, AShowcaseWidgetDrawsInEveryFamily) {
    auto data = showcase();
    for (auto family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
        SCOPED_TRACE(widgetFamilyName(family));
        auto r = render(data, family);
        keep(r, std::string("showcase-") + widgetFamilyName(family));
        int width = static_cast<int>(r.size().width), height = static_cast<int>(r.size().height);

        // The gradient runs from blue at the top to dark navy at the bottom.
        uint32_t top = r.pixel(2, 2), bottom = r.pixel(2, height - 3);
        EXPECT_NEAR(blue(top), 0.8 * 255, 8);
        EXPECT_NEAR(blue(bottom), 0.3 * 255, 8);
        EXPECT_GT(red(top), red(bottom));

        // The orange picture with its white border, rounded at the corners.
        Box picture = boxOf(r, 0xFF8800);
        // 40 points less the inner half of the 2-point border on each side; the top and
        // bottom edge fall between pixels in some families.
        EXPECT_EQ(picture.width, 38);
        EXPECT_NEAR(picture.height, 38, 1);
        EXPECT_EQ(rgb(r.pixel(picture.x - 1, picture.y + picture.height / 2)), 0xFFFFFFu) << "the border";
        EXPECT_NE(rgb(r.pixel(picture.x - 2, picture.y - 2)), 0xFFFFFFu) << "the corner is rounded off";
        // The half-transparent white stack around it lightens the gradient.
        uint32_t beside = r.pixel(picture.x - 6, picture.y + picture.height / 2);
        EXPECT_GT(red(beside), red(r.pixel(1, picture.y + picture.height / 2)) + 20);

        // White headline above the picture, the date in yellow to its right.
        Box title = boxOf(r, 0xFFFFFF);
        EXPECT_LT(title.y, picture.y);
        bool yellow = false;
        for (int y = 0; y < picture.y && !yellow; ++y)
            for (int x = width / 2; x < width && !yellow; ++x) {
                uint32_t p = r.pixel(x, y);
                yellow = red(p) > 240 && green(p) > 210 && blue(p) < 160;
            }
        EXPECT_TRUE(yellow) << "the relative date, right-aligned";

        // Taps: the small family opens the widget's URL anywhere; the others also have
        // the title and the stack as targets.
        EXPECT_EQ(r.widgetURL(), widgetOpenURL("https://example.com/widget"));
        if (family == WidgetFamily::systemSmall) {
            EXPECT_TRUE(r.links().empty());
        } else {
            const auto* titleLink = linkTo(r, "https://example.com/title");
            const auto* stackLink = linkTo(r, "https://example.com/stack");
            ASSERT_TRUE(titleLink && stackLink);
            EXPECT_LE(stackLink->x, picture.x);
            EXPECT_GE(stackLink->x + stackLink->width, picture.x + picture.width);
            EXPECT_EQ(r.urlAt(picture.x + 10, picture.y + 10), stackLink->url);
        }
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(WidgetRenderingLinks, ElementLinksExistOnlyOutsideTheSmallFamily) {
    ListWidgetData list;
    list.openURL = "https://example.com/w";
    list.elements.emplace_back(text("Title", "https://example.com/t"));
    WidgetStackElement inner = stackOf({text("Nested", "https://example.com/n")});
    inner.rawOpenURL = "https://example.com/s";
    list.elements.emplace_back(stackOf({inner}));
    WidgetData data(list);

    auto small = render(data, WidgetFamily::systemSmall);
    EXPECT_TRUE(small.links().empty());
    EXPECT_EQ(small.widgetURL(), widgetOpenURL("https://example.com/w"));
    EXPECT_EQ(small.urlAt(30, 30), widgetOpenURL("https://example.com/w"));

    for (auto family : {WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
        auto r = render(data, family);
        EXPECT_EQ(r.widgetURL(), small.widgetURL());
        const auto* title = linkTo(r, "https://example.com/t");
        const auto* stack = linkTo(r, "https://example.com/s");
        const auto* nested = linkTo(r, "https://example.com/n");
        ASSERT_TRUE(title && stack && nested);
        // The innermost link wins a tap; outside every link the widget's URL does.
        EXPECT_EQ(r.urlAt(nested->x + 1, nested->y + 1), nested->url);
        EXPECT_EQ(r.urlAt(title->x + 1, title->y + 1), title->url);
        EXPECT_EQ(r.urlAt(r.size().width - 2, r.size().height - 2), r.widgetURL());
        EXPECT_LE(stack->x, nested->x);
        EXPECT_GE(stack->x + stack->width, nested->x + nested->width);
    }
}

TEST(WidgetRenderingLinks, AWidgetWithoutURLsHasNoTapTarget) {
    auto r = render(widgetOf({text("Plain")}));
    EXPECT_TRUE(r.links().empty());
    EXPECT_FALSE(r.widgetURL());
    EXPECT_FALSE(r.urlAt(20, 20));
}

// A picture that is not resizable keeps its size however small its place: a stack of a
// fixed size shows a part of it, and the widget's edge cuts what overflows the widget.
// Its tap target is what shows, not the whole picture over its neighbours.
TEST(WidgetRenderingLinks, AnOverflowingElementIsTappableOnlyWhereItShows) {
    auto picture = [](const std::string& url) {
        WidgetImageElement e;
        e.codableImage = test::solidImage(1000, 1000, 0x00FF00FF);
        e.resizable = false;
        e.rawOpenURL = url;
        return e;
    };
    struct Case {
        const char* name;
        bool inSmallStack;
    };
    for (const auto& c : {Case{"clipped by a 40-point stack", true}, Case{"clipped by the widget", false}}) {
        SCOPED_TRACE(c.name);
        ListWidgetData list;
        list.openURL = "https://example.com/widget";
        list.padding = EdgeInsets{0, 0, 0, 0};
        list.elements.emplace_back(text("Above", "https://example.com/above"));
        if (c.inSmallStack) {
            WidgetStackElement small = stackOf({picture("https://example.com/picture")});
            small.size = {40, 40};
            list.elements.emplace_back(small);
        } else {
            list.elements.emplace_back(picture("https://example.com/picture"));
        }
        list.elements.emplace_back(text("Below", "https://example.com/below"));
        auto r = render(WidgetData(list));
        keep(r, std::string("overflowing-link-") + (c.inSmallStack ? "stack" : "widget"));

        const auto* link = linkTo(r, "https://example.com/picture");
        ASSERT_TRUE(link);
        Box shown = boxOf(r, 0x00FF00);
        ASSERT_GT(shown.width, 0);
        EXPECT_NEAR(link->x, shown.x, 1);
        EXPECT_NEAR(link->y, shown.y, 1);
        EXPECT_NEAR(link->width, shown.width, 1);
        EXPECT_NEAR(link->height, shown.height, 1);
        EXPECT_EQ(r.urlAt(shown.x + shown.width / 2.0, shown.y + shown.height / 2.0), link->url);
        if (!c.inSmallStack) continue;  // the picture covers the whole widget
        // Beside the shown part a tap reaches the widget, and the text above keeps its own.
        EXPECT_EQ(r.urlAt(shown.x + shown.width + 100, shown.y + shown.height / 2.0), r.widgetURL());
        const auto* above = linkTo(r, "https://example.com/above");
        ASSERT_TRUE(above);
        EXPECT_EQ(r.urlAt(above->x + 1, above->y + 1), above->url);
    }
}

TEST(WidgetRenderingLayout, TopLevelElementsArePlacedInTheirRowByTheirAlignment) {
    const double width = 329, padding = 16;
    struct Case {
        HorizontalAlignment alignment;
        const char* name;
    };
    for (auto [alignment, name] : {Case{HorizontalAlignment::left, "left"}, Case{HorizontalAlignment::center, "center"},
                                   Case{HorizontalAlignment::right, "right"}}) {
        SCOPED_TRACE(name);
        auto r = render(widgetOf({text("Aligned", "u", alignment)}));
        const auto* l = linkTo(r, "u");
        ASSERT_TRUE(l);
        double left = l->x - padding, right = width - padding - (l->x + l->width);
        switch (alignment) {
        case HorizontalAlignment::left: EXPECT_NEAR(left, 0, 0.5); break;
        case HorizontalAlignment::center: EXPECT_NEAR(left, right, 1); break;
        case HorizontalAlignment::right: EXPECT_NEAR(right, 0, 0.5); break;
        }
    }

    // Inside a stack the element's own alignment does not move it: the stack places it.
    auto inStack = render(pinnedWidgetOf({stackOf({text("Aligned", "u", HorizontalAlignment::right)})}, {16, 16, 16, 16}));
    ASSERT_TRUE(linkTo(inStack, "u"));
    EXPECT_NEAR(linkTo(inStack, "u")->x, padding, 0.5);
}

TEST(WidgetRenderingLayout, SpacersTakeTheirLengthAlongTheStackAndFlexibleOnesTheRest) {
    // A flexible spacer pushes the second text to the bottom of the padded area.
    auto flexible = render(widgetOf({text("Top", "a"), WidgetSpacerElement{"S", std::nullopt}, text("Bottom", "b")}));
    ASSERT_TRUE(linkTo(flexible, "a") && linkTo(flexible, "b"));
    EXPECT_NEAR(linkTo(flexible, "a")->y, 16, 0.5);
    EXPECT_NEAR(linkTo(flexible, "b")->y + linkTo(flexible, "b")->height, 155 - 16, 0.5);

    // A fixed spacer is that long vertically in the list and horizontally in a row.
    auto vertical = render(widgetOf({text("A", "a"), WidgetSpacerElement{"S", 20.0}, text("B", "b")}));
    const auto* a = linkTo(vertical, "a");
    const auto* b = linkTo(vertical, "b");
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->y - (a->y + a->height), 20, 0.5);

    auto horizontal = render(widgetOf(
        {stackOf({text("A", "a"), WidgetSpacerElement{"S", 20.0}, text("B", "b")}, WidgetContentDirection::horizontal)}));
    a = linkTo(horizontal, "a");
    b = linkTo(horizontal, "b");
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->x - (a->x + a->width), 20, 0.5);
    EXPECT_NEAR(a->y, b->y, 0.5);
}

TEST(WidgetRenderingLayout, ElementsWithoutContentAndOfUnknownKindTakeNoSpace) {
    auto plain = render(widgetOf({text("A", "a"), text("B", "b")}));
    WidgetDateElement noDate("D");
    noDate.rawOpenURL = "d";
    WidgetTextElement noText;
    noText.rawOpenURL = "t";
    WidgetImageElement noImage;
    noImage.rawOpenURL = "i";
    auto padded = render(widgetOf({text("A", "a"), noDate, UnknownWidgetElement{"X"}, noText, noImage, text("B", "b")}));
    ASSERT_EQ(padded.links().size(), 2u);
    EXPECT_DOUBLE_EQ(linkTo(padded, "b")->y, linkTo(plain, "b")->y);
}

TEST(WidgetRenderingLayout, AStackTakesItsSizePaddingBackgroundAndBorder) {
    WidgetStackElement sized = stackOf({});
    sized.size = {100, 50};
    sized.backgroundColor = Color(1, 0, 0, 1);
    auto r = render(pinnedWidgetOf({sized}));
    Box box = boxOf(r, 0xFF0000);
    EXPECT_EQ(box.width, 100);
    EXPECT_EQ(box.height, 50);
    EXPECT_EQ(box.x, 0);

    // Only one dimension fixed: the other follows the content.
    WidgetStackElement wide = stackOf({text("Hi")});
    wide.size = {120, 0};
    wide.backgroundColor = Color(0, 0, 1, 1);
    wide.padding = EdgeInsets{5, 5, 5, 5};
    Box wideBox = boxOf(render(pinnedWidgetOf({wide})), 0x0000FF);
    EXPECT_EQ(wideBox.width, 120);
    EXPECT_GT(wideBox.height, 20);
    EXPECT_LT(wideBox.height, 40);

    // A square border lies wholly inside; a rounded one is clipped to its inner half.
    WidgetStackElement bordered = sized;
    bordered.borderWidth = 4;
    bordered.borderColor = Color(0, 1, 0, 1);
    auto square = render(pinnedWidgetOf({bordered}));
    Box border = boxOf(square, 0x00FF00);
    EXPECT_EQ(border.width, 100);
    EXPECT_EQ(border.height, 50);
    int top = border.y;
    EXPECT_EQ(rgb(square.pixel(50, top + 3)), 0x00FF00u);
    EXPECT_EQ(rgb(square.pixel(50, top + 4)), 0xFF0000u);

    bordered.cornerRadius = 12;
    auto rounded = render(pinnedWidgetOf({bordered}));
    EXPECT_EQ(rgb(rounded.pixel(50, top + 1)), 0x00FF00u);
    EXPECT_EQ(rgb(rounded.pixel(50, top + 2)), 0xFF0000u);
    EXPECT_EQ(rgb(rounded.pixel(0, top)), 0xFFFFFFu) << "the corner is cut away";
}

TEST(WidgetRenderingImages, ImagesScaleTintFadeAndCarryBorders) {
    auto imageElement = [](bool resizable) {
        WidgetImageElement e;
        e.codableImage = test::solidImage(20, 10, 0xFF0000FF);
        e.resizable = resizable;
        e.imageSize = WidgetSize{40, 40};
        return e;
    };
    // Fit keeps the aspect ratio inside the frame; a fixed-size picture keeps its size.
    Box fit = boxOf(render(pinnedWidgetOf({imageElement(true)})), 0xFF0000);
    EXPECT_EQ(fit.width, 40);
    EXPECT_EQ(fit.height, 20);
    Box fixed = boxOf(render(pinnedWidgetOf({imageElement(false)})), 0xFF0000);
    EXPECT_EQ(fixed.width, 20);
    EXPECT_EQ(fixed.height, 10);
    EXPECT_EQ(fixed.x, 10) << "centred in its 40-point frame";

    auto tinted = imageElement(true);
    tinted.tintColor = Color(0, 0, 1, 1);
    Box silhouette = boxOf(render(pinnedWidgetOf({tinted})), 0x0000FF);
    EXPECT_EQ(silhouette.width, 40);
    EXPECT_EQ(silhouette.height, 20);

    auto faded = imageElement(true);
    faded.imageOpacity = 0.5;
    auto fadedRendering = render(pinnedWidgetOf({faded}));
    uint32_t halfRed = fadedRendering.pixel(fit.x + 20, fit.y + 10);
    EXPECT_EQ((halfRed >> 16) & 0xFF, 0xFFu) << "half red over the white background";
    EXPECT_NEAR(static_cast<int>((halfRed >> 8) & 0xFF), 128, 2);

    auto bordered = imageElement(true);
    bordered.borderWidth = 2;
    bordered.borderColor = Color(0, 1, 0, 1);
    Box border = boxOf(render(pinnedWidgetOf({bordered})), 0x00FF00);
    EXPECT_EQ(border.width, 40) << "the border follows the fixed frame";
    EXPECT_EQ(border.height, 40);
}

TEST(WidgetRenderingImages, APictureWiderThanASurfaceCanBeStillDrawsAndSoDoesWhatFollows) {
    // 40000 pixels is past what one drawing surface holds: the picture is drawn from a
    // scaled-down copy.
    auto wide = test::solidImage(40000, 2, 0xFF0000FF);
    cairo_surface_t* surface = wide->surface();
    ASSERT_TRUE(surface);
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 8192);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface)), 0xFFFF0000u);

    auto imageElement = [](CodableImagePtr image, WidgetSize size) {
        WidgetImageElement e;
        e.codableImage = std::move(image);
        e.resizable = true;
        e.imageSize = size;
        return e;
    };
    auto r = render(pinnedWidgetOf({imageElement(wide, WidgetSize{100, 5}),
                                    imageElement(test::solidImage(20, 10, 0x00FF00FF), WidgetSize{20, 10})}));
    keep(r, "wide-picture");
    Box after = boxOf(r, 0x00FF00);
    EXPECT_EQ(after.width, 20) << "the picture after it is drawn too";
    EXPECT_EQ(after.height, 10);
}

TEST(WidgetRenderingContent, UnknownDataShowsANoticeWithoutTapTarget) {
    auto r = render(WidgetData::unknown());
    EXPECT_FALSE(r.widgetURL());
    EXPECT_TRUE(r.links().empty());
    Box ink = boxOf(r, 0x000000);
    EXPECT_GT(ink.width, 50) << "the notice is drawn";
    EXPECT_NEAR(ink.x + ink.width / 2.0, 329 / 2.0, 3) << "centred";
}

TEST(WidgetRenderingContent, ErrorsAreDrawnInRed) {
    WidgetRenderOptions options;
    options.family = WidgetFamily::systemMedium;
    auto r = WidgetRenderer::render(WidgetView::error("Received timeout when running script."), options);
    keep(r, "error-medium");
    EXPECT_GT(boxOf(r, 0xFF3B30).width, 100);
}

TEST(WidgetRenderingContent, ScriptBuiltTreesDeeperThanTheLimitStillDraw) {
    ListWidgetElement element = text("leaf", "leaf");
    for (int i = 0; i < 500; ++i) element = stackOf({element});
    auto r = render(widgetOf({element}));
    EXPECT_FALSE(linkTo(r, "leaf")) << "the part past the nesting limit is left out";
}

TEST(WidgetDateTexts, EachStyleWritesTheDistanceOrTheMoment) {
    auto now = instantFromUnixSeconds(1700000000);
    auto at = [&](double seconds) { return instantFromUnixSeconds(1700000000 + seconds); };
    struct Case {
        double offset;
        WidgetDateStyle style;
        const char* expected;
    };
    const Case cases[] = {
        {2 * 3600 + 600, WidgetDateStyle::relative, "2 hr, 10 min"},
        {-(86400 + 3 * 3600), WidgetDateStyle::relative, "1 day, 3 hr"},
        {2 * 3600 + 5, WidgetDateStyle::relative, "2 hr"},
        {45, WidgetDateStyle::relative, "45 sec"},
        {0, WidgetDateStyle::relative, "0 sec"},
        {2 * 3600 + 600, WidgetDateStyle::offset, "+2 hours"},
        {-60, WidgetDateStyle::offset, "-1 minute"},
        {0, WidgetDateStyle::offset, "0 seconds"},
        {3723, WidgetDateStyle::timer, "1:02:03"},
        {-245, WidgetDateStyle::timer, "4:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(widgetDateText(at(c.offset), c.style, now), c.expected) << toString(c.style) << " " << c.offset;

    // The calendar styles name the moment itself, not its distance.
    std::string date = widgetDateText(at(0), WidgetDateStyle::date, now);
    std::string time = widgetDateText(at(0), WidgetDateStyle::time, now);
    EXPECT_NE(date.find("2023"), std::string::npos) << date;
    EXPECT_NE(time.find(':'), std::string::npos) << time;
    EXPECT_EQ(widgetDateText(at(0), WidgetDateStyle::time, at(5000)), time);
}

// A drawn widget goes out of date as soon as the first of its dates would be written
// differently: the host and the preview redraw it at that pace, without the script.
TEST(WidgetDateTexts, RedrawIntervalFollowsTheSmallestUnitShown) {
    using namespace std::chrono_literals;
    auto now = instantFromUnixSeconds(1700000000);
    auto dateElement = [&](double offset, WidgetDateStyle style) {
        WidgetDateElement e("D");
        e.date = instantFromUnixSeconds(1700000000 + offset);
        e.dateStyle = style;
        return e;
    };
    struct Case {
        const char* name;
        std::vector<ListWidgetElement> elements;
        std::optional<std::chrono::milliseconds> expected;
    };
    WidgetDateElement undated("U");
    undated.dateStyle = WidgetDateStyle::timer;
    const std::vector<Case> cases = {
        {"no dates", {text("Hello")}, std::nullopt},
        {"calendar styles stay as drawn", {dateElement(30, WidgetDateStyle::time), dateElement(30, WidgetDateStyle::date)}, std::nullopt},
        {"a timer without a date draws nothing", {undated}, std::nullopt},
        {"timer far off", {dateElement(86400, WidgetDateStyle::timer)}, 1000ms},
        {"relative text counting seconds", {dateElement(-30, WidgetDateStyle::relative)}, 1000ms},
        {"relative text of hours and minutes", {dateElement(2 * 3600, WidgetDateStyle::relative)}, 60000ms},
        {"offset counting seconds", {dateElement(40, WidgetDateStyle::offset)}, 1000ms},
        {"offset of minutes", {dateElement(-600, WidgetDateStyle::offset)}, 60000ms},
        {"the shortest wins", {dateElement(7200, WidgetDateStyle::relative), dateElement(-5, WidgetDateStyle::offset)}, 1000ms},
        {"a timer inside nested stacks", {text("A"), stackOf({stackOf({dateElement(10, WidgetDateStyle::timer)})})}, 1000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widgetRedrawInterval(widgetOf(c.elements), now), c.expected);
    }
    EXPECT_EQ(widgetRedrawInterval(WidgetData::unknown(), now), std::nullopt);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Scripts may store any number; drawing must survive what no layout can honour.
TEST(WidgetRenderingContent, NonFiniteAndHugeValuesStillDraw) {
    const double values[] = {std::nan(""), INFINITY, -INFINITY, 1e300, -1e300, -5};
    for (double v : values) {
        SCOPED_TRACE(v);
        ListWidgetData list;
        list.spacing = v;
        list.padding = EdgeInsets{v, v, v, v};
        WidgetTextElement t = text("Text", "u");
        t.styling.font = BackingFont::system(v);
        t.styling.lineLimit = static_cast<int64_t>(std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 3);
        t.styling.minimumScaleFactor = v;
        t.styling.shadowRadius = v;
        t.styling.textOpacity = v;
        list.elements.emplace_back(t);
        list.elements.emplace_back(WidgetSpacerElement{"S", v});
        WidgetImageElement image;
        image.codableImage = test::solidImage(4, 4, 0xFF0000FF);
        image.imageSize = WidgetSize{v, v};
        image.cornerRadius = v;
        image.borderWidth = v;
        image.imageOpacity = v;
        list.elements.emplace_back(image);
        WidgetStackElement s = stackOf({text("In")}, WidgetContentDirection::horizontal);
        s.size = {v, v};
        s.spacing = v;
        s.cornerRadius = v;
        s.borderWidth = v;
        s.padding = EdgeInsets{v, v, v, v};
        list.elements.emplace_back(s);
        LinearGradient gradient;
        gradient.colors = {Color(1, 0, 0, 1), Color(0, 0, 1, 1)};
        gradient.locations = {v, 1};
        gradient.startPoint = {v, v};
        list.backgroundGradient = gradient;
        auto r = render(WidgetData(list));
        EXPECT_EQ(cairo_surface_status(r.surface()), CAIRO_STATUS_SUCCESS);
        EXPECT_FALSE(r.pngData().empty());
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// How much ink a light-appearance rendering carries: the summed darkness of its pixels.
double inkOf(const WidgetRendering& r) {
    int w = cairo_image_surface_get_width(r.surface()), h = cairo_image_surface_get_height(r.surface());
    double ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink += 255 - red(r.pixel(x, y));
    return ink;
}

// A widget draws a script's characters as written: "2x2" carries the ink of its three
// characters drawn one by one (the system face's alternate would draw "×"), and a word
// broken across lines the ink of the word on one line (a hyphen would add its own).
TEST(WidgetRenderingText, TheScriptsCharactersAreDrawnAsWritten) {
    auto textInk = [](const std::string& value, WidgetFamily family, const std::string& name) {
        WidgetTextElement t = text(value);
        t.styling.font = BackingFont::system(48);
        auto r = render(pinnedWidgetOf({t}), family);
        keep(r, "as-written-" + name);
        return inkOf(r) - inkOf(render(pinnedWidgetOf({}), family));
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> pieces;  // drawn one by one, on one line
        WidgetFamily family;              // the text's own widget
    };
    const Case cases[] = {
        {"times", "2x2", {"2", "x", "2"}, WidgetFamily::systemLarge},
        {"arrow", "->", {"-", ">"}, WidgetFamily::systemLarge},
        {"double-arrow", "=>", {"=", ">"}, WidgetFamily::systemLarge},
        {"wednesday", "Wednesday", {"Wednesday"}, WidgetFamily::systemSmall},
        {"monday", "Monday", {"Monday"}, WidgetFamily::systemSmall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double pieces = 0;
        for (const auto& piece : c.pieces) pieces += textInk(piece, WidgetFamily::systemLarge, c.name + std::string("-piece"));
        const double whole = textInk(c.text, c.family, c.name);
        ASSERT_GT(pieces, 0);
        EXPECT_NEAR(whole / pieces, 1, 0.01);
    }
}

TEST(WidgetRenderingText, EachOfTheNineWeightsDrawsDarkerThanTheOneBelow) {
    struct Case {
        double weight;
        const char* name;
    };
    const Case weights[] = {{FontWeight::ultraLight, "ultraLight"}, {FontWeight::thin, "thin"},
                            {FontWeight::light, "light"},           {FontWeight::regular, "regular"},
                            {FontWeight::medium, "medium"},         {FontWeight::semibold, "semibold"},
                            {FontWeight::bold, "bold"},             {FontWeight::heavy, "heavy"},
                            {FontWeight::black, "black"}};
    double previous = 0;
    for (const auto& c : weights) {
        SCOPED_TRACE(c.name);
        WidgetTextElement t = text("Hamburgefonstiv 0123");
        t.styling.font = BackingFont::systemWithWeight(24, c.weight);
        auto r = render(widgetOf({t}));
        keep(r, std::string("weight-") + c.name);
        double ink = inkOf(r);
        EXPECT_GT(ink, previous * 1.03) << "no heavier than the weight below";
        previous = ink;
    }
}

// The area a medium widget's padded column offers its text.
constexpr double kMediumTextWidth = 329 - 32, kMediumTextHeight = 155 - 32;

WidgetRendering renderAt(const WidgetData& data, WidgetFamily family, double scale) {
    WidgetRenderOptions options;
    options.family = family;
    options.scale = scale;
    options.now = instantFromUnixSeconds(1700000000);
    return WidgetRenderer::render(data, options);
}

std::string repeated(const std::string& word, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += word;
    return out;
}

// Rows of pixels with ink in them, grouped into the lines of text they belong to.
int inkLines(const WidgetRendering& r) {
    int w = cairo_image_surface_get_width(r.surface()), h = cairo_image_surface_get_height(r.surface());
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < h; ++y) {
        bool ink = false;
        for (int x = 0; x < w && !ink; ++x) ink = red(r.pixel(x, y)) < 160;
        if (ink && !inLine) ++lines;
        inLine = ink;
    }
    return lines;
}

TEST(WidgetRenderingText, ShrinkingFindsTheLargestScaleThatFitsAndNoneBelowTheMinimum) {
    // A headline limited to one line shrinks until it just fits the width.
    WidgetTextElement headline = text("A headline far too long for one line of a widget", "headline");
    headline.styling.lineLimit = 1;
    headline.styling.minimumScaleFactor = 0.1;
    auto shrunk = render(widgetOf({headline}));
    const auto* frame = linkTo(shrunk, "headline");
    ASSERT_TRUE(frame);
    EXPECT_LE(frame->width, kMediumTextWidth + 0.5);
    EXPECT_GT(frame->width, 0.9 * kMediumTextWidth) << "shrunk further than needed";
    WidgetTextElement unshrunk = headline;
    unshrunk.styling.minimumScaleFactor = 1;
    auto bodySize = render(widgetOf({unshrunk}));
    ASSERT_TRUE(linkTo(bodySize, "headline"));
    EXPECT_LT(frame->height, linkTo(bodySize, "headline")->height) << "one line, smaller than the body size";

    // A paragraph too long for the widget shrinks until its lines fill the height.
    WidgetTextElement paragraph = text(repeated("word ", 150), "paragraph");
    paragraph.styling.minimumScaleFactor = 0.1;
    auto filled = render(widgetOf({paragraph}));
    frame = linkTo(filled, "paragraph");
    ASSERT_TRUE(frame);
    EXPECT_LE(frame->height, kMediumTextHeight + 0.5);
    EXPECT_GT(frame->height, 0.85 * kMediumTextHeight) << "shrunk further than needed";

    // Far more text than any widget shows: cut, and shrunk until it fills the widget
    // but never below the minimum scale (17-point body text at a tenth). Drawn at four
    // pixels a point so the tiny lines stay apart.
    WidgetTextElement flood = text(repeated("word ", 20000), "flood");
    flood.styling.minimumScaleFactor = 0.1;
    auto cut = renderAt(widgetOf({flood}), WidgetFamily::systemMedium, 4);
    frame = linkTo(cut, "flood");
    ASSERT_TRUE(frame);
    EXPECT_LE(frame->height, kMediumTextHeight + 0.5);
    EXPECT_GT(frame->height, 0.85 * kMediumTextHeight);
    EXPECT_LE(frame->width, kMediumTextWidth + 0.5);
    int lines = inkLines(cut);
    EXPECT_GT(lines, 15) << "drawn small";
    EXPECT_LE(lines, kMediumTextHeight / (0.1 * 17)) << "lines closer than the minimum scale allows";
}

// A word with no place to break it (a token, a long link), as long as a text is drawn:
// broken into lines that fill the tallest widget down to its last line, on its own
// and beside another text in a row, and shrunk to fill it where it may shrink.
TEST(WidgetRenderingText, AWordLongerThanTheWidgetFillsItToTheLastLine) {
    constexpr double kLargeTextHeight = 329 - 32;
    const std::string word(10000, 'x');
    WidgetTextElement plain = text(word, "plain");
    WidgetTextElement shrinking = text(word, "shrinking");
    shrinking.styling.minimumScaleFactor = 0.1;
    WidgetTextElement inRow = text(word, "row");
    struct Case {
        const char* name;
        WidgetData data;
        const char* url;
        double lineHeight;  // points, about: 17-point body text or smaller
    } cases[] = {
        {"alone", widgetOf({plain}), "plain", 17},
        // At full size the word would be some twenty times as tall as the widget: it
        // fits at about a fifth of the size.
        {"shrinking", widgetOf({shrinking}), "shrinking", 17 * 0.25},
        {"in a row", widgetOf({stackOf({inRow, text("beside")}, WidgetContentDirection::horizontal)}), "row", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = renderAt(c.data, WidgetFamily::systemLarge, 4);
        keep(r, std::string("long-word-") + c.name);
        const auto* frame = linkTo(r, c.url);
        ASSERT_TRUE(frame);
        EXPECT_LE(frame->height, kLargeTextHeight + 0.5);
        EXPECT_GT(frame->height, 0.9 * kLargeTextHeight) << "lines left out that the widget has room for";
        EXPECT_GT(inkLines(r), 0.8 * kLargeTextHeight / (1.5 * c.lineHeight)) << "fewer lines than fill the height";
    }
}

// The rightmost inked column of the first line of text drawn.
int firstLineInkRight(const WidgetRendering& r) {
    int w = cairo_image_surface_get_width(r.surface()), h = cairo_image_surface_get_height(r.surface());
    int right = -1;
    bool seen = false;
    for (int y = 0; y < h; ++y) {
        int rowRight = -1;
        for (int x = 0; x < w; ++x)
            if (red(r.pixel(x, y)) < 160) rowRight = x;
        if (rowRight < 0 && seen) break;
        seen = seen || rowRight >= 0;
        right = std::max(right, rowRight);
    }
    return right;
}

// A word with no place to break it is broken between letters, and a faster way of
// doing so must not move a letter: the size a shrinking word settles on, the lines it
// takes and the ink they carry are pinned here as the word-then-letter wrapping drew
// them (without a hyphen at the end of a line), with Inter as the system font, across
// the whole width of the padded column.
TEST(WidgetRenderingText, AnUnbrokenWordKeepsItsSizeAndItsLines) {
    WidgetTextElement plain = text(std::string(10000, 'x'), "w");
    WidgetTextElement shrinking = plain;
    shrinking.styling.minimumScaleFactor = 0.1;
    WidgetTextElement oneLine = text(repeated("Unbroken", 40), "w");
    oneLine.styling.lineLimit = 1;
    oneLine.styling.minimumScaleFactor = 0.2;
    struct Case {
        const char* name;
        WidgetData data;
        WidgetFamily family;
        double width, height;
        int lines;
        double ink;  // summed darkness of the pixels, drawn at four pixels a point
    } cases[] = {
        {"full size", widgetOf({plain}), WidgetFamily::systemLarge, 297, 289, 14, 52038997},
        {"shrinking", widgetOf({shrinking}), WidgetFamily::systemLarge, 296, 288, 68, 47590000},
        {"shrinking, medium", widgetOf({shrinking}), WidgetFamily::systemMedium, 297, 115, 34, 29760884},
        {"one line", widgetOf({oneLine}), WidgetFamily::systemMedium, 297, 5, 1, 797810},
        {"in a row", widgetOf({stackOf({plain, text("beside")}, WidgetContentDirection::horizontal)}),
         WidgetFamily::systemLarge, 242, 289, 14, 41903428},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = renderAt(c.data, c.family, 4);
        const auto* frame = linkTo(r, "w");
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        EXPECT_EQ(inkLines(r), c.lines);
        EXPECT_EQ(inkOf(r), c.ink);
    }
}

// Where a text has a place to break between words, a long word after it still starts
// a line of its own rather than filling the line letter by letter.
TEST(WidgetRenderingText, ALongWordAfterAShortOneStartsItsOwnLine) {
    auto r = renderAt(widgetOf({text("Hi " + std::string(300, 'x'))}), WidgetFamily::systemMedium, 1);
    int right = firstLineInkRight(r);
    EXPECT_GT(right, 0);
    EXPECT_LT(right, kMediumTextWidth / 2) << "the long word filled the first line";
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A NUL character in a text (read from binary data, say) hides nothing after it: it
// is drawn as the replacement character, in elements and in the error a widget shows.
TEST(WidgetRenderingText, ANulCharacterIsDrawnAndTheTextAfterItToo) {
    using namespace std::string_literals;
    const std::string replacement = "\uFFFD";
    struct Case {
        const char* name;
        std::string withNul;
        std::string before;  // what precedes the first NUL
    } cases[] = {
        {"in the middle", "before\0after"s, "before"},
        {"first", "\0after"s, ""},
        {"several", "a\0\0b\0c"s, "a"},
    };
    auto linkWidth = [](const std::string& value) {
        auto r = render(widgetOf({text(value, "t")}));
        const auto* link = linkTo(r, "t");
        return link ? link->width : -1.0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        for (char ch : c.withNul) expected += ch == '\0' ? replacement : std::string(1, ch);
        double width = linkWidth(c.withNul);
        EXPECT_EQ(width, linkWidth(expected));
        EXPECT_GT(width, linkWidth(c.before));
    }

    auto errorWidth = [](const std::string& message) {
        WidgetRenderOptions options;
        options.family = WidgetFamily::systemMedium;
        return boxOf(WidgetRenderer::render(WidgetView::error(message), options), 0xFF3B30).width;
    };
    EXPECT_EQ(errorWidth("Failed\0: no such file"s), errorWidth("Failed" + replacement + ": no such file"));
    EXPECT_GT(errorWidth("Failed\0: no such file"s), errorWidth("Failed"));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A picture keeps its place and scale however far it reaches past its frame: a thin
// strip filling a background is many times longer than the widget, and its centre is
// what shows. A picture too small to see draws nothing and breaks nothing drawn after it.
TEST(WidgetRenderingImages, PicturesFarLargerOrSmallerThanTheirPlaceStillDrawWhatShows) {
    auto strip = test::solidImage(1, 2000, 0x0000FFFF);
    struct Case {
        const char* name;
        ListWidgetData list;
        int x, y;  // a point (in points) that shows
        uint32_t color;
    };
    std::vector<Case> cases;
    {
        ListWidgetData list;
        list.backgroundImage = strip;
        cases.push_back({"a strip filling the widget", list, 164, 77, 0x0000FF});
        cases.push_back({"a strip filling the widget, at its corner", list, 1, 1, 0x0000FF});
    }
    {
        ListWidgetData list;
        list.padding = EdgeInsets{0, 0, 0, 0};
        WidgetStackElement stack = stackOf({text("In the stack")});
        stack.size = {100, 40};
        stack.backgroundImage = strip;
        list.elements.emplace_back(stack);
        list.elements.emplace_back(WidgetSpacerElement{"PIN", std::nullopt});
        list.elements.emplace_back(text(""));
        cases.push_back({"a strip filling a stack", list, 95, 35, 0x0000FF});
    }
    {
        ListWidgetData list;
        list.backgroundColor = Color(0, 1, 0, 1);
        WidgetImageElement tiny;
        tiny.codableImage = test::solidImage(1000, 1000, 0xFF0000FF);
        WidgetStackElement stack = stackOf({tiny});
        stack.size = {1e-300, 1e-300};
        list.elements.emplace_back(stack);
        list.elements.emplace_back(text("After"));
        cases.push_back({"a picture in a stack of almost no size", list, 2, 2, 0x00FF00});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = render(WidgetData(c.list));
        keep(r, std::string("far-picture-") + c.name);
        EXPECT_EQ(r.pixel(c.x, c.y), 0xFF000000 | c.color);
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Emoji and Chinese labels draw in their own fonts, emoji in colour: neither shows as
// the box with the hexadecimal code point that stands for a character no font has.
struct Ink {
    std::vector<bool> dark;  // per pixel, row by row
    int width = 0;
    int coloured = 0;  // pixels far from any grey: none where a glyph is drawn in the text colour
};

Ink inkOfText(const std::string& value, const std::string& name) {
    WidgetTextElement t = text(value);
    t.styling.font = BackingFont::system(80);
    auto r = render(pinnedWidgetOf({t}, {8, 8, 8, 8}));
    keep(r, name);
    Ink ink;
    ink.width = cairo_image_surface_get_width(r.surface());
    const int height = cairo_image_surface_get_height(r.surface());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            const uint32_t p = r.pixel(x, y);
            const int channels[] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
            const auto [low, high] = std::minmax({channels[0], channels[1], channels[2]});
            ink.dark.push_back(high < 128);
            if (high - low > 60) ++ink.coloured;
        }
    return ink;
}

// How much of the outline of the missing-character box is inked in `ink` too: near all
// of it when `ink` is another such box, a small part for a real glyph.
double boxOutlineCoverage(const Ink& box, const Ink& ink) {
    int minX = box.width, maxX = -1, minY = INT_MAX, maxY = -1;
    for (size_t i = 0; i < box.dark.size(); ++i)
        if (box.dark[i]) {
            const int x = int(i) % box.width, y = int(i) / box.width;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    int outline = 0, covered = 0;
    for (size_t i = 0; i < box.dark.size(); ++i) {
        const int x = int(i) % box.width, y = int(i) / box.width;
        const bool onEdge = x - minX < 2 || maxX - x < 2 || y - minY < 2 || maxY - y < 2;
        if (!box.dark[i] || !onEdge) continue;
        ++outline;
        if (ink.dark[i]) ++covered;
    }
    return outline ? double(covered) / outline : 0;
}

TEST(WidgetRenderingText, EmojiDrawInColourAndChineseTextInItsOwnGlyphs) {
    const Ink box = inkOfText("\uFFFF", "missing-character");
    ASSERT_GT(std::count(box.dark.begin(), box.dark.end(), true), 100) << "the missing-character box drew nothing";
    EXPECT_GT(boxOutlineCoverage(box, box), 0.99);

    struct Case {
        const char* name;
        const char* text;
        bool colour;
    };
    const Case cases[] = {
        {"pin", "\U0001F4CD", true},
        {"snowman", "\u26C4", true},
        {"flag", "\U0001F1E9\U0001F1EA", true},
        {"sky", "\u5929", false},
        {"north", "\u5317", false},
        {"label", "\u5929\u6C14", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ink ink = inkOfText(c.text, std::string("text-") + c.name);
        if (c.colour) {
            EXPECT_GT(ink.coloured, 50) << "the emoji is not drawn in colour";
        } else {
            EXPECT_GT(std::count(ink.dark.begin(), ink.dark.end(), true), 100) << "the text drew nothing";
            EXPECT_EQ(ink.coloured, 0);
        }
        EXPECT_LT(boxOutlineCoverage(box, ink), 0.6) << "drawn as the missing-character box";
    }
}

}  // namespace
}  // namespace velmora
