// The dusk sky as one function of direction. The six sky box faces and the
// environment cube are all sampled from it, so their edges meet by
// construction: a texel's colour depends only on the world direction it
// shows.
#include "mediac.h"
#include "pictures.h"

#include <algorithm>
#include <cmath>

namespace mediac {

namespace {

constexpr float kDeg = 0.017453292f;

struct V3 {
    float x, y, z;
};
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 normalise(V3 a)
{
    const float l = std::sqrt(dot(a, a));
    return a * (1.0f / l);
}

Colour mix(Colour a, Colour b, float t) { return lerp(a, b, std::clamp(t, 0.0f, 1.0f)); }

}  // namespace

Colour skyColour(float dx, float dy, float dz, const SkyParams& p)
{
    const V3 d = normalise({dx, dy, dz});
    const float az = p.sunAzimuth * kDeg, el = p.sunElevation * kDeg;
    const V3 sun = {std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
    const float cosSun = dot(d, sun);
    // How much this direction lies on the sun's side of the sky, ignoring height.
    const float hx = d.x, hz = d.z, hl = std::sqrt(hx * hx + hz * hz) + 1e-6f;
    const float sunH = std::sqrt(sun.x * sun.x + sun.z * sun.z);
    const float sideCos = (hx * sun.x + hz * sun.z) / (hl * sunH);
    const float side = std::pow((sideCos + 1) * 0.5f, 2.2f);

    const float h = d.y;
    const Colour zenith = rgb(0.07f, 0.09f, 0.24f);
    const Colour upperAway = rgb(0.16f, 0.16f, 0.36f);
    const Colour upperSun = rgb(0.36f, 0.30f, 0.46f);
    const Colour horizonAway = rgb(0.46f, 0.30f, 0.42f);
    const Colour horizonSun = rgb(1.00f, 0.56f, 0.24f);
    const Colour ground = rgb(0.10f, 0.07f, 0.09f);

    Colour c;
    if (h >= 0) {
        const Colour horizon = mix(horizonAway, horizonSun, side);
        const Colour upper = mix(upperAway, upperSun, side);
        const float t1 = std::pow(std::min(h / 0.35f, 1.0f), 0.6f);
        c = mix(horizon, upper, t1);
        const float t2 = smoothstep(0.3f, 1.0f, h);
        c = mix(c, zenith, t2);
    } else {
        const Colour horizon = mix(horizonAway, horizonSun, side);
        c = mix(horizon * 0.8f, ground, smoothstep(0.0f, 0.12f, -h));
    }

    // Clouds: a layer high above, seen through the direction's ray.
    if (h > 0.005f) {
        const float t = 1.0f / (h + 0.06f);
        const float px = d.x * t * 1.3f, pz = d.z * t * 1.3f;
        const float warp = fbm2(px * 0.7f + 11.3f, pz * 0.7f - 4.1f, p.seed + 17, 3);
        float n = fbm2(px * 1.2f + warp * 0.9f, pz * 2.6f + warp * 0.6f, p.seed, 6);
        n = n * 0.5f + 0.5f;
        float density = smoothstep(1.0f - p.cloudCover, 1.0f - p.cloudCover + 0.28f, n);
        // Thin towards the horizon and overhead.
        density *= smoothstep(0.005f, 0.08f, h) * (1.0f - 0.55f * smoothstep(0.55f, 1.0f, h));
        const float lit = std::pow(std::max(0.0f, (cosSun + 1) * 0.5f), 6.0f);
        const float rim = lit * (1.0f - smoothstep(0.2f, 0.9f, density));
        const Colour body = mix(rgb(0.20f, 0.14f, 0.22f), rgb(0.46f, 0.26f, 0.30f), side);
        const Colour edge = rgb(1.0f, 0.62f, 0.30f);
        const Colour cloud = mix(body, edge, rim * 1.3f + 0.25f * side * (1 - density));
        c = mix(c, cloud, density * 0.92f);
    }

    // The low sun: a soft disc, a tight glow and a wide one.
    const float angle = std::acos(std::clamp(cosSun, -1.0f, 1.0f));
    const float disc = 1.0f - smoothstep(0.030f, 0.040f, angle);
    const float glow = std::exp(-angle * angle / (2 * 0.09f * 0.09f));
    const float wide = std::exp(-angle * angle / (2 * 0.45f * 0.45f));
    c.r += 0.55f * glow + 0.25f * wide;
    c.g += 0.38f * glow + 0.12f * wide;
    c.b += 0.16f * glow + 0.03f * wide;
    c = mix(c, rgb(1.0f, 0.93f, 0.78f), disc);
    c.r = std::min(c.r, 1.0f);
    c.g = std::min(c.g, 1.0f);
    c.b = std::min(c.b, 1.0f);
    c.a = 1;
    return c;
}

namespace {

// Where each sky box face shows the world: three corners of the face's first
// triangle (position and texture coordinate), as the box is built.
struct FaceCorner {
    float x, y, z, u, v;
};
struct BoxFace {
    const char* name;
    FaceCorner c[3];
};
constexpr float kA = 0.00075f, kB = 0.99925f;
const BoxFace kBoxFaces[] = {
    {"ft", {{-1000, -750, 1000, kB, kB}, {-1000, 750, 1000, kB, kA}, {1000, 750, 1000, kA, kA}}},
    {"bk", {{-1000, 750, -1000, kA, kA}, {-1000, -750, -1000, kA, kB}, {1000, 750, -1000, kB, kA}}},
    {"lf", {{-1000, -750, -1000, kB, kB}, {-1000, 750, -1000, kB, kA}, {-1000, 750, 1000, kA, kA}}},
    {"rt", {{1000, 750, -1000, kA, kA}, {1000, -750, -1000, kA, kB}, {1000, 750, 1000, kB, kA}}},
    {"up", {{-1000, 750, -1000, kA, kA}, {1000, 750, -1000, kA, kB}, {1000, 750, 1000, kB, kB}}},
    {"dn", {{1000, -750, -1000, kB, kB}, {-1000, -750, -1000, kA, kB}, {1000, -750, 1000, kB, kA}}},
};

}  // namespace

bool skyBoxFaceDirection(const std::string& face, float u, float v, float out[3])
{
    for (const BoxFace& f : kBoxFaces) {
        if (face != f.name)
            continue;
        // Solve position = P0 + U (u - u0) + V (v - v0) from the two edges.
        const FaceCorner &a = f.c[0], &b = f.c[1], &c = f.c[2];
        const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
        const float det = du1 * dv2 - du2 * dv1;
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        for (int k = 0; k < 3; ++k) {
            const float U = (e1[k] * dv2 - e2[k] * dv1) / det;
            const float V = (e2[k] * du1 - e1[k] * du2) / det;
            const float base = k == 0 ? a.x : k == 1 ? a.y : a.z;
            out[k] = base + U * (u - a.u) + V * (v - a.v);
        }
        return true;
    }
    return false;
}

void cubeFaceDirection(int face, float u, float v, float out[3])
{
    // Direct3D's cube layout: +x, -x, +y, -y, +z, -z; s to the right, t down.
    const float s = 2 * u - 1, t = 2 * v - 1;
    const float dirs[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
    for (int k = 0; k < 3; ++k)
        out[k] = dirs[face][k];
}

SkyParams skyParams(const RecipeLine& item)
{
    SkyParams p;
    p.seed = uint32_t(item.integer("seed", 7));
    p.sunAzimuth = float(item.num("sun_azimuth", 225));
    p.sunElevation = float(item.num("sun_elevation", 20));
    p.cloudCover = float(item.num("clouds", 0.5));
    return p;
}

Image renderSkyFace(const std::string& face, int size, const SkyParams& p)
{
    Image img(size, size);
    // Two by two samples a texel keep the sun's disc and the cloud edges smooth.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Colour acc{0, 0, 0, 0};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    float d[3];
                    if (!skyBoxFaceDirection(face, (x + 0.25f + 0.5f * i) / size, (y + 0.25f + 0.5f * j) / size, d))
                        throw Error("unknown sky face '" + face + "'");
                    const Colour c = skyColour(d[0], d[1], d[2], p);
                    acc.r += c.r, acc.g += c.g, acc.b += c.b;
                }
            img.at(x, y) = Colour{acc.r / 4, acc.g / 4, acc.b / 4, 1};
        }
    return img;
}

std::vector<Image> renderSkyCube(int size, const SkyParams& p)
{
    std::vector<Image> faces;
    for (int f = 0; f < 6; ++f) {
        Image img(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float d[3];
                cubeFaceDirection(f, (x + 0.5f) / size, (y + 0.5f) / size, d);
                img.at(x, y) = skyColour(d[0], d[1], d[2], p);
            }
        faces.push_back(std::move(img));
    }
    return faces;
}

}  // namespace mediac
