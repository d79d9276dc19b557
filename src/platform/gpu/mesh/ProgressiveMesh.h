#pragma once
// A progressive mesh: a mesh together with a sequence of edge collapses that simplify it step by
// step down to a minimum, so that any level of detail between the full mesh and the minimum can be
// chosen at once, in either direction.
//
// Simplification moves one point onto a neighbouring point (half-edge collapse), choosing each
// time the collapse with the smallest quadric error: the summed squared distances to the planes of
// the faces that met at the points. Boundaries are held in place by extra planes upright on their
// edges. A point where texture coordinates or normals change (a seam) only moves along the seam,
// so the seam stays closed. A collapse is only taken when it keeps the surface manifold, turns no
// face over (in space, nor in texture space when there are texture coordinates) and creates no
// duplicate face.
//
// Vertices are never moved or rewritten: every level uses a subset of the full mesh's vertices,
// and the level's vertices come first in vertices(), its faces first in indices(). A collapse
// usually removes two faces (one at a boundary), so not every face count is a level;
// setFaceCount() picks the level with the fewest faces that still has at least the count asked for.
#include "platform/base/Result.h"
#include "platform/gpu/mesh/Mesh.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::gpu {

/// What the minimum passed to ProgressiveMesh::generate counts.
enum class SimplifyBy { Faces, Vertices };

/// Not synchronised; any thread.
class ProgressiveMesh {
public:
    /// Builds the progressive mesh of `mesh` with its adjacency (three entries per face, as
    /// Mesh::generateAdjacency gives; cleanMeshForSimplification first is advised). Simplification
    /// goes down to `minValue` faces or vertices, or stops earlier when no collapse is allowed. The
    /// new mesh is at its full face count. E_INVALIDARG when the adjacency does not fit the mesh
    /// or the mesh has no faces.
    static HRESULT generate(const Mesh& mesh, std::span<const std::uint32_t> adjacency,
                            std::uint32_t minValue, SimplifyBy by, std::unique_ptr<ProgressiveMesh>& out,
                            std::string* error = nullptr);

    std::uint32_t minFaceCount() const { return levelFaces_.back(); }
    std::uint32_t maxFaceCount() const { return levelFaces_.front(); }
    std::uint32_t faceCount() const { return levelFaces_[level_]; }
    std::uint32_t minVertexCount() const { return levelVertices_.back(); }
    std::uint32_t maxVertexCount() const { return levelVertices_.front(); }
    std::uint32_t vertexCount() const { return levelVertices_[level_]; }
    std::uint32_t fvf() const { return fvf_; }

    /// Goes to the level with the fewest faces that has at least `faces` (clamped to the range).
    void setFaceCount(std::uint32_t faces);
    /// Goes to the level with the fewest vertices that has at least `vertices` (clamped).
    void setVertexCount(std::uint32_t vertices);

    /// The vertices of the current level (a prefix of all vertices).
    std::span<const MeshVertex> vertices() const {
        return std::span<const MeshVertex>(vertices_).first(vertexCount());
    }
    /// Three indices per face of the current level; every index is below vertexCount().
    std::span<const std::uint32_t> indices() const {
        return std::span<const std::uint32_t>(indices_).first(std::size_t(faceCount()) * 3);
    }
    /// The material id of each face of the current level.
    std::span<const std::uint32_t> attributes() const {
        return std::span<const std::uint32_t>(attributes_).first(faceCount());
    }

    /// The bounding sphere of the current level's vertices.
    HRESULT boundingSphere(BoundingSphere& out) const;

    /// An independent copy, with all its levels, at the current level.
    std::unique_ptr<ProgressiveMesh> clone() const;
    /// The same with another vertex format (see Mesh::cloneWithFvf); E_INVALIDARG for a bad one.
    HRESULT cloneWithFvf(std::uint32_t fvf, std::unique_ptr<ProgressiveMesh>& out) const;
    /// The current level as a plain mesh of its own.
    std::unique_ptr<Mesh> toMesh() const;

private:
    /// One corner change of a collapse: corner (3 * face + k) goes from vertex `from` to `to`.
    struct CornerEdit {
        std::uint32_t corner = 0;
        std::uint32_t from = 0;
        std::uint32_t to = 0;
    };

    friend class ProgressiveBuilder;
    void goToLevel(std::size_t level);

    std::vector<MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_; // as at the current level
    std::vector<std::uint32_t> attributes_;
    std::uint32_t fvf_ = kFvfPosition;
    // Level 0 is the full mesh; level k follows k collapses.
    std::vector<std::uint32_t> levelFaces_ = {0};
    std::vector<std::uint32_t> levelVertices_ = {0};
    std::vector<std::uint32_t> levelEditEnd_ = {0}; // edits of collapse k: [end(k-1), end(k))
    std::vector<CornerEdit> edits_;
    std::size_t level_ = 0;
};

} // namespace platform::gpu
