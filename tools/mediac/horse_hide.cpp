// The horse's pictures: the hide, painted from the sculpt itself (a bay
// coat, darker belly and black points, a dark muzzle, the form shown by
// ambient occlusion and by the curvature of the muscles), and the hair of
// its mane and tail.
#include "horse.h"

#include <algorithm>
#include <cmath>

namespace mediac {

namespace {

Colour mix(const Colour& a, const Colour& b, float t) { return lerp(a, b, clamp01(t)); }

// How much each tag shows at a surface point: the primitives near it, faded
// over their blend radii as the skin weights are.
void tagShares(const SdfModel& field, V3 p, float share[9])
{
    thread_local std::vector<float> each;
    field.distance(p, each);
    float dMin = 1e9f;
    for (size_t k = 0; k < each.size(); ++k)
        if (!field.primitives[k].carve)
            dMin = std::min(dMin, each[k]);
    float total = 0;
    std::fill(share, share + 9, 0.0f);
    for (size_t k = 0; k < each.size(); ++k) {
        const SdfPrimitive& prim = field.primitives[k];
        const float reach = std::max(0.3f, prim.blend);
        float w;
        if (prim.carve)
            w = 2 * (1 - smoothstep(-0.2f, 0.8f, each[k]));  // inside a carved hollow
        else
            w = 1 - smoothstep(0, reach, each[k] - dMin);
        share[prim.tag] += w;
        total += w;
    }
    for (int t = 0; t < 9; ++t)
        share[t] /= std::max(total, 1e-6f);
}

// Distance from p to the nearest primitive with the tag.
float tagDistance(const SdfModel& field, V3 p, int tag)
{
    float d = 1e9f;
    for (const SdfPrimitive& prim : field.primitives)
        if (prim.tag == tag)
            d = std::min(d, prim.distance(p));
    return d;
}

// Ambient occlusion from the field: how much of the space just outside the
// surface is taken by the body.
float occlusion(const SdfModel& field, V3 p, V3 n)
{
    float occ = 0, weight = 1;
    for (int i = 1; i <= 6; ++i) {
        const float h = 1.2f * float(i);
        occ += weight * std::max(0.0f, h - field.distance(p + n * h)) / h;
        weight *= 0.7f;
    }
    return clamp01(1 - 0.55f * occ);
}

// Mean curvature of the surface (positive where it bulges): the Laplacian of
// the distance, taken over a span that sees muscles, not hairs.
float bulge(const SdfModel& field, V3 p)
{
    const float e = 1.5f;
    float sum = -6 * field.distance(p);
    for (const V3& d : {V3{e, 0, 0}, V3{0, e, 0}, V3{0, 0, e}})
        sum += field.distance(p + d) + field.distance(p - d);
    return sum / (e * e);
}

}  // namespace

Image makeHorseHide(const RecipeLine& item)
{
    const int size = item.integer("size", 1024);
    const uint32_t seed = uint32_t(item.integer("seed", 41));
    const SdfModel field = horseSculpt();
    const int bake = size / 2;
    const float w = kHideMax.x - kHideMin.x, h = kHideMax.y - kHideMin.y;

    const Colour coat = rgb(0.43f, 0.21f, 0.10f), belly = rgb(0.25f, 0.13f, 0.07f);
    const Colour black = rgb(0.045f, 0.038f, 0.034f), horn = rgb(0.20f, 0.17f, 0.14f);
    const Colour muzzle = rgb(0.14f, 0.09f, 0.065f), eye = rgb(0.025f, 0.018f, 0.015f);
    const Colour nostril = rgb(0.06f, 0.04f, 0.035f);

    // The colour of the hide at a point of the body's surface.
    auto paint = [&](V3 p) {
        const float px = p.x, py = p.y;
        const V3 n = field.gradient(p);
        float share[9];
        tagShares(field, p, share);

        // The coat darkens under the belly and between the legs.
        Colour c = mix(belly, coat, smoothstep(-0.85f, 0.1f, n.y) * (0.6f + 0.4f * smoothstep(30, 44, py)));
        c = mix(c, muzzle, 0.8f * share[TagMuzzle] * smoothstep(78, 70, py + 0.3f * (px - 70)));
        // Black points: stockings up to the knees and hocks with a ragged
        // edge, the ear rims and tips, mane and tail.
        const float edge = 2.5f * fbm2(px * 0.15f, py * 0.15f, seed, 3);
        const float legs = smoothstep(27, 20, py + edge);
        const float ears = share[TagEar] * smoothstep(95, 99.5f, py + 0.8f * edge);
        // The crest under the mane is black wherever it comes near the surface.
        const float crest = 1 - smoothstep(0.3f, 2.0f, tagDistance(field, p, TagMane));
        // The dock is black where it leaves the croup, not on the croup around it.
        const float dock = smoothstep(0.45f, 0.85f, share[TagTail]);
        c = mix(c, black, std::max({legs, ears, crest, share[TagMane] + dock}));
        c = mix(c, horn, share[TagHoof] * smoothstep(3.6f, 3.0f, py));
        c = mix(c, eye, 1 - smoothstep(0.05f, 0.45f, tagDistance(field, p, TagEye)));
        c = mix(c, nostril, share[TagNostril]);

        // The form: occlusion in the hollows, a sheen on the bulges of
        // the muscles, the back lit a little more than the flanks.
        const float ao = occlusion(field, p, n);
        // (Capped low on the bulging side, so that small round features
        // such as the brows take no pale sheen of their own.)
        const float curve = std::clamp(bulge(field, p) - 0.12f, -0.5f, 0.2f);
        float shade = (0.45f + 0.55f * ao) * (1 + 0.35f * curve) * (1 + 0.08f * std::max(n.y, 0.0f));
        Colour lit{c.r * shade, c.g * shade, c.b * shade, 1};
        // The glint of the eye: a small pale spot on the eye itself, high
        // and to the front, not on the lid around it.
        const float onEye = 1 - smoothstep(0.01f, 0.06f, tagDistance(field, p, TagEye));
        if (onEye > 0) {
            const float facing = (0.3f * n.x + 0.35f * n.y + 0.89f * std::fabs(n.z)) / 0.994f;
            lit = mix(lit, rgb(0.62f, 0.58f, 0.55f), 0.85f * onEye * smoothstep(0.93f, 0.98f, facing));
        }
        return lit;
    };

    // Bake at half size: on the upper part each texel shows the body where
    // a ray from the near side first meets it, below that where the trunk's
    // other views see it.
    Image img(bake, bake, Colour{0, 0, 0, 0});
    const int sideRows = int(std::lround(kHideSideV * float(bake)));
    for (int y = 0; y < bake; ++y)
        for (int x = 0; x < bake; ++x) {
            const float u = (float(x) + 0.5f) / float(bake), v = (float(y) + 0.5f) / float(bake);
            V3 p;
            if (y < sideRows) {
                p.x = kHideMin.x + u * w;
                p.y = kHideMax.y - (float(y) + 0.5f) / float(sideRows) * h;
                if (!field.traceSide(p.x, p.y, 20, 0.02f, 0.05f, 300, &p.z))
                    continue;
            } else {
                const HideView* view = nullptr;
                for (const HideView& k : kHideViews)
                    if (u >= k.u0 && u <= k.u1 && v >= k.v0 && v <= k.v1)
                        view = &k;
                if (!view ||
                    !hideViewAt(field, *view,
                                view->lowU + (u - view->u0) / (view->u1 - view->u0) * (view->highU - view->lowU),
                                view->lowV + (v - view->v0) / (view->v1 - view->v0) * (view->highV - view->lowV), &p))
                    continue;
            }
            img.at(x, y) = paint(p);
        }

    // Spread the painted edge outwards over the empty texels, so that
    // filtering and smaller mip levels never fetch anything else.
    for (int round = 0; round < bake; ++round) {
        Image next = img;
        bool empty = false;
        for (int y = 0; y < bake; ++y)
            for (int x = 0; x < bake; ++x) {
                if (img.at(x, y).a > 0)
                    continue;
                Colour sum{0, 0, 0, 0};
                float n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= bake || sy >= bake || img.at(sx, sy).a <= 0)
                            continue;
                        const Colour& s = img.at(sx, sy);
                        sum = Colour{sum.r + s.r, sum.g + s.g, sum.b + s.b, 1};
                        n += 1;
                    }
                if (n > 0)
                    next.at(x, y) = Colour{sum.r / n, sum.g / n, sum.b / n, 1};
                else
                    empty = true;
            }
        img = std::move(next);
        if (!empty)
            break;
    }

    // Full size, with the fine grain of the hair laid along the body.
    Image out = resize(img, size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float grain = 0.05f * noise2(float(x) * 0.12f, float(y) * 0.7f, seed + 1) +
                                0.04f * fbm2(float(x) * 0.02f, float(y) * 0.02f, seed + 2, 3);
            Colour& c = out.at(x, y);
            c = Colour{clamp01(c.r * (1 + grain)), clamp01(c.g * (1 + grain)), clamp01(c.b * (1 + grain)), 1};
        }
    return out;
}

Image makeHorseHair(const RecipeLine& item)
{
    const int width = item.integer("width", 512), height = item.integer("height", 512);
    const uint32_t seed = uint32_t(item.integer("seed", 50));
    const int bandHeight = height / kHairBands;
    // The empty texels carry each band's own hair colour, so that filtering
    // at the strands' edges never darkens them.
    const Colour ground[kHairBands] = {rgb(0.07f, 0.05f, 0.04f), rgb(0.24f, 0.13f, 0.07f)};
    Image img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour& g = ground[std::min(y / bandHeight, kHairBands - 1)];
            img.at(x, y) = Colour{g.r, g.g, g.b, 0};
        }
    Rng rng(seed);
    // kHairLocks columns side by side in each band, each one lock: strands
    // that grow in one after another below its root (top), so that the root
    // has no hard edge, and end one after another towards a wispy point, the
    // longest in the middle. The mane's are black with a few lighter ones
    // among them; the tail's a warm dark brown, lighter towards the lock's
    // edges where the strands catch the light.
    const int column = width / kHairLocks;
    for (int band = 0; band < kHairBands; ++band)
        for (int lock = 0; lock < kHairLocks; ++lock) {
            const int strands = column * 3 / 2;
            const float reach = float(0.82 + 0.16 * rng.uniform());
            for (int s = 0; s < strands; ++s) {
                const float across = float(rng.range(-1, 1));
                const float middle = 1 - std::pow(std::fabs(across), 1.6f);
                // The tail's strands run nearly the whole lock, so that its
                // hair stays full down to the end.
                const float length = band == HairTail
                                         ? reach * (0.62f + 0.38f * middle) * float(0.82 + 0.18 * rng.uniform())
                                         : reach * (0.35f + 0.65f * middle) * float(0.7 + 0.3 * rng.uniform());
                const float root = float(0.2 * rng.uniform() * rng.uniform());
                const float shade = float(0.6 + 0.8 * rng.uniform());
                const float light = rng.uniform() < 0.12 ? float(1.5 + rng.uniform()) : 1.0f;
                const float sway = float(rng.range(-1.5, 1.5)), phase = float(rng.range(0, 6.28));
                const float strength = float(0.55 + 0.4 * rng.uniform());
                const float x0 = (float(lock) + 0.5f + 0.44f * across) * float(column);
                const float edge = smoothstep(0.4f, 0.95f, std::fabs(across));
                for (int y = 0; y < bandHeight; ++y) {
                    const float v = (float(y) + 0.5f) / float(bandHeight);
                    if (v > length)
                        break;
                    if (v < root)
                        continue;
                    // Strands draw together a little towards their ends.
                    const float cx = x0 - 0.15f * across * float(column) * v * v + sway * std::sin(v * 6 + phase) * v;
                    const float a =
                        strength * smoothstep(length, length - 0.25f, v) * smoothstep(root, root + 0.12f, v);
                    const float glint = 0.5f + 0.5f * std::sin(float(y) * 0.09f + phase);
                    const Colour strand =
                        band == HairMane
                            ? rgb(light * (0.065f * shade + 0.08f * glint), light * (0.05f * shade + 0.05f * glint),
                                  light * (0.04f * shade + 0.03f * glint))
                            : rgb(light * (1 + 0.8f * edge) * (0.18f * shade + 0.11f * glint),
                                  light * (1 + 0.8f * edge) * (0.095f * shade + 0.06f * glint),
                                  light * (1 + 0.7f * edge) * (0.05f * shade + 0.032f * glint));
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int x = int(std::floor(cx)) + dx;
                        if (x < lock * column || x >= (lock + 1) * column)
                            continue;
                        const float cover = std::max(0.0f, 1 - std::fabs(float(x) + 0.5f - cx) / 1.4f);
                        Colour& c = img.at(x, band * bandHeight + y);
                        const float add = a * cover;
                        const float total = c.a + add * (1 - c.a);
                        if (total > 0)
                            c = Colour{(c.r * c.a + strand.r * add * (1 - c.a)) / total,
                                       (c.g * c.a + strand.g * add * (1 - c.a)) / total,
                                       (c.b * c.a + strand.b * add * (1 - c.a)) / total, total};
                    }
                }
            }
        }
    return img;
}

}  // namespace mediac
