// The serialized widget: what is written, what is read, and what is refused.

#include "WidgetTestSupport.h"

#include "VelmoraKit/widgets/WidgetData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>

using nlohmann::json;

namespace velmora {
namespace {

// Checks the JSON form of a widget in both directions. A table of documents, built from valid ones
// by small edits, fixes which inputs decode to a list, which fall back to unknown and which throw
// WidgetDataError of a given kind. The remaining tests look at the element envelope, the keys and
// defaults written, dates, images, fonts and links, and then at hostile sizes and depths. Written
// objects are often compared as key sets, so that an optional written by mistake fails as surely
// as a missing key.
std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

// regex_match has to cover the whole string, so extra characters or lowercase hex digits fail. The
// pattern is compiled once and kept.
bool isUpperUUID(const std::string& text) {
    static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    return std::regex_match(text, uuid);
}

// --- decoding table ----------------------------------------------------------------

enum class Outcome { list, unknown, fails };

struct DecodeCase {
    const char* name;
    // A function rather than a finished value: the table is a namespace-scope constant, and this
    // puts off building the JSON until the test runs.
    std::function<json()> document;
    Outcome outcome;
    // Read only for rows whose outcome is fails; in the other rows the default has no effect.
    WidgetDataError::Kind kind = WidgetDataError::Kind::keyNotFound;  // when it fails
};

// The element is taken by value, so the patch edits a private copy before it is wrapped as the
// only element of a list. Without a second argument the patch works on a text element.
json withElement(const std::function<void(json&)>& patch, json element = test::textElementJSON()) {
    patch(element);
    return test::listWidgetJSON(json::array({element}));
}

// The top-level type is judged first: if it is missing, of another case or not a string, the
// result is unknown, even with good list keys beside it. Once it is "list", a missing required key
// gives keyNotFound, a null one valueNotFound, a wrong JSON type typeMismatch, and a right type
// with an unusable value dataCorrupted. Optional keys may be absent or null. An element of an
// unreadable kind does not fail the list, but an element that is no object does.
const DecodeCase kDecodeCases[] = {
    {"minimalList", [] { return test::listWidgetJSON(); }, Outcome::list},
    {"unknownType", [] { return json{{"type", "unknown"}}; }, Outcome::unknown},
    {"missingTypeWithListKeys", [] { json j = test::listWidgetJSON(); j.erase("type"); return j; }, Outcome::unknown},
    {"capitalisedListType", [] { json j = test::listWidgetJSON(); j["type"] = "List"; return j; }, Outcome::unknown},
    {"numericType", [] { json j = test::listWidgetJSON(); j["type"] = 1; return j; }, Outcome::unknown},
    {"gridType", [] { json j = test::listWidgetJSON(); j["type"] = "grid"; return j; }, Outcome::unknown},
    {"missingSpacing", [] { json j = test::listWidgetJSON(); j.erase("spacing"); return j; }, Outcome::fails,
     WidgetDataError::Kind::keyNotFound},
    {"nullSpacing", [] { json j = test::listWidgetJSON(); j["spacing"] = nullptr; return j; }, Outcome::fails,
     WidgetDataError::Kind::valueNotFound},
    {"stringSpacing", [] { json j = test::listWidgetJSON(); j["spacing"] = "8"; return j; }, Outcome::fails,
     WidgetDataError::Kind::typeMismatch},
    {"missingElements", [] { json j = test::listWidgetJSON(); j.erase("elements"); return j; }, Outcome::fails,
     WidgetDataError::Kind::keyNotFound},
    {"nullBackgroundColor", [] { json j = test::listWidgetJSON(); j["backgroundColor"] = nullptr; return j; },
     Outcome::list},
    {"threeNumberPadding", [] { json j = test::listWidgetJSON(); j["padding"] = {1, 2, 3}; return j; }, Outcome::fails,
     WidgetDataError::Kind::dataCorrupted},
    {"colorWithoutDarkAlpha",
     [] {
         json j = test::listWidgetJSON();
         // The background colour may be left out, but once present it must be complete: losing one
         // component of its dark half fails the whole document.
         j["backgroundColor"] = Color(1, 0, 0, 1).toJSON();
         j["backgroundColor"]["darkComponents"].erase("alpha");
         return j;
     },
     Outcome::fails, WidgetDataError::Kind::keyNotFound},
    {"elementOfUnknownKind", [] { return withElement([](json& e) { e["type"] = "chart"; }); }, Outcome::list},
    {"elementWithoutType", [] { return withElement([](json& e) { e.erase("type"); }); }, Outcome::list},
    {"elementNotAnObject", [] { return test::listWidgetJSON(json::array({42})); }, Outcome::fails,
     WidgetDataError::Kind::typeMismatch},
    {"unknownElementWithoutIdentifier", [] { return test::listWidgetJSON(json::array({{{"type", "unknown"}}})); },
     Outcome::fails, WidgetDataError::Kind::keyNotFound},
    {"textWithoutText", [] { return withElement([](json& e) { e.erase("text"); }); }, Outcome::list},
    {"textWithoutStyling", [] { return withElement([](json& e) { e.erase("styling"); }); }, Outcome::fails,
     WidgetDataError::Kind::keyNotFound},
    {"textAlignmentCentre", [] { return withElement([](json& e) { e["horizontalTextAlignment"] = "centre"; }); },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"textAlignmentCapitalised", [] { return withElement([](json& e) { e["horizontalTextAlignment"] = "Left"; }); },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"verticalMiddle", [] { return withElement([](json& e) { e["verticalTextAlignment"] = "middle"; }); },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"stylingWithoutLineLimit", [] { return withElement([](json& e) { e["styling"].erase("lineLimit"); }); },
     Outcome::fails, WidgetDataError::Kind::keyNotFound},
    {"fractionalLineLimit", [] { return withElement([](json& e) { e["styling"]["lineLimit"] = 2.5; }); },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"systemFontWithoutSize",
     [] { return withElement([](json& e) { e["styling"]["font"] = {{"type", "system"}}; }); }, Outcome::fails,
     WidgetDataError::Kind::keyNotFound},
    {"unknownFontType",
     [] { return withElement([](json& e) { e["styling"]["font"] = {{"type", "serif"}, {"size", 3}}; }); },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"stackWithoutBorderColor", [] { return withElement([](json& e) { e.erase("borderColor"); }, test::stackElementJSON()); },
     Outcome::fails, WidgetDataError::Kind::keyNotFound},
    {"stackDirectionCapitalised",
     [] { return withElement([](json& e) { e["contentDirection"] = "Horizontal"; }, test::stackElementJSON()); },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"stackSizeOfOneNumber", [] { return withElement([](json& e) { e["size"] = {4}; }, test::stackElementJSON()); },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"stackNullPadding", [] { return withElement([](json& e) { e["padding"] = nullptr; }, test::stackElementJSON()); },
     Outcome::list},
    {"spacerLengthString",
     [] { return test::listWidgetJSON(json::array({{{"type", "spacer"}, {"identifier", "P"}, {"length", "8"}}})); },
     Outcome::fails, WidgetDataError::Kind::typeMismatch},
    {"imageContentModeAspectFit",
     [] {
         // The starting JSON comes from the encoder itself, so the patched key is the only thing
         // that can make decoding fail.
         WidgetImageElement image;
         return withElement([](json& e) { e["contentMode"] = "aspectFit"; }, ListWidgetElement(image).toJSON());
     },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"imageResizableAsNumber",
     [] {
         WidgetImageElement image;
         // Booleans are strict: the number 1 is not taken for true.
         return withElement([](json& e) { e["resizable"] = 1; }, ListWidgetElement(image).toJSON());
     },
     Outcome::fails, WidgetDataError::Kind::typeMismatch},
    {"imageBytesNotAnImage",
     [] {
         WidgetImageElement image;
         // The value has the right JSON type, a string, so the refusal comes from its content and
         // is reported as dataCorrupted rather than typeMismatch.
         return withElement([](json& e) { e["codableImage"] = {{"data", "bm90IGFuIGltYWdl"}}; },
                            ListWidgetElement(image).toJSON());
     },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"dateStyleCapitalised",
     [] {
         WidgetDateElement date("D");
         return withElement([](json& e) { e["dateStyle"] = "Time"; }, ListWidgetElement(date).toJSON());
     },
     Outcome::fails, WidgetDataError::Kind::dataCorrupted},
    {"dateAsString",
     [] {
         WidgetDateElement date("D");
         // Dates are stored as numbers, so even a well-formed date string is a type mismatch.
         return withElement([](json& e) { e["date"] = "2020-01-01"; }, ListWidgetElement(date).toJSON());
     },
     Outcome::fails, WidgetDataError::Kind::typeMismatch},
};

class WidgetDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(WidgetDecoding, FollowsTheStrictAndLenientRules) {
    const auto& c = GetParam();
    // The document is dumped to text first, so each row passes through the text parser as well as
    // the decoder.
    std::string text = c.document().dump();
    switch (c.outcome) {
    case Outcome::list:
        EXPECT_TRUE(WidgetData::fromJSONText(text).isList());
        break;
    case Outcome::unknown: {
        auto data = WidgetData::fromJSONText(text);
        EXPECT_FALSE(data.isList());
        EXPECT_FALSE(data.refreshAfterDate());
        // An unknown widget keeps nothing of its source. The grid row, for example, still has its
        // spacing and elements going in, yet only the type is written back.
        EXPECT_EQ(data.toJSON(), (json{{"type", "unknown"}}));
        break;
    }
    case Outcome::fails:
        // Caught by hand because the kind has to be compared too. An exception of another type
        // escapes the handler, and the test framework reports it as a failure.
        try {
            WidgetData::fromJSONText(text);
            ADD_FAILURE() << "decoded although it should fail";
        } catch (const WidgetDataError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
        break;
    }
}

// The row name becomes part of the test name, so each must be unique and made of characters gtest
// accepts there.
INSTANTIATE_TEST_SUITE_P(Table, WidgetDecoding, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- element envelope -------------------------------------------------------------

TEST(WidgetElementEnvelope, UnreadableKindsBecomeUnknownWithAFreshIdentifier) {
    // This element has an identifier, the later ones have none. All of them must end up with a
    // generated one, so the "A" given here is expected to be dropped.
    json chart = {{"type", "chart"}, {"identifier", "A"}};
    auto first = ListWidgetElement::fromJSON(chart, "e");
    auto second = ListWidgetElement::fromJSON(json::object(), "e");
    auto third = ListWidgetElement::fromJSON(json::object(), "e");
    for (const auto* e : {&first, &second, &third}) {
        ASSERT_TRUE(e->as<UnknownWidgetElement>());
        EXPECT_TRUE(isUpperUUID(e->identifier())) << e->identifier();
    }
    EXPECT_NE(first.identifier(), "A");
    // Two decodes of the same empty object must differ, which rules out a fixed placeholder
    // identifier.
    EXPECT_NE(second.identifier(), third.identifier());
    auto capitalText = ListWidgetElement::fromJSON(json{{"type", "Text"}}, "e");
    EXPECT_TRUE(capitalText.as<UnknownWidgetElement>());
}

// The literal type "unknown" is a kind the decoder reads, unlike "chart" above, so its identifier
// is kept and not replaced.
TEST(WidgetElementEnvelope, AnUnknownElementKeepsItsIdentifierThroughARoundTrip) {
    auto element = ListWidgetElement::fromJSON(json{{"type", "unknown"}, {"identifier", "A"}}, "e");
    EXPECT_EQ(element.identifier(), "A");
    EXPECT_EQ(element.toJSON(), (json{{"type", "unknown"}, {"identifier", "A"}}));
}

// --- encoding ---------------------------------------------------------------------

TEST(WidgetEncoding, AMinimalListWritesOnlyTypeSpacingAndElements) {
    auto data = WidgetData::fromJSONText(test::listWidgetJSON().dump());
    EXPECT_EQ(keysOf(data.toJSON()), (std::set<std::string>{"type", "spacing", "elements"}));
}

TEST(WidgetEncoding, NewElementsWriteTheirDefaultsAndOmitAbsentOptionals) {
    WidgetTextElement text;
    json t = ListWidgetElement(text).toJSON();
    EXPECT_EQ(keysOf(t), (std::set<std::string>{"type", "identifier", "styling", "horizontalTextAlignment",
                                                "verticalTextAlignment"}));
    EXPECT_EQ(t["horizontalTextAlignment"], "left");
    EXPECT_EQ(t["verticalTextAlignment"], "top");
    EXPECT_TRUE(isUpperUUID(t["identifier"]));
    // The element and its styling are identified separately, so the two generated values must not
    // be shared.
    EXPECT_NE(t["identifier"], t["styling"]["identifier"]);

    // Defaults are written out rather than left to the reader, with the text colour as the
    // exception: unset, it is omitted.
    const json& s = t["styling"];
    EXPECT_FALSE(s.contains("textColor"));
    EXPECT_EQ(s["lineLimit"], 0);
    EXPECT_EQ(s["textOpacity"], 1.0);
    EXPECT_EQ(s["minimumScaleFactor"], 1.0);
    EXPECT_EQ(s["shadowRadius"], 0.0);
    EXPECT_EQ(s["shadowOffset"], json::array({0.0, 0.0}));
    EXPECT_EQ(s["font"], (json{{"type", "textStyle"}, {"textStyle", "body"}}));
    json black = {{"red", 0.0}, {"green", 0.0}, {"blue", 0.0}, {"alpha", 1.0}};
    EXPECT_EQ(s["shadowColor"], (json{{"lightComponents", black}, {"darkComponents", black}}));

    WidgetImageElement image;
    json i = ListWidgetElement(image).toJSON();
    // No codableImage key appears because the new element holds no picture; the other properties
    // are written with their defaults.
    EXPECT_EQ(keysOf(i), (std::set<std::string>{"type", "identifier", "resizable", "contentMode", "imageAlignment",
                                                "imageOpacity", "cornerRadius", "containerRelativeShape",
                                                "borderWidth", "borderColor"}));
    EXPECT_EQ(i["resizable"], true);
    EXPECT_EQ(i["contentMode"], "fit");
    EXPECT_EQ(i["containerRelativeShape"], false);

    WidgetDateElement date("D");
    json d = ListWidgetElement(date).toJSON();
    // A date element without a date omits the key instead of writing null, yet still writes its
    // style.
    EXPECT_FALSE(d.contains("date"));
    EXPECT_FALSE(d.contains("rawOpenURL"));
    EXPECT_EQ(d["dateStyle"], "date");

    WidgetSpacerElement flexible{"P", std::nullopt};
    EXPECT_EQ(ListWidgetElement(flexible).toJSON(), (json{{"type", "spacer"}, {"identifier", "P"}}));
    // A length of zero is a value and must survive the round trip as zero. Treating it as absent
    // would turn it into the flexible spacer above, which writes no length at all.
    WidgetSpacerElement zero{"Z", 0.0};
    auto back = ListWidgetElement::fromJSON(ListWidgetElement(zero).toJSON(), "e");
    ASSERT_TRUE(back.as<WidgetSpacerElement>()->length);
    EXPECT_EQ(*back.as<WidgetSpacerElement>()->length, 0.0);
}

TEST(WidgetEncoding, DatesAreSecondsSinceTheStartOf2001) {
    ListWidgetData list;
    // 978307200 is the Unix time of 1 January 2001, 00:00 UTC. One day and half a second later is
    // written as 86400.5, so fractions of a second are kept.
    list.refreshAfterDate = instantFromUnixSeconds(978307200.0 + 86400.5);
    WidgetDateElement date("D");
    // A minute before the reference date has to come out as -60; negative values are valid.
    date.date = instantFromUnixSeconds(978307200.0 - 60);
    list.elements.emplace_back(date);
    json j = WidgetData(list).toJSON();
    EXPECT_DOUBLE_EQ(j["refreshAfterDate"].get<double>(), 86400.5);
    EXPECT_DOUBLE_EQ(j["elements"][0]["date"].get<double>(), -60.0);

    auto back = WidgetData::fromJSON(j);
    ASSERT_TRUE(back.refreshAfterDate());
    EXPECT_DOUBLE_EQ(unixSeconds(*back.refreshAfterDate()), 978307200.0 + 86400.5);
}

// An instant holds about 292 years either side of 1970; numbers beyond that (or no
// number at all) must not wrap around into another century.
TEST(WidgetDates, NumbersOutsideWhatAnInstantHoldsAreClampedToItsEnds) {
    const double earliest = kEarliestInstantUnixSeconds, latest = kLatestInstantUnixSeconds;
    const double year2300 = 10413792000.0, yearMinus30000 = -1008875755440.0;  // about
    struct Case {
        const char* name;
        double unixSeconds;
        double expected;
    };
    // The first five rows after NaN pair an out-of-range input with the end it must land on. The
    // last two lie within the range and must pass unchanged, 1800 being only about 170 years
    // before 1970.
    const Case cases[] = {
        {"NaN", std::nan(""), 0},
        {"+infinity", INFINITY, latest},
        {"-infinity", -INFINITY, earliest},
        {"year 2300", year2300, latest},
        {"year -30000", yearMinus30000, earliest},
        {"1e300", 1e300, latest},
        {"2023", 1700000000.5, 1700000000.5},
        {"1800", -5364662400.0, -5364662400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(unixSeconds(instantFromUnixSeconds(c.unixSeconds)), c.expected);
        // The two conversions part ways on NaN: the one from Unix seconds gives 0, the one from
        // script milliseconds gives no instant. Infinities are clamped by both.
        if (std::isnan(c.unixSeconds)) {
            EXPECT_FALSE(instantFromScriptMilliseconds(c.unixSeconds * 1000));
        } else {
            auto fromScript = instantFromScriptMilliseconds(c.unixSeconds * 1000);
            ASSERT_TRUE(fromScript);
            EXPECT_DOUBLE_EQ(unixSeconds(*fromScript), c.expected);
        }
    }

    // Decoding keeps far dates at the nearest end; a non-number date is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("decoding ") + c.name);
        WidgetDateElement date("D");
        json element = ListWidgetElement(date).toJSON();
        // Stored dates count from the reference date, so the Unix value is shifted first:
        // 1700000000.5 becomes 721692800.5. Infinities and NaN stay what they are under the
        // subtraction.
        element["date"] = c.unixSeconds - kReferenceDateUnixSeconds;
        json document = test::listWidgetJSON(json::array({element}));
        document["refreshAfterDate"] = c.unixSeconds - kReferenceDateUnixSeconds;
        // Decoding is stricter than the conversions above and refuses infinities instead of
        // clamping them. The JSON value is passed directly because dumping it would write a
        // non-finite number as null.
        if (!std::isfinite(c.unixSeconds)) {
            EXPECT_THROW(WidgetData::fromJSON(document), WidgetDataError);
            continue;
        }
        auto data = WidgetData::fromJSON(document);
        ASSERT_TRUE(data.refreshAfterDate());
        EXPECT_DOUBLE_EQ(unixSeconds(*data.refreshAfterDate()), c.expected);
        // Writing the decoded date again gives the clamped value, not the number read: year 2300
        // comes back as the latest instant, counted from the reference date.
        EXPECT_DOUBLE_EQ(WidgetData::fromJSONText(document.dump()).toJSON()["elements"][0]["date"].get<double>(),
                         c.expected - kReferenceDateUnixSeconds);
    }
}

// Three levels of stacks, with siblings both inside and outside them. Arrays compare in order, so
// swapped elements fail, while the order of object keys does not matter.
TEST(WidgetEncoding, NestedStacksKeepOrderAndIdentifiersThroughARoundTrip) {
    json inner = test::stackElementJSON("INNER");
    inner["elements"] = json::array({test::textElementJSON("T-A"), test::textElementJSON("T-B")});
    json middle = test::stackElementJSON("MIDDLE");
    // The length goes in as the integer 4; the JSON library compares numbers by value, so 4.0
    // coming back still counts as equal. The same holds for the paddings.
    middle["elements"] = json::array({inner, {{"type", "spacer"}, {"identifier", "SP"}, {"length", 4}}});
    json outer = test::stackElementJSON("OUTER");
    outer["elements"] = json::array({middle});
    outer["padding"] = {1, 2, 3, 4};
    json document = test::listWidgetJSON(json::array({test::textElementJSON("FIRST"), outer}));
    // The space is left unencoded on purpose of the comparison below: the link must come back
    // character for character.
    document["openURL"] = "https://example.com/a b";
    document["backgroundGradient"] = LinearGradient().toJSON();

    auto data = WidgetData::fromJSONText(document.dump());
    EXPECT_EQ(data.toJSON(), document);
}

TEST(WidgetEncoding, AnImageTravelsAsBase64PNG) {
    WidgetImageElement image;
    // Width and height differ, so exchanging them anywhere on the way would show.
    image.codableImage = test::solidImage(7, 3, 0xFF0000FF);
    json j = ListWidgetElement(image).toJSON();
    std::string base64 = j["codableImage"]["data"];
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(base64.rfind("iVBORw0KGgo", 0), 0u) << "PNG bytes expected";

    auto back = ListWidgetElement::fromJSON(j, "e");
    const auto* decoded = back.as<WidgetImageElement>();
    ASSERT_TRUE(decoded && decoded->codableImage);
    EXPECT_EQ(decoded->codableImage->width(), 7);
    EXPECT_EQ(decoded->codableImage->height(), 3);
    // Looking at the first pixel shows that the colour survived too, not just the dimensions: full
    // red and no green.
    const guchar* pixel = gdk_pixbuf_read_pixels(decoded->codableImage->image());
    EXPECT_EQ(pixel[0], 0xFF);
    EXPECT_EQ(pixel[1], 0x00);
}

TEST(WidgetEncoding, FontsWriteTheKeysOfTheirKind) {
    EXPECT_EQ(BackingFont::roundedSystem(20, FontWeight::bold).toJSON(),
              (json{{"type", "roundedSystem"}, {"size", 20.0}, {"weight", 700.0}}));
    EXPECT_EQ(BackingFont::monospacedSystemWithWeight(9, FontWeight::light).toJSON()["type"], "monospacedSystem");
    EXPECT_EQ(BackingFont::font("Fira Code", 12).toJSON(), (json{{"type", "font"}, {"name", "Fira Code"}, {"size", 12.0}}));
    EXPECT_EQ(BackingFont::italicSystem(11).toJSON(), (json{{"type", "italicSystem"}, {"size", 11.0}}));
    // Each font must equal itself after being written and read. The weight 123 matches no named
    // weight used here, so rounding to the nearest named one would fail.
    for (auto font : {BackingFont::system(3), BackingFont::systemWithWeight(4, 123), BackingFont::italicSystem(5),
                      BackingFont::monospacedSystemWithWeight(6, 900), BackingFont::roundedSystem(7, 100),
                      BackingFont::textStyle("caption2"), BackingFont::font("X", 8)})
        EXPECT_EQ(BackingFont::fromJSON(font.toJSON(), "f"), font);
}

// --- links ------------------------------------------------------------------------

TEST(WidgetLinks, RawLinksAreWrappedWithEverythingButLettersAndDigitsEncoded) {
    struct Case {
        std::optional<std::string> raw;
        std::optional<std::string> expected;
    };
    const std::string prefix = "velmora://widget/openURL?url=";
    // Encoding works byte by byte on what is neither letter nor digit: in "a b/c" the space
    // becomes %20 and the slash %2F. A percent sign already present is encoded again as %25. An
    // empty link still yields the bare prefix, whereas a missing link or invalid UTF-8 yields no
    // link.
    const Case cases[] = {
        {"a b/c", prefix + "a%20b%2Fc"},
        {"x:y.z", prefix + "x%3Ay%2Ez"},
        {"a /1", prefix + "a%20%2F1"},
        {"", prefix},
        {"https://e.com/?q=1&r=%", prefix + "https%3A%2F%2Fe%2Ecom%2F%3Fq%3D1%26r%3D%25"},
        {"été٣", prefix + "été٣"},  // letters and digits of every script stay
        {"-_~", prefix + "%2D%5F%7E"},
        {std::nullopt, std::nullopt},
        {std::string("\xff\xfe"), std::nullopt},  // not valid text
    };
    for (const auto& c : cases) EXPECT_EQ(widgetOpenURL(c.raw), c.expected) << c.raw.value_or("<none>");
}

// --- outside input ----------------------------------------------------------------

TEST(WidgetOutsideInput, MalformedTextFailsWithoutCrashing) {
    // Parser errors must surface as WidgetDataError too, so callers have one type to catch. The
    // last text is valid JSON, but a string where an object is needed.
    for (std::string text : {"", "{", "[1,2", "{\"type\": \"list\", \"spacing\": 0, \"elements\": [}", "nul", "\"list\""}) {
        EXPECT_THROW(WidgetData::fromJSONText(text), WidgetDataError) << text;
    }
}

TEST(WidgetOutsideInput, DeepNestingIsRefusedInsteadOfOverflowingTheStack) {
    // Far deeper than any widget, and deep enough to exhaust a recursive reader.
    std::string deep(200000, '[');
    try {
        WidgetData::fromJSONText(deep);
        FAIL();
    } catch (const WidgetDataError& e) {
        // The text is also unterminated, so this kind shows that the depth limit was reached
        // before the end of input was reported as a syntax error.
        EXPECT_EQ(e.kind(), WidgetDataError::Kind::limitExceeded);
    }

    // Stacks within the JSON limit but beyond the widget nesting limit.
    json element = test::stackElementJSON("leaf");
    // Each pass wraps the element so far in one more stack. With the leaf that makes
    // kMaxWidgetNesting + 2 stacks, so the limit is passed whether or not the outermost level is
    // counted.
    for (int i = 0; i < kMaxWidgetNesting + 1; ++i) {
        json parent = test::stackElementJSON("S" + std::to_string(i));
        parent["elements"] = json::array({element});
        element = parent;
    }
    try {
        // Passing the JSON value instead of text leaves the parser out, so the refusal has to come
        // from the widget decoder's own count.
        WidgetData::fromJSON(test::listWidgetJSON(json::array({element})));
        FAIL();
    } catch (const WidgetDataError& e) {
        EXPECT_EQ(e.kind(), WidgetDataError::Kind::limitExceeded);
    }
}

TEST(WidgetOutsideInput, AnImageClaimingAHugeSizeIsRefusedBeforeItsPixelsAreAllocated) {
    // 20000 by 20000 is 400 million pixels, about 1.6 GB at four bytes each, claimed by a handful
    // of bytes.
    auto png = test::pngHeaderOnly(20000, 20000);
    // g_base64_encode returns a buffer the caller must free; the pointer type holds it to the end
    // of the test.
    GCharPtr base64(g_base64_encode(png.data(), png.size()));
    json document = test::listWidgetJSON();
    document["backgroundImage"] = {{"data", base64.get()}};
    try {
        WidgetData::fromJSON(document);
        FAIL();
    } catch (const WidgetDataError& e) {
        // The kind tells a refusal on size from a failed decode, which would be dataCorrupted. The
        // path names the nested key with dots, so an error can be traced to its place in the
        // document.
        EXPECT_EQ(e.kind(), WidgetDataError::Kind::limitExceeded) << e.what();
        EXPECT_EQ(e.codingPath(), "backgroundImage.data");
    }
}

}  // namespace
}  // namespace velmora
