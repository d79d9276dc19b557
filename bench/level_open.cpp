// Opening a level of the sample data on the headless device: the sample's own "Felder.cfg" (four
// fields) and one with 2000 fields made from them. Each iteration builds the level from its item
// and deletes it again; the counters give the fields made and the heap the open level holds.
//
// A field costs no more than its plants: the level with 2000 fields must open within twice the
// time of the sample level, and each field beyond the sample's four may add at most
// kFieldHeapBytes to the heap the open level holds (a field shares its pictures with the others;
// one picture of its own would be more than that). The run stops with an error otherwise. The
// heap of the whole level is no yardstick: the pictures it opens are decoded once and kept by
// their cache, so the sample level itself holds little more than its four fields.
#include "BenchSupport.h"
#include "core/DataBounds.h"
#include "core/GameFile.h"
#include "core/Node.h"
#include "gfx/GameFiles.h"
#include "platform/base/Clock.h"
#include "world/Level.h"
#include "world/LevelItem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kManyFields = 2000;
/// The most heap a field may add.
constexpr double kFieldHeapBytes = 4096;

/// Bytes the heap hands out now.
double heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

/// "Felder.cfg" with count fields: the sample's four in turn, each moved a little.
std::string manyFields(int count) {
    static const int corners[4][4][2] = {{{250, 250}, {450, 242}, {468, 360}, {232, 368}},
                                         {{500, 242}, {700, 250}, {716, 362}, {488, 362}},
                                         {{236, 400}, {452, 396}, {440, 516}, {214, 522}},
                                         {{486, 396}, {690, 398}, {700, 512}, {480, 514}}};
    std::string text = "<>\r\n \t</>\r\n<FELDER>\r\n";
    for (int i = 0; i < count; ++i) {
        const std::string name = "Feld" + std::to_string(i + 1);
        text += "\t<" + name + ">\r\n\t\t<Punkte>\r\n";
        for (int p = 0; p < 4; ++p)
            text += "\t\t\t<P" + std::to_string(p) + "> \"" + std::to_string(corners[i % 4][p][0] + i % 7) +
                    "\" \"" + std::to_string(corners[i % 4][p][1]) + "\" </P" + std::to_string(p) + ">\r\n";
        text += "\t\t</Punkte>\r\n\t\t<Align> \"SCALE_X_FROM\" \"1024\" \"SCALE_Y_FROM\" \"768\" "
                "</Align>\r\n\t</" +
                name + ">\r\n";
    }
    return text + "</FELDER>\r\n";
}

/// The sample data as loose files in a working folder of its own (so that "Felder.cfg" can be
/// replaced), the device started in it, and the first level item of "Levels.cfg".
class Stack {
    // First, so that it goes last, after the level.
    benchsupport::RunFolder folder{"level_open"};

public:
    explicit Stack(int fields) {
        const fs::path data = DW_DATA_DIR;
        if (!fs::exists(data / "Game" / "Levels.cfg"))
            return;
        for (const char* name : {"Game", "Effekte", "Fonts", "Menu", "Misc"})
            if (fs::exists(data / name))
                fs::copy(data / name, folder.work() / name,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        if (fields > 0) {
            const std::string text = manyFields(fields);
            // A larger file would be refused by the reader and the level would open without fields.
            if (text.size() > databounds::kLargestFileBytes) {
                tooLarge = true;
                return;
            }
            std::ofstream(folder.work() / "Game" / "LevelData" / "Felder.cfg", std::ios::binary) << text;
        }
        folder.enter(1024, 768);
        if (!benchsupport::startDevice())
            return;
        ok = first.read();
    }

    bool ok = false;
    bool tooLarge = false;
    /// The first level, read once the device is up.
    benchsupport::FirstLevel first;
};

/// What the sample level's open cost, for the comparison of the larger one.
struct Cost {
    double seconds = 0.0;
    double heap = 0.0;
};
Cost sampleCost;

void openLevel(benchmark::State& state) {
    const int fields = int(state.range(0));
    Stack stack(fields);
    if (stack.tooLarge) {
        state.SkipWithError("that many fields make a Felder.cfg larger than the reader takes");
        return;
    }
    if (!stack.ok) {
        state.SkipWithError("the sample data or the device is missing (make data)");
        return;
    }
    double seconds = 0.0;
    double heap = 0.0;
    std::size_t made = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        auto level = std::make_unique<Level>(stack.first.item(), nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heap = heapInUse() - before;
        made = level->getFelder().size();
        level.reset();
    }
    const std::size_t expected = fields > 0 ? std::size_t(fields) : 4u;
    if (made != expected) {
        state.SkipWithError("the level did not make every field");
        return;
    }
    const Cost cost{seconds / double(state.iterations()), heap};
    state.counters["fields"] = double(made);
    state.counters["heap_MB"] = cost.heap / 1e6;
    if (fields == 0) {
        sampleCost = cost;
        return;
    }
    if (sampleCost.heap <= 0.0)
        return; // the sample run was filtered out: nothing to compare with
    const double perField = (cost.heap - sampleCost.heap) / double(made - 4);
    state.counters["time_ratio"] = cost.seconds / sampleCost.seconds;
    state.counters["heap_ratio"] = cost.heap / sampleCost.heap;
    state.counters["field_heap_B"] = perField;
    const std::string figures = " (" + std::to_string(cost.heap / 1e6) + " MB and " +
                                std::to_string(cost.seconds * 1e3) + " ms against " +
                                std::to_string(sampleCost.heap / 1e6) + " MB and " +
                                std::to_string(sampleCost.seconds * 1e3) + " ms)";
    if (perField > kFieldHeapBytes)
        state.SkipWithError(
            ("a field costs more heap than " + std::to_string(int(kFieldHeapBytes)) + " bytes" + figures)
                .c_str());
    else if (cost.seconds > 2.0 * sampleCost.seconds)
        state.SkipWithError(("the fields cost more time than twice the sample level" + figures).c_str());
}

// Argument: fields in "Felder.cfg" (0: the sample's own file). The sample runs first.
BENCHMARK(openLevel)
    ->ArgNames({"fields"})
    ->Arg(0)
    ->Arg(kManyFields)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
BENCHMARK_MAIN();
