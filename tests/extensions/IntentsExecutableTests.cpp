#include "ProcessRunner.h"

#include "VelmoraKit/core/Intents.h"
#include "VelmoraKit/intents/IntentJSON.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"
#include "platform/UserDefaults.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"
#include "support/Unwritable.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <set>
#include <sstream>

namespace velmora {
namespace {
using json = nlohmann::json;

std::string base64(const std::string& text) {
    GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
    return encoded.get();
}

// Runs one intent through the real executable; the parsed response. A failure response
// (failure, failure requiring the app, failure with a message) ends the executable with 1,
// any other response with 0.
json runIntent(const json& intent, test::ProcessResult* raw = nullptr) {
    auto result = test::runTool("velmora-intents", {}, intent.dump());
    if (raw) *raw = result;
    json response = json::parse(result.out, nullptr, false);
    const int code = response.is_object() ? response.value("code", -1) : -1;
    const std::set<int> failures = {5, 6, 101};
    EXPECT_EQ(result.exitStatus, failures.count(code) ? 1 : 0) << "code " << code << ": " << result.err;
    return response;
}

json inlineIntent(const std::string& script) { return {{"intent", "RunScriptInlineIntent"}, {"script", script}}; }

json textOutput(const std::string& text, const char* name = "output.txt", const char* type = "public.plain-text") {
    return {{"fileName", name}, {"typeIdentifier", type}, {"data", base64(text)}};
}

TEST(IntentsExecutableTest, ReturnValuesBecomeOutputFiles) {
    auto existing = test::makeTempDir("out") / "report.txt";
    test::writeFile(existing, "report");
    GCharPtr existingURL(g_filename_to_uri(existing.c_str(), nullptr, nullptr));
    struct Case { const char* name; std::string script; json expected; };
    const std::vector<Case> cases = {
        {"text", "return 'hello'", {{"code", 4}, {"output", textOutput("hello")}}},
        {"whole number", "return 42", {{"code", 4}, {"output", textOutput("42")}}},
        {"whole number from arithmetic", "return 0.5 * 4", {{"code", 4}, {"output", textOutput("2")}}},
        {"fraction", "return 2.5", {{"code", 4}, {"output", textOutput("2.5")}}},
        {"boolean", "return true", {{"code", 4}, {"output", textOutput("true")}}},
        {"dictionary", "return {a: 1, b: 'x'}", {{"code", 4}, {"output", textOutput(R"({"a":1,"b":"x"})", "output.json", "public.json")}}},
        {"array is text", "return [1, 2.5, 'z']", {{"code", 4}, {"output", textOutput(R"([1,2.5,"z"])")}}},
        {"null", "return null", {{"code", 4}}},
        {"absolute path of a file", "return " + json(existing.string()).dump(), {{"code", 4}, {"output", {{"fileURL", existingURL.get()}}}}},
        {"relative name stays text", "return 'report.txt'", {{"code", 4}, {"output", textOutput("report.txt")}}},
        {"blank source", "  \n ", {{"code", 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runIntent(inlineIntent(c.script)), c.expected);
    }
}

// The engine's start check is recorded for the libraries it ran on; a record of other
// files (an engine updated since) is no reason to skip it, and is replaced by one of the
// files the run loaded.
TEST(IntentsExecutableTest, ARunRecordsItsEngineCheckForTheLibrariesItLoaded) {
    const auto record = std::filesystem::path(g_get_user_cache_dir()) / "velmora" / "engine-check";
    std::filesystem::create_directories(record.parent_path());
    const std::string stale = "velmora engine check passed 1\n/usr/lib/libjavascriptcoregtk-6.0.so.1 1 2 3 4.5 6.7\n";
    test::writeFile(record, stale);
    ASSERT_EQ(runIntent(inlineIntent("return Script.name().length >= 0")), json({{"code", 4}, {"output", textOutput("true")}}));
    const std::string written = test::readFile(record);
    EXPECT_NE(written, stale);
    EXPECT_EQ(written.rfind("velmora engine check passed 1\n", 0), 0u) << written;
    EXPECT_NE(written.find("libjavascriptcoregtk"), std::string::npos) << written;
    EXPECT_NE(written.find("libvelmora-kit"), std::string::npos) << written;
    // The next run takes the record as it is.
    ASSERT_EQ(runIntent(inlineIntent("return 1")), json({{"code", 4}, {"output", textOutput("1")}}));
    EXPECT_EQ(test::readFile(record), written);
}

TEST(IntentsExecutableTest, SpokenTextIsTheAnswerAndTheLastOneWins) {
    auto response = runIntent(inlineIntent("Speech.speak('first'); Speech.speak('second')"));
    EXPECT_EQ(response, (json{{"code", 100}, {"answer", "second"}}));
}

TEST(IntentsExecutableTest, JavaScriptErrorEndsTheRunWithItsMessage) {
    auto response = runIntent(inlineIntent("Speech.speak('never said'); throw new Error('boom')"));
    EXPECT_EQ(response["code"], 101);
    EXPECT_NE(response["errorMessage"].get<std::string>().find("boom"), std::string::npos);
    EXPECT_FALSE(response.contains("answer"));
}

TEST(IntentsExecutableTest, LogLinesGoToStandardError) {
    test::ProcessResult raw;
    auto response = runIntent(inlineIntent("console.log('hello from the script'); return 1"), &raw);
    EXPECT_EQ(response["code"], 4);
    EXPECT_NE(raw.err.find("hello from the script"), std::string::npos);
    EXPECT_EQ(raw.out.find("hello from the script"), std::string::npos);
}

// Both headless programs word a run's lines alike: warnings and errors marked, with a
// bridge's warning and every use of a deprecated member among the warnings.
TEST(IntentsExecutableTest, LogLinesAreWordedAsVelmoraRunScriptWordsThem) {
    const std::string source =
        "log('plain'); FileManager.local().readString('/nowhere/missing.txt'); console.logError('old'); log(args.length); return 1";
    test::ProcessResult raw;
    EXPECT_EQ(runIntent(inlineIntent(source), &raw)["code"], 4);
    EXPECT_EQ(raw.err,
              "plain\n"
              "warning: missing.txt does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.\n"
              "warning: console.logError was deprecated in version 1.3. Use console.error(message) instead.\n"
              "error: old\n"
              "warning: args.length was deprecated in version 1.3. Instead of relying on this property, take the length of "
              "the array containing the data type you are interested in.\n"
              "0\n");
    auto file = test::makeTempDir("same-lines") / "same.js";
    test::writeFile(file, source);
    auto direct = test::runTool("velmora-run-script", {file.string()});
    EXPECT_EQ(direct.out, raw.err + "Script ended without error.\nReturned value: 1\n");
}

// A stored script runs after its header, wherever it runs: its error names the line
// the editor shows.
TEST(IntentsExecutableTest, ErrorLinesMatchVelmoraRunScript) {
    auto file = ScriptDocumentLocator::preferredDirectoryURL() / "Lines.js";
    test::writeFile(file,
                    "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
                    "// icon-color: red; icon-glyph: magic;\nlog('a')\nthrow new Error('second')");
    auto response = runIntent({{"intent", "RunScriptIntent"}, {"fileName", "Lines"}});
    EXPECT_EQ(response["errorMessage"], "Error on line 2:16: second");
    auto direct = test::runTool("velmora-run-script", {file.string()});
    EXPECT_NE(direct.out.find("Script ended with an error: Error on line 2:16: second\n"), std::string::npos) << direct.out;
}

TEST(IntentsExecutableTest, ScriptFilesAreFoundByExactName) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    test::writeFile(folder / "Greeting.js", "return 'hi from ' + Script.name()");  // no header
    auto successfulRuns = [] { return AppEventsStore(platform::UserDefaults::appGroup()).scriptsSuccessfullyRunSinceLastReviewPrompt(); };
    auto before = successfulRuns();
    test::ProcessResult raw;
    EXPECT_EQ(runIntent({{"intent", "RunScriptIntent"}, {"fileName", "Greeting"}}, &raw), (json{{"code", 4}}));
    // Opening and closing the script's document is no news to the caller.
    EXPECT_EQ(raw.err, "");
    // Found through the folder's listing, the script got the header every listed script has.
    EXPECT_EQ(test::readFile(folder / "Greeting.js").rfind("// Variables used by Velmora.", 0), 0u);
    // The app sees the run: the script is the most recent one, and the run is counted.
    EXPECT_EQ(FileRepresentationRecencyStore(platform::UserDefaults::appGroup()).recentFileNames().front(), "Greeting");
    EXPECT_EQ(successfulRuns(), before + 1);
    EXPECT_EQ(runIntent({{"intent", "ParameterizedRunScriptIntent"}, {"fileName", "Greeting"}}),
              (json{{"code", 4}, {"output", textOutput("hi from Greeting")}}));
    // A name no script has is named in the message; one given with its extension is told
    // that names have none.
    const std::vector<std::pair<json, std::string>> missing = {
        {{{"intent", "RunScriptIntent"}, {"fileName", "greeting"}}, "No script named \"greeting\" is in the scripts folder."},
        {{{"intent", "RunScriptIntent"}, {"fileName", "Greeting.js"}},
         "No script named \"Greeting.js\" is in the scripts folder. Scripts are named without \".js\": \"Greeting\"."},
        {{{"intent", "ParameterizedRunScriptIntent"}, {"fileName", ".js"}}, "No script named \".js\" is in the scripts folder."},
    };
    for (const auto& [intent, message] : missing) {
        SCOPED_TRACE(intent.dump());
        EXPECT_EQ(runIntent(intent), (json{{"code", 101}, {"errorMessage", message}}));
    }
    // An intent that names no script fails bare, and says on standard error what it needs.
    const std::vector<std::pair<json, std::string>> nameless = {
        {{{"intent", "RunScriptIntent"}, {"scriptName", "Greeting"}},
         "velmora-intents: RunScriptIntent names no script: it needs \"fileName\", the script's name without \".js\". "
         "It does not read \"scriptName\".\n"},
        {{{"intent", "RunScriptWithArgumentsIntent"}},
         "velmora-intents: RunScriptWithArgumentsIntent names no script: it needs \"fileName\", the script's name without \".js\".\n"},
        {{{"intent", "RunScriptInlineIntent"}, {"texts", {"a"}}},
         "velmora-intents: RunScriptInlineIntent names no script: it needs \"script\", the script's source.\n"},
    };
    for (const auto& [intent, line] : nameless) {
        SCOPED_TRACE(intent.dump());
        test::ProcessResult result;
        EXPECT_EQ(runIntent(intent, &result), (json{{"code", 5}}));
        EXPECT_EQ(result.err, line);
    }
}

TEST(IntentsExecutableTest, ARunAnswersWhenItsRecordsCannotBeStored) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    test::writeFile(folder / "Unrecorded.js", "return 'kept'");
    // The app group's defaults exist, and their folder takes no new file (the write of a
    // changed suite), as on a read-only or full disk.
    platform::UserDefaults::appGroup().set("IntentsExecutableTest.present", true);
    test::Unwritable locked(platform::UserDefaults::preferencesDirectory());
    if (!locked.holds()) GTEST_SKIP() << "this file system cannot make a folder unwritable for root";
    struct Case { const char* name; json intent; json expected; };
    const std::vector<Case> cases = {
        {"inline source", inlineIntent("return 'ran'"), {{"code", 4}, {"output", textOutput("ran")}}},
        {"script by name", {{"intent", "ParameterizedRunScriptIntent"}, {"fileName", "Unrecorded"}},
         {{"code", 4}, {"output", textOutput("kept")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProcessResult raw;
        EXPECT_EQ(runIntent(c.intent, &raw), c.expected);
        EXPECT_NE(raw.err.find("cannot record"), std::string::npos) << raw.err;
    }
}

TEST(IntentsExecutableTest, AStoredScriptThatIsNotUTF8CannotBeOpenedByName) {
    // The document refuses text that is not UTF-8, so the run ends with the cannot-open
    // outcome instead of crashing the engine; the script's own bytes are kept (the listing
    // may give the file its header).
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    const std::string latin = "// caf\xE9\nreturn 'caf\xE9'";
    test::writeFile(folder / "Latin.js", latin);
    EXPECT_EQ(runIntent({{"intent", "ParameterizedRunScriptIntent"}, {"fileName", "Latin"}}),
              (json{{"code", 101}, {"errorMessage", "The script is not UTF-8 text."}}));
    const std::string after = test::readFile(folder / "Latin.js");
    ASSERT_GE(after.size(), latin.size());
    EXPECT_EQ(after.substr(after.size() - latin.size()), latin);
}

// Runs one intent through the real executable as a user whom file permissions hold: root
// runs it without the capabilities that read past them. The parsed response.
json runIntentHeldByPermissions(const json& intent) {
    std::vector<std::string> arguments;
    if (::geteuid() == 0) arguments = {"setpriv", "--bounding-set=-dac_override,-dac_read_search"};
    arguments.push_back(std::string(VELMORA_BIN_DIR) + "/velmora-intents");
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    auto launcher = adoptGRef(g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
    g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
    GErrorHolder error;
    auto process = adoptGRef(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
    if (!process) {
        ADD_FAILURE() << error.message();
        return nullptr;
    }
    GCharPtr out, err;
    char* outText = nullptr;
    char* errText = nullptr;
    EXPECT_TRUE(g_subprocess_communicate_utf8(process.get(), intent.dump().c_str(), nullptr, &outText, &errText, error.out()))
        << error.message();
    out.reset(outText);
    err.reset(errText);
    return json::parse(out ? out.get() : "", nullptr, false);
}

// A script that cannot be looked at is told with its reason, not taken for a script that
// is not there ("No script named ...") nor answered with a bare failure ({"code":5}, the
// reason on standard error only): a folder or a file that cannot be read, and a script
// without a header behind a link, which is never written through to give it one.
TEST(IntentsExecutableTest, AScriptThatCannotBeReadOrGivenAHeaderIsToldWhy) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    const auto elsewhere = test::makeTempDir("elsewhere") / "linked.js";
    test::writeFile(elsewhere, "return 'linked'");
    std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    std::filesystem::create_symlink(elsewhere, folder / "Linked.js");
    const json linked{{"intent", "RunScriptIntent"}, {"fileName", "Linked"}};
    EXPECT_EQ(runIntent(linked), (json{{"code", 101},
                                      {"errorMessage", "The script has no header, and it is a link to " + elsewhere.string() +
                                                           ", which is never written through to give it one. Copy the "
                                                           "file into the scripts folder to run it."}}));
    EXPECT_EQ(test::readFile(elsewhere), "return 'linked'");
    std::filesystem::remove(folder / "Linked.js");

    test::writeFile(folder / "Fine.js", "return 'fine'");
    const json fine{{"intent", "RunScriptIntent"}, {"fileName", "Fine"}};
    EXPECT_EQ(runIntent(fine), (json{{"code", 4}}));
    std::filesystem::permissions(folder / "Fine.js", std::filesystem::perms::none);
    EXPECT_EQ(runIntentHeldByPermissions(fine),
              (json{{"code", 101}, {"errorMessage", "The script \"Fine\" cannot be read: Permission denied."}}));
    std::filesystem::permissions(folder / "Fine.js", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto was = std::filesystem::status(folder).permissions();
    std::filesystem::permissions(folder, std::filesystem::perms::none);
    const json answer = runIntentHeldByPermissions(fine);
    std::filesystem::permissions(folder, was);
    EXPECT_EQ(answer, (json{{"code", 101},
                            {"errorMessage", "The scripts folder " + folder.string() + " cannot be read: Permission denied."}}));
    // The folder reads again: the script runs.
    EXPECT_EQ(runIntent(fine), (json{{"code", 4}}));
}

TEST(IntentsExecutableTest, RunInAppAnswers) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    test::writeFile(folder / "InApp.js", "// always-run-in-app: true; icon-color: red;\n// icon-glyph: magic;\nreturn 1");
    EXPECT_EQ(runIntent({{"intent", "RunScriptIntent"}, {"fileName", "InApp"}}), (json{{"code", 2}}));
    json inApp = inlineIntent("return 1");
    inApp["runInApp"] = true;
    EXPECT_EQ(runIntent(inApp), (json{{"code", 2}}));
}

TEST(IntentsExecutableTest, ArgumentsAndInputsReachTheScript) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    test::writeFile(folder / "Echo.js", "return args.siriShortcutArguments.city + ' ' + args.plainTexts.length");
    json withArguments = {{"intent", "RunScriptWithArgumentsIntent"}, {"fileName", "Echo"},
                          {"encodedArguments", R"([{"key":"city","value":"Oslo"}])"}};
    EXPECT_EQ(runIntent(withArguments), (json{{"code", 4}}));
    json parameterized = {{"intent", "ParameterizedRunScriptIntent"}, {"fileName", "Echo"}, {"texts", {"a", "b"}}};
    EXPECT_EQ(runIntent(parameterized), (json{{"code", 4}, {"output", textOutput("undefined 2")}}));
}

// encodedArguments of another form than the JSON array of {"key", "value"} objects give
// the script no arguments, as before, and now a warning on standard error that names the
// value and what was wrong with it; the help says the form.
TEST(IntentsExecutableTest, ArgumentsThatDoNotDecodeAreNoneAndSaySo) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    test::writeFile(folder / "EchoArgs.js", "Speech.speak(JSON.stringify(args.siriShortcutArguments))");
    struct Case {
        const char* name;
        std::string encoded;
        const char* arguments;
        std::string warned;  // empty: no warning
    };
    const std::string longText(300, 'x');
    const Case cases[] = {
        {"the array of keys and values", R"([{"key":"city","value":"Oslo"},{"key":"empty"}])", R"({"city":"Oslo"})", ""},
        {"an empty array", "[]", "{}", ""},
        {"plain text", "city=Oslo", "{}", R"("city=Oslo" does not decode (it is not JSON))"},
        {"a JSON object", R"({"city":"Oslo"})", "{}", R"("{\"city\":\"Oslo\"}" does not decode (it is JSON but not an array))"},
        {"Base64 of the array", base64(R"([{"key":"city","value":"Oslo"}])"), "{}", "does not decode (it is not JSON)"},
        {"an element without a key", R"([{"key":"a","value":"1"},{"name":"b"}])", "{}", R"((its element 2 has no text "key"))"},
        {"a number as a value", R"([{"key":"n","value":5}])", "{}", R"((its element 1 has a "value" that is neither text nor null))"},
        {"a long value is cut", longText, "{}", "\"" + std::string(200, 'x') + "…\" does not decode"},
        {"control characters are shown escaped", "\x1b[31mred", "{}", R"("\u001b[31mred" does not decode)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProcessResult raw;
        auto response = runIntent({{"intent", "RunScriptWithArgumentsIntent"}, {"fileName", "EchoArgs"}, {"encodedArguments", c.encoded}},
                                  &raw);
        EXPECT_EQ(response, (json{{"code", 100}, {"answer", c.arguments}}));
        if (c.warned.empty()) {
            EXPECT_EQ(raw.err.find("encodedArguments"), std::string::npos) << raw.err;
            continue;
        }
        const size_t at = raw.err.find("warning: encodedArguments ");
        ASSERT_NE(at, std::string::npos) << raw.err;
        const std::string line = raw.err.substr(at, raw.err.find('\n', at) - at);
        EXPECT_NE(line.find(c.warned), std::string::npos) << line;
        EXPECT_NE(line.find(R"(so the script runs without arguments. It takes a JSON array of {"key": TEXT, "value": TEXT} objects)"),
                  std::string::npos)
            << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
    auto help = test::runTool("velmora-intents", {"--help"});
    EXPECT_NE(help.out.find(R"("encodedArguments": "[{\"key\": \"city\", \"value\": \"Oslo\"}]"})"), std::string::npos) << help.out;
}

TEST(IntentsExecutableTest, PresentedWidgetIsStoredForTheIntentsUIAndReplacedByTheNextRun) {
    auto stored = intents::SiriUISpecificationManager::fileLocation();
    std::filesystem::remove(stored);
    auto present = [](const char* size) {
        return inlineIntent(std::string("const w = new ListWidget(); w.addText('Hi'); await w.present") + size + "(); return 'ok'");
    };
    EXPECT_EQ(runIntent(present("Medium"))["code"], 4);
    ASSERT_TRUE(std::filesystem::exists(stored));
    EXPECT_EQ(json::parse(test::readFile(stored))["widgetFamily"], "medium");

    EXPECT_EQ(runIntent(present("Large"))["code"], 4);
    EXPECT_EQ(json::parse(test::readFile(stored))["widgetFamily"], "large");

    // A failed run leaves what the last successful run stored.
    auto failed = inlineIntent("const w = new ListWidget(); await w.presentSmall(); throw new Error('late')");
    EXPECT_EQ(runIntent(failed)["code"], 101);
    EXPECT_EQ(json::parse(test::readFile(stored))["widgetFamily"], "large");

    auto shown = test::runTool("velmora-intents-ui", {"--dry-run"});
    EXPECT_EQ(json::parse(shown.out, nullptr, false),
              (json{{"success", true}, {"kind", "previewWidget"}, {"width", 329}, {"height", 359}}));
    EXPECT_FALSE(std::filesystem::exists(stored));
}

TEST(IntentsExecutableTest, InlineSourceIsKnownAsShortcutAndGetsItsInputs) {
    auto png = test::makeTempDir("image") / "dot.png";
    {
        auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2));
        gdk_pixbuf_fill(pixbuf.get(), 0x00ff00ff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), png.c_str(), "png", nullptr, nullptr));
    }
    GCharPtr pngURL(g_filename_to_uri(png.c_str(), nullptr, nullptr));
    json intent = inlineIntent(
        "return [Script.name(), module.filename, args.plainTexts.join('+'), args.urls.join(' '), args.all.length, args.fileURLs.length, "
        "args.shortcutParameter]");
    intent["texts"] = {"a", "b"};
    // A file URL of another host names no local file: it stays a URL, whole.
    intent["urls"] = {"https://example.com/path/x", "file:///tmp/a%20b.txt", "file://otherhost/x", "file://localhost/tmp/c"};
    intent["images"] = {{{"fileURL", pngURL.get()}}, {{"fileName", "broken.png"}, {"data", base64("not an image")}}};
    intent["files"] = {{{"fileName", "note.txt"}, {"data", base64("note")}}};
    intent["parameter"] = {{{"fileName", "p.json"}, {"typeIdentifier", "public.json"}, {"data", base64(R"({"n":1})")}}};
    auto response = runIntent(intent);
    EXPECT_EQ(response, (json{{"code", 4}, {"output", textOutput(R"(["shortcut.js","shortcut.js","a+b","https://example.com/path/x /tmp/a b.txt file://otherhost/x /tmp/c",8,1,{"n":1}])")}}));
}

TEST(IntentsExecutableTest, InvalidInputGetsOneLineAndNonZeroExit) {
    struct Case { const char* name; std::string input; const char* message; };
    const std::vector<Case> cases = {
        {"not JSON", "{", "not valid JSON"},
        {"no intent name", "{}", "\"intent\""},
        {"unknown intent", R"({"intent":"MakeCoffeeIntent"})", "velmora-intents: Intent has unsupported type: MakeCoffeeIntent"},
        {"wrong member type", R"({"intent":"RunScriptInlineIntent","script":"return 1","texts":"a"})", "\"texts\""},
        {"file without content", R"({"intent":"RunScriptInlineIntent","script":"","files":[{"fileName":"a"}]})", "\"data\""},
        {"data that is not Base64", R"({"intent":"RunScriptInlineIntent","script":"","files":[{"fileName":"a","data":"no*base64!"}]})",
         "\"data\" that is not valid Base64"},
        {"Base64 padding inside the data", R"({"intent":"RunScriptInlineIntent","script":"","images":[{"data":"QQ==QUJD"}]})",
         "\"data\" that is not valid Base64"},
        {"Base64 of a wrong length", R"({"intent":"RunScriptInlineIntent","script":"","parameter":[{"data":"QUJ"}]})",
         "\"data\" that is not valid Base64"},
        {"file of another host", R"({"intent":"RunScriptInlineIntent","script":"","files":[{"fileURL":"file://otherhost/x"}]})",
         "\"fileURL\" that is not a file URL of this machine"},
        {"intent nested 100,000 levels deep",
         R"({"intent":"RunScriptInlineIntent","script":"","texts":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "more than 64 levels deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = test::runTool("velmora-intents", {}, c.input);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// Asked for help, or given nothing to run, it shows how to use it and every intent it
// accepts; it never takes an option for a file to read.
TEST(IntentsExecutableTest, HelpVersionAndEmptyInputShowTheUsage) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        int exitStatus;
        bool onStandardOutput;  // else on standard error
        bool listsTheIntents;
    };
    const std::vector<Case> cases = {
        {"--help", {"--help"}, "", 0, true, true},
        {"-h", {"-h"}, "", 0, true, true},
        {"empty input", {}, "", 2, false, true},
        {"blank input", {}, " \n\t\n", 2, false, true},
        {"an option it does not know", {"--verbose"}, "", 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = test::runTool("velmora-intents", c.arguments, c.input);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        const std::string& shown = c.onStandardOutput ? result.out : result.err;
        EXPECT_NE(shown.find("usage: velmora-intents"), std::string::npos) << shown;
        EXPECT_EQ((c.onStandardOutput ? result.err : result.out), "");
        EXPECT_EQ(shown.find("cannot read"), std::string::npos) << shown;
        if (!c.listsTheIntents) continue;
        EXPECT_NE(shown.find("101 failure with a message"), std::string::npos) << shown;
        for (const auto& intent : intents::acceptedIntents()) {
            std::string line = "{\"intent\": \"" + intent.name + "\"";
            for (const auto& member : intent.members) line += ", \"" + member.name + "\": " + member.holds;
            EXPECT_NE(shown.find(line + "}\n"), std::string::npos) << intent.name << " is not listed with its members";
        }
    }
    auto version = test::runTool("velmora-intents", {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("velmora-intents (Velmora) ", 0), 0u) << version.out;
}

// Standard output on a full disk: the response is lost, which the status must say.
TEST(IntentsExecutableTest, AResponseThatCannotBeWrittenIsAFailure) {
    const auto folder = test::makeTempDir("unwritten-response");
    test::writeFile(folder / "intent.json", inlineIntent("return 1").dump());
    const std::string command = "'" + std::string(VELMORA_BIN_DIR) + "/velmora-intents' '" + (folder / "intent.json").string() +
                                "' > /dev/full 2> '" + (folder / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream err(folder / "err");
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_NE(text.str().find("velmora-intents: cannot write the response to standard output"), std::string::npos) << text.str();
}

TEST(IntentsExecutableTest, ValidBase64WithLineBreaksIsAccepted) {
    json intent = inlineIntent("return args.fileURLs.length");
    intent["files"] = {{{"fileName", "wrapped.txt"}, {"data", "aGVsbG8g\nd29ybGQ=\n"}}};
    EXPECT_EQ(runIntent(intent), (json{{"code", 4}, {"output", textOutput("1")}}));
}

// Hostile parameters end the run with a clear message instead of crashing or reading
// without end; the executable still answers (exit 0) with that message.
TEST(IntentsExecutableTest, HostileParametersAreRefusedWithAMessage) {
    auto folder = test::makeTempDir("hostile");
    auto large = folder / "large.json";
    { std::ofstream(large).put('1'); }
    std::filesystem::resize_file(large, intents::kMaxIntentFileSize + 1);  // sparse: one byte over the limit
    auto fileURL = [](const std::filesystem::path& path) {
        GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        return std::string(uri.get());
    };
    struct Case { const char* name; json intent; std::string message; };
    const std::vector<Case> cases = {
        {"JSON parameter nested 100,000 levels deep",
         {{"intent", "RunScriptInlineIntent"}, {"script", "return args.shortcutParameter"},
          {"parameter", {{{"fileName", "p.json"}, {"typeIdentifier", "public.json"},
                          {"data", base64(std::string(100000, '[') + std::string(100000, ']'))}}}}},
         "A parameter is not accepted: The JSON nests arrays and objects more than 64 levels deep."},
        {"parameter that is a device",
         {{"intent", "RunScriptInlineIntent"}, {"script", "return 1"},
          {"parameter", {{{"typeIdentifier", "public.json"}, {"fileURL", "file:///dev/zero"}}}}},
         "The file /dev/zero cannot be used: it is not a regular file."},
        {"image that is a folder",
         {{"intent", "RunScriptInlineIntent"}, {"script", "return 1"}, {"images", {{{"fileURL", fileURL(folder)}}}}},
         "The file " + folder.string() + " cannot be used: it is not a regular file."},
        {"parameter over the size limit",
         {{"intent", "RunScriptInlineIntent"}, {"script", "return 1"},
          {"parameter", {{{"typeIdentifier", "public.plain-text"}, {"fileURL", fileURL(large)}}}}},
         "The file " + large.string() + " cannot be used: it is larger than 64 MiB."},
        {"parameter that is missing",
         {{"intent", "ParameterizedRunScriptIntent"}, {"fileName", "Anything"},
          {"parameter", {{{"typeIdentifier", "public.json"}, {"fileURL", fileURL(folder / "missing.json")}}}}},
         "The file " + (folder / "missing.json").string() + " cannot be used: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runIntent(c.intent), (json{{"code", 101}, {"errorMessage", c.message}}));
    }

    // Nesting up to the limit still reaches the script.
    json deepest = inlineIntent("let v = args.shortcutParameter, n = 0; while (Array.isArray(v)) { v = v[0]; n++ } return n");
    deepest["parameter"] = {{{"fileName", "p.json"}, {"typeIdentifier", "public.json"},
                             {"data", base64(std::string(64, '[') + std::string(64, ']'))}}};
    EXPECT_EQ(runIntent(deepest), (json{{"code", 4}, {"output", textOutput("64")}}));
}

TEST(IntentsExecutableTest, WidgetConfigurationOffersTheScripts) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    test::writeFile(folder / "Weather.js", "return 1");
    test::writeFile(folder / "notes.txt", "not a script");
    auto response = runIntent({{"intent", "RunScriptWidgetConfigurationIntent"}});
    EXPECT_EQ(response, (json{{"code", 4},
                              {"scriptFileOptions", {{{"identifier", "Weather"}, {"display", "Weather"}, {"fileName", "Weather"}}}}}));
}

TEST(IntentsExecutableTest, IntentFromAFileArgument) {
    auto file = test::makeTempDir("intent") / "intent.json";
    test::writeFile(file, inlineIntent("return 'from file'").dump());
    auto result = test::runTool("velmora-intents", {file.string()});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(json::parse(result.out, nullptr, false), (json{{"code", 4}, {"output", textOutput("from file")}}));
}

// The libraries a run loaded, by file name, as the dynamic loader reports them.
std::set<std::string> librariesLoadedBy(const json& intent, test::ProcessResult* raw) {
    g_setenv("LD_DEBUG", "files", TRUE);
    auto result = test::runTool("velmora-intents", {}, intent.dump());
    g_unsetenv("LD_DEBUG");
    *raw = result;
    std::set<std::string> loaded;
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find("file=");
        if (at == std::string::npos || line.find("[0];  needed by") == std::string::npos &&
                                           line.find("[0];  dynamically loaded by") == std::string::npos)
            continue;
        auto name = line.substr(at + 5);
        name = name.substr(0, name.find_first_of(" \t"));
        loaded.insert(name.substr(name.rfind('/') + 1));
    }
    return loaded;
}

// Drawing, text layout, image decoding and speech load on first use: a run that needs none
// of them starts without them, and one that decodes an image loads what decodes it.
TEST(IntentsExecutableTest, HeavyLibrariesLoadOnlyForRunsThatUseThem) {
    const std::vector<std::string> heavy = {"libcairo.so.2",     "libpango-1.0.so.0", "libpangocairo-1.0.so.0",
                                            "libpangoft2-1.0.so.0", "libfontconfig.so.1", "libfreetype.so.6",
                                            "libharfbuzz.so.0",  "libgdk_pixbuf-2.0.so.0", "libspeechd.so.2"};
    test::ProcessResult raw;
    auto plain = librariesLoadedBy(inlineIntent("return 1"), &raw);
    ASSERT_EQ(raw.exitStatus, 0) << raw.err;
    EXPECT_EQ(json::parse(raw.out, nullptr, false), (json{{"code", 4}, {"output", textOutput("1")}}));
    ASSERT_TRUE(plain.contains("libjavascriptcoregtk-6.0.so.1")) << "the loader's report was not read";
    for (const auto& library : heavy) EXPECT_FALSE(plain.contains(library)) << library << " loaded by a plain run";
    // The kit is one library; a layer's check library loaded beside it would bring a
    // second copy of every singleton of that layer.
    EXPECT_TRUE(plain.contains("libvelmora-kit.so.1"));
    for (const auto& library : plain) EXPECT_EQ(library.find("_check.so"), std::string::npos) << library;

    auto png = test::makeTempDir("lazy-image") / "dot.png";
    {
        auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3));
        gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), png.c_str(), "png", nullptr, nullptr));
    }
    GCharPtr pngURL(g_filename_to_uri(png.c_str(), nullptr, nullptr));
    json withImage = inlineIntent("return args.images.map(i => i.size.width + 'x' + i.size.height).join()");
    withImage["images"] = {{{"fileURL", pngURL.get()}}};
    auto decoding = librariesLoadedBy(withImage, &raw);
    ASSERT_EQ(raw.exitStatus, 0) << raw.err;
    EXPECT_EQ(json::parse(raw.out, nullptr, false), (json{{"code", 4}, {"output", textOutput("4x3")}}));
    EXPECT_TRUE(decoding.contains("libgdk_pixbuf-2.0.so.0"));
}

// The one test of the real Siri time-out: a script that delivers nothing fails after 8 seconds.
TEST(IntentsExecutableTest, ScriptWithoutResultTimesOutAfterEightSeconds) {
    auto started = g_get_monotonic_time();
    auto response = runIntent(inlineIntent("log('working on nothing')"));
    auto elapsedSeconds = (g_get_monotonic_time() - started) / 1e6;
    EXPECT_EQ(response, (json{{"code", 101}, {"errorMessage", localized(Localizable::siriIntentTimeoutWithoutOutputFailureErrorMessage())}}));
    EXPECT_GE(elapsedSeconds, 8.0);
}

}  // namespace
}  // namespace velmora
