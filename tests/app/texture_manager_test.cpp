/*
 * Checks the texture manager's table of textures. Requests with reuse are matched by file name and
 * folder; an image that will not decode leaves an unloaded row and one warning box; binding
 * reaches the device only for rows that exist; and a refused compressed creation falls back to a
 * texture no wider than 256 or the device limit. LimitedDevice wraps the recording device to lower
 * the reported texture limit, refuse DXT formats and log each creation's width and format. Each
 * test gets a fresh device and manager, calls Init before loading unless the no-device case is
 * under test, and has everything released in TearDown.
 */
#include "media/texture_manager.h"

#include "bitmap_file.h"
#include "headless_device.h"
#include "recording_device.h"
#include "scripted_direct3d.h"
#include "win32/test_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using testsupport::HeadlessDevice;
using testsupport::MakeBmp24;
using testsupport::RecordingDevice;

// A device whose texture limit is lowered and whose compressed textures can
// be refused, to reach the fall-back.
class LimitedDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    // Zero keeps the wrapped device's limit; any other value replaces only MaxTextureWidth.
    UINT maxTextureWidth = 0;
    bool refuseCompressed = false;
    // One (width, format) pair per CreateTexture call, refused ones included, so a test can see
    // the attempt that came before a fall-back.
    std::vector<std::pair<UINT, D3DFORMAT>> created;

    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) override
    {
        const HRESULT hr = RecordingDevice::GetDeviceCaps(caps);
        if (maxTextureWidth)
            caps->MaxTextureWidth = maxTextureWidth;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DTexture8** texture) override
    {
        created.emplace_back(w, format);
        // Refused DXT creations hand back a null texture and D3DERR_NOTAVAILABLE; every other
        // format goes on to the recording device.
        if (refuseCompressed && format >= D3DFMT_DXT1 && format <= D3DFMT_DXT5) {
            *texture = nullptr;
            return D3DERR_NOTAVAILABLE;
        }
        return RecordingDevice::CreateTexture(w, h, levels, usage, format, pool, texture);
    }
};

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assert in SetUp stops the test before any texture work.
        ASSERT_NE(gpu.device, nullptr);
        // Message boxes are recorded across tests, so they are cleared so that each test sees only
        // its own.
        kwin::test::ClearMessageBoxes();
        device = std::make_unique<LimitedDevice>(gpu.device);
        manager = std::make_unique<TextureManager>();
    }
    // Textures are released here, while the device they were made on still exists.
    void TearDown() override { manager->releaseAll(); }
    void Init() { manager->init(gpu.direct3d, device.get(), D3DFMT_X8R8G8B8, nullptr); }

    HeadlessDevice gpu;
    std::unique_ptr<LimitedDevice> device;
    std::unique_ptr<TextureManager> manager;
    // A 16×8 bitmap whose left eight columns are one colour and right eight another.
    const std::vector<uint8_t> image = MakeBmp24(16, 8, [](int x, int) { return x < 8 ? 0xFF0000u : 0x00FF00u; });
};

TEST_F(TextureManagerTest, ReuseByNameAndPath)
{
    Init();
    // With the headless device's Direct3D object, DXT5 is picked as the compressed format.
    EXPECT_EQ(manager->compressedFormat, D3DFMT_DXT5);
    // The last argument asks for reuse: b finds a's row, c (no reuse) adds row 1 although the
    // request matches, and d differs only in case, so it adds row 2.
    const TextureHandle a = manager->createFromMemory(image.data(), (UINT)image.size(), "a.bmp", "Texture\\", 1);
    const TextureHandle b = manager->createFromMemory(image.data(), (UINT)image.size(), "a.bmp", "Texture\\", 1);
    const TextureHandle c = manager->createFromMemory(image.data(), (UINT)image.size(), "a.bmp", "Texture\\", 0);
    const TextureHandle d = manager->createFromMemory(image.data(), (UINT)image.size(), "A.bmp", "Texture\\", 1);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(c.index, 1);
    EXPECT_EQ(d.index, 2);  // names compare case-sensitively
    EXPECT_EQ(manager->count, 3);
    // The handle's path field holds the file name given, and its name field is empty.
    EXPECT_STREQ(a.path, "a.bmp");
    EXPECT_STREQ(a.name, "");
    EXPECT_TRUE(manager->entries[0].loaded);
    EXPECT_TRUE(kwin::test::MessageBoxes().empty());
    // What a reuse request would find, asked without the file's bytes.
    EXPECT_TRUE(manager->holds("a.bmp", "Texture\\"));
    // The folder text is compared as written, so a forward slash does not match a backslash.
    EXPECT_FALSE(manager->holds("a.bmp", "Texture/"));
    EXPECT_FALSE(manager->holds("b.bmp", "Texture\\"));
}

TEST_F(TextureManagerTest, UndecodableImageWarnsOnceAndBindsAsNoTexture)
{
    Init();
    const char junk[] = "not an image at all";
    // sizeof includes the terminating null, so 20 bytes are passed.
    const TextureHandle h = manager->createFromMemory(junk, sizeof junk, "corona.tga", "Texture\\", 1);
    EXPECT_EQ(h.index, 0);
    EXPECT_FALSE(manager->entries[0].loaded);
    const auto boxes = kwin::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Texture corona.tga not loaded. There why some objects will be white color.");
    EXPECT_EQ(boxes[0].caption, "Warning!");
    EXPECT_EQ(boxes[0].type & MB_ICONWARNING, (UINT)MB_ICONWARNING);

    // A second request with reuse finds the failed row and shows nothing more.
    EXPECT_EQ(manager->createFromMemory(junk, sizeof junk, "corona.tga", "Texture\\", 1).index, 0);
    EXPECT_EQ(kwin::test::MessageBoxes().size(), 1u);
}

TEST_F(TextureManagerTest, Binding)
{
    Init();
    const TextureHandle h = manager->createFromMemory(image.data(), (UINT)image.size(), "a.bmp", "", 1);
    // Only the binding calls below are compared.
    device->calls.clear();
    // Of the four binds, only stages 0 (default handle, bound as null) and 1 reach the device;
    // stage 8 and a row index past the count produce no call.
    manager->bindTexture(0, TextureHandle());
    manager->bindTexture(1, h);
    manager->bindTexture(8, h);
    TextureHandle beyond = h;
    beyond.index = 5;
    manager->bindTexture(0, beyond);
    EXPECT_EQ(device->calls, (std::vector<std::string>{"SetTexture(0, null)", "SetTexture(1, ptr)"}));
}

TEST_F(TextureManagerTest, FallbackUsesTheSmallerOf256AndTheDeviceLimit)
{
    // 128 is below 256, so the fall-back is 128 wide; a limit of 512 would give 256.
    device->maxTextureWidth = 128;
    device->refuseCompressed = true;
    Init();
    const std::vector<uint8_t> big = MakeBmp24(512, 512, [](int, int) { return 0x808080u; });
    const TextureHandle h = manager->createFromMemory(big.data(), (UINT)big.size(), "big.bmp", "", 1);
    EXPECT_TRUE(manager->entries[h.index].loaded);
    // At least the refused DXT5 attempt and then the fall-back creation.
    ASSERT_GE(device->created.size(), 2u);
    EXPECT_EQ(device->created.front().second, D3DFMT_DXT5);
    EXPECT_EQ(device->created.back().first, 128u);
    EXPECT_EQ(device->created.back().second, manager->fallbackFormat);
}

TEST_F(TextureManagerTest, WithoutCompressionTexturesKeepTheFileFormat)
{
    ScriptedDirect3D noDxt;  // accepts every texture format check except the compressed ones
    ScriptedAdapter a;
    noDxt.adapters = {a};
    // Refuses only DXT formats, so the manager finds no compressed format to use.
    class NoDxt : public ScriptedDirect3D {
    public:
        HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                                                    D3DFORMAT f) override
        {
            return f >= D3DFMT_DXT1 && f <= D3DFMT_DXT5 ? D3DERR_NOTAVAILABLE : S_OK;
        }
    } direct3d;
    manager->init(&direct3d, device.get(), D3DFMT_X8R8G8B8, nullptr);
    // With no compressed format the manager reports D3DFMT_UNKNOWN and falls back to A1R5G5B5.
    EXPECT_EQ(manager->compressedFormat, D3DFMT_UNKNOWN);
    EXPECT_EQ(manager->fallbackFormat, D3DFMT_A1R5G5B5);
    const TextureHandle h = manager->createFromMemory(image.data(), (UINT)image.size(), "a.bmp", "", 1);
    ASSERT_TRUE(manager->entries[h.index].loaded);
    // No creation, first try or fall-back, asked for a DXT format.
    for (const auto& [w, format] : device->created)
        EXPECT_FALSE(format >= D3DFMT_DXT1 && format <= D3DFMT_DXT5);
}

TEST_F(TextureManagerTest, NoDeviceNoTexture)
{
    // Init was not called, so there is no device and the handle's index is -1.
    const TextureHandle h = manager->createFromMemory(image.data(), (UINT)image.size(), "a.bmp", "", 1);
    EXPECT_EQ(h.index, -1);
    manager->bindTexture(0, h);  // nothing happens without a device
    // Releasing a manager that never had a device is allowed.
    manager->releaseAll();
}

TEST_F(TextureManagerTest, ReleaseAllKeepsTheCount)
{
    Init();
    manager->createFromMemory(image.data(), (UINT)image.size(), "a.bmp", "", 1);
    // The row survives a release: count stays 1, its texture becomes null and it is marked
    // unloaded.
    manager->releaseAll();
    EXPECT_EQ(manager->count, 1);
    EXPECT_EQ(manager->entries[0].texture, nullptr);
    EXPECT_FALSE(manager->entries[0].loaded);
}

}  // namespace
