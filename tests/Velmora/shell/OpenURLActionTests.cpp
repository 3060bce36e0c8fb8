// The URL route: one table of URLs with the action or error each gives, the file
// routes against a real scripts folder, and the splitter's refusals.

#include "Velmora/shell/model/OpenURLAction.h"
#include "desktop/services/URIComponents.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/core/URLEncoding.h"
#include "VelmoraKit/notifications/URLSchemeCreator.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = OpenURLAction::Kind;
using ErrorKind = OpenURLActionDeterminatorError::Kind;

// A row of the route table: a URL and the whole action it must give. Rows are filled by position,
// so moving a field changes what the existing rows mean. The defaults are compared too, which lets
// a short row also prove that its route sets nothing else.
struct Route {
    const char* url;
    Kind kind;
    std::string fileName = {};
    // Decoded values by name. The last of a repeated name wins, so "x=1&x=2" leaves "2", and a
    // bare name at the end takes the earlier value away: "x=1&x" leaves no x. The open routes keep
    // this map empty even when the URL has a query.
    std::map<std::string, std::string> queryParameters = {};
    // Expected for "/runFromHomeScreen?scriptName=A" but not for "/runFromHomeScreen/A", which
    // runs the same script with the flag off.
    bool runsFromHomeScreen = false;
    // Both "1" and "true" turn this on, unlike openSettings, where a row expects "1" to leave it
    // off and "true" to set it.
    bool openEditor = false;
    bool openSettings = false;
    // Signed, and a leading plus is accepted once decoded: "-3" gives -3 and "%2B12" gives 12.
    std::int64_t documentIdentifier = 0;
    std::string url_ = {};  // the carried URL, for the kinds that carry one
};

TEST(OpenURLActionDeterminator, RoutesEveryKindOfAppURL) {
    // A single path segment after the command names the script and beats the query:
    // "/run/A?scriptName=B" runs A, while the parameters still say B. With two segments, as in
    // "/run/A/B?scriptName=C", the path names nothing and the query decides, so C runs.
    const std::vector<Route> routes = {
        {"velmora://", Kind::none},
        {"velmora:///", Kind::none},
        {"velmora:///add", Kind::addScript},
        {"velmora:///tipJar", Kind::openTipJar},
        {"velmora:///run?scriptName=A&openEditor=1&x=1&x=2&y", Kind::runScriptWithFileName, "A",
         {{"scriptName", "A"}, {"openEditor", "1"}, {"x", "2"}}, false, true},
        {"velmora:///run?scriptName=A&x=1&x", Kind::runScriptWithFileName, "A", {{"scriptName", "A"}}},
        {"velmora:///run/A?scriptName=B", Kind::runScriptWithFileName, "A", {{"scriptName", "B"}}},
        {"velmora:///run/A/B?scriptName=C", Kind::runScriptWithFileName, "C", {{"scriptName", "C"}}},
        {"velmora:///run/Daily%20Summary", Kind::runScriptWithFileName, "Daily Summary"},
        {"velmora:///run?scriptName=a+b&openEditor=true", Kind::runScriptWithFileName, "a+b",
         {{"scriptName", "a+b"}, {"openEditor", "true"}}, false, true},
        // A name with "?" survives when it is encoded, as the app's own run links write it.
        {"velmora:///run/a%3Fb", Kind::runScriptWithFileName, "a?b"},
        {"velmora:///run?scriptName=a%3Fb%26c", Kind::runScriptWithFileName, "a?b&c", {{"scriptName", "a?b&c"}}},
        {"velmora:///run?scriptName=Caf%C3%A9", Kind::runScriptWithFileName, "Café", {{"scriptName", "Café"}}},
        {"velmora:///runFromHomeScreen?scriptName=A", Kind::runScriptWithFileName, "A", {{"scriptName", "A"}}, true},
        {"velmora:///runFromHomeScreen/A", Kind::runScriptWithFileName, "A", {}, false},
        {"velmora:///open/A?openSettings=1", Kind::openScriptWithFileName, "A", {}, false, false, false},
        {"velmora:///open/A?openSettings=true", Kind::openScriptWithFileName, "A", {}, false, false, true},
        {"velmora:///open?scriptName=X", Kind::openScriptWithFileName, "X"},
        {"velmora://action-extension/run/anything?documentIdentifier=-3", Kind::runScriptFromActionExtension, "", {},
         false, false, false, -3},
        {"velmora://action-extension/run?documentIdentifier=%2B12", Kind::runScriptFromActionExtension, "", {}, false,
         false, false, 12},
        {"velmora://widget/openURL?url=velmora%3A%2F%2F%2Fopen%3FscriptName%3DA", Kind::openScriptWithFileName, "A"},
        {"velmora://widget/openURL?url=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1", Kind::openURL, "", {}, false, false,
         false, 0, "https://example.com/a?b=1"},
        {"velmora://x-callback-url/success?answer=42", Kind::xCallbackURL, "", {}, false, false, false, 0,
         "velmora://x-callback-url/success?answer=42"},
        {"velmora://x-callback-url/nobody-waits", Kind::xCallbackURL, "", {}, false, false, false, 0,
         "velmora://x-callback-url/nobody-waits"},
        {"https://velmora.app/gallery/abc", Kind::openGalleryScript, "", {}, false, false, false, 0,
         "https://velmora.app/gallery/abc"},
        {"http://velmora.app/galleryx", Kind::openGalleryScript, "", {}, false, false, false, 0,
         "http://velmora.app/galleryx"},
        {"https://open.velmora.app/run?scriptName=Example", Kind::runScriptWithFileName, "Example",
         {{"scriptName", "Example"}}},
        {"https://docs.velmora.app/Request", Kind::openDocumentation, "", {}, false, false, false, 0,
         "https://docs.velmora.app/Request"},
    };
    // One determinator serves all the rows, so a route that left something behind in it would show
    // up as a wrong action in a later row.
    OpenURLActionDeterminator determinator;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.url);
        // Declared outside the assertion, because ASSERT_NO_THROW runs its statement in a block of
        // its own and the fields are compared after it.
        OpenURLAction action;
        ASSERT_NO_THROW(action = determinator.determineAction(route.url));
        EXPECT_EQ(name(action.kind), name(route.kind));
        EXPECT_EQ(action.fileName, route.fileName);
        EXPECT_EQ(action.queryParameters, route.queryParameters);
        EXPECT_EQ(action.runsFromHomeScreen, route.runsFromHomeScreen);
        EXPECT_EQ(action.openEditor, route.openEditor);
        EXPECT_EQ(action.openSettings, route.openSettings);
        EXPECT_EQ(action.documentIdentifier, route.documentIdentifier);
        EXPECT_EQ(action.url, route.url_);
    }
}

TEST(OpenURLActionDeterminator, RefusesWhatNoRouteTakes) {
    // The parameter is whatever the error points at. For a missing, empty or invalid query
    // parameter that is its name; for a malformed escape it is the broken piece of the URL itself.
    // The default, an empty text, means that the error names nothing.
    struct Refusal {
        const char* url;
        ErrorKind kind;
        std::string parameter = {};
    };
    const std::vector<Refusal> refusals = {
        {"velmora:///run?x=1", ErrorKind::missingQueryParameter, "scriptName"},
        {"velmora:///run/A/B", ErrorKind::missingQueryParameter, "scriptName"},
        {"velmora:///open?scriptName", ErrorKind::missingQueryParameter, "scriptName"},
        {"velmora:///runx?scriptName=A", ErrorKind::unsupportedURL},
        {"velmora:///Run?scriptName=A", ErrorKind::unsupportedURL},
        {"VELMORA:///run?scriptName=A", ErrorKind::unsupportedURL},
        {"velmora://run?scriptName=Example", ErrorKind::unsupportedURL},
        {"velmora:///add/", ErrorKind::unsupportedURL},
        {"velmora:///tipJar/", ErrorKind::unsupportedURL},
        {"velmora:///openURL?url=x", ErrorKind::unsupportedURL},
        {"velmora://action-extension/run?documentIdentifier=12a", ErrorKind::invalidQueryParameter, "documentIdentifier"},
        {"velmora://action-extension/run?documentIdentifier=99999999999999999999", ErrorKind::invalidQueryParameter,
         "documentIdentifier"},
        {"velmora://action-extension/run", ErrorKind::missingQueryParameter, "documentIdentifier"},
        {"velmora://action-extension/start?documentIdentifier=1", ErrorKind::unsupportedURL},
        {"velmora://widget/openURL", ErrorKind::unsupportedURL},
        {"velmora://widget/openURL?url=not%20a%20url", ErrorKind::unsupportedURL},
        {"velmora://widget/other?url=https%3A%2F%2Fexample.com", ErrorKind::unsupportedURL},
        // The inner URL's own error comes through.
        {"velmora://widget/openURL?url=velmora%3A%2F%2F%2Frun", ErrorKind::missingQueryParameter, "scriptName"},
        {"https://velmora.app", ErrorKind::unsupportedURL},
        {"https://velmora.app/about", ErrorKind::unsupportedURL},
        {"https://example.com/run?scriptName=A", ErrorKind::unsupportedURL},
        // Unparseable texts: raw spaces, bad escapes, a path that is not UTF-8, no scheme.
        {"velmora:///run?scriptName=a b", ErrorKind::unsupportedURL},
        // Broken escapes and the character 0 are named as what is wrong with the link.
        {"velmora:///run?scriptName=%zz", ErrorKind::malformedEscape, "%zz"},
        {"velmora:///run?scriptName=%ZZ%", ErrorKind::malformedEscape, "%ZZ"},
        {"velmora:///run?%%%%&&&===", ErrorKind::malformedEscape, "%%%"},
        {"velmora:///run?scriptName=a%2", ErrorKind::malformedEscape, "%2"},
        {"velmora:///run?scriptName=%00x", ErrorKind::nullCharacter},
        // A name given as nothing names no script.
        {"velmora:///run?scriptName=", ErrorKind::emptyQueryParameter, "scriptName"},
        {"velmora:///open?scriptName=&openSettings=true", ErrorKind::emptyQueryParameter, "scriptName"},
        {"velmora:///run/%C3", ErrorKind::unsupportedURL},
        {"velmora:///run?scriptName=\xC3\xA9", ErrorKind::unsupportedURL},
        {"velmora:///run?scriptName=<b>", ErrorKind::unsupportedURL},
        {"/run?scriptName=A", ErrorKind::unsupportedURL},
        {"", ErrorKind::unsupportedURL},
    };
    OpenURLActionDeterminator determinator;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.url);
        // Caught by hand rather than with EXPECT_THROW, since the kind and the parameter of the
        // error are compared as well. If nothing is thrown, the failure says which route took the
        // URL, and the loop goes on to the next row.
        try {
            auto action = determinator.determineAction(refusal.url);
            ADD_FAILURE() << "routed to " << name(action.kind);
        } catch (const OpenURLActionDeterminatorError& error) {
            EXPECT_EQ(static_cast<int>(error.kind()), static_cast<int>(refusal.kind));
            EXPECT_EQ(error.parameter(), refusal.parameter);
        }
    }
}

// A widget link may carry another widget link, a few levels deep. Deeper nesting is
// refused: each level held a copy of the rest, so a link of one command-line argument
// (128 KB) kept the app busy for seconds and took gigabytes, and a script's longer one more.
TEST(OpenURLActionDeterminator, WidgetLinksNestOnlyAFewLevels) {
    // Puts the links inside one another without escaping anything. That works because a "?" or "="
    // inside a query value belongs to the value, so all that follows the first "url=" is the inner
    // link. An "&" in the innermost link would break this by ending the value early.
    auto nested = [](int levels) {
        std::string url;
        for (int i = 0; i < levels; ++i) url += "velmora://widget/openURL?url=";
        return url + "velmora:///run?scriptName=A";
    };
    OpenURLActionDeterminator determinator;
    // Taken from the class rather than written as a number, so the test checks both sides of the
    // limit even after the limit changes.
    const int deepest = OpenURLActionDeterminator::maxWidgetLinkNesting;
    for (int levels : {1, 2, deepest}) {
        SCOPED_TRACE(levels);
        auto action = determinator.determineAction(nested(levels));
        EXPECT_EQ(action.kind, Kind::runScriptWithFileName);
        EXPECT_EQ(action.fileName, "A");
    }
    // Encoded at every level, as a widget host writes them, the same depth holds.
    std::string encoded = "velmora:///run?scriptName=A";
    // Each round also escapes the percent signs of the round before, "%" becoming "%25", so the
    // text grows with depth and each level of the route has to take off exactly one layer.
    // Decoding twice at a level would spoil the links further in.
    for (int i = 0; i < deepest; ++i) encoded = "velmora://widget/openURL?url=" + url::percentEncode(encoded, url::componentAllowed);
    EXPECT_EQ(determinator.determineAction(encoded).kind, Kind::runScriptWithFileName);

    // The first depth is the smallest one refused. The second is about the longest link one
    // argument can hold: each prefix has 29 characters, so 4400 of them and the 27 of the inner
    // link make 127627, just under 128 KB.
    for (int levels : {deepest + 1, 4400}) {
        SCOPED_TRACE(levels);
        try {
            auto action = determinator.determineAction(nested(levels));
            ADD_FAILURE() << "routed to " << name(action.kind);
        } catch (const OpenURLActionDeterminatorError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::unsupportedURL);
        }
    }
}

TEST(OpenURLActionDeterminator, ErrorTextsNameTheParameter) {
    // For the missing and invalid kinds the wording is left open and just the parameter's name has
    // to appear. The empty, malformed and null-character texts below are compared word for word,
    // so rewording one of them means changing it here too.
    OpenURLActionDeterminatorError missing(ErrorKind::missingQueryParameter, "scriptName");
    EXPECT_NE(missing.errorDescription().find("scriptName"), std::string::npos) << missing.errorDescription();
    OpenURLActionDeterminatorError invalid(ErrorKind::invalidQueryParameter, "documentIdentifier");
    EXPECT_NE(invalid.errorDescription().find("documentIdentifier"), std::string::npos) << invalid.errorDescription();
    EXPECT_FALSE(OpenURLActionDeterminatorError(ErrorKind::unsupportedURL).errorDescription().empty());
    EXPECT_EQ(OpenURLActionDeterminatorError(ErrorKind::emptyQueryParameter, "scriptName").errorDescription(),
              "The query parameter \"scriptName\" in the URL is empty.");
    EXPECT_EQ(OpenURLActionDeterminatorError(ErrorKind::malformedEscape, "%ZZ").errorDescription(),
              "The URL is not valid: \"%ZZ\" is no escape. A \"%\" is followed by two hexadecimal digits; a \"%\" meant as "
              "itself is written \"%25\".");
    EXPECT_EQ(OpenURLActionDeterminatorError(ErrorKind::nullCharacter).errorDescription(),
              "The URL holds \"%00\", the escape of a character no name or parameter can hold.");
}

TEST(OpenURLActionDeterminator, FilesAreOpenedInTheScriptsFolderAndImportedFromElsewhere) {
    auto scripts = test::makeTempDir("scripts");
    auto elsewhere = test::makeTempDir("downloads");
    // The same file name is put in both folders on purpose: the name and type are equal, so the
    // folder alone makes one an opening and the other an import.
    test::writeFile(scripts / "Daily Summary.js", "log(1)");
    test::writeFile(elsewhere / "Daily Summary.js", "log(1)");
    test::writeFile(elsewhere / "Shared.velmora", "{}");
    test::writeFile(elsewhere / "notes.txt", "");
    test::writeFile(elsewhere / "noextension", "");
    OpenURLActionDeterminator determinator;
    // Has to be set before the first file URI is routed, since this folder is what a file's own
    // folder is compared with.
    determinator.scriptsFolder = scripts;
    // g_filename_to_uri takes absolute paths only and returns null for a relative one, which must
    // not reach std::string, so paths passed here have to start from the temporary folders. The
    // returned text belongs to the caller and is freed once it has been copied.
    auto uri = [](const std::filesystem::path& path) {
        char* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        std::string result(text);
        g_free(text);
        return result;
    };

    auto open = determinator.determineAction(uri(scripts / "Daily Summary.js"));
    EXPECT_EQ(open.kind, Kind::openScriptWithFileName);
    EXPECT_EQ(open.fileName, "Daily Summary");
    EXPECT_FALSE(open.openSettings);
    // The same folder spelled another way is the same folder.
    auto dotted = determinator.determineAction(uri(scripts / "." / "Daily Summary.js"));
    EXPECT_EQ(dotted.kind, Kind::openScriptWithFileName);

    auto import = determinator.determineAction(uri(elsewhere / "Daily Summary.js"));
    EXPECT_EQ(import.kind, Kind::importJavaScriptFile);
    EXPECT_EQ(import.fileURL, elsewhere / "Daily Summary.js");
    auto velmora = determinator.determineAction(uri(elsewhere / "Shared.velmora"));
    EXPECT_EQ(velmora.kind, Kind::importVelmoraFile);
    // A file name that is not UTF-8 (its URI escapes bytes that decode to no text).
    const auto oddName = elsewhere / "Caf\xE9 \xFF.velmora";
    // URIComponents refuses a path such as "/%FF" because it is not UTF-8, yet a file with such a
    // name has to be importable. The path that comes back must equal the original byte for byte,
    // or the file could not be found on disk.
    auto odd = determinator.determineAction(uri(oddName));
    EXPECT_EQ(odd.kind, Kind::importVelmoraFile);
    EXPECT_EQ(odd.fileURL, oddName);

    // Two different refusals: "notes.txt" has a type the app does not import, while "noextension"
    // has nothing to tell its type by.
    for (auto [file, kind] : {std::pair{"notes.txt", ErrorKind::utiUnsupported}, std::pair{"noextension", ErrorKind::utiUnavailable}}) {
        SCOPED_TRACE(file);
        try {
            determinator.determineAction(uri(elsewhere / file));
            ADD_FAILURE() << "routed";
        } catch (const OpenURLActionDeterminatorError& error) {
            EXPECT_EQ(static_cast<int>(error.kind()), static_cast<int>(kind));
        }
    }
}

// The links a script and the app write for a script come back to that script's name.
TEST(OpenURLActionDeterminator, TheAppsOwnLinksNameTheScriptTheyWereMadeFor) {
    // Most of these hold characters that mean something in a URL, so a link that left one
    // unescaped would be cut or split: "?" starts the query, "#" the fragment, and "&" and "="
    // divide items. The last name ends in two bytes that are not UTF-8.
    const char* names[] = {"My Script", "Why? a&b=c;d+e", "50% #1", "Caf\xC3\xA9 \xF0\x9F\x98\x80", "a+b=c&d", "bad\xFF\xFE"};
    OpenURLActionDeterminator determinator;
    for (const char* scriptName : names) {
        SCOPED_TRACE(scriptName);
        // A fresh run for each name, with the name set before the script starts, because the
        // script builds its links from the name it is running under. It also keeps the logs at
        // three lines per name.
        test::ScriptRun run;
        run.request.scriptName = scriptName;
        ASSERT_TRUE(run.run("log(URLScheme.forRunningScript()); log(URLScheme.forOpeningScript());"
                            " log(URLScheme.forOpeningScriptSettings())"));
        const auto logs = run.delegate.logs();
        ASSERT_EQ(logs.size(), 3u);
        std::vector<std::string> links;
        // Each recorded line starts with "log:", which has to come off first, or the text left
        // would not begin with the link's scheme.
        for (const auto& line : logs) links.push_back(line.substr(std::string("log:").size()));
        // The fourth link comes straight from the C++ side, with no script involved, so both
        // makers of run links are held to the same result.
        links.push_back(URLSchemeCreator::urlForRunningScript(scriptName));
        // Runs parallel to links: running, opening, settings, then the link made in C++. A link
        // added above needs its kind at the same place here, or the loop reads past the end of
        // this array.
        const Kind kinds[] = {Kind::runScriptWithFileName, Kind::openScriptWithFileName, Kind::openScriptWithFileName,
                              Kind::runScriptWithFileName};
        for (size_t i = 0; i < links.size(); ++i) {
            SCOPED_TRACE(links[i]);
            OpenURLAction action;
            ASSERT_NO_THROW(action = determinator.determineAction(links[i]));
            EXPECT_EQ(name(action.kind), name(kinds[i]));
            EXPECT_EQ(action.fileName, scriptName);
            // Index 2 is the settings link. It has the same kind as the plain opening link before
            // it, and this flag is what tells them apart.
            EXPECT_EQ(action.openSettings, i == 2);
            // A name that is no text comes in the query, which a run hands to the script
            // as text.
            if (!g_utf8_validate(scriptName, -1, nullptr) && action.kind == Kind::runScriptWithFileName)
                EXPECT_EQ(action.queryParameters, (std::map<std::string, std::string>{{"scriptName", shownFileName(scriptName)}}));
            else
                EXPECT_TRUE(action.queryParameters.empty());
        }
    }
}

// What the app's links and callbacks read from a URL, and the texts refused outright. A
// refusal makes the route answer "unsupported URL", so a lenient reading here would send
// a malformed link somewhere instead.
struct Split {
    const char* name;
    // Also the expected result of text(), which gives the input back unchanged although the
    // components are decoded.
    std::string text;
    // When this is false the row ends after the check of parse, so the fields below are left at
    // their defaults and are not compared.
    bool parses;
    // Absent and empty are different things here: "/p?x" parses with no scheme at all, which
    // nullopt stands for.
    std::optional<std::string> scheme = {};
    std::string host = {};
    std::string path = {};
    // A name with "=" and nothing after it has an empty value, while a bare name has none: "a="
    // gives "" and "b" gives nullopt. In the row with a value that is not UTF-8, a third member is
    // set to false to mark that value as bytes.
    std::vector<URIQueryItem> items = {};
};

TEST(URIComponents, SplitsAndDecodesEachComponent) {
    using Items = std::vector<URIQueryItem>;
    // Some readings are easy to get wrong. An escaped slash decodes into the path, so "/a%2Fb/C"
    // is "/a/b/C" and can no longer be told from three segments. "a=&a=2&&b" has four items, the
    // third with an empty name, and a lone "?" still gives one nameless item. User and port are
    // checked but left out of the host, and 65536 is one more than the highest port.
    const Split cases[] = {
        {"all components", "velmora://User@Host.Example:8080/a%2Fb/C?x=%41&y#frag", true, "velmora", "Host.Example",
         "/a/b/C", Items{{"x", "A"}, {"y", std::nullopt}}},
        {"scheme keeps its case", "VelMora:///x?a=%41", true, "VelMora", "", "/x", Items{{"a", "A"}}},
        {"no scheme", "/p?x", true, std::nullopt, "", "/p", Items{{"x", std::nullopt}}},
        {"empty text", "", true, std::nullopt},
        {"no authority", "mailto:x@y", true, "mailto", "", "x@y"},
        {"colon later in path", "a:b:c", true, "a", "", "b:c"},
        // Query items: order, repeats, empty values, bare names and escaped delimiters survive.
        {"empty and repeated items", "velmora:///run?a=&a=2&&b", true, "velmora", "", "/run",
         Items{{"a", ""}, {"a", "2"}, {"", std::nullopt}, {"b", std::nullopt}}},
        {"empty query", "velmora://h/p?", true, "velmora", "h", "/p", Items{{"", std::nullopt}}},
        {"plus stays plus", "velmora:///run?a=1+2&b=1%202", true, "velmora", "", "/run", Items{{"a", "1+2"}, {"b", "1 2"}}},
        {"escaped delimiters", "velmora:///run?%3D=%26&c=%3F", true, "velmora", "", "/run", Items{{"=", "&"}, {"c", "?"}}},
        {"question mark in value", "velmora://h/p?a=1?b", true, "velmora", "h", "/p", Items{{"a", "1?b"}}},
        {"dots decoded, not resolved", "velmora:///%2e%2E/x", true, "velmora", "", "/../x"},
        // Hosts: decoded once, kept out of DNS form, an IP literal in its brackets.
        {"escaped host", "velmora://%C3%A9%25/", true, "velmora", "é%", "/"},
        {"IPv6 host and port", "velmora://[::1]:80/p", true, "velmora", "[::1]", "/p"},
        {"IPv6 zone", "velmora://[fe80::1%25eth0]/", true, "velmora", "[fe80::1%eth0]", "/"},
        {"empty port", "velmora://h:/", true, "velmora", "h", "/"},
        // Fragments are checked, then dropped.
        {"query after fragment", "velmora://h#f?x", true, "velmora", "h", ""},
        {"UTF-8 fragment", "velmora:///p#f%C3%A9", true, "velmora", "", "/p"},

        {"raw space", "a b:c", false},
        {"raw non-ASCII", "velmora:///é", false},
        {"control character", "velmora:///\x7f", false},
        {"scheme starting with a digit", "1velmora:///", false},
        {"second fragment", "velmora:///x#a#b", false},
        {"bracket in path", "velmora://h/[x]", false},
        {"bracket in reg-name", "velmora://a]b/", false},
        {"bracket in userinfo", "velmora://u[x]@h/", false},
        {"two at signs", "velmora://a@b@x-callback-url/", false},
        {"unclosed IPv6", "velmora://[::1/x", false},
        {"text after IPv6", "velmora://[::1]x/p", false},
        {"not an IPv6 address", "velmora://[zz]/", false},
        {"letters in port", "velmora://host:80x/", false},
        {"port out of range", "velmora://h:65536/", false},
        {"bad escape in path", "velmora://h/p%zz", false},
        {"bad escape in query", "velmora://h/p?q=%zz", false},
        {"bad escape in fragment", "velmora://h/p#%zz", false},
        {"cut escape", "velmora:///x?q=%4", false},
        {"non-UTF-8 path", "velmora:///%FF", false},
        // A query value may hold the bytes of a file name; it is not text.
        {"non-UTF-8 query value", "velmora:///p?a=%FF&b=%C3%A9", true, "velmora", "", "/p", {{"a", "\xFF", false}, {"b", "\xC3\xA9"}}},
        {"NUL in a query value", "velmora:///p?a=x%00", false},
        {"non-UTF-8 query name", "velmora:///p?%C3=1", false},
        {"non-UTF-8 host", "velmora://%FF/", false},
        {"non-UTF-8 fragment", "velmora:///p#f%FF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = URIComponents::parse(c.text);
        // Fatal on purpose: a disagreement would leave parsed empty where the lines below
        // dereference it.
        ASSERT_EQ(parsed.has_value(), c.parses);
        if (!parsed) continue;
        EXPECT_EQ(parsed->text(), c.text);
        EXPECT_EQ(parsed->scheme(), c.scheme);
        EXPECT_EQ(parsed->host(), c.host);
        EXPECT_EQ(parsed->path(), c.path);
        EXPECT_EQ(parsed->queryItems(), c.items);
    }
}

// The first of a repeated name wins here, so "scriptName" gives A. The action's queryParameters go
// the other way and keep the last, so the two cannot stand in for each other.
TEST(URIComponents, QueryItemValueIsTheFirstOfItsName) {
    auto parsed = URIComponents::parse("velmora:///run?scriptName=A&scriptName=B&bare&Name=C");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->queryItemValue("scriptName"), "A");
    // A bare name has no value and gets the same answer as a name that is not there, so a caller
    // cannot tell the two apart through this method. The next check finds nothing because names
    // are matched by case.
    EXPECT_EQ(parsed->queryItemValue("bare"), std::nullopt);
    EXPECT_EQ(parsed->queryItemValue("name"), std::nullopt);
    EXPECT_EQ(parsed->queryItemValue("Name"), "C");
    // A value whose bytes are no UTF-8 is no text; its bytes are still there.
    auto bytes = URIComponents::parse("velmora:///run?scriptName=bad%FF%FE");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->queryItemValue("scriptName"), std::nullopt);
    // The file name has to be taken from the bytes in such a case, since asking for the text gives
    // nothing, just as if the link had no scriptName.
    EXPECT_EQ(bytes->queryItemBytes("scriptName"), "bad\xFF\xFE");
}

// A launcher's link to a script whose file name is no UTF-8 runs that script, and the
// script reads its parameters as text.
TEST(OpenURLActionDeterminator, ALinkToAFileNameThatIsNoTextNamesItsBytes) {
    OpenURLActionDeterminator determinator;
    // The same query value is needed in two forms. fileName keeps the bytes FF FE, which are what
    // find the file, while the parameters handed to the script show each undecodable byte as
    // U+FFFD. In "%E9t%E9" the letter between the two bad bytes survives.
    auto action = determinator.determineAction("velmora:///runFromHomeScreen?scriptName=bad%FF%FE&note=%E9t%E9");
    EXPECT_EQ(action.kind, OpenURLAction::Kind::runScriptWithFileName);
    EXPECT_EQ(action.fileName, "bad\xFF\xFE");
    EXPECT_EQ(action.queryParameters["scriptName"], "bad\uFFFD\uFFFD");
    EXPECT_EQ(action.queryParameters["note"], "\uFFFDt\uFFFD");
    EXPECT_TRUE(action.runsFromHomeScreen);
}

// Decoding is all or nothing: one bad escape makes the whole result nullopt rather than leaving
// that piece as typed. A literal "+" stays a plus and is not read as a space, and an empty text
// decodes to an empty text, which is not a failure.
TEST(URIComponents, PercentDecodeTakesOnlyWholeEscapesOfUTF8) {
    EXPECT_EQ(percentDecode("a%2Bb+c%20%41"), "a+b+c A");
    EXPECT_EQ(percentDecode(""), "");
    // An escaped NUL is refused with the bytes that are no UTF-8: no name or path holds one.
    for (const char* bad : {"%", "%4", "%zz", "%FF", "%C3", "%00x"}) EXPECT_EQ(percentDecode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace velmora
