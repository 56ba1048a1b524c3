// The Direct3D object, the adapters with their full-screen modes, depth
// formats and multisample types, the user's selection among them, device
// creation with its fall-back, and the gamma ramp.
#pragma once

#include <windows.h>
#include <d3d8.h>

struct Log;
struct SaverSettings;

constexpr HRESULT kErrNoDirect3D = (HRESULT)0x82000001;
constexpr HRESULT kErrNoCompatibleDevice = (HRESULT)0x82000003;

constexpr int kMaxAdapters = 10;
constexpr int kMaxModes = 150;        // room in the record
constexpr int kMaxListedModes = 100;  // what ListAdapters fills at most
constexpr int kMaxListedFormats = 20;
constexpr int kMultisampleTypes = 16;

struct ModeEntry {
    UINT width;
    UINT height;
    D3DFORMAT format;
};

struct DeviceInfo {
    D3DCAPS8 caps;
    const char* typeName;
    UINT modeCount;
    ModeEntry modes[kMaxModes];
    int currentMode;
    D3DMULTISAMPLE_TYPE multisample;
    int multisampleOk[kMultisampleTypes];
    D3DFORMAT depthFormat;
    int d16Ok;
    int d24x8Ok;
    int d32Ok;
};

struct AdapterInfo {
    D3DADAPTER_IDENTIFIER8 identifier;
    DeviceInfo device;
};

// The multisample table: NONE, then types 2 … 16.
D3DMULTISAMPLE_TYPE MultisampleTableEntry(int index);

// 32 for A8R8G8B8 and X8R8G8B8, otherwise 16.
int ColourDepthOf(D3DFORMAT format);

// The 256 entries each channel gets for a gamma setting of 10 … 200.
void BuildGammaRamp(int gamma, WORD ramp[256]);

struct DisplaySelection {
    // Current selection, copied from the current adapter by UpdateSummary.
    UINT width;
    UINT height;
    D3DFORMAT format;
    D3DFORMAT depthFormat;
    D3DMULTISAMPLE_TYPE multisample;

    AdapterInfo adapters[kMaxAdapters];
    UINT adapterCount;
    UINT currentAdapter;
    IDirect3D8* direct3d;
    Log* log;

    DisplaySelection();

    HRESULT InitDisplay();
    HRESULT ListAdapters();
    void UpdateSummary();
    void SelectMode(UINT width, UINT height, int bits, int multisample);
    void SelectModeIndex(int index);
    void SelectMultisampleListIndex(int n);
    HRESULT ShowDisplayError(HRESULT code);

    // 0 success, 1 the desktop mode cannot be read while the desktop settings
    // are wanted, 2 no device could be created. `testWindow`: the window is
    // the captioned test window, which with the desktop settings gets a
    // windowed device of its client size.
    int CreateDevice(HWND window, const SaverSettings& settings, bool forceSaverMode, bool testWindow,
                     D3DPRESENT_PARAMETERS& presentParams, IDirect3DDevice8*& device);

    const DeviceInfo& CurrentDevice() const { return adapters[currentAdapter].device; }
    DeviceInfo& CurrentDevice() { return adapters[currentAdapter].device; }

private:
    void WriteLog(const char* line);
};
