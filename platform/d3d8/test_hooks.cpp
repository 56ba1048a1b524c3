// Test hooks of the device (see test_hooks.h).
#include "test_hooks.h"

#include "device.h"

namespace kd3d8::test {

// Each hook does nothing, or reports failure, when the interface is not this library's Device.
void LoseDevice(IDirect3DDevice8* device)
{
    if (auto* d = dynamic_cast<Device*>(device))
        d->Lose();
}

void AllowReset(IDirect3DDevice8* device)
{
    if (auto* d = dynamic_cast<Device*>(device))
        d->AllowReset();
}

// The size is written only when the back buffer was read back successfully.
bool ReadFrame(IDirect3DDevice8* device, std::vector<uint8_t>* rgba, UINT* width, UINT* height)
{
    auto* d = dynamic_cast<Device*>(device);
    if (!d || !d->ReadBackBufferRgba(rgba))
        return false;
    *width = d->backBufferWidth();
    *height = d->backBufferHeight();
    return true;
}

void Finish(IDirect3DDevice8* device)
{
    auto* d = dynamic_cast<Device*>(device);
    // glFinish blocks until every GL command issued so far on the device's context has completed.
    if (d && d->MakeCurrent())
        glFinish();
}

UINT PresentedFrames(IDirect3DDevice8* device)
{
    auto* d = dynamic_cast<Device*>(device);
    return d ? d->presentedFrames() : 0;
}

}  // namespace kd3d8::test
