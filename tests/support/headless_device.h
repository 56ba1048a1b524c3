// A real Direct3D device on the headless backend, for tests of the code that
// draws: windowed, with a depth buffer, at the size asked for.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "d3d8/test_hooks.h"

#include <cstdint>
#include <vector>

namespace testing_support {

struct HeadlessDevice {
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    UINT width, height;

    explicit HeadlessDevice(UINT w = 320, UINT h = 240) : width(w), height(h)
    {
        direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!direct3d)
            return;
        D3DPRESENT_PARAMETERS pp = {};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device)))
            device = nullptr;
    }
    ~HeadlessDevice()
    {
        if (device)
            device->Release();
        if (direct3d)
            direct3d->Release();
    }

    // The back buffer as RGBA bytes, top row first.
    std::vector<uint8_t> Pixels() const
    {
        std::vector<uint8_t> rgba;
        UINT w = 0, h = 0;
        kd3d8::test::ReadFrame(device, &rgba, &w, &h);
        return rgba;
    }
};

}  // namespace testing_support
