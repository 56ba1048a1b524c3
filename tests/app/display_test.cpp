/*
 * Drives DisplaySelection against a scripted Direct3D whose adapters, modes, formats and failures
 * each test sets up. ListAdapters runs first in every test and fills the adapter records and a
 * default choice; SelectMode and the list-index selectors then change width, height, format and
 * multisample, and CreateDevice turns that choice plus the settings into present parameters, while
 * the scripted object records each creation attempt. BuildGammaRamp is checked on its own, one
 * ramp entry at a time.
 */
#include "app/display.h"
#include "app/settings.h"
#include "scripted_direct3d.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// An adapter with 640 x 480 and larger modes in X8R8G8B8 and R5G6B5, each
// also offered at a second refresh rate, plus modes too small to list.
ScriptedAdapter TwoFormatAdapter()
{
    // Sixteen listable modes (two formats, four sizes, two refresh rates each); 320 x 240 and 800
    // x 300 each fall below 640 x 480 in one dimension.
    ScriptedAdapter a;
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto [w, h] : {std::pair{1024u, 768u}, {640u, 480u}, {800u, 600u}, {1280u, 1024u}})
            for (UINT hz : {60u, 75u})
                a.modes.push_back(Mode(w, h, f, hz));
    a.modes.push_back(Mode(320, 240, D3DFMT_X8R8G8B8));
    a.modes.push_back(Mode(800, 300, D3DFMT_X8R8G8B8));
    a.usableFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    a.depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    a.multisample = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES};
    return a;
}

// The scripted object lives in the fixture and display.direct3d only points at it, so the fixture
// must outlive every use of the selection.
struct Fixture {
    ScriptedDirect3D d3d;
    DisplaySelection display;

    explicit Fixture(std::vector<ScriptedAdapter> adapters)
    {
        d3d.adapters = std::move(adapters);
        display.direct3d = &d3d;
    }
};

TEST(DisplaySelection, ListsEachSizeOncePerFormatSortedBySize)
{
    Fixture f({TwoFormatAdapter()});
    ASSERT_EQ(f.display.ListAdapters(), 0);
    const DeviceInfo& dev = f.display.adapters[0].device;
    // The sixteen modes collapse to eight: refresh-rate twins merge and the two small modes are
    // dropped, leaving four sizes in both formats.
    ASSERT_EQ(dev.modeCount, 8u);
    const UINT widths[] = {640, 640, 800, 800, 1024, 1024, 1280, 1280};
    int bits32 = 0;
    for (UINT i = 0; i < dev.modeCount; ++i) {
        EXPECT_EQ(dev.modes[i].width, widths[i]) << i;
        bits32 += ColourDepthOf(dev.modes[i].format) == 32;
    }
    EXPECT_EQ(bits32, 4);
    // Within one size both formats sit side by side, so the first two entries differ only in
    // format.
    EXPECT_NE(dev.modes[0].format, dev.modes[1].format);
    // After listing: the smallest mode, no multisampling, the best depth format.
    EXPECT_EQ(f.display.width, 640u);
    EXPECT_EQ(f.display.height, 480u);
    EXPECT_EQ(f.display.multisample, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(f.display.depthFormat, D3DFMT_D24X8);
    EXPECT_STREQ(dev.typeName, "HAL");
}

TEST(DisplaySelection, DepthFormatPreference)
{
    struct Case {
        std::vector<D3DFORMAT> depth;
        D3DFORMAT chosen;
    };
    // Preference runs D32, then D24X8, then D16; an adapter that reports no depth format still
    // gets D16.
    const Case cases[] = {
        {{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32}, D3DFMT_D32},
        {{D3DFMT_D24X8, D3DFMT_D32}, D3DFMT_D32},
        {{D3DFMT_D16, D3DFMT_D24X8}, D3DFMT_D24X8},
        {{D3DFMT_D16}, D3DFMT_D16},
        {{}, D3DFMT_D16},
    };
    for (const Case& c : cases) {
        ScriptedAdapter a = TwoFormatAdapter();
        a.depthFormats = c.depth;
        Fixture f({a});
        ASSERT_EQ(f.display.ListAdapters(), 0);
        EXPECT_EQ(f.display.depthFormat, c.chosen);
    }
}

TEST(DisplaySelection, NoUsableModeMeansNoCompatibleDevice)
{
    // Both adapters drop out: this one has only modes under 640 x 480 in some dimension (1024 x
    // 300 is too short), the next has modes but no usable format.
    ScriptedAdapter small;
    small.modes = {Mode(320, 240, D3DFMT_X8R8G8B8), Mode(1024, 300, D3DFMT_X8R8G8B8)};
    small.usableFormats = {D3DFMT_X8R8G8B8};
    ScriptedAdapter unusable = TwoFormatAdapter();
    unusable.usableFormats = {};
    Fixture f({small, unusable});
    EXPECT_EQ(f.display.ListAdapters(), kErrNoCompatibleDevice);
    EXPECT_EQ(f.display.adapterCount, 0u);
}

TEST(DisplaySelection, AnAdapterWithoutModesGivesItsRecordToTheNext)
{
    ScriptedAdapter empty;
    empty.usableFormats = {D3DFMT_X8R8G8B8};
    // The empty adapter takes no record: the count is 2 and record 0 already holds DeviceId 1.
    Fixture f({empty, TwoFormatAdapter(), TwoFormatAdapter()});
    ASSERT_EQ(f.display.ListAdapters(), 0);
    EXPECT_EQ(f.display.adapterCount, 2u);
    EXPECT_EQ(f.display.adapters[0].identifier.DeviceId, 1u);
    EXPECT_EQ(f.display.currentAdapter, 0u);
}

TEST(DisplaySelection, SelectModeMatchesExactlyOrKeepsTheCurrentChoice)
{
    Fixture f({TwoFormatAdapter()});
    ASSERT_EQ(f.display.ListAdapters(), 0);
    struct Case {
        UINT w, h;
        int bits, fsaa;
        UINT expectW, expectH;
        int expectBits, expectFsaa;
    };
    // Size and depth change only together on an exact match, while multisampling is applied on its
    // own when offered: the 24-bit request keeps 1024 x 768 x 32 yet sets no multisampling, and 4
    // samples, not offered, leave 2.
    const Case cases[] = {
        {800, 600, 16, 0, 800, 600, 16, 0},
        {1024, 768, 32, 2, 1024, 768, 32, 2},
        {1600, 1200, 32, 4, 1024, 768, 32, 2},  // neither exists: both stay
        {640, 480, 24, 0, 1024, 768, 32, 0},    // a 24-bit request matches no mode
    };
    for (const Case& c : cases) {
        f.display.SelectMode(c.w, c.h, c.bits, c.fsaa);
        EXPECT_EQ(f.display.width, c.expectW);
        EXPECT_EQ(f.display.height, c.expectH);
        EXPECT_EQ(ColourDepthOf(f.display.format), c.expectBits);
        EXPECT_EQ((int)f.display.multisample, c.expectFsaa);
    }
}

TEST(DisplaySelection, UnavailableRequestAfterListingGivesTheSmallestMode)
{
    Fixture f({TwoFormatAdapter()});
    ASSERT_EQ(f.display.ListAdapters(), 0);
    // Straight after listing the choice is the smallest mode without multisampling, and an
    // unmatched request leaves exactly that.
    f.display.SelectMode(1600, 1200, 32, 4);
    EXPECT_EQ(f.display.width, 640u);
    EXPECT_EQ(f.display.multisample, D3DMULTISAMPLE_NONE);
}

TEST(DisplaySelection, ListIndexSelections)
{
    ScriptedAdapter a = TwoFormatAdapter();
    a.multisample = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    Fixture f({a});
    ASSERT_EQ(f.display.ListAdapters(), 0);
    // List indices follow the adapter's order, so index 2 of none, 2, 4 is 4 samples; in the
    // sorted mode list entries 4 and 5 are the two 1024 x 768 formats.
    f.display.SelectMultisampleListIndex(2);
    EXPECT_EQ(f.display.multisample, D3DMULTISAMPLE_4_SAMPLES);
    f.display.SelectMultisampleListIndex(1);
    EXPECT_EQ(f.display.multisample, D3DMULTISAMPLE_2_SAMPLES);
    f.display.SelectModeIndex(5);
    EXPECT_EQ(f.display.width, 1024u);
}

TEST(DisplaySelection, GammaRamp)
{
    struct Case {
        int gamma;
        int index;
        int value;
    };
    // At 100 each entry is index times 256 (255 gives 65280, 1 gives 256); above 100 the bottom
    // lifts (150 starts at 19200) and the top reaches 65355, while at 10 the top sinks to 19380.
    const Case cases[] = {
        {100, 255, 65280}, {100, 1, 256}, {10, 255, 19380}, {150, 0, 19200},
        {150, 255, 65355}, {101, 0, 585}, {200, 0, 38325},  {200, 255, 65355},
    };
    for (const Case& c : cases) {
        WORD ramp[256];
        BuildGammaRamp(c.gamma, ramp);
        EXPECT_EQ(ramp[c.index], c.value) << "gamma " << c.gamma << " entry " << c.index;
    }
}

class CreateDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.d3d.adapters = {TwoFormatAdapter()};
        f.display.direct3d = &f.d3d;
        ASSERT_EQ(f.display.ListAdapters(), 0);
    }
    int Create(bool testWindow = false)
    {
        // Cleared first, so the null check after a failed creation cannot see a device from an
        // earlier call.
        device = nullptr;
        return f.display.CreateDevice(nullptr, settings, false, testWindow, pp, device);
    }
    // Starts with no adapters; SetUp installs the two-format adapter and lists it before each
    // test.
    Fixture f{{}};
    SaverSettings settings;
    D3DPRESENT_PARAMETERS pp = {};
    IDirect3DDevice8* device = nullptr;
};

TEST_F(CreateDeviceTest, ChosenModeFullScreen)
{
    // Without desktop settings the SelectMode choice is used full screen: 1024 x 768, R5G6B5 for
    // 16 bits, one back buffer, 2 samples and the listed D24X8.
    settings.UseDesktopSettings = 0;
    f.display.SelectMode(1024, 768, 16, 2);
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(f.d3d.creations.size(), 1u);
    EXPECT_EQ(pp.Windowed, FALSE);
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(f.d3d.creations[0].flags, (DWORD)D3DCREATE_HARDWARE_VERTEXPROCESSING);
}

TEST_F(CreateDeviceTest, DesktopSettingsTakeTheDesktopFormatAnd24BitBecomes565)
{
    // A 24-bit desktop format becomes R5G6B5 in the back buffer.
    f.d3d.desktop.Format = D3DFMT_R8G8B8;
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pp.Windowed, FALSE);
    // The test window keeps a windowed device; with a chosen mode it is full
    // screen like any run.
    ASSERT_EQ(Create(true), 0);
    EXPECT_EQ(pp.Windowed, TRUE);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    settings.UseDesktopSettings = 0;
    ASSERT_EQ(Create(true), 0);
    EXPECT_EQ(pp.Windowed, FALSE);
}

TEST_F(CreateDeviceTest, DesktopModeUnreadable)
{
    // With desktop settings wanted, an unreadable desktop mode returns 1 before any creation is
    // attempted.
    f.d3d.desktopModeFails = true;
    EXPECT_EQ(Create(), 1);
    EXPECT_TRUE(f.d3d.creations.empty());
    settings.UseDesktopSettings = 0;
    EXPECT_EQ(Create(), 0);  // ignored when the desktop mode is not wanted
}

TEST_F(CreateDeviceTest, FallBackThenGiveUp)
{
    settings.UseDesktopSettings = 0;
    f.display.SelectMode(1280, 1024, 32, 2);
    // The first attempt fails, and the single retry drops to 640 x 480 in 16 bits, D16, no
    // multisampling and software vertex processing; pp keeps those retry values.
    f.d3d.failCreations = 1;
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(f.d3d.creations.size(), 2u);
    const D3DPRESENT_PARAMETERS& second = f.d3d.creations[1].params;
    EXPECT_EQ(second.BackBufferWidth, 640u);
    EXPECT_EQ(second.BackBufferHeight, 480u);
    EXPECT_EQ(second.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(second.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(second.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(second.Windowed, FALSE);  // a full-screen request stays full screen
    EXPECT_EQ(f.d3d.creations[1].flags, (DWORD)D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(pp.BackBufferWidth, 640u);  // later resets use what worked

    // With both attempts failing there is no third: the result is 2 and the device stays null.
    f.d3d.failCreations = 2;
    EXPECT_EQ(Create(), 2);
    EXPECT_EQ(device, nullptr);
}

TEST_F(CreateDeviceTest, VertexProcessingFollowsTheTestedCapabilityBit)
{
    struct Case {
        DWORD devCaps;
        DWORD vs;
        DWORD flags;
    };
    // Hardware vertex processing needs DevCaps 0x40 together with vertex shader version 1.0 here;
    // 0x10000 with 1.1, or 0x40 with 0.0, gives software.
    const Case cases[] = {
        {0x40, D3DVS_VERSION(1, 0), D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {0x10000, D3DVS_VERSION(1, 1), D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {0x40, D3DVS_VERSION(0, 0), D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    for (const Case& c : cases) {
        f.display.adapters[0].device.caps.DevCaps = c.devCaps;
        f.display.adapters[0].device.caps.VertexShaderVersion = c.vs;
        f.d3d.creations.clear();
        ASSERT_EQ(Create(), 0);
        EXPECT_EQ(f.d3d.creations[0].flags, c.flags);
    }
}

TEST_F(CreateDeviceTest, DepthAndMultisampleThatDoNotFitFallBackSilently)
{
    settings.UseDesktopSettings = 0;
    f.display.SelectMode(800, 600, 32, 2);
    // The scripted adapter changes after listing, so the listed D24X8 and 2 samples no longer fit;
    // creation still succeeds with D16 and no multisampling.
    f.d3d.adapters[0].depthFormats = {D3DFMT_D16};  // the listed D24X8 no longer matches
    f.d3d.adapters[0].multisample = {D3DMULTISAMPLE_NONE};
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
}

}  // namespace
