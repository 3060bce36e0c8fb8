/*
 * Runs the velmora-intents-ui tool as a child process in dry-run mode and checks its exit status,
 * the JSON on its standard output and its error text. The builder functions turn pixbufs, table
 * rows and a small widget into the stored JSON, the tests write that to the location given by
 * SiriUISpecificationManager, and the tool picks it up from there. That one location is shared
 * state: a test has to write the file before every run that needs one, because a run deletes it,
 * and tests running at once against the same location would disturb each other.
 */
#include "ProcessRunner.h"

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"
#include "VelmoraKit/intents/SiriUISpecificationResolver.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace velmora {
namespace {
using json = nlohmann::json;
using intents::SiriUISpecification;

// gdk_pixbuf_new hands its reference to the caller, so the pixbuf is adopted rather than
// referenced again, which would leak it. Its pixels start uninitialised; the fill gives the
// encoded image defined content.
std::string imageSpecification(int width, int height) {
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), 0);
    return SiriUISpecification{SiriUISpecification::PreviewImage{platform::PlatformImage::fromPixbuf(pixbuf.get())}}.toJSON().dump();
}

// A stored table preview whose rows have these heights, as a Siri run stores it.
std::string tableSpecification(const std::vector<double>& heights) {
    // The table goes through the bridge's own toJSON, so the stored form follows the bridge and
    // the tests supply nothing but heights.
    UITableBridge table;
    for (double height : heights) {
        auto row = std::make_shared<UITableRowBridge>();
        row->setHeight(Converted<double>{height});
        table.addRow(row);
    }
    return json{{"type", "previewTable"}, {"table", table.toJSON()}}.dump();
}

// A list widget of one text, as a script's widget is written.
json widgetWithOneText() {
    ListWidgetData list;
    WidgetTextElement text;
    text.text = "Hello";
    list.elements.push_back(text);
    return WidgetData(list).toJSON();
}

std::string widgetSpecification(const json& widgetData, const char* family) {
    return json{{"type", "previewWidget"}, {"widgetData", widgetData}, {"widgetFamily", family}}.dump();
}

TEST(IntentsUIDryRunTest, ResolvesKindAndSizeAndDeletesTheFile) {
    auto fileLocation = intents::SiriUISpecificationManager::fileLocation();
    // args are added after --dry-run. expected is compared with the whole output object, so an
    // extra or missing key fails the case too.
    struct Case { const char* name; std::string stored; std::vector<std::string> args; json expected; };
    // The sizes can be worked out by hand. Both 400-wide pages fit a height of 1.7 times the
    // width, cut to the limit: 680 stays under 800 but becomes 500 when only 500 is allowed. The
    // 2000x1000 image is scaled by 400/2000 to 400x200. Rows of 44, 44 and 100 under a limit of
    // 150 give 88, because the third would reach 188 and is left out whole. Heights 0, -50, 20000
    // and 30 count as 44 + 44 + 44 + 30 = 162.
    const std::vector<Case> cases = {
        {"website", R"({"type":"presentWebsite","url":"https://example.com"})", {"--max-size", "400x800"},
         {{"success", true}, {"kind", "presentWebsite"}, {"width", 400}, {"height", 680}}},
        {"quick look limited by height", R"({"type":"quickLook","url":"file:///tmp/a.pdf"})", {"--max-size", "400x500"},
         {{"success", true}, {"kind", "quickLook"}, {"width", 400}, {"height", 500}}},
        {"image fits", imageSpecification(2000, 1000), {"--max-size", "400x800"},
         {{"success", true}, {"kind", "previewImage"}, {"width", 400}, {"height", 200}}},
        {"medium widget", widgetSpecification(widgetWithOneText(), "medium"), {},
         {{"success", true}, {"kind", "previewWidget"}, {"width", 329}, {"height", 185}}},
        {"web view at its preferred size", R"({"type":"presentWebViewWithHTML","html":"<b>","preferredSize":[320,200]})", {},
         {{"success", true}, {"kind", "presentWebViewWithHTML"}, {"width", 320}, {"height", 200}}},
        {"table rows below the limit", tableSpecification({44, 44, 100}),
         {"--max-size", "300x150"}, {{"success", true}, {"kind", "previewTable"}, {"width", 300}, {"height", 88}}},
        // The window draws a row of no, negative or absurd height at 44 points; counted as
        // stored, such rows left a window too small to show them.
        {"table rows of unusable heights count as drawn",
         tableSpecification({0, -50, 20000, 30}),
         {"--max-size", "300x800"}, {{"success", true}, {"kind", "previewTable"}, {"width", 300}, {"height", 162}}},
        {"table of only rows of zero height", tableSpecification({0, 0}),
         {"--max-size", "300x800"}, {{"success", true}, {"kind", "previewTable"}, {"width", 300}, {"height", 88}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(fileLocation, c.stored);
        std::vector<std::string> args{"--dry-run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = test::runTool("velmora-intents-ui", args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // With exceptions turned off, output that is not JSON becomes a discarded value and fails
        // this comparison, so the remaining cases still run.
        EXPECT_EQ(json::parse(result.out, nullptr, false), c.expected);
        EXPECT_FALSE(std::filesystem::exists(fileLocation));
    }
}

TEST(IntentsUIDryRunTest, TextIsSizedByItsLines) {
    auto fileLocation = intents::SiriUISpecificationManager::fileLocation();
    // Stores an error text, runs the tool with room for 300x800 and returns the reported width and
    // height. The file is written anew on each call because the run before has used it up.
    auto measure = [&](const std::string& text) {
        test::writeFile(fileLocation, SiriUISpecification{SiriUISpecification::Error{text}}.toJSON().dump());
        auto result = test::runTool("velmora-intents-ui", {"--dry-run", "--max-size", "300x800"});
        EXPECT_EQ(result.exitStatus, 0);
        json out = json::parse(result.out, nullptr, false);
        EXPECT_EQ(out["kind"], "error");
        return std::make_pair(out["width"].get<double>(), out["height"].get<double>());
    };
    auto one = measure("Short");
    // The 400 letters contain no space, so wrapping has to break inside the word.
    auto many = measure(std::string(400, 'w'));
    EXPECT_GT(one.first, 16);  // the text between its side margins
    EXPECT_LE(many.first, 300);
    // The bound is 254: 16 for the margins and 30 as an allowance for one letter that no longer
    // fits on the line.
    EXPECT_GT(many.first, 300 - 16 - 30);  // wrapped to the room, less than a letter short of it
    EXPECT_GT(many.second, 2 * one.second);  // wraps onto several lines
    // A text's height must come out as a whole number.
    EXPECT_EQ(one.second, std::ceil(one.second));
}

TEST(IntentsUIDryRunTest, MissingOrBrokenSpecificationFails) {
    auto fileLocation = intents::SiriUISpecificationManager::fileLocation();
    // An earlier run may have left a file behind, which would hide the case of nothing being
    // stored.
    std::filesystem::remove(fileLocation);
    auto missing = test::runTool("velmora-intents-ui", {"--dry-run"});
    EXPECT_EQ(missing.exitStatus, 1);
    // A failed run still prints a result object, with zero sizes and no kind, so a caller can
    // parse the output either way.
    EXPECT_EQ(json::parse(missing.out, nullptr, false), (json{{"success", false}, {"width", 0}, {"height", 0}}));
    EXPECT_EQ(missing.err, std::string("velmora-intents-ui: ") + intents::SiriUISpecificationManager::kNothingStoredMessage + "\n");

    test::writeFile(fileLocation, R"({"type":"foo"})");
    auto broken = test::runTool("velmora-intents-ui", {"--dry-run"});
    EXPECT_EQ(broken.exitStatus, 1);
    EXPECT_NE(broken.err.find("Unsupported type: 'foo'"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(fileLocation));  // shown at most once, even when unreadable

    // A file nested far too deeply is refused while it is read, not copied until the stack runs out.
    test::writeFile(fileLocation, R"({"type":"previewTable","table":{"rows":)" + std::string(100000, '[') +
                                      std::string(100000, ']') + "}}");
    // The brackets are balanced, 100000 each way, so the stored text is well-formed JSON and its
    // depth is the reason for the refusal.
    auto deep = test::runTool("velmora-intents-ui", {"--dry-run"});
    EXPECT_EQ(deep.exitStatus, 1);
    EXPECT_NE(deep.err.find("levels deep"), std::string::npos) << deep.err;
    EXPECT_EQ(json::parse(deep.out, nullptr, false), (json{{"success", false}, {"width", 0}, {"height", 0}}));

    // A malformed size is a usage error with status 2, distinct from the 1 for a specification
    // that cannot be shown.
    EXPECT_EQ(test::runTool("velmora-intents-ui", {"--dry-run", "--max-size", "wide"}).exitStatus, 2);
}

// A table or widget that cannot be decoded fails the reading as a whole: nothing is
// shown, and the window never opens at the size of a result it cannot draw.
TEST(IntentsUIDryRunTest, UndecodableTableOrWidgetFailsTheReading) {
    auto fileLocation = intents::SiriUISpecificationManager::fileLocation();
    json leftAligned = widgetWithOneText();
    leftAligned["elements"][0]["horizontalTextAlignment"] = "Left";
    json withoutSpacing = widgetWithOneText();
    withoutSpacing.erase("spacing");
    // The specification is parsed back into JSON so that its single row can lose its cells.
    json rowWithoutCells = json::parse(tableSpecification({44}));
    rowWithoutCells["table"]["rows"][0].erase("cells");
    // error needs to be just a part of the error output. The first case pins the full message with
    // the rejected value, the others only the prefix that tells a widget from a table.
    struct Case { const char* name; std::string stored; const char* error; };
    const std::vector<Case> cases = {
        {"alignment in another letter case", widgetSpecification(leftAligned, "small"),
         "The stored widget cannot be read: Cannot initialize HorizontalAlignment from invalid value \"Left\"."},
        {"widget without spacing", widgetSpecification(withoutSpacing, "large"), "The stored widget cannot be read: "},
        {"table row without cells", rowWithoutCells.dump(), "The stored table cannot be read: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(fileLocation, c.stored);
        auto result = test::runTool("velmora-intents-ui", {"--dry-run"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(json::parse(result.out, nullptr, false), (json{{"success", false}, {"width", 0}, {"height", 0}}));
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // The file is used up even when decoding fails, so a broken specification cannot come back
        // on the next run.
        EXPECT_FALSE(std::filesystem::exists(fileLocation));
    }
}

}  // namespace
}  // namespace velmora
