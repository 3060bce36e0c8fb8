// Request as scripts use it, through the real Executor, against libsoup servers on
// 127.0.0.1 that the tests start (see HttpTestServer.h).

#include "HttpTestServer.h"
#include "platform/AppGroup.h"
#include "platform/VerifiedHandshakes.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>


namespace velmora {
namespace {

using test::HttpTestServer;

// Runs scripts that use Request and checks two sides of each load: what the script logged, and
// what the server received. The fixture owns one plain HTTP server, and googletest builds a new
// fixture for each test, so a test's counts of received requests start from nothing. Scripts reach
// that server through the constant base, and after the run the test asks the server for the
// requests that arrived at a path. Tests that need an exact byte sequence, an endless body or TLS
// start a server of their own and drive ScriptRun directly.
class RequestTest : public ::testing::Test {
protected:
    // Runs `source` with `base` set to the server's address; the log lines and the end.
    std::vector<std::string> run(const std::string& source, const std::string& base) {
        test::ScriptRun scriptRun;
        EXPECT_TRUE(scriptRun.run("const base = '" + base + "';\n" + source, test::ScriptRun::inlineInfo(), 15000))
            << source;
        return scriptRun.delegate.events;
    }
    // The address has no trailing slash, so scripts append paths such as '/text' to it.
    std::vector<std::string> run(const std::string& source) { return run(source, server.url("")); }

    HttpTestServer server;
};

TEST_F(RequestTest, LoadsEachKindOfBody) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> events;
    };
    // The bytes 104,101,108,108,111 are "hello" in ASCII, the same body the string case reads. The
    // number in the JSON case lies past 2^53 (9007199254740992), so what is logged is the nearest
    // double as JavaScript prints it. loadJSON accepts only an object or an array at the top
    // level, which is why an empty body, HTML and a bare number all end in the same message. A
    // response exists only after an HTTP answer: the data URL and the refused connection both
    // leave it null.
    const Case cases[] = {
        {"string", "log(await new Request(base + '/text').loadString())", {"log:hello", "end:nil"}},
        {"data", "let d = await new Request(base + '/text').load(); log(d.getBytes())", {"log:[104,101,108,108,111]", "end:nil"}},
        {"json keeps key order and numbers as the engine reads them",
         "let j = await new Request(base + '/json').loadJSON(); log(Object.keys(j).join() + ' ' + JSON.stringify(j.apple) + ' ' + j.big)",
         {"log:zebra,apple,big [1,2.5,\"x\",null] 12345678901234567000", "end:nil"}},
        {"image",
         "let i = await new Request(base + '/png').loadImage(); log(i.size.width + 'x' + i.size.height)",
         {"log:40x20", "end:nil"}},
        {"a compressed body is read to its decoded end, past the length announced",
         "let t = await new Request(base + '/gzip').loadString(); log(t.length + ' ' + t.endsWith('squeeze end'))",
         {"log:240003 true", "end:nil"}},
        {"legacy encoding is detected, whatever the header says", "log(await new Request(base + '/latin1').loadString())",
         {"log:caf\xc3\xa9", "end:nil"}},
        {"404 resolves with its body",
         "let r = new Request(base + '/missing'); log(await r.loadString()); log(r.response.statusCode)",
         {"log:not here", "log:404", "end:nil"}},
        {"empty body as JSON", "try { await new Request(base + '/empty').loadJSON() } catch (e) { log(e.message) }",
         {"log:The data couldn't be read because it isn't in the correct format: the response body is not a JSON object or array.", "end:nil"}},
        {"HTML as JSON", "try { await new Request(base + '/html').loadJSON() } catch (e) { log(e.message) }",
         {"log:The data couldn't be read because it isn't in the correct format: the response body is not a JSON object or array.", "end:nil"}},
        {"a bare number is not a JSON document", "try { await new Request(base + '/json-scalar').loadJSON() } catch (e) { log(e.message) }",
         {"log:The data couldn't be read because it isn't in the correct format: the response body is not a JSON object or array.", "end:nil"}},
        // An error page: the status says why the body is no JSON.
        {"an error page as JSON names the status", "try { await new Request(base + '/missing').loadJSON() } catch (e) { log(e.message) }",
         {"log:The data couldn't be read because it isn't in the correct format: the response body is not a JSON object or array; "
          "the server answered with status 404 Not Found.", "end:nil"}},
        {"text as image", "try { await new Request(base + '/text').loadImage() } catch (e) { log(e.message) }",
         {"log:Cannot parse response to an image.", "end:nil"}},
        {"data URL", "let r = new Request('data:text/plain;base64,aGk='); log(await r.loadString()); log(r.response)",
         {"log:hi", "log:null", "end:nil"}},
        {"unknown scheme", "try { await new Request('gopher://x/').load() } catch (e) { log(e.message) }",
         {"log:unsupported URL", "end:nil"}},
        {"nobody listening: rejected, and no response",
         "let r = new Request('http://127.0.0.1:1/'); try { await r.load() } catch (e) { log(e.message.length > 0) } log(r.response)",
         {"log:true", "log:null", "end:nil"}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.source), c.events) << c.name;
}

TEST_F(RequestTest, ResponseRecordDescribesTheHTTPAnswer) {
    // The response is null until a load has finished. Reading it gives a record of its own:
    // setting statusCode to 1 on x does not change the 200 that r.response reports afterwards. The
    // logged line ends in "|" because cookies is null here and join() writes null as nothing.
    auto events = run(R"(
        let r = new Request(base + '/text')
        log(r.response)
        await r.load()
        let x = r.response
        log([x.url === base + '/text', x.statusCode, x.mimeType, x.textEncodingName, x.headers['Content-Length'], x.cookies].join('|'))
        x.statusCode = 1
        log(r.response.statusCode)
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"log:null", "log:true|200|text/plain|utf-8|5|", "log:200", "end:nil"}));
}

TEST_F(RequestTest, InvalidURLsRejectAndKeepTheEarlierResponse) {
    // A space at the front is refused too, not trimmed away. The last entry reaches the script as
    // the escape \x01, so the host there is a control character and not four visible ones.
    for (const char* url : {"", "http://exa mple.com/", " http://127.0.0.1/", "no scheme here", "relative/path", "http://\\x01/"}) {
        // The first load has to succeed so that there is an earlier response to keep. The URL is
        // then replaced on the same object, and each of the four loaders must reject without
        // clearing that 200.
        auto events = run("let r = new Request(base + '/text'); await r.load(); r.url = '" + std::string(url) + "';\n"
                          "for (const f of ['load', 'loadString', 'loadJSON', 'loadImage']) {\n"
                          "  try { await r[f](); log('loaded') } catch (e) { log(e.message) } }\n"
                          "log(r.response.statusCode)");
        const std::string invalid = "log:The URL is invalid.";
        EXPECT_EQ(events, (std::vector<std::string>{invalid, invalid, invalid, invalid, "log:200", "end:nil"})) << url;
    }
}

TEST_F(RequestTest, PropertiesStoreTheirFallbacks) {
    // Setters never throw here; a value of the wrong type replaces the old one with a fallback. So
    // 'soon' gives 60, 'yes' turns a true flag back to false, and a number as URL becomes the
    // empty string. One header value that is no string drops the whole set, including the valid a:
    // '1'. The headers getter hands out a copy, so changing h.a has no effect on the request. Only
    // the constructor refuses a wrong type with an error.
    auto events = run(R"(
        let r = new Request(base)
        r.timeoutInterval = 'soon'; log(r.timeoutInterval)
        r.timeoutInterval = 2.5; log(r.timeoutInterval)
        r.allowInsecureRequest = true; r.allowInsecureRequest = 'yes'; log(r.allowInsecureRequest)
        r.url = 5; log(JSON.stringify(r.url))
        r.method = {}; log(JSON.stringify(r.method))
        r.headers = {a: '1', b: 2}; log(JSON.stringify(r.headers))
        r.headers = {a: '1'}; let h = r.headers; h.a = 'changed'; log(JSON.stringify(r.headers))
        log(r.body); r.body = 'text'; log(r.body); r.body = null; log(r.body)
        log(r.onRedirect)
        try { new Request(5) } catch (e) { log(e.message) }
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"log:60", "log:2.5", "log:false", "log:\"\"", "log:\"\"", "log:{}",
                                                "log:{\"a\":\"1\"}", "log:undefined", "log:text", "log:undefined",
                                                "log:undefined",
                                                "log:Expected value of type string but got value of type number.",
                                                "end:nil"}));
}

TEST_F(RequestTest, SendsMethodHeadersAndBody) {
    // The loads that reach the server are numbered 0 to 5 in the checks below, in script order.
    // Assigning headers replaces the earlier set, so {} brings the defaults back. The two loadJSON
    // calls reject because the echo answer is no JSON; their catch keeps the script going, as only
    // the request sent matters here.
    auto events = run(R"(
        let r = new Request(base + '/echo')
        await r.load()
        r.method = 'PUT'; r.headers = {'X-Token': 'secret', 'user-agent': 'Script/2'}; r.body = 'h\u00e9'
        await r.load()
        r.method = 'POST'; r.headers = {}; r.body = Data.fromBase64String('AAEC/w==')
        await r.load()
        r.body = {a: 1}
        await r.load()
        r.headers = {'accept': 'text/x-mine'}
        await r.loadJSON().catch(() => {})
        r.headers = {}
        await r.loadJSON().catch(() => {})
        r.method = 'BAD METHOD'
        try { await r.load() } catch (e) { log(e.message) }
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"log:The request method is not a valid HTTP method.", "end:nil"}));
    auto received = server.receivedFor("/echo");
    // Six, not seven: the load with the method 'BAD METHOD' is rejected before a request goes out.
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].headers["user-agent"], "Velmora/1.0.0");
    EXPECT_EQ(received[0].headers["accept"], "*/*");
    EXPECT_EQ(received[0].body, "");
    EXPECT_EQ(received[1].method, "PUT");
    EXPECT_EQ(received[1].headers["x-token"], "secret");
    EXPECT_EQ(received[1].headers["user-agent"], "Script/2");
    // The script wrote the field name in lower case, and it still replaces the default agent
    // instead of being sent next to it.
    EXPECT_EQ(received[1].headerCount("user-agent"), 1);
    EXPECT_EQ(received[1].body, "h\xc3\xa9");
    EXPECT_EQ(received[1].headers.count("content-type"), 0u) << "no header is added for a body";
    // The length is given because the first byte is zero, and without it the string would be built
    // as empty.
    EXPECT_EQ(received[2].body, std::string("\x00\x01\x02\xff", 4));
    EXPECT_EQ(received[3].body, "") << "a plain object is not sent";
    EXPECT_EQ(received[4].headers["accept"], "text/x-mine");
    EXPECT_EQ(received[4].headerCount("accept"), 1);
    // loadJSON asks for JSON only when the script has set no accept field; request 4, where it
    // had, went out with the script's value alone.
    EXPECT_EQ(received[5].headers["accept"], "application/json");
}

TEST_F(RequestTest, FieldsThatWouldSplitTheRequestAreNotSent) {
    // A field that cannot be written on one line, or whose name is not a valid field name, is left
    // out silently. The rest of the request is sent, so the load resolves and X-Fine arrives. Had
    // the line break been passed on, the server would have seen a separate field called
    // "injected".
    auto events = run(R"(
        let r = new Request(base + '/echo')
        r.headers = {'X-Split': 'a\r\nInjected: 1', 'Bad Name': 'x', 'X-Fine': 'ok'}
        await r.load()
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"end:nil"}));
    auto received = server.receivedFor("/echo");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].headers["x-fine"], "ok");
    EXPECT_EQ(received[0].headers.count("x-split"), 0u);
    EXPECT_EQ(received[0].headers.count("injected"), 0u);
    EXPECT_EQ(received[0].headers.count("bad name"), 0u);
}

TEST_F(RequestTest, FileURLLoadsTheFileWithoutAResponse) {
    auto dir = test::makeTempDir("request-file");
    test::writeFile(dir / "note.txt", "from disk");
    // The path is turned into a URI by GLib so that characters which need escaping in a URL are
    // escaped. Adding ".gone" to the result names a file that does not exist, for the rejecting
    // half of the test.
    GCharPtr uri(g_filename_to_uri((dir / "note.txt").c_str(), nullptr, nullptr));
    auto events = run("let r = new Request('" + std::string(uri.get()) + "'); log(await r.loadString()); log(r.response);"
                      "try { await new Request('" + std::string(uri.get()) + ".gone').load() } catch (e) { log('rejected') }");
    EXPECT_EQ(events, (std::vector<std::string>{"log:from disk", "log:null", "log:rejected", "end:nil"}));
}

TEST_F(RequestTest, CookiesAreKeptAndReported) {
    // The cookies are sorted by name so that the check does not depend on the order in which they
    // are reported. A cookie with Max-Age is not session-only and carries an expiresDate; for the
    // session cookie the property is absent altogether, not merely null. Two Set-Cookie fields
    // appear in headers as one value joined by a comma. An answer after which there are no cookies
    // to report gives null, not an empty array.
    auto events = run(R"(
        let r = new Request(base + '/text'); await r.load(); log(r.response.cookies)
        let c = new Request(base + '/cookie'); await c.load()
        let cookies = c.response.cookies.sort((a, b) => a.name < b.name ? -1 : 1)
        for (const k of cookies) log([k.name, k.value, k.domain, k.path, k.sessionOnly, k.httpOnly, 'expiresDate' in k, k.expiresDate instanceof Date].join('|'))
        log(c.response.headers['Set-Cookie'])
        await c.load()
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"log:null", "log:persist|1|127.0.0.1|/cookie|false|true|true|true",
                                                "log:session|abc|127.0.0.1|/cookie|true|false|false|false",
                                                "log:session=abc; Path=/cookie, persist=1; Path=/cookie; Max-Age=3600; HttpOnly",
                                                "end:nil"}));
    auto received = server.receivedFor("/cookie");
    ASSERT_EQ(received.size(), 2u);
    // The first request to the path had nothing to send; the second shows that the jar stored what
    // the first answer set.
    EXPECT_EQ(received[0].headers.count("cookie"), 0u);
    EXPECT_NE(received[1].headers["cookie"].find("session=abc"), std::string::npos) << "the jar sends them back";
    // The jar keeps the lasting one on disk, in a folder only its owner can enter.
    const auto folder = platform::AppGroup::containerURL() / "Library" / "Cookies";
    EXPECT_NE(test::readFile(folder / "cookies.txt").find("persist"), std::string::npos);
    // The mask leaves only the nine read, write and enter bits, so the comparison means exactly
    // 0700: all for the owner and nothing for group and others.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

// A server that floods the jar gets its newest cookies kept, as many as one site may
// have, and only those are sent back and written to the file.
TEST_F(RequestTest, ACookieFloodIsBoundedPerSite) {
    // The newest 180 are kept: c120 to c299 is 299 - 120 + 1 = 180 names, so c119 is the last one
    // dropped and c120 the oldest one left. The second load is there to show what the jar sends
    // back after that cut.
    auto events = run(R"(
        let r = new Request(base + '/many-cookies'); await r.load()
        let names = r.response.cookies.map(c => c.name)
        log(names.length + ' ' + names.includes('c299') + ' ' + names.includes('c119') + ' ' + names.includes('c120'))
        await r.load()
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"log:180 true false true", "end:nil"}));
    auto received = server.receivedFor("/many-cookies");
    ASSERT_EQ(received.size(), 2u);
    const std::string sent = received[1].headers["cookie"];
    // Each cookie in the field has one "=" between name and value, so counting that sign counts
    // the cookies.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '='), 180) << sent;
    const std::string file = test::readFile(platform::AppGroup::containerURL() / "Library" / "Cookies" / "cookies.txt");
    size_t lines = 0;
    // The line break in front ties each match to the start of a line and the tab ends the host
    // field, so the address is counted once per stored cookie. The search goes on one character
    // after the last match.
    for (size_t at = file.find("\n127.0.0.1\t"); at != std::string::npos; at = file.find("\n127.0.0.1\t", at + 1)) ++lines;
    EXPECT_EQ(lines, 180u);
}

TEST_F(RequestTest, RedirectsFollowOrStopAsTheScriptSays) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> events;
    };
    // Without a function, redirects are followed. With one, its return value decides: null ends
    // the load with the redirect's own answer (302 and its body "moved"), a Request is sent in
    // place of the next hop, and any other value tried here rejects with a type error. A returned
    // Request goes through the same URL and scheme checks as one loaded directly. In the loop case
    // the function has run 21 times, because the hop that exceeds the limit of twenty is still
    // offered to it before the load fails.
    const Case cases[] = {
        {"followed without a function",
         "let r = new Request(base + '/redirect'); log(await r.loadString()); log(r.response.url === base + '/text'); log(r.response.statusCode)",
         {"log:hello", "log:true", "log:200", "end:nil"}},
        {"stopped when the function returns null",
         "let r = new Request(base + '/redirect'); r.onRedirect = (next) => { log(next.url === base + '/text'); return null }\n"
         "log(await r.loadString()); log(r.response.statusCode)",
         {"log:true", "log:moved", "log:302", "end:nil"}},
        {"followed when the function returns its argument",
         "let r = new Request(base + '/redirect'); r.onRedirect = (next) => next\n"
         "log(await r.loadString()); log(r.response.statusCode)",
         {"log:hello", "log:200", "end:nil"}},
        {"a string is refused",
         "let r = new Request(base + '/redirect'); r.onRedirect = () => 'elsewhere'\n"
         "try { await r.loadString() } catch (e) { log(e.message) }",
         {"log:Expected value of type Request but got value of type string.", "end:nil"}},
        {"a Request with an empty URL is refused",
         "let r = new Request(base + '/redirect'); r.onRedirect = () => new Request('')\n"
         "try { await r.loadString() } catch (e) { log(e.message) }",
         {"log:The URL is invalid.", "end:nil"}},
        {"a different Request is sent instead",
         "let r = new Request(base + '/redirect'); r.onRedirect = () => new Request(base + '/missing')\n"
         "log(await r.loadString()); log(r.response.statusCode)",
         {"log:not here", "log:404", "end:nil"}},
        {"303 turns a POST into a GET",
         "let r = new Request(base + '/see-other'); r.method = 'POST'; r.body = 'x'\n"
         "r.onRedirect = (next) => { log(next.method + ' ' + String(next.body)); return next }; log(await r.loadString())",
         {"log:GET undefined", "log:ok", "end:nil"}},
        {"a Request of another scheme is refused as a direct load of it is",
         "let r = new Request(base + '/redirect'); r.onRedirect = () => new Request(base.replace('http:', 'ftp:') + '/echo')\n"
         "try { log(await r.loadString()) } catch (e) { log(e.message) }",
         {"log:unsupported URL", "end:nil"}},
        {"a file URL is not sent as HTTP either",
         "let r = new Request(base + '/redirect'); r.onRedirect = () => new Request(base.replace('http:', 'file:') + '/echo')\n"
         "try { log(await r.loadString()) } catch (e) { log(e.message) }",
         {"log:unsupported URL", "end:nil"}},
        {"an endless loop stops after twenty hops",
         "let r = new Request(base + '/loop'); let hops = 0; r.onRedirect = (next) => { hops++; return next }\n"
         "try { await r.load() } catch (e) { log(e.message + ' ' + hops) }",
         {"log:too many HTTP redirects 21", "end:nil"}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.source), c.events) << c.name;
}

// The hop a script's redirect function is offered is the request the next server
// should get: a redirect that keeps the method keeps the body too, and the host is the
// next server's, not the one that answered with the redirect.
TEST_F(RequestTest, RedirectProposalIsTheRequestForTheNextHop) {
    const std::string localhost = [&] {
        std::string host = server.url("").substr(std::string("http://").size());
        return host.replace(0, 9, "localhost");
    }();
    struct Case {
        const char* name;
        const char* path;
        const char* method;
        std::string log;  // the proposal as the function saw it
        std::string receivedMethod;
        std::string receivedBody;
        std::string receivedHost;
        std::string receivedCookie;  // the script's own stays with the server it addressed
    };
    const std::string here = server.url("").substr(std::string("http://").size());
    // The path decides the redirect: the first two stay on the same server and repeat method, body
    // and cookie. The third leads to another host name, so the Cookie field the script set is
    // already gone from the proposal, and the function sees undefined for it as well as for the
    // body.
    const Case cases[] = {
        {"307 keeps a POST and its body", "/temporary", "POST", "log:POST payload mine=1", "POST", "payload", here, "mine=1"},
        {"308 keeps a PUT and its body", "/permanent", "PUT", "log:PUT payload mine=1", "PUT", "payload", here, "mine=1"},
        {"302 to another host names that host", "/elsewhere", "GET", "log:GET undefined undefined", "GET", "", localhost, ""},
    };
    for (const auto& c : cases) {
        // The cases share one server whose record keeps growing, so each case checks that exactly
        // one request was added and then looks at the last one.
        const size_t before = server.receivedFor("/echo").size();
        // The body is set as text, but the proposal offers it as Data, hence toRawString(); the
        // test in front of it keeps a missing body from raising an error inside the function.
        auto events = run("let r = new Request(base + '" + std::string(c.path) + "'); r.method = '" + c.method +
                          "'; if (r.method !== 'GET') r.body = 'payload'\n"
                          "r.headers = {'Cookie': 'mine=1'}\n"
                          "r.onRedirect = (next) => { log(next.method + ' ' + (next.body ? next.body.toRawString() : next.body) + ' ' + next.headers['Cookie']); return next }\n"
                          "await r.loadString()");
        EXPECT_EQ(events, (std::vector<std::string>{c.log, "end:nil"})) << c.name;
        auto received = server.receivedFor("/echo");
        ASSERT_EQ(received.size(), before + 1) << c.name;
        EXPECT_EQ(received.back().method, c.receivedMethod) << c.name;
        EXPECT_EQ(received.back().body, c.receivedBody) << c.name;
        EXPECT_EQ(received.back().headers["host"], c.receivedHost) << c.name;
        // A value taken over from the first request next to the new one would show up here as a
        // second Host field.
        EXPECT_EQ(received.back().headerCount("host"), 1) << c.name;
        // A field that was not sent reads as an empty string here, which is what the case with the
        // other host expects.
        EXPECT_EQ(received.back().headers["cookie"], c.receivedCookie) << c.name;
    }
}

// A 307 or 308 asks for the same request at the new address, whatever its method;
// libsoup itself follows one only for methods it deems idempotent.
TEST_F(RequestTest, RedirectsThatKeepTheMethodAreFollowedForAnyMethod) {
    struct Case {
        const char* name;
        const char* path;
        const char* method;
        bool sameServer;
    };
    // The first two cases stay on the same server and the last goes to another host name. The
    // methods are ones whose repetition may have an effect, the kind for which the redirect has to
    // be followed without libsoup's help.
    const Case cases[] = {
        {"307 after a POST", "/temporary", "POST", true},
        {"308 after a PATCH", "/permanent", "PATCH", true},
        {"307 to another host", "/elsewhere-temporary", "POST", false},
    };
    for (const auto& c : cases) {
        const size_t before = server.receivedFor("/echo").size();
        // No redirect function is set, so this covers the default way of following. The three
        // fields separate what belongs to the addressed server from what does not: Authorization
        // and Cookie must stay behind when the host changes, while X-Other goes along.
        auto events = run("let r = new Request(base + '" + std::string(c.path) + "'); r.method = '" + c.method +
                          "'; r.body = 'payload'\n"
                          "r.headers = {'Authorization': 'Bearer t', 'Cookie': 'mine=1', 'X-Other': 'kept'}\n"
                          "log(await r.loadString()); log(r.response.statusCode); log(r.response.url.endsWith('/echo'))");
        EXPECT_EQ(events, (std::vector<std::string>{"log:ok", "log:200", "log:true", "end:nil"})) << c.name;
        auto received = server.receivedFor("/echo");
        ASSERT_EQ(received.size(), before + 1) << c.name;
        EXPECT_EQ(received.back().method, c.method) << c.name;
        EXPECT_EQ(received.back().body, "payload") << c.name;
        EXPECT_EQ(received.back().headers["x-other"], "kept") << c.name;
        EXPECT_EQ(received.back().headers.count("authorization"), c.sameServer ? 1u : 0u) << c.name;
        EXPECT_EQ(received.back().headers["cookie"], c.sameServer ? "mine=1" : "") << c.name;
    }
}

// libsoup's cookie jar writes the Cookie field of every request anew; a field the
// script set must still reach the server it addressed, ahead of the jar's cookies.
TEST_F(RequestTest, ScriptCookieFieldReachesItsServer) {
    // The order of the loads matters. The first goes out while the jar is empty for that URL; the
    // load of /cookie then stores session=abc and persist=1, which the next request has to merge
    // with its own field. The last two differ only in where the redirect leads: /redirect stays on
    // the server, /elsewhere ends at /echo under another host name.
    auto events = run(R"(
        let r = new Request(base + '/echo'); r.headers = {'Cookie': 'mine=1'}; await r.load()
        await new Request(base + '/cookie').load()
        r = new Request(base + '/cookie'); r.headers = {'cookie': 'mine=2; session=script'}; await r.load()
        r = new Request(base + '/redirect'); r.headers = {'Cookie': 'mine=3'}; await r.load()
        r = new Request(base + '/elsewhere'); r.headers = {'Cookie': 'mine=4'}; await r.load()
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"end:nil"}));
    auto echo = server.receivedFor("/echo");
    // One request is the direct load at the start, the other arrived through the redirect from
    // /elsewhere.
    ASSERT_EQ(echo.size(), 2u);
    EXPECT_EQ(echo[0].headers["cookie"], "mine=1") << "sent while the jar has none for the URL";
    EXPECT_EQ(echo[1].headers.count("cookie"), 0u) << "not taken along to another host";
    auto cookie = server.receivedFor("/cookie");
    ASSERT_EQ(cookie.size(), 2u);
    // The jar holds session=abc and persist=1 by now. The script named session itself, so only
    // persist=1 is added behind its two cookies, and both sources share a single Cookie field.
    EXPECT_EQ(cookie[1].headers["cookie"], "mine=2; session=script; persist=1")
        << "the script's cookies first, the jar's only for names the script did not set";
    EXPECT_EQ(cookie[1].headerCount("cookie"), 1);
    auto text = server.receivedFor("/text");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].headers["cookie"], "mine=3") << "kept on a redirect within the same server";
}

TEST_F(RequestTest, ARefusedRedirectAnswerIsWrittenToStandardErrorNotToStandardOutput) {
    // Standard output of the headless tools is their answer to their caller (the
    // intents tool prints one JSON response there): a diagnostic there corrupts it.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto events = run("let r = new Request(base + '/redirect'); r.onRedirect = () => 5\n"
                      "try { await r.loadString() } catch (e) { log(e.message) }");
    // Both captures end before the first check, because googletest reports failures on standard
    // output and they would otherwise be swallowed by the capture.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string message = "Expected value of type Request but got value of type number.";
    EXPECT_EQ(events, (std::vector<std::string>{"log:" + message, "end:nil"}));
    EXPECT_EQ(out, "");
    // Searched for, not compared as a whole, since other lines on standard error do not matter to
    // this test.
    EXPECT_NE(err.find(message), std::string::npos) << err;
}

// Setting onRedirect to null is not the same as leaving it unset: without a function the redirect
// would be followed, but here there is a value that cannot be called. The entry for the end comes
// before the last two logs because the error ends the run while the script's pending load still
// settles and hands over the 302 and its body.
TEST_F(RequestTest, RedirectToANonFunctionReportsTheEngineErrorAndStops) {
    // The engine's error goes to the context's handler, which ends the run with it as
    // for any uncaught error of a callback; the load itself stops at the redirect.
    auto events = run("let r = new Request(base + '/redirect'); r.onRedirect = null; log(r.onRedirect);"
                      "log(await r.loadString()); log(r.response.statusCode)");
    // Where a setter's native function is called in tail position (the GLib path), the
    // error is made at the script's assignment and names it.
    const char* end = velmora::test::onTheGLibPath() ? "end:Error on line 2:43: TypeError: null is not a function"
                                                      : "end:Error: TypeError: null is not a function";
    EXPECT_EQ(events, (std::vector<std::string>{"log:null", end, "log:moved", "log:302"}));
    EXPECT_EQ(server.receivedFor("/text").size(), 0u) << "the redirect was not followed";
}

TEST_F(RequestTest, OverlappingLoadsOnOneObjectEachSettleTheirOwn) {
    // A load takes its URL when it starts, so changing r.url afterwards does not redirect the
    // first one. The second load finishes first, and awaiting it first shows that it does not wait
    // for the slow one. The response property belongs to the object and describes the load that
    // finished last, which is /slow here although it was started first.
    auto events = run(R"(
        let r = new Request(base + '/slow')
        let first = r.loadString()
        r.url = base + '/text'
        let second = r.loadString()
        log(await second); log(await first)
        log(r.response.url === base + '/slow')
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"log:hello", "log:slow", "log:true", "end:nil"}));
}

TEST_F(RequestTest, TimeOutRejectsTheLoad) {
    struct Case {
        const char* name;
        const char* setUp;
    };
    // Each entry is a statement placed after the short time-out is set and before the load starts,
    // so it can change the address or the method of the same request. Neither load gets an answer
    // in time, so the response must still be null afterwards.
    const Case cases[] = {
        {"a slow answer", "r.url = base + '/slow'"},
        // libsoup never answers the cancel of this one: the time-out alone ends it.
        {"a CONNECT request, which libsoup holds for good", "r.method = 'CONNECT'"},
    };
    for (const auto& c : cases) {
        auto events = run("let r = new Request(base + '/text'); r.timeoutInterval = 0.1; " + std::string(c.setUp) + R"(
            try { await r.loadString(); log('loaded') } catch (e) { log(e.message) }
            log(r.response)
        )");
        EXPECT_EQ(events, (std::vector<std::string>{"log:The request timed out.", "log:null", "end:nil"})) << c.name;
    }
}


// A body compressed as a server sends it with "Content-Encoding: gzip".
std::string gzipped(const std::string& text) {
    // The level -1 asks zlib for its default compression.
    GRef<GConverter> compressor = adoptGRef(G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1)));
    GRef<GOutputStream> memory = adoptGRef(g_memory_output_stream_new_resizable());
    GRef<GOutputStream> out = adoptGRef(g_converter_output_stream_new(memory.get(), compressor.get()));
    g_output_stream_write_all(out.get(), text.data(), text.size(), nullptr, nullptr, nullptr);
    // Closing writes the compressor's last block and the gzip trailer. Before this step the memory
    // stream holds an incomplete body, which the tests for whole bodies could not use.
    g_output_stream_close(out.get(), nullptr, nullptr);
    // The pointer belongs to the memory stream, so the bytes are copied into the returned string
    // while the stream is still alive. The size is passed along because compressed data can
    // contain zero bytes.
    auto* bytes = static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(memory.get())));
    return std::string(bytes, g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(memory.get())));
}

// A body shorter than its Content-Length is a lost connection, not a smaller file:
// libsoup itself reports it only while the connection was to be kept open.
TEST(RequestCutShort, ABodyShorterThanItsLengthRejects) {
    const std::string text(1200, 'w');
    const std::string packed = gzipped(text);
    // The announced length is separate from the body so that the two can disagree. The head has to
    // end with a line break, since the length field is added directly behind it.
    auto answer = [](const std::string& head, size_t length, const std::string& body) {
        return head + "Content-Length: " + std::to_string(length) + "\r\n\r\n" + body;
    };
    // An expected value of "rejected" accepts any error message, and the others are compared
    // exactly. For a compressed body the length counts the bytes as sent: the whole one announces
    // packed.size() yet resolves to 1200 characters. An answer to HEAD announces 1000 bytes and
    // rightly has none, so it must not be taken for a lost connection.
    struct Case {
        const char* what;
        std::string answer;
        std::string method;
        std::string expected;  // the logged outcome
    } cases[] = {
        {"kept-alive connection", answer("HTTP/1.1 200 OK\r\n", 1000, "0123456789"), "GET", "rejected"},
        {"HTTP/1.0", answer("HTTP/1.0 200 OK\r\n", 1000, "0123456789"), "GET", "The network connection was lost."},
        {"closing connection", answer("HTTP/1.1 200 OK\r\nConnection: close\r\n", 1000, "0123456789"), "GET",
         "The network connection was lost."},
        {"compressed, cut", answer("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n", packed.size(),
                                   packed.substr(0, packed.size() / 2)),
         "GET", "The network connection was lost."},
        {"whole, closing connection", answer("HTTP/1.1 200 OK\r\nConnection: close\r\n", 5, "hello"), "GET",
         "resolved:5"},
        {"compressed, whole", answer("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n", packed.size(), packed),
         "GET", "resolved:1200"},
        {"HEAD", answer("HTTP/1.1 200 OK\r\nConnection: close\r\n", 1000, ""), "HEAD", "resolved:0"},
    };
    for (const auto& c : cases) {
        test::CannedAnswerServer server(c.answer);
        test::ScriptRun run;
        // An error counts only if it has a message and the response is there with status 200, as
        // the header had already arrived when the body broke off; otherwise the script logs
        // 'wrong', which no case accepts.
        ASSERT_TRUE(run.run("let r = new Request('" + server.url() + "'); r.method = '" + c.method + "';"
                            "try { log('resolved:' + (await r.loadString()).length) }"
                            "catch (e) { log(e.message.length > 0 && r.response.statusCode == 200 ? e.message : 'wrong') }",
                            test::ScriptRun::inlineInfo(), 15000))
            << c.what;
        std::string expected = "log:" + c.expected;
        // Stops the test before events[0] is read from a run that logged nothing.
        ASSERT_EQ(run.delegate.events.size(), 2u) << c.what;
        if (c.expected == "rejected") EXPECT_NE(run.delegate.events[0].rfind("log:resolved", 0), 0u) << c.what;
        else EXPECT_EQ(run.delegate.events[0], expected) << c.what;
        EXPECT_NE(run.delegate.events[0], "log:wrong") << c.what;
    }
}

// The kernel lets a process reset its peak resident size...
void resetPeakResidentSize() { std::ofstream("/proc/self/clear_refs") << "5"; }

// ...and tells it, in bytes, as it tells the resident size now.
size_t peakResidentSize() {
    // The kernel gives the value in kB, so "VmHWM: 2048 kB" becomes 2048 * 1024 = 2097152 bytes.
    // The first six characters are the label; std::stoull skips the blanks after it and stops at
    // the unit. The result is 0 if there is no such line.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

size_t residentSize() {
    // Reads the present size from its own line in the same way. It serves as the starting point
    // from which the growth during a load is measured.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// What one load holds is bounded wherever it runs: a body that never ends, or a small
// compressed one that decodes to gigabytes, fails the load at the limit, which the
// error names, and the process never held much more than that.
TEST(RequestMemory, ABodyPastTheLimitFailsTheLoadAndMemoryStaysBounded) {
    // The memory check allows 512 MiB for the body and 160 MiB for everything else, 672 MiB above
    // the size at the start.
    constexpr size_t MiB = size_t(1) << 20;
    // The first field chooses what the server streams and the second which loader reads it, so
    // both a raw and a decoded body meet the limit.
    struct Case {
        const char* kind;
        const char* member;
    } cases[] = {{"endless", "load"}, {"gzip-bomb", "loadString"}};
    for (const auto& c : cases) {
        test::StreamingServer server(c.kind);
        // The peak covers the whole life of the process, so without the reset an earlier test or
        // the previous case would be counted. The starting size is read right after it and before
        // the script runs, so that the engine and the load both fall within what is measured.
        resetPeakResidentSize();
        const size_t before = residentSize();
        test::ScriptRun run;
        ASSERT_TRUE(run.run("let r = new Request('" + server.url() + "')\n"
                            "try { await r." + c.member + "(); log('loaded') } catch (e) { log(e.message) }\n"
                            "log(r.response.statusCode)",
                            test::ScriptRun::inlineInfo(), 100000))
            << c.kind;
        // The status is still available after the failure because the header had arrived before
        // the body grew past the limit.
        EXPECT_EQ(run.delegate.events,
                  (std::vector<std::string>{"log:The response is larger than 512 MiB, the most one load can hold.",
                                            "log:200", "end:nil"}))
            << c.kind;
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer keeps freed memory for a while; elsewhere the peak is the body.
        EXPECT_LT(peakResidentSize(), before + 512 * MiB + 160 * MiB) << c.kind;
#endif
    }
}

// A length past the limit is refused as soon as it is announced.
TEST(RequestMemory, AnAnnouncedLengthPastTheLimitFailsAtOnce) {
    // The limit is 512 * 1048576 = 536870912 bytes, and 600000000 lies above it. Only three bytes
    // follow before the connection closes, so a check that merely counted received bytes would
    // never reach the limit and the load would end with a different error.
    test::CannedAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 600000000\r\nConnection: close\r\n\r\nabc");
    test::ScriptRun run;
    ASSERT_TRUE(run.run("let r = new Request('" + server.url() + "')\n"
                        "try { await r.load(); log('loaded') } catch (e) { log(e.message) }",
                        test::ScriptRun::inlineInfo(), 15000));
    EXPECT_EQ(run.delegate.events,
              (std::vector<std::string>{"log:The response is larger than 512 MiB, the most one load can hold.", "end:nil"}));
}

// A file: load of a file past the limit fails before a byte is read; a data: URL that
// holds no valid Base64 rejects instead of resolving with nothing.
TEST(RequestMemory, FileAndDataURLsPastTheirBoundsReject) {
    auto dir = test::makeTempDir("request-large-file");
    const auto large = dir / "large.bin";
    // The file has to exist before resize_file can set its length.
    test::writeFile(large, "");
    // One byte past the limit, 536870913 in all, so an off-by-one in the comparison would let the
    // file through.
    std::filesystem::resize_file(large, (size_t(512) << 20) + 1);  // sparse: no disk used
    GCharPtr uri(g_filename_to_uri(large.c_str(), nullptr, nullptr));
    // "aGk=" is Base64 for "hi". In the case with white space the escapes are undone first, giving
    // "a G", a line break and "k=", and the blanks are then skipped. The lone character fails
    // because "aGkh" is a complete group of four and the "x" after it carries only six bits, less
    // than a byte. A data URL without a comma has no data part and counts as an invalid URL.
    struct Case {
        const char* name;
        std::string url;
        std::string logged;
    } cases[] = {
        {"a file past the limit", uri.get(), "The file is larger than 512 MiB, the most one load can hold."},
        {"base64", "data:text/plain;base64,aGk=", "resolved:hi"},
        {"base64 without padding", "data:;base64,aGk", "resolved:hi"},
        {"base64 with escaped white space", "data:text/plain;base64,a%20G%0Ak%3D", "resolved:hi"},
        {"empty base64", "data:text/plain;base64,", "resolved:"},
        {"escaped text", "data:,hello%20world", "resolved:hello world"},
        {"the fragment is no part of the data", "data:,abc#def", "resolved:abc"},
        {"characters outside the alphabet", "data:text/plain;base64,!!!!", "The data URL's Base64 text is not valid."},
        {"a lone character", "data:text/plain;base64,aGkhx", "The data URL's Base64 text is not valid."},
        {"padding inside", "data:text/plain;base64,aG=k", "The data URL's Base64 text is not valid."},
        {"no comma", "data:text/plain", "The URL is invalid."},
    };
    for (const auto& c : cases) {
        test::ScriptRun run;
        // The prefix is added only once the load has resolved, so a rejection logs the bare
        // message and cannot be mistaken for a result.
        ASSERT_TRUE(run.run("try { log('resolved:' + await new Request('" + c.url + "').loadString()) }"
                            "catch (e) { log(e.message) }",
                            test::ScriptRun::inlineInfo(), 15000))
            << c.name;
        EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:" + c.logged, "end:nil"})) << c.name;
    }
}

// A body whose Content-Encoding is damaged rejects, however it is damaged, rather than
// resolving with the bytes as sent; every form of gzip and deflate in use decodes.
TEST(RequestEncoding, ADamagedEncodingRejectsAndEveryFormInUseDecodes) {
    // The long run of one letter makes the compressed form much shorter than the text, so a body
    // that was passed on undecoded would show a different length.
    const std::string text = "hello, " + std::string(3000, 'z') + " end";
    const std::string packed = gzipped(text);
    std::string damaged = packed;
    // XOR with a value other than zero is certain to change a byte, whatever it was, so the damage
    // cannot turn out to be no change at all.
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    // Compresses in a single call, which works because the whole input is given with the flag for
    // its end and the buffer is larger than the text: 3011 + 1024 = 4035 bytes. The string is then
    // cut to the bytes actually written, as the rest is only filler.
    auto zlib = [&](GZlibCompressorFormat format) {
        GRef<GConverter> compressor = adoptGRef(G_CONVERTER(g_zlib_compressor_new(format, -1)));
        std::string out(text.size() + 1024, '\0');
        gsize read = 0, written = 0;
        g_converter_convert(compressor.get(), text.data(), text.size(), out.data(), out.size(), G_CONVERTER_INPUT_AT_END,
                            &read, &written, nullptr);
        out.resize(written);
        return out;
    };
    // No length is announced, so the body ends when the connection closes. A body that is cut
    // short can then be recognised only by the decoder, not by counting bytes.
    auto answer = [](const std::string& encoding, const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Encoding: " + encoding + "\r\nConnection: close\r\n\r\n" + body;
    };
    // The text has 7 + 3000 + 4 = 3011 characters, so a decoded body logs "resolved:3011".
    const std::string resolved = "resolved:" + std::to_string(text.size());
    // Dropping the last four bytes removes half of the eight-byte gzip trailer: all of the text
    // could be decoded, and the body is still refused. Servers use the name deflate both for data
    // in a zlib wrapping and for the bare form, so both have to decode. With "gzip, gzip" the
    // encoding is undone twice. Bytes after a complete gzip stream are ignored, and an empty body
    // under gzip resolves as empty instead of counting as damaged.
    struct Case {
        const char* name;
        std::string answer;
        std::string logged;
    } cases[] = {
        {"not compressed at all", answer("gzip", text), "The response body is not valid gzip data."},
        {"damaged in the middle", answer("gzip", damaged), "The response body is not valid gzip data."},
        {"cut short without a length", answer("gzip", packed.substr(0, packed.size() / 2)),
         "The response body is not valid gzip data."},
        {"cut short by its last bytes", answer("gzip", packed.substr(0, packed.size() - 4)),
         "The response body is not valid gzip data."},
        {"deflate that is no deflate", answer("deflate", text), "The response body is not valid deflate data."},
        {"gzip", answer("gzip", packed), resolved},
        {"x-gzip", answer("x-gzip", packed), resolved},
        {"gzip applied twice", answer("gzip, gzip", gzipped(packed)), resolved},
        {"deflate in its zlib wrapping", answer("deflate", zlib(G_ZLIB_COMPRESSOR_FORMAT_ZLIB)), resolved},
        {"bare deflate, as some servers send it", answer("deflate", zlib(G_ZLIB_COMPRESSOR_FORMAT_RAW)), resolved},
        {"bytes after the end are ignored", answer("gzip", packed + "trailing"), resolved},
        {"identity", answer("identity", text), resolved},
        {"an encoding that cannot be undone is taken as sent", answer("compress", text), resolved},
        {"no body at all", answer("gzip", ""), "resolved:0"},
    };
    for (const auto& c : cases) {
        test::CannedAnswerServer server(c.answer);
        test::ScriptRun run;
        ASSERT_TRUE(run.run("try { log('resolved:' + (await new Request('" + server.url() + "').loadString()).length) }"
                            "catch (e) { log(e.message) }",
                            test::ScriptRun::inlineInfo(), 15000))
            << c.name;
        EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:" + c.logged, "end:nil"})) << c.name;
    }
}

TEST(RequestTLS, SelfSignedCertificateIsRefusedUnlessAllowed) {
    GErrorHolder error;
    auto certificate =
        adoptGRef(g_tls_certificate_new_from_file(VELMORA_TEST_FIXTURES_DIR "/self-signed.pem", error.out()));
    // Without the certificate the server below could not speak TLS, so the test ends here.
    ASSERT_TRUE(certificate) << error.message();
    HttpTestServer server(certificate.get());
    test::ScriptRun run;
    // Permission belongs to the one request object that sets it. The third load, from a new
    // Request to the same address, must be refused again even though the second one has just
    // succeeded there.
    ASSERT_TRUE(run.run("const url = '" + server.url("/text") + "'\n" + R"(
        try { await new Request(url).loadString(); log('loaded') } catch (e) { log('refused') }
        let insecure = new Request(url); insecure.allowInsecureRequest = true
        log(await insecure.loadString())
        try { await new Request(url).loadString(); log('loaded') } catch (e) { log('refused again') }
    )", test::ScriptRun::inlineInfo(), 15000));
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:refused", "log:hello", "log:refused again", "end:nil"}));
}

// A checked request must not resume a TLS session that a request allowing any
// certificate negotiated: its handshake would carry no certificate to refuse. The server
// issues session tickets, as most servers do.
TEST(RequestTLS, ACertificateWavedThroughIsNotTrustedByLaterCheckedRequests) {
    test::TicketIssuingServer server(VELMORA_TEST_FIXTURES_DIR "/self-signed.pem");
    test::ScriptRun run;
    // The two kinds alternate so that each checked load after the first one follows a load that
    // negotiated a session without checking. Each insecure load must also go on working after a
    // refusal.
    ASSERT_TRUE(run.run("const url = '" + server.url() + "'\n" + R"(
        const checked = async () => {
            try { await new Request(url).loadString(); log('loaded') } catch (e) { log(e.message) } }
        const insecure = async () => {
            let r = new Request(url); r.allowInsecureRequest = true
            await r.loadString(); log('loaded') }
        await checked(); await insecure(); await checked(); await insecure(); await checked()
    )", test::ScriptRun::inlineInfo(), 15000));
    const std::string refused = "log:Unacceptable TLS certificate";
    EXPECT_EQ(run.delegate.events,
              (std::vector<std::string>{refused, "log:loaded", refused, "log:loaded", refused, "end:nil"}));
}

// The same guard keeps resumption for sessions whose certificate was checked: a server
// the session trusts is reached on a resumed session, whoever negotiated it, while a
// session that does not trust the server refuses the session it would resume.
TEST(RequestTLS, ResumedSessionsAreAcceptedOnlyWithAVerifiedCertificate) {
    test::TicketIssuingServer server(VELMORA_TEST_FIXTURES_DIR "/self-signed.pem");
    GErrorHolder error;
    GRef<GTlsDatabase> trusting =
        adoptGRef(g_tls_file_database_new(VELMORA_TEST_FIXTURES_DIR "/self-signed.pem", error.out()));
    ASSERT_TRUE(trusting) << error.message();
    // This session's database holds the server's own certificate, so its handshakes verify. The
    // untrusting session uses the default database, in which the self-signed certificate has no
    // backing.
    GRef<SoupSession> trusted = adoptGRef(soup_session_new_with_options("tls-database", trusting.get(), nullptr));
    GRef<SoupSession> untrusting = adoptGRef(soup_session_new());
    GRef<SoupSession> insecure = adoptGRef(soup_session_new());
    // Only the two checking sessions get the guard. The insecure one stays without it, since it is
    // meant to accept what the guard would refuse.
    platform::refuseUnverifiedHandshakes(trusted.get());
    platform::refuseUnverifiedHandshakes(untrusting.get());
    // Sends one request and sums up the outcome in a word: "resumed" or "new" from the text of the
    // server's answer, "refused" when the guard stopped the handshake, and the plain error message
    // for any other failure, so that an unrelated error cannot pass for a refusal.
    auto get = [&](SoupSession* session) -> std::string {
        GRef<SoupMessage> message = adoptGRef(soup_message_new("GET", server.url().c_str()));
        // The handler is connected to the message, not the session, and accepts any certificate by
        // returning TRUE.
        if (session == insecure.get())
            g_signal_connect(message.get(), "accept-certificate",
                             G_CALLBACK(+[](SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) -> gboolean { return TRUE; }),
                             nullptr);
        GErrorHolder failure;
        GRef<GBytes> body = adoptGRef(soup_session_send_and_read(session, message.get(), nullptr, failure.out()));
        if (!body) return platform::handshakeWasRefused(message.get()) ? "refused" : failure.message();
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
        return std::string(data, size).find("Reused") != std::string::npos ? "resumed" : "new";
    };
    // The order of these calls is the test. The first negotiates a session and the second resumes
    // it. The insecure session has not connected before and still gets "resumed", which shows that
    // stored TLS sessions are shared between SoupSession objects. So the untrusting session at the
    // end is offered a resumable one as well, and has to refuse it.
    EXPECT_EQ(get(trusted.get()), "new");
    EXPECT_EQ(get(trusted.get()), "resumed");
    EXPECT_EQ(get(insecure.get()), "resumed");
    EXPECT_EQ(get(trusted.get()), "resumed");
    EXPECT_EQ(get(untrusting.get()), "refused");
}

// A run context that bounds the images bridges read, as the widget's does.
class BoundedImageHooks : public test::RecordingHooks {
public:
    // Width and height differ so that the test can tell fitting within both from scaling by one of
    // them.
    std::optional<Size> maximumReadImageSize() const override { return Size{10, 8}; }
};

TEST_F(RequestTest, LoadImageHonoursTheRunContextsBound) {
    test::ScriptRun scriptRun;
    // The hooks have to be in the request before run() is called, as the script's loadImage reads
    // the bound from them.
    scriptRun.request.hooks = std::make_shared<BoundedImageHooks>();
    ASSERT_TRUE(scriptRun.run("let i = await new Request('" + server.url("/png") + "').loadImage();"
                              "log(i.size.width + 'x' + i.size.height)"));
    // The 40x20 image is scaled by the smaller of 10/40 = 0.25 and 8/20 = 0.4, which gives 10x5
    // and keeps its proportions.
    EXPECT_EQ(scriptRun.delegate.events, (std::vector<std::string>{"log:10x5", "end:nil"}));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST_F(RequestTest, MultipartBodyIsWrittenByteForByte) {
    auto dir = test::makeTempDir("request-multipart");
    // The length is given because the content has a zero byte in the middle, where a plain literal
    // would end. The two file names differ only in case, so the test needs a file system that
    // tells them apart.
    test::writeFile(dir / "photo.JPG", std::string("\xff\xd8raw\x00jpg", 9));
    test::writeFile(dir / "photo.jpg", "lower");
    const std::string folder = dir.string();
    // Once a part has been added, the multipart body takes the place of both r.body and the
    // content type the script set. The four calls in try blocks fail one by one and must leave no
    // trace in what is sent. Loading does not use up the parts: the second load sends the earlier
    // ones again with the late one behind them.
    auto events = run("const dir = '" + folder + "'\n" + R"(
        let r = new Request(base + '/echo'); r.method = 'POST'
        r.headers = {'content-type': 'text/plain'}; r.body = 'not sent'
        r.addParameterToMultipart('a', '1')
        r.addFileDataToMultipart(Data.fromBase64String('AP8='), 'application/x-two', 'bytes', 'two.bin')
        r.addFileToMultipart(dir + '/photo.JPG', 'upper')
        r.addFileToMultipart(dir + '/photo.jpg', 'lower', 'given name.jpg')
        try { r.addFileToMultipart(dir + '/gone.txt', 'x') } catch (e) { log(e.message.replace(dir, 'DIR')) }
        try { r.addFileToMultipart(dir + '/photo.jpg', 'x', 5) } catch (e) { log(e.message.replace(dir, 'DIR')) }
        try { r.addParameterToMultipart(1, 'x') } catch (e) { log(e.message) }
        try { r.addImageToMultipart(Data.fromString('x'), 'x') } catch (e) { log(e.message) }
        await r.load()
        r.addParameterToMultipart('late', 'z')
        await r.load()
    )");
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "log:Cannot add file to the multipart request because the file could not be read: 'DIR/gone.txt'",
                  "log:Cannot add file to the multipart request because the file could not be read: 'DIR/photo.jpg'",
                  "log:Expected value of type string but got value of type number.",
                  "log:Expected value of type Image but got value of type Data.", "end:nil"}));
    auto received = server.receivedFor("/echo");
    ASSERT_EQ(received.size(), 2u);
    const std::string contentType = received[0].headers["content-type"];
    const std::string prefix = "multipart/form-data; boundary=Boundary-";
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    EXPECT_EQ(received[0].headerCount("content-type"), 1);
    // "Boundary-" has nine characters, so going back nine from the end of the prefix keeps it as
    // part of the boundary.
    const std::string boundary = contentType.substr(prefix.size() - 9);
    EXPECT_TRUE(g_uuid_string_is_valid(boundary.substr(9).c_str())) << boundary;
    // Converting everything to upper case and then putting "Boundary-" back gives the same string
    // only if the UUID was already in upper case.
    GCharPtr upper(g_ascii_strup(boundary.c_str(), -1));
    EXPECT_EQ(boundary, std::string(upper.get()).replace(0, 9, "Boundary-"));

    // In the expected parts, the type follows the ending with its case taken into account:
    // photo.JPG is sent as application/octet-stream and the lower-case .jpg as image/jpeg. A plain
    // parameter has no Content-Type line. The name passed as third argument replaces the file's
    // own in the header.
    const std::string B = "--" + boundary + "\r\n";
    const std::string parts =
        B + "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" +
        B + "Content-Disposition: form-data; name=\"bytes\"; filename=\"two.bin\"\r\nContent-Type: application/x-two\r\n\r\n" +
        std::string("\x00\xff", 2) + "\r\n" +
        B + "Content-Disposition: form-data; name=\"upper\"; filename=\"photo.JPG\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
        std::string("\xff\xd8raw\x00jpg", 9) + "\r\n" +
        B + "Content-Disposition: form-data; name=\"lower\"; filename=\"given name.jpg\"\r\nContent-Type: image/jpeg\r\n\r\nlower\r\n";
    const std::string end = "--" + boundary + "--\r\n";
    // The comparison covers the whole body, so a stray line break, or a part left behind by one of
    // the failed calls, would show up.
    EXPECT_EQ(received[0].body, parts + end);
    EXPECT_EQ(received[1].body, parts + B + "Content-Disposition: form-data; name=\"late\"\r\n\r\nz\r\n" + end);
    EXPECT_EQ(received[1].headers["content-type"], contentType) << "one boundary for the object's life";
}

TEST_F(RequestTest, MultipartNamesCannotAddHeaderLinesOrParts) {
    // Quotes and line breaks in names are escaped as web browsers escape them; a
    // content type, written as it is, is refused when it would break its line.
    auto dir = test::makeTempDir("request-multipart-names");
    // A real file with a quote and a line break in its name, because addFileToMultipart takes the
    // name from the path when the script gives none.
    const std::string awkward = "we\"ird\r\nX-Evil: 1.txt";
    test::writeFile(dir / awkward, "abc");
    struct Case {
        const char* name;
        std::string source;
        std::string log;          // what the add logs, "" for nothing
        std::string partHeaders;  // the headers of the one part sent
    };
    const std::string B = "Content-Disposition: form-data; ";
    // Only the quote, the carriage return and the line feed are replaced, by %22, %0D and %0A;
    // blanks and colons stay as they are. The doubled backslashes leave the escapes to the script
    // engine, so it is the script's strings that hold the real control characters.
    const Case cases[] = {
        {"parameter name", "r.addParameterToMultipart('na\"me\\r\\nX-Evil: 1', 'v')", "",
         B + "name=\"na%22me%0D%0AX-Evil: 1\"\r\n\r\nv\r\n"},
        {"data part name and file name",
         "r.addFileDataToMultipart(Data.fromString('abc'), 'text/plain', 'n\\n\"', '\"f\\r.txt')", "",
         B + "name=\"n%0A%22\"; filename=\"%22f%0D.txt\"\r\nContent-Type: text/plain\r\n\r\nabc\r\n"},
        {"file name from the file system", "r.addFileToMultipart(dir + '/we\"ird\\r\\nX-Evil: 1.txt', 'f')", "",
         B + "name=\"f\"; filename=\"we%22ird%0D%0AX-Evil: 1.txt\"\r\nContent-Type: text/plain\r\n\r\nabc\r\n"},
        {"content type with a line break",
         "r.addFileDataToMultipart(Data.fromString('abc'), 'text/plain\\r\\nX-Evil: 1', 'n', 'f.txt')",
         "log:Cannot add 'n' to the multipart body.", ""},
        {"content type with another control character",
         "r.addFileDataToMultipart(Data.fromString('abc'), 'text/plain\\u0000', 'n', 'f.txt')",
         "log:Cannot add 'n' to the multipart body.", ""},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps its record to a single request, so received[0] is
        // certain to belong to this case.
        test::HttpTestServer fresh;
        // The parameter 'last' is added after each attempt. It shows that a refused part leaves
        // the request usable, and it gives the body at least one part in the cases where the first
        // was refused.
        auto events = run("const dir = '" + dir.string() + "'\nlet r = new Request(base + '/echo'); r.method = 'POST'\n"
                          "try { " + c.source + " } catch (e) { log(e.message) }\n"
                          "r.addParameterToMultipart('last', 'z'); await r.load()",
                          fresh.url(""));
        std::vector<std::string> expected;
        if (!c.log.empty()) expected.push_back(c.log);
        expected.push_back("end:nil");
        EXPECT_EQ(events, expected) << c.name;
        auto received = fresh.receivedFor("/echo");
        ASSERT_EQ(received.size(), 1u) << c.name;
        const std::string boundary = received[0].headers["content-type"].substr(std::string("multipart/form-data; boundary=").size());
        const std::string delimiter = "--" + boundary + "\r\n";
        // partHeaders ends with the part's content and its line break, so only the delimiter has
        // to be put in front. It is empty for a refused part, and then the body must begin
        // directly with 'last'.
        const std::string parts = c.partHeaders.empty() ? "" : delimiter + c.partHeaders;
        EXPECT_EQ(received[0].body, parts + delimiter + B + "name=\"last\"\r\n\r\nz\r\n--" + boundary + "--\r\n")
            << c.name;
    }
}

TEST_F(RequestTest, MultipartImagePartIsJPEG) {
    // The image comes from a PNG, so its original bytes cannot simply be passed on: the part has
    // to be encoded anew.
    auto events = run(R"(
        let image = await new Request(base + '/png').loadImage()
        let r = new Request(base + '/echo'); r.method = 'POST'
        r.addImageToMultipart(image, 'picture')
        await r.load()
    )");
    EXPECT_EQ(events, (std::vector<std::string>{"end:nil"}));
    auto received = server.receivedFor("/echo");
    ASSERT_EQ(received.size(), 1u);
    const std::string& body = received[0].body;
    // The two bytes after the blank line, FF D8, open every JPEG file, so the check covers the
    // content as well as the type that is claimed for it.
    const std::string header = "Content-Disposition: form-data; name=\"picture\"; filename=\"image.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n\xff\xd8";
    // The message shows only the first 200 bytes, enough for the part's headers without printing
    // the whole image.
    EXPECT_NE(body.find(header), std::string::npos) << body.substr(0, 200);
}


}  // namespace
}  // namespace velmora
