/*
 * Chooses the Direct3D 8 adapter, display mode, depth format and multisample type, and creates the
 * device from that choice. InitDisplay builds the per-adapter lists once. SelectMode,
 * SelectModeIndex and SelectMultisampleListIndex change the current device's choice, and each ends
 * in UpdateSummary, which copies it into the width, height, format, depthFormat and multisample
 * fields. CreateDevice turns that choice and the settings into presentation parameters, falling
 * back when a format, a sample type or the device itself is refused.
 */
#include "app/display.h"

#include "app/log.h"
#include "app/settings.h"

#include <algorithm>
#include <cstring>

namespace {

const D3DFORMAT kDepthFormats[3] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};

}  // namespace

// Index 0 means no multisampling and index k means k + 1 samples, so index 1 gives 2 samples and
// index 3 gives 4.
D3DMULTISAMPLE_TYPE MultisampleTableEntry(int index)
{
    return index == 0 ? D3DMULTISAMPLE_NONE : (D3DMULTISAMPLE_TYPE)(index + 1);
}

// Only the two 8-bit-per-channel formats count as 32; every other format, 24-bit R8G8B8 included,
// is reported as 16.
int ColourDepthOf(D3DFORMAT format) { return (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) ? 32 : 16; }

// Fills the ramp from a gamma percentage. Up to 100 the ramp is a line through zero with slope k =
// 256 - 2 * (100 - gamma): 100 gives 256 and a top entry of 65280, while 10 gives 76. Above 100
// the top entry is held and the slope shrinks with k = 256 - 1.5 * (gamma - 100). At 200, k = 106,
// so the entries run from 38325 at 0 up to 65355 at 255.
void BuildGammaRamp(int gamma, WORD ramp[256])
{
    if (gamma <= 100) {
        const int k = 256 - 2 * (100 - gamma);
        for (int i = 0; i < 256; ++i)
            ramp[i] = (WORD)(k * i);
    } else {
        const int k = (int)(256 - 1.5 * (gamma - 100));
        for (int j = 0; j < 256; ++j)
            ramp[255 - j] = (WORD)(65355 - k * j);
    }
}

// No adapter is listed and no Direct3D object exists until InitDisplay runs; the members that read
// the device lists depend on it.
DisplaySelection::DisplaySelection()
{
    width = height = 0;
    format = depthFormat = D3DFMT_UNKNOWN;
    multisample = D3DMULTISAMPLE_NONE;
    std::memset(adapters, 0, sizeof adapters);
    adapterCount = 0;
    currentAdapter = 0;
    direct3d = nullptr;
    log = nullptr;
}

void DisplaySelection::WriteLog(const char* line)
{
    if (log)
        log->Write(line);
}

// Returns 0 on success, otherwise the error code after ShowDisplayError has reported it. If
// listing fails, direct3d is released and set back to null.
HRESULT DisplaySelection::InitDisplay()
{
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d)
        return ShowDisplayError(kErrNoDirect3D);
    // The first letter is the Cyrillic capital Es (0xD1 in code page 1251).
    WriteLog("\xD1reate D3D complete");
    const HRESULT hr = ListAdapters();
    if (SUCCEEDED(hr)) {
        WriteLog("Enumerate Device List complete");
        return 0;
    }
    WriteLog("Cant Enumerate Device List");
    direct3d->Release();
    direct3d = nullptr;
    return ShowDisplayError(hr);
}

// For each adapter, collects modes of at least 640 x 400 without duplicates, and the distinct
// formats they use. It keeps only modes whose format the HAL accepts for both display and back
// buffer. An adapter with no kept mode takes no slot, and the next adapter overwrites its entry.
HRESULT DisplaySelection::ListAdapters()
{
    const UINT count = direct3d->GetAdapterCount();
    for (UINT i = 0; i < count && adapterCount < kMaxAdapters; ++i) {
        AdapterInfo& info = adapters[adapterCount];
        direct3d->GetAdapterIdentifier(i, 0, &info.identifier);

        ModeEntry modes[kMaxListedModes];
        UINT modeCount = 0;
        D3DFORMAT formats[kMaxListedFormats];
        UINT formatCount = 0;
        const UINT available = direct3d->GetAdapterModeCount(i);
        for (UINT m = 0; m < available; ++m) {
            D3DDISPLAYMODE mode;
            if (FAILED(direct3d->EnumAdapterModes(i, m, &mode)))
                continue;
            if (mode.Width < 640 || mode.Height < 400)
                continue;
            bool known = false;
            for (UINT k = 0; k < modeCount && !known; ++k)
                known =
                    modes[k].width == mode.Width && modes[k].height == mode.Height && modes[k].format == mode.Format;
            if (!known && modeCount < kMaxListedModes)
                modes[modeCount++] = ModeEntry{mode.Width, mode.Height, mode.Format};
            bool formatKnown = false;
            for (UINT k = 0; k < formatCount && !formatKnown; ++k)
                formatKnown = formats[k] == mode.Format;
            if (!formatKnown && formatCount < kMaxListedFormats)
                formats[formatCount++] = mode.Format;
        }
        // Formats of one size stay next to each other; their order is free.
        std::stable_sort(modes, modes + modeCount, [](const ModeEntry& a, const ModeEntry& b) {
            return a.width != b.width ? a.width < b.width : a.height < b.height;
        });

        DeviceInfo& dev = info.device;
        direct3d->GetDeviceCaps(i, D3DDEVTYPE_HAL, &dev.caps);
        dev.typeName = "HAL";
        dev.modeCount = 0;
        dev.currentMode = 0;
        dev.multisample = D3DMULTISAMPLE_NONE;
        dev.d16Ok = dev.d24x8Ok = dev.d32Ok = 0;
        std::memset(dev.multisampleOk, 0, sizeof dev.multisampleOk);

        // A format that fails the device type check stays false here and adds no depth or sample
        // flags.
        bool usable[kMaxListedFormats] = {};
        for (UINT f = 0; f < formatCount; ++f) {
            const D3DFORMAT fmt = formats[f];
            usable[f] = SUCCEEDED(direct3d->CheckDeviceType(i, D3DDEVTYPE_HAL, fmt, fmt, FALSE));
            if (!usable[f])
                continue;
            // The flags accumulate over all formats, so a depth or sample type counts as supported
            // if any usable format accepts it, not necessarily the format of the chosen mode.
            int* depthFlags[3] = {&dev.d16Ok, &dev.d24x8Ok, &dev.d32Ok};
            for (int d = 0; d < 3; ++d) {
                if (SUCCEEDED(direct3d->CheckDeviceFormat(i, D3DDEVTYPE_HAL, fmt, D3DUSAGE_DEPTHSTENCIL,
                                                          D3DRTYPE_SURFACE, kDepthFormats[d])) &&
                    SUCCEEDED(direct3d->CheckDepthStencilMatch(i, D3DDEVTYPE_HAL, fmt, fmt, kDepthFormats[d])))
                    *depthFlags[d] = 1;
            }
            for (int k = 0; k < kMultisampleTypes; ++k)
                if (SUCCEEDED(
                        direct3d->CheckDeviceMultiSampleType(i, D3DDEVTYPE_HAL, fmt, FALSE, MultisampleTableEntry(k))))
                    dev.multisampleOk[k] = 1;
        }
        for (UINT m = 0; m < modeCount; ++m) {
            for (UINT f = 0; f < formatCount; ++f) {
                if (formats[f] == modes[m].format && usable[f]) {
                    dev.modes[dev.modeCount++] = modes[m];
                    break;
                }
            }
        }
        if (dev.modeCount > 0)
            ++adapterCount;
    }

    // Only the first kept adapter is prepared: mode 0, no multisampling, and the deepest depth
    // format it reported, with D32 preferred over D24X8 and D24X8 over D16.
    if (adapterCount == 0)
        return kErrNoCompatibleDevice;
    currentAdapter = 0;
    DeviceInfo& dev = adapters[0].device;
    dev.currentMode = 0;
    dev.multisample = D3DMULTISAMPLE_NONE;
    dev.depthFormat = dev.d32Ok ? D3DFMT_D32 : dev.d24x8Ok ? D3DFMT_D24X8 : D3DFMT_D16;
    UpdateSummary();
    return 0;
}

// currentMode must index a filled entry of modes.
void DisplaySelection::UpdateSummary()
{
    const DeviceInfo& dev = CurrentDevice();
    depthFormat = dev.depthFormat;
    multisample = dev.multisample;
    const ModeEntry& mode = dev.modes[dev.currentMode];
    format = mode.format;
    height = mode.height;
    width = mode.width;
}

// An unmatched sample type or mode leaves that part of the device's earlier choice unchanged, so
// an impossible request keeps the old one.
void DisplaySelection::SelectMode(UINT w, UINT h, int bits, int wantedMultisample)
{
    DeviceInfo& dev = CurrentDevice();
    for (int k = 0; k < kMultisampleTypes; ++k) {
        if (MultisampleTableEntry(k) == wantedMultisample && dev.multisampleOk[k]) {
            dev.multisample = MultisampleTableEntry(k);
            break;
        }
    }
    for (UINT m = 0; m < dev.modeCount; ++m) {
        const ModeEntry& mode = dev.modes[m];
        if (mode.width == w && mode.height == h && ColourDepthOf(mode.format) == bits) {
            dev.currentMode = (int)m;
            break;
        }
    }
    UpdateSummary();
}

void DisplaySelection::SelectModeIndex(int index)
{
    CurrentDevice().currentMode = index;
    UpdateSummary();
}

// n counts supported sample types only, in the numbering FillDialogLists uses. An n past the last
// one leaves the choice unchanged.
void DisplaySelection::SelectMultisampleListIndex(int n)
{
    DeviceInfo& dev = CurrentDevice();
    int seen = 0;
    for (int k = 0; k < kMultisampleTypes; ++k) {
        if (!dev.multisampleOk[k])
            continue;
        if (seen++ == n) {
            dev.multisample = MultisampleTableEntry(k);
            break;
        }
    }
    UpdateSummary();
}

HRESULT DisplaySelection::ShowDisplayError(HRESULT code)
{
    const char* text = "";
    if (code == kErrNoDirect3D)
        text =
            "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
            "DirectX is correctly installed on your\nsystem.";
    else if (code == kErrNoCompatibleDevice)
        text = "Could not find any compatible Direct3D\ndevices.";
    WriteLog(text);
    MessageBoxA(nullptr, text, "Error!", MB_ICONERROR);
    return code;
}

// Returns 0 on success, 1 when desktop settings are wanted but the desktop mode cannot be read,
// and 2 when even the fallback device fails. In the last case device is null.
int DisplaySelection::CreateDevice(HWND window, const SaverSettings& settings, bool forceSaverMode, bool testWindow,
                                   D3DPRESENT_PARAMETERS& pp, IDirect3DDevice8*& device)
{
    D3DDISPLAYMODE desktop = {};
    // Failing to read the desktop mode stops here only when desktop settings are used; otherwise
    // desktop stays zeroed.
    if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop)) && settings.UseDesktopSettings) {
        WriteLog("Cant get Desktop DisplayMode!");
        return 1;
    }

    std::memset(&pp, 0, sizeof pp);
    const DeviceInfo& dev = CurrentDevice();
    // Forced saver mode resizes the window to 800 x 600 and renders windowed into its client area
    // in the desktop format.
    if (forceSaverMode) {
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 800, 600, SWP_SHOWWINDOW);
        RECT client = {};
        GetClientRect(window, &client);
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = desktop.Format;
        pp.BackBufferWidth = client.right - client.left;
        pp.BackBufferHeight = client.bottom - client.top;
    } else if (settings.UseDesktopSettings) {
        RECT client = {};
        GetClientRect(window, &client);
        // The test window stays a window on the desktop: its back buffer is
        // its client area, which need not be one of the full-screen modes (a
        // display may list only its native one). A full-screen run's client
        // area is the monitor, the desktop's own mode.
        pp.Windowed = testWindow ? TRUE : FALSE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // A 24-bit desktop gets a 16-bit R5G6B5 back buffer.
        pp.BackBufferFormat = desktop.Format == D3DFMT_R8G8B8 ? D3DFMT_R5G6B5 : desktop.Format;
        pp.BackBufferCount = 1;
        pp.FullScreen_RefreshRateInHz = 0;
        pp.BackBufferWidth = client.right - client.left;
        pp.BackBufferHeight = client.bottom - client.top;
    } else {
        // Otherwise the saver runs full screen in the listed mode, with a refresh rate of 0
        // leaving the rate to the driver.
        const ModeEntry& mode = dev.modes[dev.currentMode];
        pp.Windowed = FALSE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = mode.format;
        pp.BackBufferWidth = mode.width;
        pp.BackBufferHeight = mode.height;
        pp.BackBufferCount = 1;
        pp.FullScreen_RefreshRateInHz = 0;
    }
    pp.MultiSampleType = dev.multisample;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = dev.depthFormat;
    pp.hDeviceWindow = nullptr;
    pp.Flags = 0;
    pp.FullScreen_PresentationInterval = 0;

    // These checks use the final back buffer format: a refused depth format falls back to D16 and
    // a refused sample type to none.
    if (FAILED(direct3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.BackBufferFormat,
                                                pp.BackBufferFormat, pp.AutoDepthStencilFormat)))
        pp.AutoDepthStencilFormat = D3DFMT_D16;
    if (FAILED(direct3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.BackBufferFormat,
                                                    pp.Windowed, pp.MultiSampleType)))
        pp.MultiSampleType = D3DMULTISAMPLE_NONE;

    // The bit tested is 0x40, as the program always did, not the transform-and-light cap.
    const DWORD vertexProcessing = ((dev.caps.DevCaps & 0x40) && dev.caps.VertexShaderVersion >= D3DVS_VERSION(1, 0))
                                       ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                       : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    device = nullptr;
    // If creation fails, one more attempt uses the plainest settings: 640 x 480 R5G6B5, D16, no
    // multisampling and software vertex processing.
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, vertexProcessing, &pp, &device))) {
        WriteLog("Cant create HAL D3D_Device, try use safe mode.");
        pp.MultiSampleType = D3DMULTISAMPLE_NONE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.BackBufferFormat = D3DFMT_R5G6B5;
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        device = nullptr;
        if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device))) {
            device = nullptr;
            WriteLog("Cant create any HAL D3D_Device!");
            return 2;
        }
    }
    return 0;
}
