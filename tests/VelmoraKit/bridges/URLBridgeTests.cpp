// CallbackURL and URLScheme: the URLs they build, character by character, and how
// a callback call settles through the run context.

#include "VelmoraKit/core/URLEncoding.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Records x-callback-url calls; the test answers them.
class CallbackHooks : public RecordingHooks {
public:
    // Index i of opened and index i of completions belong to the same call, because
    // openXCallbackURL appends to both together.
    std::vector<std::string> opened;
    std::vector<std::function<void(Result<std::map<std::string, std::string>>)>> completions;
    // When set, a call throws before anything is recorded, so both vectors stay as they were.
    bool refuse = false;

    // Keeps the completion instead of calling it, so the script's promise stays pending until the
    // test picks an outcome.
    void openXCallbackURL(const std::string& url, std::function<void(Result<std::map<std::string, std::string>>)> completion) override {
        if (refuse) throw LocalizedError("x-callback-url is not supported here.");
        opened.push_back(url);
        completions.push_back(std::move(completion));
    }
};

struct HookedRun : ScriptRun {
    // The same object goes into hooks and request.hooks. A test can clear request.hooks to run a
    // script without a context and still read what was recorded through hooks.
    HookedRun() : callbackHooks(std::make_shared<CallbackHooks>()) {
        hooks = callbackHooks;
        request.hooks = callbackHooks;
    }
    // Holds the concrete type, since opened, completions and refuse are declared on CallbackHooks.
    std::shared_ptr<CallbackHooks> callbackHooks;
};

// The tail the bridge adds after the script's own parameters. Its colons and slashes stand
// unescaped, as a query may hold them.
const std::string kCallbacks =
    "x-source=Velmora&x-success=velmora://x-callback-url/success&x-error=velmora://x-callback-url/error"
    "&x-cancel=velmora://x-callback-url/cancel";

// Clears the events of an earlier script first, so one run can be used for several scripts and
// each result holds just its own log lines.
std::vector<std::string> logsOf(ScriptRun& run, const std::string& source) {
    run.delegate.events.clear();
    EXPECT_TRUE(run.run(source)) << source;
    return run.delegate.logs();
}

}  // namespace

TEST(CallbackURLBridge, BuiltURLsEncodeNamesAndValuesSoTheyReadBack) {
    struct Case {
        const char* name;
        const char* base;
        const char* parameters;  // script: calls on `u`
        // A std::string rather than a C string, because most expectations are joined with
        // kCallbacks when the table is built.
        std::string url;         // expected getURL(), or "null"
    };
    // The query of the base is replaced, so old=1 is gone, while the fragment moves behind the new
    // query. In the value 1+1=2 & #3 % done, the plus becomes %2B, the equals sign %3D, a space
    // %20, the ampersand %26, the hash %23 and the percent sign %25. The doubled backslashes leave
    // the escapes to the script engine, where the pair d83d de00 becomes one character of four
    // bytes, F0 9F 98 80. Among the punctuation of the query case, the semicolon alone is escaped.
    const Case cases[] = {
        {"parameters in order before ours", "other://x-callback-url/do", "u.addParameter('a', '1'); u.addParameter('b', '2')",
         "other://x-callback-url/do?a=1&b=2&" + kCallbacks},
        {"existing query and fragment", "other://x/do?old=1#top", "u.addParameter('a', '1')",
         "other://x/do?a=1&" + kCallbacks + "#top"},
        {"duplicates and x-cancel kept", "other://x", "u.addParameter('k', '1'); u.addParameter('k', '2'); u.addParameter('x-cancel', 'mine')",
         "other://x?k=1&k=2&x-cancel=mine&" + kCallbacks},
        {"delimiters and percent", "other://x", "u.addParameter('a&b=c', '1+1=2 & #3 % done')",
         "other://x?a%26b%3Dc=1%2B1%3D2%20%26%20%233%20%25%20done&" + kCallbacks},
        {"non-ASCII", "other://x", "u.addParameter('caf\\u00e9', '\\u65e5\\u672c \\ud83d\\ude00')",
         "other://x?caf%C3%A9=%E6%97%A5%E6%9C%AC%20%F0%9F%98%80&" + kCallbacks},
        {"characters a query may hold", "other://x", "u.addParameter('p', \"a/b?c:d@e!$'()*,;~\")",
         "other://x?p=a/b?c:d@e!$'()*,%3B~&" + kCallbacks},
        {"empty name and value", "other://x", "u.addParameter('', '')", "other://x?=&" + kCallbacks},
        {"relative reference", "path/only", "", "path/only?" + kCallbacks},
        {"empty base", "", "u.addParameter('a', '1')", "null"},
        {"space in base", "other://x y", "", "null"},
        {"bad percent escape", "other://x/%zz", "", "null"},
        {"bad scheme", "1x://host", "", "null"},
    };
    for (const auto& c : cases) {
        HookedRun run;
        // Parameters are added before getURL, so the URL has to reflect the state at the time of
        // the call. With no parameters the script just holds an empty statement. A null URL is
        // logged as the text null, which is what the invalid bases expect.
        auto logs = logsOf(run, std::string("const u = new CallbackURL(") + "'" + c.base + "'); " + c.parameters + "; log(u.getURL())");
        EXPECT_EQ(logs, (std::vector<std::string>{"log:" + c.url})) << c.name;
    }
}

TEST(CallbackURLBridge, ReservedNamesAndWrongTypes) {
    HookedRun run;
    // Each attempt has its own try, so one refusal doesn't end the script and the final getURL
    // shows which pairs were kept.
    auto logs = logsOf(run,
                       "const u = new CallbackURL('other://x');\n"
                       "for (const name of ['x-source', 'x-success', 'x-error', 'X-Success']) {\n"
                       "  try { u.addParameter(name, 'v'); log('added ' + name) } catch (e) { log(e.message) }\n"
                       "}\n"
                       "try { u.addParameter(1, 'one') } catch (e) { log(e.message) }\n"
                       "log(u.getURL())\n"
                       "try { new CallbackURL(5) } catch (e) { log(e.message) }");
    // Reserved names are matched with their case: x-success is refused while X-Success is added.
    // The three refused names leave no trace in the URL.
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "log:The x-source query parameter name is reserved for Velmora. You should not add it yourself.",
                        "log:The x-success query parameter name is reserved for Velmora. You should not add it yourself.",
                        "log:The x-error query parameter name is reserved for Velmora. You should not add it yourself.",
                        "log:added X-Success",
                        "log:Expected value of type string but got value of type number.",
                        // The call went on with the empty name.
                        "log:other://x?X-Success=v&=one&" + kCallbacks,
                        "log:Expected value of type string but got value of type number."}));
}

TEST(CallbackURLBridge, OpenSettlesWithTheCallbackOrItsError) {
    HookedRun run;
    auto& hooks = *run.callbackHooks;
    // The script is started without waiting for its end, because it stays suspended on the two
    // promises until the test calls their completions further down.
    run.start(
        "const u = new CallbackURL('other://x-callback-url/do'); u.addParameter('q', 'a b');\n"
        "const first = u.open(); u.addParameter('r', '2'); const second = u.open();\n"
        "first.then(r => log('first ' + JSON.stringify(r)), e => log('first failed ' + e.message));\n"
        "second.then(r => log('second ' + JSON.stringify(r)), e => log('second failed ' + e.message));\n"
        "new CallbackURL('').open().catch(e => log(e.message));\n"
        "await Promise.allSettled([first, second]);",
        ScriptRun::inlineInfo());
    // Both calls must have arrived before completions is indexed, so a timeout stops the test
    // here.
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks.completions.size() == 2; }));
    // The URL is built when open is called: r=2, added between the two calls, appears in the
    // second URL alone. The widgetless empty base never reaches the hooks, so there are two
    // entries, not three.
    EXPECT_EQ(hooks.opened, (std::vector<std::string>{"other://x-callback-url/do?q=a%20b&" + kCallbacks,
                                                      "other://x-callback-url/do?q=a%20b&r=2&" + kCallbacks}));
    // Answered in reverse order, so a bridge that settled the oldest pending promise would mix up
    // the two results.
    hooks.completions[1](Result<std::map<std::string, std::string>>::failure(LocalizedError("The app reported an error.")));
    // The result is a std::map, which sorts its keys: result is given before a, yet a comes first
    // in the logged JSON.
    hooks.completions[0](Result<std::map<std::string, std::string>>::success({{"result", "ok"}, {"a", "1"}}));
    ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.ends == 1; }));
    // The empty base is rejected without waiting for any answer, so its message precedes both
    // results. The end comes last because the script awaits both promises.
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:Invalid base URL: ", "log:second failed The app reported an error.",
                                                             "log:first {\"a\":\"1\",\"result\":\"ok\"}", "end:nil"}));
}

TEST(CallbackURLBridge, ARefusingRunContextRejectsAndNoneLeavesItPending) {
    HookedRun run;
    // The hook throws a C++ exception, and the script must see it as a rejected promise that its
    // catch can handle.
    run.callbackHooks->refuse = true;
    EXPECT_EQ(logsOf(run, "await new CallbackURL('other://x').open().catch(e => log(e.message))"),
              (std::vector<std::string>{"log:x-callback-url is not supported here."}));

    run.request.hooks = nullptr;
    // The handlers are attached before the two awaits. Had the promise settled, its handler would
    // have run during those turns and the log would say true.
    EXPECT_EQ(logsOf(run, "const p = new CallbackURL('other://x').open(); let settled = false;"
                          " p.then(() => settled = true, () => settled = true);"
                          " await null; await null; log(settled)"),
              (std::vector<std::string>{"log:false"}));
}

TEST(URLSchemeBridge, LinksEncodeTheScriptName) {
    struct Case {
        const char* name;
        const char* encoded;
    };
    // Names go into the path, so a question mark must become %3F or it would start the query.
    // Slash, ampersand, equals, plus and semicolon stay as they are. An empty name leaves a link
    // that ends in the slash.
    const Case cases[] = {
        {"", ""},
        {"My Script", "My%20Script"},
        {"a/b?c", "a/b%3Fc"},
        {"50% & #1 = +", "50%25%20&%20%231%20=%20+"},
        {"Why? a&b=c;d+e", "Why%3F%20a&b=c;d+e"},
        {"Caf\xc3\xa9 \xf0\x9f\x98\x80", "Caf%C3%A9%20%F0%9F%98%80"},
        {"tab\there", "tab%09here"},
    };
    for (const auto& c : cases) {
        HookedRun run;
        // Set before the script runs, since the links are built from the name in the request.
        run.request.scriptName = c.name;
        EXPECT_EQ(logsOf(run, "log(URLScheme.forRunningScript()); log(URLScheme.forOpeningScript()); log(URLScheme.forOpeningScriptSettings())"),
                  (std::vector<std::string>{std::string("log:velmora:///run/") + c.encoded, std::string("log:velmora:///open/") + c.encoded,
                                            std::string("log:velmora:///open/") + c.encoded + "?openSettings=true"}))
            << c.name;
    }
    // A file name that is no UTF-8: the script reads it as GLib shows file names, and its
    // links carry its bytes in the query, where the app's router reads bytes.
    HookedRun run;
    // The bytes FF and FE occur in no valid UTF-8 text. Each one shows as its own U+FFFD in the
    // script, but the link keeps the original bytes as %FF%FE.
    run.request.scriptName = "bad\xFF\xFE";
    // With the name already in the query, openSettings is joined by an ampersand instead of the
    // question mark used after a path.
    EXPECT_EQ(logsOf(run, "log(Script.name()); log(URLScheme.forRunningScript()); log(URLScheme.forOpeningScriptSettings())"),
              (std::vector<std::string>{"log:bad\uFFFD\uFFFD", "log:velmora:///run?scriptName=bad%FF%FE",
                                        "log:velmora:///open?scriptName=bad%FF%FE&openSettings=true"}));
}

TEST(URLSchemeBridge, DeprecatedParametersReportEveryUse) {
    HookedRun run;
    run.request.arguments.queryParameters = {{"city", "K\xc3\xb6ln"}, {"empty", ""}};
    // One call of allParameters and four of parameter. An empty value must stay distinct from a
    // missing key, which gives null.
    auto logs = logsOf(run,
                       "log(JSON.stringify(URLScheme.allParameters())); log(URLScheme.parameter('city'));"
                       " log(URLScheme.parameter('empty') === ''); log(URLScheme.parameter('missing'));"
                       " try { URLScheme.parameter(3) } catch (e) { log(e.message) }");
    EXPECT_EQ(logs, (std::vector<std::string>{"log:{\"city\":\"K\xc3\xb6ln\",\"empty\":\"\"}", "log:K\xc3\xb6ln", "log:true",
                                              "log:null", "log:Expected value of type string but got value of type number."}));
    const std::string all = "URLSchemeBridge.allParameters|1.3|Use args.queryParameters instead.";
    const std::string one = "URLSchemeBridge.parameter(name)|1.3|Use args.queryParameters instead.";
    // The missing key and the call with a number are reported too, so the report doesn't depend on
    // the lookup succeeding.
    EXPECT_EQ(run.hooks->deprecations, (std::vector<std::string>{all, one, one, one, one}));

    // No run context: nothing is reported, and a run without parameters has none.
    run.request.arguments.queryParameters = {};
    // The request loses its context, while run.hooks still holds the recorder that is checked
    // below.
    run.request.hooks = nullptr;
    run.hooks->deprecations.clear();
    EXPECT_EQ(logsOf(run, "log(JSON.stringify(URLScheme.allParameters()))"), (std::vector<std::string>{"log:{}"}));
    EXPECT_TRUE(run.hooks->deprecations.empty());
}

TEST(URLEncoding, PercentEncodingAndReferences) {
    // A query item must escape ampersand, equals and plus, which would otherwise split or change
    // the pair. The next two sets leave them alone, and the path set escapes the question mark.
    EXPECT_EQ(url::percentEncode("a b&c=d+e#f%g", url::queryItemAllowed), "a%20b%26c%3Dd%2Be%23f%25g");
    EXPECT_EQ(url::percentEncode("a b&c=d+e#f%g", url::queryAllowed), "a%20b&c=d+e%23f%25g");
    EXPECT_EQ(url::percentEncode("a b&c=d+e#f%g?h/i", url::pathAllowed), "a%20b&c=d+e%23f%25g%3Fh/i");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(url::percentEncode(std::string("\0\x7f\xff", 3), url::queryAllowed), "%00%7F%FF");
    EXPECT_EQ(url::percentEncode("a?b c/\xc3\xa9-._~", url::componentAllowed), "a%3Fb%20c%2F%C3%A9-._~");
    // With an empty set of allowed characters even letters and digits are escaped: a is byte 61,
    // the hyphen 2D and the digit one 31.
    EXPECT_EQ(url::percentEncode("a-1", {}), "%61%2D%31");
    for (const char* valid : {"a", "http://h/p?q#f", "velmora:///run/x", "%41", "rel/path"}) EXPECT_TRUE(url::isValidURIReference(valid)) << valid;
    // Among these are an escape cut short, a raw non-ASCII letter, a colon with no scheme before
    // it and a scheme that starts with a digit.
    for (const char* invalid : {"", "a b", "%4", "%", "x\"y", "caf\xc3\xa9", ":nothing", "1a:b"}) EXPECT_FALSE(url::isValidURIReference(invalid)) << invalid;
}
