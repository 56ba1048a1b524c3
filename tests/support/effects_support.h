// Helpers shared by the effect and vegetation tests: a fixture on the shared
// device, a known device state, a camera with a far plane beyond the sky box;
// and, from recorded_calls.h, the call-list helpers for the recording device.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "recorded_calls.h"
#include "render/math.h"
#include "shared_device.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace effects_test {

// Unlit, no depth test, no blending, alpha test off but comparing >=, stage 0 texture x diffuse for colour and
// alpha, stage 1 off, world identity, counter-clockwise culling.
void PlainStates(IDirect3DDevice8* device);

// View from eye towards at (up +y), 60 degree perspective, far plane 5000;
// also taken into g_viewFrustum.
void Camera(IDirect3DDevice8* device, const Vector3& eye, const Vector3& at);

// A test on the shared device: the buffer pool and the texture manager on it
// and the plain states set before the test, the pools back on it after (a
// test may point them at a recorder).
class SharedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = testsupport::SharedDevice();
        ASSERT_NE(device, nullptr);
        testsupport::AttachPools(device);
        PlainStates(device);
    }
    void TearDown() override { testsupport::AttachPools(testsupport::SharedDevice()); }

    IDirect3DDevice8* device = nullptr;
};

// Clears the back buffer to the colour and depth 1.
void ClearTo(IDirect3DDevice8* device, D3DCOLOR colour);

// The centre pixel of the shared device's frame.
testsupport::Pixel Centre(IDirect3DDevice8* device);

}  // namespace effects_test
