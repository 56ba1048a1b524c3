// A Direct3D object whose adapters, modes, formats and capabilities are given
// by the test, for the display-selection code. It records the device
// creations asked of it and fails them as told.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Stands in for the Direct3D 8 object so display-selection code can be driven from a script: a
// test fills `adapters` with ScriptedAdapter rows (modes, formats that pass the device-type check,
// depth formats, multisample types, caps). The check methods look up the row for the adapter
// number they are given and answer S_OK or D3DERR_NOTAVAILABLE by whether the asked value is
// listed. The desktop mode can be told to fail. CreateDevice records every request's flags and
// present parameters, then fails the first `failCreations` calls. AddRef and Release do nothing,
// so the object lives exactly as long as the test keeps it.
struct ScriptedAdapter {
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<D3DFORMAT> usableFormats;  // CheckDeviceType succeeds for these
    // Used both by CheckDeviceFormat with depth-stencil usage and by CheckDepthStencilMatch; empty
    // by default, so every depth check fails until formats are listed.
    std::vector<D3DFORMAT> depthFormats;
    // By default only "no multisampling" passes, so each FSAA type a test wants accepted must be
    // added here.
    std::vector<D3DMULTISAMPLE_TYPE> multisample = {D3DMULTISAMPLE_NONE};
    DWORD devCaps = 0x40;
    DWORD vertexShaderVersion = D3DVS_VERSION(1, 1);
};

class ScriptedDirect3D : public IDirect3D8 {
public:
    // The vector index is the adapter number; every per-adapter method indexes it directly, so
    // callers must pass numbers below adapters.size().
    std::vector<ScriptedAdapter> adapters;
    // When set, GetAdapterDisplayMode returns D3DERR_INVALIDCALL and leaves the caller's mode
    // untouched.
    bool desktopModeFails = false;
    D3DDISPLAYMODE desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    int failCreations = 0;  // how many CreateDevice calls fail before one succeeds
    struct Creation {
        DWORD flags;
        D3DPRESENT_PARAMETERS params;
    };
    // One entry per CreateDevice call in call order, failed attempts included, each holding a copy
    // of the present parameters as passed.
    std::vector<Creation> creations;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Fixed counts: Release never frees anything, since the test owns the object.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void*) override { return E_NOTIMPL; }
    UINT STDMETHODCALLTYPE GetAdapterCount() override { return (UINT)adapters.size(); }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER8* id) override
    {
        std::memset(id, 0, sizeof *id);
        // Only DeviceId is filled, with the adapter number, so adapters can be told apart.
        id->DeviceId = a;
        return S_OK;
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT a) override { return (UINT)adapters[a].modes.size(); }
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT a, UINT m, D3DDISPLAYMODE* mode) override
    {
        *mode = adapters[a].modes[m];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override
    {
        if (desktopModeFails)
            return D3DERR_INVALIDCALL;
        *mode = desktop;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT a, D3DDEVTYPE, D3DFORMAT f, D3DFORMAT, BOOL) override
    {
        // Only the display format decides; the back-buffer format and the windowed flag are
        // ignored.
        return Has(adapters[a].usableFormats, f) ? S_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT a, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                                                D3DFORMAT f) override
    {
        // Only depth-stencil usage is scripted; every other usage succeeds, including compressed
        // texture formats.
        if (usage == D3DUSAGE_DEPTHSTENCIL)
            return Has(adapters[a].depthFormats, f) ? S_OK : D3DERR_NOTAVAILABLE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE, D3DFORMAT, BOOL,
                                                         D3DMULTISAMPLE_TYPE t) override
    {
        return Has(adapters[a].multisample, t) ? S_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT a, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT d) override
    {
        return Has(adapters[a].depthFormats, d) ? S_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT a, D3DDEVTYPE, D3DCAPS8* caps) override
    {
        std::memset(caps, 0, sizeof *caps);
        caps->DevCaps = adapters[a].devCaps;
        caps->VertexShaderVersion = adapters[a].vertexShaderVersion;
        // Fixed at 2048 for every adapter.
        caps->MaxTextureWidth = 2048;
        return S_OK;
    }
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                                           IDirect3DDevice8** device) override
    {
        // Recorded before the failure check, so with failCreations = 2 the third call succeeds and
        // creations holds three entries.
        creations.push_back(Creation{flags, *pp});
        *device = nullptr;
        if (failCreations > 0) {
            --failCreations;
            return D3DERR_NOTAVAILABLE;
        }
        *device = reinterpret_cast<IDirect3DDevice8*>(this);  // never called through
        return S_OK;
    }

private:
    template <typename T>
    static bool Has(const std::vector<T>& v, T x)
    {
        return std::find(v.begin(), v.end(), x) != v.end();
    }
};

// Argument order differs from the struct's: Mode(800, 600, D3DFMT_R5G6B5) gives {800, 600, 60,
// D3DFMT_R5G6B5}.
inline D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT f, UINT hz = 60) { return D3DDISPLAYMODE{w, h, hz, f}; }
