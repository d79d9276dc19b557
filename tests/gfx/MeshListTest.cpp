// Meshes on the game side: loading through search paths with the material textures, the ten
// levels of detail and their face counts, the shape kept by simplified levels, the list's lookups,
// and a device reset leaving meshes untouched.
#include "GfxTestSupport.h"

#include "core/SearchPath.h"
#include "gfx/MeshList.h"
#include "gfx/Textur.h"

#include <cmath>

namespace {

using namespace gfxtest;

class MeshListTest : public GfxTest {
protected:
    /// The box (a textured crate material and a plain one) and the sphere in "meshes", the crate
    /// texture beside them; a second copy of the box in "bare" without its texture.
    void SetUp() override {
        GfxTest::SetUp();
        const std::string fixtures = std::string(DW_FIXTURES_DIR) + "/mesh/";
        const std::string box = testsupport::readFile(fixtures + "box.x");
        ASSERT_FALSE(box.empty());
        testsupport::writeFile(work.file("meshes/box.x"), box);
        testsupport::writeFile(work.file("bare/box.x"), box);
        testsupport::writeFile(work.file("meshes/sphere.x"), testsupport::readFile(fixtures + "sphere.x"));
        writePng(work.file("meshes/Textures/crate.png"), 8, 8, [](int, int) { return 0xFF806040u; });
        writePng(work.file("meshes/Textures/globe.png"), 8, 8, [](int, int) { return 0xFF2040C0u; });
        d3d = startDevice();
    }
    D3D* d3d = nullptr;
};

TEST(MeshLevels, FaceCountsRunEvenlyFromTheMaximumToTheMinimum) {
    const std::array<std::uint32_t, 10> expected = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100};
    EXPECT_EQ(meshLevelFaceCounts(100, 1000), expected);
    const std::array<std::uint32_t, 10> truncated = {25, 23, 22, 21, 20, 19, 18, 17, 16, 15};
    EXPECT_EQ(meshLevelFaceCounts(15, 25), truncated);
}

TEST_F(MeshListTest, LoadsFromTheFirstFolderWhereTheMeshAndItsTexturesLoad) {
    const std::string name = "box.x";
    MeshList* list = d3d->getMeshList();
    // The texture the box names is in no folder of these: the attempt fails as a whole.
    const SearchPath bareOnly("bare");
    MeshResource* failed = list->getMesh(&name, &bareOnly);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->getMesh(), nullptr);
    EXPECT_EQ(failed->getLevel(0), nullptr);
    EXPECT_TRUE(failed->getTextures().empty());
    EXPECT_EQ(failed->getMaterialCount(), 0u);
    EXPECT_EQ(list->getMesh(&name, &bareOnly), failed) << "a failed load is not tried again";

    SearchPath paths("nowhere");
    paths.add("meshes");
    MeshResource* box = list->getMesh(&name, &paths);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box, failed);
    ASSERT_NE(box->getMesh(), nullptr) << log("D3D_Log.txt");
    EXPECT_EQ(box->getDirectory(), "meshes");
    ASSERT_EQ(box->getMaterialCount(), 2u);
    ASSERT_EQ(box->getTextures().size(), 2u);
    ASSERT_NE(box->getTextures()[0], nullptr);
    EXPECT_TRUE(box->getTextures()[0]->isValid());
    EXPECT_EQ(box->getTextures()[1], nullptr) << "a material without a texture file";
    for (const D3DMATERIAL9& m : box->getMaterials())
        EXPECT_EQ(m.ambient, m.diffuse);
    EXPECT_EQ(box->getMaterials()[0].textureFilename, "Textures\\crate.png");
    EXPECT_GT(box->getRadius(), 0.f);

    // The same request finds it again.
    EXPECT_EQ(list->getMesh(&name, &paths), box);
    EXPECT_EQ(list->getList().size(), 2u);
}

TEST_F(MeshListTest, TenLevelsKeepTheShapeAndSurviveAReset) {
    const SearchPath paths("meshes");
    const std::string name = "sphere.x";
    MeshResource* sphere = d3d->getMeshList()->getMesh(&name, &paths);
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(sphere->getLevel(0), nullptr) << log("D3D_Log.txt");
    const platform::gpu::ProgressiveMesh& full = *sphere->getLevel(0);
    EXPECT_EQ(full.faceCount(), full.maxFaceCount());
    EXPECT_LT(full.minFaceCount(), full.maxFaceCount());
    const std::array<std::uint32_t, 10> targets =
        meshLevelFaceCounts(full.minFaceCount(), full.maxFaceCount());
    std::vector<std::uint32_t> faces;
    for (int i = 0; i < MeshResource::kLevels; ++i) {
        SCOPED_TRACE(i);
        const platform::gpu::ProgressiveMesh* level = sphere->getLevel(i);
        ASSERT_NE(level, nullptr);
        EXPECT_GE(level->faceCount(), targets[std::size_t(i)]);
        if (i > 0) {
            EXPECT_LE(level->faceCount(), faces.back());
        }
        faces.push_back(level->faceCount());
        platform::gpu::BoundingSphere bs;
        ASSERT_EQ(level->boundingSphere(bs), S_OK);
        // The last level keeps only the game's minimum of 15 faces: so few corners of a sphere
        // shift their average, so it is held to a coarser bound than the others.
        const float tolerance = i < 9 ? 0.05f : 0.25f;
        EXPECT_NEAR(bs.radius, sphere->getRadius(), tolerance * sphere->getRadius());
        const float dx = bs.centre.x - sphere->getCenter().x, dy = bs.centre.y - sphere->getCenter().y,
                    dz = bs.centre.z - sphere->getCenter().z;
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), tolerance * sphere->getRadius());
    }
    EXPECT_LT(faces.back(), faces.front());
    EXPECT_EQ(faces.back(), full.minFaceCount());

    const platform::gpu::ProgressiveMesh* before = sphere->getLevel(5);
    ASSERT_EQ(d3d->resetDevice(), S_OK);
    EXPECT_EQ(d3d->getMeshList()->getList().size(), 1u);
    EXPECT_EQ(sphere->getLevel(5), before);
    EXPECT_EQ(before->faceCount(), faces[5]);
}

TEST_F(MeshListTest, LoadMeshFailsCleanlyAndDropsOneLeadingBackslash) {
    std::unique_ptr<platform::gpu::Mesh> mesh;
    std::vector<D3DMATERIAL9> materials;
    std::vector<Textur*> textures;
    std::uint32_t count = 0;
    const SearchPath paths("meshes");
    EXPECT_FALSE(d3d->loadMesh(mesh, materials, textures, count, "meshes\\missing.x", &paths, nullptr));
    testsupport::writeFile(work.file("meshes/broken.x"), "xof 0303txt 0032\nMesh { 3; 0.0; 1.0;");
    EXPECT_FALSE(d3d->loadMesh(mesh, materials, textures, count, "meshes\\broken.x", &paths, nullptr));
    EXPECT_EQ(mesh, nullptr);
    EXPECT_TRUE(materials.empty());
    EXPECT_EQ(count, 0u);
    // One leading backslash is dropped.
    ASSERT_TRUE(d3d->loadMesh(mesh, materials, textures, count, "\\meshes\\box.x", &paths, nullptr));
    EXPECT_EQ(count, 2u);
    EXPECT_GT(mesh->faceCount(), 0u);
}

} // namespace
