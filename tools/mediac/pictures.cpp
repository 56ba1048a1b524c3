// The picture generators: one function per kind of picture named in the
// pictures recipe, and the writer chosen by the output file's extension.
#include "pictures.h"
#include "crow.h"
#include "horse.h"
#include "oak.h"
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace mediac {

// Scales the three colour channels by s and leaves alpha unchanged. For example, {0.5, 0.4, 0.2,
// 0.7} * 0.5 gives {0.25, 0.2, 0.1, 0.7}. The sun slide relies on this when it multiplies rows by
// zero: the colour goes black but the opacity stays.
Colour operator*(const Colour& c, float s) { return Colour{c.r * s, c.g * s, c.b * s, c.a}; }

namespace {

constexpr float kPi = 3.14159265358979f;
// Multiplies degrees into radians, so 90 * kDeg is about 1.5708.
constexpr float kDeg = 0.017453292f;

// Recipe colours come in as plain RGB triples, so every colour read this way is opaque unless the
// caller passes another alpha.
Colour fromRgb(RecipeLine::Rgb c, float a = 1) { return Colour{c.r, c.g, c.b, a}; }

// Adds a blurred copy of `layer` (the glow) and the layer itself onto `img`.
void addGlow(Image& img, const Image& layer, float sigma, float strength)
{
    // The blur works on a copy so the layer itself stays sharp. Both are then added onto img by
    // index, so img and layer must have the same size. Nothing is blended and img's alpha is left
    // alone, which lets sums pass 1 until a caller clamps them.
    Image halo = layer;
    gaussianBlur(halo, sigma);
    for (size_t i = 0; i < img.px.size(); ++i) {
        const Colour& h = halo.px[i];
        const Colour& l = layer.px[i];
        // Worked example: layer red 0.8, halo red 0.3 and strength 1.6 add 0.8 + 0.48 = 1.28 to
        // the pixel. That is why every caller clamps afterwards.
        img.px[i].r += l.r + h.r * strength;
        img.px[i].g += l.g + h.g * strength;
        img.px[i].b += l.b + h.b * strength;
    }
}

// Clamps all four channels into [0,1]. Generators call it last, after glows, sun glows and shading
// that can overshoot.
void clampImage(Image& img)
{
    for (Colour& c : img.px) {
        c.r = clamp01(c.r), c.g = clamp01(c.g), c.b = clamp01(c.b), c.a = clamp01(c.a);
    }
}

// ---------------------------------------------------------------------------
// A view of the scene from its meadow, for the preview and dialog pictures:
// the sky function, a line of hills with forest and, in front, the horse.

Image sceneView(int w, int h, float yawDeg, float pitchDeg, float fovDeg, uint32_t seed, bool horse)
{
    Image img(w, h);
    SkyParams sky;
    sky.seed = seed;
    const float yaw = yawDeg * kDeg, pitch = pitchDeg * kDeg;
    // f is the focal length for the vertical field of view. At 70 degrees, tan(35°) ≈ 0.700, so f
    // ≈ 1.428, and a ray through the top edge (py = 1) points 35° above the forward direction.
    const float f = 1.0f / std::tan(fovDeg * kDeg * 0.5f);
    // Scaling the horizontal screen coordinate by the aspect ratio keeps pixels square. When w >
    // h, the horizontal field is wider than fovDeg.
    const float aspect = float(w) / float(h);
    // Camera basis: forward from yaw and pitch, right-handed screen on a left-handed world.
    const float fx = std::cos(pitch) * std::cos(yaw), fy = std::sin(pitch), fz = std::cos(pitch) * std::sin(yaw);
    // The right vector has no y component, so the horizon stays level whatever the yaw and pitch.
    const float rx = std::sin(yaw), rz = -std::cos(yaw);  // right: forward turned clockwise seen from above
    // The up vector is the forward vector turned a further 90° in pitch, so it is perpendicular to
    // both forward and right.
    const float ux = -std::sin(pitch) * std::cos(yaw), uy = std::cos(pitch), uz = -std::sin(pitch) * std::sin(yaw);
    // Maps a screen position in pixels (y downwards) to an unnormalised ray. px runs from -aspect
    // to aspect and py from 1 at the top to -1 at the bottom. For a 155×115 picture, the centre
    // (77.5, 57.5) gives px = py = 0, so d is just forward * f.
    auto direction = [&](float sx, float sy, float d[3]) {
        const float px = (2 * sx / w - 1) * aspect, py = 1 - 2 * sy / h;
        d[0] = fx * f + rx * px + ux * py;
        d[1] = fy * f + uy * py;
        d[2] = fz * f + rz * px + uz * py;
    };
    // Hills: the elevation of the skyline as a function of the screen column.
    std::vector<float> ridge(static_cast<size_t>(w)), forest(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        float d[3];
        // The skyline depends only on the column. Each column takes its azimuth from the ray
        // through the middle row and uses it for every row and subsample.
        direction(x + 0.5f, h * 0.5f, d);
        // The azimuth is measured in the horizontal xz plane and lies in -π..π, so the hills wrap
        // seamlessly as the yaw turns.
        const float az = std::atan2(d[2], d[0]);
        // Ridge and forest heights are compared below with el, the sine of a ray's elevation, so
        // they are in the same units.
        ridge[size_t(x)] = 0.035f + 0.05f * (fbm2(az * 3.0f, 0.5f, seed + 3, 4) * 0.5f + 0.5f);
        const float t = fbm2(az * 40.0f, 1.5f, seed + 5, 3);
        // The forest band only rises where t is positive. The |sin(az*140)| term repeats every
        // π/140 radians of azimuth (about 1.3°), which adds small regular tree-top bumps.
        forest[size_t(x)] =
            ridge[size_t(x)] + 0.018f * std::max(0.0f, t * 2.2f) + 0.008f * std::abs(std::sin(az * 140.0f));
    }
    // Each output pixel averages four subsamples at quarter-pixel offsets (0.25 and 0.75 in each
    // direction), which smooths the skyline's edges.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Colour acc{0, 0, 0, 0};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    float d[3];
                    direction(x + 0.25f + 0.5f * i, y + 0.25f + 0.5f * j, d);
                    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    // Normalising before taking the y component gives the sine of the elevation,
                    // which does not depend on f or on the screen position's length.
                    const float el = d[1] / len;
                    Colour c;
                    // The tests go in order: sky above the forest line, a flat dark band between
                    // the forest line and the ridge, and meadow below the ridge. Subsamples use
                    // their column's ridge and forest values.
                    if (el > forest[size_t(x)]) {
                        c = skyColour(d[0], d[1], d[2], sky);
                    } else if (el > ridge[size_t(x)]) {
                        c = rgb(0.05f, 0.06f, 0.07f);
                    } else {
                        // Meadow falling towards the viewer, warmer near the skyline.
                        const float t = smoothstep(-0.35f, ridge[size_t(x)], el);
                        c = lerp(rgb(0.05f, 0.07f, 0.04f), rgb(0.20f, 0.17f, 0.10f), t * t);
                    }
                    acc.r += c.r, acc.g += c.g, acc.b += c.b;
                }
            // Divides by the four subsamples. Alpha is set to 1 because acc.a is never added to.
            img.at(x, y) = Colour{acc.r / 4, acc.g / 4, acc.b / 4, 1};
        }
    if (horse) {
        // The horse is filled after the landscape so it covers it. Its scale comes from the
        // picture height, so it keeps the same proportion whatever the width.
        const float s = h * 0.42f;
        fillShape(img, scaled(horseShape(), w * 0.08f, h * 0.56f, s * 1.1f, s), rgb(0.03f, 0.025f, 0.03f));
    }
    return img;
}

// ---------------------------------------------------------------------------
// Ground and the tiled textures.

Image makeGround(const RecipeLine& item)
{
    // Every parameter can be overridden from the recipe line. The defaults give a 256-pixel
    // texture with eight noise cells across it.
    const int size = item.integer("size", 256);
    const uint32_t seed = uint32_t(item.integer("seed", 1));
    const int period = item.integer("period", 8);
    const Colour grass = fromRgb(item.colour("grass", {72 / 255.f, 88 / 255.f, 40 / 255.f}));
    const Colour dry = fromRgb(item.colour("dry", {120 / 255.f, 106 / 255.f, 58 / 255.f}));
    const Colour earth = fromRgb(item.colour("earth", {84 / 255.f, 62 / 255.f, 42 / 255.f}));
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // u and v span exactly `period` noise units across the picture, the same count passed
            // to fbm2 as its last argument.
            const float u = float(x) / size * period, v = float(y) / size * period;
            const float patches = fbm2(u, v, seed, 5, period) * 0.5f + 0.5f;
            const float dryness = fbm2(u * 1.7f + 3, v * 1.7f, seed + 9, 4, period * 1) * 0.5f + 0.5f;
            // x*0.5 spans size/2 units, matching the size/2 passed in. For blades, x spans size
            // units while y spans only size/4, so the blade noise is four times longer vertically
            // than across.
            const float fine = noise2(float(x) * 0.5f, float(y) * 0.5f, seed + 21, size / 2);
            const float blades = noise2(float(x) * 1.0f, float(y) * 0.25f, seed + 33, size);
            // Soft patches only: the picture repeats every few cells of the terrain.
            Colour c = lerp(grass, dry, 0.55f * smoothstep(0.4f, 0.8f, dryness));
            // Earth is laid over the grass/dry mix at up to 60% where the patch noise is high, so
            // bare spots sit on top of dry areas.
            c = lerp(c, earth, 0.6f * smoothstep(0.55f, 0.8f, patches));
            // The shade is centred at 0.82 and nudged by both fine noises. The result can exceed
            // 1, which the clamp after the loop catches.
            const float shade = 0.82f + 0.14f * fine + 0.10f * blades;
            img.at(x, y) = c * shade;
        }
    clampImage(img);
    return img;
}

Image makeSolid(const RecipeLine& item)
{
    // With no parameters, this gives an 8×8 opaque black picture.
    return Image(item.integer("width", 8), item.integer("height", 8), fromRgb(item.colour("colour", {0, 0, 0})));
}

Image makeGrass(const RecipeLine& item)
{
    const int size = item.integer("size", 128);
    const int count = item.integer("blades", 46);
    Rng rng(uint64_t(item.integer("seed", 5)));
    // Blades are drawn at twice the output size and averaged down by ss, which smooths their thin
    // edges.
    const int ss = 2;
    // Transparent pixels still carry a grass colour, so edges filtered against them fade towards
    // green rather than black.
    Image big(size * ss, size * ss, Colour{0.30f, 0.36f, 0.16f, 0});
    const float S = float(size * ss);
    for (int i = 0; i < count; ++i) {
        // The roots gather towards the middle of the tuft and the blades fan
        // out from there, so a tuft has no square outline.
        const float side = float(rng.range(-1, 1));
        const float base = (0.5f + 0.25f * side) * S;
        // Blade height is 55–97% of the picture, so every tip stays inside the picture's top.
        const float height = float(rng.range(0.55, 0.97)) * S;
        const float lean = (0.22f * side + float(rng.range(-0.1, 0.1))) * S;
        const float width = float(rng.range(0.018, 0.034)) * S;
        const float shade = float(rng.range(0.6, 1.1));
        const Colour c = lerp(rgb(0.22f, 0.30f, 0.10f), rgb(0.55f, 0.55f, 0.24f), float(rng.uniform())) * shade;
        // A tapered, curved blade: left edge up, right edge down.
        Contour blade;
        const int steps = 16;
        for (int k = 0; k <= steps; ++k) {
            const float t = float(k) / steps;
            // t runs from 0 at the root (bottom row) to 1 at the tip. lean*t² curves the blade
            // more towards the tip, and width*(1-t) tapers it to a point. For example, a
            // 0.03S-wide root is 0.015S wide at t = 0.5.
            const float x = base + lean * t * t - width * 0.5f * (1 - t);
            blade.push_back({x, S - height * t});
        }
        // The right edge is walked back from tip to root, so the contour closes without crossing
        // itself.
        for (int k = steps; k >= 0; --k) {
            const float t = float(k) / steps;
            const float x = base + lean * t * t + width * 0.5f * (1 - t);
            blade.push_back({x, S - height * t});
        }
        // The blade is drawn fully opaque; its colour comes from the random tint and shade above.
        fillShape(big, {blade}, Colour{c.r, c.g, c.b, 1});
    }
    Image img = downsample(big, ss);
    // This is the same seed the Rng was built from, reused here for the ragged root band.
    const uint32_t seed = uint32_t(item.integer("seed", 5));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Colour& p = img.at(x, y);
            // Darker towards the roots.
            const float shade = 0.6f + 0.4f * (1 - float(y) / size);
            p.r *= shade;
            p.g *= shade;
            p.b *= shade;
            // The roots fade into the ground over a ragged band, so the tuft
            // shows no straight lower edge where it stands on the terrain.
            const float band = size * (0.09f + 0.05f * noise2(x * 0.15f, 0.5f, seed));
            // The distance is measured up from the last row. That row gets alpha 0, and pixels
            // further up than the band keep their full alpha.
            p.a *= smoothstep(0.0f, band, float(size - 1 - y));
        }
    clampImage(img);
    return img;
}

// Trees for the sprites: the picture is framed so that the part inside the
// sprite's inset of 7/256 on every side holds the whole tree.
Image makeTree(const RecipeLine& item)
{
    const int size = item.integer("size", 256);
    const std::string kind = item.str("kind", "conifer");
    Rng rng(uint64_t(item.integer("seed", 11)));
    // The same seed feeds both the Rng that shapes the tree and the noise for the leaf texture.
    const uint32_t seed = uint32_t(item.integer("seed", 11));
    const int ss = 2;
    const float S = float(size * ss);
    // The inset is measured in supersampled pixels: 7/256 of S plus two output pixels. For size
    // 256, S = 512, giving 14 + 4 = 18 big pixels, or 9 output pixels. The tree is drawn between
    // left/right and top/bottom.
    const float inset = 7.0f / 256.0f * S + 2 * ss;
    const float left = inset, right = S - inset, top = inset, bottom = S - inset;
    const float cx = S * 0.5f;
    const Colour leafDark = fromRgb(item.colour("dark", {22 / 255.f, 36 / 255.f, 24 / 255.f}));
    const Colour leafLight = fromRgb(item.colour("light", {70 / 255.f, 84 / 255.f, 44 / 255.f}));
    // The transparent background carries the dark leaf colour, so edges averaged in downsampling
    // stay leaf-coloured.
    Image big(size * ss, size * ss, Colour{leafDark.r, leafDark.g, leafDark.b, 0});
    const Colour bark = rgb(0.17f, 0.12f, 0.09f);
    if (kind == "conifer") {
        // The trunk tapers upward and ends a quarter of the usable height above the bottom, where
        // the crown covers it.
        const float trunkTop = bottom - (bottom - top) * 0.25f;
        fillShape(big,
                  {{{cx - S * 0.025f, bottom},
                    {cx + S * 0.025f, bottom},
                    {cx + S * 0.012f, trunkTop},
                    {cx - S * 0.012f, trunkTop}}},
                  bark);
        const int tiers = 9;
        const float crownBottom = bottom - (bottom - top) * 0.08f;
        for (int t = 0; t < tiers; ++t) {
            // f is 0 for the bottom tier and 1 for the top tier. Tiers are filled bottom first, so
            // higher tiers overlap lower ones.
            const float f = float(t) / (tiers - 1);  // 0 at the bottom tier
            // The base of the top tier sits 88% of the crown height above the crown bottom.
            const float yBase = crownBottom - (crownBottom - top) * f * 0.88f;
            // Tier height shrinks from 30% to 18% of the crown height. Clamping to `top` keeps the
            // apex inside the frame.
            const float yTop = std::max(top, yBase - (crownBottom - top) * (0.30f - 0.12f * f));
            // The half-width runs from 92% of half the usable width for the bottom tier to 12% for
            // the top tier.
            const float halfW = (right - left) * 0.5f * (0.92f - 0.80f * f);
            Contour tier;
            tier.push_back({cx, yTop});
            const int teeth = 9;
            for (int k = 0; k <= teeth; ++k) {
                const float s = float(k) / teeth;
                // s = 0 is the right end and s = 1 the left. After the apex, the points run right
                // to left, forming one jagged triangle.
                const float x = cx + halfW * (1 - 2 * s);
                // The droop is 0 at both ends and -0.02S in the middle. Because y grows downward,
                // this lifts the middle of the lower edge so the tier's tips hang lowest.
                const float droop = (1 - std::abs(1 - 2 * s)) * -0.02f * S;
                // Odd teeth are pulled up by 0.04S, shrinking to half that on the top tier, and
                // every tooth gets a small random offset.
                const float jag = (k % 2 ? -0.04f : 0.0f) * S * (1 - f * 0.5f) + float(rng.range(-0.012, 0.012)) * S;
                tier.push_back({x + float(rng.range(-0.01, 0.01)) * S, yBase + droop + jag});
            }
            // The shade goes from 0.75 on the bottom tier to 1.0 on the top, so the upper tiers
            // look lighter.
            const float shade = 0.75f + 0.25f * f;
            fillShape(big, {tier}, Colour{leafDark.r * shade, leafDark.g * shade, leafDark.b * shade, 1});
        }
    } else {
        // Broad-leaved: a trunk that forks, under a crown of leaf clusters.
        const float crownCy = top + (bottom - top) * 0.37f;
        // The crown is an ellipse 40% of the usable width and 30% of the height in radius, centred
        // 37% down the usable height.
        const float rx = (right - left) * 0.40f, ry = (bottom - top) * 0.30f;
        const float forkY = crownCy + ry * 0.55f;
        Shape trunk =
            stroke({{cx, bottom}, {cx - S * 0.004f, forkY + S * 0.08f}, {cx - S * 0.07f, crownCy}}, S * 0.045f);
        Shape fork = stroke({{cx - S * 0.004f, forkY + S * 0.08f}, {cx + S * 0.07f, crownCy + S * 0.02f}}, S * 0.032f);
        Shape mid = stroke({{cx - S * 0.002f, forkY}, {cx + S * 0.005f, crownCy - ry * 0.3f}}, S * 0.025f);
        // The fork and middle limb are appended to the trunk's contours, so one fillShape draws
        // all three in bark colour.
        trunk.insert(trunk.end(), fork.begin(), fork.end());
        trunk.insert(trunk.end(), mid.begin(), mid.end());
        fillShape(big, trunk, bark);
        // A dense core, then clusters that make the outline bumpy.
        fillShape(big, {ellipse(cx, crownCy, rx * 0.78f, ry * 0.78f)},
                  Colour{leafDark.r * 0.7f, leafDark.g * 0.7f, leafDark.b * 0.7f, 1});
        for (int i = 0; i < 120; ++i) {
            const float a = float(rng.range(0, 2 * kPi));
            // Taking the square root of a uniform radius spreads the clusters evenly over the
            // ellipse's area instead of crowding them at the centre.
            const float r = float(std::sqrt(rng.uniform()));
            const float x = cx + std::cos(a) * r * rx * 0.80f;
            const float y = crownCy + std::sin(a) * r * ry * 0.80f;
            const float rad = float(rng.range(0.045, 0.075)) * S;
            // Clusters half a radius or more above the crown centre get full shade 1.0. Those
            // lower down go down to 0.7, which darkens the underside.
            const float shade = 0.7f + 0.3f * clamp01((crownCy - y) / ry + 0.5f);
            fillShape(big, {circle(x, y, rad)}, Colour{leafDark.r * shade, leafDark.g * shade, leafDark.b * shade, 1});
        }
    }
    // Leaf texture: lighter speckles where the foliage faces the light.
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x) {
            Colour& c = big.at(x, y);
            // Only drawn pixels get the leaf texture; the transparent background keeps its colour.
            if (c.a <= 0)
                continue;
            const float n = noise2(x * 0.09f, y * 0.09f, seed + 7) * 0.5f + 0.5f;
            const float n2 = noise2(x * 0.35f, y * 0.35f, seed + 8);
            // lightSide grows to the right and towards the top, so light appears to come from the
            // upper right.
            const float lightSide = clamp01(0.5f + (x - cx) / S * 0.8f - (y - top) / S * 0.4f);
            // Bark is told apart by red exceeding green (bark is 0.17 against 0.12). A recipe leaf
            // colour with more red than green would also skip the speckles.
            const bool isBark = c.r > c.g;
            if (!isBark) {
                Colour leaf = lerp(Colour{c.r, c.g, c.b, c.a}, leafLight, clamp01(n * lightSide * 0.9f));
                c = Colour{leaf.r * (0.85f + 0.2f * n2), leaf.g * (0.85f + 0.2f * n2), leaf.b * (0.85f + 0.2f * n2),
                           c.a};
            }
        }
    Image img = downsample(big, ss);
    // The sprite is alpha-tested: make the edge crisp but keep it smooth.
    // Nothing may reach into the inset the sprite leaves out.
    const int border = (7 * size + 255) / 256;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Colour& c = img.at(x, y);
            // Remaps the averaged coverage so that alpha 0.25 becomes 0 and 0.75 becomes 1. A 50%
            // edge pixel stays at 0.5, giving a sharp but antialiased cut-out.
            c.a = smoothstep(0.25f, 0.75f, c.a);
            if (x < border || y < border || x >= size - border || y >= size - border)
                c.a = 0;
        }
    clampImage(img);
    return img;
}

Image makeParticle(const RecipeLine& item)
{
    const int size = item.integer("size", 64);
    Image img(size, size, Colour{1, 1, 1, 0});
    // c is both the centre and the radius, so r = 1 at the middle of each edge.
    const float c = size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
            const float r = std::sqrt(dx * dx + dy * dy);
            // The core is a narrow Gaussian (sigma 0.12) and the halo a wider one (sigma 0.35) at
            // 55%. At the centre they sum to 1.55, which the clamp caps at 1.
            const float core = std::exp(-r * r / (2 * 0.12f * 0.12f));
            const float halo = std::exp(-r * r / (2 * 0.35f * 0.35f)) * 0.55f;
            // The fade to zero between r = 0.85 and 1 makes the edges and corners fully
            // transparent, so the sprite shows no square outline.
            const float a = clamp01((core + halo) * (1 - smoothstep(0.85f, 1.0f, r)));
            img.at(x, y) = Colour{1.0f, 0.96f, 0.86f, a};
        }
    return img;
}

Image makeRays(const RecipeLine& item)
{
    const int w = item.integer("width", 128), h = item.integer("height", 256);
    const uint32_t seed = uint32_t(item.integer("seed", 3));
    const Colour tint = fromRgb(item.colour("colour", {255 / 255.f, 230 / 255.f, 180 / 255.f}));
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            // Shafts: narrow streaks with slowly varying strength along their length.
            float streaks = 0;
            // Raising the remapped noise to a power keeps only its peaks, giving narrow bright
            // streaks. Scaling u much more than v stretches them vertically.
            streaks += std::pow(noise2(u * 22.0f, v * 1.2f, seed) * 0.5f + 0.5f, 3.0f) * 1.4f;
            streaks += std::pow(noise2(u * 57.0f, v * 2.0f, seed + 1) * 0.5f + 0.5f, 4.0f) * 1.2f;
            streaks += (noise2(u * 9.0f, v * 0.8f, seed + 2) * 0.5f + 0.5f) * 0.25f;
            // Each half and the whole fade at their sides, since both slices are used.
            const float half = std::fmod(u * 2, 1.0f);
            const float sideFade = std::sin(half * kPi) * 0.7f + std::sin(u * kPi) * 0.3f;
            // fall rises from 0 over the top 8% and then decays towards 0 at the bottom row.
            const float fall = std::pow(1 - v, 0.8f) * smoothstep(0.0f, 0.08f, v);
            const float i = clamp01(streaks * sideFade * fall * 0.9f);
            // The intensity goes into the colour and alpha stays 1; makePicture writes rays
            // without alpha.
            img.at(x, y) = Colour{tint.r * i, tint.g * i, tint.b * i, 1};
        }
    return img;
}

Image makeRibbon(const RecipeLine& item)
{
    const int w = item.integer("width", 128), h = item.integer("height", 64);
    const uint32_t seed = uint32_t(item.integer("seed", 4));
    const Colour cloth = fromRgb(item.colour("cloth", {150 / 255.f, 24 / 255.f, 30 / 255.f}));
    const Colour thread = fromRgb(item.colour("thread", {222 / 255.f, 178 / 255.f, 84 / 255.f}));
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            // Weave: fine crossing threads.
            const float weave = 0.88f + 0.12f * std::sin((x + (y % 2) * 0.5f) * kPi) * std::sin(y * kPi * 0.5f + 0.3f);
            const float fold = 0.9f + 0.1f * noise2(u * 6, v * 3, seed);
            Colour c = cloth * (weave * fold);
            // Gold borders along the length and a chain of diamonds between them.
            const float border = std::max(smoothstep(0.11f, 0.09f, std::abs(v - 0.12f) + 0.08f),
                                          smoothstep(0.11f, 0.09f, std::abs(v - 0.88f) + 0.08f));
            // du is the distance from the middle of each of eight cells along the ribbon, and dv
            // is a stretched distance from its centre line. du + dv is therefore a diamond
            // distance, and `diamond` keeps only the band between about 0.18 and 0.28, drawing
            // diamond outlines.
            const float du = std::abs(std::fmod(u * 8, 1.0f) - 0.5f), dv = std::abs(v - 0.5f) * 1.6f;
            const float diamond = smoothstep(0.30f, 0.26f, du + dv) * smoothstep(0.16f, 0.20f, du + dv);
            // Border and diamond weights are added and clamped, then used to blend towards a
            // thread colour that follows the weave.
            c = lerp(c, thread * (0.8f + 0.2f * weave), clamp01(border + diamond));
            c.a = 1;
            img.at(x, y) = c;
        }
    clampImage(img);
    return img;
}

Image makeCorona(const RecipeLine& item)
{
    const int size = item.integer("size", 128);
    const int spikes = item.integer("spikes", 12);
    const uint32_t seed = uint32_t(item.integer("seed", 6));
    Image img(size, size, Colour{1, 1, 1, 0});
    const float c = size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx);
            // The core is a tight Gaussian, the glow an exponential falloff with a long tail, and
            // the ring a thin Gaussian shell at radius 0.55.
            const float core = std::exp(-r * r / (2 * 0.10f * 0.10f));
            const float glow = std::exp(-r / 0.30f) * 0.75f;
            const float ring = std::exp(-std::pow((r - 0.55f) / 0.05f, 2.0f)) * 0.12f;
            float rays = 0;
            for (int k = 0; k < spikes; ++k) {
                // Spikes are evenly spaced and each one is turned by a noise-dependent amount up
                // to 0.3 times the noise value. The seed fixes the pattern.
                const float ang = 2 * kPi * k / spikes + 0.3f * noise2(float(k), 0.5f, seed);
                // The angular distance is wrapped into 0..π. For example, a = -3 and ang = 3 give
                // 6 after fmod, then min(6, 2π - 6) ≈ 0.283.
                float d = std::fmod(std::abs(a - ang), 2 * kPi);
                d = std::min(d, 2 * kPi - d);
                const float len = 0.7f + 0.3f * (noise2(float(k) + 7.5f, 1.5f, seed) * 0.5f + 0.5f);
                // Even spikes are 0.02 radians wide and odd ones 0.04, so thin and broad spikes
                // alternate.
                const float width = 0.02f + 0.02f * (k % 2);
                // Each spike fades linearly to zero at its own length len.
                rays += std::exp(-d * d / (2 * width * width)) * std::max(0.0f, 1 - r / len) * 0.5f;
            }
            // Everything fades out between r = 0.8 and 1, so the square edges stay transparent.
            const float fade = 1 - smoothstep(0.8f, 1.0f, r);
            const float i = clamp01((core + glow + ring + rays) * fade);
            img.at(x, y) = Colour{1.0f, 0.97f, 0.9f, i};
        }
    return img;
}

// ---------------------------------------------------------------------------
// Model textures: the surfaces the meshes are drawn with.

Image makeSurface(const RecipeLine& item, const std::string& kind)
{
    const int size = item.integer("size", 256);
    const uint32_t seed = uint32_t(item.integer("seed", 9));
    const Colour base = fromRgb(item.colour("colour", {0.5f, 0.5f, 0.5f}));
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / size, v = float(y) / size;
            float shade = 1;
            float alpha = 1;
            // Feathers write their own pixel with a tinted sheen and skip the shared write at the
            // end of the loop.
            if (kind == "feathers") {
                // Rows of feather tips repeat ten times down the picture, and each of the six
                // columns is shifted by half a row.
                const float row = std::fmod(v * 10 + 0.5f * std::floor(u * 6), 1.0f);
                const float barb = 0.5f + 0.5f * std::sin((u * 6 - std::floor(u * 6) - 0.5f) * 60 + row * 8);
                shade = 0.55f + 0.35f * row + 0.15f * barb;
                // The glossy blue-violet sheen of a crow's feathers, along their tips.
                const float sheen = smoothstep(0.7f, 0.95f, row) * (0.6f + 0.4f * barb);
                img.at(x, y) = Colour{clamp01(base.r * shade + 0.05f * sheen), clamp01(base.g * shade + 0.06f * sheen),
                                      clamp01(base.b * shade + 0.13f * sheen), 1};
                continue;
            } else if (kind == "metal") {
                // Scaling v by 90 makes the first noise change fast down the picture and slowly
                // across it, giving horizontal brushed streaks. The (1-v) term brightens the top.
                shade = 0.8f + 0.12f * noise2(u * 2, v * 90, seed, 0) + 0.1f * (1 - v) +
                        0.05f * fbm2(u * 4, v * 4, seed + 2, 3, 4);
            } else if (kind == "leather") {
                // The stripes run diagonally, 24 to the picture height, like a wrapped strap.
                const float wrap = 0.5f + 0.5f * std::sin((v * 24 + u * 3) * 2 * kPi);
                shade = 0.7f + 0.3f * wrap * (0.9f + 0.1f * noise2(x * 0.5f, y * 0.5f, seed));
            } else if (kind == "gold") {
                shade = 0.75f + 0.2f * fbm2(u * 6, v * 6, seed, 4, 6) + 0.1f * std::sin(u * 40);
            } else if (kind == "beam") {
                // The beam's alpha is sin² across, peaking at the centre, and falls to 0 at the
                // bottom. At u = 0.5 and v = 0 it is 0.8.
                const float across = std::sin(u * kPi);
                alpha = clamp01(across * across * (1 - v) * 0.8f);
                shade = 1;
            }
            // Kinds other than feathers share this write. A kind with no branch of its own keeps
            // shade 1 and gets the flat base colour.
            img.at(x, y) = Colour{clamp01(base.r * shade), clamp01(base.g * shade), clamp01(base.b * shade), alpha};
        }
    return img;
}

// ---------------------------------------------------------------------------
// Slides: bright designs on black, shown additively over the darkened world.

Image makeSlide(const RecipeLine& item)
{
    const int size = item.integer("size", 256);
    const std::string design = item.str("design", "moon");
    const Colour c = fromRgb(item.colour("colour", {1.0f, 0.8f, 0.45f}));
    const uint32_t seed = uint32_t(item.integer("seed", 12));
    Rng rng(seed);
    const float S = float(size);
    Image img(size, size);
    // Designs are drawn into this opaque black layer; addGlow then adds the layer and its blur
    // into img.
    Image layer(size, size, Colour{0, 0, 0, 1});
    // Drawing adds onto the layer, so overlapping strokes and dots get brighter instead of
    // covering each other.
    auto fill = [&](const Shape& s, Colour col) { fillShape(layer, s, col, Blend::Add); };
    auto ring = [&](float r, float width, Colour col) { fill(stroke(circle(S / 2, S / 2, r, 128), width, true), col); };
    // dim is the colour at 35%, used for the secondary rings and strokes.
    const Colour dim = c * 0.35f;
    if (design == "horse") {
        Shape horse = scaled(horseShape(), S * 0.1f, S * 0.14f, S * 0.8f, S * 0.76f);
        // The horse is filled into its own mask, and the layer is overwritten with it at 55%
        // rather than added to.
        Image mask(size, size, Colour{0, 0, 0, 1});
        fillShape(mask, horse, c);
        for (size_t i = 0; i < layer.px.size(); ++i)
            layer.px[i] = mask.px[i] * 0.55f;
        ring(S * 0.46f, S * 0.012f, dim);
    } else if (design == "moon") {
        Image disc(size, size, Colour{0, 0, 0, 1});
        fillShape(disc, {circle(S * 0.5f, S * 0.5f, S * 0.3f, 160)}, c);
        // A second, offset circle is painted black with Replace, cutting the disc into a crescent.
        fillShape(disc, {circle(S * 0.62f, S * 0.42f, S * 0.27f, 160)}, rgb(0, 0, 0), Blend::Replace);
        layer = disc;
        // The 26 stars are added after the crescent, anywhere between 5% and 95% of the slide.
        // They can fall on the moon and brighten it.
        for (int i = 0; i < 26; ++i) {
            const float x = float(rng.range(0.05, 0.95)) * S, y = float(rng.range(0.05, 0.95)) * S;
            const float r = float(rng.range(0.004, 0.012)) * S;
            fill({circle(x, y, r)}, c * float(rng.range(0.4, 1.0)));
        }
    } else if (design == "sword") {
        fill(scaled(swordShape(), S * 0.1f, S * 0.06f, S * 0.8f, S * 0.88f), c * 0.9f);
        for (int k = 0; k < 16; ++k) {
            const float a = 2 * kPi * k / 16;
            // Odd rays end at 0.34S and even ones at 0.44S, so long and short rays alternate
            // around the point 0.42S down the slide.
            const float r0 = S * 0.2f, r1 = S * (k % 2 ? 0.34f : 0.44f);
            fill(stroke({{S / 2 + std::cos(a) * r0, S * 0.42f + std::sin(a) * r0},
                         {S / 2 + std::cos(a) * r1, S * 0.42f + std::sin(a) * r1}},
                        S * 0.008f),
                 dim);
        }
    } else if (design == "crow") {
        fill(scaled(crowShape(), S * 0.05f, S * 0.02f, S * 0.9f, S * 0.9f), c * 0.8f);
        ring(S * 0.45f, S * 0.01f, dim);
        ring(S * 0.42f, S * 0.004f, dim);
    } else if (design == "runes") {
        ring(S * 0.44f, S * 0.014f, c * 0.7f);
        ring(S * 0.30f, S * 0.010f, c * 0.5f);
        for (int k = 0; k < 12; ++k) {
            const float a = 2 * kPi * k / 12 - kPi / 2;
            const float cx = S / 2 + std::cos(a) * S * 0.37f, cy = S / 2 + std::sin(a) * S * 0.37f;
            const float u = S * 0.04f;
            // A rune: a stave with one or two branches, chosen by the seed.
            const int form = int(rng.next() % 4);
            Contour stave = {{cx, cy - u}, {cx, cy + u}};
            Shape rune = stroke(stave, S * 0.01f);
            Contour branch;
            if (form == 0)
                branch = {{cx, cy - u}, {cx + u * 0.7f, cy - u * 0.3f}, {cx, cy + u * 0.1f}};
            else if (form == 1)
                branch = {{cx - u * 0.7f, cy - u * 0.5f}, {cx + u * 0.7f, cy + u * 0.2f}};
            else if (form == 2)
                branch = {{cx, cy}, {cx + u * 0.7f, cy - u}, {cx + u * 0.7f, cy + u}};
            else
                branch = {{cx - u * 0.6f, cy - u}, {cx, cy - u * 0.2f}, {cx + u * 0.6f, cy - u}};
            Shape b = stroke(branch, S * 0.01f);
            rune.insert(rune.end(), b.begin(), b.end());
            fill(rune, c);
        }
        // A seven-pointed star in the middle.
        Contour star;
        for (int k = 0; k < 7; ++k) {
            // Stepping by three of seven visits the points in the order 0, 3, 6, 2, 5, 1, 4. The
            // closed stroke through them is a seven-pointed star.
            const float a = -kPi / 2 + 2 * kPi * (k * 3 % 7) / 7;
            star.push_back({S / 2 + std::cos(a) * S * 0.24f, S / 2 + std::sin(a) * S * 0.24f});
        }
        fill(stroke(star, S * 0.01f, true), c * 0.9f);
    } else if (design == "oak") {
        Shape trunk = stroke({{S * 0.5f, S * 0.86f}, {S * 0.49f, S * 0.62f}, {S * 0.47f, S * 0.48f}}, S * 0.05f);
        fill(trunk, c * 0.6f);
        for (int k = 0; k < 5; ++k) {
            // Five branches fan between -0.15π and -0.85π. With y pointing down, these negative
            // angles point upward.
            const float a = -kPi * (0.15f + 0.7f * k / 4);
            fill(stroke(
                     {{S * 0.48f, S * 0.55f}, {S * 0.48f + std::cos(a) * S * 0.2f, S * 0.5f + std::sin(a) * S * 0.18f}},
                     S * 0.02f),
                 c * 0.6f);
        }
        // Forty leaf blobs are each added at 12%, so where they overlap the crown builds up
        // brightness.
        for (int i = 0; i < 40; ++i) {
            const float a = float(rng.range(0, 2 * kPi)), r = float(std::sqrt(rng.uniform()));
            fill({circle(S * 0.5f + std::cos(a) * r * S * 0.3f, S * 0.36f + std::sin(a) * r * S * 0.2f,
                         float(rng.range(0.03, 0.06)) * S)},
                 c * 0.12f);
        }
        fill(stroke({{S * 0.12f, S * 0.86f}, {S * 0.88f, S * 0.86f}}, S * 0.008f), dim);
    } else if (design == "sun") {
        fill({circle(S / 2, S * 0.62f, S * 0.16f, 128)}, c);
        for (int k = 0; k < 13; ++k) {
            // The thirteen rays cover angles from π to 2π, offset by half a step so none lies flat
            // on the horizon. With y down, they fan upward.
            const float a = kPi + kPi * (k + 0.5f) / 13;
            fill(stroke({{S / 2 + std::cos(a) * S * 0.21f, S * 0.62f + std::sin(a) * S * 0.21f},
                         {S / 2 + std::cos(a) * S * 0.40f, S * 0.62f + std::sin(a) * S * 0.40f}},
                        S * 0.014f),
                 c * 0.75f);
        }
        // Rows below 64% lose their colour but keep their alpha, hiding the lower part of the sun
        // under the horizon line drawn next.
        for (int y = int(S * 0.64f); y < size; ++y)
            for (int x = 0; x < size; ++x)
                layer.at(x, y) = layer.at(x, y) * 0.0f;
        fill(stroke({{S * 0.08f, S * 0.64f}, {S * 0.92f, S * 0.64f}}, S * 0.01f), c * 0.9f);
        // Three lines below the horizon get shorter and dimmer: 0.6, 0.3 and 0.2 of the colour.
        for (int k = 1; k < 4; ++k)
            fill(stroke({{S * (0.2f + 0.06f * k), S * (0.64f + 0.05f * k)},
                         {S * (0.8f - 0.06f * k), S * (0.64f + 0.05f * k)}},
                        S * 0.008f),
                 c * (0.6f / k));
    } else if (design == "spiral") {
        for (int arm = 0; arm < 3; ++arm) {
            Contour sp;
            // Each arm has 121 points making 1.3 turns, with the radius growing from 0.03S to
            // 0.39S. The three arms start 120° apart.
            for (int i = 0; i <= 120; ++i) {
                const float t = float(i) / 120;
                const float a = 2 * kPi * arm / 3 + t * 2.6f * kPi;
                const float r = S * (0.03f + 0.36f * t);
                sp.push_back({S / 2 + std::cos(a) * r, S / 2 + std::sin(a) * r});
            }
            fill(stroke(sp, S * 0.022f), c * 0.85f);
        }
        fill({circle(S / 2, S / 2, S * 0.04f)}, c);
    } else if (design == "compass") {
        for (int k = 0; k < 8; ++k) {
            const float a = 2 * kPi * k / 8 - kPi / 2;
            // Even k are the long cardinal points and odd k the short diagonal ones, drawn dimmer
            // below.
            const float len = k % 2 ? 0.26f : 0.42f, wid = k % 2 ? 0.05f : 0.07f;
            const float ca = std::cos(a), sa = std::sin(a);
            // Each point is a kite: tip, one side, the centre, the other side.
            Contour point = {{S / 2 + ca * S * len, S / 2 + sa * S * len},
                             {S / 2 - sa * S * wid, S / 2 + ca * S * wid},
                             {S / 2, S / 2},
                             {S / 2 + sa * S * wid, S / 2 - ca * S * wid}};
            fill({point}, c * (k % 2 ? 0.5f : 0.9f));
        }
        ring(S * 0.30f, S * 0.01f, dim);
    } else if (design == "title") {
        float width = 0;
        const float hgt = S * 0.16f;
        // titleText reports the laid-out width, which is used to centre the text horizontally.
        Shape t = titleText("Kestrune", 0, 0, hgt, &width);
        fill(transform(t, 1, 0, 0, 1, (S - width) / 2, S * 0.42f), c);
        fill(scaled(horseShape(), S * 0.36f, S * 0.12f, S * 0.28f, S * 0.26f), c * 0.6f);
        fill(stroke({{S * 0.15f, S * 0.66f}, {S * 0.85f, S * 0.66f}}, S * 0.006f), dim);
    } else {
        // An unknown design throws before any glow is added, so no picture is produced.
        throw Error(item.where() + ": unknown slide design '" + design + "'");
    }
    // The glow's blur defaults to 2.5% of the size (6.4 pixels at 256). Both blur and strength can
    // be set in the recipe.
    addGlow(img, layer, S * float(item.num("glow", 0.025)), float(item.num("glow_strength", 1.6)));
    clampImage(img);
    return img;
}

// ---------------------------------------------------------------------------
// The loading picture, the dialog and preview pictures, the icon.

Image makeLoaderPicture(const RecipeLine& item)
{
    const int w = item.integer("width", 512), h = item.integer("height", 512);
    // Drawn for a 4:3 screen: the picture is stretched over the whole viewport.
    const float vw = 640, vh = 480;
    // Shapes are laid out on a 640×480 design grid and scaled by sx and sy. A 512×512 picture
    // gives sx = 0.8 and sy ≈ 1.067.
    const float sx = w / vw, sy = h / vh;
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        const float t = (y + 0.5f) / h;
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w;
            // The sky goes from dark blue at the top to purple lower down. The fifth power adds
            // orange only near the bottom.
            Colour c = lerp(rgb(0.05f, 0.06f, 0.17f), rgb(0.32f, 0.20f, 0.30f), std::pow(t, 1.4f));
            c = lerp(c, rgb(0.85f, 0.45f, 0.20f), std::pow(t, 5.0f) * 0.8f);
            // The sun glow is a Gaussian around u = 0.72 and t = 0.78. It is wider horizontally
            // because u is weighted 4 against 10 for t.
            const float sunGlow = std::exp(-((u - 0.72f) * (u - 0.72f) * 4 + (t - 0.78f) * (t - 0.78f) * 10) * 6);
            c.r += 0.35f * sunGlow, c.g += 0.2f * sunGlow, c.b += 0.05f * sunGlow;
            img.at(x, y) = c;
        }
    }
    // Hills along the bottom.
    Contour hills;
    for (int i = 0; i <= 64; ++i) {
        const float x = vw * i / 64;
        // The hills use a fixed noise seed, 31, so they stay the same whatever the recipe says.
        // Points are placed in design units and then scaled.
        hills.push_back({x * sx, (vh * 0.82f - 22 * (fbm2(i * 0.12f, 0.5f, 31, 4) * 0.5f + 0.5f) * 2) * sy});
    }
    // These two corners close the hill outline along the bottom edge so it fills down to the
    // frame.
    hills.push_back({vw * sx, vh * sy});
    hills.push_back({0, vh * sy});
    fillShape(img, {hills}, rgb(0.04f, 0.04f, 0.06f));
    // The title with a soft glow.
    float width = 0;
    const float capHeight = 62;
    Shape title = titleText("Kestrune", 0, 0, capHeight, &width);
    // The title is laid out at a cap height of 62 design units, centred horizontally, and centred
    // on 40% of the height. It is then scaled to the picture.
    title = transform(title, sx, 0, 0, sy, (vw - width) / 2 * sx, (vh * 0.40f - capHeight / 2) * sy);
    Image layer(w, h, Colour{0, 0, 0, 1});
    fillShape(layer, title, rgb(1.0f, 0.86f, 0.62f));
    // The glow blur is 6 design pixels, scaled by sx.
    addGlow(img, layer, 6.0f * sx, 1.2f);
    // A thin rule below it.
    fillShape(img, stroke({{vw * 0.32f * sx, vh * 0.52f * sy}, {vw * 0.68f * sx, vh * 0.52f * sy}}, 1.6f * sy),
              rgb(0.9f, 0.7f, 0.45f, 0.7f));
    clampImage(img);
    return img;
}

Image makeSceneView(const RecipeLine& item)
{
    // The default size is 155×115, with the horse drawn unless horse = 0.
    const int w = item.integer("width", 155), h = item.integer("height", 115);
    Image img = sceneView(w, h, float(item.num("yaw", 215)), float(item.num("pitch", 8)), float(item.num("fov", 70)),
                          uint32_t(item.integer("seed", 7)), item.integer("horse", 1) != 0);
    if (item.has("title")) {
        float width = 0;
        const float capHeight = h * 0.16f;
        Shape t = titleText(item.str("title", ""), 0, 0, capHeight, &width);
        Image layer(w, h, Colour{0, 0, 0, 1});
        // The optional title is centred horizontally, and its layout origin sits 12% down the
        // picture.
        fillShape(layer, transform(t, 1, 0, 0, 1, (w - width) / 2, h * 0.12f), rgb(1.0f, 0.86f, 0.62f));
        addGlow(img, layer, h * 0.02f, 1.0f);
    }
    clampImage(img);
    return img;
}

Image emblem(int size, bool small)
{
    const float S = float(size);
    Image img(size, size, Colour{0, 0, 0, 0});
    // A rounded dark plate, the low sun and the horse's head and neck.
    Contour plate;
    // The corner radius is 18% of the size. Larger emblems leave a 3% margin, while small ones use
    // the whole square.
    const float r = S * 0.18f, m = small ? 0.0f : S * 0.03f;
    const float x0 = m, y0 = m, x1 = S - m, y1 = S - m;
    // The outline runs along the top, then the right, bottom and left edges, and quadTo rounds
    // each corner. It ends where it started, at (x0+r, y0).
    plate.push_back({x0 + r, y0});
    plate.push_back({x1 - r, y0});
    quadTo(plate, {x1, y0}, {x1, y0 + r});
    plate.push_back({x1, y1 - r});
    quadTo(plate, {x1, y1}, {x1 - r, y1});
    plate.push_back({x0 + r, y1});
    quadTo(plate, {x0, y1}, {x0, y1 - r});
    plate.push_back({x0, y0 + r});
    quadTo(plate, {x0, y0}, {x0 + r, y0});
    // The plate is filled in white into a separate picture. Only its alpha is used, first as the
    // gradient's alpha and later as the clip.
    Image plateImg(size, size, Colour{0, 0, 0, 0});
    fillShape(plateImg, {plate}, rgb(1, 1, 1));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float t = (y + 0.5f) / S;
            Colour c = lerp(rgb(0.10f, 0.10f, 0.28f), rgb(0.85f, 0.42f, 0.18f), std::pow(t, 1.6f));
            // The gradient takes its alpha from the plate, so the corners outside the rounding
            // stay transparent.
            c.a = plateImg.at(x, y).a;
            img.at(x, y) = c;
        }
    // The sun is drawn before the hill so the hill covers its lower part.
    fillShape(img, {circle(S * 0.62f, S * 0.58f, S * 0.2f, 64)}, rgb(1.0f, 0.78f, 0.40f));
    fillShape(img,
              {{{x0, S * 0.74f}, {S * 0.4f, S * 0.66f}, {x1, S * 0.72f}, {x1, y1 - r * 0.3f}, {x0, y1 - r * 0.3f}}},
              rgb(0.06f, 0.05f, 0.07f));
    if (!small) {
        // The horse standing on the hill.
        fillShape(img, scaled(horseShape(), S * 0.1f, S * 0.34f, S * 0.5f, S * 0.42f), rgb(0.06f, 0.05f, 0.07f));
    }
    // Clip everything to the plate.
    for (size_t i = 0; i < img.px.size(); ++i)
        img.px[i].a = std::min(img.px[i].a, plateImg.px[i].a);
    clampImage(img);
    return img;
}

Image makeEmblem(const RecipeLine& item)
{
    const int size = item.integer("size", 70);
    // The emblem is drawn at four times the size and averaged down, which smooths its edges. Sizes
    // below 24 drop the margin and the horse: size 16 is drawn at 64 and reduced to 16.
    Image img = emblem(size * 4, size < 24);
    img = downsample(img, 4);
    // On the dialog's face colour where the plate leaves the corners open.
    if (item.has("background")) {
        // Composites the emblem over the background and makes every pixel opaque. For example,
        // alpha 0.5, red 0.8 and background red 0.2 give 0.5.
        const Colour bg = fromRgb(item.colour("background", {0, 0, 0}));
        for (Colour& c : img.px)
            c = Colour{c.r * c.a + bg.r * (1 - c.a), c.g * c.a + bg.g * (1 - c.a), c.b * c.a + bg.b * (1 - c.a), 1};
    }
    return img;
}

std::string lowerExtension(const std::string& path)
{
    // The extension includes its dot and is lower-cased, so "X.JPG" matches ".jpg". A name with no
    // extension gives an empty string and reaches the final throw.
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& ch : ext)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

}  // namespace

// Wrappers declared outside the anonymous namespace, giving other files access to these two
// generators.
Image makeLoader(const RecipeLine& item) { return makeLoaderPicture(item); }
Image makeEmblemPicture(const RecipeLine& item) { return makeEmblem(item); }

std::vector<uint8_t> makePicture(const RecipeLine& item, const std::string& recipeDir)
{
    (void)recipeDir;
    // words[0] is the output file name and words[1] the picture kind; other settings come from the
    // line's parameters.
    if (item.words.size() < 2)
        throw Error(item.where() + ": a picture needs an output name and a kind");
    const std::string out = item.words[0], kind = item.words[1];
    const std::string ext = lowerExtension(out);
    // quality is only used by the JPEG writer.
    const int quality = item.integer("quality", 88);

    // Environment cubes and icons return before the extension is checked, so their output name's
    // extension has no effect here.
    if (kind == "envcube") {
        const std::vector<Image> faces = renderSkyCube(item.integer("size", 128), skyParams(item));
        return item.str("format", "dxt1") == "argb" ? writeDdsCubeArgb(faces) : writeDdsCubeDxt1(faces);
    }
    if (kind == "icon") {
        std::vector<Image> sizes;
        for (double s : item.list("sizes")) {
            // Each size is drawn from a copy of the line with size replaced and background
            // removed, so icons keep transparent corners.
            RecipeLine one = item;
            one.params["size"] = std::to_string(int(s));
            one.params.erase("background");
            sizes.push_back(makeEmblem(one));
        }
        // An icon with no sizes listed throws rather than writing an empty file.
        if (sizes.empty())
            throw Error(item.where() + ": an icon needs sizes=");
        return writeIco(sizes);
    }

    Image img;
    // alpha marks kinds whose transparency matters. It decides whether the TGA and PNG writers
    // keep the alpha channel.
    bool alpha = false;
    if (kind == "skyface")
        img = renderSkyFace(item.str("face", ""), item.integer("size", 512), skyParams(item));
    else if (kind == "ground")
        img = makeGround(item);
    else if (kind == "solid")
        img = makeSolid(item);
    else if (kind == "grass")
        img = makeGrass(item), alpha = true;
    else if (kind == "tree")
        img = makeTree(item), alpha = true;
    else if (kind == "particle")
        img = makeParticle(item), alpha = true;
    else if (kind == "rays")
        img = makeRays(item);
    else if (kind == "ribbon")
        img = makeRibbon(item), alpha = true;
    else if (kind == "corona")
        img = makeCorona(item), alpha = true;
    else if (kind == "slide")
        img = makeSlide(item);
    else if (kind == "digit")
        img = makeDigit(item);
    else if (kind == "loader")
        img = makeLoader(item);
    else if (kind == "sceneview")
        img = makeSceneView(item);
    else if (kind == "emblem")
        img = makeEmblem(item);
    else if (kind == "leaves")
        img = makeOakLeaves(item), alpha = true;
    else if (kind == "bark")
        img = makeOakBark(item);
    else if (kind == "horsehide")
        img = makeHorseHide(item);
    else if (kind == "horsehair")
        img = makeHorseHair(item), alpha = true;
    else if (kind == "crowplumage")
        img = makeCrowPlumage(item);
    else if (kind == "crowfeather")
        img = makeCrowFeather(item), alpha = true;
    else if (kind == "feathers" || kind == "metal" || kind == "leather" || kind == "gold" || kind == "beam")
        img = makeSurface(item, kind), alpha = kind == "beam";
    else
        throw Error(item.where() + ": unknown picture kind '" + kind + "'");

    // JPEG output ignores alpha.
    if (ext == ".jpg" || ext == ".jpeg")
        return writeJpeg(img, quality);
    // For TGA, a recipe alpha parameter overrides the kind's default.
    if (ext == ".tga")
        return writeTga(img, item.integer("alpha", alpha ? 1 : 0) != 0);
    // BMP output is 24-bit, so alpha is dropped.
    if (ext == ".bmp")
        return writeBmp24(img);
    if (ext == ".png")
        return writePng(img, alpha);
    // Any other extension throws, even after the picture has been generated.
    throw Error(item.where() + ": no writer for '" + ext + "' files");
}

}  // namespace mediac
