// The crow's pictures: the plumage of its body, painted from the sculpt
// (overlapping feathers in rows with a blue-violet sheen over their outer
// halves, the long hackles of the throat, the glossy beak with its bristles, the eye
// with a glint, the scaled legs, the form shown by ambient occlusion), and
// its loose feathers with soft edges.
#include "crow.h"
#include "pictures.h"

#include <algorithm>
#include <cmath>

namespace mediac {

namespace {

// How much each tag shows at a surface point: the primitives near it, faded
// over their blend radii.
void tagShares(const SdfModel& field, V3 p, float share[CrowTagCount])
{
    thread_local std::vector<float> each;
    field.distance(p, each);
    float dMin = 1e9f;
    for (float d : each)
        dMin = std::min(dMin, d);
    float total = 0;
    std::fill(share, share + CrowTagCount, 0.0f);
    for (size_t k = 0; k < each.size(); ++k) {
        const SdfPrimitive& prim = field.primitives[k];
        const float w = 1 - smoothstep(0, std::max(0.15f, 0.5f * prim.blend), each[k] - dMin);
        share[prim.tag] += w;
        total += w;
    }
    for (int t = 0; t < CrowTagCount; ++t)
        share[t] /= std::max(total, 1e-6f);
}

float occlusion(const SdfModel& field, V3 p, V3 n)
{
    float occ = 0, weight = 1;
    for (int i = 1; i <= 5; ++i) {
        const float h = 0.6f * float(i);
        occ += weight * std::max(0.0f, h - field.distance(p + n * h)) / h;
        weight *= 0.7f;
    }
    return clamp01(1 - 0.5f * occ);
}

// Overlapping feathers seen side on, lying back like roof tiles: the feather
// showing at q (the one furthest forward of those that cover it) and how far
// out towards its rounded tip q lies (0 at its quill, 1 at its edge).
float scale(float x, float y, float size, float stretch, uint32_t seed, float* id)
{
    const float w = size, h = size * 0.62f * stretch;
    const int row = int(std::floor(y / h));
    float best = -1e9f, edge = 1;
    for (int j = row - 1; j <= row + 2; ++j) {
        const float shift = (j & 1) ? 0.5f * w : 0;
        const int col = int(std::floor((x - shift) / w));
        for (int i = col - 1; i <= col + 2; ++i) {
            const uint32_t hsh = hash32(uint32_t(i) * 73856093u ^ uint32_t(j) * 19349663u ^ seed);
            const float jx = (float(hsh & 255) / 255 - 0.5f) * 0.25f * w;
            const float jy = (float((hsh >> 8) & 255) / 255 - 0.5f) * 0.25f * h;
            const float cx = float(i) * w + shift + jx, cy = float(j) * h + jy;
            // Each feather reaches back (-x) and a little down from its quill.
            const float dx = (cx - x) / (0.95f * w), dy = (cy - y) / (0.75f * h * 1.6f);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < 1 && cx > best) {
                best = cx;
                edge = d;
                if (id)
                    *id = float((hsh >> 16) & 255) / 255;
            }
        }
    }
    return edge;
}

// The body's surface where a chart's ray first meets it facing the chart,
// passing through what turns away (the beak seen from in front of the
// throat, the toes below the belly): the mesh's triangles there take their
// picture from another chart.
bool findOnChart(const SdfModel& field, CrowChart chart, V3 origin, V3& p, V3& n)
{
    const V3 dir = crowChartAxis(chart) * -1.0f;
    float t = 0;
    for (int step = 0; step < 600 && t < 80; ++step) {
        const V3 q = origin + dir * t;
        const float d = field.distance(q);
        if (d > 0.01f) {
            t += std::max(d, 0.01f);
            continue;
        }
        const V3 g = field.gradient(q);
        const int nearest = field.nearest(q);
        const bool leg = nearest >= 0 && field.primitives[size_t(nearest)].tag == CrowLeg;
        if (dot(g, dir) < -0.3f && (chart == CrowSide || !leg)) {
            p = q;
            n = g;
            return true;
        }
        // Through to the far side of what it met.
        t += std::max(std::fabs(d), 0.05f);
        while (t < 80 && field.distance(origin + dir * t) < 0.02f)
            t += std::max(std::fabs(field.distance(origin + dir * t)), 0.05f);
    }
    return false;
}

// A colour painted as seen along each of the body's axes, blended by how
// much the surface (normal n) faces each: axis 0 along x (front, back), 1
// along y (top, bottom), 2 along z (the sides).
template <typename Paint>
Colour seen(V3 n, Paint paint)
{
    float w[3] = {std::pow(std::fabs(n.x), 4.0f), std::pow(std::fabs(n.y), 4.0f), std::pow(std::fabs(n.z), 4.0f)};
    // Faint shares are left out, the rest weighed up to one.
    const float most = std::max({w[0], w[1], w[2]});
    float total = 0;
    for (float& f : w)
        total += f = f < 0.02f * most ? 0 : f;
    Colour c{0, 0, 0, 1};
    for (int axis = 0; axis < 3; ++axis)
        if (w[axis] > 0) {
            const Colour part = paint(axis);
            const float f = w[axis] / total;
            c = Colour{c.r + part.r * f, c.g + part.g * f, c.b + part.b * f, 1};
        }
    return c;
}

}  // namespace

float crowFeatherWidth(float v, bool round)
{
    v = clamp01(v);
    if (round) {
        const float base = 0.55f + 0.45f * smoothstep(0, 0.25f, v);
        const float t = std::max(0.0f, (v - 0.45f) / 0.55f);
        return base * std::sqrt(std::max(0.0f, 1 - t * t));
    }
    const float base = 0.4f + 0.6f * smoothstep(0, 0.12f, v);
    const float t = std::max(0.0f, (v - 0.6f) / 0.4f);
    return base * std::sqrt(std::max(0.0f, 1 - t * t));
}

Image makeCrowPlumage(const RecipeLine& item)
{
    const int size = item.integer("size", 512);
    const uint32_t seed = uint32_t(item.integer("seed", 42));
    const SdfModel field = crowSculpt();

    const Colour black = rgb(0.11f, 0.11f, 0.14f), sheen = rgb(0.36f, 0.32f, 0.7f);
    const Colour gloss = rgb(0.4f, 0.4f, 0.6f);
    const Colour beak = rgb(0.12f, 0.12f, 0.13f), leg = rgb(0.1f, 0.095f, 0.095f);
    // Between the charts, where no triangle takes its picture from, the
    // plumage's own shade, for the mip levels to blend in.
    const Colour ground = lerp(black * 0.95f, sheen, 0.12f);
    Image img(size, size, Colour{ground.r, ground.g, ground.b, 1});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            CrowChart chart;
            V3 origin;
            if (!crowChartRay((float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size), chart, origin))
                continue;
            V3 p, n;
            if (!findOnChart(field, chart, origin, p, n))
                continue;
            float share[CrowTagCount];
            tagShares(field, p, share);
            const float px = p.x, py = p.y;

            // Plumage: small feathers on the head and the nape, larger on
            // the body, the two blended where they meet on the neck; each
            // seen from the axis the surface faces, so that the breast and
            // belly show overlapping contour feathers from the front and
            // below as the flanks do from the side.
            const float small = smoothstep(16.5f, 19.5f, py) * smoothstep(5.0f, 9.0f, px);
            const float barbs = 0.5f + 0.5f * std::sin((px * 5.5f + py * 3.5f + p.z * 4.5f) * 1.5f);
            // The sheen runs over the outer half of each feather, not only
            // along its edge (edges alone read as a net over the body), and
            // comes and goes in broad patches as the feathers lie.
            const float patch = 0.75f + 0.5f * noise2(px * 0.22f + p.z * 0.13f, py * 0.22f, seed + 11);
            auto feathered = [&](float e, float tone) {
                const float shade = (0.88f + 0.2f * e + 0.1f * (tone - 0.5f)) * (0.95f + 0.05f * barbs);
                return lerp(black * shade, sheen,
                            clamp01(patch * (0.24f * smoothstep(0.1f, 0.7f, e) + 0.3f * smoothstep(0.6f, 1.0f, e)) *
                                    (0.8f + 0.4f * barbs)));
            };
            auto plumage = [&](float size, float stretch, float lengthwise, uint32_t s) {
                return seen(n, [&](int axis) {
                    float id = 0;
                    const float e = axis == 2   ? scale(px * lengthwise, py, size, stretch, s, &id)
                                    : axis == 0 ? scale(py * lengthwise, p.z, size, stretch, s + 17, &id)
                                                : scale(px * lengthwise, p.z, size, stretch, s + 29, &id);
                    return feathered(e, id);
                });
            };
            Colour c = plumage(1.9f, 1, 1, seed);
            if (small > 0)
                c = lerp(c, plumage(0.9f, 1, 1, seed + 3), small);
            // The gloss of the plumage where it faces the sky (crown, nape,
            // back, shoulders): what the dusk light picks out on a black bird.
            c = lerp(c, gloss * (0.8f + 0.2f * barbs), 0.4f * smoothstep(0.15f, 0.85f, n.y));
            // The head and nape shine blue-violet all round, so that against
            // the darker neck and breast the head reads as a head.
            c = lerp(c, sheen * (0.85f + 0.3f * barbs), 0.3f * small * share[CrowPlumage]);
            // The throat's hackles: long, pointed, hanging down.
            if (share[CrowRuff] > 0)
                c = lerp(c, plumage(1.1f, 2.4f, 1.5f, seed + 7), share[CrowRuff]);

            // The beak: black but glossy. Its ridge and the side of the upper
            // mandible catch the sky in a grey-blue streak that runs out
            // towards the tip, so that it reads as a beak against the dark
            // head from the side and from the front; the lower mandible
            // shows a faint one along its side. Bristles over its base
            // reach forward.
            // The beak and the eyes are painted as the head is sculpted, level.
            const V3 level = crowHeadLevel(p);
            if (share[CrowBeak] > 0) {
                const float px = level.x, py = level.y;
                const float gape = 19.1f + kCrowHeadLift - (px - 17.4f) * 0.2f;
                const float ridge = 21.9f + kCrowHeadLift - (px - 17.4f) * 0.5f;
                const float up = clamp01((py - gape) / std::max(ridge - gape, 0.3f));  // 0 at the gape, 1 on the ridge
                const float below = clamp01((gape - py) / 1.6f);                       // 0 at the gape, 1 under the jaw
                const float alongBeak = clamp01((px - 17.4f) / 8.9f);
                const float out = smoothstep(0.0f, 0.12f, alongBeak) * (1 - smoothstep(0.8f, 1.0f, alongBeak));
                const float streak = smoothstep(0.2f, 0.5f, up) * (1 - smoothstep(0.85f, 1.0f, up)) * out;
                const float lower = smoothstep(0.1f, 0.3f, below) * (1 - smoothstep(0.5f, 0.8f, below)) * out;
                Colour bk = beak * (1 + 2.4f * smoothstep(0.3f, 0.9f, n.y) + 0.1f * noise2(px * 4, py * 4, seed + 3));
                bk = lerp(bk, rgb(0.62f, 0.67f, 0.82f),
                          clamp01(streak + 0.2f * lower + 0.5f * smoothstep(0.5f, 0.95f, n.y)));
                const float bristle = smoothstep(20.4f, 18.2f, px) *
                                      smoothstep(19.0f + kCrowHeadLift, 20.0f + kCrowHeadLift, py) *
                                      (0.5f + 0.5f * std::sin(py * 40 + px * 6));
                bk = lerp(bk, black * 1.3f, bristle);
                c = lerp(c, bk, share[CrowBeak]);
            }

            // The eye: a dark brown iris round a black pupil, and a glint.
            if (share[CrowEye] > 0) {
                const float px = level.x, py = level.y;
                const float er = std::hypot(px - kCrowEye.x, py - kCrowEye.y);
                Colour eye = lerp(rgb(0.015f, 0.012f, 0.012f), rgb(0.09f, 0.05f, 0.035f), smoothstep(0.35f, 0.55f, er));
                // The glint sits forward on the eye, where it also shows from the front.
                eye = lerp(eye, rgb(0.95f, 0.95f, 1.0f),
                           1 - smoothstep(0.14f, 0.26f, std::hypot(px - kCrowEye.x - 0.4f, py - kCrowEye.y - 0.35f)));
                c = lerp(c, eye, smoothstep(0.3f, 0.7f, share[CrowEye]));
            }

            // The legs and toes: scaled, grey-black.
            const float scute =
                0.85f + 0.15f * smoothstep(0.2f, 0.5f, std::fabs(std::fmod(py * 2.2f + 10, 1.0f) - 0.5f));
            c = lerp(c, leg * scute, share[CrowLeg]);

            const float light = 0.75f + 0.25f * occlusion(field, p, n);
            img.at(x, y) = Colour{clamp01(c.r * light), clamp01(c.g * light), clamp01(c.b * light), 1};
        }
    return img;
}

Image makeCrowFeather(const RecipeLine& item)
{
    const int size = item.integer("size", 256);
    const uint32_t seed = uint32_t(item.integer("seed", 43));
    const Colour black = rgb(0.11f, 0.11f, 0.14f), sheen = rgb(0.34f, 0.31f, 0.62f);
    Image img(size, size, Colour{0.11f, 0.11f, 0.14f, 0});
    const float half = 0.25f * float(size);  // pixels from rachis to the card's full width
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool round = x >= size / 2;
            const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
            const float along = (v - 0.02f) / 0.96f;
            const float across = (u - (round ? 0.75f : 0.25f)) / 0.25f;  // -1..1 over the card
            const float reach = 0.92f * crowFeatherWidth(along, round);
            const float a = std::fabs(across);
            // Soft over a pixel and a half at the vane's edge.
            float alpha = clamp01((reach - a) * half / 1.5f);
            if (along < 0 || along > 1)
                alpha = 0;
            // Barbs run from the rachis out and towards the tip; now and then
            // a few part, leaving a notch in the vane.
            const float t = a / std::max(reach, 1e-3f);
            const float phase = along * (round ? 30.0f : 55.0f) - t * 2.2f;
            const float barbs = 0.5f + 0.5f * std::sin(phase * 2 * 3.14159265f);
            const float split = smoothstep(0.82f, 0.95f, noise2(phase * 0.5f, across > 0 ? 1.0f : 7.0f, seed));
            alpha *= 1 - split * smoothstep(0.5f, 0.9f, t);
            const float rachis = 1 - smoothstep(0.02f, 0.06f, a);
            float shade = (0.8f + 0.25f * barbs) * (0.9f + 0.2f * t) * (1 - 0.3f * smoothstep(0.85f, 1.0f, t));
            Colour c = lerp(black * shade, sheen, smoothstep(0.25f, 0.95f, t) * (0.35f + 0.3f * barbs));
            c = lerp(c, rgb(0.14f, 0.135f, 0.14f), rachis * (round ? 0.3f : 0.7f));
            c.a = alpha;
            img.at(x, y) = c;
        }
    return img;
}

}  // namespace mediac
