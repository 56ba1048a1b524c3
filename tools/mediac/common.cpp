// Recipes, random numbers, noise and files.
#include "mediac.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mediac {

// ---------------------------------------------------------------------------
// Recipes

std::string RecipeLine::str(const std::string& key, const std::string& fallback) const
{
    // A missing key gives the fallback; a key with an empty value gives the empty string.
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

double RecipeLine::num(const std::string& key, double fallback) const
{
    auto it = params.find(key);
    if (it == params.end())
        return fallback;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    // The whole value must parse: 1.5 passes, while 1.5x or an empty value throws with the key
    // named.
    if (end == it->second.c_str() || *end)
        throw Error(where() + ": " + key + "=" + it->second + " is not a number");
    return v;
}

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3; the fallback passes through num
// unchanged.
int RecipeLine::integer(const std::string& key, int fallback) const { return int(std::lround(num(key, fallback))); }

std::vector<double> RecipeLine::list(const std::string& key) const
{
    std::vector<double> out;
    auto it = params.find(key);
    if (it == params.end())
        return out;
    std::stringstream ss(it->second);
    std::string part;
    // Splits on commas. 1,2, gives two numbers, 1,,2 throws on its empty part, and an empty value
    // gives an empty list.
    while (std::getline(ss, part, ',')) {
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        if (end == part.c_str() || *end)
            throw Error(where() + ": " + key + ": '" + part + "' is not a number");
        out.push_back(v);
    }
    return out;
}

RecipeLine::Rgb RecipeLine::colour(const std::string& key, Rgb fallback) const
{
    if (!has(key))
        return fallback;
    const std::vector<double> v = list(key);
    if (v.size() != 3)
        throw Error(where() + ": " + key + " needs three components r,g,b");
    // Components run from 0 to 255; 255,128,0 becomes 1, about 0.502 and 0.
    return {float(v[0] / 255), float(v[1] / 255), float(v[2] / 255)};
}

// Drops everything from a # on, then splits each line on whitespace. Words with an = after their
// first character become params, split at the first =, so a=b=c gives a the value b=c; a later key
// replaces an earlier one. Blank lines are dropped but still counted, so where() keeps the true
// line numbers.
std::vector<RecipeLine> readRecipe(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw Error(path + ": cannot open the recipe");
    std::vector<RecipeLine> out;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (auto hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::stringstream ss(text);
        RecipeLine line;
        line.file = path;
        line.line = number;
        std::string word;
        while (ss >> word) {
            const auto eq = word.find('=');
            if (eq != std::string::npos && eq > 0)
                line.params[word.substr(0, eq)] = word.substr(eq + 1);
            else
                line.words.push_back(word);
        }
        if (!line.words.empty() || !line.params.empty())
            out.push_back(std::move(line));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Random numbers and noise

uint32_t Rng::next()
{
    // splitmix64
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // The upper half of the 64-bit mix becomes the result.
    return uint32_t((z ^ (z >> 31)) >> 32);
}

// Each xor-shift spreads high bits down, and each multiply spreads them back up; zero maps to
// zero.
uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

namespace {

float lattice(int x, int y, int z, uint32_t seed)
{
    const uint32_t h = hash32(uint32_t(x) * 0x8DA6B343u ^
                              hash32(uint32_t(y) * 0xD8163841u ^ hash32(uint32_t(z) * 0xCB1AB31Fu ^ seed)));
    // The low 24 bits, scaled by 2^-23 and shifted, give a value in [-1, 1): 0 gives -1 and
    // 0x800000 gives 0.
    return float(h & 0xFFFFFF) / float(0x800000) - 1.0f;
}

// The quintic fade maps 0, 0.5 and 1 to themselves, with zero slope and curvature at both ends, so
// neighbouring cells join smoothly.
float smooth(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// A modulo that never goes negative: wrap(-1, 4) is 3. A period of 0 or less leaves v unchanged.
int wrap(int v, int period) { return period > 0 ? ((v % period) + period) % period : v; }

}  // namespace

float noise2(float x, float y, uint32_t seed, int period)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    // Wrapping the corner indices makes the noise tile every period units in x and y.
    const int x0 = wrap(ix, period), x1 = wrap(ix + 1, period), y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    const float a = lattice(x0, y0, 0, seed), b = lattice(x1, y0, 0, seed);
    const float c = lattice(x0, y1, 0, seed), d = lattice(x1, y1, 0, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float noise3(float x, float y, float z, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = int(fx), iy = int(fy), iz = int(fz);
    const float tx = smooth(x - fx), ty = smooth(y - fy), tz = smooth(z - fz);
    float v[2];
    // Two bilinear planes, at iz and iz+1, are blended by tz; this form has no period.
    for (int k = 0; k < 2; ++k) {
        const float a = lattice(ix, iy, iz + k, seed), b = lattice(ix + 1, iy, iz + k, seed);
        const float c = lattice(ix, iy + 1, iz + k, seed), d = lattice(ix + 1, iy + 1, iz + k, seed);
        const float ab = a + (b - a) * tx, cd = c + (d - c) * tx;
        v[k] = ab + (cd - ab) * ty;
    }
    return v[0] + (v[1] - v[0]) * tz;
}

// Sums octaves, each at twice the frequency and half the amplitude of the last, with its own seed.
// Dividing by the summed amplitudes keeps the result in the range of one noise2. The period
// doubles along with the coordinates, so the tiling holds at every octave. Octaves must be at
// least 1, or sum and norm are both zero.
float fbm2(float x, float y, uint32_t seed, int octaves, int period)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise2(x, y, seed + uint32_t(o) * 101u, period);
        norm += amp;
        x *= 2;
        y *= 2;
        if (period > 0)
            period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// ---------------------------------------------------------------------------
// Files

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(path + ": cannot open");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    namespace fs = std::filesystem;
    const fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    // A file whose bytes are unchanged is left alone, so its modification time does not move.
    if (fs::exists(p) && fs::file_size(p) == bytes.size()) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == bytes)
            return;
    }
    // Writing to a .part file and then renaming means the path holds either the old bytes or the
    // complete new ones. The inner scope closes the stream before the rename.
    const std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw Error(path + ": cannot write");
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            throw Error(path + ": write failed");
    }
    fs::rename(tmp, p);
}

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace mediac
