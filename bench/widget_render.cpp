// Rendering a medium widget (a stack of five texts, a date and an image) to PNG.
// Target on the reference machine: under 20 ms per render.
// Rendering a widget of 20 000 words allowed to shrink to a tenth: well under a second.
// Rendering a word of 10 000 letters: well under a second at full size, and under a
// second where it may shrink.

#include "VelmoraKit/widgets/WidgetRenderer.h"

#include <benchmark/benchmark.h>

namespace {

velmora::WidgetData benchmarkWidget() {
    using namespace velmora;
    std::vector<ListWidgetElement> children;
    for (int i = 0; i < 5; ++i) {
        WidgetTextElement text;
        text.text = "Line " + std::to_string(i + 1) + " of the benchmark widget";
        text.styling.font = BackingFont::system(12);
        children.emplace_back(text);
    }
    WidgetDateElement date(makeWidgetIdentifier());
    date.date = std::chrono::system_clock::now();
    date.dateStyle = WidgetDateStyle::time;
    children.emplace_back(date);
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 120, 120));
    gdk_pixbuf_fill(pixbuf.get(), 0x3366CCFF);
    WidgetImageElement image;
    image.codableImage = std::make_shared<const CodableImage>(pixbuf);
    image.imageSize = WidgetSize{40, 40};
    image.cornerRadius = 8;
    children.emplace_back(image);

    WidgetStackElement stack(WidgetContentDirection::vertical, Color(0.9, 0.9, 0.95, 1), std::nullopt, nullptr, 2,
                             VerticalAlignment::top, std::move(children), {0, 0}, 8, 0, Color(0, 0, 0, 1),
                             EdgeInsets{4, 4, 4, 4}, std::nullopt);
    ListWidgetData list;
    list.elements.emplace_back(stack);
    return WidgetData(list);
}

void BM_RenderMediumWidgetToPNG(benchmark::State& state) {
    auto data = benchmarkWidget();
    velmora::WidgetRenderOptions options;
    options.family = velmora::WidgetFamily::systemMedium;
    options.scale = 2;
    for (auto _ : state) {
        auto rendering = velmora::WidgetRenderer::render(data, options);
        auto png = rendering.pngData();
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_RenderMediumWidgetToPNG)->Unit(benchmark::kMillisecond);

// Renders a medium widget of the one text at twice the size, once per iteration.
void renderText(benchmark::State& state, const velmora::WidgetTextElement& text) {
    using namespace velmora;
    ListWidgetData list;
    list.elements.emplace_back(text);
    WidgetData data(list);
    WidgetRenderOptions options;
    options.family = WidgetFamily::systemMedium;
    options.scale = 2;
    for (auto _ : state) {
        auto rendering = WidgetRenderer::render(data, options);
        benchmark::DoNotOptimize(rendering.surface());
    }
}

void BM_RenderLongShrinkingText(benchmark::State& state) {
    std::string words;
    for (int i = 0; i < 20000; ++i) words += "word ";
    velmora::WidgetTextElement text;
    text.text = words;
    text.styling.minimumScaleFactor = 0.1;
    renderText(state, text);
}
BENCHMARK(BM_RenderLongShrinkingText)->Unit(benchmark::kMillisecond);

// A word of 10 000 letters (the longest text drawn) with no place to break it, at full
// size (0) and allowed to shrink to a tenth (1): a stack measures it at every width
// down to none, where each letter takes a line.
void BM_RenderLongUnbrokenWord(benchmark::State& state) {
    velmora::WidgetTextElement text;
    text.text = std::string(10000, 'x');
    if (state.range(0)) text.styling.minimumScaleFactor = 0.1;
    renderText(state, text);
}
BENCHMARK(BM_RenderLongUnbrokenWord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
