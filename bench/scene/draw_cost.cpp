// Where the frame's time goes: the show's frame is run through a recording
// device, its calls are listed, and then each draw of the frame is left out in
// turn while the process's CPU time (llvmpipe's threads included) is measured.
// Usage: draw_cost [frames per measurement, default 60; 0 lists the calls only]
//                  [draws to measure, e.g. 10,15]
#include "loaded_scene.h"
#include "recording_device.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

extern const BYTE kLogSwitch = 0;

namespace {

// Leaves out the draw with the given index in each frame (-1: none).
class SkippingDevice : public testsupport::RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    int skip = -1;
    int draw = 0;
    bool Take() { return draw++ != skip; }
    HRESULT STDMETHODCALLTYPE BeginScene() override
    {
        draw = 0;
        return RecordingDevice::BeginScene();
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE t, UINT s, UINT n) override
    {
        return Take() ? RecordingDevice::DrawPrimitive(t, s, n) : D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE t, UINT a, UINT b, UINT c, UINT n) override
    {
        return Take() ? RecordingDevice::DrawIndexedPrimitive(t, a, b, c, n) : D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE t, UINT n, const void* d, UINT s) override
    {
        return Take() ? RecordingDevice::DrawPrimitiveUP(t, n, d, s) : D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE t, UINT a, UINT b, UINT n, const void* i,
                                                     D3DFORMAT f, const void* d, UINT s) override
    {
        return Take() ? RecordingDevice::DrawIndexedPrimitiveUP(t, a, b, n, i, f, d, s) : D3D_OK;
    }
};

double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    IDirect3DDevice8* inner = bench_support::Device().device;
    if (!inner)
        return 1;
    SkippingDevice device(inner);
    auto scene = bench_support::LoadedScene(inner);

    // Warm up (programs compiled, buffers filled), then list one frame.
    device.recording = false;
    for (int i = 0; i < 10; ++i) {
        scene->UpdateFrame(&device, 16.7f);
        scene->DrawFrame(&device);
    }
    device.recording = true;
    device.calls.clear();
    scene->UpdateFrame(&device, 16.7f);
    scene->DrawFrame(&device);
    device.recording = false;
    int draws = 0;
    for (const std::string& call : device.calls) {
        const bool isDraw = call.rfind("Draw", 0) == 0;
        std::printf("%s%s\n", isDraw ? ("#" + std::to_string(draws++) + " ").c_str() : "    ", call.c_str());
    }

    if (frames <= 0)
        return 0;
    auto measure = [&](int skip) {
        device.skip = skip;
        kd3d8::test::Finish(inner);
        const double start = ProcessSeconds();
        for (int i = 0; i < frames; ++i) {
            scene->UpdateFrame(&device, 0.0f);
            scene->DrawFrame(&device);
        }
        kd3d8::test::Finish(inner);
        return 1000.0 * (ProcessSeconds() - start) / frames;
    };
    // Either every draw in turn, or the draws named (comma-separated), each
    // measured three times beside the whole frame.
    std::vector<int> chosen;
    for (const char* p = argc > 2 ? argv[2] : ""; *p;) {
        chosen.push_back(std::atoi(p));
        while (*p && *p != ',')
            ++p;
        if (*p)
            ++p;
    }
    if (chosen.empty()) {
        const double all = measure(-1);
        std::printf("whole frame: %.2f ms CPU (all threads)\n", all);
        for (int d = 0; d < draws; ++d)
            std::printf("draw #%d: %.2f ms\n", d, all - measure(d));
        std::printf("whole frame again: %.2f ms\n", measure(-1));
    } else {
        for (int round = 0; round < 3; ++round)
            for (int d : chosen) {
                const double all = measure(-1);
                std::printf("draw #%d: %.2f ms of %.2f ms\n", d, all - measure(d), all);
            }
    }
    scene->ReleaseScene();
    return 0;
}
