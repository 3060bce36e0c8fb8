// The preview screen's own decisions: sizes per family and context, and one dismissal.

#include "Velmora/widgetpreview/model/WidgetPreview.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(WidgetPreview, SizesFollowTheFamilyAndTheDisplayContext) {
    struct Case {
        WidgetFamily family;
        WidgetSize container;
        WidgetSize siri;
    };
    // The Siri sizes keep the container's width and add 30 to its height, twice the minimum
    // spacing of 15 checked below: 155 + 2 * 15 = 185. The last two families are expected to get
    // the same sizes as the small one.
    const Case cases[] = {
        {WidgetFamily::systemSmall, {155, 155}, {155, 185}},
        {WidgetFamily::systemMedium, {329, 155}, {329, 185}},
        {WidgetFamily::systemLarge, {329, 329}, {329, 359}},
        {WidgetFamily::systemExtraLarge, {155, 155}, {155, 185}},
        {WidgetFamily::accessoryInline, {155, 155}, {155, 185}},
    };
    auto data = std::make_shared<const WidgetData>(WidgetData::unknown());
    for (const auto& c : cases) {
        WidgetPreview preview(WidgetPreview::DisplayContext::siri, data, c.family, nullptr);
        EXPECT_EQ(preview.widgetSize(), c.container);
        EXPECT_EQ(preview.preferredSizeWhenShownInSiri(), c.siri);
        EXPECT_EQ(preview.minimumVerticalSpacing(), 15);
    }
    // Medium was also checked for Siri, so the context alone accounts for the change from 15 to 0.
    WidgetPreview inApp(WidgetPreview::DisplayContext::app, data, WidgetFamily::systemMedium, nullptr);
    EXPECT_EQ(inApp.minimumVerticalSpacing(), 0);
}

TEST(WidgetPreview, TheDismissalCallbackRunsOnceWhicheverWayThePreviewEnds) {
    // Declared before the preview, whose callback refers to it, so that it outlives the preview.
    int dismissals = 0;
    WidgetPreview preview(WidgetPreview::DisplayContext::app, std::make_shared<const WidgetData>(WidgetData::unknown()),
                          WidgetFamily::systemSmall, [&] { ++dismissals; });
    EXPECT_FALSE(preview.isClosed());
    preview.close();  // the close button
    preview.close();  // Escape arriving during the dismissal
    EXPECT_TRUE(preview.isClosed());
    // Two calls, one count: the second close must leave the callback alone.
    EXPECT_EQ(dismissals, 1);
}

}  // namespace
}  // namespace velmora
