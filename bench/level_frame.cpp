// Frame time of one running level at 1024 x 768: ten fields of 50 plants each, 30 goods items on
// the map, the well and the storehouse, on the headless device. "update" is the frame step alone;
// "frame" is the step, the drawing of the map and the present, on one raster worker and on every
// hardware thread. Milliseconds per frame are the benchmark's time.
#include "BenchSupport.h"
#include "core/Application.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/GameFiles.h"
#include "gfx/MyGlobals.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/Clock.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Image.h"
#include "platform/window/WindowSystem.h"
#include "world/Level.h"
#include "world/LevelItem.h"
#include "world/objects/Feld.h"
#include "world/objects/Rohstoff.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace gpu = platform::gpu;

// The grid below has five columns and two rows, which ten fields fill. An eleventh (i = 10) would
// reach from y = 620 to 800, past the screen's height of 768.
constexpr int kFields = 10;
constexpr int kGoods = 30;

// h must be at least 1: the rim loop clears row 0 and row h - 1, which in a 32 x 64 picture starts
// at index 63 * 32 = 2016. The left and right edges keep the colour.
void writePicture(const fs::path& file, int w, int h, std::uint32_t colour) {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), colour);
    // A transparent rim, so blending does real work.
    for (int x = 0; x < w; ++x)
        px[std::size_t(x)] = px[std::size_t(h - 1) * std::size_t(w) + std::size_t(x)] = 0;
    std::vector<std::uint8_t> png;
    gpu::encodePng(px.data(), w, h, w, true, png);
    // An output stream creates no missing folders; without this the open would fail and the
    // picture would silently not exist.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// Two entries tied together by name: the frame set is called name_f and the animation refers to
// it. The rectangle may be smaller than the picture, as for "store": 200 x 100 out of 256 x 128.
std::string frameEntry(const std::string& name, const std::string& file, int w, int h) {
    return "<ANIMATION_FRAMES> <NAME> \"" + name + "_f\" </NAME> <FRAME> <TEXTUR_FILE> \"" + file +
           "\" </TEXTUR_FILE> <TEX_RECT> \"0\" \"0\" \"" + std::to_string(w) + "\" \"" + std::to_string(h) +
           "\" </TEX_RECT> </FRAME> </ANIMATION_FRAMES> <ANIMATION> <NAME> \"" + name +
           "\" </NAME> <ANIMATION_FRAME_NAME> \"" + name + "_f\" </ANIMATION_FRAME_NAME> </ANIMATION>";
}

std::unique_ptr<Node> parse(const std::string& root) {
    return Node::parse("<>\n \t</>\n" + root + "\n");
}

/// The game's start-up up to the device in a working folder of its own, and a level put together
/// from small trees.
class Stack {
    // First, so that it goes last, after the level.
    benchsupport::RunFolder folder{"level_frame"};

public:
    Stack() {
        // The picture paths are relative, so the folder is entered before they are written. If the
        // device then fails, item and level stay null, so callers must test ok before they use
        // either.
        folder.enter(1024, 768);
        writePicture("pics/plant.png", 32, 64, 0xFF40A040u);
        writePicture("pics/icon.png", 40, 40, 0xFFE0C040u);
        writePicture("pics/well.png", 80, 60, 0xFF4060C0u);
        writePicture("pics/store.png", 256, 128, 0xFFA08040u);
        ok = benchsupport::startDevice();
        if (!ok)
            return;

        item = std::make_unique<LevelItem>(0.f, 0.f);
        item->name = "Benchmark";
        level = std::make_unique<Level>(item.get(), nullptr);
        level->loadAnimations(parse("<Ani> " + frameEntry("plant", "pics\\plant.png", 32, 64) +
                                    frameEntry("icon", "pics\\icon.png", 40, 40) +
                                    frameEntry("well", "pics\\well.png", 80, 60) +
                                    frameEntry("store", "pics\\store.png", 200, 100) + " </Ani>")
                                  .get());
        // "plant", "well" and "store" have to match the animations loaded just before; Papyrus,
        // Brunnen and Lager are asked for by name further down.
        level->setCatalogue(parse(
            "<Objekte> <Papyrus> <Wachstumszeit> \"1000000\" </> <Wasserbedarf> \"1000000\" </>"
            "<Animation> \"plant\" </> <Rohstoff_Out> \"Papyrus\" </> <Anzahl> \"50\" </> </Papyrus>"
            "<Brunnen> <Speicher> \"5\" \"5\" </> <Effekt> \"10\" \"10\" </> <Position> \"0.1\" \"0.1\" </>"
            "<Animation> \"well\" \"well\" </> </Brunnen>"
            "<Lager> <Speicher> \"9\" \"9\" </> <Animation> \"store\" \"store\" </> </Lager> </Objekte>"));
        level->loadRohstoffe(
            parse("<R> <Papyrus> <Animation> \"icon\" </> <Stays> \"1000000000\" </> </Papyrus> </R>").get());
        std::string fields;
        for (int i = 0; i < kFields; ++i) {
            // Field 7 lies in column 2, row 1: x = 60 + 2 * 190 = 440, y = 120 + 250 = 370. A
            // field is 160 x 180, so gaps of 30 and 70 remain between neighbours.
            const int x = 60 + (i % 5) * 190, y = 120 + (i / 5) * 250;
            auto pt = [](int px, int py) {
                return "<P> \"" + std::to_string(px) + "\" \"" + std::to_string(py) + "\" </P>";
            };
            fields += "<F" + std::to_string(i) + "> <Punkte> " + pt(x, y) + pt(x + 160, y) +
                      pt(x + 160, y + 180) + pt(x, y + 180) + " </Punkte> </F" + std::to_string(i) + ">";
        }
        level->loadFelder(parse("<Felder> " + fields + " </Felder>").get());
        level->createBuilding(5, 1, 1, "Brunnen");
        level->createBuilding(6, 1, 1, "Lager");
        for (Feld* f : level->getFelder())
            f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
        for (int i = 0; i < kGoods; ++i) {
            Rohstoff* r = level->getRohstoffManager()->getRohstoff("Papyrus");
            // The goods are scattered the same way on each run. Item 10 gets x = 30 + 970 % 960 =
            // 40 and y = 60 + 530 = 590; the moduli keep x below 990 and y below 700.
            r->setPosition(float(30 + (i * 97) % 960), float(60 + (i * 53) % 640));
            level->dropRohstoff(r);
        }
    }
    // The level was built with a raw pointer to item, so it goes first. After a failed start both
    // are null and the resets do nothing.
    ~Stack() {
        level.reset();
        item.reset();
    }

    /// One frame of 1/60 s on the manual clock.
    void tick() {
        // Game time moves by the same 16.67 ms however long an iteration really takes, so a slow
        // machine is not given longer steps.
        platform::manualClock().advanceMillis(1000.0 / 60.0);
        Engine::getInstance()->getFrameTimer()->tick();
    }

    bool ok = false;
    std::unique_ptr<LevelItem> item;
    std::unique_ptr<Level> level;
};

void levelUpdate(benchmark::State& state) {
    Stack stack;
    if (!stack.ok) {
        state.SkipWithError("the device could not be made");
        return;
    }
    for (auto _ : state) {
        stack.tick();
        stack.level->update();
    }
    state.counters["objects"] = double(stack.level->getDrawList().size() + stack.level->getGoods().size());
}

void levelFrame(benchmark::State& state) {
    // Declared before the stack, so that it is made before the device starts and destroyed only
    // after the level is gone.
    const benchsupport::RasterWorkers workers(int(state.range(0)));
    Stack stack;
    if (!stack.ok) {
        state.SkipWithError("the device could not be made");
        return;
    }
    Canvas* canvas = activeCanvas();
    gpu::Device* device = D3D::getInstance()->getDevice();
    for (auto _ : state) {
        stack.tick();
        stack.level->update();
        canvas->beginFrame(0xFF000000u);
        stack.level->draw();
        canvas->endFrame();
        device->flush();
    }
}

// Real time, because the default is the main thread's CPU time, which in levelFrame would leave
// out the raster workers.
BENCHMARK(levelUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument: raster workers (0: one per hardware thread).
BENCHMARK(levelFrame)->ArgNames({"workers"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
