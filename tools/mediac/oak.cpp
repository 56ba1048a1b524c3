// The oak: a short, thick trunk on root buttresses whose boughs are grown by
// space colonisation into a broad crown, swept into tapered tubes that join
// their parents with a flared collar, and leaf cards at the ends of the
// branches. Its foot is the lowest point of the model, at the origin.
#include "oak.h"
#include "space_colonisation.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace mediac {

namespace {

constexpr float kPi = 3.14159265358979f;

// The crown the boughs grow into, and the leaf clusters fill.
const V3 kCrown{0, 335, 0};
const V3 kCrownRadii{225, 140, 225};
constexpr float kTrunkTop = 160;
constexpr float kTrunkRadius = 20;
// Branches thinner than this end in a leaf cluster instead of a tube.
constexpr float kTwigRadius = 3.0f;
// A bough narrows over its last few rings to this share of its radius.
constexpr size_t kTaperSteps = 3;
constexpr float kTwigEnd = 0.2f;
// Leaf clusters stand this far apart at least, at most kClustersPerClump in
// a clump; the clumps stand this far apart, among the twigs that lie at
// least kClumpDepth out in the crown.
constexpr float kClusterSpacing = 34;
constexpr float kClumpSpacing = 100;
constexpr float kClumpDepth = 0.6f;
constexpr int kClustersPerClump = 5;
// World units of bark picture around a bough and along it.
constexpr float kBarkAround = 45, kBarkAlong = 90;

struct Skeleton {
    std::vector<V3> p;
    std::vector<int> parent;
    std::vector<std::vector<int>> children;  // thickest first
    std::vector<float> r;
};

Skeleton growSkeleton()
{
    Rng rng(9001);
    // The trunk, leaning and wandering a little; the boughs grow out of it.
    std::vector<GrowthNode> start;
    for (int i = 0; i * 10 <= int(kTrunkTop); ++i) {
        const float y = float(i) * 10;
        start.push_back({{3.0f * std::sin(y * 0.012f), y, -2.0f * std::sin(y * 0.009f)}, i - 1});
    }
    // Attraction points fill a lumpy dome over the trunk, thinner inside
    // than near the surface so that the boughs reach out to the edge.
    std::vector<V3> points;
    while (points.size() < 1100) {
        const V3 d{float(rng.range(-1, 1)), float(rng.range(-1, 1)), float(rng.range(-1, 1))};
        const float len = length(d);
        if (len > 1 || len < 1e-3f)
            continue;
        const V3 n = d * (1 / len);
        // Big lumps, and smaller ones on them: the crown's masses.
        const float lump = 0.8f + 0.16f * noise3(n.x * 1.8f, n.y * 1.8f, n.z * 1.8f, 77) +
                           0.08f * noise3(n.x * 4.5f, n.y * 4.5f, n.z * 4.5f, 78);
        if (len > lump || (len < 0.5f && rng.uniform() < 0.7))
            continue;
        const V3 p{kCrown.x + d.x * kCrownRadii.x, kCrown.y + d.y * kCrownRadii.y, kCrown.z + d.z * kCrownRadii.z};
        if (p.y < 165)
            continue;
        points.push_back(p);
    }
    ColonisationParams params;
    params.influence = 110;
    params.kill = 22;
    params.step = 10;
    params.tropism = {0, 0.04f, 0};
    params.wander = 0.3f;
    params.seed = 9002;
    const std::vector<GrowthNode> nodes = colonise(start, points, params);

    Skeleton s;
    for (const GrowthNode& n : nodes) {
        s.p.push_back(n.p);
        s.parent.push_back(n.parent);
    }
    s.children.resize(nodes.size());
    for (size_t i = 1; i < nodes.size(); ++i)
        s.children[size_t(nodes[i].parent)].push_back(int(i));
    // Pipe model: a branch carries the section of all the branches beyond it.
    s.r.assign(nodes.size(), 1.0f);
    for (size_t i = nodes.size(); i-- > 0;) {
        if (s.children[i].empty())
            continue;
        float sum = 0;
        for (int c : s.children[i])
            sum += std::pow(s.r[size_t(c)], 2.4f);
        s.r[i] = std::pow(sum, 1 / 2.4f);
    }
    const float scale = kTrunkRadius / s.r[0];
    for (size_t i = 0; i < nodes.size(); ++i) {
        s.r[i] *= scale;
        // The trunk narrows a little on its way up to the first boughs.
        if (i < start.size())
            s.r[i] *= 1.12f - 0.12f * s.p[i].y / kTrunkTop;
    }
    for (auto& c : s.children)
        std::stable_sort(c.begin(), c.end(), [&](int a, int b) { return s.r[size_t(a)] > s.r[size_t(b)]; });
    // Smooth the zig-zag of the growth steps: every node moves towards the
    // middle of its parent and its thickest child; the trunk stays.
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<V3> q = s.p;
        for (size_t i = start.size(); i < s.p.size(); ++i)
            if (!s.children[i].empty())
                q[i] = s.p[i] * 0.5f + (s.p[size_t(s.parent[i])] + s.p[size_t(s.children[i][0])]) * 0.25f;
        s.p = q;
    }
    return s;
}

// Parallel-transport frames along an axis, so the tube does not twist.
void frames(const std::vector<V3>& axis, std::vector<V3>& tangent, std::vector<V3>& normal, std::vector<V3>& binormal)
{
    const size_t n = axis.size();
    tangent.resize(n);
    normal.resize(n);
    binormal.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const V3 a = axis[i > 0 ? i - 1 : 0], b = axis[i + 1 < n ? i + 1 : n - 1];
        tangent[i] = normalise(b - a);
    }
    const V3 t0 = tangent[0];
    V3 n0 = cross(t0, std::fabs(t0.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0});
    normal[0] = normalise(n0);
    for (size_t i = 1; i < n; ++i) {
        const V3 prev = normal[i - 1];
        normal[i] = normalise(prev - tangent[i] * dot(prev, tangent[i]));
    }
    for (size_t i = 0; i < n; ++i)
        binormal[i] = cross(normal[i], tangent[i]);
}

// A tube along the limb's axis: `sides` around, bark coordinates that wrap
// a whole number of times, closed at its tip with a short cone, and at its
// start with a flat cap when `capStart`. `shape` scales the radius at a ring
// and an angle (buttresses).
void sweep(MeshBuilder& mesh, const OakLimb& limb, int sides, bool capStart,
           const std::function<float(size_t, float)>& shape)
{
    std::vector<V3> t, n, b;
    frames(limb.axis, t, n, b);
    if (capStart) {
        // The foot stands level on the ground.
        t[0] = {0, 1, 0};
        n[0] = normalise(n[0] - t[0] * dot(n[0], t[0]));
        b[0] = cross(n[0], t[0]);
    }
    const float around =
        std::max(1.0f, std::round(2 * kPi * limb.radius[std::min<size_t>(1, limb.radius.size() - 1)] / kBarkAround));
    std::vector<int> firsts;
    float along = 0;
    for (size_t i = 0; i < limb.axis.size(); ++i) {
        if (i > 0)
            along += length(limb.axis[i] - limb.axis[i - 1]);
        firsts.push_back(int(mesh.vertices.size()));
        for (int s = 0; s <= sides; ++s) {
            // The seam's two columns share their positions exactly.
            const float a = 2 * kPi * float(s % sides) / float(sides);
            const float r = limb.radius[i] * (shape ? shape(i, a) : 1.0f);
            mesh.add(limb.axis[i] + (n[i] * std::cos(a) + b[i] * std::sin(a)) * r, around * float(s) / float(sides),
                     along / kBarkAlong);
        }
    }
    for (size_t i = 0; i + 1 < limb.axis.size(); ++i)
        for (int s = 0; s < sides; ++s) {
            const int v0 = firsts[i] + s, v1 = v0 + 1, v2 = firsts[i + 1] + s, v3 = v2 + 1;
            mesh.tri(0, v0, v2, v1);
            mesh.tri(0, v1, v2, v3);
        }
    if (capStart) {
        const int centre = mesh.add(limb.axis[0], 0.5f * around, 0);
        for (int s = 0; s < sides; ++s)
            mesh.tri(0, centre, firsts[0] + s, firsts[0] + s + 1);
    }
    const size_t last = limb.axis.size() - 1;
    const int tip = mesh.add(limb.axis[last] + t[last] * (limb.radius[last] * 0.8f), 0.5f * around,
                             (along + limb.radius[last]) / kBarkAlong);
    for (int s = 0; s < sides; ++s)
        mesh.tri(0, tip, firsts[last] + s + 1, firsts[last] + s);
}

int sidesFor(float radius) { return std::clamp(int(std::lround(3 + radius * 0.55f)), 5, 12); }

struct Clump {
    V3 centre;
    float radius;
};

constexpr int kCardsPerCluster = 2;

struct Cluster {
    V3 centre;
    float size;
    int clump = -1;
    // Its cards: half their width, the axes of their planes, their pictures.
    float half = 0, aspect = 1;
    V3 axes[kCardsPerCluster][2];
    int variants[kCardsPerCluster] = {};
    bool boughEnd = false;  // added where a bough ended bare
};

struct OnAxis {
    float distance, radius;
    V3 at;
};

// The point of the limb's axis nearest p, its distance and the tube's radius there.
OnAxis nearestOnAxis(const OakLimb& limb, V3 p)
{
    OnAxis best{1e30f, 0, limb.axis[0]};
    for (size_t i = 0; i + 1 < limb.axis.size(); ++i) {
        const V3 a = limb.axis[i], ab = limb.axis[i + 1] - a;
        const float t = std::clamp(dot(p - a, ab) / std::max(dot(ab, ab), 1e-12f), 0.0f, 1.0f);
        const V3 at = a + ab * t;
        const float d = length(p - at);
        if (d < best.distance)
            best = {d, limb.radius[i] + (limb.radius[i + 1] - limb.radius[i]) * t, at};
    }
    return best;
}

}  // namespace

OakBuild buildOak()
{
    OakBuild build;
    GeneratedModel& m = build.model;
    m.emd.materials = {material("oak_bark.jpg"), material("oak_leaves.tga")};
    const Skeleton s = growSkeleton();
    auto kept = [&](int i) { return s.r[size_t(i)] >= kTwigRadius; };

    // Limbs: from the foot, each follows its thickest kept child; the other
    // kept children start limbs of their own at the fork. Thin branches
    // beyond the last kept node end in a leaf cluster there.
    std::vector<int> twigs;
    struct Start {
        int fork, first, parentLimb;
    };
    std::vector<Start> todo{{-1, 0, -1}};
    while (!todo.empty()) {
        const Start st = todo.back();
        todo.pop_back();
        OakLimb limb;
        limb.parent = st.parentLimb;
        const int index = int(build.limbs.size());
        std::vector<int> nodes;
        if (st.fork >= 0)
            nodes.push_back(st.fork);
        std::vector<bool> fork;
        for (int i = st.first;;) {
            nodes.push_back(i);
            int next = -1;
            bool forks = false;
            for (int c : s.children[size_t(i)])
                if (!kept(c)) {
                    // A twig, and all beyond it, carries leaves.
                    std::vector<int> stack{c};
                    while (!stack.empty()) {
                        const int k = stack.back();
                        stack.pop_back();
                        twigs.push_back(k);
                        for (int g : s.children[size_t(k)])
                            stack.push_back(g);
                    }
                } else if (next < 0) {
                    next = c;
                } else {
                    todo.push_back({i, c, index});
                    forks = true;
                }
            fork.push_back(forks);
            if (next < 0) {
                twigs.push_back(i);
                break;
            }
            i = next;
        }
        // Thin limbs need fewer rings: keep every other node, the forks (where
        // other limbs start on the axis) and the last.
        const float firstRadius = s.r[size_t(nodes[st.fork >= 0 ? 1 : 0])];
        if (firstRadius < 12 && nodes.size() > 4) {
            std::vector<int> fewer;
            const size_t offset = st.fork >= 0 ? 1 : 0;  // the fork node has no entry in `fork`
            for (size_t k = 0; k < nodes.size(); ++k)
                if (k < 2 || k % 2 == 0 || k + 1 == nodes.size() || (k >= offset && fork[k - offset]))
                    fewer.push_back(nodes[k]);
            nodes = fewer;
        }
        for (int k : nodes) {
            limb.axis.push_back(s.p[size_t(k)]);
            limb.radius.push_back(s.r[size_t(k)]);
        }
        // The bough does not end in a cut where it gets too thin to keep:
        // over its last growth steps it narrows to a point among the leaves
        // of its end, as the twigs beyond it would.
        {
            float total = 0, along = 0;
            const size_t first =
                std::max<size_t>(1, limb.axis.size() > kTaperSteps ? limb.axis.size() - kTaperSteps : 1);
            for (size_t k = first; k < limb.axis.size(); ++k)
                total += length(limb.axis[k] - limb.axis[k - 1]);
            for (size_t k = first; k < limb.axis.size() && total > 0; ++k) {
                along += length(limb.axis[k] - limb.axis[k - 1]);
                limb.radius[k] *= 1 - (1 - kTwigEnd) * along / total;
            }
        }
        if (st.fork >= 0) {
            // The collar: the child's radius swells towards its parent and its
            // first ring lies on the parent's axis, well inside the parent.
            // Past the fork the parent narrows to its thickest child: the
            // collar stays well inside that too.
            const float parentRadius = std::min(s.r[size_t(st.fork)], s.r[size_t(s.children[size_t(st.fork)][0])]);
            const float collar = std::min(0.75f * parentRadius, 1.7f * limb.radius[1]);
            const float reach = std::max(parentRadius * 1.5f, 3 * limb.radius[1]);
            float along = 0;
            limb.radius[0] = collar;
            for (size_t k = 1; k < limb.axis.size(); ++k) {
                along += length(limb.axis[k] - limb.axis[k - 1]);
                const float f = std::max(0.0f, 1 - along / reach);
                limb.radius[k] += (collar - limb.radius[k]) * std::max(0.0f, f * f);
            }
        }
        build.limbs.push_back(limb);
    }

    // The foliage grows in clumps at the ends of the boughs, with sky
    // between them: the clumps' centres are picked among the outer twigs,
    // farthest from those already picked first, no two nearer than
    // kClumpSpacing, after the ends of the boughs. Twigs beyond every clump
    // stay bare.
    auto inCrown = [&](V3 p) {
        const V3 d = p - kCrown;
        return std::sqrt(d.x * d.x / (kCrownRadii.x * kCrownRadii.x) + d.y * d.y / (kCrownRadii.y * kCrownRadii.y) +
                         d.z * d.z / (kCrownRadii.z * kCrownRadii.z));
    };
    std::vector<Clump> clumps;
    {
        std::vector<V3> outer;
        for (int k : twigs)
            if (inCrown(s.p[size_t(k)]) > kClumpDepth)
                outer.push_back(s.p[size_t(k)]);
        std::vector<float> nearest(outer.size(), 1e30f);
        Rng clumpRng(9004);
        // Every bough that reaches out into the crown ends in a clump.
        for (size_t i = 1; i < build.limbs.size(); ++i) {
            const V3 tip = build.limbs[i].axis.back();
            bool near = inCrown(tip) < 0.45f;
            for (const Clump& c : clumps)
                near = near || length(c.centre - tip) < 0.6f * kClumpSpacing;
            if (near)
                continue;
            clumps.push_back({tip, kClumpSpacing * float(clumpRng.range(0.42, 0.55))});
            for (size_t k = 0; k < outer.size(); ++k)
                nearest[k] = std::min(nearest[k], length(outer[k] - tip));
        }
        size_t pick = 0;
        for (size_t i = 1; i < outer.size(); ++i)
            if (clumps.empty() ? outer[i].y > outer[pick].y : nearest[i] > nearest[pick])
                pick = i;
        while (!outer.empty() && nearest[pick] > kClumpSpacing) {
            clumps.push_back({outer[pick], kClumpSpacing * float(clumpRng.range(0.42, 0.55))});
            const V3 centre = outer[pick];
            for (size_t i = 0; i < outer.size(); ++i)
                nearest[i] = std::min(nearest[i], length(outer[i] - centre));
            pick = size_t(std::max_element(nearest.begin(), nearest.end()) - nearest.begin());
        }
    }
    // How far inside a clump a point lies: 0 at its centre, 1 on its
    // surface; clumps are rounder on top and flatter below. Also which one.
    auto inClump = [&](V3 p, int& which) {
        float best = 1e30f;
        for (size_t i = 0; i < clumps.size(); ++i) {
            const V3 d = p - clumps[i].centre;
            const float dy = d.y < 0 ? d.y / 0.7f : d.y;
            const float f = std::sqrt(d.x * d.x + dy * dy + d.z * d.z) / clumps[i].radius;
            if (f < best)
                best = f, which = int(i);
        }
        return best;
    };

    // Leaf clusters: those at the twigs inside a clump first (the tips
    // first, then the twigs farthest out), then more over the clump's outer
    // part until it holds its share; no two too near each other.
    std::stable_sort(twigs.begin(), twigs.end(), [&](int a, int b) {
        const bool tipA = s.children[size_t(a)].empty(), tipB = s.children[size_t(b)].empty();
        if (tipA != tipB)
            return tipA;
        return inCrown(s.p[size_t(a)]) > inCrown(s.p[size_t(b)]);
    });
    std::vector<Cluster> clusters;
    std::vector<int> perClump(clumps.size(), 0);
    auto place = [&](V3 p, int clump) {
        for (const Cluster& c : clusters)
            if (length(c.centre - p) < kClusterSpacing)
                return;
        Cluster c;
        c.centre = p;
        c.size = kClusterSpacing;
        c.clump = clump;
        clusters.push_back(c);
        ++perClump[size_t(clump)];
    };
    for (int k : twigs) {
        const V3 p = s.p[size_t(k)];
        int clump = -1;
        if (!clumps.empty() && inClump(p, clump) < 1 && perClump[size_t(clump)] < kClustersPerClump)
            place(p, clump);
    }
    Rng fill(9005);
    for (size_t i = 0; i < clumps.size(); ++i)
        for (int tries = 0; tries < 60 && perClump[i] < kClustersPerClump; ++tries) {
            const V3 d{float(fill.range(-1, 1)), float(fill.range(-0.7, 1)), float(fill.range(-1, 1))};
            const float len = length(d);
            if (len > 1 || len < 0.4f)
                continue;
            const V3 p = clumps[i].centre + d * clumps[i].radius;
            // Not on the clump's side towards the trunk, where other clumps shade it.
            if (inCrown(p) < inCrown(clumps[i].centre) - 0.12f)
                continue;
            place(p, int(i));
        }
    // Every bough ends among leaves: one whose end no cluster hides gets a
    // cluster of its own just beyond it, lit as the clump nearest it.
    for (size_t i = 1; i < build.limbs.size() && !clumps.empty(); ++i) {
        const OakLimb& limb = build.limbs[i];
        const V3 tip = limb.axis.back();
        bool hidden = false;
        for (const Cluster& c : clusters)
            hidden = hidden || length(c.centre - tip) < 0.6f * kClusterSpacing;
        if (hidden)
            continue;
        const V3 along = limb.axis.size() > 1 ? normalise(tip - limb.axis[limb.axis.size() - 2]) : V3{0, 1, 0};
        Cluster c;
        c.centre = tip + along * (0.25f * kClusterSpacing);
        c.size = kClusterSpacing;
        inClump(c.centre, c.clump);
        c.boughEnd = true;
        clusters.push_back(c);
    }

    MeshBuilder mesh;
    mesh.part = 0;
    std::vector<std::pair<int, int>> limbVertices;  // first vertex and count of each limb's tube
    for (size_t i = 0; i < build.limbs.size(); ++i) {
        const OakLimb& limb = build.limbs[i];
        const int first = int(mesh.vertices.size());
        if (i == 0) {
            // Root buttresses at the foot: five ridges that die away upwards.
            sweep(mesh, limb, 20, true, [&](size_t ring, float a) {
                const float y = limb.axis[ring].y;
                const float lobes = 0.38f * std::pow(std::max(0.0f, 1 - y / 36), 1.5f);
                const float ridge = 0.5f + 0.5f * std::cos(5 * a + 0.7f);
                return 1 + lobes * ridge * ridge * ridge + 0.05f * (0.5f + 0.5f * std::sin(3 * a + float(ring)));
            });
        } else {
            sweep(mesh, limb, sidesFor(limb.radius.size() > 1 ? limb.radius[1] : limb.radius[0]), false, {});
        }
        limbVertices.push_back({first, int(mesh.vertices.size()) - first});
    }

    // The crown's cards. Every camera sees the oak from the east and from
    // below its crown (it stands at the west edge of the world), so each
    // cluster shows two cards crossing at an angle, both turned towards the
    // cameras give or take a little: neither is ever seen edge-on as a thin
    // line, and a cluster still has depth as the camera passes.
    const V3 toCamerasWorld = normalise({0.82f, -0.57f, -0.07f});
    const V3 toCameras{toCamerasWorld.x * kOakPlacement.cosT - toCamerasWorld.z * kOakPlacement.sinT, toCamerasWorld.y,
                       toCamerasWorld.x * kOakPlacement.sinT + toCamerasWorld.z * kOakPlacement.cosT};
    const V3 across = normalise(cross(toCameras, V3{0, 1, 0}));
    Rng rng(9003), mirror(9004);
    for (Cluster& c : clusters) {
        // Clusters of uneven size that overlap their neighbours, so that the
        // crown reads as one mass with holes in it rather than a set of
        // rosettes side by side.
        c.half = c.size * float(rng.range(0.8, 1.4));
        // Wider than tall, or taller than wide: no two clusters the same shape.
        c.aspect = float(rng.range(0.7, 1.0));
        const float spread = float(rng.range(0.25, 0.4));
        for (int k = 0; k < kCardsPerCluster; ++k) {
            const V3 jitter{float(rng.range(-1, 1)), float(rng.range(-1, 1)), float(rng.range(-1, 1))};
            const V3 n = normalise(toCameras + across * (k == 0 ? spread : -spread) + jitter * 0.22f);
            // Turned about its normal at random, so that no two clusters look alike.
            const V3 e1 = normalise(cross(n, V3{0, 1, 0})), e2 = cross(n, e1);
            const float turn = float(rng.range(0, 2 * kPi));
            c.axes[k][0] = e1 * std::cos(turn) + e2 * std::sin(turn);
            c.axes[k][1] = cross(n, c.axes[k][0]);
            // Half the cards show their cluster mirrored: twice the outlines
            // from the same pictures.
            if (mirror.next() % 2)
                c.axes[k][0] = c.axes[k][0] * -1.0f;
            c.variants[k] = int(rng.next() % kOakLeafVariants);
        }
    }
    // The cards write depth where they are clear too, so a card drawn later
    // behind one drawn earlier loses that part, and the sky shows through the
    // clear rim of the nearer one. The clusters are stored back to front as
    // the cameras see them, so that a card's rim only ever passes over cards
    // already drawn.
    std::stable_sort(clusters.begin(), clusters.end(), [&](const Cluster& a, const Cluster& b) {
        return dot(a.centre, toCameras) < dot(b.centre, toCameras);
    });
    mesh.part = 1;
    struct EndCards {
        size_t first, last;  // the vertices of a bough end's cluster
        V3 middle;
    };
    std::vector<EndCards> endCards;
    for (const Cluster& c : clusters) {
        const Clump& clump = clumps[size_t(c.clump)];
        if (c.boughEnd)
            endCards.push_back({mesh.vertices.size(), 0, c.centre});
        for (int k = 0; k < kCardsPerCluster; ++k) {
            const V3 u = c.axes[k][0] * (2 * c.half), v = c.axes[k][1] * (2 * c.half * c.aspect);
            const Contour outline = oakLeafOutline(c.variants[k]);
            const Point origin = oakLeafCellOrigin(c.variants[k]);
            // Both faces, each a fan round the middle of the lobed outline.
            Contour around{{0.5f, 0.5f}};
            around.insert(around.end(), outline.begin(), outline.end());
            for (int face = 0; face < 2; ++face) {
                std::vector<int> ring;
                for (const Point& q : around) {
                    const V3 p = c.centre + u * (q.x - 0.5f) - v * (q.y - 0.5f);
                    const int index = mesh.add(p, origin.x + q.x * kOakLeafCellSize, origin.y + q.y * kOakLeafCellSize);
                    // Leaves are lit as their clump, round on the crown: light
                    // on its top, dark below, where the leaves above shade it.
                    const V3 d = p - clump.centre, e = p - kCrown;
                    const V3 outward =
                        normalise({e.x / (kCrownRadii.x * kCrownRadii.x), e.y / (kCrownRadii.y * kCrownRadii.y),
                                   e.z / (kCrownRadii.z * kCrownRadii.z)});
                    mesh.vertices[size_t(index)].n = normalise(d * (1.0f / clump.radius) + outward * 0.4f);
                    ring.push_back(index);
                }
                for (size_t j = 1; j < ring.size(); ++j) {
                    const int a = ring[j], b = ring[j + 1 < ring.size() ? j + 1 : 1];
                    if (face == 0)
                        mesh.tri(1, ring[0], a, b);
                    else
                        mesh.tri(1, ring[0], b, a);
                }
            }
        }
        if (c.boughEnd)
            endCards.back().last = mesh.vertices.size();
    }
    // The clusters at the bough ends stay inside the box of the rest of the
    // tree, which sets its size and place in the world: one that would reach
    // out of it is made smaller about its middle.
    {
        V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        std::vector<bool> isEnd(mesh.vertices.size(), false);
        for (const EndCards& e : endCards)
            for (size_t i = e.first; i < e.last; ++i)
                isEnd[i] = true;
        for (size_t i = 0; i < mesh.vertices.size(); ++i)
            if (!isEnd[i]) {
                const V3 p = mesh.vertices[i].p;
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        for (const EndCards& e : endCards) {
            // Its middle inside the box first, then its size.
            const V3 m{std::clamp(e.middle.x, lo.x, hi.x), std::clamp(e.middle.y, lo.y, hi.y),
                       std::clamp(e.middle.z, lo.z, hi.z)};
            for (size_t i = e.first; i < e.last; ++i)
                mesh.vertices[i].p = mesh.vertices[i].p + (m - e.middle);
            float f = 1;
            auto fit = [&](float p, float centre, float low, float high) {
                if (p > high && p > centre)
                    f = std::min(f, (high - centre) / (p - centre));
                if (p < low && p < centre)
                    f = std::min(f, (centre - low) / (centre - p));
            };
            for (size_t i = e.first; i < e.last; ++i) {
                const V3 p = mesh.vertices[i].p;
                fit(p.x, m.x, lo.x, hi.x);
                fit(p.y, m.y, lo.y, hi.y);
                fit(p.z, m.z, lo.z, hi.z);
            }
            for (size_t i = e.first; i < e.last; ++i)
                mesh.vertices[i].p = m + (mesh.vertices[i].p - m) * f;
        }
    }
    {
        // computeNormals below would merge the two faces' normals: keep ours.
        std::vector<V3> leafNormals;
        for (const MeshVertex& v : mesh.vertices)
            leafNormals.push_back(v.n);
        mesh.computeNormals();
        for (size_t i = 0; i < mesh.vertices.size(); ++i)
            if (mesh.vertices[i].part == 1)
                mesh.vertices[i].n = leafNormals[i];
    }
    // Where a bough leaves its parent, its normals turn towards the parent's
    // surface, so that the light runs on across the joint instead of
    // breaking at a crease.
    for (size_t i = 1; i < build.limbs.size(); ++i) {
        const OakLimb& parent = build.limbs[size_t(build.limbs[i].parent)];
        for (int j = 0; j < limbVertices[i].second; ++j) {
            MeshVertex& v = mesh.vertices[size_t(limbVertices[i].first + j)];
            const auto [d, r, at] = nearestOnAxis(parent, v.p);
            if (d < 1e-3f || d > 1.8f * r)
                continue;
            const float w = 1 - std::clamp((d - r) / (0.8f * r), 0.0f, 1.0f);
            v.n = normalise(v.n * (1 - 0.85f * w) + (v.p - at) * (0.85f * w / d));
        }
    }

    // The bark's triangles in the order that reuses the most vertices from
    // the cache; the leaves keep their order (see above). Then the vertices
    // in the order the triangles first use them.
    std::vector<unsigned> bark, leaves;
    for (const auto& t : mesh.groups[0])
        bark.insert(bark.end(), {unsigned(t[0]), unsigned(t[1]), unsigned(t[2])});
    for (const auto& t : mesh.groups[1])
        leaves.insert(leaves.end(), {unsigned(t[0]), unsigned(t[1]), unsigned(t[2])});
    meshopt_optimizeVertexCache(bark.data(), bark.data(), bark.size(), mesh.vertices.size());
    std::vector<unsigned> all = bark;
    all.insert(all.end(), leaves.begin(), leaves.end());
    std::vector<unsigned> remap(mesh.vertices.size());
    const size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), all.data(), all.size(), mesh.vertices.size());
    std::vector<MeshVertex> vertices(used);
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
        if (remap[i] != ~0u)
            vertices[remap[i]] = mesh.vertices[i];
    mesh.vertices = std::move(vertices);
    auto regroup = [&](const std::vector<unsigned>& indices, std::vector<std::array<int, 3>>& tris) {
        tris.clear();
        for (size_t i = 0; i < indices.size(); i += 3)
            tris.push_back({int(remap[indices[i]]), int(remap[indices[i + 1]]), int(remap[indices[i + 2]])});
    };
    regroup(bark, mesh.groups[0]);
    regroup(leaves, mesh.groups[1]);
    if (mesh.vertices.size() > 65535)
        throw Error("the oak has " + std::to_string(mesh.vertices.size()) +
                    " vertices, more than 16-bit indices reach");
    m.emd.objects.push_back(meshObject("Oak", mesh, {}));
    return build;
}

GeneratedModel makeOak()
{
    // The ground and the camera's keep-out zones are made around the oak
    // too: build it once.
    static const GeneratedModel oak = buildOak().model;
    return oak;
}

}  // namespace mediac
