// The scene's frame over a fixed stretch of the show: the loaded scene flying
// its camera tracks on a headless 800 x 600 device. Each benchmark starts the
// show from the same seed and the same state, so runs compare. The CPU column
// of the frame is the whole process's time: most of a frame is spent in
// llvmpipe's rasteriser threads, not in the calling thread.
#include "loaded_scene.h"

#include <benchmark/benchmark.h>

extern const BYTE kLogSwitch = 0;

namespace {

// 16.7 ms frames: five seconds of show over 300 iterations.
void BM_SceneFrame(benchmark::State& st)
{
    IDirect3DDevice8* device = bench_support::Device().device;
    auto scene = bench_support::LoadedScene(device);
    kd3d8::test::Finish(device);
    for (auto _ : st) {
        scene->UpdateFrame(device, 16.7f);
        scene->DrawFrame(device);
    }
    kd3d8::test::Finish(device);
    scene->ReleaseScene();
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->MeasureProcessCPUTime()->UseRealTime();

void BM_UpdateFrame(benchmark::State& st)
{
    IDirect3DDevice8* device = bench_support::Device().device;
    auto scene = bench_support::LoadedScene(device);
    for (auto _ : st)
        scene->UpdateFrame(device, 16.7f);
    scene->ReleaseScene();
}
BENCHMARK(BM_UpdateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
