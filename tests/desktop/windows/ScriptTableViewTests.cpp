// A table's rows are named for screen readers by what their cells show, in every window
// that draws tables.

#include "desktop/windows/ScriptTableView.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/core/ShownText.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

TEST(ScriptTableView, NamesEachRowByWhatItsCellsShow) {
    struct Case {
        const char* name;
        std::function<void(UITableRowBridge&)> fill;
        const char* expected;
    };
    const Case cases[] = {
        {"title, subtitle and a button", [](UITableRowBridge& r) { r.addText("Fern", "Kitchen"); r.addButton("Watered"); },
         "Fern, Kitchen, Watered"},
        {"a header's texts",
         [](UITableRowBridge& r) {
             r.addText("Plant", std::nullopt);
             r.addText("Last watered", std::nullopt);
         },
         "Plant, Last watered"},
        {"images, also one still to load", [](UITableRowBridge& r) { r.addImage(std::nullopt); r.addImageAtURL("https://example.com/a.png"); },
         "Image, Image"},
        {"empty texts and an untitled button say nothing",
         [](UITableRowBridge& r) {
             r.addText("", std::nullopt);
             r.addButton(std::nullopt);
             r.addText(std::nullopt, "only a subtitle");
         },
         "only a subtitle"},
        {"a row without cells", [](UITableRowBridge&) {}, ""},
    };
    // A text of megabytes names its row by its start, as its cell shows it.
    UITableRowBridge long_;
    long_.addText(std::string(3000, 'x'), std::nullopt);
    EXPECT_EQ(windows::ScriptTableView::accessibleRowName(long_), std::string(kMaximumCellCharacters, 'x') + "…");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UITableRowBridge row;
        c.fill(row);
        EXPECT_EQ(windows::ScriptTableView::accessibleRowName(row), c.expected);
    }
}

}  // namespace
}  // namespace velmora
