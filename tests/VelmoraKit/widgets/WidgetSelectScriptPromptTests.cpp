#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A widget without a chosen script tells the user, in the user's language, what to do.
TEST(WidgetSelectScriptPromptTest, PromptIsTheLocalizedTextAndIsDrawn) {
    std::string prompt = widgetSelectScriptPrompt();
    EXPECT_EQ(prompt, localized(Localizable::widgetSelectScript()));
    EXPECT_NE(prompt, "widget.select_script");  // the catalog holds the text, not just its key

    // The prompt is drawn over the faded placeholder: the two pictures differ.
    WidgetRenderOptions options;
    options.family = WidgetFamily::systemMedium;
    auto withPrompt = WidgetRenderer::render(WidgetView::selectScript(), options);
    auto placeholder = WidgetRenderer::render(WidgetView::placeholder(), options);
    EXPECT_NE(withPrompt.pngData(), placeholder.pngData());
}

}  // namespace
}  // namespace velmora
