// Loading X files: the fixtures of our own, the data objects the loader understands, and input
// that must fail cleanly.
#include "platform/gpu/mesh/XFile.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::gpu;
using testsupport::fixture;

namespace {

// The length is passed along with the pointer, so text holding zero bytes arrives whole. That lets
// the damaged binary cases further down go through the same helper as the text ones.
HRESULT loadText(const std::string& text, XFileMesh& out, std::string* error = nullptr) {
    return loadXFileFromMemory(text.data(), text.size(), out, error);
}

// Sixteen characters of signature, version, format and float size, then a newline. Callers wrap it
// in std::string before adding the body, since two character pointers cannot be joined with +.
const char* kHeader = "xof 0303txt 0032\n";

} // namespace

TEST(MeshXFile, TexturedBoxLoadsWithItsMaterialsAndFrame) {
    XFileMesh box;
    std::string error;
    ASSERT_EQ(loadXFile(fixture("mesh/box.x"), box, &error), S_OK) << error;
    const Mesh& mesh = *box.mesh;
    EXPECT_EQ(mesh.faceCount(), 12u); // six quads, fanned
    // A cube has eight corners, but each one meets three sides with different normals, so no
    // vertex can be shared between sides: 6 sides of 4 corners give 24.
    EXPECT_EQ(mesh.vertexCount(), 24u);
    EXPECT_EQ(mesh.fvf(), kFvfPosition | kFvfNormal | kFvfTex1);

    ASSERT_EQ(box.materials.size(), 2u);
    const MeshMaterial& crate = box.materials[0];
    EXPECT_EQ(crate.diffuse, (ColorValue{0.8f, 0.6f, 0.4f, 1.0f}));
    // A Material block holds diffuse, power, specular and emissive values but no ambient one, so
    // the loader has to leave this at its default.
    EXPECT_EQ(crate.ambient, (ColorValue{}));
    // The file gives specular and emissive as three numbers each; the fourth component, 1.0, is
    // filled in by the loader.
    EXPECT_EQ(crate.specular, (ColorValue{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(crate.emissive, (ColorValue{0.0f, 0.0f, 0.1f, 1.0f}));
    EXPECT_FLOAT_EQ(crate.power, 8.0f);
    // The name comes through as written in the file, with its backslash; turning it into a path
    // for the platform is left to whoever opens the texture.
    EXPECT_EQ(crate.textureFilename, "Textures\\crate.png");
    EXPECT_EQ(box.materials[1].textureFilename, "");
    EXPECT_EQ(box.materials[1].diffuse, (ColorValue{0.1f, 0.2f, 0.3f, 0.5f}));

    // Four sides of crate, top and bottom painted: two triangles per side.
    const auto attributes = mesh.attributes();
    // Fanning keeps the order of the quads, so the four sides become triangles 0 to 7 with
    // material 0, and top and bottom become 8 to 11 with material 1.
    for (std::uint32_t f = 0; f < 12; ++f)
        EXPECT_EQ(attributes[f], f < 8 ? 0u : 1u) << f;

    // The frame moves the box to x = 10; normals and texture coordinates arrive per corner.
    BoundingSphere sphere;
    ASSERT_EQ(mesh.boundingSphere(sphere), S_OK);
    EXPECT_NEAR(sphere.centre.x, 10.f, 1e-5);
    EXPECT_NEAR(sphere.centre.y, 0.f, 1e-5);
    // The corners lie 1 away from the centre along each axis, so their distance is sqrt(1 + 1 +
    // 1). A frame that scaled the box as well as moving it would show up here.
    EXPECT_NEAR(sphere.radius, std::sqrt(3.f), 1e-5);
    const MeshVertex& first = mesh.vertices()[0];
    // The corner at x = -1 in the box's own space ends at 10 - 1 = 9 once the frame's matrix is
    // applied.
    EXPECT_EQ(first.position, (Vec3{9, -1, -1}));
    // A translation must not reach the normals: this one is still of unit length and has no trace
    // of the 10.
    EXPECT_EQ(first.normal, (Vec3{0, 0, -1}));
    EXPECT_EQ(first.texCoord, (Vec2{0, 1}));
}

TEST(MeshXFile, SphereLoadsWithAReferencedMaterial) {
    XFileMesh sphere;
    std::string error;
    ASSERT_EQ(loadXFile(fixture("mesh/sphere.x"), sphere, &error), S_OK) << error;
    EXPECT_EQ(sphere.mesh->faceCount(), 1000u);
    // A material referred to by name has to end up as a full entry, with texture name and power,
    // just as one written out inside the list would.
    ASSERT_EQ(sphere.materials.size(), 1u);
    EXPECT_EQ(sphere.materials[0].textureFilename, "Textures\\globe.png");
    EXPECT_FLOAT_EQ(sphere.materials[0].power, 12.f);
    BoundingSphere bounds;
    ASSERT_EQ(sphere.mesh->boundingSphere(bounds), S_OK);
    EXPECT_NEAR(bounds.radius, 10.f, 0.5f); // the seam column pulls the average aside
}

TEST(MeshXFile, PolygonsAreFannedAndPositionsWithTwoNormalsSplit) {
    // A pentagon and a triangle sharing corner 0; corner 0 has a different normal in each.
    const std::string text = std::string(kHeader) + R"(
Mesh {
  6; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;1;0;, -1;-1;0;;
  2; 5;0,1,2,3,4;, 3;0,4,5;;
  MeshNormals { 2; 0;0;1;, 0;1;0;; 2; 5;0,0,0,0,0;, 3;1,0,0;; }
}
)";
    XFileMesh out;
    std::string error;
    ASSERT_EQ(loadText(text, out, &error), S_OK) << error;
    const Mesh& mesh = *out.mesh;
    // A polygon of n corners yields n - 2 triangles: 3 from the pentagon and 1 from the triangle.
    ASSERT_EQ(mesh.faceCount(), 4u);
    ASSERT_EQ(mesh.vertexCount(), 7u); // the second normal of position 0 is a new vertex
    const std::vector<std::uint32_t> indices(mesh.indices().begin(), mesh.indices().end());
    // Each fan starts at its polygon's first corner: 0,1,2 then 0,2,3 then 0,3,4. The last face
    // was 0,4,5 in the file; its corner 0 uses the second normal and so becomes the new vertex 6,
    // while corner 4 has the same normal in both faces and stays shared. Split vertices are
    // appended, so the file's own indices keep their meaning.
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 6, 4, 5}));
    EXPECT_EQ(mesh.vertices()[0].normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(mesh.vertices()[6].normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(mesh.vertices()[6].position, (Vec3{0, 0, 0}));
    // With no material list anywhere in the file, no plain material is made up; compare the next
    // test, where another mesh does bring a list.
    EXPECT_TRUE(out.materials.empty());
}

TEST(MeshXFile, MeshesOfNestedFramesArePlacedAndJoined) {
    // The outer frame doubles, the inner one moves by 5 before that; the second mesh has no
    // material list and gets the plain one after the first mesh's material.
    const std::string text = std::string(kHeader) + R"(
Frame Outer {
  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }
  Mesh A { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;
    MeshMaterialList { 1; 1; 0;; Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } } }
  Frame Inner {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; }
    Mesh B { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
  }
}
)";
    XFileMesh out;
    std::string error;
    ASSERT_EQ(loadText(text, out, &error), S_OK) << error;
    ASSERT_EQ(out.mesh->vertexCount(), 6u);
    // Mesh A sits directly in the outer frame, so only the doubling applies: x = 1 becomes 2.
    EXPECT_EQ(out.mesh->vertices()[1].position, (Vec3{2, 0, 0}));
    // The inner matrix must be applied before the outer one: (0 + 5) * 2 = 10. The opposite order
    // would give 0 * 2 + 5 = 5.
    EXPECT_EQ(out.mesh->vertices()[3].position, (Vec3{10, 0, 0}));
    EXPECT_EQ(out.mesh->vertices()[5].position, (Vec3{10, 2, 0}));
    ASSERT_EQ(out.materials.size(), 2u);
    EXPECT_EQ(out.materials[1].diffuse, (ColorValue{1, 1, 1, 1}));
    EXPECT_EQ(out.mesh->attributes()[0], 0u);
    // Material numbers are local to each mesh in the file, so joining has to shift those of the
    // second mesh past the materials already collected; here its 0 becomes 1.
    EXPECT_EQ(out.mesh->attributes()[1], 1u);
    const std::vector<std::uint32_t> indices(out.mesh->indices().begin(), out.mesh->indices().end());
    // Mesh B's own indices 0, 1, 2 are moved up by the three vertices of mesh A.
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(MeshXFile, MalformedInputFailsWithAReason) {
    const std::string tri = "3; 0;0;0;, 1;0;0;, 0;1;0;;";
    // The frames are never closed, so the text is also truncated. Expecting the depth message
    // means the nesting limit has to stop the parser before it runs into the end of the data.
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "Frame {";
    // Each row damages one thing in an otherwise plausible file. The vertex count 4000000000 still
    // fits in 32 unsigned bits, so it has to be caught by comparing it with the data present, not
    // by number parsing. The two-corner row has faces of 2 and 4 corners, six in all, the same as
    // two triangles; only a check of every single face finds it.
    struct Case {
        const char* what;
        std::string text;
        HRESULT code;
        // Looked up as a substring, so the position and wording around it may change without
        // breaking the test.
        const char* reason; // part of the message
    } cases[] = {
        {"not an X file", "hello world, not a mesh", kMeshInvalidData, "xof"},
        {"empty", "", kMeshInvalidData, "xof"},
        {"no mesh", std::string(kHeader) + "Frame { }", kMeshInvalidData, "no mesh"},
        {"huge vertex count", std::string(kHeader) + "Mesh { 4000000000; 0;0;0;; 0;; }", kMeshInvalidData,
         "more than the data holds"},
        {"huge face count", std::string(kHeader) + "Mesh { " + tri + " 99999999; 3;0,1,2;; }",
         kMeshInvalidData, "more than the data holds"},
        {"too few vertices", std::string(kHeader) + "Mesh { 4; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }",
         kMeshInvalidData, ""},
        {"too many vertices", std::string(kHeader) + "Mesh { 2; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }",
         kMeshInvalidData, ""},
        {"negative count", std::string(kHeader) + "Mesh { -3; 0;0;0;; 0;; }", kMeshInvalidData,
         "whole number"},
        {"index out of range", std::string(kHeader) + "Mesh { " + tri + " 1; 3;0,1,3;; }", kMeshInvalidData,
         "out of range"},
        {"two-corner face", std::string(kHeader) + "Mesh { " + tri + " 2; 2;0,1;, 4;0,1,2,0;; }",
         kMeshInvalidData, "fewer than three"},
        {"truncated", std::string(kHeader) + "Mesh { " + tri + " 1; 3;0,1", kMeshInvalidData, "end"},
        {"unterminated string",
         std::string(kHeader) + "Mesh { " + tri +
             " 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; Material { "
             "1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"a.png } } } }",
         kMeshInvalidData, "unterminated"},
        {"normal faces differ",
         std::string(kHeader) + "Mesh { " + tri +
             " 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }",
         kMeshInvalidData, "MeshNormals has 2 faces"},
        {"texture coordinate count",
         std::string(kHeader) + "Mesh { " + tri + " 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }",
         kMeshInvalidData, "MeshTextureCoords has 2"},
        {"material index",
         std::string(kHeader) + "Mesh { " + tri + " 1; 3;0,1,2;; MeshMaterialList { 1; 1; 1;; } }",
         kMeshInvalidData, "out of range"},
        {"missing material",
         std::string(kHeader) + "Mesh { " + tri +
             " 1; 3;0,1,2;; MeshMaterialList { 2; 1; 0;; { Nowhere } } }",
         kMeshInvalidData, "unknown material"},
        {"material short of data",
         std::string(kHeader) + "Mesh { " + tri +
             " 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; } } }",
         kMeshInvalidData, "ends before"},
        {"nested too deeply", std::string(kHeader) + deep, kMeshInvalidData, "nested too deeply"},
        {"stray character", std::string(kHeader) + "Mesh { " + tri + " 1; 3;0,1,2;; @ }", kMeshInvalidData,
         "unexpected character"},
    };
    // The result and the message are created afresh for each row, so nothing left over from an
    // earlier failure can satisfy the checks.
    for (const Case& c : cases) {
        XFileMesh out;
        std::string error;
        EXPECT_EQ(loadText(c.text, out, &error), c.code) << c.what;
        // A failed load must not hand out a partly built mesh, even when the error comes late, as
        // in a material after valid geometry.
        EXPECT_EQ(out.mesh, nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(MeshXFile, EveryTruncationOfTheBoxFailsCleanly) {
    const std::string box = testsupport::readFile(fixture("mesh/box.x"));
    // Any cut before this brace leaves a block open. Cutting after it could remove nothing but
    // trailing text, and such a file may rightly load, so the loop stops short of it.
    const std::size_t lastBrace = box.rfind('}');
    // Without a brace the loop bound would be the largest size_t, and the loads would read far
    // past the string.
    ASSERT_NE(lastBrace, std::string::npos);
    for (std::size_t size = 0; size < lastBrace; size += 7) {
        XFileMesh out;
        std::string error;
        // Any failure code will do here, as the kind of error depends on where the cut falls:
        // inside the header, a number, a name or between blocks.
        EXPECT_TRUE(FAILED(loadXFileFromMemory(box.data(), size, out, &error))) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
}

// ---- the binary and compressed formats ----------------------------------------------------------

namespace {

/// Two loads give the same mesh: vertices, faces, attributes and materials.
void expectSameMesh(const XFileMesh& a, const XFileMesh& b, const std::string& what) {
    // An ASSERT in this helper returns from the helper only, so the calling test goes on to its
    // next variant. These two guard the dereferences that follow.
    ASSERT_NE(a.mesh, nullptr) << what;
    ASSERT_NE(b.mesh, nullptr) << what;
    EXPECT_EQ(a.mesh->fvf(), b.mesh->fvf()) << what;
    // Must hold before the loop, which indexes both vertex arrays by the count of the first mesh.
    ASSERT_EQ(a.mesh->vertexCount(), b.mesh->vertexCount()) << what;
    for (std::uint32_t v = 0; v < a.mesh->vertexCount(); ++v) {
        // Compared exactly, without a tolerance: the variant's numbers have to come out as the
        // very same floats that parsing the text gives.
        EXPECT_EQ(a.mesh->vertices()[v].position, b.mesh->vertices()[v].position) << what << " vertex " << v;
        EXPECT_EQ(a.mesh->vertices()[v].normal, b.mesh->vertices()[v].normal) << what << " vertex " << v;
        EXPECT_EQ(a.mesh->vertices()[v].texCoord, b.mesh->vertices()[v].texCoord) << what << " vertex " << v;
    }
    // The form of std::equal with both end iterators also fails on different lengths, so no
    // separate size check is needed.
    EXPECT_TRUE(std::equal(a.mesh->indices().begin(), a.mesh->indices().end(), b.mesh->indices().begin(),
                           b.mesh->indices().end()))
        << what;
    EXPECT_TRUE(std::equal(a.mesh->attributes().begin(), a.mesh->attributes().end(),
                           b.mesh->attributes().begin(), b.mesh->attributes().end()))
        << what;
    ASSERT_EQ(a.materials.size(), b.materials.size()) << what;
    for (std::size_t m = 0; m < a.materials.size(); ++m) {
        EXPECT_EQ(a.materials[m].diffuse, b.materials[m].diffuse) << what;
        EXPECT_EQ(a.materials[m].specular, b.materials[m].specular) << what;
        EXPECT_EQ(a.materials[m].emissive, b.materials[m].emissive) << what;
        EXPECT_EQ(a.materials[m].power, b.materials[m].power) << what;
        EXPECT_EQ(a.materials[m].textureFilename, b.materials[m].textureFilename) << what;
    }
}

} // namespace

// The fixtures' variants are written by tests/fixtures/mesh/make-variants.py from the text files.
TEST(MeshXFile, BinaryAndCompressedFilesLoadAsTheirTextOriginal) {
    const struct {
        const char* original;
        const char* variant;
    } cases[] = {
        {"mesh/box.x", "mesh/box.bin.x"},        {"mesh/box.x", "mesh/box64.bin.x"},
        {"mesh/box.x", "mesh/box.bzip.x"},       {"mesh/box.x", "mesh/box.tzip.x"},
        {"mesh/sphere.x", "mesh/sphere.tzip.x"}, // several blocks, each referring to the one before
    };
    for (const auto& c : cases) {
        XFileMesh text, variant;
        std::string error;
        // The text file is the reference. If either load fails, the test ends there, since there
        // is nothing to compare.
        ASSERT_EQ(loadXFile(fixture(c.original), text, &error), S_OK) << error;
        ASSERT_EQ(loadXFile(fixture(c.variant), variant, &error), S_OK) << c.variant << ": " << error;
        expectSameMesh(text, variant, c.variant);
    }
}

TEST(MeshXFile, DamagedBinaryAndCompressedFilesFailWithAReason) {
    const std::string binary = testsupport::readFile(fixture("mesh/box.bin.x"));
    const std::string packed = testsupport::readFile(fixture("mesh/box.bzip.x"));
    ASSERT_GT(binary.size(), 40u);
    // The patches below reach up to byte 30 + 8 = 38, and std::string::replace throws if its start
    // lies beyond the end.
    ASSERT_GT(packed.size(), 40u);
    // Takes the string by value, so the packed file stays intact for the next row, and overwrites
    // as many bytes as it is given. The length and all later offsets therefore stay the same, and
    // the patched field is the only damage.
    auto patched = [](std::string s, std::size_t at, std::string bytes) {
        return s.replace(at, bytes.size(), bytes);
    };
    // No newline here, unlike the text header: in the binary format the first token begins right
    // after these 16 bytes.
    const std::string header = "xof 0303bin 0032";
    // Numbers are little-endian: 63 00 is token 0x0063 = 99, ff ff 00 00 claims a name of 65535
    // characters where two follow, and 00 00 00 10 claims 268435456 list entries where four bytes
    // follow. In the float row, 00 00 c0 7f is 0x7fc00000, a NaN.
    struct Case {
        const char* what;
        // Built with explicit lengths, because the data contains zero bytes at which a plain
        // literal would end. A change to a literal needs its length counted again. Some literals
        // are split in two so that a letter such as a is not read as another digit of the hex
        // escape before it.
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"unknown token", header + std::string("\x63\x00", 2), "unknown token 99"},
        {"name past the end",
         header + std::string("\x01\x00\xff\xff\x00\x00"
                              "ab",
                              8),
         "past the end"},
        {"list longer than the file", header + std::string("\x07\x00\x00\x00\x00\x10", 6) + "abcd",
         "more than the file holds"},
        {"not a finite float",
         header +
             std::string("\x01\x00\x04\x00\x00\x00Mesh\x0a\x00\x07\x00\x01\x00\x00\x00\x00\x00\xc0\x7f", 22),
         "not finite"},
        {"string without its terminator",
         header + std::string("\x02\x00\x01\x00\x00\x00"
                              "a\x0a\x00",
                              9),
         "comma or semicolon"},
        {"compressed size impossible", patched(packed, 16, std::string("\x01\x00\x00\x00", 4)),
         "impossible size"},
        {"compressed size too large", patched(packed, 16, std::string("\x00\x00\x00\x7f", 4)),
         "impossible size"},
        {"block without its signature", patched(packed, 24, "XX"), "malformed compressed block"},
        {"block that does not unpack", patched(packed, 30, std::string(8, '\xff')), "does not unpack"},
        {"more promised than stored", patched(packed, 16, std::string("\xff\x7f\x00\x00", 4)), "cut short"},
    };
    for (const Case& c : cases) {
        XFileMesh out;
        std::string error;
        // Damage inside a compressed block has to surface as the same code as a bad token, not as
        // a separate kind of failure.
        EXPECT_EQ(loadText(c.bytes, out, &error), kMeshInvalidData) << c.what << ": " << error;
        EXPECT_EQ(out.mesh, nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // A binary file's positions are byte offsets.
    XFileMesh out;
    std::string error;
    // The return value is ignored, as the loop has already checked this input; only the text of
    // the message matters now.
    loadText(cases[0].bytes, out, &error);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix. The bad token is at byte 16 of the input but is reported as byte 0, so offsets
    // count from the end of the header.
    EXPECT_EQ(error.rfind("byte 0:", 0), 0u) << error;
}

TEST(MeshXFile, EveryTruncationOfTheBinaryAndCompressedBoxFailsCleanly) {
    for (const char* name : {"mesh/box.bin.x", "mesh/box.bzip.x", "mesh/box.tzip.x"}) {
        const std::string bytes = testsupport::readFile(fixture(name));
        // The longest cut still lacks at least two bytes. Adding 1 on the left, rather than
        // subtracting it on the right, keeps an empty file from wrapping the unsigned bound
        // around.
        for (std::size_t size = 0; size + 1 < bytes.size(); size += 5) {
            XFileMesh out;
            std::string error;
            EXPECT_TRUE(FAILED(loadXFileFromMemory(bytes.data(), size, out, &error))) << name << " " << size;
            EXPECT_FALSE(error.empty()) << name << " " << size;
        }
    }
}

TEST(MeshXFile, AMissingFileIsAFailure) {
    XFileMesh out;
    std::string error;
    // A file that cannot be read gets a code of its own, so callers can tell it from one that was
    // read but is malformed.
    EXPECT_EQ(loadXFile(fixture("mesh/no-such-file.x"), out, &error), E_FAIL);
    EXPECT_NE(error.find("no-such-file.x"), std::string::npos);
}
