// Textures and cube textures made from image files through the headless
// device: sizes, levels, formats, the texels that arrive, and the results of
// bad input.
#include "device_fixture.h"
#include "image_fixtures.h"
#include "recording_device.h"

#include <cstring>

using namespace fixtures;
using kd3dx::Image;

namespace {

// Writes the image as a PAM file in the temporary folder under the given name and returns its
// path, so an external command can read it as its source.
std::filesystem::path WriteSource(const char* name, const Image& img)
{
    const std::filesystem::path p = TempDir() / name;
    WritePam(p, img);
    return p;
}

// Builds a file of the format `target`'s extension asks for: the image goes to "<target>.pam", the
// shell's convert command writes `target` with `options`, and its bytes come back. An empty result
// means the command wrote nothing, which the callers assert against before they use the bytes.
Bytes Convert(const Image& img, const std::string& options, const std::string& target)
{
    const std::filesystem::path src = WriteSource((target + ".pam").c_str(), img);
    const std::filesystem::path out = TempDir() / target;
    std::string prefix;
    std::string file = out.string();
    Shell("convert '" + src.string() + "' " + options + " '" + file + "'");
    return ReadFile(out);
}

// Reads one level back as ARGB.
Image ReadLevel(IDirect3DTexture8* tex, UINT level)
{
    // The level's description gives the format, width and height that DecodeSurface needs; the
    // lock itself only gives the bits and the pitch.
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked{};
    // A failed lock yields an empty Image, so a comparison against it fails in the test instead of
    // reading through a null pointer.
    if (FAILED(tex->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return Image();
    // The number of pitch-sized rows the lock holds comes from the format, so the byte count
    // handed to DecodeSurface is rows × pitch and not simply height × pitch.
    const size_t rows = kd3dx::RowCount(desc.Format, desc.Height);
    Image out;
    kd3dx::DecodeSurface(desc.Format, static_cast<const uint8_t*>(locked.pBits), rows * size_t(locked.Pitch),
                         desc.Width, desc.Height, size_t(locked.Pitch), &out);
    tex->UnlockRect(level);
    return out;
}

// The same read-back as ReadLevel, for one face of a cube texture; the face is passed to both
// LockRect and UnlockRect.
Image ReadFace(IDirect3DCubeTexture8* tex, D3DCUBEMAP_FACES face, UINT level)
{
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked{};
    if (FAILED(tex->LockRect(face, level, &locked, nullptr, D3DLOCK_READONLY)))
        return Image();
    Image out;
    kd3dx::DecodeSurface(desc.Format, static_cast<const uint8_t*>(locked.pBits),
                         kd3dx::RowCount(desc.Format, desc.Height) * size_t(locked.Pitch), desc.Width, desc.Height,
                         size_t(locked.Pitch), &out);
    tex->UnlockRect(face, level);
    return out;
}

// Each test gets the fixture's device_ through DeviceTest.
class TextureFromFile : public DeviceTest {};

TEST_F(TextureFromFile, JpegKeepsItsSizeAndGetsTheFullChain)
{
    const Image source = Pattern(48, 20, false);
    const Bytes jpeg = Convert(source, "-alpha off -quality 95", "t.jpg");
    ASSERT_FALSE(jpeg.empty());

    IDirect3DTexture8* tex = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, jpeg.data(), UINT(jpeg.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &tex),
              D3D_OK);
    ASSERT_NE(tex, nullptr);
    // The chain halves each side down to 1: widths 48, 24, 12, 6, 3, 1 against heights 20, 10, 5,
    // 2, 1, 1, so six levels.
    EXPECT_EQ(tex->GetLevelCount(), 6u);  // 48×20 … 1×1
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    // A JPEG has no alpha, so the natural format is the one with an unused X channel.
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Width, 48u);
    EXPECT_EQ(desc.Height, 20u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(info.Width, 48u);
    EXPECT_EQ(info.Height, 20u);
    // The info describes the file, which holds one image, not the texture made from it.
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);

    // JPEG at quality 95 is lossy, so level 0 is held to a mean error below 3 and not to an exact
    // match.
    EXPECT_LT(MeanError(ReadLevel(tex, 0), source, false), 3.0);
    tex->GetLevelDesc(5, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    tex->Release();
}

TEST_F(TextureFromFile, RequestedSizeFormatAndLevels)
{
    const Image source = Pattern(32, 32, true);
    const Bytes tga = Convert(source, "-compress RLE -orient TopLeft", "t.tga");
    struct Case {
        UINT width, height, levels;
        D3DFORMAT format;
        UINT wantLevels;
        double meanError;  // level 0 against the source resampled the same way
    };
    // Level counts follow the size: 16×8 gives 16, 8, 4, 2, 1 = 5; the default size keeps 32×32
    // and gives 6; 128×128 gives 8; an explicit count of 1 or 2 is kept as asked.
    const Case cases[] = {
        {0, 0, 1, D3DFMT_UNKNOWN, 1, 0},                                // natural format with alpha: A8R8G8B8, exact
        {16, 8, 0, D3DFMT_A8R8G8B8, 5, 0.5},                            // shrunk, full chain
        {64, 64, 2, D3DFMT_A4R4G4B4, 2, 5},                             // enlarged, two levels, 4 bits a channel
        {D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_DXT5, 6, 8},  // the alpha here is noise
        {128, 128, 0, D3DFMT_R5G6B5, 8, 5},                             // the texture manager's fall-back request
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        IDirect3DTexture8* tex = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, tga.data(), UINT(tga.size()), c.width, c.height,
                                                      c.levels, 0, c.format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &tex),
                  D3D_OK);
        D3DSURFACE_DESC desc{};
        tex->GetLevelDesc(0, &desc);
        // D3DFMT_UNKNOWN means the file's own format; for this source with alpha that is A8R8G8B8.
        EXPECT_EQ(desc.Format, c.format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : c.format);
        // Both 0 and D3DX_DEFAULT keep the file's size, 32, on that side.
        const UINT w = c.width == 0 || c.width == D3DX_DEFAULT ? 32 : c.width;
        const UINT h = c.height == 0 || c.height == D3DX_DEFAULT ? 32 : c.height;
        EXPECT_EQ(desc.Width, w);
        EXPECT_EQ(desc.Height, h);
        EXPECT_EQ(tex->GetLevelCount(), c.wantLevels);
        Image expected = kd3dx::Resample(source, w, h, kd3dx::filter::Triangle);
        // Formats without alpha read back with alpha set to 0xFF, so the expected pixels get the
        // same top byte before the comparison.
        if (!kd3dx::FormatHasAlpha(desc.Format))
            for (uint32_t& p : expected.pixels)
                p |= 0xFF000000u;
        EXPECT_LE(MeanError(ReadLevel(tex, 0), expected, true), c.meanError);
        // The second level is the box average of the first.
        if (c.wantLevels > 1 && desc.Format == D3DFMT_A8R8G8B8) {
            const Image first = ReadLevel(tex, 0), second = ReadLevel(tex, 1);
            EXPECT_EQ(MaxChannelError(second, kd3dx::NextMipLevel(first, kd3dx::filter::Box)), 0);
        }
        tex->Release();
    }
}

TEST_F(TextureFromFile, DdsKeepsItsFormatAndStoredBlocks)
{
    const Image source = Pattern(32, 16, false);
    const Bytes dds = Convert(source, "-alpha off -define dds:compression=dxt1 -define dds:mipmaps=5", "t.dds");
    // The file must hold more than its 128-byte header, the magic word and the header that follows
    // it.
    ASSERT_GT(dds.size(), 128u);
    IDirect3DTexture8* tex = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, dds.data(), UINT(dds.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &tex),
              D3D_OK);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    // The file holds six levels of 32×16 (32, 16, 8, 4, 2, 1 wide), and the texture keeps that
    // count.
    EXPECT_EQ(info.MipLevels, 6u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    // Level 0's blocks are the file's, byte for byte.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(tex->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // DXT1 stores 4×4 blocks of 8 bytes, so 32×16 is 8 blocks, 64 bytes, per block row and 4 block
    // rows; each row is compared at its pitch in the lock against the bytes that follow the
    // 128-byte header in the file.
    for (UINT row = 0; row < 4; ++row)
        EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch,
                              dds.data() + 128 + row * 64, 64),
                  0);
    tex->UnlockRect(0);
    tex->Release();
}

TEST_F(TextureFromFile, ColourKeyBecomesTransparent)
{
    Image source(8, 8, 0xFFFF00FF);
    source.at(3, 3) = 0xFF00FF00;
    const Bytes bmp = Convert(source, "-alpha off", "key.bmp");
    IDirect3DTexture8* tex = nullptr;
    // One level and no filtering, so every texel stays as it is and only the colour key changes
    // it.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, bmp.data(), UINT(bmp.size()), 0, 0, 1, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0xFFFF00FF,
                                                  nullptr, nullptr, &tex),
              D3D_OK);
    const Image back = ReadLevel(tex, 0);
    // A texel equal to the key 0xFFFF00FF reads back as 0, transparent black; the one green texel
    // at (3, 3) keeps its colour.
    EXPECT_EQ(back.at(0, 0), 0u);
    EXPECT_EQ(back.at(3, 3), 0xFF00FF00u);
    tex->Release();
}

TEST_F(TextureFromFile, ShortFormUsesTheFilesSize)
{
    const Bytes tga = Convert(Pattern(20, 12, false), "-alpha off", "short.tga");
    IDirect3DTexture8* tex = nullptr;
    // The short form takes every default: the file's size, all levels and its natural format, here
    // X8R8G8B8 for an image without alpha.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device_, tga.data(), UINT(tga.size()), &tex), D3D_OK);
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 20u);
    EXPECT_EQ(desc.Height, 12u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    tex->Release();
}

// A device that runs out of video memory for every texture.
class FullDevice : public testsupport::RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    // Both overrides clear the out pointer and fail, so any texture creation through this device
    // fails the same way, whatever is asked.
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                            IDirect3DTexture8** texture) override
    {
        *texture = nullptr;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                                IDirect3DCubeTexture8** texture) override
    {
        *texture = nullptr;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
};

TEST_F(TextureFromFile, FailuresAndTheirResults)
{
    const Bytes tga = Convert(Pattern(8, 8, false), "-alpha off", "err.tga");
    // A non-null sentinel, so the test can see that a failing call writes nullptr back and does
    // not leave the old value.
    IDirect3DTexture8* tex = reinterpret_cast<IDirect3DTexture8*>(0x1);  // must be cleared on failure
    auto create = [&](IDirect3DDevice8* dev, const void* data, UINT size, DWORD filter) {
        return D3DXCreateTextureFromFileInMemoryEx(dev, data, size, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, filter,
                                                   D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
    };
    // Bytes no image format reads, with zero padding that gives them some length past a short
    // header.
    const Bytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(create(device_, garbage.data(), UINT(garbage.size()), D3DX_DEFAULT), D3DXERR_INVALIDDATA);
    EXPECT_EQ(tex, nullptr);
    // The first 30 bytes of a valid TGA: a known format whose data ends early is rejected as
    // invalid data, not as an invalid call.
    EXPECT_EQ(create(device_, tga.data(), 30, D3DX_DEFAULT), D3DXERR_INVALIDDATA);  // truncated
    // A null device, null data, a size of zero, a filter value the call rejects, and a null out
    // pointer (below) each give D3DERR_INVALIDCALL.
    EXPECT_EQ(create(nullptr, tga.data(), UINT(tga.size()), D3DX_DEFAULT), D3DERR_INVALIDCALL);
    EXPECT_EQ(create(device_, nullptr, 10, D3DX_DEFAULT), D3DERR_INVALIDCALL);
    EXPECT_EQ(create(device_, tga.data(), 0, D3DX_DEFAULT), D3DERR_INVALIDCALL);
    EXPECT_EQ(create(device_, tga.data(), UINT(tga.size()), 77), D3DERR_INVALIDCALL);
    EXPECT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(device_, tga.data(), UINT(tga.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, nullptr),
        D3DERR_INVALIDCALL);

    // The device's failure is passed on unchanged as the call's own result, and the out pointer is
    // left null, for a 2D and for a cube texture.
    FullDevice full(device_);
    EXPECT_EQ(create(&full, tga.data(), UINT(tga.size()), D3DX_DEFAULT), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(tex, nullptr);
    IDirect3DCubeTexture8* cube = nullptr;
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(&full, tga.data(), UINT(tga.size()), &cube),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(cube, nullptr);
}

TEST_F(TextureFromFile, CubeMapsFromDdsAndFromAPlainPicture)
{
    // A hand-made A8R8G8B8 cube map, one colour per face, two levels.
    Bytes dds = {'D', 'D', 'S', ' '};
    // A 124-byte header after the four-byte magic, written word by word by Put32.
    const uint32_t header[31] = {124,      0x21007, 4,    4,          0,        0,      2, 0,  0,    0, 0,
                                 0,        0,       0,    0,          0,        0,      0, 32, 0x41, 0, 32,
                                 0xFF0000, 0xFF00,  0xFF, 0xFF000000, 0x401008, 0xFE00, 0, 0,  0};
    for (uint32_t v : header)
        Put32(dds, v);
    const uint32_t colours[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
    // Each face holds 16 texels of its 4×4 level and then 4 of its 2×2 level, all in its own
    // colour, so any texel of any level tells whether the faces kept their order.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t i = 0; i < 16 + 4; ++i)
            Put32(dds, colours[face]);

    IDirect3DCubeTexture8* cube = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(
        D3DXCreateCubeTextureFromFileInMemoryEx(device_, dds.data(), UINT(dds.size()), 0, 0, 0, D3DFMT_X8R8G8B8,
                                                D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &cube),
        D3D_OK);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
    // The file holds two levels; the third, 1×1, is made by the call, and it still shows the
    // face's colour because every texel averaged into it has that colour.
    EXPECT_EQ(cube->GetLevelCount(), 3u);  // 4, 2, 1: the last level is made here
    for (int face = 0; face < 6; ++face) {
        const Image level0 = ReadFace(cube, D3DCUBEMAP_FACES(face), 0);
        const Image level2 = ReadFace(cube, D3DCUBEMAP_FACES(face), 2);
        ASSERT_EQ(level0.width, 4u);
        EXPECT_EQ(level0.at(2, 1), colours[face]) << face;
        EXPECT_EQ(level2.at(0, 0), colours[face]) << face;
    }
    cube->Release();

    // A plain picture, not a cube file, is put on all six faces, each made square on its longer
    // side: 16×8 becomes 16×16.
    const Bytes jpeg = Convert(Image(16, 8, 0xFF2080C0), "-alpha off -quality 100", "cube.jpg");
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(device_, jpeg.data(), UINT(jpeg.size()), &cube), D3D_OK);
    for (int face = 0; face < 6; ++face) {
        const Image level0 = ReadFace(cube, D3DCUBEMAP_FACES(face), 0);
        ASSERT_EQ(level0.width, 16u);  // the longer side
        // Quality 100 and one colour everywhere keep each channel within 3 of 0xFF2080C0.
        EXPECT_LE(MaxChannelError(level0, Image(16, 16, 0xFF2080C0)), 3);
    }
    cube->Release();
}

// Block-compressed levels are given up after their upload and made again
// from the file when locked: byte for byte what they were before, for a 2D
// texture and for every face of a cube map.
TEST_F(TextureFromFile, BlockCompressedLevelsReadTheSameAfterTheirUpload)
{
    const Bytes jpeg = Convert(Pattern(64, 64, false), "-alpha off -quality 90", "blocks.jpg");
    ASSERT_FALSE(jpeg.empty());
    // Copies a whole level's bytes (desc.Size) of either texture type; an empty result means the
    // lock failed, which the later assertion turns into a failure.
    auto blocks = [](IDirect3DBaseTexture8* base, UINT face, UINT level) {
        D3DLOCKED_RECT locked{};
        D3DSURFACE_DESC desc{};
        Bytes out;
        IDirect3DTexture8* flat = nullptr;
        IDirect3DCubeTexture8* cube = nullptr;
        if (base->GetType() == D3DRTYPE_TEXTURE) {
            flat = static_cast<IDirect3DTexture8*>(base);
            flat->GetLevelDesc(level, &desc);
            if (FAILED(flat->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
                return out;
        } else {
            cube = static_cast<IDirect3DCubeTexture8*>(base);
            cube->GetLevelDesc(level, &desc);
            if (FAILED(cube->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, D3DLOCK_READONLY)))
                return out;
        }
        out.assign(static_cast<const uint8_t*>(locked.pBits), static_cast<const uint8_t*>(locked.pBits) + desc.Size);
        flat ? flat->UnlockRect(level) : cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
        return out;
    };
    IDirect3DTexture8* flat = nullptr;
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(device_, jpeg.data(), UINT(jpeg.size()), 0, 0, 0, 0, D3DFMT_DXT5,
                                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &flat),
        D3D_OK);
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device_, jpeg.data(), UINT(jpeg.size()), 0, 0, 0, D3DFMT_DXT1,
                                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                      &cube),
              D3D_OK);
    for (IDirect3DBaseTexture8* texture :
         {static_cast<IDirect3DBaseTexture8*>(flat), static_cast<IDirect3DBaseTexture8*>(cube)}) {
        // A 2D texture has one "face"; the cube has six, and `before` holds their levels face by
        // face in the same order as the second loop reads them.
        const UINT faces = texture == flat ? 1 : 6;
        std::vector<Bytes> before;
        for (UINT face = 0; face < faces; ++face)
            for (UINT level = 0; level < texture->GetLevelCount(); ++level)
                before.push_back(blocks(texture, face, level));
        // PreLoad uploads the texture; the locks that follow must then return the same bytes as
        // the ones taken before it.
        texture->PreLoad();
        size_t k = 0;
        for (UINT face = 0; face < faces; ++face)
            for (UINT level = 0; level < texture->GetLevelCount(); ++level, ++k) {
                ASSERT_FALSE(before[k].empty());
                EXPECT_TRUE(blocks(texture, face, level) == before[k]) << "face " << face << " level " << level;
            }
    }
    flat->Release();
    cube->Release();
}

TEST_F(TextureFromFile, EmptyTexturesFitTheDevice)
{
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 100, 60, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DCAPS8 caps{};
    device_->GetDeviceCaps(&caps);
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    // With D3DPTEXTURECAPS_POW2 each side grows to the next power of two, 100×60 to 128×64;
    // without it the size is kept.
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        EXPECT_EQ(desc.Width, 128u);
        EXPECT_EQ(desc.Height, 64u);
    } else {
        EXPECT_EQ(desc.Width, 100u);
        EXPECT_EQ(desc.Height, 60u);
    }
    // The full chain is asked for with levels 0, so the count matches the full count for whatever
    // size came out, 8 for 128×64.
    EXPECT_EQ(tex->GetLevelCount(), kd3dx::FullMipCount(desc.Width, desc.Height));
    tex->Release();

    // The shot transition's render target: one level in the default pool.
    const UINT side = std::min<UINT>(1024, caps.MaxTextureWidth);
    ASSERT_EQ(D3DXCreateTexture(device_, side, side, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex),
              D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 1u);
    tex->Release();

    // Values the device cannot take: the width is brought within MaxTextureWidth, the height of 3
    // to a multiple of 4 for DXT1's 4×4 blocks, and 99 levels to the full chain for the new size.
    UINT w = 5000000, h = 3, levels = 99;
    D3DFORMAT format = D3DFMT_DXT1;
    ASSERT_EQ(D3DXCheckTextureRequirements(device_, &w, &h, &levels, 0, &format, D3DPOOL_MANAGED), D3D_OK);
    EXPECT_LE(w, caps.MaxTextureWidth);
    EXPECT_EQ(h % 4, 0u);
    EXPECT_EQ(levels, kd3dx::FullMipCount(w, h));
}

}  // namespace
