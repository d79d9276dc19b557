#pragma once
// Helpers shared by the mesh, its cleaning step and the progressive mesh: which vertex indices
// stand for one point of the surface, as the adjacency tells it, and the vertex-format rules both
// containers follow. Internal to the mesh folder.
#include "platform/gpu/mesh/Mesh.h"

#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

namespace platform::gpu::detail {

/// Disjoint sets over 0..n-1; the representative of a set is its smallest member.
class DisjointSets {
public:
    explicit DisjointSets(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
    std::uint32_t find(std::uint32_t v) {
        while (parent_[v] != v) {
            parent_[v] = parent_[parent_[v]];
            v = parent_[v];
        }
        return v;
    }
    void unite(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a < b)
            parent_[b] = a;
        else if (b < a)
            parent_[a] = b;
    }

private:
    std::vector<std::uint32_t> parent_;
};

/// True when a mesh may use the vertex format: only kFvfSupported flags, kFvfPosition among them.
inline bool fvfIsSupported(std::uint32_t fvf) {
    return (fvf & ~kFvfSupported) == 0 && (fvf & kFvfPosition) != 0;
}

/// Zeroes the components of the vertices that the format lacks (normal, texture coordinate).
inline void clearMissingComponents(std::span<MeshVertex> vertices, std::uint32_t fvf) {
    for (MeshVertex& v : vertices) {
        if (!(fvf & kFvfNormal))
            v.normal = {};
        if (!(fvf & kFvfTex1))
            v.texCoord = {};
    }
}

/// A copy of the mesh with another vertex format: the components the format lacks are zeroed in
/// the copy's vertices. E_INVALIDARG (out untouched) for a format a mesh may not use. format and
/// vertices name the mesh type's members that hold its vertex format and its vertices.
template <class M>
HRESULT cloneWithFvfOf(const M& mesh, std::uint32_t fvf, std::unique_ptr<M>& out, std::uint32_t M::*format,
                       std::vector<MeshVertex> M::*vertices) {
    if (!fvfIsSupported(fvf))
        return E_INVALIDARG;
    auto copy = std::make_unique<M>(mesh);
    (*copy).*format = fvf;
    clearMissingComponents((*copy).*vertices, fvf);
    out = std::move(copy);
    return S_OK;
}

/// The bounding sphere of the vertices (see computeBoundingSphere); E_INVALIDARG when there are
/// none.
inline HRESULT boundingSphereOf(std::span<const MeshVertex> vertices, BoundingSphere& out) {
    if (vertices.empty())
        return E_INVALIDARG;
    return computeBoundingSphere(&vertices[0].position, std::uint32_t(vertices.size()), sizeof(MeshVertex),
                                 out);
}

/// True when every entry names an existing face or none, and there are three per face.
bool adjacencyIsValid(const Mesh& mesh, std::span<const std::uint32_t> adjacency);

/// For every vertex index the smallest vertex index of the same point: the corners that two
/// neighbouring faces have at the ends of their shared edge are one point. The adjacency must be
/// valid.
std::vector<std::uint32_t> pointRepresentatives(const Mesh& mesh, std::span<const std::uint32_t> adjacency);

} // namespace platform::gpu::detail
