// Progressive mesh: generation by quadric-error edge collapses, and level changes.
//   1. Quadrics
//   2. Builder state (points, wedges, faces)
//   3. Planning a collapse (legality, wedge mapping)
//   4. Applying a collapse and the priority queue
//   5. Final ordering of faces and vertices
//   6. Levels, clones
//
// Terms: a wedge is a vertex of the mesh (a position with its normal and texture coordinate); a
// point is a place on the surface, shared by every wedge that the adjacency joins there. Collapses
// move points; the wedges of the moved point are replaced by wedges of the target point.
#include "platform/gpu/mesh/ProgressiveMesh.h"

#include "platform/gpu/mesh/MeshTopology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

namespace platform::gpu {

namespace {

// ---- 1. Quadrics -------------------------------------------------------------------------------

using Vec3d = std::array<double, 3>;

Vec3d sub(const Vec3d& a, const Vec3d& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3d cross(const Vec3d& a, const Vec3d& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3d& a, const Vec3d& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double length(const Vec3d& a) {
    return std::sqrt(dot(a, a));
}

/// The symmetric 4x4 matrix of a sum of squared plane distances, upper triangle only.
struct Quadric {
    // The entries run along the rows of the upper triangle for a plane (a, b, c, d): aa, ab, ac,
    // ad, bb, bc, bd, cc, cd, dd. addPlane() and error() both rely on this order.
    std::array<double, 10> q{};

    /// Adds weight * (n.x + d)^2 for the plane with unit normal n through the point p.
    void addPlane(const Vec3d& n, const Vec3d& p, double weight) {
        // With d = -n.p, n.x + d is the signed distance of x from the plane. For n = (0, 0, 1) and
        // p = (5, 1, 2), d is -2 and only q[7] = 1, q[8] = -2 and q[9] = 4 are set at weight 1;
        // error() at z = 5 then gives 25 - 20 + 4 = 9, the square of the distance 3.
        const double a = n[0], b = n[1], c = n[2], d = -dot(n, p);
        const double v[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
        for (int i = 0; i < 10; ++i)
            q[i] += weight * v[i];
    }
    void add(const Quadric& o) {
        for (int i = 0; i < 10; ++i)
            q[i] += o.q[i];
    }
    double error(const Vec3d& p) const {
        const double x = p[0], y = p[1], z = p[2];
        // Off-diagonal products occur twice in the full matrix but are stored once, hence the
        // factors of 2.
        return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y +
               2 * q[5] * y * z + 2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
    }
};

// Boundaries must stay where they are. Seams are held closed by the collapse rules already; a
// light plane keeps their line from wandering.
constexpr double kBoundaryWeight = 1000.0;
constexpr double kSeamWeight = 1.0;
// A face whose normal turns further than this (cosine) in a collapse blocks it.
constexpr double kMinNormalCosine = 0.2;

// Serves as "no number yet", "no partner" and "not removed". As the largest value it compares
// above every collapse step, which finish() uses to sort survivors first.
constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();

} // namespace

// ---- 2. Builder state --------------------------------------------------------------------------

class ProgressiveBuilder {
public:
    // Sets up level 0 completely: points, live counts, quadrics and frozen points. The mesh is
    // held by reference and must outlive the builder, because planning and finish() still read it.
    ProgressiveBuilder(const Mesh& mesh, std::span<const std::uint32_t> adjacency) : mesh_(mesh) {
        const auto idx = mesh.indices();
        faceCount_ = mesh.faceCount();
        // A working copy that the collapses rewrite. The mesh's own indices stay as they are, and
        // finish() takes level 0 from them.
        wedgeCorners_.assign(idx.begin(), idx.end());
        const std::vector<std::uint32_t> rep = detail::pointRepresentatives(mesh, adjacency);
        // Compact point numbers.
        std::vector<std::uint32_t> pointOfRep(mesh.vertexCount(), kNever);
        pointOfWedge_.resize(mesh.vertexCount());
        // Points are numbered in the order their first wedge is met, and all wedges with one
        // representative share a number. For example, rep = {0, 1, 0, 3} gives pointOfWedge_ = {0,
        // 1, 0, 2}.
        for (std::uint32_t w = 0; w < mesh.vertexCount(); ++w) {
            std::uint32_t& p = pointOfRep[rep[w]];
            if (p == kNever) {
                p = std::uint32_t(pointPos_.size());
                const Vec3 pos = mesh.vertices()[rep[w]].position;
                pointPos_.push_back({pos.x, pos.y, pos.z});
            }
            pointOfWedge_[w] = p;
        }
        const std::size_t points = pointPos_.size();
        pointFaces_.resize(points);
        quadric_.resize(points);
        alivePoint_.assign(points, true);
        frozen_.assign(points, false);
        stamp_.assign(points, 0);
        faceAlive_.assign(faceCount_, true);
        faceRemovedAt_.assign(faceCount_, kNever);
        // Counts the corners that use each wedge. A wedge with no corner at the start is not live,
        // so it does not count towards a vertex target and finish() drops it.
        wedgeRefs_.assign(mesh.vertexCount(), 0);
        wedgeRemovedAt_.assign(mesh.vertexCount(), kNever);
        for (std::uint32_t c = 0; c < wedgeCorners_.size(); ++c)
            ++wedgeRefs_[wedgeCorners_[c]];
        for (std::uint32_t w = 0; w < mesh.vertexCount(); ++w)
            if (wedgeRefs_[w] > 0)
                ++liveWedges_;
        liveFaces_ = faceCount_;
        levelFaces_[0] = liveFaces_;
        levelWedges_[0] = liveWedges_;

        for (std::uint32_t f = 0; f < faceCount_; ++f) {
            const auto p = facePoints(f);
            for (std::uint32_t k = 0; k < 3; ++k)
                pointFaces_[p[k]].push_back(f);
            // A face with two corners at one point has no plane and would confuse the edge counts,
            // so its points are frozen and makePlan() refuses any collapse from or to them.
            if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) {
                for (std::uint32_t k = 0; k < 3; ++k)
                    frozen_[p[k]] = true;
                continue;
            }
            const Vec3d n =
                cross(sub(pointPos_[p[1]], pointPos_[p[0]]), sub(pointPos_[p[2]], pointPos_[p[0]]));
            // The cross product is twice the triangle's area, so half of it weights the plane by
            // area and large faces count for more than small ones. A face without area adds no
            // plane, which also avoids dividing by zero.
            const double area2 = length(n);
            if (area2 > 0) {
                const Vec3d unit{n[0] / area2, n[1] / area2, n[2] / area2};
                for (std::uint32_t k = 0; k < 3; ++k)
                    quadric_[p[k]].addPlane(unit, pointPos_[p[0]], area2 * 0.5);
            }
        }
        addEdgeConstraints();
    }

    /// Runs the collapses until the target is met or nothing more is allowed.
    void simplify(std::uint32_t minValue, SimplifyBy by) {
        target_ = minValue;
        by_ = by;
        // Gives each point its first candidate; after this, points are queued again only when
        // something near them changes or their planned collapse has become illegal.
        for (std::uint32_t p = 0; p < pointPos_.size(); ++p)
            refreshCandidate(p);
        while (!queue_.empty() && !targetReached()) {
            const Candidate c = queue_.top();
            queue_.pop();
            // The queue cannot remove entries from its middle, so outdated ones stay until they
            // reach the top. If a point was refreshed three times, only the entry carrying its
            // third stamp still counts.
            if (!alivePoint_[c.from] || c.stamp != stamp_[c.from])
                continue;
            Plan plan;
            // The plan is made anew because collapses further away may have changed the faces
            // around either end since the candidate was queued. If it fails now, the point gets
            // its next best allowed target.
            if (!makePlan(c.from, c.to, plan)) {
                refreshCandidate(c.from);
                continue;
            }
            // A collapse that would go below the target is dropped, but the loop goes on, since
            // another may remove less. With 11 live faces and a target of 10, a two-face collapse
            // is passed over while a one-face collapse at a boundary still fits.
            if (wouldOvershoot(plan)) {
                ++stamp_[c.from];
                continue;
            }
            apply(plan);
        }
    }

    void finish(ProgressiveMesh& pm);

private:
    // At most one entry per point is current: the cheapest collapse of `from` that was allowed
    // when it was queued.
    struct Candidate {
        double cost = 0;
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        std::uint32_t stamp = 0;
        bool operator<(const Candidate& o) const { return cost > o.cost; } // smallest on top
    };

    struct Plan {
        std::uint32_t from = 0, to = 0;
        std::vector<std::uint32_t> shared;                             // faces removed
        std::vector<std::uint32_t> moved;                              // faces whose corner moves
        std::vector<std::pair<std::uint32_t, std::uint32_t>> wedgeMap; // wedge of `from` -> of `to`
        std::vector<std::uint32_t> removedWedges;
    };

    // Goes through the working corners, so a face reports the target point as soon as apply() has
    // replaced its corner's wedge.
    std::array<std::uint32_t, 3> facePoints(std::uint32_t f) const {
        return {pointOfWedge_[wedgeCorners_[3 * f]], pointOfWedge_[wedgeCorners_[3 * f + 1]],
                pointOfWedge_[wedgeCorners_[3 * f + 2]]};
    }

    /// The live faces around a point (the stored list is pruned of dead faces on the way).
    const std::vector<std::uint32_t>& facesOf(std::uint32_t p) {
        auto& list = pointFaces_[p];
        // Being alive is enough of a test: a face leaves a live point only by being removed,
        // because when a face moves, its old point dies and that list is cleared. Duplicates come
        // from faces that touch one point with two corners.
        std::erase_if(list, [&](std::uint32_t f) { return !faceAlive_[f]; });
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }

    std::vector<std::uint32_t> neighbours(std::uint32_t p) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t f : facesOf(p))
            for (std::uint32_t q : facePoints(f))
                if (q != p)
                    out.push_back(q);
        // makePlan() intersects two of these lists, which needs them sorted and free of
        // duplicates.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    /// Planes through boundary and seam edges, upright on their face, keep those edges in place.
    void addEdgeConstraints() {
        struct EdgeUse {
            std::uint32_t face = 0;
            std::uint32_t wedgeA = 0, wedgeB = 0; // at the smaller and larger point
        };
        // The smaller point goes into the upper 32 bits of the key, so both directions of an edge
        // meet in one entry: 7 to 3 and 3 to 7 both become (3 << 32) | 7.
        std::unordered_map<std::uint64_t, std::vector<EdgeUse>> edges;
        for (std::uint32_t f = 0; f < faceCount_; ++f) {
            const auto p = facePoints(f);
            for (std::uint32_t k = 0; k < 3; ++k) {
                std::uint32_t a = p[k], b = p[(k + 1) % 3];
                std::uint32_t wa = wedgeCorners_[3 * f + k], wb = wedgeCorners_[3 * f + (k + 1) % 3];
                if (a == b)
                    continue;
                // The wedges are swapped along with the points, so wedgeA is at the smaller point
                // for every use and the seam test compares wedges at the same end.
                if (a > b) {
                    std::swap(a, b);
                    std::swap(wa, wb);
                }
                edges[(std::uint64_t(a) << 32) | b].push_back(EdgeUse{f, wa, wb});
            }
        }
        for (const auto& [key, uses] : edges) {
            const std::uint32_t a = std::uint32_t(key >> 32), b = std::uint32_t(key & 0xFFFFFFFFu);
            double weight = 0;
            if (uses.size() == 1) {
                weight = kBoundaryWeight;
            } else if (uses.size() == 2) {
                // The two faces meet in a seam when they use different wedges at either end of the
                // edge, or when their material ids differ.
                const bool seam = uses[0].wedgeA != uses[1].wedgeA || uses[0].wedgeB != uses[1].wedgeB ||
                                  mesh_.attributes()[uses[0].face] != mesh_.attributes()[uses[1].face];
                if (seam)
                    weight = kSeamWeight;
            } else {
                // More than two faces on one edge: not a surface the collapses can reason about.
                frozen_[a] = frozen_[b] = true;
                continue;
            }
            if (weight == 0)
                continue;
            const Vec3d edge = sub(pointPos_[b], pointPos_[a]);
            const double len = length(edge);
            // Distinct points may lie at the same position; such an edge has no direction to build
            // a plane from. The negated test also turns away NaN.
            if (!(len > 0))
                continue;
            for (const EdgeUse& use : uses) {
                const auto p = facePoints(use.face);
                const Vec3d n =
                    cross(sub(pointPos_[p[1]], pointPos_[p[0]]), sub(pointPos_[p[2]], pointPos_[p[0]]));
                // This vector lies in the face and is perpendicular to the edge. The plane it is
                // normal to contains the edge and the face normal, so sliding along the edge costs
                // nothing while leaving it sideways does.
                Vec3d up = cross(edge, n);
                const double upLen = length(up);
                if (!(upLen > 0))
                    continue;
                up = {up[0] / upLen, up[1] / upLen, up[2] / upLen};
                // Squared length scales like the area that weights the face planes, so their
                // balance does not depend on the size of the mesh. A boundary edge of length 2
                // left by 0.1 costs 1000 * 4 * 0.01 = 40.
                quadric_[a].addPlane(up, pointPos_[a], weight * len * len);
                quadric_[b].addPlane(up, pointPos_[a], weight * len * len);
            }
        }
    }

    // ---- 3. Planning a collapse ----------------------------------------------------------------

    bool makePlan(std::uint32_t from, std::uint32_t to, Plan& plan) {
        // Checks the rules in turn and fills the plan on the way, without changing corners or
        // counts. After false the plan may be half filled and must not be applied.
        if (from == to || !alivePoint_[from] || !alivePoint_[to] || frozen_[from] || frozen_[to])
            return false;
        plan = Plan{};
        plan.from = from;
        plan.to = to;
        // Copied, because neighbours(from) below runs facesOf() on the same stored list again.
        const std::vector<std::uint32_t> facesFrom = facesOf(from);
        for (std::uint32_t f : facesFrom) {
            const auto p = facePoints(f);
            if (p[0] == to || p[1] == to || p[2] == to)
                plan.shared.push_back(f);
            else
                plan.moved.push_back(f);
        }
        // No shared face means the points are not joined by an edge; more than two means the edge
        // is not part of a plain surface.
        if (plan.shared.empty() || plan.shared.size() > 2)
            return false;

        // A point on a boundary only slides along the boundary.
        const std::vector<std::uint32_t> ringFrom = neighbours(from);
        // Around an inner point each neighbour is reached through two faces. A neighbour found in
        // a single face marks an open edge, so `from` is on a boundary, and it may then move only
        // along an edge that itself has one face.
        bool fromOnBoundary = false;
        for (std::uint32_t n : ringFrom) {
            int uses = 0;
            for (std::uint32_t f : facesFrom) {
                const auto p = facePoints(f);
                uses += (p[0] == n || p[1] == n || p[2] == n) ? 1 : 0;
            }
            if (uses == 1)
                fromOnBoundary = true;
        }
        if (fromOnBoundary && plan.shared.size() != 1)
            return false;

        // Link condition: the only points next to both ends are the far corners of the shared faces.
        std::vector<std::uint32_t> opposite;
        for (std::uint32_t f : plan.shared)
            for (std::uint32_t q : facePoints(f))
                if (q != from && q != to)
                    opposite.push_back(q);
        std::sort(opposite.begin(), opposite.end());
        // Two shared faces with the same far corner lie back to back on the same three points, and
        // removing both would tear the surface.
        if (std::adjacent_find(opposite.begin(), opposite.end()) != opposite.end())
            return false;
        const std::vector<std::uint32_t> ringTo = neighbours(to);
        std::vector<std::uint32_t> common;
        std::set_intersection(ringFrom.begin(), ringFrom.end(), ringTo.begin(), ringTo.end(),
                              std::back_inserter(common));
        // Another common neighbour means the three points form a loop that is not a face; closing
        // it would pinch the surface together there.
        if (common != opposite)
            return false;

        // No moved face may fold over, collapse to a sliver or repeat a face around the target.
        const std::vector<std::uint32_t> facesTo = facesOf(to);
        for (std::uint32_t f : plan.moved) {
            auto p = facePoints(f);
            const Vec3d before =
                cross(sub(pointPos_[p[1]], pointPos_[p[0]]), sub(pointPos_[p[2]], pointPos_[p[0]]));
            for (auto& q : p)
                if (q == from)
                    q = to;
            const Vec3d after =
                cross(sub(pointPos_[p[1]], pointPos_[p[0]]), sub(pointPos_[p[2]], pointPos_[p[0]]));
            const double lb = length(before), la = length(after);
            // Both lengths are twice an area, so the sliver test is relative to the face's former
            // size. A face that already has no area is refused too, as it has no normal to
            // compare.
            if (!(la > 1e-12 * (lb + 1e-30)) || !(lb > 0))
                return false;
            // Both sides carry the factor lb * la, which saves normalising. A cosine of 0.2 is a
            // turn of about 78 degrees, measured from the face as it is before this collapse.
            if (dot(before, after) < kMinNormalCosine * lb * la)
                return false;
            auto sorted = p;
            std::sort(sorted.begin(), sorted.end());
            // On a closed tetrahedron with points 0 to 3, moving 0 onto 1 passes the link
            // condition, but face 0-2-3 would become 1-2-3, which already exists. Such a case is
            // stopped here at the latest. Sorting the corners makes the comparison ignore winding.
            for (std::uint32_t g : facesTo) {
                auto other = facePoints(g);
                std::sort(other.begin(), other.end());
                if (other == sorted)
                    return false;
            }
        }

        // Every wedge of the moved point must have a partner across the collapsed edge, so that
        // seams stay closed and texture coordinates do not jump.
        for (std::uint32_t f : facesFrom) {
            // Suppose `from` lies on a seam with wedges u and v. Moving along the seam, one shared
            // face uses u and the other v, so both find a partner. Moving off the seam, both
            // shared faces use u, v finds none, and the collapse is refused.
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::uint32_t w = wedgeCorners_[3 * f + k];
                if (pointOfWedge_[w] != from)
                    continue;
                if (std::any_of(plan.wedgeMap.begin(), plan.wedgeMap.end(),
                                [&](const auto& m) { return m.first == w; }))
                    continue;
                std::uint32_t partner = kNever;
                for (std::uint32_t g : plan.shared)
                    for (std::uint32_t j = 0; j < 3; ++j)
                        if (wedgeCorners_[3 * g + j] == w)
                            for (std::uint32_t i = 0; i < 3; ++i)
                                if (pointOfWedge_[wedgeCorners_[3 * g + i]] == to)
                                    partner = wedgeCorners_[3 * g + i];
                if (partner == kNever)
                    return false;
                plan.wedgeMap.emplace_back(w, partner);
            }
        }

        // With texture coordinates, no moved face may turn over or flatten in texture space
        // either (around a pole of a mapping, moving the pole would smear its texels).
        if (mesh_.fvf() & kFvfTex1) {
            // The moved corner takes its partner's texture coordinate, since vertices are never
            // rewritten; the face is therefore tested with the coordinates it would really get.
            for (std::uint32_t f : plan.moved) {
                std::array<Vec2, 3> before, after;
                for (std::uint32_t k = 0; k < 3; ++k) {
                    const std::uint32_t w = wedgeCorners_[3 * f + k];
                    before[k] = mesh_.vertices()[w].texCoord;
                    after[k] = mesh_.vertices()[pointOfWedge_[w] == from ? mapped(plan, w) : w].texCoord;
                }
                auto area = [](const std::array<Vec2, 3>& t) {
                    return (double(t[1].x) - t[0].x) * (double(t[2].y) - t[0].y) -
                           (double(t[1].y) - t[0].y) * (double(t[2].x) - t[0].x);
                };
                const double b = area(before), a = area(after);
                // The signed area must keep its sign. Faces that had no area in texture space
                // before have no orientation to lose and pass.
                if ((b > 0 && !(a > 0)) || (b < 0 && !(a < 0)))
                    return false;
            }
        }

        // Wedges left without a corner afterwards.
        std::vector<std::pair<std::uint32_t, int>> delta; // (wedge, change of its corner count)
        // Adds up the corner changes without touching wedgeRefs_. A wedge used by two shared faces
        // and one moved face gets -1 three times; with a count of 3 it ends at 0 and is removed.
        // Wedges of `to` and of the far corners can run out in the same way.
        for (std::uint32_t f : plan.shared)
            for (std::uint32_t k = 0; k < 3; ++k)
                delta.emplace_back(wedgeCorners_[3 * f + k], -1);
        for (std::uint32_t f : plan.moved)
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::uint32_t w = wedgeCorners_[3 * f + k];
                if (pointOfWedge_[w] != from)
                    continue;
                delta.emplace_back(w, -1);
                delta.emplace_back(mapped(plan, w), 1);
            }
        // Brings all entries of one wedge together so that the loop can sum them in one pass.
        std::sort(delta.begin(), delta.end());
        for (std::size_t i = 0; i < delta.size();) {
            const std::uint32_t w = delta[i].first;
            int sum = 0;
            for (; i < delta.size() && delta[i].first == w; ++i)
                sum += delta[i].second;
            // Removal is final: partners are read from corners of live faces, so a wedge whose
            // count has reached 0 cannot be chosen again. The prefix order of the vertices depends
            // on this.
            if (wedgeRefs_[w] > 0 && int(wedgeRefs_[w]) + sum == 0)
                plan.removedWedges.push_back(w);
        }
        std::sort(plan.removedWedges.begin(), plan.removedWedges.end());
        return true;
    }

    // Wedges outside the map, that is those of other points, come back unchanged.
    static std::uint32_t mapped(const Plan& plan, std::uint32_t w) {
        for (const auto& m : plan.wedgeMap)
            if (m.first == w)
                return m.second;
        return w;
    }

    double cost(std::uint32_t from, std::uint32_t to) const {
        // The joined quadric is measured at the position of `to`, where the point lands, so the
        // two directions of an edge generally differ in cost. Rounding can push the result
        // slightly below zero, hence the clamp.
        Quadric q = quadric_[from];
        q.add(quadric_[to]);
        return std::max(0.0, q.error(pointPos_[to]));
    }

    // ---- 4. Applying a collapse and the priority queue -----------------------------------------

    bool targetReached() const {
        return by_ == SimplifyBy::Faces ? liveFaces_ <= target_ : liveWedges_ <= target_;
    }

    bool wouldOvershoot(const Plan& plan) const {
        // Shared faces are all alive, and removed wedges all live, so neither subtraction can wrap
        // below zero.
        if (by_ == SimplifyBy::Faces)
            return liveFaces_ - plan.shared.size() < target_;
        return liveWedges_ - plan.removedWedges.size() < target_;
    }

    void refreshCandidate(std::uint32_t p) {
        // Raised before the early return, so that older queue entries become stale even when the
        // point gets no new candidate.
        ++stamp_[p];
        if (!alivePoint_[p] || frozen_[p])
            return;
        // Cheapest first; the first allowed collapse is the candidate.
        std::vector<std::pair<double, std::uint32_t>> options;
        for (std::uint32_t q : neighbours(p))
            options.emplace_back(cost(p, q), q);
        // Equal costs are ordered by point number, so ties resolve the same way each time.
        std::sort(options.begin(), options.end());
        Plan plan;
        for (const auto& [c, q] : options) {
            if (makePlan(p, q, plan)) {
                queue_.push(Candidate{c, p, q, stamp_[p]});
                return;
            }
        }
    }

    void apply(const Plan& plan) {
        // The level lists hold one entry per level, including level 0, so the first collapse is
        // step 1. A face or wedge removed at step k is absent from level k onwards.
        const std::uint32_t step = std::uint32_t(levelFaces_.size()); // collapses so far + 1
        // The plan must come from makePlan() on the present state, since its wedge map and removed
        // wedges rest on the current corners and counts. The corners of shared faces are left
        // alone and need no edit, because these faces drop out of the level's prefix.
        for (std::uint32_t f : plan.shared) {
            faceAlive_[f] = false;
            faceRemovedAt_[f] = step;
            for (std::uint32_t k = 0; k < 3; ++k)
                --wedgeRefs_[wedgeCorners_[3 * f + k]];
        }
        for (std::uint32_t f : plan.moved) {
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::uint32_t w = wedgeCorners_[3 * f + k];
                if (pointOfWedge_[w] != plan.from)
                    continue;
                const std::uint32_t to = mapped(plan, w);
                // Both wedges are recorded so that the edit can be played forwards and backwards.
                // Corner and wedge numbers are still those of the source mesh; finish() translates
                // them.
                edits_.push_back({3 * f + k, w, to});
                wedgeCorners_[3 * f + k] = to;
                --wedgeRefs_[w];
                ++wedgeRefs_[to];
            }
            pointFaces_[plan.to].push_back(f);
        }
        for (std::uint32_t w : plan.removedWedges)
            wedgeRemovedAt_[w] = step;
        alivePoint_[plan.from] = false;
        pointFaces_[plan.from].clear();
        // The target keeps the planes of every point merged into it, so error is measured against
        // the full mesh's faces rather than the already simplified ones.
        quadric_[plan.to].add(quadric_[plan.from]);
        liveFaces_ -= std::uint32_t(plan.shared.size());
        liveWedges_ -= std::uint32_t(plan.removedWedges.size());
        levelFaces_.push_back(liveFaces_);
        levelWedges_.push_back(liveWedges_);
        levelEditEnd_.push_back(std::uint32_t(edits_.size()));

        // The target's quadric and faces have changed, and with them the costs of its neighbours,
        // so all of them are queued afresh. This must follow the updates above, as it plans on the
        // new state.
        refreshCandidate(plan.to);
        for (std::uint32_t n : neighbours(plan.to))
            refreshCandidate(n);
    }

    const Mesh& mesh_;
    std::uint32_t faceCount_ = 0;
    std::vector<std::uint32_t> wedgeCorners_; // wedge per corner, as collapses change it
    // Fixed after construction: a wedge belongs to its point for good, and a collapse changes
    // which wedge a corner uses instead.
    std::vector<std::uint32_t> pointOfWedge_;
    std::vector<Vec3d> pointPos_;
    std::vector<std::vector<std::uint32_t>> pointFaces_;
    std::vector<Quadric> quadric_;
    std::vector<bool> alivePoint_;
    std::vector<bool> frozen_;
    std::vector<std::uint32_t> stamp_;
    std::vector<bool> faceAlive_;
    std::vector<std::uint32_t> faceRemovedAt_;
    std::vector<std::uint32_t> wedgeRefs_;
    std::vector<std::uint32_t> wedgeRemovedAt_;
    std::uint32_t liveFaces_ = 0;
    std::uint32_t liveWedges_ = 0;
    std::uint32_t target_ = 0;
    SimplifyBy by_ = SimplifyBy::Faces;
    std::priority_queue<Candidate> queue_;
    struct Edit {
        std::uint32_t corner = 0, from = 0, to = 0;
    };
    std::vector<Edit> edits_;
    // Starts with the entry for level 0, which the constructor overwrites; each collapse then
    // appends one entry to all three level lists, keeping them equally long.
    std::vector<std::uint32_t> levelFaces_ = {0};
    std::vector<std::uint32_t> levelWedges_ = {0};
    std::vector<std::uint32_t> levelEditEnd_ = {0};
};

// ---- 5. Final ordering of faces and vertices ---------------------------------------------------

void ProgressiveBuilder::finish(ProgressiveMesh& pm) {
    // Kept longest first: never removed, then removed by the last collapse, ... by the first.
    auto order = [](const std::vector<std::uint32_t>& removedAt, const std::vector<std::uint32_t>& items) {
        // With removedAt = {2, kNever, 1} the order is 1, 0, 2: level 1 uses the first two items
        // and level 2 only the first. That is how a count alone describes a level.
        std::vector<std::uint32_t> sorted = items;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return removedAt[a] > removedAt[b]; });
        return sorted;
    };
    std::vector<std::uint32_t> faces(faceCount_);
    for (std::uint32_t f = 0; f < faceCount_; ++f)
        faces[f] = f;
    std::vector<std::uint32_t> wedges;
    // Takes the wedges still in use and those a collapse removed. One that never had a corner
    // keeps kNever in newWedge, and no index or edit refers to it.
    for (std::uint32_t w = 0; w < wedgeRefs_.size(); ++w)
        if (wedgeRemovedAt_[w] != kNever || wedgeRefs_[w] > 0)
            wedges.push_back(w);
    const std::vector<std::uint32_t> faceOrder = order(faceRemovedAt_, faces);
    const std::vector<std::uint32_t> wedgeOrder = order(wedgeRemovedAt_, wedges);
    std::vector<std::uint32_t> newFace(faceCount_), newWedge(wedgeRefs_.size(), kNever);
    for (std::uint32_t i = 0; i < faceOrder.size(); ++i)
        newFace[faceOrder[i]] = i;
    for (std::uint32_t i = 0; i < wedgeOrder.size(); ++i)
        newWedge[wedgeOrder[i]] = i;

    pm.vertices_.clear();
    for (std::uint32_t w : wedgeOrder)
        pm.vertices_.push_back(mesh_.vertices()[w]);
    // The output starts at level 0, so the indices come from the untouched mesh and not from
    // wedgeCorners_, which is at the last level by now.
    const auto original = mesh_.indices();
    pm.indices_.assign(std::size_t(faceCount_) * 3, 0);
    pm.attributes_.assign(faceCount_, 0);
    for (std::uint32_t f = 0; f < faceCount_; ++f) {
        for (std::uint32_t k = 0; k < 3; ++k)
            pm.indices_[3 * newFace[f] + k] = newWedge[original[3 * f + k]];
        pm.attributes_[newFace[f]] = mesh_.attributes()[f];
    }
    pm.edits_.clear();
    pm.edits_.reserve(edits_.size());
    // Splits the corner number into face and position and renumbers only the face. Corner 17 is
    // position 2 of face 5; if that face is now number 1, the corner becomes 3 * 1 + 2 = 5.
    for (const Edit& e : edits_)
        pm.edits_.push_back({3 * newFace[e.corner / 3] + e.corner % 3, newWedge[e.from], newWedge[e.to]});
    pm.levelFaces_ = levelFaces_;
    pm.levelVertices_ = levelWedges_;
    pm.levelEditEnd_ = levelEditEnd_;
    pm.fvf_ = mesh_.fvf();
    pm.level_ = 0;
}

// ---- 6. Levels, clones -------------------------------------------------------------------------

HRESULT ProgressiveMesh::generate(const Mesh& mesh, std::span<const std::uint32_t> adjacency,
                                  std::uint32_t minValue, SimplifyBy by,
                                  std::unique_ptr<ProgressiveMesh>& out, std::string* error) {
    if (mesh.faceCount() == 0) {
        if (error)
            *error = "the mesh has no faces";
        return E_INVALIDARG;
    }
    if (!detail::adjacencyIsValid(mesh, adjacency)) {
        if (error)
            *error = "adjacency does not match the mesh";
        return E_INVALIDARG;
    }
    ProgressiveBuilder builder(mesh, adjacency);
    builder.simplify(minValue, by);
    auto pm = std::make_unique<ProgressiveMesh>();
    builder.finish(*pm);
    // Set only on success; after an error `out` still holds what the caller had in it.
    out = std::move(pm);
    return S_OK;
}

// `level` must be an index into the level lists. The work grows with the number of edits between
// the two levels, not with the size of the mesh.
void ProgressiveMesh::goToLevel(std::size_t level) {
    while (level_ < level) {
        ++level_;
        for (std::uint32_t i = levelEditEnd_[level_ - 1]; i < levelEditEnd_[level_]; ++i)
            indices_[edits_[i].corner] = edits_[i].to;
    }
    while (level_ > level) {
        // Undone in reverse, because several collapses may change one corner. If collapse 1 turned
        // 4 into 7 and collapse 2 turned 7 into 9, going back must write 7 first and 4 last.
        for (std::uint32_t i = levelEditEnd_[level_]; i > levelEditEnd_[level_ - 1]; --i)
            indices_[edits_[i - 1].corner] = edits_[i - 1].from;
        --level_;
    }
}

void ProgressiveMesh::setFaceCount(std::uint32_t faces) {
    // Counts fall with the level: take the last level that still has at least `faces`.
    const auto it = std::upper_bound(levelFaces_.begin(), levelFaces_.end(), faces, std::greater<>());
    // The search finds the first level with fewer than `faces`, and the one before it is wanted.
    // For counts {12, 10, 8, 7} and a request of 9 it finds index 2, so level 1 with 10 faces is
    // taken. A request above 12 gives level 0, and one of 7 or less the last level.
    const std::size_t level = it == levelFaces_.begin() ? 0 : std::size_t(it - levelFaces_.begin()) - 1;
    goToLevel(level);
}

void ProgressiveMesh::setVertexCount(std::uint32_t vertices) {
    // Works as in setFaceCount(). Each collapse leaves the wedges of the moved point without
    // corners, so the vertex counts fall at every level and the binary search holds.
    const auto it =
        std::upper_bound(levelVertices_.begin(), levelVertices_.end(), vertices, std::greater<>());
    const std::size_t level = it == levelVertices_.begin() ? 0 : std::size_t(it - levelVertices_.begin()) - 1;
    goToLevel(level);
}

HRESULT ProgressiveMesh::boundingSphere(BoundingSphere& out) const {
    // Uses only the current level's prefix of the vertices, so the result can change with the
    // level.
    return detail::boundingSphereOf(vertices(), out);
}

std::unique_ptr<ProgressiveMesh> ProgressiveMesh::clone() const {
    // The member-wise copy takes the edits and the current level along with the indices, which
    // have to match each other.
    return std::make_unique<ProgressiveMesh>(*this);
}

HRESULT ProgressiveMesh::cloneWithFvf(std::uint32_t fvf, std::unique_ptr<ProgressiveMesh>& out) const {
    // Pointers to the two private members are passed because the helper is not part of this class.
    return detail::cloneWithFvfOf(*this, fvf, out, &ProgressiveMesh::fvf_, &ProgressiveMesh::vertices_);
}

std::unique_ptr<Mesh> ProgressiveMesh::toMesh() const {
    // The three views cover just the current level, so the new mesh owns copies of those prefixes
    // and carries no other levels.
    const auto v = vertices();
    const auto i = indices();
    const auto a = attributes();
    return std::make_unique<Mesh>(std::vector<MeshVertex>(v.begin(), v.end()),
                                  std::vector<std::uint32_t>(i.begin(), i.end()),
                                  std::vector<std::uint32_t>(a.begin(), a.end()), fvf_);
}

} // namespace platform::gpu
