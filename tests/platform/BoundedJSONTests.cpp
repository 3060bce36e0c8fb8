#include "platform/BoundedJSON.h"

#include <gtest/gtest.h>

using namespace velmora::platform;

namespace {

// `levels` nested arrays around a number, as text.
std::string nestedText(int levels) { return std::string(std::size_t(levels), '[') + "1" + std::string(std::size_t(levels), ']'); }

}  // namespace

TEST(BoundedJSON, ATextNestedWithinTheBoundParsesAndADeeperOneIsRefused) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;  // within three levels
    } cases[] = {
        {"three levels", nestedText(3), true},
        {"four levels", nestedText(4), false},
        {"objects count as levels", R"({"a": {"b": {"c": 1}}})", true},
        {"an object one level too deep", R"({"a": {"b": {"c": {}}}})", false},
        {"brackets in a string are text", R"(["[[[[{{{{"])", true},
        {"an escaped quote does not end the string", R"(["a\"[[[[", "]]]]"])", true},
        {"an escaped backslash does", R"(["a\\", [[[1]]]])", false},
        {"levels closed before others open", "[[[1]], [[2]], {\"a\": [3]}]", true},
        {"no JSON", "[[1]] x", false},
        {"cut short", "[[1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseBoundedJSON(c.text, 3);
        EXPECT_EQ(!parsed.is_discarded(), c.parses);
        if (c.parses) {
            EXPECT_EQ(parsed, nlohmann::json::parse(c.text));
        }
    }
}

// Checked with a callback of nlohmann's parser, the depth made parsing an array of
// containers take time in the square of its length: a million of them took minutes.
TEST(BoundedJSON, AnArrayOfAMillionContainersParsesAtOnce) {
    std::string text = "[";
    for (int i = 0; i < 1000000; ++i) text += i ? ",{}" : "{}";
    text += "]";
    auto parsed = parseBoundedJSON(text);
    ASSERT_TRUE(parsed.is_array());
    EXPECT_EQ(parsed.size(), 1000000u);
}

// The count bounds what parsing may cost, so it may never fall below the values the
// parser makes; separators and brackets inside strings are text.
TEST(BoundedJSON, TheElementCountOfATextIsAtLeastItsParsedValues) {
    struct Case {
        const char* text;
        std::size_t elements;
    } cases[] = {
        {"1", 1},
        {"[1, 2, 3]", 4},
        {R"({"a": [1, {"b": 2}], "c": null})", 6},
        {R"(["a,b", "[{", "\",["])", 4},
        {"[{}, {}, {}]", 7},
        {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jsonTextElements(c.text), c.elements);
        auto parsed = nlohmann::json::parse(c.text, nullptr, false);
        if (parsed.is_discarded()) continue;
        std::size_t values = 0;
        std::vector<const nlohmann::json*> pending{&parsed};
        while (!pending.empty()) {
            const auto* value = pending.back();
            pending.pop_back();
            ++values;
            if (value->is_structured())
                for (const auto& child : *value) pending.push_back(&child);
        }
        EXPECT_GE(jsonTextElements(c.text), values);
    }
}
