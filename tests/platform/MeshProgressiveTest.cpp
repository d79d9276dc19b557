// Progressive meshes: levels of detail from the sphere fixture (the preparation a game does:
// adjacency with epsilon 0.1, cleaning, generation down to a minimum) and from an open grid.
#include "platform/gpu/mesh/ProgressiveMesh.h"
#include "platform/gpu/mesh/XFile.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::gpu;

namespace {

// The cleaned mesh and its adjacency are handed on as a pair, since the adjacency from before
// cleaning describes the uncleaned mesh. EXPECT is used because ASSERT cannot return from a
// function with a result; callers check the pointer instead.
std::unique_ptr<ProgressiveMesh> progressive(const Mesh& mesh, std::uint32_t minFaces) {
    const std::vector<std::uint32_t> adjacency = mesh.generateAdjacency(0.1f);
    std::unique_ptr<Mesh> clean;
    std::vector<std::uint32_t> cleanAdjacency;
    EXPECT_EQ(cleanMeshForSimplification(mesh, adjacency, clean, cleanAdjacency), S_OK);
    std::unique_ptr<ProgressiveMesh> pm;
    std::string error;
    EXPECT_EQ(ProgressiveMesh::generate(*clean, cleanAdjacency, minFaces, SimplifyBy::Faces, pm, &error),
              S_OK)
        << error;
    return pm;
}

/// The sphere fixture's progressive mesh down to 100 faces, generated once; tests take clones.
std::unique_ptr<ProgressiveMesh> sphere() {
    // The lambda runs on the first call only. The shared mesh never has its level changed, so
    // every clone starts at full detail whatever order the tests run in.
    static const std::unique_ptr<ProgressiveMesh> levels = [] {
        XFileMesh loaded;
        EXPECT_EQ(loadXFile(testsupport::fixture("mesh/sphere.x"), loaded), S_OK);
        return progressive(*loaded.mesh, 100);
    }();
    return levels ? levels->clone() : nullptr;
}

/// A flat grid of n x n squares in z = 0 from (0, 0) to (n, n), each square two triangles.
std::unique_ptr<Mesh> grid(std::uint32_t n) {
    std::vector<MeshVertex> vertices;
    for (std::uint32_t y = 0; y <= n; ++y)
        for (std::uint32_t x = 0; x <= n; ++x)
            vertices.push_back(MeshVertex{{float(x), float(y), 0}, {0, 0, 1}, {}});
    std::vector<std::uint32_t> indices;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            // Rows hold n + 1 vertices, so vertex (x, y) has index y * (n + 1) + x. For n = 2, the
            // square at x = 1, y = 0 has a = 1, b = 2, c = 4, d = 5 and gives faces 1 2 5 and 1 5
            // 4. Both wind anticlockwise seen from +z, which keeps their signed areas positive.
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    // One attribute per face, not per vertex; all 0 puts the whole grid in one group.
    std::vector<std::uint32_t> attributes(indices.size() / 3, 0);
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(makeMesh(std::move(vertices), std::move(indices), std::move(attributes),
                       kFvfPosition | kFvfNormal, mesh),
              S_OK);
    return mesh;
}

/// Twice the signed area of a face in texture space.
float uvArea(const Mesh& mesh, std::uint32_t f) {
    // The corners (0, 0), (1, 0), (0, 1) give 1, and swapping two of them gives -1. The sign
    // therefore tells whether a face has been turned over.
    const Vec2 a = mesh.vertices()[mesh.indices()[3 * f]].texCoord;
    const Vec2 b = mesh.vertices()[mesh.indices()[3 * f + 1]].texCoord;
    const Vec2 c = mesh.vertices()[mesh.indices()[3 * f + 2]].texCoord;
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Meant to be called after each level change, since a coarser level has fewer vertices and an
// index left from a finer one would point past them. The ASSERT leaves this helper at the first
// bad index, but the calling test goes on.
void expectIndicesInRange(const ProgressiveMesh& pm) {
    for (std::uint32_t i : pm.indices())
        ASSERT_LT(i, pm.vertexCount()) << "at " << pm.faceCount() << " faces";
}

} // namespace

TEST(MeshProgressive, TenLevelsFromAThousandToAHundredFaces) {
    auto pm = sphere();
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->maxFaceCount(), 1000u);
    EXPECT_EQ(pm->minFaceCount(), 100u);
    EXPECT_EQ(pm->faceCount(), 1000u);
    // Down the levels, back up, and down again: every count is met exactly.
    std::vector<std::uint32_t> counts;
    for (int i = 0; i <= 9; ++i)
        counts.push_back(1000 - 100 * i);
    // The second pass begins by jumping from 100 straight back to 1000, so a large climb is
    // covered as well as the steps of 100.
    for (int pass = 0; pass < 2; ++pass)
        for (std::uint32_t want : counts) {
            pm->setFaceCount(want);
            EXPECT_EQ(pm->faceCount(), want);
            EXPECT_EQ(pm->indices().size(), std::size_t(want) * 3);
            expectIndicesInRange(*pm);
        }
    for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
        pm->setFaceCount(*it);
        EXPECT_EQ(pm->faceCount(), *it);
    }
}

TEST(MeshProgressive, EveryLevelKeepsTheShapeOfTheSphere) {
    auto pm = sphere();
    ASSERT_NE(pm, nullptr);
    BoundingSphere full;
    ASSERT_EQ(pm->boundingSphere(full), S_OK);
    // The counter is unsigned, but it goes from 100 to 0 and stops there, so it never wraps.
    for (std::uint32_t faces = 1000; faces >= 100; faces -= 100) {
        pm->setFaceCount(faces);
        BoundingSphere level;
        ASSERT_EQ(pm->boundingSphere(level), S_OK);
        const float dx = level.centre.x - full.centre.x, dy = level.centre.y - full.centre.y,
                    dz = level.centre.z - full.centre.z;
        // The centre is an average over the vertices, which a coarse level has fewer of and
        // spread less evenly (the seam's vertices count twice): it may move a little.
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.05f * full.radius) << faces;
        // Every level is measured against full detail, not against the level before it, so small
        // drifts cannot add up unnoticed.
        EXPECT_NEAR(level.radius, full.radius, 0.05f * full.radius) << faces;

        // No holes open up: the level is still a closed surface; and no texture seam is torn
        // open: a face reaching across the seam would turn over in texture space.
        const std::unique_ptr<Mesh> mesh = pm->toMesh();
        // Vertices within 0.1 count as the same point, so the doubled vertices along the texture
        // seam still join their faces. Without that, the seam's edges would be reported as open
        // although the surface has no hole.
        const std::vector<std::uint32_t> adjacency = mesh->generateAdjacency(0.1f);
        EXPECT_EQ(std::count(adjacency.begin(), adjacency.end(), kNoNeighbour), 0) << faces;
        for (std::uint32_t f = 0; f < mesh->faceCount(); ++f)
            EXPECT_GT(uvArea(*mesh, f), 0.f) << faces << " face " << f;
    }
}

TEST(MeshProgressive, RequestsBetweenLevelsAndOutsideTheRangeAreClamped) {
    auto pm = sphere();
    ASSERT_NE(pm, nullptr);
    // Requests outside 100 to 1000 go to the nearer end. Between levels the count is rounded up,
    // never down: this closed surface loses its faces in pairs, so 101 gives 102 and 555 gives
    // 556.
    struct Case {
        std::uint32_t asked;
        std::uint32_t got;
    } cases[] = {{5000, 1000}, {0, 100}, {99, 100}, {101, 102}, {555, 556}, {1000, 1000}, {100, 100}};
    for (const Case& c : cases) {
        pm->setFaceCount(c.asked);
        EXPECT_EQ(pm->faceCount(), c.got) << c.asked;
    }
}

TEST(MeshProgressive, ReturningToFullDetailRestoresTheMesh) {
    auto pm = sphere();
    ASSERT_NE(pm, nullptr);
    // Copied, because the mesh's own indices change with the level and could not serve as the
    // reference later.
    const std::vector<std::uint32_t> original(pm->indices().begin(), pm->indices().end());
    const std::uint32_t vertices = pm->vertexCount();
    pm->setFaceCount(100);
    EXPECT_LT(pm->vertexCount(), vertices);
    // A stop on the way up, so that full detail is reached from a partly refined level and not
    // only in a single jump from the minimum.
    pm->setFaceCount(640);
    pm->setFaceCount(1000);
    // Compares the order as well as the content: the same faces listed differently would fail.
    EXPECT_EQ(std::vector<std::uint32_t>(pm->indices().begin(), pm->indices().end()), original);
    EXPECT_EQ(pm->vertexCount(), vertices);
}

TEST(MeshProgressive, ClonesAreIndependentAndStartAtTheCurrentLevel) {
    auto pm = sphere();
    ASSERT_NE(pm, nullptr);
    pm->setFaceCount(600);
    const std::vector<std::uint32_t> at600(pm->indices().begin(), pm->indices().end());
    auto copy = pm->clone();
    EXPECT_EQ(copy->faceCount(), 600u);
    EXPECT_EQ(copy->minFaceCount(), 100u);
    EXPECT_EQ(copy->maxFaceCount(), 1000u);
    // Moves the copy both below and above the level it was cloned at. It must reach 1000 again, so
    // a clone has to carry the whole range and not just the faces visible at 600.
    copy->setFaceCount(200);
    EXPECT_EQ(pm->faceCount(), 600u);
    EXPECT_EQ(std::vector<std::uint32_t>(pm->indices().begin(), pm->indices().end()), at600);
    copy->setFaceCount(1000);
    EXPECT_EQ(copy->faceCount(), 1000u);

    std::unique_ptr<ProgressiveMesh> plain;
    // The new layout has positions only, so texture coordinates read back as zero, while the level
    // of 600 carries over.
    ASSERT_EQ(pm->cloneWithFvf(kFvfPosition, plain), S_OK);
    EXPECT_EQ(plain->fvf(), kFvfPosition);
    EXPECT_EQ(plain->faceCount(), 600u);
    EXPECT_EQ(plain->vertices()[0].texCoord, (Vec2{}));
}

TEST(MeshProgressive, BoundariesOfAnOpenSurfaceStayInPlace) {
    auto mesh = grid(10); // 200 faces
    auto pm = progressive(*mesh, 20);
    ASSERT_NE(pm, nullptr);
    // 20 faces were asked for, but up to 40 are accepted, since keeping the outline in place can
    // stop the simplification early.
    EXPECT_LE(pm->minFaceCount(), 40u);
    pm->setFaceCount(pm->minFaceCount());
    expectIndicesInRange(*pm);
    // The corners survive and the outline is still the square: the faces cover its area.
    float area = 0;
    // The signed areas add up to the area inside the outline, 10 x 10 = 100. Losing one corner to
    // a cut of one unit along both sides would already give 99.5.
    for (std::uint32_t f = 0; f < pm->faceCount(); ++f) {
        const Vec3 a = pm->vertices()[pm->indices()[3 * f]].position;
        const Vec3 b = pm->vertices()[pm->indices()[3 * f + 1]].position;
        const Vec3 c = pm->vertices()[pm->indices()[3 * f + 2]].position;
        area += 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    EXPECT_NEAR(area, 100.f, 1e-3);
}

TEST(MeshProgressive, SimplifyingByVerticesStopsAtTheVertexCount) {
    auto mesh = grid(10); // 121 vertices
    const std::vector<std::uint32_t> adjacency = mesh->generateAdjacency(0.1f);
    std::unique_ptr<ProgressiveMesh> pm;
    // The minimum of 60 counts vertices here, not faces. The grid goes in without cleaning,
    // together with the adjacency made from that same mesh.
    ASSERT_EQ(ProgressiveMesh::generate(*mesh, adjacency, 60, SimplifyBy::Vertices, pm), S_OK);
    EXPECT_EQ(pm->maxVertexCount(), 121u);
    EXPECT_EQ(pm->minVertexCount(), 60u);
    pm->setVertexCount(90);
    // 90 lies between the limits of 60 and 121 and is met exactly; unlike the sphere's face
    // counts, it is not rounded.
    EXPECT_EQ(pm->vertexCount(), 90u);
    expectIndicesInRange(*pm);
}

TEST(MeshProgressive, GenerationRefusesMismatchedInput) {
    auto mesh = grid(2);
    std::unique_ptr<ProgressiveMesh> pm;
    std::string error;
    // Adjacency needs three entries a face. This grid has 8 faces and so needs 24, which makes 5
    // too few.
    const std::vector<std::uint32_t> shortAdjacency(5, kNoNeighbour);
    EXPECT_EQ(ProgressiveMesh::generate(*mesh, shortAdjacency, 2, SimplifyBy::Faces, pm, &error),
              E_INVALIDARG);
    EXPECT_EQ(pm, nullptr);
    EXPECT_FALSE(error.empty());
    const Mesh empty;
    // No faces and no adjacency entries agree in length, so this refusal is about the mesh being
    // empty. It also shows that the error text is optional.
    EXPECT_EQ(ProgressiveMesh::generate(empty, {}, 0, SimplifyBy::Faces, pm), E_INVALIDARG);
}

TEST(MeshProgressive, AMeshAlreadyBelowTheMinimumHasOneLevel) {
    XFileMesh box; // 12 faces, simplified "down to" 15
    ASSERT_EQ(loadXFile(testsupport::fixture("mesh/box.x"), box), S_OK);
    auto pm = progressive(*box.mesh, 15);
    ASSERT_NE(pm, nullptr);
    // Generation still succeeds when the mesh has fewer faces than the minimum; both limits then
    // become the mesh's own 12 faces, and a request for 1 is raised to 12.
    EXPECT_EQ(pm->minFaceCount(), 12u);
    EXPECT_EQ(pm->maxFaceCount(), 12u);
    pm->setFaceCount(1);
    EXPECT_EQ(pm->faceCount(), 12u);
    // A box has 8 corners, so 24 vertices means that vertices sharing a corner were not merged on
    // the way.
    EXPECT_EQ(pm->vertexCount(), 24u);
}
