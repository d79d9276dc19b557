// The resource archive with many members. First the index an archive of 10^6 members with names
// of 259 characters holds for the whole session (its heap at open), with lookups that show every
// name is still served. Then the first sample level opened with every data file read from the
// archive: the sample's own "Dunewick.gob", and the same archive with 10^6 empty dummy members in
// front of the real ones. Each iteration builds the level from its item and deletes it again, so
// every picture, sound and tree of the level is looked up in the archive anew.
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
#include <malloc.h>
#include <memory>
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

/// Bytes the heap hands out now.
double heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

/// The name of the i-th member of the long-name archive: 259 characters, the longest a name field
/// holds.
std::string longName(std::uint32_t i) {
    char head[40];
    std::snprintf(head, sizeof head, "Folder%03u\\member%07u_", i % 1000, i);
    std::string name = head;
    name.resize(GobArchive::kNameSize - 1, 'x');
    return name;
}

/// What the index of an archive of 10^6 members with names of 259 characters holds while the
/// archive is open (the heap it took at open, as it stays for the whole session), and that every
/// name is still served: the first, one in the middle and the last are looked up, and a name
/// that differs only in its last character is not found. Counters: the heap in MB, the names
/// indexed, the lookups that found what they should (4), the seconds to open.
void indexOfLongNames(benchmark::State& state) {
    benchsupport::RunFolder folder{"archive_index"};
    const fs::path gob = folder.work() / "long_names.gob";
    {
        std::ofstream o(gob, std::ios::binary | std::ios::trunc);
        std::string run = std::string("GOB\0", 4) + testsupport::le32(kDummies);
        const std::uint32_t dataAt = 8 + kDummies * GobArchive::kEntrySize;
        for (std::uint32_t i = 0; i < kDummies; ++i) {
            run += testsupport::le32(dataAt) + testsupport::le32(0);
            std::string field = longName(i);
            field.resize(GobArchive::kNameSize, '\0');
            run += field;
            if (run.size() > (1u << 22)) {
                o.write(run.data(), std::streamsize(run.size()));
                run.clear();
            }
        }
        o.write(run.data(), std::streamsize(run.size()));
        if (!o) {
            state.SkipWithError("the archive could not be written");
            return;
        }
    }
    double heap = 0.0, seconds = 0.0;
    std::size_t indexed = 0;
    int found = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<GobArchive> archive = GobArchive::open(gob.string());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heap = heapInUse() - before;
        if (!archive) {
            state.SkipWithError("the archive did not open");
            return;
        }
        indexed = archive->indexedNames();
        found = 0;
        for (std::uint32_t i : {0u, kDummies / 2, kDummies - 1})
            found += GobArchive::find(archive.get(), longName(i), nullptr) != nullptr;
        std::string near = longName(kDummies - 1);
        near.back() = 'y';
        found += GobArchive::find(archive.get(), near, nullptr) == nullptr;
    }
    state.counters["index_MB"] = heap / 1e6;
    state.counters["indexed_names"] = double(indexed);
    state.counters["lookups_right"] = double(found);
    state.counters["open_s"] = seconds;
    if (indexed != kDummies || found != 4)
        state.SkipWithError("the index did not serve every name");
}

BENCHMARK(indexOfLongNames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: dummy members in front of the sample's (0: the sample archive). The sample runs first.
BENCHMARK(openLevelFromArchive)
    ->ArgNames({"dummies"})
    ->Arg(0)
    ->Arg(kDummies)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
BENCHMARK_MAIN();
