// Fuzz target: X file text parsing, and for what loads, the preparation of its levels of detail
// (adjacency, cleaning, progressive mesh, level changes, clones). Any crash, sanitizer report or
// broken index is a fault.
#include "platform/gpu/mesh/XFile.h"
#include "platform/gpu/mesh/ProgressiveMesh.h"

#include <cstddef>
#include <cstdint>

using namespace platform::gpu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    XFileMesh loaded;
    std::string error;
    if (FAILED(loadXFileFromMemory(data, size, loaded, &error)))
        return 0;
    const Mesh& mesh = *loaded.mesh;
    for (std::uint32_t i : mesh.indices())
        if (i >= mesh.vertexCount())
            __builtin_trap();
    for (std::uint32_t a : mesh.attributes())
        if (!loaded.materials.empty() && a >= loaded.materials.size())
            __builtin_trap();
    BoundingSphere sphere;
    (void)mesh.boundingSphere(sphere);
    if (mesh.faceCount() > 4000)
        return 0; // keep each run short; simplification cost grows with the mesh

    const std::vector<std::uint32_t> adjacency = mesh.generateAdjacency(0.1f);
    std::unique_ptr<Mesh> clean;
    std::vector<std::uint32_t> cleanAdjacency;
    if (FAILED(cleanMeshForSimplification(mesh, adjacency, clean, cleanAdjacency)))
        __builtin_trap(); // the adjacency came from the mesh itself
    std::unique_ptr<ProgressiveMesh> pm;
    if (FAILED(ProgressiveMesh::generate(*clean, cleanAdjacency, 15, SimplifyBy::Faces, pm)))
        return 0; // e.g. every face was degenerate
    const std::uint32_t lo = pm->minFaceCount(), hi = pm->maxFaceCount();
    for (int i = 0; i <= 9; ++i) {
        auto level = pm->clone();
        level->setFaceCount(lo + (hi - lo) * std::uint32_t(9 - i) / 9);
        if (level->faceCount() < lo || level->faceCount() > hi)
            __builtin_trap();
        for (std::uint32_t v : level->indices())
            if (v >= level->vertexCount())
                __builtin_trap();
    }
    return 0;
}
