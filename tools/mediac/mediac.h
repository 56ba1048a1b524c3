// mediac: the media compiler. Every picture, sound and shader text of the
// program is made here from the text recipes in media/, and the two media
// archives are packed from the results. Nothing depends on the clock, the
// environment or thread order: the same recipes always give the same bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace mediac {

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Hermite step from 0 at a to 1 at b.
inline float smoothstep(float a, float b, float x)
{
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// A failure the compiler reports and stops on (bad recipe, unwritable file).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Recipes: plain text, one item a line, '#' starts a comment. A line is a
// list of words; words of the form key=value are the item's parameters.

struct RecipeLine {
    std::string file;  // recipe file and line number, for messages
    int line = 0;
    std::vector<std::string> words;             // the words that are not key=value
    std::map<std::string, std::string> params;  // key=value words

    std::string where() const { return file + ":" + std::to_string(line); }
    bool has(const std::string& key) const { return params.count(key) != 0; }
    std::string str(const std::string& key, const std::string& fallback) const;
    double num(const std::string& key, double fallback) const;
    int integer(const std::string& key, int fallback) const;
    // "r,g,b" with 0..255 components, or a name of the palette below.
    struct Rgb {
        float r, g, b;
    };
    Rgb colour(const std::string& key, Rgb fallback) const;
    std::vector<double> list(const std::string& key) const;  // "a,b,c"
};

std::vector<RecipeLine> readRecipe(const std::string& path);

// ---------------------------------------------------------------------------
// Deterministic random numbers and noise.

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t next();
    double uniform() { return next() / 4294967296.0; }  // 0 <= x < 1
    double range(double a, double b) { return a + (b - a) * uniform(); }

private:
    uint64_t state_;
};

uint32_t hash32(uint32_t x);
// Value noise in -1..1, repeating every `period` units when period > 0.
float noise2(float x, float y, uint32_t seed, int period = 0);
float noise3(float x, float y, float z, uint32_t seed);
float fbm2(float x, float y, uint32_t seed, int octaves, int period = 0);

// ---------------------------------------------------------------------------
// Pictures: straight (not premultiplied) RGBA in 0..1, top row first.

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
};
Colour rgb(float r, float g, float b, float a = 1);
Colour lerp(const Colour& a, const Colour& b, float t);

struct Point {
    float x, y;
};
using Contour = std::vector<Point>;
using Shape = std::vector<Contour>;

enum class Blend { Over, Add, Max, Replace };

struct Image {
    int width = 0, height = 0;
    std::vector<Colour> px;

    Image() = default;
    Image(int w, int h, Colour fill = {0, 0, 0, 1});
    Colour& at(int x, int y) { return px[size_t(y) * width + x]; }
    const Colour& at(int x, int y) const { return px[size_t(y) * width + x]; }
    Colour sample(float u, float v) const;  // bilinear, clamped; u, v in pixels
    // Paints `c` into pixel (x, y) with coverage 0..1.
    void blend(int x, int y, const Colour& c, float coverage, Blend mode);
};

// Our own 2D rasteriser (raster.cpp): exact horizontal coverage over 16
// sub-scanlines per pixel, non-zero or even-odd winding.
void fillShape(Image& img, const Shape& shape, const Colour& c, Blend mode = Blend::Over, bool evenOdd = false);
Contour circle(float cx, float cy, float r, int segments = 0);
Contour ellipse(float cx, float cy, float rx, float ry, float rotation = 0, int segments = 0);
Contour polygonRect(float x0, float y0, float x1, float y1);
// A thick line along the polyline, with round joins and caps.
Shape stroke(const Contour& line, float width, bool closed = false);
// Turns every contour the same way, so overlapping pieces add up to their union.
void orientPositive(Shape& shape);
// Quadratic Bézier points appended to a contour (excluding the start).
void quadTo(Contour& c, Point ctrl, Point end, int steps = 12);
Shape transform(const Shape& s, float a, float b, float c, float d, float tx,
                float ty);  // x' = a x + b y + tx, y' = c x + d y + ty
void gaussianBlur(Image& img, float sigma, bool wrap = false);
Image downsample(const Image& img, int factor);
Image resize(const Image& img, int w, int h);

// ---------------------------------------------------------------------------
// The sky seen from the scene, as a function of direction (sky.cpp).

struct SkyParams {
    uint32_t seed = 7;
    float sunAzimuth = 225, sunElevation = 20;
    float cloudCover = 0.5f;
};
Colour skyColour(float dx, float dy, float dz, const SkyParams& p);

// ---------------------------------------------------------------------------
// Image files (image_writers.cpp).

std::vector<uint8_t> writeJpeg(const Image& img, int quality);
std::vector<uint8_t> writeTga(const Image& img, bool alpha);  // uncompressed, bottom-up
std::vector<uint8_t> writeBmp24(const Image& img);
std::vector<uint8_t> writePng(const Image& img, bool alpha);
std::vector<uint8_t> writeIco(const std::vector<Image>& sizes);
// A cube map: faces +x, -x, +y, -y, +z, -z, each with its full mip chain, DXT1.
std::vector<uint8_t> writeDdsCubeDxt1(const std::vector<Image>& faces);
std::vector<uint8_t> writeDdsCubeArgb(const std::vector<Image>& faces);

// ---------------------------------------------------------------------------
// Sounds (sound_synth.cpp, ogg_writer.cpp): stereo float samples at 44.1 kHz.

constexpr int kSampleRate = 44100;
struct Stereo {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};
std::vector<uint8_t> writeOgg(const Stereo& s, float quality, uint32_t serial);

// ---------------------------------------------------------------------------
// Files.

std::vector<uint8_t> readFile(const std::string& path);
// Writes only when the content differs, so later steps see unchanged times.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// The commands.
int runPictures(const std::string& recipe, const std::string& outDir);
int runSounds(const std::string& recipe, const std::string& outDir);
int runShaders(const std::string& recipe, const std::string& outDir);
int runPack(const std::string& recipe, const std::vector<std::string>& inDirs, const std::string& outDir);
int runPreview(const std::string& recipeDir, const std::string& mediaDir, const std::string& outDir);

// Generators, shared with the preview and the tests' in-process checks.
std::vector<uint8_t> makePicture(const RecipeLine& item, const std::string& recipeDir);
Stereo makeSound(const RecipeLine& item, const std::string& recipeDir);
// The finished Ogg file of a sounds recipe line.
std::vector<uint8_t> soundFile(const RecipeLine& item, const std::string& recipeDir);
std::string makeShader(const std::string& name);

}  // namespace mediac
