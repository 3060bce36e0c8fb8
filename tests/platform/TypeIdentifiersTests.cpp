/*
 * Pins down the lookups between file extensions, type identifiers and MIME types, together with
 * conformance between identifiers, through static calls that need no setup.
 */
#include "platform/TypeIdentifiers.h"

#include <gtest/gtest.h>

using velmora::platform::TypeIdentifiers;

TEST(TypeIdentifiers, ExtensionsMapToTheirPreferredIdentifier) {
    struct Case {
        const char* extension;
        // Empty for an extension that has no identifier, which covers both the empty extension and
        // an unknown one. "JS" and "js" share an answer, so case does not matter.
        std::optional<std::string> identifier;
    };
    const Case cases[] = {
        {"js", "com.netscape.javascript-source"},
        {"JS", "com.netscape.javascript-source"},
        {"png", "public.png"},
        {"jpg", "public.jpeg"},
        {"json", "public.json"},
        {"txt", "public.plain-text"},
        {"velmora", "app.velmora.velmora.velmora"},
        {"", std::nullopt},
        {"qqqzzz", std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(TypeIdentifiers::preferredIdentifierForExtension(c.extension), c.identifier);
    }
}

TEST(TypeIdentifiers, ConformanceFollowsParentsAndIncludesItself) {
    EXPECT_TRUE(TypeIdentifiers::conformsTo("public.png", "public.image"));
    EXPECT_TRUE(TypeIdentifiers::conformsTo("public.png", "public.data"));
    EXPECT_TRUE(TypeIdentifiers::conformsTo("public.image", "public.image"));
    EXPECT_TRUE(TypeIdentifiers::conformsTo("com.netscape.javascript-source", "public.plain-text"));
    EXPECT_FALSE(TypeIdentifiers::conformsTo("com.netscape.javascript-source", "public.image"));
    // An identifier that is not known conforms to nothing by default, not even to public.data,
    // which public.png does reach.
    EXPECT_FALSE(TypeIdentifiers::conformsTo("unknown.type", "public.data"));
}

TEST(TypeIdentifiers, MIMETypesAndExtensionsOfIdentifiers) {
    EXPECT_EQ(TypeIdentifiers::preferredMIMEType("public.png"), "image/png");
    EXPECT_EQ(TypeIdentifiers::preferredExtension("public.jpeg"), "jpg");
    EXPECT_EQ(TypeIdentifiers::identifierForMIMEType("application/json"), "public.json");
    // public.image covers several formats, so it has no MIME type of its own and the lookup comes
    // back empty.
    EXPECT_FALSE(TypeIdentifiers::preferredMIMEType("public.image"));
}
