// The billboard forest: tree sprites towards the rim of the terrain, standing
// on the ground, clear of the meadows, the models and the camera's paths.
#include "models.h"
#include "mediac.h"

#include <algorithm>

namespace mediac {

std::vector<TreeSpot> makeForest(const Landscape& land, const std::vector<kformats::EvdTrack>& tracks)
{
    std::vector<V3> path;
    for (const auto& t : tracks) {
        const std::vector<V3> p = sampleTrack(t, 60);
        path.insert(path.end(), p.begin(), p.end());
    }
    const std::vector<Meadow> fields = meadows();
    const std::vector<Obstacle> keepOut = obstacles();
    Rng rng(4711);
    std::vector<TreeSpot> trees;
    for (int attempt = 0; attempt < 200000 && trees.size() < 160; ++attempt) {
        const float x = float(rng.range(-585, 585)), z = float(rng.range(-585, 585));
        if (std::max(std::fabs(x), std::fabs(z)) < 330)
            continue;  // the forest rings the open middle
        const float size = float(rng.range(25, 65));
        bool clear = true;
        for (const Meadow& m : fields)
            if (std::hypot(x - m.x, z - m.z) < m.radius + size * 0.5f)
                clear = false;
        for (const Obstacle& o : keepOut)
            if (std::hypot(x - o.x, z - o.z) < o.radius + size + 20)
                clear = false;
        for (const TreeSpot& t : trees)
            if (std::hypot(x - t.x, z - t.z) < (t.size + size) * 0.45f)
                clear = false;
        if (!clear)
            continue;
        // The base sits a little into the ground wherever the slope drops away.
        float base = land.groundAt(x, z);
        for (float a = 0; a < 6.283f; a += 0.785f)
            base = std::min(base, land.groundAt(std::clamp(x + size * 0.6f * std::cos(a), -599.0f, 599.0f),
                                                std::clamp(z + size * 0.6f * std::sin(a), -599.0f, 599.0f)));
        const float y = base - 1.0f + 1.5f * size;
        for (const V3& p : path)
            if (std::hypot(x - p.x, z - p.z) < size + 25 && p.y < y + 0.6f * size + 10)
                clear = false;
        if (!clear)
            continue;
        trees.push_back({x, y, z, size, int(rng.next() % 2)});
    }
    if (trees.size() < 140)
        throw Error("the forest found room for only " + std::to_string(trees.size()) + " trees");
    return trees;
}

}  // namespace mediac
