// Haloed captions, as the menus and the game screen draw them (ten directions, four copies each,
// in a faint colour), on the headless device with one raster worker: one frame is the clear, the
// halos and texts of seven buttons, and the present. The counter "hash" is a hash of one more frame
// drawn after the timed ones (the kept halos differ from the copies by their rounding only, so the
// hashes differ); with fade 1 its halos have a colour no timed frame used, so that the hash does not
// depend on how many frames were timed.
//   mode copies  every copy of every halo drawn glyph by glyph, as without kept halos
//   mode kept    the halos as the game draws them: combined once drawn the same twice, then kept
//   mode none    the captions without halos, for the cost of the rest of the frame
//   fade 1       the halos' colour changes every frame, as in a hover fade (nothing is kept)
#include "BenchSupport.h"
#include "core/Node.h"
#include "gfx/FontManager.h"
#include "gfx/Sprite.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Raster.h"

#include <benchmark/benchmark.h>

namespace {

namespace gpu = platform::gpu;
using platform::Rect;

enum Mode { Copies = 0, Kept = 1, None = 2 };

const char* const kCaptions[] = {"A new farmer", "Your name:", "Show me how", "Easy",
                                 "Normal",       "Cancel",     "Done"};

void textHalos(benchmark::State& state) {
    const benchsupport::FullFrames fullFrames;
    const Mode mode = Mode(state.range(0));
    const bool fading = state.range(1) != 0;
    benchsupport::RunFolder folder("bench_halos");
    folder.enter(1024, 768);
    const benchsupport::RasterWorkers workers(1);
    if (!benchsupport::startDevice()) {
        state.SkipWithError("the headless device did not start");
        return;
    }
    D3D* d3d = D3D::getInstance();
    {
        auto tree =
            Node::parse("<>\n \t</>\n<FONTS>\n<Fonts><Buttons><Font_Name> \"DejaVu Sans\" </Font_Name>"
                        "<Size> \"30\" </Size><Weight> \"BOLD\" </Weight></Buttons></Fonts>\n</FONTS>\n");
        FontManager fonts(tree.get(), nullptr);
        gpu::Device* device = d3d->getDevice();
        // Frame n; n < 0 is the frame the hash is taken of.
        const auto frame = [&](int n) {
            device->colorFill(d3d->getBackBuffer(), nullptr, 0xFF5A3A20u);
            d3d->getSprite()->begin(gpu::kSpriteAlphaBlend);
            for (int i = 0; i < 7; ++i) {
                const Rect box{380, 30 + 100 * i, 640, 90 + 100 * i};
                const platform::Color halo = !fading ? 0x30000000u
                                             : n < 0 ? 0xF0000000u
                                                     : platform::Color(0x18 + (n + i) % 200) << 24;
                if (mode == Copies) {
                    for (Rect r : FontManager::haloRects(box, 4.0, 20, 3))
                        fonts.drawText("Buttons", kCaptions[i], &r, DT_CENTER | DT_VCENTER, halo);
                } else if (mode != None) {
                    fonts.drawTextOutline("Buttons", kCaptions[i], &box, 4.0, 20, 3, DT_CENTER | DT_VCENTER,
                                          halo);
                }
                Rect r = box;
                fonts.drawText("Buttons", kCaptions[i], &r, DT_CENTER | DT_VCENTER, 0xFFF0C040u);
            }
            d3d->getSprite()->end();
            device->present();
        };
        for (int i = 0; i < 3; ++i)
            frame(i);
        int n = 3;
        for (auto _ : state)
            frame(n++);
        frame(-1);
        state.counters["hash"] = benchsupport::frameHash(gpu::headlessGpu().lastFrame.pixels);
    }
}

BENCHMARK(textHalos)
    ->ArgNames({"mode", "fade"})
    ->ArgsProduct({{Copies, Kept}, {0, 1}})
    ->Args({None, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
