#pragma once
// Triangle meshes in system memory: vertices with position, normal and one texture coordinate,
// 32-bit indices, one material id per face. Meshes never live on the device, so a device reset
// leaves them untouched and there is nothing to release or recreate around it.
//
// Besides the container this file offers the operations that prepare a mesh for simplification:
//   - computeBoundingSphere: centre = average of the positions, radius = largest distance to it;
//   - Mesh::generateAdjacency: for every face the neighbour across each of its three edges;
//   - cleanMeshForSimplification: removes what edge collapses cannot handle.
// All functions may be called from any thread; a Mesh is not synchronised.
#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "platform/gpu/GpuTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::gpu {

/// Vertex-format flags (the values that data and callers compare against).
inline constexpr std::uint32_t kFvfPosition = 0x002;
inline constexpr std::uint32_t kFvfNormal = 0x010;
// kFvfTex1 (0x100, one texture coordinate set) comes from GpuTypes.h, shared with the device.
inline constexpr std::uint32_t kFvfSupported = kFvfPosition | kFvfNormal | kFvfTex1;

/// Result of a mesh operation on input data that does not describe a valid mesh.
inline constexpr HRESULT kMeshInvalidData = static_cast<HRESULT>(0x88760B59u);

/// "No neighbour" in an adjacency array.
inline constexpr std::uint32_t kNoNeighbour = 0xFFFFFFFFu;

/// One vertex. Components the mesh's format lacks are zero.
struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 texCoord;
};

/// A colour with float channels (not clamped).
struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const ColorValue&) const = default;
};

/// One material of a mesh: its lighting colours and the texture file it names (empty for none).
/// Ambient is zero when loaded from a file; callers that want it set it themselves.
struct MeshMaterial {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power = 0;
    std::string textureFilename;
};

/// Centre and radius of a sphere around a set of points.
struct BoundingSphere {
    Vec3 centre;
    float radius = 0;
};

/// The bounding sphere of `count` positions, the first at `firstPosition` (three floats) and each
/// next one `stride` bytes further. The centre is the average of the positions, the radius the
/// largest distance from it. E_POINTER without data, E_INVALIDARG for a zero count or a stride
/// smaller than a position.
HRESULT computeBoundingSphere(const void* firstPosition, std::uint32_t count, std::uint32_t stride,
                              BoundingSphere& out);

/// A triangle mesh. Faces are index triples into the vertices, wound as they were given; every face
/// has a material id (an index into the caller's material list).
class Mesh {
public:
    Mesh() = default;
    /// Takes the data as is. Use makeMesh() for data that still needs checking.
    Mesh(std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices,
         std::vector<std::uint32_t> attributes, std::uint32_t fvf);

    std::uint32_t vertexCount() const { return std::uint32_t(vertices_.size()); }
    std::uint32_t faceCount() const { return std::uint32_t(attributes_.size()); }
    /// The vertex-format flags (kFvfPosition, kFvfNormal, kFvfTex1).
    std::uint32_t fvf() const { return fvf_; }
    /// Bytes of one vertex in the packed layout of fvf().
    std::uint32_t vertexSize() const;

    std::span<const MeshVertex> vertices() const { return vertices_; }
    /// Three indices per face.
    std::span<const std::uint32_t> indices() const { return indices_; }
    /// One material id per face.
    std::span<const std::uint32_t> attributes() const { return attributes_; }
    std::span<MeshVertex> vertices() { return vertices_; }

    /// The vertices packed as fvf() lays them out: position, then the normal, then u and v.
    std::vector<std::uint8_t> vertexBytes() const;

    /// The bounding sphere of the vertices (see computeBoundingSphere); E_INVALIDARG when empty.
    HRESULT boundingSphere(BoundingSphere& out) const;

    /// Three neighbours per face: entry 3f+e is the face across the edge from corner e to corner
    /// e+1 of face f, or kNoNeighbour. Vertices whose positions lie within `epsilon` of each other
    /// count as one point, so faces that share an edge through duplicated vertices (texture seams)
    /// are neighbours. An edge used by more than two faces pairs them in face order.
    std::vector<std::uint32_t> generateAdjacency(float epsilon) const;

    /// An independent copy.
    std::unique_ptr<Mesh> clone() const;
    /// A copy with another vertex format: components the format drops become zero.
    /// E_INVALIDARG for flags other than kFvfSupported or without kFvfPosition.
    HRESULT cloneWithFvf(std::uint32_t fvf, std::unique_ptr<Mesh>& out) const;

private:
    std::vector<MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<std::uint32_t> attributes_;
    std::uint32_t fvf_ = kFvfPosition;
};

/// Checks and builds a mesh: indices must come in triples and lie below the vertex count, one
/// attribute per face. kMeshInvalidData (with the reason in *error when given) otherwise.
HRESULT makeMesh(std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices,
                 std::vector<std::uint32_t> attributes, std::uint32_t fvf, std::unique_ptr<Mesh>& out,
                 std::string* error = nullptr);

/// Prepares a mesh for simplification by edge collapses, given its adjacency (3 per face):
///   - faces that use one vertex index twice are dropped;
///   - two faces over the same three points wound against each other are separated (the second
///     gets its own copies of the vertices and loses them as neighbours);
///   - a vertex where faces meet that are not joined through edges (a bowtie) is split, one copy
///     per fan of faces.
/// The result is a new mesh and its adjacency. E_INVALIDARG when the adjacency has the wrong size
/// or names a face that does not exist.
HRESULT cleanMeshForSimplification(const Mesh& mesh, std::span<const std::uint32_t> adjacency,
                                   std::unique_ptr<Mesh>& out, std::vector<std::uint32_t>& adjacencyOut,
                                   std::string* error = nullptr);

} // namespace platform::gpu
