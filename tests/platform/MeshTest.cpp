// Mesh container operations: bounding sphere, adjacency, cleaning, format changes.
#include "platform/gpu/mesh/Mesh.h"
#include "platform/gpu/mesh/XFile.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::gpu;

namespace {

std::unique_ptr<Mesh> meshOf(std::vector<Vec3> positions, std::vector<std::uint32_t> indices) {
    std::vector<MeshVertex> vertices;
    for (const Vec3& p : positions)
        vertices.push_back(MeshVertex{p, {}, {}});
    std::vector<std::uint32_t> attributes(indices.size() / 3, 0);
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(makeMesh(std::move(vertices), std::move(indices), std::move(attributes), kFvfPosition, mesh),
              S_OK);
    return mesh;
}

} // namespace

TEST(Mesh, BoundingSphereCentresOnTheAverageOfThePoints) {
    // Three points at the origin and one at x = 4: the centre is the average (1, 0, 0), not the
    // middle of the extent, and the radius the distance to the far point.
    const float points[] = {0, 0, 0, 99, 0, 0, 0, 99, 0, 0, 0, 99, 4, 0, 0, 99};
    BoundingSphere s;
    ASSERT_EQ(computeBoundingSphere(points, 4, 16, s), S_OK);
    EXPECT_EQ(s.centre, (Vec3{1, 0, 0}));
    EXPECT_FLOAT_EQ(s.radius, 3.f);

    EXPECT_EQ(computeBoundingSphere(nullptr, 4, 16, s), E_POINTER);
    EXPECT_EQ(computeBoundingSphere(points, 0, 16, s), E_INVALIDARG);
    EXPECT_EQ(computeBoundingSphere(points, 4, 8, s), E_INVALIDARG);
}

TEST(Mesh, AdjacencyJoinsEdgesWhosePointsLieWithinEpsilon) {
    // Two triangles over the diagonal of a square, the second with its own copies of the
    // diagonal's points, 0.05 away from the first's.
    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.05f, 0, 0}, {1, 1.05f, 0}, {0, 1, 0}},
                       {0, 1, 2, 3, 4, 5});
    struct Case {
        float epsilon;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {0.1f, {kNoNeighbour, kNoNeighbour, 1, 0, kNoNeighbour, kNoNeighbour}},
        {0.01f, {kNoNeighbour, kNoNeighbour, kNoNeighbour, kNoNeighbour, kNoNeighbour, kNoNeighbour}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mesh->generateAdjacency(c.epsilon), c.want) << c.epsilon;
}

TEST(Mesh, AdjacencyOfTheBoxIsClosedAndSymmetric) {
    XFileMesh box;
    ASSERT_EQ(loadXFile(testsupport::fixture("mesh/box.x"), box), S_OK);
    const std::vector<std::uint32_t> adj = box.mesh->generateAdjacency(0.1f);
    ASSERT_EQ(adj.size(), 36u);
    for (std::uint32_t f = 0; f < 12; ++f)
        for (std::uint32_t e = 0; e < 3; ++e) {
            const std::uint32_t g = adj[3 * f + e];
            ASSERT_LT(g, 12u) << f; // no open edge on a closed box
            EXPECT_EQ(std::count(adj.begin() + 3 * g, adj.begin() + 3 * g + 3, f), 1) << f << " " << g;
        }
}

TEST(Mesh, CleaningSplitsBowtiesSeparatesBackToBackFacesAndDropsDegenerateOnes) {
    struct Case {
        const char* what;
        std::vector<Vec3> positions;
        std::vector<std::uint32_t> indices;
        std::uint32_t faces;
        std::uint32_t vertices;
    } cases[] = {
        // Two triangles touching only at vertex 0: it becomes two vertices.
        {"bowtie", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {0, 1, 2, 0, 3, 4}, 2, 6},
        // The same triangle both ways round: the second gets its own three vertices.
        {"back to back", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 1}, 2, 6},
        // A third face over the same points, wound as the first: it too is cut loose.
        {"three on one triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 1, 0, 1, 2}, 3, 9},
        // A face that uses a vertex twice has no area.
        {"degenerate", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 1, 1, 2}, 1, 3},
    };
    for (const Case& c : cases) {
        auto mesh = meshOf(c.positions, c.indices);
        const std::vector<std::uint32_t> adj = mesh->generateAdjacency(0.f);
        std::unique_ptr<Mesh> clean;
        std::vector<std::uint32_t> cleanAdj;
        ASSERT_EQ(cleanMeshForSimplification(*mesh, adj, clean, cleanAdj), S_OK) << c.what;
        EXPECT_EQ(clean->faceCount(), c.faces) << c.what;
        EXPECT_EQ(clean->vertexCount(), c.vertices) << c.what;
        ASSERT_EQ(cleanAdj.size(), std::size_t(c.faces) * 3) << c.what;
        for (std::uint32_t n : cleanAdj)
            EXPECT_EQ(n, kNoNeighbour) << c.what; // none of these faces share an edge afterwards
        for (std::uint32_t i : clean->indices())
            EXPECT_LT(i, clean->vertexCount()) << c.what;
    }

    auto mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    std::unique_ptr<Mesh> clean;
    std::vector<std::uint32_t> cleanAdj;
    const std::uint32_t wrongSize[] = {kNoNeighbour, kNoNeighbour};
    const std::uint32_t noSuchFace[] = {kNoNeighbour, 7, kNoNeighbour};
    EXPECT_EQ(cleanMeshForSimplification(*mesh, wrongSize, clean, cleanAdj), E_INVALIDARG);
    EXPECT_EQ(cleanMeshForSimplification(*mesh, noSuchFace, clean, cleanAdj), E_INVALIDARG);
}

TEST(Mesh, VertexBytesFollowTheFormatAndClonesDropWhatTheFormatLacks) {
    std::vector<MeshVertex> vertices = {{{1, 2, 3}, {0, 0, 1}, {0.25f, 0.75f}},
                                        {{4, 5, 6}, {0, 1, 0}, {0.5f, 1.f}},
                                        {{7, 8, 9}, {1, 0, 0}, {1.f, 0.f}}};
    std::unique_ptr<Mesh> mesh;
    ASSERT_EQ(makeMesh(vertices, {0, 1, 2}, {0}, kFvfPosition | kFvfNormal | kFvfTex1, mesh), S_OK);
    EXPECT_EQ(mesh->vertexSize(), 32u);
    const std::vector<std::uint8_t> bytes = mesh->vertexBytes();
    ASSERT_EQ(bytes.size(), 96u);
    float second[8];
    std::memcpy(second, bytes.data() + 32, sizeof second);
    EXPECT_EQ(std::vector<float>(second, second + 8), (std::vector<float>{4, 5, 6, 0, 1, 0, 0.5f, 1.f}));

    std::unique_ptr<Mesh> slim;
    ASSERT_EQ(mesh->cloneWithFvf(kFvfPosition | kFvfTex1, slim), S_OK);
    EXPECT_EQ(slim->vertexSize(), 20u);
    EXPECT_EQ(slim->vertices()[0].normal, (Vec3{}));
    EXPECT_EQ(slim->vertices()[0].texCoord, (Vec2{0.25f, 0.75f}));
    EXPECT_EQ(mesh->vertices()[0].normal, (Vec3{0, 0, 1})); // the original is untouched
    EXPECT_EQ(mesh->cloneWithFvf(kFvfNormal, slim), E_INVALIDARG);
    EXPECT_EQ(mesh->cloneWithFvf(kFvfPosition | 0x40, slim), E_INVALIDARG);

    std::string error;
    EXPECT_EQ(makeMesh(vertices, {0, 1, 3}, {0}, kFvfPosition, mesh, &error), kMeshInvalidData);
    EXPECT_NE(error.find("out of range"), std::string::npos);
    EXPECT_EQ(makeMesh(vertices, {0, 1}, {}, kFvfPosition, mesh), kMeshInvalidData);
    EXPECT_EQ(makeMesh(vertices, {0, 1, 2}, {}, kFvfPosition, mesh), kMeshInvalidData);
}
