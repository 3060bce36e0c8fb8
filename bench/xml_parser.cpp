// XMLParser on a 20 MB feed against expat alone on the same bytes. Both count the
// start tags, end tags and text the feed holds: the script in its callbacks, the
// plain parser in C handlers. Prints the ratio (target: at most 2x) after the table.

#include "VelmoraKit/runtime/Executor.h"
#include "bench/MedianFigures.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace velmora;

namespace {

// An RSS feed of about 20 MB: items with a title, a link, a date, a category with an
// attribute and a paragraph of description text with entities. The plain variant has
// no attribute anywhere (a script's cost there once grew with the batch's length).
std::string makeFeed(bool withAttributes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Feed</title>\n";
    const std::string category = withAttributes ? "<category domain=\"tags\">news</category>" : "<category>news</category>";
    for (int i = 0; xml.size() < 20u * 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        xml += "<item><title>Item number " + n + " &amp; more</title><link>https://example.org/items/" + n +
               "</link><pubDate>Sat, 12 Dec 2026 10:00:00 GMT</pubDate>" + category +
               "<description>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
               "incididunt ut labore et dolore magna aliqua &lt;" + n + "&gt;. Ut enim ad minim veniam.</description>"
               "</item>\n";
    }
    return xml + "</channel></rss>\n";
}

const std::string& feed(bool withAttributes = true) {
    static const std::string text = makeFeed(true), plain = makeFeed(false);
    return withAttributes ? text : plain;
}

struct Counts {
    long starts = 0, ends = 0, characters = 0;
    std::string lastName;
};

void BM_ExpatAlone(benchmark::State& state) {
    const std::string& xml = feed(state.range(0) != 0);
    for (auto _ : state) {
        Counts counts;
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, &counts);
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char* name, const XML_Char** attributes) {
                auto& c = *static_cast<Counts*>(data);
                ++c.starts;
                c.lastName = name;
                for (const XML_Char** a = attributes; *a; a += 2) c.characters += long(strlen(a[1]));
            },
            [](void* data, const XML_Char*) { ++static_cast<Counts*>(data)->ends; });
        XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int length) {
            static_cast<Counts*>(data)->characters += length;
        });
        // In slices, as XMLParser feeds it: given the whole 20 MB at once, expat first
        // copies it into a new buffer of its own, and faulting in that buffer's pages
        // (more or less of them depending on what the process did before) would
        // outweigh the parsing itself.
        constexpr size_t slice = size_t(1) << 16;
        for (size_t offset = 0; offset < xml.size(); offset += slice) {
            const size_t length = std::min(slice, xml.size() - offset);
            if (XML_Parse(parser, xml.data() + offset, int(length), offset + length == xml.size()) != XML_STATUS_OK) {
                state.SkipWithError("expat failed");
                break;
            }
        }
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond)->ArgName("attributes")->Arg(1)->Arg(0);

class CountingDelegate : public ExecutorDelegate {
public:
    std::string lastLog;
    int ends = 0;
    void executorDidLog(Executor&, LogLevel level, const std::string& message) override {
        if (level != LogLevel::warning) lastLog = message;
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>&) override { ++ends; }
};

void BM_XMLParserScript(benchmark::State& state) {
    CountingDelegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    executor.execute({.source = "await new Promise(() => {})", .fileInfo = {std::nullopt, "/", "Feed"}});  // stays alive
    platform::MainQueue::runUntil([&] { return executor.mainContext() && jsc_context_get_value(executor.mainContext(), "log"); },
                                  10000);
    GRef<JSCContext> ctx(executor.mainContext());
    OwnedValue text = js::string(ctx.get(), feed(state.range(0) != 0));
    jsc_context_set_value(ctx.get(), "feed", text.get());
    // Loads the bridge library outside the timed part.
    js::adopt(jsc_context_evaluate(ctx.get(), "XMLParser", -1));
    for (auto _ : state) {
        js::adopt(jsc_context_evaluate(ctx.get(),
                                       "(() => { const p = new XMLParser(feed); let starts = 0, ends = 0, characters = 0, last;"
                                       "p.didStartElement = (name, attributes) => { starts++; last = name;"
                                       "  for (const k in attributes) characters += attributes[k].length };"
                                       "p.didEndElement = () => ends++;"
                                       "p.foundCharacters = t => characters += t.length;"
                                       "globalThis.counted = p.parse() ? starts + ' ' + ends + ' ' + characters : 'failed' })()",
                                       -1));
        if (JSCException* exception = jsc_context_get_exception(ctx.get())) {
            state.SkipWithError(jsc_exception_get_message(exception));
            break;
        }
    }
    const std::string counted = js::toString(js::adopt(jsc_context_get_value(ctx.get(), "counted")).get());
    if (counted == "failed" || counted == "undefined") state.SkipWithError(("script: " + counted).c_str());
    std::printf("counted by the script: %s\n", counted.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feed(state.range(0) != 0).size()));
    executor.cleanUp();
}
BENCHMARK(BM_XMLParserScript)->Unit(benchmark::kMillisecond)->ArgName("attributes")->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    benchmark::Initialize(&argc, argv);
    MedianFigures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    for (const bool withAttributes : {true, false}) {
        const std::string arg = withAttributes ? "/attributes:1" : "/attributes:0";
        const double script = figures["BM_XMLParserScript" + arg].value_or(0), expat = figures["BM_ExpatAlone" + arg].value_or(0);
        if (script > 0 && expat > 0)
            std::printf("\nXMLParser on a %.1f MB feed%s against expat alone (target: at most 2x):\n"
                        "XMLParser %10.1f ms\nexpat     %10.1f ms\nratio %.2fx\n",
                        double(feed(withAttributes).size()) / (1024 * 1024), withAttributes ? "" : " without attributes", script,
                        expat, script / expat);
    }
    benchmark::Shutdown();
    return 0;
}
