// One headless device shared by the tests of a program.
#pragma once

#include "d3dx8.h"
#include "headless_device.h"

#include <gtest/gtest.h>

namespace fixtures {

// Every message goes straight to DefWindowProcA, since the window only serves as the device's
// target.
inline LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcA(window, message, w, l);
}

// Once per test suite, creates a kSize by kSize window, the Direct3D object and a headless device
// with a 16-bit depth buffer, and releases them in reverse order afterwards. Each test's SetUp
// fails when device creation left device_ null.
class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 64;

    static void SetUpTestSuite()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainWindowProc;
        wc.lpszClassName = "kd3dx8 tests";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "kd3dx8 tests", "kd3dx8 tests", WS_OVERLAPPEDWINDOW, 0, 0, kSize, kSize, nullptr,
                                  nullptr, nullptr, nullptr);
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        testsupport::CreateHeadlessDevice(
            d3d_, {.width = kSize, .height = kSize, .depth = D3DFMT_D16, .window = window_}, &device_);
    }

    static void TearDownTestSuite()
    {
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
        if (window_)
            DestroyWindow(window_);
        // Resetting the statics makes the next suite start from null, so a failed creation there
        // is seen by SetUp rather than hidden by a stale pointer.
        device_ = nullptr;
        d3d_ = nullptr;
        window_ = nullptr;
    }

    void SetUp() override { ASSERT_NE(device_, nullptr) << "no headless device"; }

    static inline HWND window_ = nullptr;
    static inline IDirect3D8* d3d_ = nullptr;
    static inline IDirect3DDevice8* device_ = nullptr;
};

}  // namespace fixtures
