/*
 * Checks the JSON form of a SiriUISpecification and the manager that keeps one in a file. The
 * specification tests write values out and read them back, then give the reader malformed text
 * that must end in a SiriUISpecificationError. The manager tests queue operations and run the main
 * loop until the callbacks have raised a counter or a flag. They share the one path from
 * fileLocation(), so each test removes or overwrites the file before it relies on its content.
 */
#include "VelmoraKit/intents/SiriUISpecification.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"

#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace velmora::intents {
namespace {
using json = nlohmann::json;
using Spec = SiriUISpecification;

// A new pixbuf's pixels are uninitialised; the fill is what makes two calls give equal images.
// adoptGRef takes over the reference gdk_pixbuf_new returns, so the pixbuf is released on return
// without a further unref.
platform::PlatformImage smallImage() {
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3));
    gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
    return platform::PlatformImage::fromPixbuf(pixbuf.get());
}

TEST(SiriUISpecificationTest, EveryCaseRoundTrips) {
    // The checks after the loop pick cases by position (3, 5, 6, 7 and 10), so a new case belongs
    // at the end of the list.
    const std::vector<Spec> cases = {
        {Spec::PresentWebsite{"https://example.com/"}},
        {Spec::QuickLook{"file:///tmp/a.pdf"}},
        {Spec::PreviewString{"Hello \"there\""}},
        {Spec::PreviewImage{smallImage()}},
        {Spec::PreviewTable{json{{"rows", json::array()}, {"_showsSeparators", true}}}},
        {Spec::PreviewWidget{json{{"type", "list"}, {"spacing", 4}, {"elements", json::array()}}, SiriUIWidgetFamily::medium}},
        {Spec::PresentWebViewWithHTML{"<p>x</p>", std::nullopt, std::nullopt}},
        {Spec::PresentWebViewWithFilePath{"/tmp/page.html", SiriUISize{320, 200}}},
        {Spec::PresentWebViewWithURL{"https://example.com/x", SiriUISize{1.5, 2}}},
        {Spec::Error{"Alerts are not supported in Siri."}},
        // With the pixels its symbols were drawn at.
        {Spec::PreviewWidget{json{{"type", "list"}, {"spacing", 4}, {"elements", json::array()}}, SiriUIWidgetFamily::small,
                             json::array({json{{"index", 0}, {"data", "iVBORw0KGgo="}}})}},
    };
    for (const auto& spec : cases) {
        SCOPED_TRACE(spec.type());
        json written = spec.toJSON();
        // Through text, as between the two processes.
        Spec read = Spec::fromJSON(json::parse(written.dump()));
        EXPECT_EQ(read.type(), spec.type());
        // The two values are compared through their JSON, so this needs no equality operator on
        // the specification or its alternatives.
        EXPECT_EQ(read.toJSON(), written);
    }
    json html = cases[6].toJSON();
    // Absent optionals are written as explicit nulls, not left out. contains() has to come first:
    // operator[] on a non-const json inserts a null for a missing key, and is_null() alone would
    // then pass.
    EXPECT_TRUE(html.contains("baseURL") && html["baseURL"].is_null());
    EXPECT_TRUE(html.contains("preferredSize") && html["preferredSize"].is_null());
    // Sizes may have fractions, such as the 1.5 in case 8, yet whole ones are written as integers.
    // nlohmann would dump a floating-point 320 as 320.0.
    EXPECT_EQ(cases[7].toJSON()["preferredSize"].dump(), "[320,200]");
    EXPECT_FALSE(cases[5].toJSON().contains("sharpImages")) << "written only when there are some";
    EXPECT_EQ(std::get<Spec::PreviewWidget>(Spec::fromJSON(cases[10].toJSON()).value).sharpImages.size(), 1u);
    auto image = std::get<Spec::PreviewImage>(Spec::fromJSON(cases[3].toJSON()).value).image;
    EXPECT_TRUE(image.hasSamePixels(smallImage()));
}

TEST(SiriUISpecificationTest, ReadingIsStrict) {
    // A null description means that only the kind of error matters, not its wording.
    struct Case { const char* name; const char* text; const char* description; };
    const Case cases[] = {
        {"unknown type", R"({"type":"foo"})", "Unsupported type: 'foo'"},
        {"missing type", R"({"string":"x"})", nullptr},
        {"type not a string", R"({"type":3})", nullptr},
        {"unknown family", R"({"type":"previewWidget","widgetData":{},"widgetFamily":"extraLarge"})", nullptr},
        {"widget the widget reading refuses", R"({"type":"previewWidget","widgetData":{"type":"list","elements":[]},"widgetFamily":"small"})",
         "The stored widget cannot be read: No value for the required key \"spacing\". (at spacing)"},
        {"table the table reading refuses", R"({"type":"previewTable","table":{"rows":[{"height":44}],"_showsSeparators":false}})",
         nullptr},
        {"missing text", R"({"type":"previewString"})", nullptr},
        {"invalid URL", R"({"type":"presentWebsite","url":"not a url"})", nullptr},
        {"bad size", R"({"type":"presentWebViewWithURL","url":"https://a.b","preferredSize":[1]})", nullptr},
        {"bad image", R"({"type":"previewImage","image":{"data":"aGVsbG8="}})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // An exception of another type is not caught here and fails the test, so errors from
            // the JSON library must reach the caller as SiriUISpecificationError.
            Spec::fromJSON(json::parse(c.text));
            ADD_FAILURE() << "read succeeded";
        } catch (const SiriUISpecificationError& error) {
            if (c.description) {
                EXPECT_STREQ(error.what(), c.description);
            }
        }
    }
    // Strictness covers the fields a type uses. An unknown key is ignored, and so is "url", which
    // this type does not read, even though it holds a number. Optional keys that are missing read
    // as empty, just like the nulls toJSON() writes.
    auto html = Spec::fromJSON(json::parse(R"({"type":"presentWebViewWithHTML","html":"<b>","extra":1,"url":5})"));
    const auto& value = std::get<Spec::PresentWebViewWithHTML>(html.value);
    EXPECT_FALSE(value.baseURL);
    EXPECT_FALSE(value.preferredSize);
    // JSON has no NaN, and nlohmann would silently dump it as null, so the size has to be refused
    // while writing.
    Spec nonFinite{Spec::PresentWebViewWithURL{"https://a.b", SiriUISize{NAN, 1}}};
    EXPECT_THROW(nonFinite.toJSON(), SiriUISpecificationError);
}

TEST(SiriUISpecificationManagerTest, OperationsRunInCallOrder) {
    SiriUISpecificationManager manager;
    // Clears what an earlier test may have stored, so that the first read finds nothing. Removing
    // a missing file is not an error for std::filesystem.
    std::filesystem::remove(SiriUISpecificationManager::fileLocation());
    std::atomic<int> done{0};
    std::optional<std::string> firstRead, writeError, lastRead, removeError;
    manager.read([&](auto result) { if (auto* e = std::get_if<std::string>(&result)) firstRead = *e; done++; });
    manager.write(Spec{Spec::PreviewString{"one"}}, [&](auto) { done++; });
    // Both writes are queued before the next read, which must see the later one, "two".
    manager.write(Spec{Spec::PreviewString{"two"}}, [&](auto error) { writeError = error; done++; });
    std::string secondText;
    manager.read([&](auto result) {
        if (auto* s = std::get_if<Spec>(&result)) secondText = std::get<Spec::PreviewString>(s->value).string;
        done++;
    });
    manager.remove();
    manager.read([&](auto result) { if (auto* e = std::get_if<std::string>(&result)) lastRead = *e; done++; });
    // The remove() queued earlier has already taken the file, so this second one has nothing to
    // delete and must report an error.
    manager.remove([&](auto error) { removeError = error; done++; });
    // Seven operations are queued but only six have a callback; the first remove() has none, so
    // the count ends at 6.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done == 6; }));
    EXPECT_EQ(firstRead, SiriUISpecificationManager::kNothingStoredMessage);
    EXPECT_FALSE(writeError);
    EXPECT_EQ(secondText, "two");
    EXPECT_TRUE(lastRead);
    EXPECT_TRUE(removeError);
}

TEST(SiriUISpecificationManagerTest, UndecodableFileFailsWholly) {
    SiriUISpecificationManager manager;
    test::writeFile(SiriUISpecificationManager::fileLocation(), R"({"type":"video"})");
    std::optional<std::string> error;
    std::atomic<bool> done{false};
    manager.read([&](auto result) { if (auto* e = std::get_if<std::string>(&result)) error = *e; done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done.load(); }));
    EXPECT_EQ(error, "Unsupported type: 'video'");
}

// The stored file is outside input: nesting is bounded while parsing, before anything
// copies the table or widget recursively. A widget as deep as widgets may be still reads.
TEST(SiriUISpecificationManagerTest, NestingIsBoundedButWidgetDepthIsKept) {
    // Each level adds an object and an array, so two levels give {"elements":[{"elements":[1]}]}.
    // With the specification's own object around them, 64 levels nest 64 * 2 + 1 = 129 deep,
    // within the limit of 146, while 50000 levels reach 100001.
    auto widgetNested = [](int levels) {
        std::string inner;
        for (int i = 0; i < levels; ++i) inner += R"({"elements":[)";
        inner += "1";
        for (int i = 0; i < levels; ++i) inner += "]}";
        return R"({"type":"previewWidget","widgetFamily":"small","widgetData":)" + inner + "}";
    };
    struct Case { const char* name; std::string file; std::optional<std::string> error; };
    const std::vector<Case> cases = {
        {"widget of 64 stacks", widgetNested(64), std::nullopt},
        {"widget far too deep", widgetNested(50000), "The JSON nests arrays and objects more than 146 levels deep."},
        {"table far too deep",
         R"({"type":"previewTable","table":{"rows":)" + std::string(100000, '[') + std::string(100000, ']') + "}}",
         "The JSON nests arrays and objects more than 146 levels deep."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SiriUISpecificationManager manager;
        test::writeFile(SiriUISpecificationManager::fileLocation(), c.file);
        // Stays empty when the read succeeds, so the comparison with a case's nullopt is the check
        // for success.
        std::optional<std::string> error;
        std::atomic<bool> done{false};
        manager.read([&](auto result) { if (auto* e = std::get_if<std::string>(&result)) error = *e; done = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done.load(); }));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace velmora::intents
