// Opening the first sample level with every data file read from the resource archive: the
// sample's own "Dunewick.gob", and the same archive with 10^6 empty dummy members in front of
// the real ones. Each iteration builds the level from its item and deletes it again, so every
// picture, sound and tree of the level is looked up in the archive anew.
//
// A lookup must not cost more for the members before it: the level from the large archive must
// open within 1.5 times the time of the sample's (the run stops with an error otherwise). The
// counters give the fields the level made, the names the archive indexed and the seconds the
// archive took to open.
#include "BenchSupport.h"
#include "core/GobArchive.h"
#include "core/Node.h"
#include "gfx/GameFiles.h"
#include "gfx/ResourceArchive.h"
#include "platform/base/Bytes.h"
#include "support/ByteImages.h"
#include "world/Level.h"
#include "world/LevelItem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDummies = 1000000;

std::uint32_t le32(const std::string& s, std::size_t at) {
    return platform::readLe32(reinterpret_cast<const std::uint8_t*>(s.data() + at));
}

/// Writes the sample archive with dummies empty members in front of its own, its members' data
/// moved behind the longer table. False when the sample archive is not an archive.
bool writeWithDummies(const fs::path& sample, const fs::path& out, std::uint32_t dummies) {
    std::ifstream in(sample, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.size() < 8 || image.compare(0, 4, std::string("GOB\0", 4)) != 0)
        return false;
    const std::uint32_t count = le32(image, 4);
    const std::uint64_t oldTable = 8 + std::uint64_t(count) * GobArchive::kEntrySize;
    const std::uint64_t newTable = 8 + (std::uint64_t(count) + dummies) * GobArchive::kEntrySize;
    if (image.size() < oldTable)
        return false;
    const std::uint32_t shift = std::uint32_t(newTable - oldTable);
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    std::string head("GOB\0", 4);
    head += testsupport::le32(count + dummies);
    o.write(head.data(), std::streamsize(head.size()));
    std::string run;
    char name[GobArchive::kNameSize];
    for (std::uint32_t i = 0; i < dummies; ++i) {
        run += testsupport::le32(std::uint32_t(newTable)); // empty data at the end of the table
        run += testsupport::le32(0);
        std::memset(name, 0, sizeof name);
        std::snprintf(name, sizeof name, "Dummy\\Folder%03u\\member%07u.bin", i % 1000, i);
        run.append(name, sizeof name);
        if (run.size() > (1u << 22)) {
            o.write(run.data(), std::streamsize(run.size()));
            run.clear();
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 8 + std::size_t(i) * GobArchive::kEntrySize;
        run += testsupport::le32(le32(image, at) + shift);
        run.append(image, at + 4, GobArchive::kEntrySize - 4);
    }
    o.write(run.data(), std::streamsize(run.size()));
    o.write(image.data() + oldTable, std::streamsize(image.size() - oldTable));
    return bool(o);
}

/// The sample's archive (or the one with the dummies) alone in a working folder of its own, the
/// device started in it, and the first level item of "Levels.cfg" read from the archive.
class Stack {
    // First, so that it goes last, after the level.
    benchsupport::RunFolder folder{"archive_level"};

public:
    explicit Stack(std::uint32_t dummies) {
        const fs::path sample = fs::path(DW_DATA_DIR) / "Dunewick.gob";
        if (!fs::exists(sample))
            return;
        const fs::path gob = folder.work() / "Dunewick.gob";
        if (dummies == 0)
            fs::copy_file(sample, gob);
        else if (!writeWithDummies(sample, gob, dummies))
            return;
        folder.enter(1024, 768);
        const auto start = std::chrono::steady_clock::now();
        if (!benchsupport::startDevice() || !resourceArchive())
            return;
        startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        indexed = resourceArchive()->indexedNames();
        ok = first.read();
    }

    bool ok = false;
    /// The first level, read once the device is up.
    benchsupport::FirstLevel first;
    std::size_t indexed = 0;
    /// The start of the shell up to the device, the archive's open included.
    double startSeconds = 0.0;
};

double sampleSeconds = 0.0;

void openLevelFromArchive(benchmark::State& state) {
    const auto dummies = std::uint32_t(state.range(0));
    Stack stack(dummies);
    if (!stack.ok) {
        state.SkipWithError("the sample archive or the device is missing (make data)");
        return;
    }
    double seconds = 0.0;
    std::size_t fields = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto level = std::make_unique<Level>(stack.first.item(), nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fields = level->getFelder().size();
        level.reset();
    }
    if (fields == 0) {
        state.SkipWithError("the level made no fields: its files were not found in the archive");
        return;
    }
    const double perLevel = seconds / double(state.iterations());
    state.counters["fields"] = double(fields);
    state.counters["indexed_names"] = double(stack.indexed);
    state.counters["start_s"] = stack.startSeconds;
    if (dummies == 0) {
        sampleSeconds = perLevel;
        return;
    }
    if (sampleSeconds <= 0.0)
        return; // the sample run was filtered out: nothing to compare with
    state.counters["time_ratio"] = perLevel / sampleSeconds;
    if (perLevel > 1.5 * sampleSeconds)
        state.SkipWithError("the level from the large archive took more than 1.5 times the sample's");
}

// Argument: dummy members in front of the sample's (0: the sample archive). The sample runs first.
BENCHMARK(openLevelFromArchive)
    ->ArgNames({"dummies"})
    ->Arg(0)
    ->Arg(kDummies)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
BENCHMARK_MAIN();
