// Text drawing costs: measuring, drawing a word-broken paragraph into the reference sink, and
// creating a font (face lookup, face opening, sizing).
#include "platform/gpu/font/DeviceFont.h"
#include "platform/gpu/font/FontRegistry.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace platform;
using namespace platform::gpu;

namespace {

// The literal is split after \xE4 because a hex escape takes in every hex digit that follows:
// unsplit, the c of "cke" would join it as \xE4c, too large for a char. "H\xE4ndler" needs no
// split, as n is no hex digit.
const char* const kParagraph =
    "Die Felder sind trocken, der Brunnen hat noch drei Eimer Wasser. Ernte den Mais, bevor der "
    "Wirbelsturm kommt, und bring die S\xE4"
    "cke zum Markt: dort zahlen die H\xE4ndler gut.";

std::unique_ptr<DeviceFont> makeFont(std::int32_t height) {
    FontParams params;
    params.height = height;
    params.faceName = "Arial";
    params.quality = 5;
    std::unique_ptr<DeviceFont> font;
    DeviceFont::create(FontRegistry::process(), params, font);
    return font;
}

class CountingSink : public GlyphSink {
public:
    // Ignores the glyph's page, place and colour, so no pixel work enters the timing.
    void drawGlyph(const GlyphAtlasPage&, const Rect&, float, float, Color) override { ++glyphs; }
    std::int64_t glyphs = 0;
};

void BM_MeasureParagraph(benchmark::State& state) {
    auto font = makeFont(20);
    for (auto _ : state) {
        // Rebuilt in each pass because DT_CALCRECT writes the measured extent back into it; a
        // reused rectangle would change the width the next pass wraps at.
        Rect r{0, 0, 250, 100};
        benchmark::DoNotOptimize(font->drawText(nullptr, kParagraph, -1, &r,
                                                DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_VCENTER, 0));
    }
}
BENCHMARK(BM_MeasureParagraph);

// Layout and glyph emission only: what the sprite batch receives.
void BM_EmitParagraphGlyphs(benchmark::State& state) {
    auto font = makeFont(20);
    CountingSink sink;
    for (auto _ : state) {
        Rect r{0, 0, 250, 200};
        font->drawText(&sink, kParagraph, -1, &r, DT_WORDBREAK | DT_CENTER | DT_VCENTER, 0xFF000000);
    }
    // The sink's count runs over all passes, and kIsRate divides it by the elapsed time: 300000
    // glyphs in 0.5 s report as 600000 per second.
    state.counters["glyphs"] = benchmark::Counter(double(sink.glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmitParagraphGlyphs);

void BM_BlendParagraphIntoPixels(benchmark::State& state) {
    auto font = makeFont(std::int32_t(state.range(0)));
    // Filled once, outside the timing, so later passes blend over the text already there. The sink
    // gets a raw pointer into it, so the vector must outlive the sink and keep its size.
    std::vector<std::uint32_t> pixels(1024 * 768, 0xFFF0F0F0);
    PixelBufferSink sink(pixels.data(), 1024, 768, 1024);
    for (auto _ : state) {
        Rect r{0, 0, 1024, 768};
        font->drawText(&sink, kParagraph, -1, &r, DT_WORDBREAK | DT_CENTER | DT_VCENTER, 0xFF000000);
    }
}
// The arguments are font heights; doubling 20 to 40 gives roughly four times the glyph area to
// blend.
BENCHMARK(BM_BlendParagraphIntoPixels)->Arg(20)->Arg(40);

void BM_CreateFont(benchmark::State& state) {
    // The temporary font dies at the end of the statement, so each pass times its destruction too.
    for (auto _ : state)
        benchmark::DoNotOptimize(makeFont(26));
}
BENCHMARK(BM_CreateFont);

} // namespace

BENCHMARK_MAIN();
