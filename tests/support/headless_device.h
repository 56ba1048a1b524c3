// A real Direct3D device on the headless backend, for tests, benchmarks and
// the preview tools: an X8R8G8B8 back buffer of the size asked for, with a
// depth buffer unless told otherwise.
//
//     testsupport::HeadlessDevice gpu({.width = 64, .height = 64});
//     CreateHeadlessDevice(d3d, {.depth = D3DFMT_D16, .window = w}, &device);
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <cstdint>
#include <vector>

namespace testsupport {

struct DeviceOptions {
    UINT width = 320;
    UINT height = 240;
    D3DFORMAT depth = D3DFMT_D24X8;  // D3DFMT_UNKNOWN: no depth buffer
    BOOL windowed = TRUE;
    D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
    DWORD vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    HWND window = nullptr;  // the device's (and focus) window, if any
};

// The presentation parameters of such a device: one back buffer, discarded.
D3DPRESENT_PARAMETERS PresentParameters(const DeviceOptions& options);

// Makes the device on `direct3d`. Returns what CreateDevice returned (an
// invalid call without `direct3d`); *device is null when it failed.
HRESULT CreateHeadlessDevice(IDirect3D8* direct3d, const DeviceOptions& options, IDirect3DDevice8** device);

// The Direct3D object and a device on it, released by the destructor; the
// headless backend unless KESTRUNE_HEADLESS says otherwise. `device` is null
// when either could not be made.
struct HeadlessDevice {
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    UINT width, height;

    explicit HeadlessDevice(const DeviceOptions& options);
    explicit HeadlessDevice(UINT w = 320, UINT h = 240) : HeadlessDevice(DeviceOptions{.width = w, .height = h}) {}
    ~HeadlessDevice();
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    // The back buffer as RGBA bytes, top row first.
    std::vector<uint8_t> Pixels() const;
};

}  // namespace testsupport
