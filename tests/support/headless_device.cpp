/*
 * Builds presentation parameters from the options, creates a Direct3D 8 device with them on the
 * default adapter as a HAL device, and wraps the Direct3D object and that device in an owner that
 * releases both. The owner's constructor sets the headless flag before anything is created. Pixels
 * reads the back buffer through the renderer's test hook.
 */
#include "headless_device.h"

#include "d3d8/test_hooks.h"

#include <cstdlib>

namespace testsupport {

D3DPRESENT_PARAMETERS PresentParameters(const DeviceOptions& options)
{
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = options.width;
    pp.BackBufferHeight = options.height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = options.samples;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = options.window;
    pp.Windowed = options.windowed;
    // A depth buffer is asked for only when the format is not D3DFMT_UNKNOWN; the format itself is
    // copied either way.
    pp.EnableAutoDepthStencil = options.depth != D3DFMT_UNKNOWN;
    pp.AutoDepthStencilFormat = options.depth;
    return pp;
}

HRESULT CreateHeadlessDevice(IDirect3D8* direct3d, const DeviceOptions& options, IDirect3DDevice8** device)
{
    *device = nullptr;
    // *device was nulled above, so this early return also leaves the caller holding null.
    if (!direct3d)
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS pp = PresentParameters(options);
    const HRESULT result = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, options.window,
                                                  options.vertexProcessing, &pp, device);
    // Reset on failure so that nothing CreateDevice left in *device is taken for a device.
    if (FAILED(result))
        *device = nullptr;
    return result;
}

HeadlessDevice::HeadlessDevice(const DeviceOptions& options) : width(options.width), height(options.height)
{
    // The window system picks its backend once, on first use.
    setenv("KESTRUNE_HEADLESS", "1", 0);
    // The third argument 0 to setenv keeps a KESTRUNE_HEADLESS already in the environment, so an
    // outer setting wins over "1".
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    // The result is not kept: a failure shows only as `device` staying null, and a null `direct3d`
    // makes this an invalid call.
    CreateHeadlessDevice(direct3d, options, &device);
}

HeadlessDevice::~HeadlessDevice()
{
    // The device is released before the Direct3D object it was made from.
    if (device)
        device->Release();
    if (direct3d)
        direct3d->Release();
}

std::vector<uint8_t> HeadlessDevice::Pixels() const
{
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    // The hook's size and result are dropped; the vector starts empty and holds whatever the hook
    // put in it.
    kd3d8::test::ReadFrame(device, &rgba, &w, &h);
    return rgba;
}

}  // namespace testsupport
