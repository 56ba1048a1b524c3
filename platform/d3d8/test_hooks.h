// Hooks for tests of code that uses the device: device loss on demand and a
// look at what the device shows. Not part of Direct3D; not for the program.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <vector>

namespace kd3d8::test {

// Makes the device lost: TestCooperativeLevel reports D3DERR_DEVICELOST
// until AllowReset, then D3DERR_DEVICENOTRESET until a Reset succeeds.
void LoseDevice(IDirect3DDevice8* device);
void AllowReset(IDirect3DDevice8* device);

// The back buffer as Present would show it (gamma ramp applied): RGBA bytes,
// top row first. False for a device that is not ours.
bool ReadFrame(IDirect3DDevice8* device, std::vector<uint8_t>* rgba, UINT* width, UINT* height);

// Waits until the device has finished every command given so far.
void Finish(IDirect3DDevice8* device);

// Frames presented so far.
UINT PresentedFrames(IDirect3DDevice8* device);

}  // namespace kd3d8::test
