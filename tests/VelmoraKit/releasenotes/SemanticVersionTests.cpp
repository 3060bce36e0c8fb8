/*
 * Checks how version text becomes three signed 64-bit components, which error a bad text raises,
 * and how versions compare. Each parsing row holds either the expected version or the kind and
 * payload of the expected error. The ordering test parses both of its sides, so it relies on
 * parsing being right.
 */
#include "VelmoraKit/releasenotes/SemanticVersion.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;
using Kind = SemanticVersionError::Kind;

TEST(SemanticVersion, ParsesOrFailsWithTheRightPayload) {
    struct Case {
        const char* text;
        std::optional<SemanticVersion> version;
        // Kind and payload are read only when the version is empty, so rows that parse can leave
        // them out.
        Kind kind = Kind::invalidComponent;
        const char* payload = "";
    };
    // A wrong number of parts reports the whole text, a bad part only itself, and the first bad
    // one is named: "a.b.c" gives "a". Empty parts count, so "1..3" has three and fails on the
    // middle one. One sign and leading zeros are fine, spaces are not. Both 64-bit limits parse,
    // and one step beyond either fails.
    const Case cases[] = {
        {"1.2.3", SemanticVersion{1, 2, 3}},
        {"1.2", SemanticVersion{1, 2, 0}},
        {"+1.02.003", SemanticVersion{1, 2, 3}},
        {"-1.0", SemanticVersion{-1, 0, 0}},
        {"9223372036854775807.0", SemanticVersion{INT64_MAX, 0, 0}},
        {"-9223372036854775808.0", SemanticVersion{INT64_MIN, 0, 0}},
        {"1", std::nullopt, Kind::unsupportedNumberOfComponents, "1"},
        {"", std::nullopt, Kind::unsupportedNumberOfComponents, ""},
        {"1.2.3.4", std::nullopt, Kind::unsupportedNumberOfComponents, "1.2.3.4"},
        {"1.x.3", std::nullopt, Kind::invalidComponent, "x"},
        {"1..3", std::nullopt, Kind::invalidComponent, ""},
        {"1.2.", std::nullopt, Kind::invalidComponent, ""},
        {"a.b.c", std::nullopt, Kind::invalidComponent, "a"},
        {"1. 2.3", std::nullopt, Kind::invalidComponent, " 2"},
        {"1.2 ", std::nullopt, Kind::invalidComponent, "2 "},
        {"+.1", std::nullopt, Kind::invalidComponent, "+"},
        {"1.-", std::nullopt, Kind::invalidComponent, "-"},
        {"1.+-2", std::nullopt, Kind::invalidComponent, "+-2"},
        {"9223372036854775808.0", std::nullopt, Kind::invalidComponent, "9223372036854775808"},
        {"-9223372036854775809.0", std::nullopt, Kind::invalidComponent, "-9223372036854775809"},
        {"99999999999999999999999.0", std::nullopt, Kind::invalidComponent, "99999999999999999999999"},
        {"1.\xD9\xA3", std::nullopt, Kind::invalidComponent, "\xD9\xA3"},  // an Arabic-Indic digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.version) {
            EXPECT_EQ(SemanticVersion::parse(c.text), *c.version);
            continue;
        }
        try {
            SemanticVersion::parse(c.text);
            // Reached only if nothing was thrown; without it a text accepted by mistake would pass
            // unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const SemanticVersionError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.payload(), c.payload);
        }
    }
}

TEST(SemanticVersion, OrdersLexicographicallyBySignedComponents) {
    struct Case {
        const char* lower;
        const char* higher;
    };
    // Components compare as numbers, so 10 is above 9 although "10" sorts before "9" as text. The
    // minus sign belongs to the first component alone: -1.5.0 is below 0.0.0 because -1 is below
    // 0, and the 5 is never weighed.
    const Case cases[] = {{"1.9.9", "1.10.0"}, {"1.99.99", "2.0.0"}, {"-1.5.0", "0.0.0"},
                          {"1.2.3", "1.2.4"},  {"1.3", "1.4.0"},     {"-2.0", "-1.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        auto a = SemanticVersion::parse(c.lower), b = SemanticVersion::parse(c.higher);
        EXPECT_LT(a, b);
        EXPECT_LE(a, b);
        EXPECT_GT(b, a);
        EXPECT_GE(b, a);
        EXPECT_FALSE(b < a);
        EXPECT_NE(a, b);
    }
    // A missing third component equals an explicit zero, so both non-strict comparisons hold as
    // well.
    EXPECT_EQ(SemanticVersion::parse("1.2"), SemanticVersion::parse("1.2.0"));
    EXPECT_LE(SemanticVersion::parse("1.2"), SemanticVersion::parse("1.2.0"));
    EXPECT_GE(SemanticVersion::parse("1.2"), SemanticVersion::parse("1.2.0"));
}
