// XMLParser as scripts use it: events in document order, malformed input, the entity
// bomb, CDATA, the text property and the life of the callbacks.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

namespace {

// Installs recording callbacks on `p`; `events` lists what they saw.
const char* kRecorder = R"(
const events = [];
function record(p) {
  p.didStartDocument = () => events.push('startDocument');
  p.didEndDocument = () => events.push('endDocument');
  p.didStartElement = (name, attributes) => events.push('start ' + name + ' ' + JSON.stringify(attributes));
  p.didEndElement = name => events.push('end ' + name);
  p.foundCharacters = text => events.push('text ' + JSON.stringify(text));
  p.parseErrorOccurred = message => events.push('error ' + message);
}
)";

std::vector<std::string> run(const std::string& source) {
    ScriptRun script;
    EXPECT_TRUE(script.run(std::string(kRecorder) + source)) << source;
    return script.delegate.events;
}

TEST(XMLParserScripts, ReportsEventsInDocumentOrder) {
    EXPECT_EQ(run("const p = new XMLParser('<a x=\"1\"><b>hi</b></a>'); record(p);"
                  "log(p.parse()); events.forEach(e => log(e))"),
              (std::vector<std::string>{"log:true", "log:startDocument", "log:start a {\"x\":\"1\"}", "log:start b {}",
                                        "log:text \"hi\"", "log:end b", "log:end a", "log:endDocument", "end:nil"}));

    // Prefixes as written and no namespace URI; entities resolved; CDATA, comments and
    // processing instructions reach no callback.
    EXPECT_EQ(run("const p = new XMLParser('<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                  "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator a=\"&amp;&lt;\">"
                  "Tom &amp; Jerry<![CDATA[<hidden>]]><!-- note --><?pi x?></dc:creator></rss>');"
                  "record(p); p.didStartDocument = null; p.didEndDocument = undefined;"
                  "log(p.parse()); events.forEach(e => log(e))"),
              (std::vector<std::string>{"log:true",
                                        "log:start rss {\"xmlns:dc\":\"http://purl.org/dc/elements/1.1/\"}",
                                        "log:start dc:creator {\"a\":\"&<\"}", "log:text \"Tom & Jerry\"",
                                        "log:end dc:creator", "log:end rss", "end:nil"}));

    // Several attributes, an empty value and one named like the prototype, then the
    // same document without a start callback: the events after a tag with attributes
    // stay whole either way.
    EXPECT_EQ(run("const xml = '<r><a x=\"\" y=\"2\" __proto__=\"p\"><b k=\"v\"/>t</a><c z=\"\"/></r>';"
                  "let p = new XMLParser(xml); record(p); p.didStartDocument = p.didEndDocument = null; log(p.parse());"
                  "p = new XMLParser(xml); record(p); p.didStartElement = null; log(p.parse());"
                  "events.forEach(e => log(e))"),
              (std::vector<std::string>{"log:true", "log:true", "log:start r {}",
                                        "log:start a {\"x\":\"\",\"y\":\"2\",\"__proto__\":\"p\"}", "log:start b {\"k\":\"v\"}",
                                        "log:end b", "log:text \"t\"", "log:end a", "log:start c {\"z\":\"\"}", "log:end c",
                                        "log:end r", "log:startDocument", "log:end b", "log:text \"t\"", "log:end a",
                                        "log:end c", "log:end r", "log:endDocument", "end:nil"}));
}

TEST(XMLParserScripts, MalformedInputAndEntityBombsFailCleanly) {
    auto events = run("const p = new XMLParser('<a><b></a>'); record(p); log(p.parse()); events.forEach(e => log(e))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:false", "log:startDocument", "log:start a {}", "log:start b {}",
                                                "log:error mismatched tag (line 1, column 9)", "end:nil"}));

    // Ten levels of ten: a billion expansions, stopped as an error, quickly.
    std::string bomb = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) bomb += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        bomb += "\">";
    }
    bomb += "]><lolz>&lol9;</lolz>";
    events = run("const p = new XMLParser('" + bomb + "'); let chars = 0; p.foundCharacters = t => chars += t.length;"
                 "p.parseErrorOccurred = m => log('error ' + m); log(p.parse()); log(chars < 20000000)");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].rfind("log:error limit on input amplification factor", 0), 0u) << events[0];
    EXPECT_EQ(events[1], "log:false");
    EXPECT_EQ(events[2], "log:true");

    // Not XML at all, and nothing at all.
    events = run("const p = new XMLParser(''); record(p); log(p.parse()); events.forEach(e => log(e))");
    EXPECT_EQ(events, (std::vector<std::string>{"log:false", "log:error no element found (line 1, column 1)", "end:nil"}));
}

// The text goes to the parser as UTF-8 converted here: runs of ASCII of every length
// around characters of two, three and four bytes come out as they went in, and a lone
// surrogate anywhere refuses the parse and reads back as U+FFFD.
TEST(XMLParserScripts, TextKeepsEveryCharacter) {
    struct Case {
        const char* text;      // a script expression: the element's content
        const char* readBack;  // the expected `string`'s content
        bool parses;
    };
    const Case cases[] = {
        {"'abcdefgh'.repeat(3) + 'é中😀' + 'xyz'", nullptr, true},
        {"'aaaaaaa😀bbbbbbbb'", nullptr, true},  // a pair across an eight-character run
        {"'aaaaaaaé'.repeat(5) + '\\uFFFD\\u0080\\u07FF\\u0800'", nullptr, true},
        {"''", nullptr, true},
        {"'aaaaaaaaaaaa\\uD83D'", "'aaaaaaaaaaaa\\uFFFD'", false},  // high surrogate, then the end tag
        {"'\\uDE00abc'", "'\\uFFFDabc'", false},                   // a low one alone
        {"'x\\uD83D\\uD83D\\uDE00'", "'x\\uFFFD😀'", false},        // a high one before a pair
    };
    for (const auto& c : cases) {
        const std::string readBack = c.readBack ? c.readBack : c.text;
        const std::string source = "const inner = " + std::string(c.text) + "; const p = new XMLParser('<a>' + inner + '</a>');"
                                   "let seen = ''; p.foundCharacters = t => seen += t; const parsed = p.parse();"
                                   "log(parsed); log(p.string === '<a>' + " + readBack + " + '</a>'); log(!parsed || seen === inner)";
        EXPECT_EQ(run(source), (std::vector<std::string>{c.parses ? "log:true" : "log:false", "log:true", "log:true", "end:nil"}))
            << c.text;
    }
}

// Text reaches the callbacks as parts of the script's own string where it stands in
// the document as it is, and put together otherwise: either way it must be the very
// text, wherever the parser's slices of the document fall (they are 65536 characters
// long), after characters of every UTF-8 length, and across line ends and entities.
TEST(XMLParserScripts, TextIsExactWhereverItStandsInTheDocument) {
    struct Case {
        const char* name;
        const char* document;  // a script expression
        const char* texts;     // a script expression: the texts expected, in order
    };
    const Case cases[] = {
        {"line ends", "'<a>x\\r\\ny\\rz\\n</a>'", "['x\\ny\\nz\\n']"},
        {"an entity the length of its reference", "'<!DOCTYPE a [<!ENTITY e \"xyz\">]><a>&e;|&e;</a>'", "['xyz|xyz']"},
        {"character references", "'<a>&#x1F600;&#233;a&#10;</a>'", "['😀éa\\n']"},
        {"after characters of two, three and four bytes in earlier slices",
         "'<r><a>' + 'é中😀'.repeat(30000) + '</a><b>tail</b><c>é&amp;</c></r>'",
         "['é中😀'.repeat(30000), 'tail', 'é&']"},
        {"a surrogate pair across the first slice's end",
         "'<r><a>' + 'x'.repeat(65529) + '😀y</a><b>z</b></r>'", "['x'.repeat(65529) + '😀y', 'z']"},
        {"a text across several slices, with entities and line ends",
         "'<r>' + 'é&amp;😀\\r\\n'.repeat(30000) + '<b>end</b></r>'", "['é&😀\\n'.repeat(30000), 'end']"},
        {"an ASCII text across several slices, with entities and lone line ends",
         "'<r>' + 'ab&amp;c\\r\\nd\\re'.repeat(30000) + '<b>end</b></r>'", "['ab&c\\nd\\ne'.repeat(30000), 'end']"},
        {"texts at each slice boundary", "'<r>' + '<t>abcdefghij</t>'.repeat(20000) + '</r>'",
         "Array(20000).fill('abcdefghij')"},
        // Characters of one byte each, not all ASCII, between slices that are.
        {"a text across ASCII slices and one with other Latin-1 characters",
         "'<r><a>' + 'x'.repeat(70000) + '\\u00E9&amp;\\u00FF' + 'y'.repeat(70000) + '</a><b>z\\u00E9</b></r>'",
         "['x'.repeat(70000) + '\\u00E9&\\u00FF' + 'y'.repeat(70000), 'z\\u00E9']"},
        {"entities and line ends between short texts",
         "'<r>' + '<t>a&lt;b\\r\\nc</t><u>&amp;</u><v>d&#233;</v>\\n'.repeat(5000) + '</r>'",
         "Array(5000).fill(['a<b\\nc', '&', 'd\\u00E9', '\\n']).flat()"},
    };
    for (const auto& c : cases) {
        const std::string source = "const expected = " + std::string(c.texts) + "; const p = new XMLParser(" + c.document +
                                   "); const seen = []; p.foundCharacters = t => seen.push(t); log(p.parse());"
                                   "log(seen.length === expected.length && seen.every((t, i) => t === expected[i]) ||"
                                   "  JSON.stringify(seen.map(t => t.length)))";
        EXPECT_EQ(run(source), (std::vector<std::string>{"log:true", "log:true", "end:nil"})) << c.name;
    }

    // Names and attribute values, many of them, in order.
    EXPECT_EQ(run("let xml = '<r>'; for (let i = 0; i < 300; i++) xml += '<e' + i + ' a' + (i % 7) + '=\"v' + i + '\"/>';"
                  "const p = new XMLParser(xml + '</r>'); const seen = [];"
                  "p.didStartElement = (n, a) => seen.push(n + JSON.stringify(a)); p.didEndElement = n => seen.push('/' + n);"
                  "log(p.parse()); log(seen.length); log(seen[1]); log(seen[2]); log(seen[599]); log(seen[600])"),
              (std::vector<std::string>{"log:true", "log:602", "log:e0{\"a0\":\"v0\"}", "log:/e0",
                                        "log:e299{\"a5\":\"v299\"}", "log:/e299", "end:nil"}));
}

TEST(XMLParserScripts, CallbacksLastOneParseAndTheTextIsAString) {
    EXPECT_EQ(run("const p = new XMLParser('<a/>'); record(p); p.parse(); events.length = 0;"
                  "log(p.didStartElement === undefined); log(p.parse()); log(events.length);"
                  "p.didEndElement = n => log('again ' + n); log(typeof p.didEndElement); p.parse()"),
              (std::vector<std::string>{"log:true", "log:true", "log:0", "log:function", "log:again a", "end:nil"}));

    // A string without a lossless UTF-8 form parses nothing and drops the callbacks.
    EXPECT_EQ(run("const p = new XMLParser('<a>\\uD800</a>'); record(p); log(p.parse()); log(events.length);"
                  "log(p.foundCharacters === undefined)"),
              (std::vector<std::string>{"log:false", "log:0", "log:true", "end:nil"}));

    EXPECT_EQ(run("const p = new XMLParser('<a>' + 'x'.repeat(10000) + '\\uD800</a>'); record(p); log(p.parse());"
                  "p.string = '<a>' + 'é'.repeat(10000) + '</a>'; p.foundCharacters = t => log(t.length); log(p.parse())"),
              (std::vector<std::string>{"log:false", "log:10000", "log:true", "end:nil"}));

    // Text read only by a callback assigned during the parse: it gets the next text
    // whole, though that text started in an earlier slice than the assignment's batch
    // ended, and no text before it.
    EXPECT_EQ(run("const p = new XMLParser('<r>' + 'a&amp;'.repeat(20000) + '<b/>' + 'c&lt;'.repeat(20000) + '</r>');"
                  "const seen = []; p.didEndElement = n => { if (n === 'b') p.foundCharacters = t => seen.push(t) };"
                  "log(p.parse()); log(seen.length === 1 && seen[0] === 'c<'.repeat(20000))"),
              (std::vector<std::string>{"log:true", "log:true", "end:nil"}));

    // A text node longer than the parser's slices of the document is still one call,
    // between the events around it.
    EXPECT_EQ(run("const p = new XMLParser('<r><a>' + 'x&amp;y '.repeat(40000) + '</a><b/></r>'); const seen = [];"
                  "p.foundCharacters = t => seen.push(t.length + (t === 'x&y '.repeat(40000) ? ' same' : ' different'));"
                  "p.didStartElement = n => seen.push(n); log(p.parse()); log(seen.join())"),
              (std::vector<std::string>{"log:true", "log:r,a,160000 same,b", "end:nil"}));

    EXPECT_EQ(run("const p = new XMLParser('<a/>'); p.string = 42; log(JSON.stringify(p.string)); p.string = '<b>é</b>';"
                  "record(p); log(p.parse()); log(events.join('|'));"
                  "try { new XMLParser(5) } catch (e) { log(e.message) }"),
              (std::vector<std::string>{"log:\"\"", "log:true", "log:startDocument|start b {}|text \"é\"|end b|endDocument",
                                        "log:Expected value of type string but got value of type number.", "end:nil"}));

    // A callback that parses again is refused. One that throws is the run's uncaught
    // error, as anywhere else, but the parse goes on to its end.
    auto events = run("const p = new XMLParser('<a><b/><c/></a>');"
                      "p.didStartElement = n => { if (n === 'b') throw new Error('boom'); log('saw ' + n + ' ' + p.parse()) };"
                      "log(p.parse())");
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"end:Error on line 11:101: boom", "log:saw a false", "log:saw c false",
                                                "log:true"}));
}

// A document of many slices is parsed ahead of the script on a thread of its own:
// whatever a callback does, the script must see what it would see if each batch were
// parsed only when the one before had been handed over.
TEST(XMLParserScripts, LongDocumentsBehaveAsIfParsedEventByEvent) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> logs;
    };
    const Case cases[] = {
        {"an error in a late slice ends the events there, with its line and column",
         "const p = new XMLParser('<r>\\n' + '<i>x</i>\\n'.repeat(150000) + '<bad></r><after/>'); record(p);"
         "log(p.parse()); log(events.length); log(events.slice(-4).join('|'))",
         {"log:false", "log:600005",
          "log:end i|text \"\\n\"|start bad {}|error mismatched tag (line 150002, column 8)"}},
        {"no events follow an error found right after a slice boundary",
         "const xml = '<r>' + 'y'.repeat(65533) + '&bogus;' + '<pad/>'.repeat(200000) + '</r>'; const p = new XMLParser(xml); record(p);"
         "p.foundCharacters = t => events.push('text ' + t.length); log(p.parse()); log(events.join('|'))",
         {"log:false", "log:startDocument|start r {}|text 65533|error undefined entity (line 1, column 65537)"}},
        {"a callback that throws is the run's error, and every later event still arrives",
         "const p = new XMLParser('<r>' + '<i a=\"1\">t</i>'.repeat(90000) + '</r>'); let starts = 0, texts = 0;"
         "p.didStartElement = n => { if (++starts === 2) throw new Error('early') };"
         "p.foundCharacters = t => texts++; p.didEndDocument = () => log('ended ' + starts + ' ' + texts);"
         "log(p.parse())",
         {"end:Error on line 11:163: early", "log:ended 90001 90000", "log:true"}},
        {"callbacks assigned late in the document take effect at the next event",
         "const p = new XMLParser('<r>' + '<i>t</i>'.repeat(140000) + '</r>'); let starts = 0, late = 0, texts = 0;"
         "p.didStartElement = () => { if (++starts === 35000) { p.didStartElement = () => late++;"
         "  p.foundCharacters = () => texts++; p.didEndElement = null } };"
         "p.didEndElement = () => { if (late) log('end after the change') };"
         "log(p.parse()); log(starts + ' ' + late + ' ' + texts)",
         {"log:true", "log:35000 105001 105002"}},
        {"clearing every callback stops the script's events, though the parse goes on",
         "const p = new XMLParser('<r>' + '<i>t</i>'.repeat(140000) + '</r>'); let starts = 0;"
         "p.didStartElement = () => { if (++starts === 3) for (const k of ['didStartElement', 'didEndElement',"
         "  'foundCharacters', 'didEndDocument']) p[k] = null };"
         "p.didEndDocument = () => log('never'); p.foundCharacters = () => {}; log(p.parse()); log(starts)",
         {"log:true", "log:3"}},
        {"a new text assigned during the parse waits for the next parse",
         "let xml = '<r>' + '<i>é</i>'.repeat(140000) + '</r>'; const p = new XMLParser(xml); xml = null; let texts = 0;"
         "p.foundCharacters = t => { if (t !== 'é') log('wrong ' + t); if (++texts === 10) p.string = '<other/>' };"
         "log(p.parse()); log(texts); p.didStartElement = n => log(n); log(p.parse())",
         {"log:true", "log:140000", "log:other", "log:true"}},
        {"many slices that need a UTF-8 copy of their own, some of them all ASCII",
         "const p = new XMLParser('<r>' + ('<t>é中😀 &amp; ü</t>\\n'.repeat(50000) + '<a>plain</a>'.repeat(20000)).repeat(2) + '</r>');"
         "let texts = 0, wrong = 0; p.foundCharacters = t => { texts++; if (t !== 'é中😀 & ü' && t !== '\\n' && t !== 'plain') wrong++ };"
         "log(p.parse()); log(texts + ' ' + wrong)",
         {"log:true", "log:240000 0"}},
        {"a long parse of another parser inside a callback of one",
         "const inner = '<s>' + '<j>u</j>'.repeat(140000) + '</s>'; const p = new XMLParser('<r>' + '<i>t</i>'.repeat(140000) + '</r>');"
         "let outer = 0, nested = 0; p.didStartElement = n => { outer++; if (outer === 20000) {"
         "  const q = new XMLParser(inner); q.didStartElement = () => nested++; log('inner ' + q.parse() + ' ' + nested) } };"
         "log(p.parse()); log(outer)",
         {"log:inner true 140001", "log:true", "log:140001"}},
    };
    for (const auto& c : cases) {
        ScriptRun script;
        ASSERT_TRUE(script.run(std::string(kRecorder) + c.source)) << c.name;
        std::vector<std::string> seen = script.delegate.events;
        std::vector<std::string> expected = c.logs;
        if (std::none_of(expected.begin(), expected.end(), [](const std::string& e) { return e.rfind("end:", 0) == 0; }))
            expected.push_back("end:nil");
        EXPECT_EQ(seen, expected) << c.name;
    }
}

// A host that cleans up the run as soon as it ends, while a callback that threw is
// still inside a long parse: the parse finishes without reaching what was freed, and
// the next run works.
TEST(XMLParserScripts, RunCleanedUpDuringALongParse) {
    class CleaningDelegate : public RecordingDelegate {
    public:
        void executorDidRunScript(Executor& executor, const std::optional<std::string>& error) override {
            RecordingDelegate::executorDidRunScript(executor, error);
            executor.cleanUp();
        }
    };
    CleaningDelegate delegate;
    ScriptRun script;
    script.executor.setDelegate(&delegate);
    script.start("const p = new XMLParser('<r>' + '<i>t</i>'.repeat(200000) + '</r>'); let starts = 0;"
                            "p.didStartElement = () => { if (++starts === 2) throw new Error('stop') };"
                            "p.didEndDocument = () => log('parsed ' + starts); log('returned ' + p.parse())",
                            ScriptRun::inlineInfo());
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate.ends > 0; }));
    ScriptRun::settle();
    ASSERT_FALSE(delegate.events.empty());
    EXPECT_EQ(delegate.events[0], "end:Error on line 1:148: stop");

    delegate.events.clear();
    script.start("const p = new XMLParser('<a>' + 'x'.repeat(100000) + '</a>');"
                            "p.foundCharacters = t => log(t.length); log(p.parse())",
                            ScriptRun::inlineInfo());
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate.ends > 1; }));
    ScriptRun::settle();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"log:100000", "log:true", "end:nil"}));
    script.executor.setDelegate(nullptr);
}

}  // namespace
