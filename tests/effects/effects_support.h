// Helpers shared by the effect and vegetation tests: a known device state, a
// camera with a far plane beyond the sky box, and call-list filters for the
// recording decorator.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include "recording_device.h"
#include "render/math.h"
#include "shared_device.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace effects_test {

template <typename... Args>
std::string Call(const char* name, Args... args)
{
    std::string text = std::string(name) + "(";
    const char* separator = "";
    ((text += separator + testing_support::FormatArgument(args), separator = ", "), ...);
    return text + ")";
}

// The calls whose names are listed, in order.
std::vector<std::string> Named(const std::vector<std::string>& calls, std::initializer_list<const char*> names);

// Unlit, no depth test, no blending, alpha test off but comparing >=, stage 0 texture x diffuse for colour and
// alpha, stage 1 off, world identity, counter-clockwise culling.
void PlainStates(IDirect3DDevice8* device);

// View from eye towards at (up +y), 60 degree perspective, far plane 5000;
// also taken into g_viewFrustum.
void Camera(IDirect3DDevice8* device, const Vector3& eye, const Vector3& at);

// Clears the back buffer to the colour and depth 1.
void ClearTo(IDirect3DDevice8* device, D3DCOLOR colour);

// The centre pixel of the shared device's frame.
test_support::Pixel Centre(IDirect3DDevice8* device);

}  // namespace effects_test
