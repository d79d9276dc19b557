// Mesh preparation costs: parsing a text X file, generating a progressive mesh, and moving
// between its levels of detail.
#include "platform/base/Files.h"
#include "platform/gpu/mesh/ProgressiveMesh.h"
#include "platform/gpu/mesh/XFile.h"

#include <benchmark/benchmark.h>
#include <cmath>

using namespace platform;
using namespace platform::gpu;

namespace {

/// A closed UV sphere of radius 10 with 2 * slices * (stacks - 1) faces.
std::unique_ptr<Mesh> uvSphere(std::uint32_t slices, std::uint32_t stacks) {
    const float pi = 3.14159265f;
    std::vector<MeshVertex> vertices;
    vertices.push_back({{0, 10, 0}, {0, 1, 0}, {0.5f, 0}});
    // The last column (j = slices) repeats the first one's position, up to rounding, because its
    // texture coordinate is 1 instead of 0. With one shared vertex the last slice would run the
    // texture backwards across its whole width.
    for (std::uint32_t i = 1; i < stacks; ++i)
        for (std::uint32_t j = 0; j <= slices; ++j) {
            const float theta = pi * float(i) / float(stacks), phi = 2 * pi * float(j) / float(slices);
            const Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            vertices.push_back(
                {{10 * n.x, 10 * n.y, 10 * n.z}, n, {float(j) / float(slices), float(i) / float(stacks)}});
        }
    vertices.push_back({{0, -10, 0}, {0, -1, 0}, {0.5f, 1}});
    const std::uint32_t bottom = std::uint32_t(vertices.size() - 1);
    // Index 0 is the top pole and each ring holds slices + 1 vertices, so with 25 slices ring(2,
    // 3) is 1 + 26 + 3 = 30. i must be at least 1, as i - 1 is unsigned.
    auto ring = [&](std::uint32_t i, std::uint32_t j) { return 1 + (i - 1) * (slices + 1) + j; };
    std::vector<std::uint32_t> indices;
    for (std::uint32_t j = 0; j < slices; ++j)
        indices.insert(indices.end(), {0, ring(1, j + 1), ring(1, j)});
    for (std::uint32_t i = 1; i + 1 < stacks; ++i)
        for (std::uint32_t j = 0; j < slices; ++j)
            indices.insert(indices.end(), {ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i, j),
                                           ring(i + 1, j + 1), ring(i + 1, j)});
    // Here j comes before j + 1, the reverse of the top fan, so that the winding still faces
    // outwards. With 25 slices and 13 stacks the faces add up to 25 + 11 * 50 + 25 = 600.
    for (std::uint32_t j = 0; j < slices; ++j)
        indices.insert(indices.end(), {bottom, ring(stacks - 1, j), ring(stacks - 1, j + 1)});
    std::vector<std::uint32_t> attributes(indices.size() / 3, 0);
    std::unique_ptr<Mesh> mesh;
    makeMesh(std::move(vertices), std::move(indices), std::move(attributes),
             kFvfPosition | kFvfNormal | kFvfTex1, mesh);
    return mesh;
}

void BM_ParseSphereXFile(benchmark::State& state) {
    const auto bytes = readFileBytes(DW_SOURCE_DIR "/tests/fixtures/mesh/sphere.x");
    if (!bytes) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state) {
        // A fresh target for each pass, so that no parse starts from the result of the one before.
        XFileMesh out;
        benchmark::DoNotOptimize(loadXFileFromMemory(bytes->data(), bytes->size(), out));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes->size()));
}
BENCHMARK(BM_ParseSphereXFile);

/// Adjacency, cleaning and generation down to 15 faces, as a game prepares a loaded mesh.
void BM_GenerateProgressive(benchmark::State& state) {
    const auto slices = std::uint32_t(state.range(0));
    // The division drops the remainder: 25 slices give 13 stacks and 600 faces, 100 give 10000 and
    // 200 give 40000.
    const auto mesh = uvSphere(slices, slices / 2 + 1);
    for (auto _ : state) {
        const auto adjacency = mesh->generateAdjacency(0.1f);
        std::unique_ptr<Mesh> clean;
        std::vector<std::uint32_t> cleanAdjacency;
        cleanMeshForSimplification(*mesh, adjacency, clean, cleanAdjacency);
        std::unique_ptr<ProgressiveMesh> pm;
        // The cleaned mesh goes with the adjacency made for it; the array from before the cleaning
        // describes the uncleaned mesh.
        ProgressiveMesh::generate(*clean, cleanAdjacency, 15, SimplifyBy::Faces, pm);
        benchmark::DoNotOptimize(pm->minFaceCount());
    }
    state.counters["faces"] = double(mesh->faceCount());
}
BENCHMARK(BM_GenerateProgressive)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

/// From full detail to the minimum and back in ten steps each way.
void BM_LevelSweep(benchmark::State& state) {
    const auto mesh = uvSphere(200, 101);
    const auto adjacency = mesh->generateAdjacency(0.1f);
    std::unique_ptr<ProgressiveMesh> pm;
    ProgressiveMesh::generate(*mesh, adjacency, 15, SimplifyBy::Faces, pm);
    const std::uint32_t lo = pm->minFaceCount(), hi = pm->maxFaceCount();
    for (auto _ : state) {
        // Multiplying before dividing keeps the end points exact: i = 0 asks for hi and i = 9 for
        // lo. With lo = 15 and hi = 40000, i = 1 asks for 15 + 319880 / 9 = 35557.
        for (std::uint32_t i = 0; i <= 9; ++i)
            pm->setFaceCount(lo + (hi - lo) * (9 - i) / 9);
        for (std::uint32_t i = 0; i <= 9; ++i)
            pm->setFaceCount(lo + (hi - lo) * i / 9);
        benchmark::DoNotOptimize(pm->faceCount());
    }
    state.counters["faces"] = double(hi);
}
BENCHMARK(BM_LevelSweep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
