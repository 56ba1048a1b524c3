// The camera tracks: calm shots of the landscape, the horse, the oak and the
// sword, then the interlude's shots on the sword and its beam. Each track is
// checked against the ground, the models and the edge of the world, and its
// duration at its key-point speeds, so a change that breaks a shot fails the
// media build instead of showing on screen.
#include "models.h"
#include "mediac.h"

#include <algorithm>

namespace mediac {

namespace {

V3 bezier(const kformats::EvdPoint* p, float u)
{
    auto at = [&](int i) { return V3{p[i].position[0], p[i].position[1], p[i].position[2]}; };
    const float a = 1 - u;
    return at(0) * (a * a * a) + at(1) * (3 * u * a * a) + at(2) * (3 * u * u * a) + at(3) * (u * u * u);
}

kformats::EvdPoint key(V3 p, float speed, const V3* target)
{
    kformats::EvdPoint k;
    k.position = {p.x, p.y, p.z};
    k.speed = speed;
    if (target) {
        k.hasTarget = 1;
        k.target = {target->x, target->y, target->z};
    }
    return k;
}

kformats::EvdPoint control(V3 p)
{
    kformats::EvdPoint k;
    k.position = {p.x, p.y, p.z};
    return k;
}

// One shot: key points through `stops`, each looking at its target, the
// controls a third of the way along with a sideways bend.
struct Stop {
    V3 at;
    V3 target;
    float speed;
};

kformats::EvdTrack shot(const std::vector<Stop>& stops, V3 bend = {0, 0, 0})
{
    kformats::EvdTrack t;
    for (size_t i = 0; i < stops.size(); ++i) {
        t.points.push_back(key(stops[i].at, stops[i].speed, &stops[i].target));
        if (i + 1 < stops.size()) {
            const V3 a = stops[i].at, b = stops[i + 1].at;
            t.points.push_back(control(a + (b - a) * (1.0f / 3) + bend));
            t.points.push_back(control(a + (b - a) * (2.0f / 3) + bend));
        }
    }
    return t;
}

}  // namespace

std::vector<V3> sampleTrack(const kformats::EvdTrack& track, int perSegment)
{
    std::vector<V3> out;
    for (size_t s = 0; s + 3 < track.points.size(); s += 3)
        for (int k = 0; k <= perSegment; ++k)
            out.push_back(bezier(&track.points[s], float(k) / float(perSegment)));
    return out;
}

float trackSeconds(const kformats::EvdTrack& track)
{
    float seconds = 0;
    for (size_t s = 0; s + 3 < track.points.size(); s += 3) {
        float len = 0;
        V3 q = bezier(&track.points[s], 0);
        for (int k = 1; k <= 150; ++k) {
            const V3 n = bezier(&track.points[s], float(k) / 150);
            len += length(n - q);
            q = n;
        }
        // The speed runs linearly with distance from one key point to the next.
        const float v0 = std::max(track.points[s].speed, 0.01f), v1 = std::max(track.points[s + 3].speed, 0.01f);
        const float units = std::fabs(v1 - v0) < 1e-5f ? len / v0 : len / (v1 - v0) * std::log(v1 / v0);
        seconds += units / 10.0f;  // the scene's frame-time unit is 0.01 of its milliseconds: 100 ms
    }
    return seconds;
}

std::vector<kformats::EvdTrack> makeCameraTracks(const Landscape& land)
{
    const V3 sword{222.5f, 62.0f, 62.9f};
    const V3 swordTop{222.5f, 100.0f, 62.9f};
    const V3 beam{225.4f, 170.0f, 55.4f};
    const V3 horse{-422.2f, 78.0f, 7.4f};
    const V3 oak{-540.0f, 170.0f, 150.0f};
    const V3 valley{-60.0f, 10.0f, 60.0f};

    std::vector<kformats::EvdTrack> tracks;
    // 0-6: the landscape, the horse, the oak and the sword.
    tracks.push_back(shot({{{330, 120, -330}, sword, 1.6f}, {{60, 95, -280}, sword, 1.2f}}, {0, 10, -30}));
    tracks.push_back(shot({{{-250, 75, -170}, horse, 1.2f}, {{-270, 72, 20}, horse, 1.0f}}, {30, 0, 0}));
    tracks.push_back(shot({{{-250, 70, 380}, oak, 1.4f}, {{-230, 130, 90}, oak, 1.2f}}, {30, 10, 0}));
    tracks.push_back(shot({{{140, 55, -40}, swordTop, 1.0f}, {{320, 60, 10}, swordTop, 0.9f}}, {0, 0, -30}));
    tracks.push_back(shot({{{-140, 170, -460}, valley, 1.8f}, {{220, 180, -430}, valley, 1.6f}}));
    tracks.push_back(shot(
        {{{-330, 62, -110}, horse + V3{10, 10, 0}, 0.7f}, {{-290, 66, -10}, horse + V3{10, 10, 0}, 0.6f}}, {20, 0, 0}));
    tracks.push_back(shot(
        {{{-40, 60, 380}, sword, 2.0f}, {{100, 70, 250}, sword, 1.6f}, {{60, 80, 150}, swordTop, 1.2f}}, {0, 5, 20}));
    // 7-9: the interlude opens and closes on the sword and its beam.
    tracks.push_back(shot({{{360, 55, -50}, swordTop, 0.8f}, {{310, 190, -10}, beam, 0.7f}}, {0, 0, -20}));
    tracks.push_back(shot({{{90, 45, 110}, swordTop, 0.7f}, {{130, 150, 170}, beam, 0.6f}}, {-20, 0, 20}));
    tracks.push_back(shot({{{320, 260, -60}, beam, 1.0f}, {{330, 80, -20}, sword, 0.7f}}, {30, 0, 0}));
    // 10-15: interlude shots around the sword.
    tracks.push_back(shot({{{340, 70, 90}, swordTop, 0.7f}, {{250, 75, 190}, swordTop, 0.7f}}, {30, 0, 30}));
    tracks.push_back(shot({{{110, 120, 20}, swordTop, 0.6f}, {{150, 80, -50}, sword, 0.6f}}));
    tracks.push_back(shot({{{230, 220, -80}, swordTop, 1.1f}, {{140, 210, 150}, swordTop, 1.1f}}, {-40, 0, 0}));
    tracks.push_back(shot({{{300, 40, 150}, beam, 0.6f}, {{340, 45, 20}, beam, 0.6f}}, {20, 0, 0}));
    tracks.push_back(
        shot({{{100, 60, 80}, swordTop, 0.9f}, {{160, 50, 170}, sword, 0.9f}, {{260, 60, 170}, swordTop, 0.9f}},
             {0, 0, 15}));
    tracks.push_back(shot({{{370, 150, 60}, beam, 0.9f}, {{340, 110, 170}, swordTop, 0.8f}}, {20, 0, 0}));
    // 16: a spare shot over the meadow.
    tracks.push_back(shot({{{0, 80, 200}, valley, 1.2f}, {{-150, 90, 250}, horse, 1.2f}}));

    const std::vector<Obstacle> keepOut = obstacles();
    for (size_t i = 0; i < tracks.size(); ++i) {
        const float seconds = trackSeconds(tracks[i]);
        if (seconds < 8 || seconds > 25)
            throw Error("camera track " + std::to_string(i) + " lasts " + std::to_string(seconds) + " s");
        for (const V3& p : sampleTrack(tracks[i], 200)) {
            const std::string where = "camera track " + std::to_string(i) + " at (" + std::to_string(p.x) + ", " +
                                      std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
            if (std::fabs(p.x) > 540 || std::fabs(p.z) > 540 || p.y > 280)
                throw Error(where + " leaves the world");
            if (p.y < land.groundAt(p.x, p.z) + 12)
                throw Error(where + " is too near the ground");
            for (const Obstacle& o : keepOut)
                if (std::hypot(p.x - o.x, p.z - o.z) < o.radius && p.y > o.yMin && p.y < o.yMax)
                    throw Error(where + " passes through a model");
        }
    }
    return tracks;
}

}  // namespace mediac
