// The media as the build leaves them: the two archives read by the program's
// own extractEntry, every picture decoded by D3DX on a headless device, the
// shader texts assembled and drawn, the loops played across their seam.
#include "media/archive_settings.h"
#include "media/rar_reader.h"

#include "headless_device.h"

#include <windows.h>
#include <d3d8.h>
#include "d3dx8.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every media path below is built from this directory, which the build supplies as a macro.
const std::string kMediaDir = KESTRUNE_MEDIA_DIR;

// A file that cannot be opened yields an empty vector, which the tests read as "not built".
std::vector<uint8_t> ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One archive file held in memory as the resource would be.
struct Archive {
    // The archive's whole file. record points into this vector, so a copied Archive would still
    // point at the original's bytes.
    std::vector<uint8_t> bytes;
    MediaArchive record{};
    explicit Archive(const char* name) : bytes(ReadWhole(fs::path(kMediaDir) / "archives" / name))
    {
        // Set in the body, after bytes is filled, so the record points at the loaded data.
        record = {bytes.data(), DWORD(bytes.size()), 0};
    }
    // Returns an empty vector when extractEntry fails (an entry of size 0 also comes back empty).
    // Otherwise it copies the malloc'ed buffer and frees it.
    std::vector<uint8_t> Get(const char* name, const char* password)
    {
        BYTE* buffer = nullptr;
        DWORD size = 0;
        if (!extractEntry(&buffer, &size, name, &record, password))
            return {};
        std::vector<uint8_t> out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }
};

Archive& Main()
{
    // Static, so each archive is read once and shared by every test.
    static Archive archive("MediaData_453.rar");
    return archive;
}

Archive& Small()
{
    static Archive archive("MediaData_452.rar");
    return archive;
}

class BuiltMedia : public ::testing::Test {
protected:
    // One 64x64 headless device is created on first use and shared by every test.
    static testsupport::HeadlessDevice& Device()
    {
        static testsupport::HeadlessDevice device(64, 64);
        return device;
    }

    // Decodes a picture the way the texture manager does; returns its size.
    static bool Decodes(const std::vector<uint8_t>& file, D3DXIMAGE_INFO* info, D3DFORMAT format = D3DFMT_UNKNOWN)
    {
        // The texture is only a by-product and is released at once. The caller learns the result
        // from the return value and the size from info.
        IDirect3DTexture8* texture = nullptr;
        const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(Device().device, file.data(), UINT(file.size()), 0, 0, 0,
                                                               0, format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                                               0, info, nullptr, &texture);
        if (texture)
            texture->Release();
        return SUCCEEDED(hr);
    }
};

// ---------------------------------------------------------------------------
// Every name the program asks for, as it asks for it.

TEST_F(BuiltMedia, EveryRequestedPictureIsInTheMainArchiveAndDecodes)
{
    ASSERT_TRUE(Device().device);
    ASSERT_FALSE(Main().bytes.empty()) << "archive 453 was not built";
    std::vector<std::string> names = {
        "Texture/ridurovada_bk.jpg", "Texture/ridurovada_ft.jpg", "Texture/ridurovada_rt.jpg",
        "Texture/ridurovada_lf.jpg", "Texture/ridurovada_up.jpg", "Texture/ridurovada_dn.jpg",
        "Texture/corona.tga",        "Texture/Rays.BMP",          "Texture/particle.tga",
        "Texture/Ribbon.tga",        "Texture/grass5.tga",        "Texture/Terra/Ground.jpg",
        "Texture/Terra/Black.bmp",
    };
    char name[64];
    for (int i = 0; i < 2; ++i) {
        // Gives "Texture/tree00.tga" and "Texture/tree01.tga".
        std::snprintf(name, sizeof name, "Texture/tree0%i.tga", i);
        names.push_back(name);
    }
    for (int i = 1; i <= 10; ++i) {
        // The literal 0 comes before %i, so i = 10 gives "Texture/sl010.jpg" rather than "sl10".
        std::snprintf(name, sizeof name, "Texture/sl0%i.jpg", i);
        names.push_back(name);
    }
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        // Each name is requested exactly as written here, with forward slashes, whatever form the
        // archive stores it in.
        const std::vector<uint8_t> file = Main().Get(n.c_str(), kMainArchivePassword);
        ASSERT_FALSE(file.empty());
        D3DXIMAGE_INFO info{};
        EXPECT_TRUE(Decodes(file, &info));
        EXPECT_GT(info.Width, 0u);
    }
}

TEST_F(BuiltMedia, TreesAndGrassCarryAlphaAndTreesKeepTheirInsetClear)
{
    for (const char* n : {"Texture/tree00.tga", "Texture/tree01.tga", "Texture/grass5.tga"}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> file = Main().Get(n, kMainArchivePassword);
        // Reads the TGA header's width and height (bytes 12 to 15, little-endian) and its bits per
        // texel (byte 16).
        ASSERT_GE(file.size(), 18u);
        ASSERT_EQ(file[16], 32);  // 32 bits a texel
        const int w = file[12] | file[13] << 8, h = file[14] | file[15] << 8;
        // The size must be exactly the 18-byte header plus w*h texels of 4 bytes. This rules out
        // an ID field, a palette, compression and any footer, so texel k's alpha is at byte 18 +
        // 4k + 3.
        ASSERT_EQ(file.size(), 18u + size_t(w) * h * 4);
        int opaque = 0, clear = 0, outside = 0;
        // The inset border is 7/256 of the width. For example, a 256-wide sprite has a 7-texel
        // border, where trees must keep alpha below 48.
        const int inset = w * 7 / 256;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t a = file[18 + (size_t(y) * w + x) * 4 + 3];
                // Alpha of 175 or more counts as opaque and anything lower as clear. Each group
                // must hold more than a tenth of the texels.
                a >= 175 ? ++opaque : ++clear;
                const bool inBorder = x < inset || y < inset || x >= w - inset || y >= h - inset;
                if (inBorder && a >= 48)
                    ++outside;
            }
        EXPECT_GT(opaque, w * h / 10);
        EXPECT_GT(clear, w * h / 10);
        if (std::strncmp(n, "Texture/tree", 12) == 0) {
            EXPECT_EQ(outside, 0) << "the tree reaches into the sprite's inset";
        }
    }
}

TEST_F(BuiltMedia, EnvironmentCubeDecodesInTheDisplayFormatWithTheSunInItsPlace)
{
    // Requested with a backslash path, unlike the picture list above.
    const std::vector<uint8_t> file = Main().Get("Texture\\Env_cubemap.dds", kMainArchivePassword);
    ASSERT_FALSE(file.empty());
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(Device().device, file.data(), UINT(file.size()), 0, 0, 0,
                                                      D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      nullptr, nullptr, &cube),
              D3D_OK);
    ASSERT_TRUE(cube);
    EXPECT_GT(cube->GetLevelCount(), 1u);

    // The sun sits where it sits in the sky box: the brightest texels, taken
    // through Direct3D's cube layout (+x, -x, +y, -y, +z, -z; s right, t down),
    // point within a few degrees of azimuth 225, elevation 20.
    double sum[3] = {0, 0, 0};
    // Uses face 0's level-0 description for every face, since cube faces share sizes.
    for (int face = 0; face < 6; ++face) {
        D3DSURFACE_DESC desc;
        cube->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT rect;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x) {
                // The texture was created in X8R8G8B8, so red is bits 16 to 23 and blue the low
                // byte. A texel counts as sun when r+g+b reaches 660, an average of 220 per
                // channel.
                const uint32_t t =
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.pBits) + y * rect.Pitch)[x];
                const int r = (t >> 16) & 0xFF, g = (t >> 8) & 0xFF, b = t & 0xFF;
                if (r + g + b < 660)
                    continue;
                // Maps each texel centre to [-1, 1]. For example, x = 0 on a 64-wide face gives sc
                // = 2*0.5/64 - 1, about -0.984.
                const float sc = 2 * (x + 0.5f) / desc.Width - 1, tc = 2 * (y + 0.5f) / desc.Height - 1;
                const float dirs[6][3] = {{1, -tc, -sc}, {-1, -tc, sc}, {sc, 1, tc},
                                          {sc, -1, -tc}, {sc, -tc, 1},  {-sc, -tc, -1}};
                // Picks this face's direction for (sc, tc). Each direction is normalised before
                // being summed, so every bright texel counts equally.
                const float* d = dirs[face];
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (int k = 0; k < 3; ++k)
                    sum[k] += d[k] / len;
            }
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    cube->Release();
    const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    ASSERT_GT(len, 0);
    const double el = 20 * 3.14159265 / 180, az = 225 * 3.14159265 / 180;
    // The mean bright direction is compared with the direction (cos el cos az, sin el, cos el sin
    // az). A cosine above cos 5° means it lies within five degrees.
    const double cosAngle =
        (sum[0] * std::cos(el) * std::cos(az) + sum[1] * std::sin(el) + sum[2] * std::cos(el) * std::sin(az)) / len;
    EXPECT_GT(cosAngle, std::cos(5 * 3.14159265 / 180));
}

TEST_F(BuiltMedia, GlyphsAndLoadingPictureAreInTheSmallArchiveAndDecode)
{
    ASSERT_FALSE(Small().bytes.empty()) << "archive 452 was not built";
    const char* glyphs[] = {"digit_0.JPG",    "digit_1.JPG",   "digit_2.JPG", "digit_3.JPG", "digit_4.JPG",
                            "digit_5.JPG",    "digit_6.JPG",   "digit_7.JPG", "digit_8.JPG", "digit_9.JPG",
                            "digit_ddot.JPG", "digit_dot.JPG", "digit_A.JPG", "digit_M.JPG", "digit_P.JPG"};
    std::vector<std::string> names = {"Notification\\Loader.jpg"};
    for (const char* g : glyphs)
        names.push_back(std::string("Digits\\") + g);
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> file = Small().Get(n.c_str(), kSmallArchivePassword);
        ASSERT_FALSE(file.empty());
        D3DXIMAGE_INFO info{};
        EXPECT_TRUE(Decodes(file, &info));
    }
    // The glyphs are the main archive's business no more than the textures are the small one's.
    EXPECT_TRUE(Main().Get("Digits\\digit_0.JPG", kMainArchivePassword).empty());
    EXPECT_TRUE(Small().Get("Texture/Rays.BMP", kSmallArchivePassword).empty());
}

// Walks the RAR 2.0 blocks: every file entry of `archive` must carry `method`,
// unpack version 20 and the Win32 host; directories are entries with size 0.
void ExpectEntries(const std::vector<uint8_t>& a, uint8_t method, std::vector<std::string>* names)
{
    // Little-endian readers. They index without bounds checks, so callers must first check that
    // the bytes exist.
    auto u16 = [&](size_t p) { return uint32_t(a[p] | a[p + 1] << 8); };
    auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
    ASSERT_GE(a.size(), 20u);
    // Starts after a 7-byte marker and a 13-byte main header, so the first block is taken to begin
    // at byte 20.
    size_t pos = 7 + 13;  // marker and main header
    // Each block gives its type at +2, flags at +3 and header size at +5. The loop stops when
    // fewer than 7 bytes remain.
    while (pos + 7 <= a.size()) {
        const uint8_t type = a[pos + 2];
        const uint32_t flags = u16(pos + 3), headSize = u16(pos + 5);
        // A header of at least 7 bytes keeps pos moving forward, and the header must fit in the
        // file. A failed assertion ends this function.
        ASSERT_GE(headSize, 7u);
        ASSERT_LE(pos + headSize, a.size());
        uint64_t skip = headSize;
        if (type == 0x74) {
            // For type 0x74 blocks, packed size is read at +7, unpacked size at +11, host at +15,
            // unpack version at +24 and method at +25. The name length is at +26 and the name at
            // +32, and every name is collected for the caller.
            const uint32_t packed = u32(pos + 7), unpacked = u32(pos + 11);
            const std::string name(reinterpret_cast<const char*>(&a[pos + 32]), u16(pos + 26));
            names->push_back(name);
            EXPECT_EQ(a[pos + 15], 2) << name;   // Win32
            EXPECT_EQ(a[pos + 24], 20) << name;  // unpack version 2.0
            // An entry is a directory only when all three 0xE0 flag bits are set. Only
            // non-directories are held to the expected method.
            const bool directory = (flags & 0xE0) == 0xE0;
            if (directory) {
                EXPECT_EQ(unpacked, 0u) << name;
            } else {
                EXPECT_EQ(a[pos + 25], method) << name;
            }
            EXPECT_EQ(flags & 0x04, 0u) << name << " is encrypted";
            // The packed data follows the entry's header and is skipped with it.
            skip += packed;
        } else if (flags & 0x8000) {
            // Other blocks with flag 0x8000 carry a data size at +7, which is skipped too.
            skip += u32(pos + 7);
        }
        pos += size_t(skip);
    }
}

TEST_F(BuiltMedia, ArchivesStoreTheirEntriesAsTheProgramExpects)
{
    std::vector<std::string> small, main;
    // The two archives are expected to use different methods, 0x30 for the small one and 0x33 for
    // the main one.
    ExpectEntries(Small().bytes, 0x30, &small);
    ExpectEntries(Main().bytes, 0x33, &main);
    // Stored names: backslashes, own capitalisation, folders as entries.
    for (const char* n : {"Digits", "Notification", "Digits\\digit_ddot.JPG"})
        EXPECT_NE(std::find(small.begin(), small.end(), n), small.end()) << n;
    for (const char* n :
         {"Data", "Meshes", "shaders", "Texture", "Texture\\Terra", "Texture\\SL010.jpg", "Texture\\Rays.bmp"})
        EXPECT_NE(std::find(main.begin(), main.end(), n), main.end()) << n;
}

// ---------------------------------------------------------------------------
// The sky box faces meet without a seam: along every edge two faces share,
// both pictures show the same colours. The corners and texture coordinates
// are those the sky box is built with.

struct BoxCorner {
    // A sky box corner: its position on the cube and its texture coordinates.
    float x, y, z, u, v;
};
constexpr float A = 0.00075f, B = 0.99925f;
const struct {
    const char* file;
    BoxCorner corners[4];
} kFaces[] = {
    {"Texture/ridurovada_ft.jpg", {{-1, -1, 1, B, B}, {-1, 1, 1, B, A}, {1, 1, 1, A, A}, {1, -1, 1, A, B}}},
    {"Texture/ridurovada_bk.jpg", {{-1, 1, -1, A, A}, {-1, -1, -1, A, B}, {1, 1, -1, B, A}, {1, -1, -1, B, B}}},
    {"Texture/ridurovada_lf.jpg", {{-1, -1, -1, B, B}, {-1, 1, -1, B, A}, {-1, 1, 1, A, A}, {-1, -1, 1, A, B}}},
    {"Texture/ridurovada_rt.jpg", {{1, 1, -1, A, A}, {1, -1, -1, A, B}, {1, 1, 1, B, A}, {1, -1, 1, B, B}}},
    {"Texture/ridurovada_up.jpg", {{-1, 1, -1, A, A}, {1, 1, -1, A, B}, {1, 1, 1, B, B}, {-1, 1, 1, B, A}}},
    {"Texture/ridurovada_dn.jpg", {{1, -1, -1, B, B}, {-1, -1, -1, A, B}, {1, -1, 1, B, A}, {-1, -1, 1, A, A}}},
};

struct Picture {
    UINT w = 0, h = 0;
    std::vector<uint32_t> texels;
    // Samples one 8-bit channel, picked by shift, bilinearly with texel centres at (i+0.5)/w,
    // clamped at the borders. For example, u = 0.5 with w = 4 gives x = 1.5, an even mix of texels
    // 1 and 2.
    float Channel(float u, float v, int shift) const
    {
        const float x = std::clamp(u * w - 0.5f, 0.0f, float(w - 1)), y = std::clamp(v * h - 0.5f, 0.0f, float(h - 1));
        const int x0 = int(x), y0 = int(y), x1 = std::min<int>(x0 + 1, w - 1), y1 = std::min<int>(y0 + 1, h - 1);
        auto c = [&](int px, int py) { return float((texels[size_t(py) * w + px] >> shift) & 0xFF); };
        const float tx = x - x0, ty = y - y0;
        return (c(x0, y0) * (1 - tx) + c(x1, y0) * tx) * (1 - ty) + (c(x0, y1) * (1 - tx) + c(x1, y1) * tx) * ty;
    }
};

TEST_F(BuiltMedia, SkyBoxFacesMeetWithoutASeamAndShowTheSunInItsPlace)
{
    Picture faces[6];
    for (int f = 0; f < 6; ++f) {
        const std::vector<uint8_t> file = Main().Get(kFaces[f].file, kMainArchivePassword);
        IDirect3DTexture8* texture = nullptr;
        // One level in A8R8G8B8 with no filter, so the texels are compared as decoded, without mip
        // averaging.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(Device().device, file.data(), UINT(file.size()), 0, 0, 1, 0,
                                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT,
                                                      0, nullptr, nullptr, &texture),
                  D3D_OK);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT rect;
        ASSERT_EQ(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
        faces[f].w = desc.Width;
        faces[f].h = desc.Height;
        // Copies row by row because the lock pitch can be wider than Width*4, which leaves texels
        // densely packed for Channel.
        for (UINT y = 0; y < desc.Height; ++y) {
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.pBits) + y * rect.Pitch);
            faces[f].texels.insert(faces[f].texels.end(), row, row + desc.Width);
        }
        texture->UnlockRect(0);
        texture->Release();
    }
    int edges = 0;
    for (int f = 0; f < 6; ++f)
        for (int g = f + 1; g < 6; ++g) {
            // The corners the two faces share.
            std::vector<std::pair<BoxCorner, BoxCorner>> shared;
            for (const BoxCorner& a : kFaces[f].corners)
                for (const BoxCorner& b : kFaces[g].corners)
                    if (a.x == b.x && a.y == b.y && a.z == b.z)
                        shared.push_back({a, b});
            if (shared.size() != 2)
                continue;
            ++edges;
            double diff = 0;
            const int steps = 64;
            // Takes 65 samples along the shared edge at the same parameter t on both faces. The
            // mean absolute difference over the three colour channels must stay under 4 out of
            // 255.
            for (int s = 0; s <= steps; ++s) {
                const float t = float(s) / steps;
                const float uf = shared[0].first.u + (shared[1].first.u - shared[0].first.u) * t;
                const float vf = shared[0].first.v + (shared[1].first.v - shared[0].first.v) * t;
                const float ug = shared[0].second.u + (shared[1].second.u - shared[0].second.u) * t;
                const float vg = shared[0].second.v + (shared[1].second.v - shared[0].second.v) * t;
                for (int shift : {0, 8, 16})
                    diff += std::abs(faces[f].Channel(uf, vf, shift) - faces[g].Channel(ug, vg, shift));
            }
            EXPECT_LT(diff / ((steps + 1) * 3), 4.0) << kFaces[f].file << " against " << kFaces[g].file;
        }
    EXPECT_EQ(edges, 12);

    // The sun's disc, the brightest part of the sky, stands where the scene's
    // light comes from: azimuth 225, elevation 20.
    double sum[3] = {0, 0, 0}, weight = 0;
    for (int f = 0; f < 6; ++f) {
        const Picture& p = faces[f];
        // Finds the corner at (A, A) and the corners one step along u and along v by exact float
        // comparison with the constants, to map a texel back to a direction on the box.
        const BoxCorner *o = nullptr, *ou = nullptr, *ov = nullptr;
        for (const BoxCorner& c : kFaces[f].corners) {
            if (c.u == A && c.v == A)
                o = &c;
            if (c.u == B && c.v == A)
                ou = &c;
            if (c.u == A && c.v == B)
                ov = &c;
        }
        ASSERT_TRUE(o && ou && ov);
        for (UINT y = 0; y < p.h; ++y)
            for (UINT x = 0; x < p.w; ++x) {
                const uint32_t t = p.texels[size_t(y) * p.w + x];
                // A texel counts as sun only if red ≥ 250, green ≥ 225 and blue ≥ 180.
                if (((t >> 16) & 0xFF) < 250 || ((t >> 8) & 0xFF) < 225 || (t & 0xFF) < 180)
                    continue;
                // Stretches the texel centre from the [A, B] range back to [0, 1], so su = 0 and
                // su = 1 land exactly on the corners.
                const float su = ((x + 0.5f) / p.w - A) / (B - A), sv = ((y + 0.5f) / p.h - A) / (B - A);
                const float d[3] = {o->x + (ou->x - o->x) * su + (ov->x - o->x) * sv,
                                    (o->y + (ou->y - o->y) * su + (ov->y - o->y) * sv) * 0.75f,
                                    o->z + (ou->z - o->z) * su + (ov->z - o->z) * sv};
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (int k = 0; k < 3; ++k)
                    sum[k] += d[k] / len;
                weight += 1;
            }
    }
    ASSERT_GT(weight, 0);
    const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    const double el = 20 * 3.14159265 / 180, az = 225 * 3.14159265 / 180;
    const double sun[3] = {std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
    const double cosAngle = (sum[0] * sun[0] + sum[1] * sun[1] + sum[2] * sun[2]) / len;
    // The bound is tighter than the cube test's five degrees. On failure the message gives the
    // measured azimuth, atan2(z, x), and elevation, asin(y/len), in degrees.
    EXPECT_GT(cosAngle, std::cos(2.0 * 3.14159265 / 180))
        << "the sun is more than two degrees off: azimuth " << std::atan2(sum[2], sum[0]) * 180 / 3.14159265
        << ", elevation " << std::asin(sum[1] / len) * 180 / 3.14159265;
}

// ---------------------------------------------------------------------------
// Shader texts

TEST_F(BuiltMedia, ShaderTextsAssemble)
{
    for (const char* n : {"shaders\\BillBoard.vsh", "shaders\\grass.vsh"}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> text = Main().Get(n, kMainArchivePassword);
        ASSERT_FALSE(text.empty());
        LPD3DXBUFFER code = nullptr, errors = nullptr;
        // On failure, the assembler's error text is appended to the message.
        EXPECT_EQ(D3DXAssembleShader(text.data(), UINT(text.size()), 0, nullptr, &code, &errors), D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (code)
            code->Release();
        if (errors)
            errors->Release();
    }
}

// ---------------------------------------------------------------------------
// Sounds

struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<float> left, right;
};

// Returns zero channels and no samples if the file cannot be opened. The right track copies the
// last channel, so a mono file gives two identical tracks.
Decoded DecodeOgg(const fs::path& path)
{
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return d;
    d.channels = ov_info(&vf, -1)->channels;
    d.rate = ov_info(&vf, -1)->rate;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // n is the number of samples per channel read in this call, up to 4096. Zero means end of
        // stream and a negative value an error; both end the loop.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0)
            break;
        d.left.insert(d.left.end(), pcm[0], pcm[0] + n);
        d.right.insert(d.right.end(), pcm[d.channels - 1], pcm[d.channels - 1] + n);
    }
    ov_clear(&vf);
    return d;
}

TEST_F(BuiltMedia, SoundsAreStereoVorbisAt44100)
{
    const struct {
        const char* file;
        double minSeconds, maxSeconds;
    } sounds[] = {{"music_intro.ogg", 30, 60}, {"music_loop.ogg", 60, 180},  {"ambient_loop.ogg", 8, 60},
                  {"crow_1.ogg", 0.3, 4},      {"crow_2.ogg", 0.3, 4},       {"crow_3.ogg", 0.3, 4},
                  {"horse_snort.ogg", 0.3, 4}, {"horse_whinny.ogg", 0.3, 4}, {"horse_hoof.ogg", 0.2, 4}};
    for (const auto& s : sounds) {
        SCOPED_TRACE(s.file);
        const Decoded d = DecodeOgg(fs::path(kMediaDir) / "sounds" / s.file);
        EXPECT_EQ(d.channels, 2);
        EXPECT_EQ(d.rate, 44100);
        // The length is computed at a fixed 44100 rate, so a file at another rate fails both the
        // rate check and, likely, the length bounds.
        const double seconds = double(d.left.size()) / 44100;
        EXPECT_GE(seconds, s.minSeconds);
        EXPECT_LE(seconds, s.maxSeconds);
        float peak = 0;
        for (float v : d.left)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.1f);  // audible
        // Peaks are checked on the left channel only.
        EXPECT_LE(peak, 1.0f);  // and not clipped
    }
}

// A loop joins without a click: the step from its last sample to its first is
// no bigger than the steps the sound takes anywhere inside, and the level on
// both sides of the seam matches.
TEST_F(BuiltMedia, LoopsJoinTheirEndToTheirStart)
{
    for (const char* file : {"music_loop.ogg", "ambient_loop.ogg"}) {
        SCOPED_TRACE(file);
        const Decoded d = DecodeOgg(fs::path(kMediaDir) / "sounds" / file);
        ASSERT_GT(d.left.size(), 44100u);
        for (const std::vector<float>* ch : {&d.left, &d.right}) {
            const std::vector<float>& x = *ch;
            std::vector<float> steps;
            for (size_t i = 1; i < x.size(); ++i)
                steps.push_back(std::abs(x[i] - x[i - 1]));
            // Finds the 99.9th-percentile sample-to-sample step. For example, with 1,000,000 steps
            // it is the element at index 999,000 after partial sorting.
            std::nth_element(steps.begin(), steps.begin() + long(steps.size() * 999 / 1000), steps.end());
            const float typical = steps[steps.size() * 999 / 1000];
            // The jump from the last sample back to the first must be no larger than that typical
            // step.
            EXPECT_LE(std::abs(x.front() - x.back()), typical);
            auto rms = [&](size_t from, size_t n) {
                double s = 0;
                for (size_t i = from; i < from + n; ++i)
                    s += double(x[i]) * x[i];
                return std::sqrt(s / double(n));
            };
            // 2205 samples is 50 ms at 44100. The RMS of the last and first windows must agree
            // within 35% of the larger, and the 1e-4 term lets near-silent seams pass.
            const size_t window = 2205;  // 50 ms
            const double before = rms(x.size() - window, window), after = rms(0, window);
            EXPECT_NEAR(before, after, 0.35 * std::max(before, after) + 1e-4);
        }
    }
}

// ---------------------------------------------------------------------------
// Budget: everything the media build puts into the executable.

TEST_F(BuiltMedia, AllMediaFitTheBudget)
{
    // Counts both archives, every .ogg under sounds and every file under pictures/Resources. The
    // total is reported as a test property and must stay within 8 MiB.
    uint64_t total = 0;
    for (const fs::path& p : {fs::path("archives/MediaData_452.rar"), fs::path("archives/MediaData_453.rar")})
        total += fs::file_size(fs::path(kMediaDir) / p);
    for (const auto& entry : fs::directory_iterator(fs::path(kMediaDir) / "sounds"))
        if (entry.path().extension() == ".ogg")
            total += entry.file_size();
    for (const auto& entry : fs::directory_iterator(fs::path(kMediaDir) / "pictures" / "Resources"))
        total += entry.file_size();
    RecordProperty("media_bytes", std::to_string(total));
    std::printf("media in the executable: %.2f MB\n", double(total) / (1024 * 1024));
    EXPECT_LE(total, 8u * 1024 * 1024);
}

}  // namespace
