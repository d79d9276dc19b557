#pragma once
// Loading meshes from X files: a 16-byte header ("xof 0303txt 0032"), then templates and data
// objects, in the text format ("txt "), the binary format ("bin ": token codes with their data) or
// either of them compressed ("tzip", "bzip": deflate blocks of up to 32 KiB). Understood data objects:
//   Mesh                 vertices and faces; faces with more than three corners are fanned
//   MeshNormals          normals with their own face list (vertices are split where one position
//                        gets different normals)
//   MeshTextureCoords    one u, v pair per vertex
//   MeshMaterialList     a material id per face and the materials, inline or by reference
//   Material             face colour (RGBA), power, specular and emissive colour (RGB), and an
//                        optional TextureFilename
//   Frame                nested frames whose FrameTransformMatrix places the meshes inside them
// Every mesh in the file is placed by its frames and all are joined into one mesh, their
// materials following each other in file order (a frame's reference to a mesh defined elsewhere
// is not followed). Other data objects and template declarations are skipped. Input is never trusted:
// counts are checked against the data that is really there before anything is allocated (a
// compressed file may not unpack to more than 64 MiB), and a malformed file fails with a message
// naming the line (the byte offset in a binary body).
#include "platform/base/Result.h"
#include "platform/gpu/mesh/Mesh.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {

/// What an X file holds: the joined mesh and its materials (the mesh's attribute ids index them).
/// A file without any material list gives no materials and attribute 0 on every face; when only
/// some meshes of a file have materials, the others get a plain white one.
struct XFileMesh {
    std::unique_ptr<Mesh> mesh;
    std::vector<MeshMaterial> materials;
};

/// Loads the X file at a game path (resolved as every game file is). S_OK and `out` filled, or:
/// E_FAIL when the file cannot be read, kMeshInvalidData for malformed content. On failure `out` is left
/// empty and *error (when given) says why. Any thread; nothing shared.
HRESULT loadXFile(std::string_view path, XFileMesh& out, std::string* error = nullptr);

/// The same for a file's bytes in memory (the caller keeps them; they are not retained).
HRESULT loadXFileFromMemory(const void* data, std::size_t size, XFileMesh& out, std::string* error = nullptr);

} // namespace platform::gpu
