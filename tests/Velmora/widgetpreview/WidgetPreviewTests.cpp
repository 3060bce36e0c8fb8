// The preview screen's own decisions: sizes per family and context, one dismissal, and
// what a screen reader reads of the drawn widget.

#include "Velmora/widgetpreview/model/WidgetPreview.h"
#include "VelmoraKit/widgets/WidgetDateText.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

// Checks the preview model without any window: the size it chooses for a family, the single run of
// its dismissal callback and the list of elements it gives a screen reader. The model is built
// from a display context, shared widget data, a family and a callback that may be null. Reading
// takes the current moment as an argument, so texts that depend on the time can be compared
// exactly.
TEST(WidgetPreview, SizesFollowTheFamilyAndTheDisplayContext) {
    struct Case {
        WidgetFamily family;
        WidgetSize container;
        WidgetSize siri;
    };
    // The Siri height is the container's height with 15 points above and below: 155 + 30 = 185 and
    // 329 + 30 = 359. The width stays the same. The last two families have no size of their own
    // here and fall back to the small one.
    const Case cases[] = {
        {WidgetFamily::systemSmall, {155, 155}, {155, 185}},
        {WidgetFamily::systemMedium, {329, 155}, {329, 185}},
        {WidgetFamily::systemLarge, {329, 329}, {329, 359}},
        {WidgetFamily::systemExtraLarge, {155, 155}, {155, 185}},
        {WidgetFamily::accessoryInline, {155, 155}, {155, 185}},
    };
    // The size does not depend on the content, so one piece of unknown data serves every case.
    auto data = std::make_shared<const WidgetData>(WidgetData::unknown());
    for (const auto& c : cases) {
        WidgetPreview preview(WidgetPreview::DisplayContext::siri, data, c.family, nullptr);
        EXPECT_EQ(preview.widgetSize(), c.container);
        EXPECT_EQ(preview.preferredSizeWhenShownInSiri(), c.siri);
        EXPECT_EQ(preview.minimumVerticalSpacing(), 15);
    }
    // In the app the spacing is 0, so the Siri margin must not leak into this context.
    WidgetPreview inApp(WidgetPreview::DisplayContext::app, data, WidgetFamily::systemMedium, nullptr);
    EXPECT_EQ(inApp.minimumVerticalSpacing(), 0);
}

TEST(WidgetPreview, TheDismissalCallbackRunsOnceWhicheverWayThePreviewEnds) {
    int dismissals = 0;
    WidgetPreview preview(WidgetPreview::DisplayContext::app, std::make_shared<const WidgetData>(WidgetData::unknown()),
                          WidgetFamily::systemSmall, [&] { ++dismissals; });
    EXPECT_FALSE(preview.isClosed());
    // Two closings in a row stand for two ways of ending that overlap; the closed state set by the
    // first must keep the second from running the callback.
    preview.close();  // the close button
    preview.close();  // Escape arriving during the dismissal
    EXPECT_TRUE(preview.isClosed());
    EXPECT_EQ(dismissals, 1);
}

// Taking an optional lets a case tell a missing text from an empty one; both are expected to be
// silent.
WidgetTextElement text(std::optional<std::string> shown) {
    WidgetTextElement element;
    element.text = std::move(shown);
    return element;
}

// The reader test cares only about the children, so the other arguments are plain fillers for the
// layout.
WidgetStackElement stackOf(std::vector<ListWidgetElement> elements) {
    return WidgetStackElement(WidgetContentDirection::vertical, std::nullopt, std::nullopt, nullptr, 0, VerticalAlignment::top,
                              std::move(elements), {0, 0}, 0, 0, Color(0, 0, 0, 1), std::nullopt, std::nullopt);
}

TEST(WidgetPreview, AScreenReaderReadsTheDrawnTextsDatesAndImagesInOrder) {
    // A 2×2 PNG.
    static const uint8_t png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
                                  0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a,
                                  0x73, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xb8, 0xa3, 0xa1, 0xa1,
                                  0xb1, 0xc0, 0x86, 0x41, 0x23, 0xe0, 0xc4, 0xff, 0xff, 0xff, 0x01, 0x23, 0x7c, 0x06, 0x6e, 0x0e,
                                  0xef, 0x6f, 0xb4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    auto picture = CodableImage::fromBytes(png, sizeof png);
    ASSERT_TRUE(picture);
    // A fixed moment instead of the clock, so the relative date reads the same on every run.
    const WidgetInstant now = instantFromUnixSeconds(1'800'000'000);
    const WidgetInstant due = now + std::chrono::hours(2);

    using Read = WidgetPreview::ReadElement;
    // The elements come from a function, so each case builds a fresh list when its turn comes.
    struct Case {
        const char* name;
        std::function<std::vector<ListWidgetElement>()> elements;
        std::vector<Read> expected;
    };
    const Case cases[] = {
        {"texts in order", [] { return std::vector<ListWidgetElement>{text("Fern"), text("Water today")}; },
         {{Read::Kind::text, "Fern"}, {Read::Kind::text, "Water today"}}},
        {"a date as it is written at that moment",
         [due] {
             WidgetDateElement date("D");
             date.date = due;
             // The offset style is relative to the moment of reading, which makes this case depend
             // on the moment passed to readElements().
             date.dateStyle = WidgetDateStyle::offset;
             return std::vector<ListWidgetElement>{date};
         },
         {{Read::Kind::text, widgetDateText(due, WidgetDateStyle::offset, now)}}},
        {"an image, and one without a picture that draws nothing",
         [picture] {
             // Only the first element gets a picture. The second draws nothing, so one entry is
             // expected, not two.
             WidgetImageElement shown, empty;
             shown.codableImage = picture;
             return std::vector<ListWidgetElement>{shown, empty};
         },
         {{Read::Kind::image, "Image"}}},
        {"stacks opened where they stand",
         [] {
             // The nested stacks are read depth first: a stack's texts come at its own place,
             // before the sibling that follows it, and the stacks add no entry themselves.
             return std::vector<ListWidgetElement>{text("Before"), stackOf({text("Inner"), stackOf({text("Deepest")})}), text("After")};
         },
         {{Read::Kind::text, "Before"}, {Read::Kind::text, "Inner"}, {Read::Kind::text, "Deepest"}, {Read::Kind::text, "After"}}},
        {"empty texts and spacers say nothing",
         [] { return std::vector<ListWidgetElement>{text(""), text(std::nullopt), WidgetSpacerElement{}}; },
         {}},
    };
    // The expected text in the table comes from the same function the model may use, so this pins
    // it to a literal: two hours after the fixed moment reads "+2 hours".
    EXPECT_EQ(widgetDateText(due, WidgetDateStyle::offset, now), "+2 hours") << "the case above reads what the date shows";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListWidgetData list;
        list.elements = c.elements();
        WidgetPreview preview(WidgetPreview::DisplayContext::app, std::make_shared<const WidgetData>(list), WidgetFamily::systemSmall,
                              nullptr);
        EXPECT_EQ(preview.readElements(now), c.expected);
    }
    WidgetPreview unknown(WidgetPreview::DisplayContext::app, std::make_shared<const WidgetData>(WidgetData::unknown()),
                          WidgetFamily::systemSmall, nullptr);
    // Widget data of an unknown kind has no elements to read and must give an empty list.
    EXPECT_EQ(unknown.readElements(now), std::vector<Read>{});
}

}  // namespace
}  // namespace velmora
