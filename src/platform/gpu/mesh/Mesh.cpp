// Mesh container and preparation steps.
//   1. Construction, packing, cloning
//   2. Bounding sphere
//   3. Adjacency (points welded within an epsilon)
//   4. Topology helpers shared with the progressive mesh
//   5. Cleaning for simplification
#include "platform/gpu/mesh/Mesh.h"

#include "platform/gpu/mesh/MeshTopology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

namespace platform::gpu {

// ---- 1. Construction, packing, cloning ---------------------------------------------------------

Mesh::Mesh(std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices,
           std::vector<std::uint32_t> attributes, std::uint32_t fvf)
    : vertices_(std::move(vertices)), indices_(std::move(indices)), attributes_(std::move(attributes)),
      fvf_(fvf) {}

// Position always counts for 12 bytes, so a format with both flags gives 12 + 12 + 8 = 32.
// vertexBytes uses this sum as its stride, so a component added here must be written there too,
// and the other way round.
std::uint32_t Mesh::vertexSize() const {
    std::uint32_t size = 12;
    if (fvf_ & kFvfNormal)
        size += 12;
    if (fvf_ & kFvfTex1)
        size += 8;
    return size;
}

std::vector<std::uint8_t> Mesh::vertexBytes() const {
    const std::uint32_t stride = vertexSize();
    std::vector<std::uint8_t> out(std::size_t(stride) * vertices_.size());
    std::uint8_t* p = out.data();
    for (const MeshVertex& v : vertices_) {
        std::memcpy(p, &v.position, 12);
        // The offset advances past the normal only when the format has one: the texture coordinate
        // lands at byte 24 with normals and at byte 12 without them.
        std::size_t at = 12;
        if (fvf_ & kFvfNormal) {
            std::memcpy(p + at, &v.normal, 12);
            at += 12;
        }
        if (fvf_ & kFvfTex1)
            std::memcpy(p + at, &v.texCoord, 8);
        p += stride;
    }
    return out;
}

HRESULT Mesh::boundingSphere(BoundingSphere& out) const {
    return detail::boundingSphereOf(vertices_, out);
}

std::unique_ptr<Mesh> Mesh::clone() const {
    return std::make_unique<Mesh>(*this);
}

HRESULT Mesh::cloneWithFvf(std::uint32_t fvf, std::unique_ptr<Mesh>& out) const {
    // The shared template is not a friend of the class, so the private members it must change are
    // handed over as member pointers formed here, where access is allowed.
    return detail::cloneWithFvfOf(*this, fvf, out, &Mesh::fvf_, &Mesh::vertices_);
}

HRESULT makeMesh(std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices,
                 std::vector<std::uint32_t> attributes, std::uint32_t fvf, std::unique_ptr<Mesh>& out,
                 std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return kMeshInvalidData;
    };
    if (!detail::fvfIsSupported(fvf))
        return fail("unsupported vertex format");
    // This check comes before the attribute check so that the division by three there is exact.
    // Together they guarantee three indices for each face, which matters because faceCount() is
    // taken from the attributes and other code reads indices 3f to 3f+2 without testing. A mesh
    // with no faces passes.
    if (indices.size() % 3 != 0)
        return fail("index count is not a multiple of three");
    if (attributes.size() != indices.size() / 3)
        return fail("attribute count differs from the face count");
    for (std::uint32_t i : indices)
        if (i >= vertices.size())
            return fail("index out of range");
    // The vectors are moved only after the last check, and out keeps its old value on failure.
    out = std::make_unique<Mesh>(std::move(vertices), std::move(indices), std::move(attributes), fvf);
    return S_OK;
}

// ---- 2. Bounding sphere ------------------------------------------------------------------------

HRESULT computeBoundingSphere(const void* firstPosition, std::uint32_t count, std::uint32_t stride,
                              BoundingSphere& out) {
    if (!firstPosition)
        return E_POINTER;
    if (count == 0 || stride < 12)
        return E_INVALIDARG;
    const auto* base = static_cast<const std::uint8_t*>(firstPosition);
    // Copying the bytes avoids reading floats through a pointer that the caller's stride may leave
    // unaligned. The index is widened before the multiplication so that the offset is not computed
    // in 32 bits.
    auto at = [&](std::uint32_t i) {
        float p[3];
        std::memcpy(p, base + std::size_t(i) * stride, sizeof p);
        return std::array<double, 3>{p[0], p[1], p[2]};
    };
    // Sums in double so that large meshes do not lose the centre to rounding.
    double sx = 0, sy = 0, sz = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto p = at(i);
        sx += p[0];
        sy += p[1];
        sz += p[2];
    }
    const double cx = sx / count, cy = sy / count, cz = sz / count;
    // The second pass needs the finished centre. It compares squared distances and takes one root
    // at the end. The sphere need not be the smallest one: points at x = 0, 0 and 3 give centre 1
    // and radius 2, although radius 1.5 would enclose them.
    double best = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto p = at(i);
        const double dx = p[0] - cx, dy = p[1] - cy, dz = p[2] - cz;
        best = std::max(best, dx * dx + dy * dy + dz * dz);
    }
    out.centre = {float(cx), float(cy), float(cz)};
    out.radius = float(std::sqrt(best));
    return S_OK;
}

// ---- 3. Adjacency ------------------------------------------------------------------------------

namespace {

/// For every vertex the smallest index of a vertex within epsilon of it (a point), found through a
/// grid of cells one epsilon wide, so only the 27 cells around a vertex are searched.
std::vector<std::uint32_t> weldPositions(std::span<const MeshVertex> vertices, float epsilon) {
    std::vector<std::uint32_t> rep(vertices.size());
    // A zero, negative, NaN or infinite epsilon selects exact comparison of the coordinates. The
    // negated test is what catches NaN, for which every ordered comparison is false.
    const bool exact = !(epsilon > 0) || !std::isfinite(epsilon);
    const double cell = exact ? 1.0 : double(epsilon);
    auto cellOf = [&](float v) -> std::int64_t {
        const double c = std::floor(double(v) / cell);
        // The limits keep the conversion to an integer defined for huge coordinates and leave room
        // for the cell offsets of one added later. The negated comparison also sends NaN here;
        // such a vertex matches nothing below and stays its own representative.
        if (!(c > -1e15))
            return std::int64_t(-1e15);
        if (!(c < 1e15))
            return std::int64_t(1e15);
        return std::int64_t(c);
    };
    // Different cells may hash to the same key. That costs extra comparisons but cannot weld wrong
    // vertices, because each candidate's position is tested before it is accepted.
    auto keyOf = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        std::uint64_t h = std::uint64_t(x) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= std::uint64_t(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return h;
    };
    std::unordered_multimap<std::uint64_t, std::uint32_t> grid;
    grid.reserve(vertices.size());
    const double eps2 = exact ? 0.0 : double(epsilon) * double(epsilon);
    for (std::uint32_t i = 0; i < vertices.size(); ++i) {
        const Vec3 p = vertices[i].position;
        const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
        std::uint32_t found = i;
        // Equal coordinates fall into the same cell, so exact mode searches one cell. Otherwise
        // two points within epsilon differ by at most one cell on each axis, because a cell is one
        // epsilon wide.
        const int reach = exact ? 0 : 1;
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz) {
                    auto range = grid.equal_range(keyOf(cx + dx, cy + dy, cz + dz));
                    for (auto it = range.first; it != range.second; ++it) {
                        const Vec3 q = vertices[it->second].position;
                        const double ex = double(p.x) - q.x, ey = double(p.y) - q.y, ez = double(p.z) - q.z;
                        const double d2 = ex * ex + ey * ey + ez * ez;
                        const bool same = exact ? (p.x == q.x && p.y == q.y && p.z == q.z) : d2 <= eps2;
                        // The candidate's representative is taken, not its index, so welding can
                        // chain: with epsilon 1 and x = 0, 0.8, 1.6 in that order, the third
                        // vertex matches the second and inherits representative 0, though it lies
                        // 1.6 from vertex 0.
                        if (same && rep[it->second] < found)
                            found = rep[it->second];
                    }
                }
        rep[i] = found;
        // The vertex enters the grid after its own search, so it is compared with earlier vertices
        // alone and its representative never exceeds its own index. Representatives already
        // assigned are not revised.
        grid.emplace(keyOf(cx, cy, cz), i);
    }
    return rep;
}

} // namespace

// Each directed edge looks for a waiting edge that runs the opposite way between the same welded
// points; if there is none, it waits itself. For faces (0,1,2) and (0,2,3), edge 2 of face 0 waits
// as 2 to 0; edge 0 of face 1 runs 0 to 2, finds it, and entries 2 and 3 receive faces 1 and 0.
// Edges that run the same way do not pair.
std::vector<std::uint32_t> Mesh::generateAdjacency(float epsilon) const {
    const std::vector<std::uint32_t> point = weldPositions(vertices_, epsilon);
    const std::uint32_t faces = faceCount();
    std::vector<std::uint32_t> adjacency(std::size_t(faces) * 3, kNoNeighbour);
    // Edges waiting for their partner, keyed by (from point, to point).
    std::unordered_multimap<std::uint64_t, std::uint32_t> open;
    open.reserve(std::size_t(faces) * 3);
    auto key = [](std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; };
    for (std::uint32_t f = 0; f < faces; ++f) {
        for (std::uint32_t e = 0; e < 3; ++e) {
            const std::uint32_t a = point[indices_[3 * f + e]];
            const std::uint32_t b = point[indices_[3 * f + (e + 1) % 3]];
            // An edge whose ends weld to one point has no direction to match, so its entry stays
            // kNoNeighbour.
            if (a == b)
                continue;
            auto it = open.find(key(b, a));
            // The stored value is 3 * face + edge: dividing by three gives the face, and the value
            // itself is the adjacency entry to fill. A face is not paired with itself.
            if (it != open.end() && it->second / 3 != f) {
                adjacency[3 * f + e] = it->second / 3;
                adjacency[it->second] = f;
                // A matched edge is removed so that a further face on the same edge cannot
                // overwrite the pair.
                open.erase(it);
            } else {
                open.emplace(key(a, b), 3 * f + e);
            }
        }
    }
    return adjacency;
}

// ---- 4. Topology helpers -----------------------------------------------------------------------

namespace detail {

bool adjacencyIsValid(const Mesh& mesh, std::span<const std::uint32_t> adjacency) {
    if (adjacency.size() != std::size_t(mesh.faceCount()) * 3)
        return false;
    for (std::uint32_t n : adjacency)
        if (n != kNoNeighbour && n >= mesh.faceCount())
            return false;
    return true;
}

namespace {
double distance2(const Vec3& a, const Vec3& b) {
    const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
    return x * x + y * y + z * z;
}
} // namespace

// Adjacency decides which corners are joined; positions serve just to choose the matching edge and
// pair its ends, so no epsilon is needed. Joins are transitive across faces, and a vertex that no
// shared edge reaches represents itself.
std::vector<std::uint32_t> pointRepresentatives(const Mesh& mesh, std::span<const std::uint32_t> adjacency) {
    const auto idx = mesh.indices();
    const auto verts = mesh.vertices();
    DisjointSets sets(mesh.vertexCount());
    for (std::uint32_t f = 0; f < mesh.faceCount(); ++f) {
        for (std::uint32_t e = 0; e < 3; ++e) {
            const std::uint32_t g = adjacency[3 * f + e];
            if (g == kNoNeighbour || g == f)
                continue;
            // The edge of g that points back at f and lies where this edge lies (two faces can
            // be neighbours across more than one edge); without one the pair is not trusted.
            // Neighbours normally run the shared edge in opposite directions; the ends are paired
            // by distance so that a face wound the other way still joins the right corners.
            const std::uint32_t a0 = idx[3 * f + e], a1 = idx[3 * f + (e + 1) % 3];
            double bestGap = std::numeric_limits<double>::infinity();
            std::uint32_t join0 = 0, join1 = 0;
            bool found = false;
            for (std::uint32_t k = 0; k < 3; ++k) {
                if (adjacency[3 * g + k] != f)
                    continue;
                const std::uint32_t b0 = idx[3 * g + k], b1 = idx[3 * g + (k + 1) % 3];
                const double crossed = distance2(verts[a0].position, verts[b1].position) +
                                       distance2(verts[a1].position, verts[b0].position);
                const double straight = distance2(verts[a0].position, verts[b0].position) +
                                        distance2(verts[a1].position, verts[b1].position);
                // A tie counts as crossed, the pairing for faces wound alike. If f runs from x = 0
                // to 1 and g from 1 to 0, crossed is 0 and straight is 2, so the start of f's edge
                // joins the end of g's.
                const bool cross = !(straight < crossed);
                const double gap = cross ? crossed : straight;
                // The first candidate is accepted whatever its gap, so a gap that is infinite or
                // NaN still leaves a pair to join.
                if (!found || gap < bestGap) {
                    found = true;
                    bestGap = gap;
                    join0 = cross ? b1 : b0;
                    join1 = cross ? b0 : b1;
                }
            }
            if (!found)
                continue;
            sets.unite(a0, join0);
            sets.unite(a1, join1);
        }
    }
    std::vector<std::uint32_t> rep(mesh.vertexCount());
    for (std::uint32_t v = 0; v < rep.size(); ++v)
        rep[v] = sets.find(v);
    return rep;
}

} // namespace detail

// ---- 5. Cleaning for simplification ------------------------------------------------------------

HRESULT cleanMeshForSimplification(const Mesh& mesh, std::span<const std::uint32_t> adjacency,
                                   std::unique_ptr<Mesh>& out, std::vector<std::uint32_t>& adjacencyOut,
                                   std::string* error) {
    // The loops below use adjacency entries as array indices without further tests, so this check
    // must come first. Both outputs are untouched when it fails.
    if (!detail::adjacencyIsValid(mesh, adjacency)) {
        if (error)
            *error = "adjacency does not match the mesh";
        return E_INVALIDARG;
    }
    const auto srcIdx = mesh.indices();
    const auto srcAttr = mesh.attributes();
    // Vertices are only appended in what follows, never removed or reordered, so source indices
    // remain valid. Vertices that no remaining face uses are kept.
    std::vector<MeshVertex> vertices(mesh.vertices().begin(), mesh.vertices().end());

    // Faces that use one vertex twice have no area and no usable edges: they go.
    std::vector<std::uint32_t> newFace(mesh.faceCount(), kNoNeighbour);
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> attributes;
    for (std::uint32_t f = 0; f < mesh.faceCount(); ++f) {
        const std::uint32_t a = srcIdx[3 * f], b = srcIdx[3 * f + 1], c = srcIdx[3 * f + 2];
        if (a == b || b == c || a == c)
            continue;
        // The new number is the count of faces kept so far: if face 1 of three is dropped, faces 0
        // and 2 become 0 and 1.
        newFace[f] = std::uint32_t(attributes.size());
        indices.insert(indices.end(), {a, b, c});
        attributes.push_back(srcAttr[f]);
    }
    const std::uint32_t faces = std::uint32_t(attributes.size());
    std::vector<std::uint32_t> adj(std::size_t(faces) * 3, kNoNeighbour);
    for (std::uint32_t f = 0; f < mesh.faceCount(); ++f) {
        if (newFace[f] == kNoNeighbour)
            continue;
        for (std::uint32_t e = 0; e < 3; ++e) {
            const std::uint32_t g = adjacency[3 * f + e];
            // A dropped neighbour maps to kNoNeighbour through newFace, so the edge towards it
            // becomes a border. This needs the finished table, hence the second pass.
            adj[3 * newFace[f] + e] = g == kNoNeighbour ? kNoNeighbour : newFace[g];
        }
    }

    // Faces over the same three points wound against each other: the later one gets its own
    // vertices and the two stop being neighbours.
    {
        // The temporary mesh holds copies, and the points are worked out once, before any
        // separation. Faces separated later are therefore still compared by the points they had at
        // the start.
        Mesh current(vertices, indices, attributes, mesh.fvf());
        const std::vector<std::uint32_t> point = detail::pointRepresentatives(current, adj);
        // Points of every face as it was before any face got copies of its vertices.
        std::vector<std::array<std::uint32_t, 3>> facePoints(faces);
        for (std::uint32_t f = 0; f < faces; ++f)
            facePoints[f] = {point[indices[3 * f]], point[indices[3 * f + 1]], point[indices[3 * f + 2]]};
        std::map<std::array<std::uint32_t, 3>, std::vector<std::uint32_t>> bySet;
        auto setKey = [&](std::uint32_t f) {
            std::array<std::uint32_t, 3> p = facePoints[f];
            std::sort(p.begin(), p.end());
            return p;
        };
        // Rotating keeps the winding while making it comparable: (7,2,5) becomes (2,5,7) and
        // (5,2,7) becomes (2,7,5), which the test below recognises as opposite.
        auto orientation = [&](std::uint32_t f) {
            // The rotation of the corners that starts at the smallest point.
            std::array<std::uint32_t, 3> p = facePoints[f];
            std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
            return p;
        };
        for (std::uint32_t f = 0; f < faces; ++f) {
            auto& list = bySet[setKey(f)];
            const auto mine = orientation(f);
            bool separated = false;
            for (std::uint32_t g : list) {
                const auto theirs = orientation(g);
                const bool opposite = mine[0] == theirs[0] && mine[1] == theirs[2] && mine[2] == theirs[1];
                // When the last two points are equal, the triple reads the same both ways and
                // tells nothing about the winding, so such a face is not separated.
                if (!opposite || mine[1] == mine[2])
                    continue;
                // The link is cut in both faces, since a one-sided entry would leave the adjacency
                // asymmetric.
                for (std::uint32_t e = 0; e < 3; ++e) {
                    if (adj[3 * f + e] == g)
                        adj[3 * f + e] = kNoNeighbour;
                    if (adj[3 * g + e] == f)
                        adj[3 * g + e] = kNoNeighbour;
                }
                separated = true;
            }
            // Copies are made once, after the comparison with all earlier faces of the group,
            // however many of them were opposite. Links to faces outside the group stay in adj
            // although the indices now differ.
            if (separated) {
                for (std::uint32_t c = 0; c < 3; ++c) {
                    vertices.push_back(vertices[indices[3 * f + c]]);
                    indices[3 * f + c] = std::uint32_t(vertices.size() - 1);
                }
            }
            list.push_back(f);
        }
    }

    // Bowties: the faces around one vertex index fall into fans joined across edges through that
    // vertex; every fan after the first gets a copy of the vertex.
    {
        // The lists are built after the separation, so they hold the new vertex copies. The three
        // indices of a face are distinct by now, so a face appears at most once in a vertex's
        // list.
        std::vector<std::vector<std::uint32_t>> around(vertices.size());
        for (std::uint32_t f = 0; f < faces; ++f)
            for (std::uint32_t c = 0; c < 3; ++c)
                around[indices[3 * f + c]].push_back(f);
        // Copies appended by this loop lie beyond the limit and have no list in around. They need
        // no visit, as each serves a single fan.
        const std::size_t originalVertices = vertices.size();
        for (std::uint32_t v = 0; v < originalVertices; ++v) {
            const auto& fan = around[v];
            if (fan.size() < 2)
                continue;
            // The sets run over positions in the fan list, not over face numbers, which is why the
            // neighbour is first looked up in the list.
            detail::DisjointSets groups(fan.size());
            for (std::size_t i = 0; i < fan.size(); ++i) {
                const std::uint32_t f = fan[i];
                for (std::uint32_t e = 0; e < 3; ++e) {
                    // Edge e runs from corner e to corner e+1: it touches v when either is v.
                    if (indices[3 * f + e] != v && indices[3 * f + (e + 1) % 3] != v)
                        continue;
                    const std::uint32_t g = adj[3 * f + e];
                    if (g == kNoNeighbour)
                        continue;
                    auto it = std::find(fan.begin(), fan.end(), g);
                    // A neighbour that reaches this point through a different vertex index is not
                    // in the list, so it does not join groups here.
                    if (it != fan.end())
                        groups.unite(std::uint32_t(i), std::uint32_t(it - fan.begin()));
                }
            }
            std::unordered_map<std::uint32_t, std::uint32_t> copyOf; // group -> vertex index
            // The group of the first listed face keeps the original vertex. With faces 4, 5, 9, 10
            // in pairs 4-5 and 9-10, the groups are 0, 0, 2, 2: face 9 creates a copy and face 10
            // reuses it.
            const std::uint32_t first = groups.find(0);
            for (std::size_t i = 0; i < fan.size(); ++i) {
                const std::uint32_t grp = groups.find(std::uint32_t(i));
                if (grp == first)
                    continue;
                auto [it, fresh] = copyOf.emplace(grp, 0u);
                if (fresh) {
                    vertices.push_back(vertices[v]);
                    it->second = std::uint32_t(vertices.size() - 1);
                }
                // Only corners equal to v change, so the lists of vertices still to be visited
                // remain correct. The adjacency needs no update, because it names faces rather
                // than vertices.
                for (std::uint32_t c = 0; c < 3; ++c)
                    if (indices[3 * fan[i] + c] == v)
                        indices[3 * fan[i] + c] = it->second;
            }
        }
    }

    // The outputs are assigned last, after the final reads of the source mesh and its adjacency.
    out = std::make_unique<Mesh>(std::move(vertices), std::move(indices), std::move(attributes), mesh.fvf());
    adjacencyOut = std::move(adj);
    return S_OK;
}

} // namespace platform::gpu
