// Symbols drawn anew at the pixels they cover. A symbol drawn at a size it was not drawn at
// before (a widget's first render, a canvas) costs one drawing of its outlines; a widget
// drawn again at the same size (a timer's redraw each second) finds it kept. Figures:
// drawing one symbol at 120 pixels a side, by source (installed icon, icon-font glyph,
// system-font glyph, our own drawing); a medium widget of six symbols at 40 points
// rendered to PNG at scale 2, against the same widget with plain bitmaps.

#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"
#include "VelmoraKit/bridges/drawing/SymbolRenderer.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const char* const kNames[] = {"star.fill", "birthday.cake", "bitcoinsign.circle", "sparkles", "hurricane", "plus.viewfinder"};

velmora::platform::PlatformImage symbol(const std::string& name) {
    return *velmora::renderSymbol(*velmora::SymbolCatalog::resolve(name), 17, 400);
}

// Each iteration draws the symbol at a size it has not kept: six sizes in turn, more than
// the few it keeps.
void BM_DrawSymbolAnew(benchmark::State& state, const std::string& name) {
    const auto image = symbol(name);
    int turn = 0;
    for (auto _ : state) {
        const int side = 120 + turn++ % 6;
        auto pixels = (*image.redraw())(side, side);
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK_CAPTURE(BM_DrawSymbolAnew, icon, std::string("star.fill"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawSymbolAnew, iconFontGlyph, std::string("birthday.cake"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawSymbolAnew, systemFontGlyphInACircle, std::string("bitcoinsign.circle"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawSymbolAnew, ownDrawing, std::string("sparkles"))->Unit(benchmark::kMicrosecond);

velmora::WidgetData symbolWidget(bool asBitmaps) {
    using namespace velmora;
    ListWidgetData list;
    for (const char* name : kNames) {
        const auto image = symbol(name);
        WidgetImageElement element;
        element.codableImage = asBitmaps ? std::make_shared<const CodableImage>(GRef<GdkPixbuf>(image.pixbuf()))
                                         : std::make_shared<const CodableImage>(GRef<GdkPixbuf>(image.pixbuf()), image.redraw());
        element.imageSize = WidgetSize{40, 40};
        list.elements.emplace_back(element);
    }
    return WidgetData(list);
}

void BM_RenderMediumWidgetOfSymbols(benchmark::State& state, bool asBitmaps) {
    const auto data = symbolWidget(asBitmaps);
    velmora::WidgetRenderOptions options;
    options.family = velmora::WidgetFamily::systemMedium;
    options.scale = 2;
    for (auto _ : state) {
        auto png = velmora::WidgetRenderer::render(data, options).pngData();
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK_CAPTURE(BM_RenderMediumWidgetOfSymbols, drawnAnew, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderMediumWidgetOfSymbols, enlargedBitmaps, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
