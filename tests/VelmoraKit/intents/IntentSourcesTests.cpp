/*
 * Follows intents from their raw fields to what a script run receives: arguments, script source,
 * parameters, input items and response codes. Each test fills a concrete intent, wraps it in an
 * Intent and reads it through BaseRunScriptIntent, or calls the free conversion functions
 * directly. The file tests work on real folders, copiedParameterDirectory and
 * shortcutInputDirectory, whose contents can outlast a single call, so they set up or clear the
 * names they depend on.
 */
#include "VelmoraKit/intents/IntentSources.h"
#include "VelmoraKit/core/Intents.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace velmora::intents {
namespace {
namespace fs = std::filesystem;

// Builds a file that carries its bytes inline and has no path, unlike the cases below that pass a
// path and no bytes.
IntentFile dataFile(std::string name, std::string type, std::string text) {
    return IntentFile{std::move(name), std::move(type), std::vector<uint8_t>(text.begin(), text.end()), std::nullopt};
}

TEST(IntentArgumentsTest, EncodeDecodeAndDictionary) {
    EXPECT_FALSE(encodeArguments({}));
    // An argument without a value is written with its key alone, not with a null.
    EXPECT_EQ(encodeArguments({{"a", std::nullopt}}), R"([{"key":"a"}])");
    EXPECT_EQ(encodeArguments({{"a", "1"}, {"b", "2"}}), R"([{"key":"a","value":"1"},{"key":"b","value":"2"}])");

    RunScriptWithArgumentsIntent intent{"s", R"([{"key":"a","value":"1"},{"key":"b","value":"2"},{"key":"a"}])"};
    Intent wrapped = intent;
    // Later entries override earlier ones with the same key, and one without a value removes it:
    // "a" is first "1", then dropped, leaving only "b".
    EXPECT_EQ(BaseRunScriptIntent(wrapped).dictionaryArguments(), (std::map<std::string, std::string>{{"b", "2"}}));

    // Invalid JSON, an object instead of an array, an entry without a key and a value that is a
    // number each yield an empty list rather than an exception.
    for (const char* bad : {"not json", R"({"key":"a"})", R"([{"value":"x"}])", R"([{"key":"a","value":3}])"})
        EXPECT_TRUE(decodeArguments(std::string(bad)).empty()) << bad;
    // A null value reads the same as a missing one, and unknown members are ignored.
    EXPECT_EQ(decodeArguments(std::string(R"([{"key":"a","value":null,"other":1}])")), (std::vector<RunScriptIntentArgument>{{"a", std::nullopt}}));
}

TEST(IntentSourcesTest, SourceAndOpenAppPerIntent) {
    Intent noName = RunScriptIntent{};
    EXPECT_FALSE(BaseRunScriptIntent(noName).source());
    Intent named = ParameterizedRunScriptIntent{{}, "Hello"};
    EXPECT_EQ(BaseRunScriptIntent(named).source(), IntentScriptSource::file("Hello"));
    EXPECT_FALSE(BaseRunScriptIntent(named).openApp());
    RunScriptInlineIntent inlineIntent;
    inlineIntent.script = "return 1";
    inlineIntent.runInApp = true;
    Intent wrapped = inlineIntent;
    EXPECT_EQ(BaseRunScriptIntent(wrapped).source(), IntentScriptSource::code("return 1"));
    // Inline code has no file of its own, so its source reports this fixed name.
    EXPECT_EQ(BaseRunScriptIntent(wrapped).source()->fileName(), "shortcut.js");
    EXPECT_TRUE(BaseRunScriptIntent(wrapped).openApp());
}

TEST(IntentSourcesTest, ParameterFilesConvertByType) {
    fs::path pdf = test::makeTempDir("pdf") / "doc.pdf";
    test::writeFile(pdf, "%PDF-1.4");
    struct Case { const char* name; IntentFile file; const char* expect; std::string value; };
    // For text and JSON types the content decides: "42" parses and becomes JSON even as plain
    // text, while "hello" and "{oops" do not parse and stay text. Other types need a path, so PDF
    // bytes alone give nothing. Without a type even "42" gives nothing.
    const std::vector<Case> cases = {
        {"plain text that is JSON", dataFile("a.txt", "public.plain-text", "42"), "json", "42"},
        {"plain word", dataFile("a.txt", "public.utf8-plain-text", "hello"), "text", "hello"},
        {"JSON object", dataFile("a.json", "public.json", R"({"a":[1,2]})"), "json", R"({"a":[1,2]})"},
        {"invalid JSON as text", dataFile("a.json", "public.json", "{oops"), "text", "{oops"},
        {"pdf with a URL", IntentFile{"doc.pdf", "com.adobe.pdf", std::nullopt, pdf.string()}, "file", pdf.string()},
        {"pdf without a URL", dataFile("doc.pdf", "com.adobe.pdf", "%PDF"), "none", ""},
        {"no type", dataFile("x", "", "42"), "none", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With false the file is not copied, so the PDF case must return its original path.
        auto converted = convertParameterFile(c.file, false);
        std::string kind = !converted ? "none"
                           : std::holds_alternative<RunScriptIntentInputParameter::JSON>(converted->value) ? "json"
                           : std::holds_alternative<RunScriptIntentInputParameter::Text>(converted->value) ? "text"
                                                                                                           : "file";
        // Stopping here on a mismatch keeps the std::get calls below from throwing on the wrong
        // alternative.
        ASSERT_EQ(kind, c.expect);
        if (kind == "json") {
            EXPECT_EQ(std::get<RunScriptIntentInputParameter::JSON>(converted->value).value.dump(), c.value);
        }
        if (kind == "text") {
            EXPECT_EQ(std::get<RunScriptIntentInputParameter::Text>(converted->value).text, c.value);
        }
        if (kind == "file") {
            EXPECT_EQ(std::get<RunScriptIntentInputParameter::FileURL>(converted->value).path, c.value);
        }
    }
}

TEST(IntentSourcesTest, CopiedParametersStayInsideTheirFolder) {
    fs::path source = test::makeTempDir("src") / "report.pdf";
    test::writeFile(source, "%PDF");
    // The copy takes its name from the last part of the path, report.pdf, and not from the name
    // field.
    auto copy = convertParameterFile(IntentFile{"ignored-name", "com.adobe.pdf", std::nullopt, source.string()}, true);
    ASSERT_TRUE(copy);
    fs::path copied = std::get<RunScriptIntentInputParameter::FileURL>(copy->value).path;
    EXPECT_EQ(copied, copiedParameterDirectory() / "report.pdf");
    EXPECT_EQ(test::readFile(copied), "%PDF");

    // A name that is no plain name is dropped instead of reaching outside the folder.
    for (const char* url : {"/", "/tmp/..", "/tmp/."})
        EXPECT_FALSE(convertParameterFile(IntentFile{"x", "com.adobe.pdf", std::vector<uint8_t>{1}, std::string(url)}, true)) << url;
    // Clearing the way for a copy named "." or ".." would hit the folder itself or its parent, so
    // the folder must still be there.
    EXPECT_TRUE(fs::is_directory(copiedParameterDirectory()));

    // A link planted under the copy's name is replaced, not written through.
    fs::path victim = test::makeTempDir("victim") / "target";
    test::writeFile(victim, "untouched");
    // create_symlink fails if the path exists, so the copy made at the start of the test has to go
    // first.
    fs::remove(copiedParameterDirectory() / "report.pdf");
    fs::create_symlink(victim, copiedParameterDirectory() / "report.pdf");
    ASSERT_TRUE(convertParameterFile(IntentFile{"x", "com.adobe.pdf", std::nullopt, source.string()}, true));
    // Writing through the link would have left "%PDF" in the target.
    EXPECT_EQ(test::readFile(victim), "untouched");
    EXPECT_FALSE(fs::is_symlink(copiedParameterDirectory() / "report.pdf"));
}

TEST(IntentSourcesTest, ParameterListAbsentOrEmpty) {
    Intent none = ParameterizedRunScriptIntent{};
    // A missing parameter list stays distinct from an empty one: the first gives no list, the
    // second a list with no entries.
    EXPECT_FALSE(BaseRunScriptIntent(none).prepareInputParameters(false));
    ParameterizedRunScriptIntent empty;
    empty.parameter = std::vector<IntentFile>{};
    Intent wrapped = empty;
    auto list = BaseRunScriptIntent(wrapped).prepareInputParameters(false);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
}

TEST(IntentSourcesTest, InputItemsInOrderTextsURLsFilesImages) {
    fs::create_directories(shortcutInputDirectory());
    // This leftover is in place before the items are prepared, which must clear the folder of
    // files from an earlier run.
    test::writeFile(shortcutInputDirectory() / "stale.txt", "old");
    fs::path own = test::makeTempDir("own") / "own.txt";
    test::writeFile(own, "own");

    RunScriptInlineIntent intent;
    intent.script = "";
    // Equal texts are both kept, so items 0 and 1 are the same.
    intent.texts = std::vector<std::string>{"one", "one"};
    intent.urls = std::vector<std::string>{"https://example.com/a/b?q=1"};
    intent.files = std::vector<IntentFile>{dataFile("first.txt", "public.plain-text", "1"), dataFile("second.txt", "public.plain-text", "2"),
                                           IntentFile{"own.txt", "public.plain-text", std::nullopt, own.string()}};
    // These bytes do not decode as an image, so the entry is dropped without affecting the others.
    intent.images = std::vector<IntentFile>{dataFile("bad.png", "public.png", "not an image")};
    Intent wrapped = intent;
    auto items = BaseRunScriptIntent(wrapped).prepareInputItems();
    // Two texts, one URL and three files make six, with nothing from the images. The exact count
    // is asserted first because the lines below index up to 5.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>(items[1].value).text, "one");
    EXPECT_EQ(std::get<ScriptInputItem::URL>(items[2].value).text, "https://example.com/a/b?q=1");
    // Inline bytes are written into the input folder under the file's name, and the item holds
    // that path.
    EXPECT_EQ(std::get<ScriptInputItem::FileURL>(items[3].value).path, (shortcutInputDirectory() / "first.txt").string());
    EXPECT_EQ(test::readFile(shortcutInputDirectory() / "second.txt"), "2");
    // A file that already has a path is handed on where it lies instead of being copied into the
    // folder.
    EXPECT_EQ(std::get<ScriptInputItem::FileURL>(items[5].value).path, own.string());
    EXPECT_FALSE(fs::exists(shortcutInputDirectory() / "stale.txt"));
}

TEST(IntentSourcesTest, URLsReachTheScriptWholeAndFileURLsAsTheirPaths) {
    struct Case {
        const char* url;
        const char* given;
    } cases[] = {
        {"https://example.com/a", "https://example.com/a"},
        {"https://example.com/a/b?q=1#top", "https://example.com/a/b?q=1#top"},
        {"velmora://run?name=x", "velmora://run?name=x"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"file:///tmp/report.txt", "/tmp/report.txt"},
        {"file:///tmp/two%20words.txt", "/tmp/two words.txt"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"not a URL at all", "not a URL at all"},
        {"", ""},
    };
    // Only file URLs are rewritten: the scheme and the localhost host go, and %20 becomes a space.
    // Other strings pass unchanged, and even an empty one still makes an item.
    for (const auto& c : cases) {
        RunScriptInlineIntent intent;
        intent.urls = std::vector<std::string>{c.url};
        Intent wrapped = intent;
        auto items = BaseRunScriptIntent(wrapped).prepareInputItems();
        ASSERT_EQ(items.size(), 1u) << c.url;
        EXPECT_EQ(std::get<ScriptInputItem::URL>(items[0].value).text, c.given) << c.url;
    }
}

TEST(IntentSourcesTest, InputFileNamedOutsideItsFolderDropsAllFiles) {
    // The parent of the input folder is where "../Precious.js" would land, so a file is put there
    // to show whether it gets overwritten.
    fs::path documents = shortcutInputDirectory().parent_path();
    test::writeFile(documents / "Precious.js", "keep me");
    for (const char* name : {"../Precious.js", "..", ""}) {
        RunScriptInlineIntent intent;
        // The acceptable file comes first, so an empty result shows that one bad name discards the
        // files before it as well. The names tried lead to a sibling file, to the parent and to
        // the folder itself.
        intent.files = std::vector<IntentFile>{dataFile("fine.txt", "public.plain-text", "x"), dataFile(name, "public.plain-text", "overwritten")};
        Intent wrapped = intent;
        EXPECT_TRUE(BaseRunScriptIntent(wrapped).prepareInputItems().empty()) << name;
        EXPECT_EQ(test::readFile(documents / "Precious.js"), "keep me");
    }
}

TEST(IntentResponseCodeTest, ConversionsAndFactories) {
    EXPECT_EQ(runScriptResponseCode(101), IntentResponseCode::failureWithMessage);
    // The same number is valid for one kind of response and not for the other: 101 means a failure
    // with a message for script runs, but plain responses do not know it.
    EXPECT_FALSE(plainResponseCode(101));
    // Values beside the accepted codes, such as 99 and 102 around 101, must give nothing rather
    // than the nearest code.
    for (int64_t bad : {-1, 7, 99, 102}) EXPECT_FALSE(runScriptResponseCode(bad)) << bad;
    EXPECT_EQ(widgetInteractActionFromValue(4), WidgetInteractAction::openURL);
    EXPECT_FALSE(widgetInteractActionFromValue(5));
    auto failure = RunScriptIntentResponse::failureWithMessage("Oops");
    // The factory sets the code and the message together and leaves the answer empty; a default
    // response starts at code 0.
    EXPECT_EQ(failure.code, 101);
    EXPECT_EQ(failure.errorMessage, "Oops");
    EXPECT_FALSE(failure.answer);
    EXPECT_EQ(RunScriptIntentResponse{}.code, 0);
}

}  // namespace
}  // namespace velmora::intents
